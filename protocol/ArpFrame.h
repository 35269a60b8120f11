#pragma once
// The ARP announcement the PC puts on an adapter before a discovery broadcast: a broadcast ARP
// request for its own address, so devices on the segment learn the PC's MAC first.

#include <cstdint>

#include "protocol/wire.h"

// The 60-byte frame for a local address (dotted text) and the adapter's MAC.
arp_announce_frame BuildArpFrame(const uint8_t mac[6], const char* ip);
