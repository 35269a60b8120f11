/*
 * Plans and sends settings to several devices. CheckIpRange and PlanIpRange turn the dialog's
 * dotted texts into one address block per device, and SendIpRange walks that plan over the
 * selected devices through SendIpAssignment. The switch helpers pick the request type and block
 * for transparent bridge or TDMA, and SendSwitch sends that same block to each device. All sends
 * go through the given CDeviceLink in the devices' order and check the stop token only between
 * devices.
 */
#include "actions/MultiDevice.h"

#include <algorithm>

#include "common/ValueTables.h"
#include "platform/Log.h"

CheckResult CheckIpRange(const IpRangeInput& input, int device_count, const IpListSource& own_ips) {
    IpSetTexts texts;
    texts.ip = input.first;
    texts.last_ip = input.last;
    texts.mask = input.mask;
    texts.gateway = input.gateway;
    texts.dns1 = input.dns1;
    texts.dns2 = input.dns2;
    // The field checks come first, and only a range that passes them is walked for the PC's own
    // addresses; with no own_ips source the check ends there.
    if (CheckResult r = CheckIpSettingsMulti(texts, device_count); !r) return r;
    if (!own_ips) return {};
    // Every address the walk hands out, as the devices would get them.
    std::vector<std::string> slots(std::size_t(std::max(device_count, 1)));
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = std::to_string(i);
    for (const IpAssignment& a : PlanIpRange(input, slots, device_count <= 1))
        if (CheckResult r = CheckNotOwnAddress(a.ip, own_ips); !r) return r;
    return {};
}

IpRangeInput IpRangeFromBlock(const ip_block& b) {
    return {IpBytesToText(b.ip),      "",
            IpBytesToText(b.ip_mask), IpBytesToText(b.ip_gateway),
            IpBytesToText(b.ip_dns1), IpBytesToText(b.ip_dns2)};
}

std::vector<IpAssignment> PlanIpRange(const IpRangeInput& input,
                                      const std::vector<std::string>& macs, bool single) {
    IpRange range;
    range.first = IpTextToBytes(input.first);
    range.last = IpTextToBytes(input.last);
    range.mask = IpTextToBytes(input.mask);
    range.gateway = IpTextToBytes(input.gateway);
    range.dns1 = IpTextToBytes(input.dns1);
    range.dns2 = IpTextToBytes(input.dns2);
    // With single, only one block is built however many MACs are given, so only the first MAC is
    // planned.
    const std::size_t count = single ? 1 : macs.size();
    const std::vector<ip_block> blocks = BuildRangeIpBlocks(range, count);
    std::vector<IpAssignment> plan;
    for (std::size_t i = 0; i < blocks.size() && i < macs.size(); ++i) {
        plan.push_back(
            {macs[i], IpBytesToText(std::span<const uint8_t, 4>(blocks[i].ip)), blocks[i]});
    }
    return plan;
}

bool SendIpAssignment(CDeviceLink& link, const std::string& current_ip, const IpAssignment& a) {
    link.UpdateManageApIp(a.mac, current_ip, a.ip);
    WRITE_LOG_INFO("SendPacketMutilcast VALTO_APIpSetRequest");
    const Payload data = ToPayload(a.block);
    return link.Send(current_ip, VALTO_APIpSetRequest, data, a.mac, true);
}

int SendIpRange(CDeviceLink& link, const IpRangeInput& input,
                const std::vector<SelectedDevice>& devices, std::stop_token stop) {
    if (devices.empty()) return 0;
    // single follows the selection size, so one selected device takes the first address as it
    // stands, whatever last holds.
    const bool single = devices.size() == 1;
    std::vector<std::string> macs;
    for (const SelectedDevice& d : devices) macs.push_back(d.mac);
    const std::vector<IpAssignment> plan = PlanIpRange(input, macs, single);
    int sent = 0;
    // The plan keeps the devices' order, so assignment i belongs to device i.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (stop.stop_requested()) break;
        // A failed send is logged and still counted, so the result counts requests attempted, not
        // requests answered.
        if (!SendIpAssignment(link, devices[i].ip, plan[i])) {
            WRITE_LOG_ERROR("send to %s (%s) failed", devices[i].ip.c_str(),
                            devices[i].mac.c_str());
        }
        ++sent;
    }
    if (!single) WRITE_LOG_INFO("SendPacketMutilcast VALTO_APIpSetReques sendCount:%d", sent);
    return sent;
}

uint16_t SwitchMsgType(DeviceSwitch which) {
    // Any value other than Tdma selects the transparent-bridge request.
    return which == DeviceSwitch::Tdma ? VALTO_APTdMaenRequest : VALTO_APTransparentBridgeRequest;
}

Payload SwitchPayload(DeviceSwitch which, bool on) {
    return ToPayload(which == DeviceSwitch::Tdma ? BuildTdmaBlock(on)
                                                 : BuildTransparentBridgeBlock(on));
}

bool TakesSwitch(DeviceSwitch which, const ap_info_stu& device) {
    const std::string text = which == DeviceSwitch::TransparentBridge
                                 ? GetTransparentText(device.ap_type, device.work_mode, 0)
                                 : GetTdmaText(device.ap_type, 0);
    // The list text is looked up with 0 as its last argument; only whether it reads N/A matters
    // here.
    return text != "N/A";
}

int SendSwitch(CDeviceLink& link, DeviceSwitch which, std::span<const uint8_t> block,
               const std::vector<SelectedDevice>& devices, std::stop_token stop) {
    const uint16_t type = SwitchMsgType(which);
    int sent = 0;
    for (const SelectedDevice& d : devices) {
        if (stop.stop_requested()) break;
        // As in SendIpRange, a failure is logged and the device is still counted as sent.
        if (!link.Send(d.ip, type, block, d.mac, true)) {
            WRITE_LOG_ERROR("send to %s (%s) failed", d.ip.c_str(), d.mac.c_str());
        }
        ++sent;
    }
    // The length is logged once, as every device got the same block.
    const int len = static_cast<int>(block.size());
    if (which == DeviceSwitch::TransparentBridge) {
        WRITE_LOG_INFO(
            "SendPacketMutilcast VALTO_APTransparentBridgeRequest data_len:%d, count:%d)", len,
            sent);
    } else {
        WRITE_LOG_INFO("SendPacketMutilcast VALTO_APTdMaenRequest data_len:%d, count:%d", len,
                       sent);
    }
    return sent;
}
