// What the device list search looks into, kept in memory beside the ap_info table.
//
// The list search is a substring test over 14 columns of every row; done with LIKE it costs 14
// pattern matches per row, twice (for the counts and for the page). Here each device keeps one
// lower-cased text of those columns, so a search is one scan of contiguous bytes, and the page
// query asks the index per row instead of matching patterns.
//
// Matching is exactly SQLite's "column LIKE '%text%' ESCAPE '\'" with the text taken literally:
// ASCII letters compare without regard to case, every other character as it is, and a column's
// text ends at its first NUL (as LIKE reads it). That equals a byte search only for search texts
// that are valid UTF-8 without NUL; Answerable() says which, and the store asks LIKE otherwise.
//
// Not thread-safe: the store uses it under its own lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSearchIndex {
  public:
    static constexpr size_t kColumns = 14;
    using Texts = std::array<std::string_view, kColumns>;

    // Adds or replaces the device with this row id.
    void Put(int64_t id, bool online, const Texts& texts);
    void Remove(int64_t id);
    void Clear();
    size_t Size() const { return entries_.size(); }

    static bool Answerable(std::string_view search);

    struct Counts {
        int64_t total = 0;
        int64_t online = 0;
    };

    // Every device, and those online.
    Counts All() const { return {static_cast<int64_t>(entries_.size()), online_}; }
    // Marks the devices whose texts contain `search` and counts them; IsMatch answers for the
    // latest Match until the next one.
    Counts Match(std::string_view search);
    bool IsMatch(int64_t id) const;

  private:
    struct Entry {
        int64_t id = 0;
        std::string text;  // the columns, lower-cased, each followed by a NUL
        bool online = false;
        bool matched = false;
    };
    std::vector<Entry> entries_;  // contiguous for the scan
    std::unordered_map<int64_t, size_t> slot_;
    int64_t online_ = 0;
};
