#pragma once
// Settings sent to several devices at once: addresses from a range, the transparent-bridge and
// TDMA switches.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Payloads.h"
#include "protocol/wire.h"

// The address settings of a multi-device IP set (dotted texts, already checked).
struct IpRangeInput {
    std::string first, last, mask, gateway, dns1, dns2;
};

// One device's IP-set request of a plan.
struct IpAssignment {
    std::string mac;
    std::string ip;  // the address it is given, "%d.%d.%d.%d"
    ip_block block{};
};

// Walks from `first` to `last`, skipping addresses ending in .0 or .255, giving them to `macs`
// in their order; devices left over when the range runs out are not in the plan. With
// `single`, the one device (the first MAC) gets `first` and `last` is not used.
std::vector<IpAssignment> PlanIpRange(const IpRangeInput& input,
                                      const std::vector<std::string>& macs, bool single);

enum class DeviceSwitch { TransparentBridge, Tdma };

// The request type and the 14-byte switch block of one switch.
uint16_t SwitchMsgType(DeviceSwitch which);
Payload SwitchPayload(DeviceSwitch which, bool on);

// Whether the device takes the switch at all (its list text is not "N/A").
bool TakesSwitch(DeviceSwitch which, const ap_info_stu& device);
