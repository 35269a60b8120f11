#pragma once
// The Search: what starts it and how often it broadcasts while it runs.

#include "actions/DeviceLink.h"

// A search lasts this long (the Status page's Stop ends it earlier; watch starts a new one).
inline constexpr int kSearchSeconds = 30;
inline constexpr int kBroadcastEverySeconds = 3;

// Starts a search: refresh the capture devices (for the ARP announcement), release and forget
// the devices whose configuration never came, purge stored devices no longer tracked, then
// one discovery broadcast.
void StartSearch(CDeviceLink& link);

// Whether second `tick` (1, 2, ... of a running search) sends another broadcast.
inline bool IsBroadcastTick(int tick) { return tick > 0 && tick % kBroadcastEverySeconds == 0; }
