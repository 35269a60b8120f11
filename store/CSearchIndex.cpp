/*
 * Keeps one ASCII-lower-cased text per device in a contiguous vector, with a map from row id to
 * its slot and a running count of online devices. Put joins the columns with NUL separators, and
 * Remove fills the freed slot with the last entry. Match sets every entry's matched flag, which
 * IsMatch then reads by id until the next Match.
 */
#include "store/CSearchIndex.h"

#include <algorithm>

#include "common/TextCodec.h"

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

void AppendFolded(std::string& out, std::string_view text) {
    // LIKE stops reading a text at its first NUL.
    text = text.substr(0, text.find('\0'));
    for (const char c : text) out += FoldAscii(c);
}

}  // namespace

void CSearchIndex::Put(int64_t id, bool online, const Texts& texts) {
    // A new id takes the next slot, entries_.size(); a known id keeps its slot and drops its old
    // online state from online_ before the new one is added.
    auto [it, added] = slot_.try_emplace(id, entries_.size());
    if (added) entries_.emplace_back();
    Entry& e = entries_[it->second];
    if (!added && e.online) --online_;
    if (online) ++online_;
    e.id = id;
    e.online = online;
    e.matched = false;
    e.text.clear();
    for (std::string_view t : texts) {
        AppendFolded(e.text, t);
        e.text += '\0';  // no search text holds one, so no match spans two columns
    }
}

void CSearchIndex::Remove(int64_t id) {
    auto it = slot_.find(id);
    if (it == slot_.end()) return;
    const size_t at = it->second;
    slot_.erase(it);
    if (entries_[at].online) --online_;
    // Example: removing slot 1 of 3 moves slot 2's entry into slot 1 and points that entry's id at
    // 1.
    if (at + 1 != entries_.size()) {
        entries_[at] = std::move(entries_.back());
        slot_[entries_[at].id] = at;
    }
    entries_.pop_back();
}

void CSearchIndex::Clear() {
    entries_.clear();
    slot_.clear();
    online_ = 0;
}

bool CSearchIndex::Answerable(std::string_view search) {
    return search.find('\0') == std::string_view::npos && IsValidUtf8(search);
}

CSearchIndex::Counts CSearchIndex::Match(std::string_view search) {
    std::string needle;
    AppendFolded(needle, search);
    Counts counts;
    for (Entry& e : entries_) {
        // An empty needle is found at position 0, so every entry matches.
        e.matched = std::string_view(e.text).find(needle) != std::string_view::npos;
        if (e.matched) {
            ++counts.total;
            if (e.online) ++counts.online;
        }
    }
    return counts;
}

bool CSearchIndex::IsMatch(int64_t id) const {
    auto it = slot_.find(id);
    return it != slot_.end() && entries_[it->second].matched;
}
