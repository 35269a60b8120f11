#include "actions/DeviceConfig.h"

#include <algorithm>
#include <cstring>

#include "common/DeviceText.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"
#include "platform/Log.h"

namespace {

template <std::size_t N>
std::string FieldText(const char (&field)[N], uint8_t length) {
    const std::size_t n = std::min<std::size_t>(length, N);
    return std::string(field, std::find(field, field + n, '\0'));
}

template <std::size_t N>
std::u16string FieldWide(const char (&field)[N], uint8_t length) {
    return Utf8ToUtf16(FieldText(field, length));
}

std::u16string Decimal(long long v) { return Utf8ToUtf16(std::to_string(v)); }

// The value of a field that passed its check (or of one no check looks at).
long long FieldValue(const std::u16string& text) { return ParseFieldNumber(text).value_or(0); }

CollectResult Failed(CheckResult check, ConfigPage page, VlanField field = VlanField::None) {
    CollectResult r;
    r.check = std::move(check);
    r.page = page;
    r.vlan_field = field;
    return r;
}

CollectResult Passed(ConfigPage page) {
    CollectResult r;
    r.page = page;
    return r;
}

void Note(std::vector<std::string>& changes, bool differs, const char* what) {
    if (differs) changes.emplace_back(what);
}

template <std::size_t N>
bool SameText(const char (&a)[N], uint8_t a_len, const char (&b)[N], uint8_t b_len) {
    return FieldText(a, a_len) == FieldText(b, b_len);
}

bool SameIp(const uint8_t (&a)[4], const uint8_t (&b)[4]) { return std::memcmp(a, b, 4) == 0; }

// Field names of what a wireless block changes against the record; keys are named, never shown.
void NoteWirelessChanges(const ap_info_stu& r, const wireless_block& b, bool dfs_type, bool dfs_on,
                         std::vector<std::string>& changes) {
    Note(changes, !SameText(r.ssid, r.ssid_len, b.ssid, b.ssid_len), "ssid");
    Note(changes, r.ssid_hide != b.ssid_hide, "hide ssid");
    Note(changes, r.country_code != b.country_code, "country");
    Note(changes, r.network_mode != b.network_mode, "network mode");
    Note(changes, r.bandwidth != b.bandwidth, "bandwidth");
    Note(changes, r.channel != b.channel, "channel");
    Note(changes, r.expand_channel != b.expand_channel, "extension channel");
    Note(changes, r.tx_power != b.tx_power, "power");
    Note(changes, dfs_type && (r.wl_dfs == 1) != dfs_on, "dfs");
    Note(changes, r.secure_mode != b.secure_mode, "security");
    Note(changes, r.wpapsk_auth_type != b.wpapsk_auth_type || r.wpa_auth_type != b.wpa_auth_type,
         "cipher");
    Note(changes,
         !SameText(r.wpapsk_key_value, r.wpapsk_key_value_len, b.wpapsk_key_value,
                   b.wpapsk_key_value_len),
         "key");
    Note(changes, r.wpapsk_key_time != b.wpapsk_key_time || r.wpa_key_time != b.wpa_key_time,
         "key interval");
    const bool wep =
        r.wep_auth_type != b.wep_auth_type || r.wep_key_index != b.wep_key_index ||
        r.wep_key_type0 != b.wep_key_type0 || r.wep_key_type1 != b.wep_key_type1 ||
        r.wep_key_type2 != b.wep_key_type2 || r.wep_key_type3 != b.wep_key_type3 ||
        !SameText(r.wep_key_value0, r.wep_key_value0_len, b.wep_key_value0, b.wep_key_value0_len) ||
        !SameText(r.wep_key_value1, r.wep_key_value1_len, b.wep_key_value1, b.wep_key_value1_len) ||
        !SameText(r.wep_key_value2, r.wep_key_value2_len, b.wep_key_value2, b.wep_key_value2_len) ||
        !SameText(r.wep_key_value3, r.wep_key_value3_len, b.wep_key_value3, b.wep_key_value3_len);
    Note(changes, wep, "wep keys");
    Note(changes,
         !SameIp(r.wpa_radius_ip, b.wpa_radius_ip) || r.wpa_radius_port != b.wpa_radius_port,
         "radius server");
    Note(changes, !SameText(r.wpa_key, r.wpa_key_len, b.wpa_key, b.wpa_key_len), "radius key");
}

}  // namespace

// ---------------------------------------------------------------------------------------------

WirelessInput WirelessInputFromRecord(const ap_info_stu& r) {
    const int type = r.ap_type;
    WirelessInput in;
    in.ssid = FieldWide(r.ssid, r.ssid_len);
    in.hide_ssid = r.ssid_hide != 0;
    in.country_row = CountryRowFromCode(r.country_code);
    in.dfs_on = r.wl_dfs == 1;

    // Each list shows the device's value when it offers it, else the channel plan's fallback.
    const auto modes = BuildNetworkModeChoices(r.rf_type, type);
    in.network_mode =
        modes.empty() ? r.network_mode : modes[SelectChoice(modes, r.network_mode, 2)].value;
    const auto bandwidths = BuildBandwidthChoices(r.rf_type, type, in.network_mode);
    in.bandwidth =
        bandwidths.empty() ? r.bandwidth : bandwidths[SelectChoice(bandwidths, r.bandwidth)].value;
    const auto channels = BuildChannelChoices(in.country_row, type, r.rf_type, in.bandwidth,
                                              IsDfsType(type) && in.dfs_on);
    in.channel = channels.empty() ? r.channel : channels[SelectChoice(channels, r.channel)].value;
    const auto extensions = BuildExtensionChoices(in.channel, r.rf_type, in.network_mode,
                                                  in.bandwidth, channels.size());
    in.extension = extensions.empty()
                       ? 2
                       : extensions[SelectExtensionChoice(extensions, r.expand_channel)].value;
    in.tx_power = Decimal(r.tx_power);

    const auto security = BuildSecurityChoices(type);
    in.secure_mode = security[SelectChoice(security, r.secure_mode)].value;
    in.psk_cipher = std::min<int>(r.wpapsk_auth_type, 2);
    in.psk_key = FieldWide(r.wpapsk_key_value, r.wpapsk_key_value_len);
    in.psk_interval = Decimal(r.wpapsk_key_time);

    in.wep_auth = r.wep_auth_type != 0 ? 1 : 0;
    in.wep_key_index = r.wep_key_index >= 1 && r.wep_key_index <= 4 ? r.wep_key_index : 1;
    in.wep_key = {FieldWide(r.wep_key_value0, r.wep_key_value0_len),
                  FieldWide(r.wep_key_value1, r.wep_key_value1_len),
                  FieldWide(r.wep_key_value2, r.wep_key_value2_len),
                  FieldWide(r.wep_key_value3, r.wep_key_value3_len)};
    in.wep_hex = {r.wep_key_type0 == 1, r.wep_key_type1 == 1, r.wep_key_type2 == 1,
                  r.wep_key_type3 == 1};

    in.radius_cipher = std::min<int>(r.wpa_auth_type, 2);
    std::copy(std::begin(r.wpa_radius_ip), std::end(r.wpa_radius_ip), in.radius_server.begin());
    in.radius_port = Decimal(r.wpa_radius_port);
    in.radius_key = FieldWide(r.wpa_key, r.wpa_key_len);
    in.radius_interval = Decimal(r.wpa_key_time);
    return in;
}

IpInput IpInputFromRecord(const ap_info_stu& r) {
    IpInput in;
    in.ip = IpBytesToText(r.ip);
    in.mask = IpBytesToText(r.ip_mask);
    in.gateway = IpBytesToText(r.ip_gateway);
    in.dns1 = IpBytesToText(r.ip_dns1);
    in.dns2 = IpBytesToText(r.ip_dns2);
    in.name = FieldWide(r.ap_name, r.ap_name_len);
    return in;
}

VlanInput VlanInputFromRecord(const ap_info_stu& r) {
    VlanInput in;
    in.enabled = r.vlan_en != 0;
    in.manage = Decimal(r.vlan_id);
    in.wlan = Decimal(r.vlan_id_wlan);
    in.lan2 = Decimal(r.vlan_id_lan);
    in.pvid = Decimal(r.vlan_pvid);
    in.lan3 = Decimal(r.vlan_id_lan3);
    in.lan4 = Decimal(r.vlan_id_lan4);
    return in;
}

RebootInput RebootInputFromRecord(const ap_info_stu& r) {
    RebootInput in;
    in.enabled = r.restart_en != 0;
    in.day_mask = r.restart_type & kRebootEveryday;
    in.everyday = in.day_mask == kRebootEveryday;
    in.hour = Decimal(r.restart_time / 60);
    in.minute = Decimal(r.restart_time % 60);
    return in;
}

ConfigInputs ConfigInputsFromRecord(const ap_info_stu& record) {
    return {WirelessInputFromRecord(record), IpInputFromRecord(record), VlanInputFromRecord(record),
            RebootInputFromRecord(record)};
}

// ---------------------------------------------------------------------------------------------

WirelessLocks WirelessLocksFor(int work_mode) {
    WirelessLocks locks;
    locks.all_but_power = work_mode == 2 || work_mode == 3;
    locks.channel = locks.all_but_power || work_mode == 6;
    return locks;
}

VlanFields VlanFieldsFor(int ap_type) {
    VlanFields f;
    if (ap_type == 10 || ap_type == 268 || ap_type == 269) {
        f.lan2 = f.pvid = f.lan3 = f.lan4 = true;
    } else if (ap_type == 11 || ap_type == 270) {
        f.lan2 = f.lan2_as_lan = f.pvid = true;
    } else if (IsDfsType(ap_type)) {
        f.pvid = true;
    }
    return f;
}

bool VlanEditable(int work_mode, int ap_type) { return work_mode == 1 || IsDfsType(ap_type); }

bool HasVlanTab(int ap_type) { return !IsReducedType(ap_type); }

std::vector<Choice> BuildSecurityChoices(int ap_type) {
    std::vector<Choice> choices;
    for (int code = kSecureNone; code <= kSecureWpa2; ++code) {
        const bool dropped = IsReducedType(ap_type) &&
                             (code == kSecureWep || code == kSecureWpa || code == kSecureWpa2);
        if (!dropped) choices.push_back({GetSecureModeChoiceText(code), code});
    }
    return choices;
}

// ---------------------------------------------------------------------------------------------

void PendingConfig::Clear() {
    name_changed = wireless_changed = ip_changed = vlan_changed = reboot_changed = false;
    name = {};
    wireless = {};
    wireless_extra = {};
    ip = {};
    vlan = {};
    vlan_extra = {};
    reboot = {};
    changes.clear();
}

CollectResult CollectWireless(const ap_info_stu& record, const WirelessInput& in,
                              PendingConfig& out) {
    const int type = record.ap_type;
    out.wireless_changed = false;
    out.wireless = {};
    out.wireless_extra = {};

    if (auto c = CheckSsid(in.ssid, type); !c) return Failed(c, ConfigPage::Wireless);
    if (auto c = CheckTxPower(in.tx_power, record.tx_power_min, record.tx_power_max); !c)
        return Failed(c, ConfigPage::Wireless);
    if (in.secure_mode == kSecureWep) {
        WepKeyTexts keys;
        for (int i = 0; i < 4; ++i) {
            keys.key[i] = in.wep_key[i];
            keys.hex[i] = in.wep_hex[i];
        }
        if (auto c = CheckWepKeys(keys, in.wep_key_index); !c)
            return Failed(c, ConfigPage::Wireless);
    } else if (in.secure_mode >= kSecureWpaPsk && in.secure_mode <= kSecureMixedPsk) {
        if (auto c = CheckPskSettings(in.psk_key, in.psk_interval); !c)
            return Failed(c, ConfigPage::Wireless);
    } else if (in.secure_mode == kSecureWpa || in.secure_mode == kSecureWpa2) {
        if (auto c = CheckRadiusSettings(in.radius_server, in.radius_port, in.radius_key,
                                         in.radius_interval);
            !c)
            return Failed(c, ConfigPage::Wireless);
    }

    WirelessChoices c;
    c.ssid = Utf16ToUtf8(in.ssid);
    c.ssid_hide = in.hide_ssid;
    // With no country selected the device keeps the code it reported.
    c.country_code =
        in.country_row == kNoCountry || in.country_row < 0 || in.country_row >= kCountryCount
            ? record.country_code
            : static_cast<uint8_t>(CodeFromCountryRow(in.country_row));
    c.network_mode = static_cast<uint8_t>(in.network_mode);
    c.bandwidth = static_cast<uint8_t>(in.bandwidth);
    c.channel = static_cast<uint8_t>(in.channel);
    c.expand_channel = static_cast<uint8_t>(in.extension);
    c.tx_power = static_cast<uint8_t>(FieldValue(in.tx_power));
    c.dfs_on = in.dfs_on;
    c.secure_mode = static_cast<uint8_t>(in.secure_mode);
    c.wep.auth_type = static_cast<uint8_t>(in.wep_auth);
    c.wep.key_index = static_cast<uint8_t>(in.wep_key_index);  // 1 to 4 on this page
    for (int i = 0; i < 4; ++i) {
        c.wep.keys[i].type = in.wep_hex[i] ? 1 : 0;
        c.wep.keys[i].text = CutLocalText(Utf16ToUtf8(in.wep_key[i]), 26);
    }
    c.psk.auth_type = static_cast<uint8_t>(in.psk_cipher == 0 ? 0 : in.psk_cipher == 1 ? 1 : 2);
    c.psk.key = CutLocalText(Utf16ToUtf8(in.psk_key), 64);
    c.psk.key_time = static_cast<uint32_t>(FieldValue(in.psk_interval));
    c.radius.auth_type = static_cast<uint8_t>(in.radius_cipher);
    c.radius.server = in.radius_server;
    c.radius.port = static_cast<uint16_t>(FieldValue(in.radius_port));
    c.radius.key = CutLocalText(Utf16ToUtf8(in.radius_key), 64);
    c.radius.key_time = static_cast<uint32_t>(FieldValue(in.radius_interval));

    const WirelessRequest request = BuildWirelessRequest(record, type, c);
    out.wireless = request.block;
    out.wireless_extra = request.extra;
    out.wireless_changed = request.changed;
    if (request.changed) {
        const std::size_t before = out.changes.size();
        NoteWirelessChanges(record, request.block, IsDfsType(type), in.dfs_on, out.changes);
        // Bytes the user never sees (counts, the SSID's band) differ from what the device
        // reported: the request still goes.
        if (out.changes.size() == before) out.changes.emplace_back("wireless");
    }
    return Passed(ConfigPage::Wireless);
}

CollectResult CollectIp(const ap_info_stu& record, const IpInput& in,
                        const IpListSource& stored_ips, PendingConfig& out) {
    out.ip_changed = out.name_changed = false;
    out.ip = {};
    out.name = {};

    IpAddressSet set{IpTextToBytes(in.ip), IpTextToBytes(in.mask), IpTextToBytes(in.gateway),
                     IpTextToBytes(in.dns1), IpTextToBytes(in.dns2)};
    ip_block block = BuildIpBlock(set, record.ip_flag);
    // An unchanged address set is neither checked nor sent, even when the stored values
    // would not pass the checks.
    if (IpAddressesChanged(record, block)) {
        out.ip_changed = true;
        IpSetTexts texts;
        texts.ip = in.ip;
        texts.mask = in.mask;
        texts.gateway = in.gateway;
        texts.dns1 = in.dns1;
        texts.dns2 = in.dns2;
        if (auto c = CheckIpSettings(texts); !c) return Failed(c, ConfigPage::Ip);
        if (auto c = CheckIpInUse(in.ip, IpBytesToText(record.ip), stored_ips); !c)
            return Failed(c, ConfigPage::Ip);
        out.changes.emplace_back("address");
    }
    block.ip_flag = 1;
    out.ip = block;

    if (auto c = CheckDeviceName(in.name, record.ap_type); !c) return Failed(c, ConfigPage::Ip);
    out.name = BuildNameBlock(Utf16ToUtf8(in.name));
    out.name_changed = FieldText(out.name.ap_name, out.name.ap_name_len) !=
                       FieldText(record.ap_name, record.ap_name_len);
    if (out.name_changed) out.changes.emplace_back("name");
    return Passed(ConfigPage::Ip);
}

CollectResult CollectVlan(const ap_info_stu& record, const VlanInput& in, PendingConfig& out) {
    const int type = record.ap_type;
    const VlanFields fields = VlanFieldsFor(type);
    out.vlan_changed = false;
    out.vlan = {};
    out.vlan_extra = {};

    VlanChoices c;
    c.enabled = in.enabled;
    if (in.enabled) {
        // Checked in the page's order; a disabled page's ids are never looked at.
        struct Step {
            bool applies;
            const std::u16string& text;
            const char* label;
            VlanField field;
        };
        const Step steps[] = {
            {true, in.manage, "VLAN", VlanField::Manage},
            {true, in.wlan, "WLAN", VlanField::Wlan},
            {Is11acType(type), in.pvid, "PVID", VlanField::Pvid},
            {fields.lan2_as_lan, in.lan2, "LAN", VlanField::Lan2},
            {fields.lan2 && !fields.lan2_as_lan, in.lan2, "LAN2", VlanField::Lan2},
            {fields.lan3, in.lan3, "LAN3", VlanField::Lan3},
            {fields.lan4, in.lan4, "LAN4", VlanField::Lan4},
        };
        for (const Step& s : steps) {
            if (!s.applies) continue;
            if (auto check = CheckVlanId(s.text, s.label); !check)
                return Failed(check, ConfigPage::Vlan, s.field);
        }
        c.vlan_id = static_cast<uint16_t>(FieldValue(in.manage));
        c.vlan_id_wlan = static_cast<uint16_t>(FieldValue(in.wlan));
        c.lan2 = static_cast<uint16_t>(FieldValue(in.lan2));
        c.pvid = static_cast<uint16_t>(FieldValue(in.pvid));
        c.lan3 = static_cast<uint16_t>(FieldValue(in.lan3));
        c.lan4 = static_cast<uint16_t>(FieldValue(in.lan4));
    }
    const VlanRequest request = BuildVlanRequest(record, type, c);
    out.vlan = request.block;
    out.vlan_extra = request.extra;
    out.vlan_changed = request.changed;
    if (request.changed) out.changes.emplace_back("vlan");
    return Passed(ConfigPage::Vlan);
}

CollectResult CollectReboot(const ap_info_stu& record, const RebootInput& in, PendingConfig& out) {
    out.reboot_changed = false;
    out.reboot = {};
    const reboot_block reported = ExtractBlock<reboot_block>(record);
    RebootChoices c;
    c.enabled = in.enabled;
    if (in.enabled) {
        // The Everyday box checks every day box.
        const uint8_t days = in.everyday ? kRebootEveryday : (in.day_mask & kRebootEveryday);
        if (auto check = CheckRebootTime(in.hour, in.minute, days != 0); !check)
            return Failed(check, ConfigPage::Reboot);
        c.day_mask = days;
        c.hour = static_cast<unsigned>(FieldValue(in.hour));
        c.minute = static_cast<unsigned>(FieldValue(in.minute));
    }
    out.reboot = BuildRebootBlock(reported, c);
    out.reboot_changed = !WireEqual(out.reboot, reported);
    if (out.reboot_changed) out.changes.emplace_back("reboot schedule");
    return Passed(ConfigPage::Reboot);
}

CollectResult CollectConfig(const ap_info_stu& record, const ConfigInputs& in,
                            const IpListSource& stored_ips, PendingConfig& out, unsigned pages) {
    out.Clear();
    if (pages & kPageWireless)
        if (auto r = CollectWireless(record, in.wireless, out); !r) return r;
    if (pages & kPageIp)
        if (auto r = CollectIp(record, in.ip, stored_ips, out); !r) return r;
    if (pages & kPageVlan)
        if (auto r = CollectVlan(record, in.vlan, out); !r) return r;
    if (pages & kPageReboot)
        if (auto r = CollectReboot(record, in.reboot, out); !r) return r;
    if (out.ip_changed && out.vlan_changed) {
        // The device takes the new address together with the VLANs.
        out.ip.ip_flag = 0;
        out.vlan.vlan_flag = 1;
    }
    return Passed(ConfigPage::Reboot);
}

// ---------------------------------------------------------------------------------------------

std::string NewIpText(const PendingConfig& pending) { return IpBytesToText(pending.ip.ip); }

std::vector<ConfigStep> PlanConfigSend(const PendingConfig& p) {
    std::vector<ConfigStep> steps;
    auto send = [&](uint16_t type, Payload payload) {
        steps.push_back({ConfigStep::Kind::Send, type, std::move(payload), {}});
    };
    if (p.name_changed) send(VALTO_APNameSetRequest, NameSetPayload(p.name));
    if (p.wireless_changed)
        send(VALTO_APWirelessSetRequest,
             WirelessSetPayload(p.wireless, p.wireless_extra, p.ap_type));
    if (p.reboot_changed) send(VALTO_APTimeRebootRequest, ToPayload(p.reboot));
    if (p.vlan_changed)
        send(VALTO_APVlanSetRequest, VlanSetPayload(p.vlan, p.vlan_extra, p.ap_type));
    if (p.ip_changed) {
        steps.push_back({ConfigStep::Kind::AnnounceNewIp, 0, {}, NewIpText(p)});
        send(VALTO_APIpSetRequest, ToPayload(p.ip));
    }
    return steps;
}

void RunConfigSender(const PendingConfig& pending, const ConfigTransport& transport,
                     std::stop_token stop) {
    std::string what;
    for (const auto& c : pending.changes) what += (what.empty() ? "" : ", ") + c;
    WRITE_LOG_INFO("configure %s (%s): %s", pending.mac_text.c_str(), pending.ip_text.c_str(),
                   what.empty() ? "nothing changed" : what.c_str());
    for (const ConfigStep& step : PlanConfigSend(pending)) {
        if (stop.stop_requested()) {
            WRITE_LOG_INFO("configure %s: stopped", pending.mac_text.c_str());
            return;
        }
        if (step.kind == ConfigStep::Kind::AnnounceNewIp) {
            if (transport.announce_new_ip)
                transport.announce_new_ip(pending.mac_text, pending.ip_text, step.new_ip);
            WRITE_LOG_INFO("UpdateManageApIp %s: %s -> %s", pending.mac_text.c_str(),
                           pending.ip_text.c_str(), step.new_ip.c_str());
            continue;
        }
        const bool sent = transport.send && transport.send(pending.ip_text, step.msg_type,
                                                           step.payload, pending.mac_text);
        if (sent) {
            WRITE_LOG_INFO("SendPacketMutilcast %s, %zu bytes", MsgTypeName(step.msg_type, true),
                           step.payload.size());
        } else {
            WRITE_LOG_ERROR("SendPacketMutilcast %s to %s failed", MsgTypeName(step.msg_type, true),
                            pending.ip_text.c_str());
        }
    }
}

ConfigWait WaitAfterSave(const PendingConfig& pending) {
    if (pending.vlan_changed) return {60, false, 0};
    if (pending.ip_changed) return {15, true, 3};
    return {};
}
