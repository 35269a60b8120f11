#pragma once
// Settings sent to several devices at once: addresses from a range, the transparent-bridge and
// TDMA switches. The window's dialogs and merrowin-cli both plan and send through here.

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "actions/DeviceLink.h"
#include "common/Validation.h"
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

// A device a multi-device send goes to: the address it answers at now, and its MAC.
struct SelectedDevice {
    std::string ip, mac;
};

// The several-devices address checks in their order; the range checks (last address, first
// below last, last address against the gateway and the subnet) only for more than one device.
// With `own_ips`, an address of the walk that is one of the PC's own is refused too.
CheckResult CheckIpRange(const IpRangeInput& input, int device_count,
                         const IpListSource& own_ips = {});

// The IP dialog's starting texts from a device's reported address block: its address (as the
// first address), mask, gateway and DNS servers; the last address empty.
IpRangeInput IpRangeFromBlock(const ip_block& block);

// Walks from `first` to `last`, skipping addresses ending in .0 or .255, giving them to `macs`
// in their order; devices left over when the range runs out are not in the plan. With
// `single`, the one device (the first MAC) gets `first` and `last` is not used.
std::vector<IpAssignment> PlanIpRange(const IpRangeInput& input,
                                      const std::vector<std::string>& macs, bool single);

// One device's IP set: the device table learns the new address, then the request goes to the
// device's current address, resent until answered. True when it went out.
bool SendIpAssignment(CDeviceLink& link, const std::string& current_ip,
                      const IpAssignment& assignment);

// The address walk over `devices` (in their order; one device takes the first address as it
// stands) and each planned device's IP set. With more than one device the number of requests
// sent is logged at the end. Stops between devices when asked. Returns the number sent.
int SendIpRange(CDeviceLink& link, const IpRangeInput& input,
                const std::vector<SelectedDevice>& devices, std::stop_token stop = {});

enum class DeviceSwitch { TransparentBridge, Tdma };

// The request type and the 14-byte switch block of one switch.
uint16_t SwitchMsgType(DeviceSwitch which);
Payload SwitchPayload(DeviceSwitch which, bool on);

// Whether the device takes the switch at all (its list text is not "N/A").
bool TakesSwitch(DeviceSwitch which, const ap_info_stu& device);

// Sends `block` as the switch's request to every device in order, resent until answered, then
// logs the block's length and the number of devices it went to. Stops between devices when
// asked. Returns the number sent.
int SendSwitch(CDeviceLink& link, DeviceSwitch which, std::span<const uint8_t> block,
               const std::vector<SelectedDevice>& devices, std::stop_token stop = {});
