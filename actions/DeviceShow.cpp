/*
 * Turns one device record into a nested JSON description, printed either as indented JSON or as
 * flattened "path: value" lines, and reads such a description back into the command-line settings
 * that copy it to other devices. Describe builds the tree: each coded value becomes a {code, text}
 * pair, and the security, VLAN and DFS sections hold only what the mode and type call for.
 * SettingsFromJson walks the same paths with the Need helpers, which throw FieldError for a
 * missing or mistyped field. One catch turns any such failure into an error message and an empty
 * settings list.
 */
#include "actions/DeviceShow.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/ChannelPlan.h"
#include "common/ValueTables.h"
#include "protocol/Payloads.h"

using Json = nlohmann::ordered_json;

namespace {

// The stored length is capped at the array size N and the text ends at the first NUL, so a length
// of 40 on a 32-byte array reads at most 32 bytes.
template <std::size_t N>
std::string Text(const char (&field)[N], uint8_t length) {
    const std::size_t n = std::min<std::size_t>(length, N);
    return std::string(field, std::find(field, field + n, '\0'));
}

// This {code, text} shape is what Flatten recognises and prints as "text (code)", and what
// SettingsFromJson reads by ".code" and ".text".
Json Code(int code, const std::string& text) { return Json{{"code", code}, {"text", text}}; }

std::string OnOffText(bool on) { return on ? "on" : "off"; }

const char* const kDayNames[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// The switches as the options write them; "N/A" where the device has no such switch.
std::string SwitchText(const std::string& label) {
    // Any label other than these two passes through unchanged.
    if (label == "On2") return "on";
    if (label == "Off2") return "off";
    return label;
}

Json Describe(const ap_info_stu& r, bool show_keys) {
    const int type = r.ap_type;
    Json j;
    // Text caps 18 at the array's own size, and the MAC text ends at its first NUL.
    j["mac"] = Text(r.mac, 18);
    j["type"] = Code(type, GetApTypeText(type));
    j["name"] = Text(r.ap_name, r.ap_name_len);
    j["addresses"] = {{"ip", IpBytesToText(r.ip)},
                      {"mask", IpBytesToText(r.ip_mask)},
                      {"gateway", IpBytesToText(r.ip_gateway)},
                      {"dns1", IpBytesToText(r.ip_dns1)},
                      {"dns2", IpBytesToText(r.ip_dns2)}};
    const int row = CountryRowFromCode(r.country_code);
    Json radio;
    // rf_type 0 is written as 2.4GHz and every other value as 5GHz; SettingsFromJson compares this
    // text back against "2.4GHz".
    radio["band"] = r.rf_type == 0 ? "2.4GHz" : "5GHz";
    radio["country"] = {{"code", r.country_code},
                        {"text", GetNumericCountryText(r.country_code)},
                        {"name", GetCountryName(row)}};
    radio["network_mode"] = Code(r.network_mode, NetworkModeName(r.rf_type, type, r.network_mode));
    radio["bandwidth"] = Code(r.bandwidth, GetBandwidthText(r.bandwidth));
    radio["channel"] = Code(r.channel, GetChannelText(r.channel));
    radio["extension_channel"] = Code(r.expand_channel, ExtensionText(r.channel, r.expand_channel));
    radio["power"] = r.tx_power;
    radio["power_range"] = {{"min", r.tx_power_min}, {"max", r.tx_power_max}};
    // The dfs field exists only for types IsDfsType accepts, and SettingsFromJson passes --dfs
    // only when it finds the field.
    if (IsDfsType(type)) radio["dfs"] = r.wl_dfs == 1;
    j["radio"] = radio;

    Json net;
    net["ssid"] = Text(r.ssid, r.ssid_len);
    net["hidden"] = r.ssid_hide != 0;
    net["security"] = Code(r.secure_mode, SecurityOptionName(r.secure_mode));
    // The PSK modes are the range kSecureWpaPsk..kSecureMixedPsk, the same test SettingsFromJson
    // uses to read them back.
    if (r.secure_mode >= kSecureWpaPsk && r.secure_mode <= kSecureMixedPsk) {
        // The table's "TKIP&&AES" is shown as "TKIP&AES"; SettingsFromJson reads only the code
        // beside it.
        net["cipher"] = Code(r.wpapsk_auth_type, GetPskCipherText(r.wpapsk_auth_type) == "TKIP&&AES"
                                                     ? "TKIP&AES"
                                                     : GetPskCipherText(r.wpapsk_auth_type));
        net["key_interval"] = r.wpapsk_key_time.get();
        if (show_keys) net["key"] = Text(r.wpapsk_key_value, r.wpapsk_key_value_len);
    } else if (r.secure_mode == kSecureWep) {
        Json wep;
        wep["auth"] = Code(r.wep_auth_type, GetWepAuthText(r.wep_auth_type));
        wep["index"] = r.wep_key_index;
        const std::pair<const char*, uint8_t> keys[4] = {{r.wep_key_value0, r.wep_key_value0_len},
                                                         {r.wep_key_value1, r.wep_key_value1_len},
                                                         {r.wep_key_value2, r.wep_key_value2_len},
                                                         {r.wep_key_value3, r.wep_key_value3_len}};
        const uint8_t types[4] = {r.wep_key_type0, r.wep_key_type1, r.wep_key_type2,
                                  r.wep_key_type3};
        Json list = Json::array();
        // All four key slots are listed in slot order, whatever the index; SettingsFromJson
        // requires exactly four.
        for (int i = 0; i < 4; ++i) {
            Json k{{"format", Code(types[i], GetWepKeyTypeText(types[i]))}};
            // Each WEP key takes at most 26 bytes of its stored length and, unlike Text, does not
            // stop at a NUL.
            if (show_keys) k["key"] = std::string(keys[i].first, std::min<int>(keys[i].second, 26));
            list.push_back(k);
        }
        wep["keys"] = list;
        net["wep"] = wep;
    } else if (r.secure_mode == kSecureWpa || r.secure_mode == kSecureWpa2) {
        Json radius;
        radius["cipher"] = Code(r.wpa_auth_type, GetRadiusCipherText(r.wpa_auth_type));
        radius["server"] = IpBytesToText(r.wpa_radius_ip);
        radius["port"] = r.wpa_radius_port.get();
        radius["key_interval"] = r.wpa_key_time.get();
        if (show_keys) radius["key"] = Text(r.wpa_key, r.wpa_key_len);
        net["radius"] = radius;
    }
    j["wireless"] = net;

    Json vlan{
        {"enabled", r.vlan_en != 0}, {"manage", r.vlan_id.get()}, {"wlan", r.vlan_id_wlan.get()}};
    const VlanFields f = VlanFieldsFor(type);
    // With lan2_as_lan set, the vlan_id_lan value is written under "lan", otherwise under "lan2";
    // SettingsFromJson turns whichever key is present into the option of that name.
    if (f.lan2) vlan[f.lan2_as_lan ? "lan" : "lan2"] = r.vlan_id_lan.get();
    if (f.pvid) vlan["pvid"] = r.vlan_pvid.get();
    if (f.lan3) vlan["lan3"] = r.vlan_id_lan3.get();
    if (f.lan4) vlan["lan4"] = r.vlan_id_lan4.get();
    j["vlan"] = vlan;

    Json days = Json::array();
    for (int d = 0; d < 7; ++d)
        if (r.restart_type & (kRebootMonday << d)) days.push_back(kDayNames[d]);
    char at[8];
    // restart_time counts minutes, so 330 gives "05:30"; the hour is taken modulo 100 so the text
    // always fits the eight-byte buffer.
    std::snprintf(at, sizeof at, "%02d:%02d", r.restart_time / 60 % 100, r.restart_time % 60);
    j["reboot_schedule"] = {{"enabled", r.restart_en != 0}, {"at", at}, {"days", days}};

    j["work_mode"] = Code(r.work_mode, GetWorkModeText(r.work_mode));
    j["mode_switch"] = r.mode_btn_status;
    j["transparent_bridge"] =
        Code(r.bridge_transparent,
             SwitchText(GetTransparentText(type, r.work_mode, r.bridge_transparent)));
    j["tdma"] = Code(r.tdmaEn, SwitchText(GetTdmaText(type, r.tdmaEn)));
    j["bridge_peer"] = MacBytesToText(r.bridge_mac);
    j["version"] = Text(r.version, r.version_len);
    j["uptime"] = {{"seconds", r.up_time.get()}, {"text", GetUpTimeText(r.up_time)}};
    j["status"] = Code(r.ap_status, GetStatusText(r.ap_status));
    return j;
}

// Nested objects become dotted names. A {code, text} object prints as one line such as "status:
// Online (1)", so other members beside them, like the country's name, are not shown. Arrays print
// their items comma-separated and strings print without quotes, e.g. "reboot_schedule.days:
// mon,wed".
void Flatten(const Json& j, const std::string& prefix, std::ostringstream& out) {
    for (const auto& [key, value] : j.items()) {
        const std::string name = prefix.empty() ? key : prefix + "." + key;
        if (value.is_object() && value.contains("code") && value.contains("text")) {
            // The code is streamed as JSON, so a number prints bare.
            out << name << ": " << value["text"].get<std::string>() << " (" << value["code"]
                << ")\n";
        } else if (value.is_object()) {
            Flatten(value, name, out);
        } else if (value.is_array()) {
            std::string items;
            for (const auto& v : value)
                items +=
                    (items.empty() ? "" : ",") + (v.is_string() ? v.get<std::string>() : v.dump());
            out << name << ": " << items << "\n";
        } else {
            out << name << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                << "\n";
        }
    }
}

}  // namespace

std::string DeviceConfigJson(const ap_info_stu& record, bool show_keys) {
    // Device texts that are not UTF-8 are replaced rather than refused.
    return Describe(record, show_keys).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string DeviceConfigTable(const ap_info_stu& record, bool show_keys) {
    std::ostringstream out;
    Flatten(Describe(record, show_keys), "", out);
    return out.str();
}

namespace {

// A description's field that is missing or of the wrong kind, by its dotted path.
struct FieldError {
    // The whole message shown to the user, naming the field by its dotted path.
    std::string message;
};

// Walks a dotted path one key at a time; a numeric key on an array selects a 1-based entry, so
// "wireless.wep.keys.2" reaches the second key object. The loop runs while from <= size, so the
// last segment, which ends at path.size(), is read too. Any step that finds nothing throws with
// the full path.
const Json& Need(const Json& root, std::string_view path) {
    const Json* at = &root;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t dot = std::min(path.find('.', from), path.size());
        const std::string key(path.substr(from, dot - from));
        // A list's entries are numbered from 1, as the messages count them.
        std::size_t index = 0;
        // Index 0 or one past the end fails this test and falls through to the object lookup,
        // which then reports the field missing.
        if (at->is_array() && std::from_chars(key.data(), key.data() + key.size(), index).ec ==
                                  std::errc() &&
            index >= 1 && index <= at->size()) {
            at = &(*at)[index - 1];
        } else if (at->is_object() && at->contains(key)) {
            at = &(*at)[key];
        } else {
            throw FieldError{"the field " + std::string(path) + " is missing"};
        }
        from = dot + 1;
    }
    return *at;
}

// These three check the JSON type strictly: a number given as text, or 1 for true, is refused with
// a message naming the path.
std::string NeedText(const Json& root, std::string_view path) {
    const Json& v = Need(root, path);
    if (!v.is_string()) throw FieldError{"the field " + std::string(path) + " is not a text"};
    return v.get<std::string>();
}

long long NeedNumber(const Json& root, std::string_view path) {
    const Json& v = Need(root, path);
    if (!v.is_number_integer())
        throw FieldError{"the field " + std::string(path) + " is not a whole number"};
    return v.get<long long>();
}

bool NeedSwitch(const Json& root, std::string_view path) {
    const Json& v = Need(root, path);
    if (!v.is_boolean())
        throw FieldError{"the field " + std::string(path) + " is not true or false"};
    return v.get<bool>();
}

}  // namespace

SettingsFromFile SettingsFromJson(const std::string& json_text) {
    SettingsFromFile out;
    // With exceptions off, malformed text yields a discarded value, so bad JSON and a non-object
    // both give the same message with ok still false.
    const Json j = Json::parse(json_text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        out.error = "not a device description (JSON object expected)";
        return out;
    }
    try {
        ConfigSettings& s = out.settings;
        // Settings are kept in the order they are added, which is the order of the options below.
        auto add = [&](const std::string& option, const std::string& value) {
            s.emplace_back(option, value);
        };
        add("--country", NeedText(j, "radio.country.text"));
        add("--mode", NeedText(j, "radio.network_mode.text"));
        add("--bandwidth", NeedText(j, "radio.bandwidth.text"));
        add("--channel", std::to_string(NeedNumber(j, "radio.channel.code")));
        // Only a 2.4 GHz extension channel that means something can be given; on 5 GHz the
        // device keeps its own, and at other bandwidths there is none.
        const std::string ext = NeedText(j, "radio.extension_channel.text");
        const bool band24 = NeedText(j, "radio.band") == "2.4GHz";
        // The extension is passed only on 2.4 GHz, when its text is not "none" and
        // HasExtensionChannel says one exists. HasExtensionChannel is given rf type 0, the value
        // Describe writes as 2.4GHz, with the described mode, bandwidth and channel codes.
        if (band24 && ext != "none" &&
            HasExtensionChannel(0, int(NeedNumber(j, "radio.network_mode.code")),
                                int(NeedNumber(j, "radio.bandwidth.code")),
                                int(NeedNumber(j, "radio.channel.code"))))
            add("--extension", ext);
        add("--power", std::to_string(NeedNumber(j, "radio.power")));
        if (Need(j, "radio").contains("dfs")) add("--dfs", OnOffText(NeedSwitch(j, "radio.dfs")));

        add("--ssid", NeedText(j, "wireless.ssid"));
        add("--hide-ssid", OnOffText(NeedSwitch(j, "wireless.hidden")));
        const int security = static_cast<int>(NeedNumber(j, "wireless.security.code"));
        add("--security", SecurityOptionName(security));
        // A key path's parent must hold a "key" member; a description made without show_keys has
        // none, and this gives the hint to remake it rather than a bare missing field.
        auto key = [&](const std::string& path) {
            if (!Need(j, path.substr(0, path.rfind('.'))).contains("key"))
                throw FieldError{"the description holds no keys; make it with --show-keys"};
            return NeedText(j, path);
        };
        // The inverse of the cipher codes: 0 gives aes, 1 gives tkip, and anything else gives
        // tkip+aes.
        auto cipher_name = [](long long code) {
            return code == 0 ? "aes" : code == 1 ? "tkip" : "tkip+aes";
        };
        if (security >= kSecureWpaPsk && security <= kSecureMixedPsk) {
            add("--cipher", cipher_name(NeedNumber(j, "wireless.cipher.code")));
            add("--key-interval", std::to_string(NeedNumber(j, "wireless.key_interval")));
            add("--key", key("wireless.key"));
        } else if (security == kSecureWep) {
            // Auth code 1 gives share and every other code gives open; below, format code 1
            // likewise gives hex and others ascii.
            add("--wep-auth", NeedNumber(j, "wireless.wep.auth.code") == 1 ? "share" : "open");
            add("--wep-index", std::to_string(NeedNumber(j, "wireless.wep.index")));
            const Json& keys = Need(j, "wireless.wep.keys");
            if (!keys.is_array() || keys.size() != 4)
                throw FieldError{"the field wireless.wep.keys is not a list of four keys"};
            // Keys are numbered 1 to 4 both in the option names (--wep-key1) and in the paths,
            // which Need resolves as 1-based array entries.
            for (std::size_t i = 0; i < 4; ++i) {
                const std::string n = std::to_string(i + 1);
                const std::string at = "wireless.wep.keys." + n;
                add("--wep-format" + n, NeedNumber(j, at + ".format.code") == 1 ? "hex" : "ascii");
                add("--wep-key" + n, key(at + ".key"));
            }
        } else if (security == kSecureWpa || security == kSecureWpa2) {
            add("--cipher", cipher_name(NeedNumber(j, "wireless.radius.cipher.code")));
            add("--radius-ip", NeedText(j, "wireless.radius.server"));
            add("--radius-port", std::to_string(NeedNumber(j, "wireless.radius.port")));
            add("--radius-key-interval",
                std::to_string(NeedNumber(j, "wireless.radius.key_interval")));
            add("--radius-key", key("wireless.radius.key"));
        }

        // A type without VLAN settings describes none to give.
        if (HasVlanTab(int(NeedNumber(j, "type.code")))) {
            add("--vlan", OnOffText(NeedSwitch(j, "vlan.enabled")));
            // Only the VLAN keys Describe wrote for the type are present, and each one becomes the
            // option of the same name, e.g. vlan.pvid 5 gives --pvid 5.
            for (const char* field : {"manage", "wlan", "lan", "lan2", "pvid", "lan3", "lan4"})
                if (Need(j, "vlan").contains(field))
                    add(std::string("--") + field,
                        std::to_string(NeedNumber(j, std::string("vlan.") + field)));
        }

        // A disabled schedule is sent as --reboot-schedule off and its time and days are ignored;
        // an enabled one passes its days joined by commas, e.g. --days mon,wed.
        if (NeedSwitch(j, "reboot_schedule.enabled")) {
            add("--at", NeedText(j, "reboot_schedule.at"));
            const Json& list = Need(j, "reboot_schedule.days");
            if (!list.is_array())
                throw FieldError{"the field reboot_schedule.days is not a list of days"};
            std::string days;
            for (const auto& d : list) {
                if (!d.is_string())
                    throw FieldError{"the field reboot_schedule.days is not a list of days"};
                days += (days.empty() ? "" : ",") + d.get<std::string>();
            }
            add("--days", days);
        } else {
            add("--reboot-schedule", "off");
        }
    } catch (const FieldError& e) {
        // Any missing or mistyped field drops every setting gathered so far, so a caller never
        // gets part of a description.
        out.error = e.message;
        out.settings.clear();
        return out;
    }
    // ok is set only when every step above succeeded.
    out.ok = true;
    return out;
}
