#include "cli/CliActions.h"

CheckResult CheckAddressInput(const CliOptions& o) {
    IpSetTexts texts;
    texts.mask = o.mask;
    texts.gateway = o.gateway;
    texts.dns1 = o.dns1;
    texts.dns2 = o.dns2;
    if (o.command == CliCommand::SetIp) {
        texts.ip = o.ip;
        return CheckIpSettings(texts);
    }
    if (o.command == CliCommand::SetIpRange) {
        texts.ip = o.first;
        texts.last_ip = o.last;
        return CheckIpSettingsMulti(texts, static_cast<int>(o.macs.size()));
    }
    if (o.command == CliCommand::Bridge) {
        texts.ip = o.ip;
        return CheckBridgeIpSettings(texts);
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
        case CliCommand::Serve:
            break;
    }
    return 0;
}
