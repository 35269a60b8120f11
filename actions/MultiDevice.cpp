#include "actions/MultiDevice.h"

#include <span>

#include "common/ValueTables.h"

std::vector<IpAssignment> PlanIpRange(const IpRangeInput& input,
                                      const std::vector<std::string>& macs, bool single) {
    IpRange range;
    range.first = IpTextToBytes(input.first);
    range.last = IpTextToBytes(input.last);
    range.mask = IpTextToBytes(input.mask);
    range.gateway = IpTextToBytes(input.gateway);
    range.dns1 = IpTextToBytes(input.dns1);
    range.dns2 = IpTextToBytes(input.dns2);
    const std::size_t count = single ? 1 : macs.size();
    const std::vector<ip_block> blocks = BuildRangeIpBlocks(range, count);
    std::vector<IpAssignment> plan;
    for (std::size_t i = 0; i < blocks.size() && i < macs.size(); ++i) {
        plan.push_back(
            {macs[i], IpBytesToText(std::span<const uint8_t, 4>(blocks[i].ip)), blocks[i]});
    }
    return plan;
}

uint16_t SwitchMsgType(DeviceSwitch which) {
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
    return text != "N/A";
}
