#pragma once
// The one raw (AF_PACKET) socket the program needs, for the ARP announcement before each search.
// Making it needs CAP_NET_RAW; sending through it afterwards needs nothing. So the programs open
// it first thing, before any library code runs, and then give up every capability
// (Privileges.h): no plugin, theme or input method loaded later runs with one.
//
// The socket can only send. It is bound to no protocol, and a filter that drops every frame is
// attached and locked (SO_LOCK_FILTER), so even code running inside the process that rebinds it
// to every protocol receives nothing through it: it cannot be used to read other users' frames.

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Opens the socket once per process (later calls return the first result). False, with the
// reason, when it cannot be made (no CAP_NET_RAW).
bool OpenFrameSocket(std::string* why = nullptr);

// Sends one whole Ethernet frame on the interface `device` (an interface name), through the
// socket opened at start; where none was opened, it is opened now (this works only for a
// process that still has CAP_NET_RAW, such as a root run). False, with the reason, on failure.
bool SendRawFrame(const std::string& device, std::span<const uint8_t> frame, std::string* why);

}  // namespace platform
