/*
 * Builds the settings pages' inputs from a device's report, checks edited inputs page by page, and
 * collects them into a PendingConfig of request blocks and readable field changes. It then turns
 * that PendingConfig into an ordered list of messages and sends them. The Input builders read an
 * ap_info_stu, and the Collect functions compare each built block with that same record, so only
 * fields that differ set a page's changed flag. CollectConfig clears the PendingConfig, runs the
 * wireless, IP, VLAN and reboot pages in that order, and stops at the first refusal.
 * PlanConfigSend and RunConfigSender read only the changed flags, blocks and texts that Clear and
 * the Collect steps left behind.
 */
#include "actions/DeviceConfig.h"

#include <algorithm>
#include <cstring>

#include "common/DeviceText.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"
#include "platform/Log.h"

namespace {

// Reads a fixed char array as text. The length is the reported length capped at the array's size,
// and the text stops at the first NUL. For a char[8] with length 10, at most 8 bytes are read;
// "ab\0xy" with length 5 gives "ab".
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

// A refusal carries the page, and for VLAN ids the field, so the caller can point at what failed.
// Passed leaves check default-constructed, and callers test a result with ! to decide whether to
// go on.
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

// Compares the decoded texts, so bytes after the length or after a NUL never make two fields
// differ.
template <std::size_t N>
bool SameText(const char (&a)[N], uint8_t a_len, const char (&b)[N], uint8_t b_len) {
    return FieldText(a, a_len) == FieldText(b, b_len);
}

bool SameIp(const uint8_t (&a)[4], const uint8_t (&b)[4]) { return std::memcmp(a, b, 4) == 0; }

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Records a field only when it differs. The key fields are added without from/to texts, so no
// key's value ever reaches the details.
void Add(std::vector<FieldChange>& out, bool differs, const char* field, std::string from = {},
         std::string to = {}) {
    if (differs) out.push_back({field, std::move(from), std::move(to)});
}

// Code 0 gives AES and 1 gives TKIP; any other code, including out-of-range ones, gives
// "AES/TKIP".
std::string RadiusCipherName(int code) {
    return code == 0 ? "AES" : code == 1 ? "TKIP" : "AES/TKIP";
}

// A code the type's mode list does not offer is shown as its number; for example, an unlisted code
// 9 gives "9".
std::string ModeName(int rf_type, int type, int code) {
    const std::string name = NetworkModeName(rf_type, type, code);
    return name.empty() ? std::to_string(code) : name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

WirelessInput WirelessInputFromRecord(const ap_info_stu& r) {
    // Fills the wireless page from the report. The dependent lists are rebuilt in the page's
    // order, so each list sees the value chosen from the list before it.
    const int type = r.ap_type;
    WirelessInput in;
    in.ssid = FieldWide(r.ssid, r.ssid_len);
    in.hide_ssid = r.ssid_hide != 0;
    in.country_row = CountryRowFromCode(r.country_code);
    in.dfs_on = r.wl_dfs == 1;

    // Each list shows the device's value when it offers it, else the channel plan's fallback.
    const auto modes = BuildNetworkModeChoices(r.rf_type, type);
    // An empty list keeps the reported value unchanged. The chosen mode then decides which
    // bandwidths are offered, and the bandwidth decides which channels are offered.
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
    // With no extension list the value is 2, which ExtensionText shows as "none".
    in.extension = extensions.empty()
                       ? 2
                       : extensions[SelectExtensionChoice(extensions, r.expand_channel)].value;
    in.tx_power = Decimal(r.tx_power);

    // A mode the type's list lacks is kept as the device reported it: opening the page must
    // never open the device's network.
    const auto security = BuildSecurityChoices(type);
    // Only codes above kSecureWpa2 are replaced by a choice from the type's list. Codes up to
    // kSecureWpa2 pass through even when the list drops them, as it does for reduced types.
    in.secure_mode = r.secure_mode <= kSecureWpa2
                         ? r.secure_mode
                         : security[SelectChoice(security, r.secure_mode)].value;
    // Ciphers above 2 are capped at 2; a reported 5 becomes 2, which PskCipherName shows as
    // "TKIP&AES".
    in.psk_cipher = std::min<int>(r.wpapsk_auth_type, 2);
    in.psk_key = FieldWide(r.wpapsk_key_value, r.wpapsk_key_value_len);
    in.psk_interval = Decimal(r.wpapsk_key_time);

    // Any nonzero auth type becomes 1, and a key index outside 1 to 4 opens at 1.
    in.wep_auth = r.wep_auth_type != 0 ? 1 : 0;
    in.wep_key_index = r.wep_key_index >= 1 && r.wep_key_index <= 4 ? r.wep_key_index : 1;
    in.wep_key = {FieldWide(r.wep_key_value0, r.wep_key_value0_len),
                  FieldWide(r.wep_key_value1, r.wep_key_value1_len),
                  FieldWide(r.wep_key_value2, r.wep_key_value2_len),
                  FieldWide(r.wep_key_value3, r.wep_key_value3_len)};
    // A key counts as hex only when its type byte is exactly 1.
    in.wep_hex = {r.wep_key_type0 == 1, r.wep_key_type1 == 1, r.wep_key_type2 == 1,
                  r.wep_key_type3 == 1};

    in.radius_cipher = std::min<int>(r.wpa_auth_type, 2);
    in.radius_server = IpBytesToText(r.wpa_radius_ip);
    in.radius_port = Decimal(r.wpa_radius_port);
    in.radius_key = FieldWide(r.wpa_key, r.wpa_key_len);
    in.radius_interval = Decimal(r.wpa_key_time);
    return in;
}

// Addresses are shown as text; the name uses the reported length, capped by FieldText.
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
    // Only bits inside kRebootEveryday are kept, and Everyday is ticked only when all of them are
    // set. restart_time is split into hour and minute; for example, 135 gives hour 2, minute 15.
    in.day_mask = r.restart_type & kRebootEveryday;
    in.everyday = in.day_mask == kRebootEveryday;
    in.hour = Decimal(r.restart_time / 60);
    in.minute = Decimal(r.restart_time % 60);
    return in;
}

// The page order here must match the member order of ConfigInputs: wireless, IP, VLAN, reboot.
ConfigInputs ConfigInputsFromRecord(const ap_info_stu& record) {
    return {WirelessInputFromRecord(record), IpInputFromRecord(record), VlanInputFromRecord(record),
            RebootInputFromRecord(record)};
}

// ---------------------------------------------------------------------------------------------

WirelessLocks WirelessLocksFor(int work_mode) {
    WirelessLocks locks;
    // Work modes 2 and 3 lock every wireless field but power; mode 6 locks only the channel.
    locks.all_but_power = work_mode == 2 || work_mode == 3;
    locks.channel = locks.all_but_power || work_mode == 6;
    return locks;
}

VlanFields VlanFieldsFor(int ap_type) {
    VlanFields f;
    // Types 10, 268 and 269 get all four extra ids. Types 11 and 270 show lan2 as LAN and have a
    // PVID. Other DFS types get only the PVID, and all remaining types get none of these fields.
    if (ap_type == 10 || ap_type == 268 || ap_type == 269) {
        f.lan2 = f.pvid = f.lan3 = f.lan4 = true;
    } else if (ap_type == 11 || ap_type == 270) {
        f.lan2 = f.lan2_as_lan = f.pvid = true;
    } else if (IsDfsType(ap_type)) {
        f.pvid = true;
    }
    return f;
}

// VLAN ids are editable in work mode 1 or on any DFS type. The tab itself is shown for every type
// except reduced ones.
bool VlanEditable(int work_mode, int ap_type) { return work_mode == 1 || IsDfsType(ap_type); }

bool HasVlanTab(int ap_type) { return !IsReducedType(ap_type); }

std::vector<Choice> BuildSecurityChoices(int ap_type) {
    std::vector<Choice> choices;
    // The loop walks the codes from kSecureNone to kSecureWpa2 in order. Reduced types lose WEP,
    // WPA and WPA2 and keep the other codes.
    for (int code = kSecureNone; code <= kSecureWpa2; ++code) {
        const bool dropped = IsReducedType(ap_type) &&
                             (code == kSecureWep || code == kSecureWpa || code == kSecureWpa2);
        if (!dropped) choices.push_back({GetSecureModeChoiceText(code), code});
    }
    return choices;
}

std::string SecurityOptionName(int secure_mode) {
    // The array is indexed by the code, so its order must follow the codes from 0 to kSecureWpa2;
    // any other code gives an empty name.
    static const char* const kNames[] = {"none",  "wep", "wpa-psk", "wpa2-psk",
                                         "mixed", "wpa", "wpa2"};
    return secure_mode >= 0 && secure_mode <= kSecureWpa2 ? kNames[secure_mode] : "";
}

// Returns an empty text when the type's list does not offer the code; ModeName relies on this to
// fall back to the number.
std::string NetworkModeName(int rf_type, int ap_type, int code) {
    for (const Choice& c : BuildNetworkModeChoices(rf_type, ap_type))
        if (c.value == code) return c.text;
    return {};
}

std::string PskCipherName(int code) { return code == 0 ? "AES" : code == 1 ? "TKIP" : "TKIP&AES"; }

// An extension below the channel is channel − 4, and one above is channel + 4. For channel 6, code
// 0 gives "2" and code 1 gives "10"; any other code gives "none".
std::string ExtensionText(int channel, int expand_channel) {
    if (expand_channel == 0) return std::to_string(channel - 4);
    if (expand_channel == 1) return std::to_string(channel + 4);
    return "none";
}

// ---------------------------------------------------------------------------------------------

WirelessRequest BuildWirelessFromInput(const ap_info_stu& record, const WirelessInput& in) {
    // Turns the page's texts into WirelessChoices. Number texts that fail to parse become 0
    // through FieldValue. WEP keys are cut to 26 and PSK and RADIUS keys to 64 before the request
    // is built.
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
    // PSK ciphers 0 and 1 are kept, and every other value is sent as 2.
    c.psk.auth_type = static_cast<uint8_t>(in.psk_cipher == 0 ? 0 : in.psk_cipher == 1 ? 1 : 2);
    c.psk.key = CutLocalText(Utf16ToUtf8(in.psk_key), 64);
    c.psk.key_time = static_cast<uint32_t>(FieldValue(in.psk_interval));
    c.radius.auth_type = static_cast<uint8_t>(in.radius_cipher);
    IpBytes server{};
    // A RADIUS server text that does not parse leaves c.radius.server as WirelessChoices sets it.
    if (ParseIpText(in.radius_server, server)) c.radius.server = server;
    c.radius.port = static_cast<uint16_t>(FieldValue(in.radius_port));
    c.radius.key = CutLocalText(Utf16ToUtf8(in.radius_key), 64);
    c.radius.key_time = static_cast<uint32_t>(FieldValue(in.radius_interval));
    // The record's own type is passed, so the request is laid out for the device being edited,
    // whatever the page shows.
    return BuildWirelessRequest(record, record.ap_type, c);
}

// Lists the fields an operator would see change between the report and the built request, each
// with readable before and after texts. CollectWireless sends the wireless block only when this
// list is not empty.
std::vector<FieldChange> WirelessChanges(const ap_info_stu& r, const WirelessRequest& request,
                                         bool dfs_on) {
    const wireless_block& b = request.block;
    const int type = r.ap_type;
    std::vector<FieldChange> out;
    Add(out, !SameText(r.ssid, r.ssid_len, b.ssid, b.ssid_len), "ssid",
        FieldText(r.ssid, r.ssid_len), FieldText(b.ssid, b.ssid_len));
    Add(out, (r.ssid_hide != 0) != (b.ssid_hide != 0), "hide ssid", OnOff(r.ssid_hide),
        OnOff(b.ssid_hide));
    Add(out, r.country_code != b.country_code, "country", GetNumericCountryText(r.country_code),
        GetNumericCountryText(b.country_code));
    Add(out, r.network_mode != b.network_mode, "network mode",
        ModeName(r.rf_type, type, r.network_mode), ModeName(r.rf_type, type, b.network_mode));
    Add(out, r.bandwidth != b.bandwidth, "bandwidth", GetBandwidthText(r.bandwidth),
        GetBandwidthText(b.bandwidth));
    Add(out, r.channel != b.channel, "channel", GetChannelText(r.channel),
        GetChannelText(b.channel));
    // Where neither the device's settings nor the new ones have an extension channel, its value
    // means nothing (a device at 20MHz reporting "below" gets "none").
    const bool extension =
        HasExtensionChannel(r.rf_type, r.network_mode, r.bandwidth, r.channel) ||
        HasExtensionChannel(b.rf_type, b.network_mode, b.bandwidth, b.channel);
    Add(out, extension && r.expand_channel != b.expand_channel, "extension channel",
        ExtensionText(r.channel, r.expand_channel), ExtensionText(b.channel, b.expand_channel));
    Add(out, r.tx_power != b.tx_power, "power", std::to_string(r.tx_power),
        std::to_string(b.tx_power));
    // DFS is compared with the page's flag rather than the block, and only for DFS types.
    Add(out, IsDfsType(type) && (r.wl_dfs == 1) != dfs_on, "dfs", OnOff(r.wl_dfs == 1),
        OnOff(dfs_on));
    Add(out, r.secure_mode != b.secure_mode, "security", SecurityOptionName(r.secure_mode),
        SecurityOptionName(b.secure_mode));
    Add(out, r.wpapsk_auth_type != b.wpapsk_auth_type, "cipher", PskCipherName(r.wpapsk_auth_type),
        PskCipherName(b.wpapsk_auth_type));
    Add(out, r.wpa_auth_type != b.wpa_auth_type, "radius cipher", RadiusCipherName(r.wpa_auth_type),
        RadiusCipherName(b.wpa_auth_type));
    Add(out,
        !SameText(r.wpapsk_key_value, r.wpapsk_key_value_len, b.wpapsk_key_value,
                  b.wpapsk_key_value_len),
        "key");
    Add(out, r.wpapsk_key_time != b.wpapsk_key_time, "key interval",
        std::to_string(r.wpapsk_key_time.get()), std::to_string(b.wpapsk_key_time.get()));
    // A difference in auth type, key index, any key's type or any key's text gives one "wep keys"
    // entry with no values.
    const bool wep =
        r.wep_auth_type != b.wep_auth_type || r.wep_key_index != b.wep_key_index ||
        r.wep_key_type0 != b.wep_key_type0 || r.wep_key_type1 != b.wep_key_type1 ||
        r.wep_key_type2 != b.wep_key_type2 || r.wep_key_type3 != b.wep_key_type3 ||
        !SameText(r.wep_key_value0, r.wep_key_value0_len, b.wep_key_value0, b.wep_key_value0_len) ||
        !SameText(r.wep_key_value1, r.wep_key_value1_len, b.wep_key_value1, b.wep_key_value1_len) ||
        !SameText(r.wep_key_value2, r.wep_key_value2_len, b.wep_key_value2, b.wep_key_value2_len) ||
        !SameText(r.wep_key_value3, r.wep_key_value3_len, b.wep_key_value3, b.wep_key_value3_len);
    Add(out, wep, "wep keys");
    // Server and port are reported together as one "ip:port" entry.
    Add(out, !SameIp(r.wpa_radius_ip, b.wpa_radius_ip) || r.wpa_radius_port != b.wpa_radius_port,
        "radius server",
        IpBytesToText(r.wpa_radius_ip) + ":" + std::to_string(r.wpa_radius_port.get()),
        IpBytesToText(b.wpa_radius_ip) + ":" + std::to_string(b.wpa_radius_port.get()));
    Add(out, !SameText(r.wpa_key, r.wpa_key_len, b.wpa_key, b.wpa_key_len), "radius key");
    Add(out, r.wpa_key_time != b.wpa_key_time, "radius key interval",
        std::to_string(r.wpa_key_time.get()), std::to_string(b.wpa_key_time.get()));
    return out;
}

// One entry per differing address, shown as text. The name is compared separately in CollectName.
std::vector<FieldChange> AddressChanges(const ap_info_stu& r, const ip_block& b) {
    std::vector<FieldChange> out;
    auto one = [&](const char* field, const uint8_t(&had)[4], const uint8_t(&gets)[4]) {
        Add(out, !SameIp(had, gets), field, IpBytesToText(had), IpBytesToText(gets));
    };
    one("ip", r.ip, b.ip);
    one("mask", r.ip_mask, b.ip_mask);
    one("gateway", r.ip_gateway, b.ip_gateway);
    one("dns1", r.ip_dns1, b.ip_dns1);
    one("dns2", r.ip_dns2, b.ip_dns2);
    return out;
}

// The lan2 id is labelled "lan" on types that show it as LAN. PVID, LAN3 and LAN4 are read from
// the switch block only for types whose request carries it.
std::vector<FieldChange> VlanChanges(const ap_info_stu& r, const vlan_block& b,
                                     const switch_block& e) {
    std::vector<FieldChange> out;
    Add(out, (r.vlan_en != 0) != (b.vlan_en != 0), "vlan", OnOff(r.vlan_en), OnOff(b.vlan_en));
    auto id = [&](const char* field, unsigned had, unsigned gets) {
        Add(out, had != gets, field, std::to_string(had), std::to_string(gets));
    };
    id("manage", r.vlan_id, b.vlan_id);
    id("wlan", r.vlan_id_wlan, b.vlan_id_wlan);
    id(VlanFieldsFor(r.ap_type).lan2_as_lan ? "lan" : "lan2", r.vlan_id_lan, b.vlan_id_lan);
    if (VlanTakesSwitchBlock(r.ap_type)) {
        id("pvid", r.vlan_pvid, e.vlan_pvid);
        id("lan3", r.vlan_id_lan3, e.vlan_id_lan3);
        id("lan4", r.vlan_id_lan4, e.vlan_id_lan4);
    }
    return out;
}

std::vector<FieldChange> RebootChanges(const ap_info_stu& r, const reboot_block& b) {
    std::vector<FieldChange> out;
    // Formats minutes as hh:mm, with the hour kept to two digits; for example, 135 gives "02:15".
    auto at = [](unsigned minutes) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u", minutes / 60 % 100, minutes % 60);
        return std::string(text);
    };
    // Builds a comma list starting from the Monday bit. A mask with the Monday and Wednesday bits
    // gives "mon,wed", and an empty mask gives "none".
    auto days = [](unsigned mask) {
        static const char* const kDays[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        std::string text;
        for (int d = 0; d < 7; ++d)
            if (mask & (kRebootMonday << d))
                text += (text.empty() ? "" : ",") + std::string(kDays[d]);
        return text.empty() ? std::string("none") : text;
    };
    Add(out, (r.restart_en != 0) != (b.restart_en != 0), "reboot schedule", OnOff(r.restart_en),
        OnOff(b.restart_en));
    Add(out, r.restart_time != b.restart_time, "at", at(r.restart_time), at(b.restart_time));
    // Only the day bits inside kRebootEveryday are compared, so other bits of restart_type never
    // count as a change.
    Add(out, (r.restart_type & kRebootEveryday) != (b.restart_type & kRebootEveryday), "days",
        days(r.restart_type), days(b.restart_type));
    return out;
}

// ---------------------------------------------------------------------------------------------

void PendingConfig::Clear() {
    // Leaves ap_type, mac_text and ip_text alone; PlanConfigSend and RunConfigSender still read
    // them after collecting.
    name_changed = wireless_changed = ip_changed = vlan_changed = reboot_changed = false;
    name = {};
    wireless = {};
    wireless_extra = {};
    ip = {};
    vlan = {};
    vlan_extra = {};
    reboot = {};
    changes.clear();
    details.clear();
}

CollectResult CollectWireless(const ap_info_stu& record, const WirelessInput& in,
                              PendingConfig& out) {
    // Resets only this page's part, so a refusal leaves wireless_changed false. changes and
    // details are appended to, not cleared, so CollectConfig's Clear must run first.
    const int type = record.ap_type;
    out.wireless_changed = false;
    out.wireless = {};
    out.wireless_extra = {};

    if (auto c = CheckSsid(in.ssid, type); !c) return Failed(c, ConfigPage::Wireless);
    // Power is checked against the device's own reported minimum and maximum.
    if (auto c = CheckTxPower(in.tx_power, record.tx_power_min, record.tx_power_max); !c)
        return Failed(c, ConfigPage::Wireless);
    // Only the selected security mode's fields are checked, so settings of the other modes may
    // hold any text.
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
        // Typed addresses are four numbers 0 to 255, never wrapped into another address.
        IpBytes server{};
        // A text that fails to parse is checked as a default IpBytes.
        if (!ParseIpText(in.radius_server, server)) server = {};
        if (auto c = CheckRadiusSettings(server, in.radius_port, in.radius_key, in.radius_interval);
            !c)
            return Failed(c, ConfigPage::Wireless);
    }

    // The request is built only after every check has passed.
    const WirelessRequest request = BuildWirelessFromInput(record, in);
    out.wireless = request.block;
    out.wireless_extra = request.extra;
    // Only what the operator can see counts: the counts and the SSID's band that the request
    // normalises are no reason to send (a device with two radios must not lose one).
    const auto changes = WirelessChanges(record, request, in.dfs_on);
    // The flag follows the visible changes rather than a byte comparison of the blocks.
    out.wireless_changed = !changes.empty();
    for (const FieldChange& f : changes) {
        out.changes.push_back(f.field);
        out.details.push_back(f);
    }
    return Passed(ConfigPage::Wireless);
}

// Builds the address block even when nothing changed, so out.ip always holds a block. Checks run
// in order: format, already used by another stored device (the device's own old address is passed
// in), then one of this machine's own addresses.
CollectResult CollectAddress(const ap_info_stu& record, const IpInput& in,
                             const IpListSource& stored_ips, PendingConfig& out,
                             const IpListSource& own_ips) {
    out.ip_changed = false;
    out.ip = {};
    IpAddressSet set{IpTextToBytes(in.ip), IpTextToBytes(in.mask), IpTextToBytes(in.gateway),
                     IpTextToBytes(in.dns1), IpTextToBytes(in.dns2)};
    ip_block block = BuildIpBlock(set, record.ip_flag);
    // An unchanged address set is neither checked nor sent, even when the stored values
    // would not pass the checks.
    if (IpAddressesChanged(record, block)) {
        // One "address" entry goes into changes, plus one detail for each address that differs.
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
        if (auto c = CheckNotOwnAddress(in.ip, own_ips); !c) return Failed(c, ConfigPage::Ip);
        out.changes.emplace_back("address");
        for (const FieldChange& f : AddressChanges(record, block)) out.details.push_back(f);
    }
    // The flag is set only after IpAddressesChanged has compared the block as BuildIpBlock made
    // it. CollectConfig may later set it to 0.
    block.ip_flag = 1;
    out.ip = block;
    return Passed(ConfigPage::Ip);
}

CollectResult CollectName(const ap_info_stu& record, const IpInput& in, PendingConfig& out) {
    out.name_changed = false;
    out.name = {};
    // The name is checked on every collect, even when it is unchanged.
    if (auto c = CheckDeviceName(in.name, record.ap_type); !c) return Failed(c, ConfigPage::Ip);
    out.name = BuildNameBlock(Utf16ToUtf8(in.name));
    const std::string had = FieldText(record.ap_name, record.ap_name_len);
    // Compares the name after BuildNameBlock, so what the block would carry decides the change,
    // not the typed text.
    const std::string gets = FieldText(out.name.ap_name, out.name.ap_name_len);
    out.name_changed = had != gets;
    if (out.name_changed) {
        out.changes.emplace_back("name");
        out.details.push_back({"name", had, gets});
    }
    return Passed(ConfigPage::Ip);
}

CollectResult CollectIp(const ap_info_stu& record, const IpInput& in,
                        const IpListSource& stored_ips, PendingConfig& out,
                        const IpListSource& own_ips) {
    // A refused address stops here, before CollectName can reset or set the name fields.
    if (auto r = CollectAddress(record, in, stored_ips, out, own_ips); !r) return r;
    return CollectName(record, in, out);
}

CollectResult CollectVlan(const ap_info_stu& record, const VlanInput& in, PendingConfig& out) {
    const int type = record.ap_type;
    // Ids are checked and sent only when the VLAN is enabled; a disabled page sends the default
    // ids of VlanChoices.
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
        // Ids that no step checked are converted too; text that fails to parse becomes 0.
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
    // The change flag comes from BuildVlanRequest. VlanChanges only supplies the readable details.
    out.vlan_changed = request.changed;
    if (request.changed) {
        out.changes.emplace_back("vlan");
        for (const FieldChange& f : VlanChanges(record, request.block, request.extra))
            out.details.push_back(f);
    }
    return Passed(ConfigPage::Vlan);
}

CollectResult CollectReboot(const ap_info_stu& record, const RebootInput& in, PendingConfig& out) {
    out.reboot_changed = false;
    out.reboot = {};
    // The schedule is built over the block the device reported, and a change is judged by
    // comparing the wire forms.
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
    if (out.reboot_changed) {
        out.changes.emplace_back("reboot schedule");
        for (const FieldChange& f : RebootChanges(record, out.reboot)) out.details.push_back(f);
    }
    return Passed(ConfigPage::Reboot);
}

unsigned ConfigPagesFor(const ap_info_stu& record) {
    // The VLAN page is collected only when the type has the tab and the work mode or type lets it
    // be edited.
    const bool vlan = HasVlanTab(record.ap_type) && VlanEditable(record.work_mode, record.ap_type);
    return vlan ? kAllPages : kAllPages & ~unsigned(kPageVlan);
}

CollectResult CollectConfig(const ap_info_stu& record, const ConfigInputs& in,
                            const IpListSource& stored_ips, PendingConfig& out, unsigned pages,
                            const IpListSource& own_ips) {
    // After a refusal, out holds the pages collected before the refusing one, and the refusing
    // page's own part is reset.
    out.Clear();
    if (pages & kPageWireless)
        if (auto r = CollectWireless(record, in.wireless, out); !r) return r;
    if (pages & kPageIp)
        if (auto r = CollectIp(record, in.ip, stored_ips, out, own_ips); !r) return r;
    if (pages & kPageVlan)
        if (auto r = CollectVlan(record, in.vlan, out); !r) return r;
    if (pages & kPageReboot)
        if (auto r = CollectReboot(record, in.reboot, out); !r) return r;
    // Runs after every page has been collected, so it overrides the ip_flag of 1 that
    // CollectAddress set.
    if (out.ip_changed && out.vlan_changed) {
        // The device takes the new address together with the VLANs.
        out.ip.ip_flag = 0;
        out.vlan.vlan_flag = 1;
    }
    // A full pass reports the reboot page even when pages leaves that page out.
    return Passed(ConfigPage::Reboot);
}

// ---------------------------------------------------------------------------------------------

std::string NewIpText(const PendingConfig& pending) { return IpBytesToText(pending.ip.ip); }

// Messages go in this order: name, wireless, reboot, VLAN, then the address. RunConfigSender sends
// each one to pending.ip_text, and the new address is announced just before the address message,
// after all the others.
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
    // Joins the change names for the log line; an empty list is logged as "nothing changed".
    for (const auto& c : pending.changes) what += (what.empty() ? "" : ", ") + c;
    WRITE_LOG_INFO("configure %s (%s): %s", pending.mac_text.c_str(), pending.ip_text.c_str(),
                   what.empty() ? "nothing changed" : what.c_str());
    for (const ConfigStep& step : PlanConfigSend(pending)) {
        // Stop is checked before each step, so a stop leaves all later steps unsent.
        if (stop.stop_requested()) {
            WRITE_LOG_INFO("configure %s: stopped", pending.mac_text.c_str());
            return;
        }
        if (step.kind == ConfigStep::Kind::AnnounceNewIp) {
            // Without an announce callback the step is skipped, but the move is still logged.
            if (transport.announce_new_ip)
                transport.announce_new_ip(pending.mac_text, pending.ip_text, step.new_ip);
            WRITE_LOG_INFO("UpdateManageApIp %s: %s -> %s", pending.mac_text.c_str(),
                           pending.ip_text.c_str(), step.new_ip.c_str());
            continue;
        }
        // A missing send function counts as a failed send. A failed send is logged and the loop
        // goes on with the next step.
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
    // A VLAN change takes precedence, so saving both VLAN and address changes gives {60, false,
    // 0}. Saving neither gives a default ConfigWait.
    if (pending.vlan_changed) return {60, false, 0};
    if (pending.ip_changed) return {15, true, 3};
    return {};
}
