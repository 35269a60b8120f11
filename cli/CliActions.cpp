#include "cli/CliActions.h"

#include <algorithm>
#include <iterator>

CheckResult CheckAddressInput(const CliOptions& o) {
    IpSetTexts texts;
    texts.mask = o.mask;
    texts.gateway = o.gateway;
    texts.dns1 = o.dns1;
    texts.dns2 = o.dns2;
    // set-ip and bridge start from the device's own addresses: the whole set is checked once
    // the device is found; each address typed is checked on its own at once.
    if (o.command == CliCommand::SetIp || o.command == CliCommand::Bridge) {
        static const std::pair<const char*, IpField> kFields[] = {{"--ip", IpField::Ip},
                                                                  {"--mask", IpField::Mask},
                                                                  {"--gateway", IpField::Gateway},
                                                                  {"--dns1", IpField::Dns1},
                                                                  {"--dns2", IpField::Dns2}};
        const std::string* values[] = {&o.ip, &o.mask, &o.gateway, &o.dns1, &o.dns2};
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const bool named =
                std::find(o.named.begin(), o.named.end(), kFields[i].first) != o.named.end();
            if (named)
                if (CheckResult c = CheckAddressField(kFields[i].second, *values[i]); !c) return c;
        }
        return {};
    }
    if (o.command == CliCommand::SetIpRange) {
        texts.ip = o.first;
        texts.last_ip = o.last;
        return CheckIpSettingsMulti(texts, static_cast<int>(o.macs.size()));
    }
    return {};
}

std::vector<IpAssignment> PlanIpAssignments(const CliOptions& o) {
    const bool single = o.command == CliCommand::SetIp;
    const IpRangeInput input{single ? o.ip : o.first, o.last, o.mask, o.gateway, o.dns1, o.dns2};
    return PlanIpRange(input, o.macs, single);
}

Payload SwitchPayload(CliCommand command, bool on) {
    return SwitchPayload(
        command == CliCommand::SetTdma ? DeviceSwitch::Tdma : DeviceSwitch::TransparentBridge, on);
}

uint16_t ActionMsgType(CliCommand command) {
    switch (command) {
        case CliCommand::Reboot:
            return VALTO_APRebootRequest;
        case CliCommand::Restore:
            return VALTO_APRestoreRequest;
        case CliCommand::Rename:
            return VALTO_APNameSetRequest;
        case CliCommand::SetIp:
        case CliCommand::SetIpRange:
            return VALTO_APIpSetRequest;
        case CliCommand::SetBridge:
            return SwitchMsgType(DeviceSwitch::TransparentBridge);
        case CliCommand::SetTdma:
            return SwitchMsgType(DeviceSwitch::Tdma);
        case CliCommand::Survey:
            return VALTO_APSearchApRequest;
        case CliCommand::Bridge:
            return VALTO_APBridgeSetRequest;
        case CliCommand::None:
        case CliCommand::Discover:
        case CliCommand::Watch:
        case CliCommand::Show:
        case CliCommand::SetWireless:
        case CliCommand::SetVlan:
        case CliCommand::SetRebootSchedule:
        case CliCommand::Apply:
        case CliCommand::Upgrade:  // two requests of its own, sent by the upgrade run
        case CliCommand::Links:
        case CliCommand::Serve:
            break;
    }
    return 0;
}
