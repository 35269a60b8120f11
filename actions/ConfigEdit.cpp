#include "actions/ConfigEdit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "common/TextCodec.h"
#include "common/ValueTables.h"

namespace {

constexpr const char* kNotOffered = "This choice is not offered for the device:";
constexpr const char* kLocked = "The device's work mode does not allow this change:";
constexpr const char* kBadValue = "Invalid value:";

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

EditResult Refuse(const char* message, std::string detail) {
    EditResult r;
    r.check.ok = false;
    r.check.message = message;
    r.check.box = MessageKind::Warning;
    r.detail = std::move(detail);
    return r;
}

std::string List(const std::vector<Choice>& choices) {
    std::string out;
    for (const Choice& c : choices) out += (out.empty() ? "" : ", ") + Lower(c.text);
    return out.empty() ? "none" : out;
}

bool OnOff(const std::string& v, bool& out) {
    const std::string l = Lower(v);
    if (l == "on") return out = true, true;
    if (l == "off") return out = false, true;
    return false;
}

std::u16string Wide(const std::string& s) { return Utf8ToUtf16(s); }

const std::array<const char*, 7> kSecurityNames = {"none",  "wep", "wpa-psk", "wpa2-psk",
                                                   "mixed", "wpa", "wpa2"};

const std::vector<std::string> kWirelessOptions = {
    "--ssid",         "--hide-ssid",   "--country",
    "--mode",         "--bandwidth",   "--channel",
    "--extension",    "--power",       "--dfs",
    "--security",     "--cipher",      "--key",
    "--key-interval", "--wep-auth",    "--wep-index",
    "--wep-key1",     "--wep-key2",    "--wep-key3",
    "--wep-key4",     "--wep-format1", "--wep-format2",
    "--wep-format3",  "--wep-format4", "--radius-ip",
    "--radius-port",  "--radius-key",  "--radius-key-interval"};
const std::vector<std::string> kVlanOptions = {"--vlan", "--manage", "--wlan", "--pvid",
                                               "--lan",  "--lan2",   "--lan3", "--lan4"};
const std::vector<std::string> kRebootOptions = {"--reboot-schedule", "--at", "--days"};

bool In(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Options that would change a control the work mode disables.
bool LockedByWorkMode(const WirelessLocks& locks, const std::string& option) {
    if (locks.all_but_power) return option != "--power" && option != "--dfs";
    if (locks.channel)
        return option == "--country" || option == "--channel" || option == "--extension";
    return false;
}

int BandwidthCode(const std::string& value) {
    std::string v = Lower(value);
    if (v.size() > 3 && v.compare(v.size() - 3, 3, "mhz") == 0) v.resize(v.size() - 3);
    static const std::pair<const char*, int> kCodes[] = {
        {"20", 0}, {"40", 1}, {"auto", 2}, {"80", 3}, {"10", 4}, {"30", 5}, {"50", 6}, {"60", 7}};
    for (const auto& [text, code] : kCodes)
        if (v == text) return code;
    return -1;
}

}  // namespace

bool IsWirelessSetting(const std::string& option) { return In(kWirelessOptions, option); }
bool IsVlanSetting(const std::string& option) { return In(kVlanOptions, option); }
bool IsRebootSetting(const std::string& option) { return In(kRebootOptions, option); }

std::string NetworkModeName(int rf_type, int ap_type, int code) {
    for (const Choice& c : BuildNetworkModeChoices(rf_type, ap_type))
        if (c.value == code) return c.text;
    return {};
}

std::string SecurityOptionName(int secure_mode) {
    return secure_mode >= 0 && secure_mode < int(kSecurityNames.size())
               ? kSecurityNames[secure_mode]
               : "";
}

EditResult EditConfigInputs(const ap_info_stu& record, const ConfigSettings& settings,
                            ConfigInputs& in) {
    const int type = record.ap_type;
    const int band = record.rf_type;
    const WirelessLocks locks = WirelessLocksFor(record.work_mode);
    WirelessInput& w = in.wireless;

    std::string locked;
    int extension_channel = -1;
    for (const auto& [option, value] : settings) {
        if (IsWirelessSetting(option) && LockedByWorkMode(locks, option))
            locked += (locked.empty() ? "" : " ") + option;
        auto bad = [&, &option = option, &value = value] {
            // Key values are never repeated back.
            const bool secret = option.find("key") != std::string::npos &&
                                option.find("interval") == std::string::npos &&
                                option != "--wep-index";
            return Refuse(kBadValue, option + " " + (secret ? "(hidden)" : value));
        };
        bool flag = false;
        if (option == "--ssid") {
            w.ssid = Wide(value);
        } else if (option == "--hide-ssid") {
            if (!OnOff(value, flag)) return bad();
            w.hide_ssid = flag;
        } else if (option == "--country") {
            int row = kNoCountry;
            for (int r = 0; r < kCountryCount; ++r)
                if (Lower(GetCountryCodeText(r)) == Lower(value) ||
                    Lower(GetCountryName(r)) == Lower(value))
                    row = r;
            if (row == kNoCountry) return bad();
            w.country_row = row;
        } else if (option == "--mode") {
            int code = -1;
            for (const Choice& c : BuildNetworkModeChoices(band, type))
                if (Lower(c.text) == Lower(value)) code = c.value;
            if (code < 0)
                return Refuse(kNotOffered, "--mode " + value + "; valid: " +
                                               List(BuildNetworkModeChoices(band, type)));
            w.network_mode = code;
        } else if (option == "--bandwidth") {
            const int code = BandwidthCode(value);
            if (code < 0) return bad();
            w.bandwidth = code;
        } else if (option == "--channel") {
            const auto n = Lower(value) == "auto" ? std::optional<long long>(0)
                                                  : ParseFieldNumber(Wide(value));
            if (!n || *n < 0 || *n > 255) return bad();
            w.channel = int(*n);
        } else if (option == "--extension") {
            const auto n = ParseFieldNumber(Wide(value));
            if (!n || *n < 0 || *n > 255) return bad();
            extension_channel = int(*n);
        } else if (option == "--power") {
            w.tx_power = Wide(value);
        } else if (option == "--dfs") {
            if (!OnOff(value, flag)) return bad();
            if (!IsDfsType(type)) return Refuse(kNotOffered, "--dfs (no DFS on this device type)");
            w.dfs_on = flag;
        } else if (option == "--security") {
            const auto it = std::find(kSecurityNames.begin(), kSecurityNames.end(), Lower(value));
            if (it == kSecurityNames.end()) return bad();
            const int code = int(it - kSecurityNames.begin());
            const auto offered = BuildSecurityChoices(type);
            if (std::none_of(offered.begin(), offered.end(),
                             [&](const Choice& c) { return c.value == code; })) {
                std::string valid;
                for (const Choice& c : offered)
                    valid += (valid.empty() ? "" : ", ") + SecurityOptionName(c.value);
                return Refuse(kNotOffered, "--security " + value + "; valid: " + valid);
            }
            w.secure_mode = code;
        } else if (option == "--cipher") {
            const std::string l = Lower(value);
            const int code = l == "aes"                             ? 0
                             : l == "tkip"                          ? 1
                             : (l == "tkip+aes" || l == "aes/tkip") ? 2
                                                                    : -1;
            if (code < 0) return bad();
            w.psk_cipher = code;
            w.radius_cipher = code;
        } else if (option == "--key") {
            w.psk_key = Wide(value);
        } else if (option == "--key-interval") {
            w.psk_interval = Wide(value);
        } else if (option == "--wep-auth") {
            const std::string l = Lower(value);
            if (l != "open" && l != "share") return bad();
            w.wep_auth = l == "share" ? 1 : 0;
        } else if (option == "--wep-index") {
            const auto n = ParseFieldNumber(Wide(value));
            if (!n || *n < 1 || *n > 4) return bad();
            w.wep_key_index = int(*n);
        } else if (option.rfind("--wep-key", 0) == 0) {
            w.wep_key[option.back() - '1'] = Wide(value);
        } else if (option.rfind("--wep-format", 0) == 0) {
            const std::string l = Lower(value);
            if (l != "ascii" && l != "hex") return bad();
            w.wep_hex[option.back() - '1'] = l == "hex";
        } else if (option == "--radius-ip") {
            if (!HasFourParts(value)) return bad();
            w.radius_server = IpTextToBytes(value);
        } else if (option == "--radius-port") {
            w.radius_port = Wide(value);
        } else if (option == "--radius-key") {
            w.radius_key = Wide(value);
        } else if (option == "--radius-key-interval") {
            w.radius_interval = Wide(value);
        } else if (option == "--vlan") {
            if (!OnOff(value, flag)) return bad();
            in.vlan.enabled = flag;
        } else if (option == "--reboot-schedule") {
            if (Lower(value) != "off") return bad();
            in.reboot.enabled = false;
        } else if (option == "--manage") {
            in.vlan.manage = Wide(value);
        } else if (option == "--wlan") {
            in.vlan.wlan = Wide(value);
        } else if (option == "--pvid") {
            in.vlan.pvid = Wide(value);
        } else if (option == "--lan" || option == "--lan2") {
            in.vlan.lan2 = Wide(value);
        } else if (option == "--lan3") {
            in.vlan.lan3 = Wide(value);
        } else if (option == "--lan4") {
            in.vlan.lan4 = Wide(value);
        } else if (option == "--at") {
            const auto colon = value.find(':');
            if (colon == std::string::npos) return bad();
            in.reboot.enabled = true;
            in.reboot.hour = Wide(value.substr(0, colon));
            in.reboot.minute = Wide(value.substr(colon + 1));
        } else if (option == "--days") {
            static const char* const kDays[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
            in.reboot.day_mask = 0;
            in.reboot.everyday = false;
            for (const std::string& part : SplitString(Lower(value), ",", true)) {
                if (part == "everyday") {
                    in.reboot.everyday = true;
                    continue;
                }
                const auto it = std::find_if(std::begin(kDays), std::end(kDays),
                                             [&](const char* d) { return part == d; });
                if (it == std::end(kDays)) return bad();
                in.reboot.day_mask |= uint8_t(kRebootMonday << (it - std::begin(kDays)));
            }
            if (in.reboot.day_mask == kRebootEveryday) in.reboot.everyday = true;
        } else {
            return Refuse(kBadValue, option);
        }
    }
    if (!locked.empty()) return Refuse(kLocked, locked);

    // The radio choices as the dialog's lists would offer them after these changes.
    const auto modes = BuildNetworkModeChoices(band, type);
    if (std::none_of(modes.begin(), modes.end(),
                     [&](const Choice& c) { return c.value == w.network_mode; }))
        return Refuse(kNotOffered, "network mode; valid: " + List(modes));
    const auto bandwidths = BuildBandwidthChoices(band, type, w.network_mode);
    if (!bandwidths.empty() &&
        std::none_of(bandwidths.begin(), bandwidths.end(),
                     [&](const Choice& c) { return c.value == w.bandwidth; }))
        return Refuse(kNotOffered, "--bandwidth " + Lower(GetBandwidthText(w.bandwidth)) +
                                       "; valid: " + List(bandwidths));
    const auto channels =
        BuildChannelChoices(w.country_row, type, band, w.bandwidth, IsDfsType(type) && w.dfs_on);
    if (!channels.empty() && std::none_of(channels.begin(), channels.end(),
                                          [&](const Choice& c) { return c.value == w.channel; }))
        return Refuse(kNotOffered, "--channel " + GetChannelText(w.channel) + " in " +
                                       GetCountryCodeText(w.country_row) +
                                       "; valid: " + List(channels));
    const auto extensions =
        BuildExtensionChoices(w.channel, band, w.network_mode, w.bandwidth, channels.size());
    if (extension_channel >= 0) {
        int code = -1;
        std::string valid;
        for (const Choice& c : extensions) {
            if (c.text == std::to_string(extension_channel)) code = c.value;
            valid += (valid.empty() ? "" : ", ") + c.text;
        }
        if (code < 0)
            return Refuse(kNotOffered, "--extension " + std::to_string(extension_channel) +
                                           "; valid: " + (valid.empty() ? "none" : valid));
        w.extension = code;
    } else if (extensions.empty()) {
        w.extension = 2;
    } else if (std::none_of(extensions.begin(), extensions.end(),
                            [&](const Choice& c) { return c.value == w.extension; })) {
        w.extension = extensions.front().value;
    }
    return {};
}

bool ConfigShownBy(const PendingConfig& p, const ap_info_stu& r) {
    auto text = [](const char* field, std::size_t width, uint8_t len) {
        const std::size_t n = std::min<std::size_t>(len, width);
        return std::string(field, std::find(field, field + n, '\0'));
    };
    if (p.name_changed && text(r.ap_name, sizeof r.ap_name, r.ap_name_len) !=
                              text(p.name.ap_name, sizeof p.name.ap_name, p.name.ap_name_len))
        return false;
    if (p.wireless_changed) {
        const wireless_block& b = p.wireless;
        const bool radio = r.country_code == b.country_code && r.network_mode == b.network_mode &&
                           r.bandwidth == b.bandwidth && r.channel == b.channel &&
                           r.expand_channel == b.expand_channel && r.tx_power == b.tx_power &&
                           r.ssid_hide == b.ssid_hide && r.secure_mode == b.secure_mode;
        const bool ssid =
            text(r.ssid, sizeof r.ssid, r.ssid_len) == text(b.ssid, sizeof b.ssid, b.ssid_len);
        const bool keys = std::memcmp(&r.wpapsk_auth_type, &b.wpapsk_auth_type,
                                      offsetof(wireless_block, ssid_count) -
                                          offsetof(wireless_block, wpapsk_auth_type)) == 0;
        const bool dfs = !IsDfsType(p.ap_type) || r.wl_dfs == p.wireless_extra.wl_dfs;
        if (!(radio && ssid && keys && dfs)) return false;
    }
    if (p.reboot_changed && !WireEqual(ExtractBlock<reboot_block>(r), p.reboot)) return false;
    if (p.vlan_changed) {
        const vlan_block v = ExtractBlock<vlan_block>(r);
        if (v.vlan_en != p.vlan.vlan_en || v.vlan_id != p.vlan.vlan_id ||
            v.vlan_id_wlan != p.vlan.vlan_id_wlan || v.vlan_id_lan != p.vlan.vlan_id_lan)
            return false;
        if (VlanTakesSwitchBlock(p.ap_type) &&
            (r.vlan_pvid != p.vlan_extra.vlan_pvid || r.vlan_id_lan3 != p.vlan_extra.vlan_id_lan3 ||
             r.vlan_id_lan4 != p.vlan_extra.vlan_id_lan4))
            return false;
    }
    if (p.ip_changed && IpBytesToText(r.ip) != NewIpText(p)) return false;
    return true;
}
