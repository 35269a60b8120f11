/*
 * Turns named command-line settings into edits of a device's configuration inputs, and checks that
 * a pending change touches nothing unasked. EditConfigInputs starts from the inputs the record
 * reports and sorts the settings into the page's dependency order. It then routes each option to
 * the wireless model, the VLAN inputs or the reboot inputs, stopping at the first refusal. The
 * option tables map each option to the field names a pending change reports, which
 * CheckOnlyNamedChanges uses to refuse changes to unnamed fields. ConfigShownBy compares a fresh
 * record with a pending configuration to tell whether the device now reports it.
 */
#include "actions/ConfigEdit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>

#include "actions/WirelessModel.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"

namespace {

constexpr const char* kNotOffered = "This choice is not offered for the device:";
constexpr const char* kLocked = "The device's work mode does not allow this change:";
constexpr const char* kBadValue = "Invalid value:";
constexpr const char* kNoVlan = "The device has no such VLAN setting:";
constexpr const char* kUnnamed = "This would change a setting you did not name:";
constexpr const char* kUnoffered =
    "The device's current setting is not offered for it and would change:";

// Lower-cases ASCII through unsigned char, so bytes above 127 never reach tolower as negative
// values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every refusal is a warning that carries a fixed message and an option-specific detail.
EditResult Refuse(const char* message, std::string detail) {
    EditResult r;
    r.check.ok = false;
    r.check.message = message;
    r.check.box = MessageKind::Warning;
    r.detail = std::move(detail);
    return r;
}

// Accepts "on" or "off" in any case; anything else gives no value, which callers turn into a
// refusal.
std::optional<bool> OnOff(const std::string& v) {
    const std::string l = Lower(v);
    if (l == "on") return true;
    if (l == "off") return false;
    return std::nullopt;
}

std::u16string Wide(const std::string& s) { return Utf8ToUtf16(s); }

// Each option and the fields of a Save it names.
struct OptionFields {
    const char* option;
    std::vector<const char*> fields;
};
// One option can name several fields: --cipher names both cipher fields, and every WEP option
// names the single "wep keys" field.
const std::vector<OptionFields> kWireless = {
    {"--ssid", {"ssid"}},
    {"--hide-ssid", {"hide ssid"}},
    {"--country", {"country"}},
    {"--mode", {"network mode"}},
    {"--bandwidth", {"bandwidth"}},
    {"--channel", {"channel"}},
    {"--extension", {"extension channel"}},
    {"--power", {"power"}},
    {"--dfs", {"dfs"}},
    {"--security", {"security"}},
    {"--cipher", {"cipher", "radius cipher"}},
    {"--key", {"key"}},
    {"--key-interval", {"key interval"}},
    {"--wep-auth", {"wep keys"}},
    {"--wep-index", {"wep keys"}},
    {"--wep-key1", {"wep keys"}},
    {"--wep-key2", {"wep keys"}},
    {"--wep-key3", {"wep keys"}},
    {"--wep-key4", {"wep keys"}},
    {"--wep-format1", {"wep keys"}},
    {"--wep-format2", {"wep keys"}},
    {"--wep-format3", {"wep keys"}},
    {"--wep-format4", {"wep keys"}},
    {"--radius-ip", {"radius server"}},
    {"--radius-port", {"radius server"}},
    {"--radius-key", {"radius key"}},
    {"--radius-key-interval", {"radius key interval"}},
};
// --lan and --lan2 both name lan and lan2, matching VlanEdit, which writes the same field for
// either option.
const std::vector<OptionFields> kVlan = {
    {"--vlan", {"vlan"}}, {"--manage", {"manage"}},   {"--wlan", {"wlan"}},
    {"--pvid", {"pvid"}}, {"--lan", {"lan", "lan2"}}, {"--lan2", {"lan", "lan2"}},
    {"--lan3", {"lan3"}}, {"--lan4", {"lan4"}},
};
// --at and --days also count as naming the reboot schedule field itself.
const std::vector<OptionFields> kReboot = {
    {"--reboot-schedule", {"reboot schedule"}},
    {"--at", {"reboot schedule", "at"}},
    {"--days", {"reboot schedule", "days"}},
};
// The address options of set-ip and bridge.
const std::vector<OptionFields> kAddress = {
    {"--ip", {"ip"}},     {"--mask", {"mask"}}, {"--gateway", {"gateway"}},
    {"--dns1", {"dns1"}}, {"--dns2", {"dns2"}}, {"--name", {"name"}},
};

// Linear search by exact option text; null for an option not in the table.
const OptionFields* Find(const std::vector<OptionFields>& table, const std::string& option) {
    for (const auto& o : table)
        if (option == o.option) return &o;
    return nullptr;
}

// The lists below a choice are rebuilt from it, so settings go on in the page's order.
int Order(const std::string& option) {
    // Options in this list are applied in its order, and all others after them, with stable_sort
    // keeping their given order. A --channel given before --country therefore still runs after it,
    // against the new country's list.
    static const char* const kOrder[] = {"--country", "--mode",      "--bandwidth", "--dfs",
                                         "--channel", "--extension", "--security",  "--cipher"};
    for (int i = 0; i < int(std::size(kOrder)); ++i)
        if (option == kOrder[i]) return i;
    return int(std::size(kOrder));
}

// Accepts an optional "mhz" suffix in any case, so "40MHz" and "40" both give 1. A bare "mhz"
// keeps its text and fails, and unknown text gives -1.
int BandwidthCode(const std::string& value) {
    std::string v = Lower(value);
    if (v.size() > 3 && v.compare(v.size() - 3, 3, "mhz") == 0) v.resize(v.size() - 3);
    static const std::pair<const char*, int> kCodes[] = {
        {"20", 0}, {"40", 1}, {"auto", 2}, {"80", 3}, {"10", 4}, {"30", 5}, {"50", 6}, {"60", 7}};
    for (const auto& [text, code] : kCodes)
        if (v == text) return code;
    return -1;
}

// The combined cipher is accepted in three spellings.
int CipherCode(const std::string& value) {
    const std::string l = Lower(value);
    if (l == "aes") return 0;
    if (l == "tkip") return 1;
    if (l == "tkip+aes" || l == "tkip&aes" || l == "aes/tkip") return 2;
    return -1;
}

// Lists the names --security accepts, not the display texts.
std::string SecurityList(const std::vector<Choice>& offered) {
    std::string valid;
    for (const Choice& c : offered)
        valid += (valid.empty() ? "" : ", ") + SecurityOptionName(c.value);
    return valid;
}

// Each choice's value is its country row index.
std::vector<Choice> CountryChoices() {
    std::vector<Choice> rows;
    for (int row = 0; row < kCountryCount; ++row) rows.push_back({GetCountryCodeText(row), row});
    return rows;
}

// The choices an option offers the device in the model's current state, as the option writes
// them.
std::string Offered(const WirelessModel& m, const std::string& option) {
    // The --cipher list depends on the security already set: the RADIUS ciphers when the current
    // mode uses RADIUS, the PSK ciphers otherwise.
    if (option == "--mode") return ChoiceList(m.NetworkModes());
    if (option == "--bandwidth") return ChoiceList(m.Bandwidths());
    if (option == "--channel") return ChoiceList(m.Channels());
    if (option == "--country") return ChoiceList(CountryChoices());
    if (option == "--security") return SecurityList(m.Securities());
    if (option == "--cipher")
        return ChoiceList(m.Security().radius ? m.RadiusCiphers() : m.PskCiphers());
    // An empty extension list prints "none", as ChoiceList does for the other lists.
    if (option == "--extension") {
        std::string valid;
        for (const Choice& c : m.Extensions()) valid += (valid.empty() ? "" : ", ") + c.text;
        return valid.empty() ? "none" : valid;
    }
    return {};
}

// Turns a model result into an edit result: Locked names the device's work mode in lower case,
// NotOffered adds the values valid now, and Ok gives an empty result.
EditResult Result(SetResult r, const WirelessModel& m, const std::string& option,
                  const std::string& shown_value) {
    switch (r) {
        case SetResult::Ok:
            return {};
        case SetResult::Locked:
            return Refuse(kLocked,
                          option + " (" + Lower(GetWorkModeText(m.Record().work_mode)) + ")");
        case SetResult::NotOffered: {
            const std::string valid = Offered(m, option);
            return Refuse(kNotOffered,
                          option + " " + shown_value + (valid.empty() ? "" : "; valid: " + valid));
        }
    }
    return {};
}

// An option containing "key" but not "interval" is masked in refusals, so --key, --radius-key and
// --wep-key1 to --wep-key4 show "(hidden)" while --key-interval shows its value.
bool IsSecret(const std::string& option) {
    return option.find("key") != std::string::npos &&
           option.find("interval") == std::string::npos && option != "--wep-index";
}

EditResult ApplyWireless(WirelessModel& m, const ap_info_stu& record, const std::string& option,
                         const std::string& value) {
    const std::string shown = IsSecret(option) ? "(hidden)" : value;
    auto bad = [&] { return Refuse(kBadValue, option + " " + shown); };
    auto done = [&](SetResult r) { return Result(r, m, option, shown); };
    if (option == "--ssid") return done(m.SetSsid(Wide(value)));
    if (option == "--hide-ssid") {
        const auto on = OnOff(value);
        return on ? done(m.SetHideSsid(*on)) : bad();
    }
    // Matches a row's code or its country name in any case, and the first row found wins.
    if (option == "--country") {
        for (int row = 0; row < kCountryCount; ++row)
            if (Lower(GetCountryCodeText(row)) == Lower(value) ||
                Lower(GetCountryName(row)) == Lower(value))
                return done(m.SetCountry(row));
        // A code without a row of its own can only stay what the device has.
        if (m.Input().country_row == kNoCountry &&
            Lower(GetNumericCountryText(record.country_code)) == Lower(value))
            return {};
        return done(SetResult::NotOffered);
    }
    if (option == "--mode") {
        // Modes are matched against the display texts the model offers in its current state.
        for (const Choice& c : m.NetworkModes())
            if (Lower(c.text) == Lower(value)) return done(m.SetNetworkMode(c.value));
        return done(SetResult::NotOffered);
    }
    if (option == "--bandwidth") {
        const int code = BandwidthCode(value);
        return code < 0 ? done(SetResult::NotOffered) : done(m.SetBandwidth(code));
    }
    if (option == "--channel") {
        // "auto" means channel 0. Other values must be whole numbers from 0 to 255 before the
        // model decides whether it offers them.
        const auto n =
            Lower(value) == "auto" ? std::optional<long long>(0) : ParseFieldNumber(Wide(value));
        if (!n || *n < 0 || *n > 255) return bad();
        return done(m.SetChannel(int(*n)));
    }
    if (option == "--extension") {
        // What show printed for the device's own setting is no change, also where the list
        // offers nothing (5 GHz, 20MHz).
        if (Lower(value) == ExtensionText(m.Input().channel, m.Input().extension)) return {};
        // Extension choices must match the exact text, case included, unlike the no-change check
        // above.
        for (const Choice& c : m.Extensions())
            if (c.text == value) return done(m.SetExtension(c.value));
        return done(SetResult::NotOffered);
    }
    if (option == "--power") return done(m.SetPower(Wide(value)));
    if (option == "--dfs") {
        const auto on = OnOff(value);
        if (!on) return bad();
        // DFS is refused outright on a type where the model does not show it.
        if (!m.DfsShown()) return Refuse(kNotOffered, "--dfs (no DFS on this device type)");
        return done(m.SetDfs(*on));
    }
    if (option == "--security") {
        // Each security code from kSecureNone to kSecureWpa2 is tried against its option name.
        for (int code = kSecureNone; code <= kSecureWpa2; ++code)
            if (SecurityOptionName(code) == Lower(value)) return done(m.SetSecurity(code));
        return bad();
    }
    if (option == "--cipher") {
        const int code = CipherCode(value);
        if (code < 0) return bad();
        // The cipher goes to whichever cipher the current security uses. With neither, only the
        // cipher already set passes, as no change.
        if (m.Security().psk) return done(m.SetPskCipher(code));
        if (m.Security().radius) return done(m.SetRadiusCipher(code));
        if (code == m.Input().psk_cipher) return {};
        return Refuse(kNotOffered,
                      "--cipher (only with a wpa-psk, wpa2-psk, mixed, wpa or wpa2 "
                      "security mode)");
    }
    if (option == "--key") return done(m.SetPskKey(Wide(value)));
    if (option == "--key-interval") return done(m.SetPskInterval(Wide(value)));
    if (option == "--wep-auth") {
        const std::string l = Lower(value);
        if (l != "open" && l != "share") return bad();
        return done(m.SetWepAuth(l == "share" ? 1 : 0));
    }
    if (option == "--wep-index") {
        const auto n = ParseFieldNumber(Wide(value));
        if (!n || *n < 1 || *n > 4) return bad();
        return done(m.SetWepKeyIndex(int(*n)));
    }
    // The option's last character picks the key, so --wep-key3 gives index 2; --wep-format works
    // the same way.
    if (option.rfind("--wep-key", 0) == 0)
        return done(m.SetWepKey(option.back() - '1', Wide(value)));
    if (option.rfind("--wep-format", 0) == 0) {
        const std::string l = Lower(value);
        if (l != "ascii" && l != "hex") return bad();
        return done(m.SetWepFormat(option.back() - '1', l == "hex"));
    }
    if (option == "--radius-ip") {
        IpBytes server{};
        // The address is parsed only to check it; the model receives the text as typed.
        if (!ParseIpText(value, server)) return bad();
        return done(m.SetRadiusServer(value));
    }
    if (option == "--radius-port") return done(m.SetRadiusPort(Wide(value)));
    if (option == "--radius-key") return done(m.SetRadiusKey(Wide(value)));
    if (option == "--radius-key-interval") return done(m.SetRadiusInterval(Wide(value)));
    return Refuse(kBadValue, option);
}

// The VLAN edit an option writes, when the device's type has it.
std::u16string* VlanEdit(VlanInput& v, const VlanFields& f, const std::string& option) {
    if (option == "--manage") return &v.manage;
    if (option == "--wlan") return &v.wlan;
    // A null result means the device's type lacks that field.
    if (option == "--pvid") return f.pvid ? &v.pvid : nullptr;
    // One field, labelled "LAN" on some types and "LAN2" on others.
    if (option == "--lan" || option == "--lan2") return f.lan2 ? &v.lan2 : nullptr;
    if (option == "--lan3") return f.lan3 ? &v.lan3 : nullptr;
    if (option == "--lan4") return f.lan4 ? &v.lan4 : nullptr;
    return nullptr;
}

EditResult ApplyVlan(const ap_info_stu& record, VlanInput& v, const std::string& option,
                     const std::string& value, bool skip_missing,
                     std::vector<std::string>& skipped) {
    const int type = record.ap_type;
    const VlanFields fields = VlanFieldsFor(type);
    const bool editable = VlanEditable(record.work_mode, type);
    const std::string mode = Lower(GetWorkModeText(record.work_mode));
    // What a description of another device cannot set here is left out and listed; named on
    // the command line it is refused.
    auto cannot = [&](const char* message, const std::string& why) {
        if (skip_missing) {
            skipped.push_back(option);
            return EditResult{};
        }
        return Refuse(message, option + " (" + why + ")");
    };
    // A type without a VLAN tab refuses every VLAN option, or skips it when skip_missing is set.
    if (!HasVlanTab(type)) return cannot(kNoVlan, GetApTypeText(type));
    if (option == "--vlan") {
        const auto on = OnOff(value);
        if (!on) return Refuse(kBadValue, option + " " + value);
        // A value equal to the current one is no change and passes even when the work mode locks
        // editing; only a real change is checked against editable.
        if (*on == v.enabled) return {};
        if (!editable) return cannot(kLocked, mode);
        v.enabled = *on;
        return {};
    }
    std::u16string* edit = VlanEdit(v, fields, option);
    if (!edit) return cannot(kNoVlan, GetApTypeText(type));
    // The comparison is on exact text, so "10" and "010" count as different values.
    if (Wide(value) == *edit) return {};
    if (!editable) return cannot(kLocked, mode);
    *edit = Wide(value);
    return {};
}

EditResult ApplyReboot(RebootInput& r, const std::string& option, const std::string& value) {
    auto bad = [&] { return Refuse(kBadValue, option + " " + value); };
    if (option == "--reboot-schedule") {
        if (Lower(value) != "off") return bad();
        r.enabled = false;
        return {};
    }
    if (option == "--at") {
        const auto colon = value.find(':');
        // The value is split at the first colon. Hour and minute stay text for later checks, so
        // "3:30" gives hour "3" and minute "30".
        if (colon == std::string::npos) return bad();
        r.enabled = true;
        r.hour = Wide(value.substr(0, colon));
        r.minute = Wide(value.substr(colon + 1));
        return {};
    }
    // --days
    static const char* const kDays[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    // --days replaces the whole day set rather than adding to it.
    r.day_mask = 0;
    r.everyday = false;
    for (const std::string& part : SplitString(Lower(value), ",", true)) {
        if (part == "everyday") {
            r.everyday = true;
            continue;
        }
        const auto it = std::find_if(std::begin(kDays), std::end(kDays),
                                     [&](const char* d) { return part == d; });
        if (it == std::end(kDays)) return bad();
        // Monday's bit is kRebootMonday and each later day shifts it one place further, so
        // "mon,wed" sets Monday's bit and the bit two places above it.
        r.day_mask |= uint8_t(kRebootMonday << (it - std::begin(kDays)));
    }
    // Naming all seven days also counts as everyday.
    if (r.day_mask == kRebootEveryday) r.everyday = true;
    return {};
}

// Choices to name in a refusal for a field that would change unasked.
std::string FieldChoices(const ap_info_stu& record, const PendingConfig& p,
                         const std::string& field) {
    const wireless_block& b = p.wireless;
    const int type = record.ap_type;
    // Lists are built from the pending block's values, so they match the state the change would
    // leave. DFS counts only on DFS types with wl_dfs at 1.
    if (field == "channel")
        return ChoiceList(BuildChannelChoices(CountryRowFromCode(b.country_code), type,
                                              record.rf_type, b.bandwidth,
                                              IsDfsType(type) && p.wireless_extra.wl_dfs == 1));
    if (field == "bandwidth")
        return ChoiceList(BuildBandwidthChoices(record.rf_type, type, b.network_mode));
    if (field == "network mode") return ChoiceList(BuildNetworkModeChoices(record.rf_type, type));
    // Other fields get no list.
    return {};
}

}  // namespace

// Joins the lower-cased texts with commas, or gives "none" for an empty list.
std::string ChoiceList(const std::vector<Choice>& choices) {
    std::string out;
    for (const Choice& c : choices) out += (out.empty() ? "" : ", ") + Lower(c.text);
    return out.empty() ? "none" : out;
}

bool IsWirelessSetting(const std::string& option) { return Find(kWireless, option) != nullptr; }
bool IsVlanSetting(const std::string& option) { return Find(kVlan, option) != nullptr; }
bool IsRebootSetting(const std::string& option) { return Find(kReboot, option) != nullptr; }

EditResult EditConfigInputs(const ap_info_stu& record, const ConfigSettings& settings,
                            ConfigInputs& in, bool skip_missing_fields) {
    in = ConfigInputsFromRecord(record);
    // The model starts from the record as reported, so each setting applies on top of the device's
    // current state.
    WirelessModel wireless(record, WirelessModel::Start::AsReported);
    std::vector<std::string> skipped;
    ConfigSettings ordered = settings;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return Order(a.first) < Order(b.first); });
    for (const auto& [option, value] : ordered) {
        EditResult r;
        if (IsWirelessSetting(option))
            r = ApplyWireless(wireless, record, option, value);
        else if (IsVlanSetting(option))
            r = ApplyVlan(record, in.vlan, option, value, skip_missing_fields, skipped);
        else if (IsRebootSetting(option))
            r = ApplyReboot(in.reboot, option, value);
        else
            r = Refuse(kBadValue, option);
        // The first refusal ends the edit. in may then hold partly changed vlan or reboot inputs,
        // while its wireless part is still the record's own.
        if (!r) return r;
    }
    in.wireless = wireless.Input();
    EditResult done;
    done.skipped = std::move(skipped);
    // Settings the device has but the model does not offer are gathered into one text rather than
    // refused here; RefuseUnoffered turns that text into a refusal.
    for (const auto& u : wireless.NotOffered())
        done.unoffered += (done.unoffered.empty() ? "" : "; ") + std::string("--") + u.field +
                          ": the device has " + u.value + ", offered: " + ChoiceList(u.offered);
    return done;
}

EditResult RefuseUnoffered(const std::string& unoffered) {
    return Refuse(kUnoffered, unoffered + "; give the option with one of the offered values");
}

EditResult CheckOnlyNamedChanges(const ap_info_stu& record, const PendingConfig& pending,
                                 const ConfigSettings& settings) {
    std::set<std::string> named;
    // All four tables are searched, including the address options, which EditConfigInputs does not
    // handle but whose fields a pending change can report.
    for (const auto& [option, value] : settings)
        for (const auto* table : {&kWireless, &kVlan, &kReboot, &kAddress})
            if (const OptionFields* o = Find(*table, option))
                named.insert(o->fields.begin(), o->fields.end());
    std::string unasked;
    for (const FieldChange& f : pending.details) {
        // A field named by any given option passes, whatever its new value.
        if (named.count(f.field)) continue;
        std::string line = f.field;
        // A change without from and to texts is listed by its field name alone.
        if (!f.from.empty() || !f.to.empty()) line += ": " + f.from + " -> " + f.to;
        const std::string choices = FieldChoices(record, pending, f.field);
        if (!choices.empty()) line += " (offered: " + choices + ")";
        unasked += (unasked.empty() ? "" : "; ") + line;
    }
    if (unasked.empty()) return {};
    return Refuse(kUnnamed, unasked + "; name the setting to change it");
}

bool ConfigShownBy(const PendingConfig& p, const ap_info_stu& r) {
    auto text = [](const char* field, std::size_t width, uint8_t len) {
        const std::size_t n = std::min<std::size_t>(len, width);
        return std::string(field, std::find(field, field + n, '\0'));
    };
    // Each part is compared only when the pending change touches it, and the first mismatch
    // returns false.
    if (p.name_changed && text(r.ap_name, sizeof r.ap_name, r.ap_name_len) !=
                              text(p.name.ap_name, sizeof p.name.ap_name, p.name.ap_name_len))
        return false;
    if (p.wireless_changed) {
        const wireless_block& b = p.wireless;
        // The extension channel counts only where HasExtensionChannel says the pending settings
        // have one.
        const bool radio = r.country_code == b.country_code && r.network_mode == b.network_mode &&
                           r.bandwidth == b.bandwidth && r.channel == b.channel &&
                           (r.expand_channel == b.expand_channel ||
                            !HasExtensionChannel(b.rf_type, b.network_mode, b.bandwidth,
                                                 b.channel)) &&
                           r.tx_power == b.tx_power &&
                           r.ssid_hide == b.ssid_hide && r.secure_mode == b.secure_mode;
        const bool ssid =
            text(r.ssid, sizeof r.ssid, r.ssid_len) == text(b.ssid, sizeof b.ssid, b.ssid_len);
        // Key settings are compared as raw bytes: the wireless_block span from wpapsk_auth_type up
        // to ssid_count, against as many bytes from the record's own wpapsk_auth_type.
        const bool keys = std::memcmp(&r.wpapsk_auth_type, &b.wpapsk_auth_type,
                                      offsetof(wireless_block, ssid_count) -
                                          offsetof(wireless_block, wpapsk_auth_type)) == 0;
        // DFS is compared only on DFS types.
        const bool dfs = !IsDfsType(p.ap_type) || r.wl_dfs == p.wireless_extra.wl_dfs;
        if (!(radio && ssid && keys && dfs)) return false;
    }
    if (p.reboot_changed && !WireEqual(ExtractBlock<reboot_block>(r), p.reboot)) return false;
    if (p.vlan_changed) {
        const vlan_block v = ExtractBlock<vlan_block>(r);
        if (v.vlan_en != p.vlan.vlan_en || v.vlan_id != p.vlan.vlan_id ||
            v.vlan_id_wlan != p.vlan.vlan_id_wlan || v.vlan_id_lan != p.vlan.vlan_id_lan)
            return false;
        // pvid, LAN3 and LAN4 are compared only for types where VlanTakesSwitchBlock is true.
        if (VlanTakesSwitchBlock(p.ap_type) &&
            (r.vlan_pvid != p.vlan_extra.vlan_pvid || r.vlan_id_lan3 != p.vlan_extra.vlan_id_lan3 ||
             r.vlan_id_lan4 != p.vlan_extra.vlan_id_lan4))
            return false;
    }
    // An address change counts as shown once the record's address text equals the new one.
    if (p.ip_changed && IpBytesToText(r.ip) != NewIpText(p)) return false;
    return true;
}
