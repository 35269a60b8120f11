#pragma once
// The desktop notification for devices that went offline or came back: one per look, however
// many devices it names, so an outage of a whole mast is one message, not twenty.

#include <optional>
#include <string>

#include "actions/AgentState.h"
#include "common/ValueTables.h"

struct OnlineNotice {
    std::string title;
    std::string text;  // one line for those gone, one for those back
};

// Devices named in one line before the rest are only counted.
inline constexpr std::size_t kNoticeNames = 5;

// Nothing when no device went offline or came back (devices seen for the first time are no
// news: a search finds them). Texts go through `tr`.
std::optional<OnlineNotice> MakeOnlineNotice(const OnlineChanges& changes, const Translator& tr);
