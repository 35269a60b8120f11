/*
 * Builds the notification for devices that went offline or came back. MakeOnlineNotice makes one
 * line for each non-empty change list, and Line picks the singular or plural text. Names lists up
 * to kNoticeNames devices and counts the rest, and Fill puts values into the translated %s places
 * in order.
 */
#include "actions/OnlineNotice.h"

#include <vector>

namespace {

// Fills %s places left to right; surplus values are dropped and surplus places stay as %s.
std::string Fill(std::string text, const std::vector<std::string>& values) {
    for (const auto& v : values) {
        const auto at = text.find("%s");
        if (at == std::string::npos) break;
        text.replace(at, 2, v);
    }
    return text;
}

// "Roof, Mast 2, 02:4d:57:00:00:03 and 4 more": a device without a name by its MAC.
std::string Names(const std::vector<AgentDevice>& devices, const Translator& tr) {
    std::string list;
    const std::size_t shown = std::min(devices.size(), kNoticeNames);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) list += ", ";
        list += devices[i].name.empty() ? devices[i].mac : devices[i].name;
    }
    // With 7 devices and kNoticeNames 5, five names are listed, followed by "and 2 more".
    if (devices.size() > shown)
        list += " " + Fill(Translate(tr, "and %s more"), {std::to_string(devices.size() - shown)});
    return list;
}

std::string Line(const std::vector<AgentDevice>& devices, const char* one, const char* many,
                 const Translator& tr) {
    // The singular text takes only the names, while the plural text takes the count and then the
    // names, e.g. "3 devices went offline: Roof, Mast 2, Yard".
    if (devices.size() == 1) return Fill(Translate(tr, one), {Names(devices, tr)});
    return Fill(Translate(tr, many), {std::to_string(devices.size()), Names(devices, tr)});
}

}  // namespace

std::optional<OnlineNotice> MakeOnlineNotice(const OnlineChanges& changes, const Translator& tr) {
    if (changes.went_offline.empty() && changes.came_back.empty()) return std::nullopt;
    OnlineNotice notice;
    notice.title = Translate(tr, "Merrowin");
    std::vector<std::string> lines;
    if (!changes.went_offline.empty())
        lines.push_back(Line(changes.went_offline, "1 device went offline: %s",
                             "%s devices went offline: %s", tr));
    if (!changes.came_back.empty())
        lines.push_back(
            Line(changes.came_back, "1 device came back: %s", "%s devices came back: %s", tr));
    // Lines are joined by a line feed, and the offline line, when present, always comes first.
    for (const auto& line : lines) notice.text += (notice.text.empty() ? "" : "\n") + line;
    return notice;
}
