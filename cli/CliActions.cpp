#include "cli/CliActions.h"

#include <algorithm>

namespace {

// The address options of set-ip and bridge: where the parser keeps each, which field of the
// address set it is, and which rule checks it on its own.
struct AddressOption {
    const char* option;
    std::string CliOptions::*typed;
    std::string IpSetTexts::*text;
    IpField field;
};
const AddressOption kAddressOptions[] = {
    {"--ip", &CliOptions::ip, &IpSetTexts::ip, IpField::Ip},
    {"--mask", &CliOptions::mask, &IpSetTexts::mask, IpField::Mask},
    {"--gateway", &CliOptions::gateway, &IpSetTexts::gateway, IpField::Gateway},
    {"--dns1", &CliOptions::dns1, &IpSetTexts::dns1, IpField::Dns1},
    {"--dns2", &CliOptions::dns2, &IpSetTexts::dns2, IpField::Dns2},
};

bool Named(const CliOptions& o, const char* option) {
    return std::find(o.named.begin(), o.named.end(), option) != o.named.end();
}

}  // namespace

IpSetTexts WithNamedAddresses(const CliOptions& o, IpSetTexts device) {
    for (const AddressOption& a : kAddressOptions)
        if (Named(o, a.option)) device.*a.text = o.*a.typed;
    return device;
}

CheckResult CheckAddressInput(const CliOptions& o) {
    IpSetTexts texts;
    texts.mask = o.mask;
    texts.gateway = o.gateway;
    texts.dns1 = o.dns1;
    texts.dns2 = o.dns2;
    // set-ip and bridge start from the device's own addresses: the whole set is checked once
    // the device is found; each address typed is checked on its own at once.
    if (o.command == CliCommand::SetIp || o.command == CliCommand::Bridge) {
        for (const AddressOption& a : kAddressOptions)
            if (Named(o, a.option))
                if (CheckResult c = CheckAddressField(a.field, o.*a.typed); !c) return c;
        return {};
    }
    if (o.command == CliCommand::SetIpRange) {
        texts.ip = o.first;
        texts.last_ip = o.last;
        return CheckIpSettingsMulti(texts, static_cast<int>(o.targets.size()));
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
        case CliCommand::FactoryReset:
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
