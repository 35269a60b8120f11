#pragma once
// Reboot and restore of several devices: access points with a linked station get the request
// first, the rest after a pause, so a station is not cut off before its access point's request
// has crossed the link.

#include <cstddef>
#include <functional>

inline constexpr int kStationPauseMs = 200;

// Sends to targets 0..count-1 in that order: first every target for which `linked_ap` holds,
// then the pause (always, as a lone station must wait too), then the others in their order.
// `send` returning false, or `pause` returning false, stops the rest (a cancelled run).
// Returns false when stopped.
bool SendLinkedAccessPointsFirst(std::size_t count,
                                 const std::function<bool(std::size_t)>& linked_ap,
                                 const std::function<bool(std::size_t)>& send,
                                 const std::function<bool(int ms)>& pause);
