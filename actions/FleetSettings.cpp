/*
 * Writes and reads the fleet backup file, turns a saved or live device into a SettingsSource,
 * plans what one device would get, and compares a backup with the devices found now. Reading
 * checks the format number, then each device in turn, and stops at the first problem. PlanSettings
 * runs the non-IP pages first and the IP page last, clearing the pending changes on any refusal.
 * DiffFleet flattens both sides' JSON descriptions into dotted field paths and keeps only settings
 * fields. It drops values a switched-off feature hides, then compares the rest as text.
 */
#include "actions/FleetSettings.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "actions/DeviceShow.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"
#include "protocol/Payloads.h"

using Json = nlohmann::ordered_json;

namespace {

// ReadFleetBackup accepts only this number in merrowin_backup, and FleetBackupJson writes it.
constexpr int kBackupFormat = 1;

// Reads at most min(length, width) bytes and stops earlier at a NUL. With a 32-byte field and a
// length byte of 40, at most 32 characters come back. A length of 0 gives an empty string.
std::string RecordText(const char* field, std::size_t width, uint8_t length) {
    const std::size_t n = std::min<std::size_t>(length, width);
    return std::string(field, std::find(field, field + n, '\0'));
}

// Normalises a MAC to the backup's form: "AA-BB-CC-DD-EE-FF" becomes "aa:bb:cc:dd:ee:ff".
// Duplicate checks and DiffFleet's matching both depend on this form.
std::string LowerMac(std::string mac) {
    std::replace(mac.begin(), mac.end(), '-', ':');
    for (char& c : mac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return mac;
}

// The value of a field as a person compares it: a coded value by its text.
std::string LeafText(const Json& value) {
    // Strings are kept as they are and coded {code, text} objects give their text. Arrays join
    // their items' texts with commas. Anything else is JSON-dumped, so a bool becomes "true" or
    // "false", which DropUnusedValues compares against.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("text") && value["text"].is_string())
        return value["text"].get<std::string>();
    if (value.is_array()) {
        std::string items;
        for (const auto& v : value) items += (items.empty() ? "" : ",") + LeafText(v);
        return items;
    }
    return value.dump();
}

// The settings a backup holds and a restore gives back, by their `show` names. Identity, state
// and what no page changes (type, version, uptime, work mode, power range) are left out.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Flattens the description into dotted paths, e.g. {"a": {"b": 1}} gives ("a.b", "1"). A coded
// object counts as one leaf, not a nested group. Arrays of objects are numbered from 1, so the
// second item's field c under a becomes "a.2.c". Other arrays are a single leaf.
void SettingsFields(const Json& j, const std::string& prefix, Fields& out) {
    for (const auto& [key, value] : j.items()) {
        const std::string path = prefix.empty() ? key : prefix + "." + key;
        const bool coded = value.is_object() && value.contains("code") && value.contains("text");
        if (value.is_object() && !coded) {
            SettingsFields(value, path, out);
        } else if (value.is_array() && !value.empty() && value.front().is_object()) {
            for (std::size_t i = 0; i < value.size(); ++i)
                SettingsFields(value[i], path + "." + std::to_string(i + 1), out);
        } else {
            out.emplace_back(path, LeafText(value));
        }
    }
}

// Entries ending in '.' are prefixes and the rest must match the whole path. "radio.channel" is
// kept, "name" is kept, and "mac" is dropped. The power range and the band are dropped before the
// prefix test, since "radio." would keep them.
bool IsSettingsField(const std::string& path) {
    static const char* const kKept[] = {"name", "addresses.", "radio.", "wireless.", "vlan.",
                                        "reboot_schedule."};
    if (path.rfind("radio.power_range", 0) == 0 || path == "radio.band") return false;
    return std::any_of(std::begin(kKept), std::end(kKept), [&](const char* kept) {
        const std::string k = kept;
        return k.back() == '.' ? path.rfind(k, 0) == 0 : path == k;
    });
}

bool IsKeyField(const std::string& path) {
    // Matches "key" itself or any path ending in ".key". The length test needs at least one
    // character before the dot, so ".key" alone does not match.
    return path == "key" || (path.size() > 4 && path.compare(path.size() - 4, 4, ".key") == 0);
}

// The settings fields in the description's order, and whether a switch is on in them.
Fields ComparableFields(const Json& description) {
    // The order of the fields follows the description's own key order, which ordered_json keeps.
    // DiffFleet lists changes in this order.
    Fields all;
    SettingsFields(description, "", all);
    Fields kept;
    for (auto& field : all)
        if (IsSettingsField(field.first)) kept.push_back(std::move(field));
    // An extension channel the radio settings give no meaning is no difference either.
    const Json& radio = description.contains("radio") ? description["radio"] : Json();
    // Gives the integer code of a coded radio field, or -1 when the field is missing, not coded or
    // not an integer.
    auto code = [&](const char* key) {
        return radio.contains(key) && radio[key].is_object() && radio[key].contains("code") &&
                       radio[key]["code"].is_number_integer()
                   ? radio[key]["code"].get<int>()
                   : -1;
    };
    // The band is read from the full description even though radio.band itself is no compared
    // field. Any band text other than "2.4GHz", or none, counts as the other band.
    const int rf_type = radio.contains("band") && radio["band"] == "2.4GHz" ? 0 : 1;
    if (!HasExtensionChannel(rf_type, code("network_mode"), code("bandwidth"), code("channel")))
        std::erase_if(kept, [](const auto& f) { return f.first == "radio.extension_channel"; });
    return kept;
}

// Linear search returning the first field with that path, or nullptr when there is none.
const std::string* FindField(const Fields& fields, const std::string& path) {
    for (const auto& [p, value] : fields)
        if (p == path) return &value;
    return nullptr;
}

// A switched-off schedule or VLAN set keeps values nobody can see or use: on either side they
// are no difference.
void DropUnusedValues(Fields& a, Fields& b) {
    // A feature counts as off when either side's flattened value is exactly "false". Then its
    // hidden values are dropped from both sides alike, so a value present on one side only cannot
    // show as a change.
    auto off = [&](const char* path) {
        const std::string *x = FindField(a, path), *y = FindField(b, path);
        return (x && *x == "false") || (y && *y == "false");
    };
    const bool reboot_off = off("reboot_schedule.enabled"), vlan_off = off("vlan.enabled");
    auto unused = [&](const std::pair<std::string, std::string>& f) {
        if (reboot_off && (f.first == "reboot_schedule.at" || f.first == "reboot_schedule.days"))
            return true;
        // Every VLAN field but the switch itself goes, so a VLAN turned off still shows as a
        // change of vlan.enabled.
        return vlan_off && f.first.rfind("vlan.", 0) == 0 && f.first != "vlan.enabled";
    };
    std::erase_if(a, unused);
    std::erase_if(b, unused);
}

// Devices are numbered from 1 for people: index 2 with a MAC gives "device 3 (aa:…): what". With
// no MAC yet, the brackets are left out.
std::string ReadError(std::size_t index, const std::string& mac, const std::string& what) {
    return "device " + std::to_string(index + 1) + (mac.empty() ? "" : " (" + mac + ")") + ": " +
           what;
}

}  // namespace

// Exact, case-sensitive comparison; the first match wins. ReadFleetBackup keeps MACs unique, and
// callers must pass the lower-case colon form.
const FleetDevice* FleetBackup::Find(const std::string& mac) const {
    for (const auto& d : devices)
        if (d.mac == mac) return &d;
    return nullptr;
}

std::string FleetBackupJson(const std::vector<ap_info_stu>& records, const std::string& created) {
    Json doc;
    doc["merrowin_backup"] = kBackupFormat;
    doc["created"] = created;
    Json devices = Json::array();
    // Each device's description, keys included, is parsed back into the tree so the file nests
    // objects rather than holding escaped strings.
    for (const auto& r : records) devices.push_back(Json::parse(DeviceConfigJson(r, true)));
    doc["devices"] = std::move(devices);
    // Indented by two spaces. Invalid UTF-8 in device texts is replaced instead of making dump
    // throw. The text ends with a newline.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

FleetBackupRead ReadFleetBackup(const std::string& text) {
    FleetBackupRead out;
    // Parsing with exceptions off yields a discarded value on bad JSON, so no library message
    // reaches the error text.
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("merrowin_backup")) {
        out.error = "not a backup file (a JSON object with merrowin_backup expected)";
        return out;
    }
    if (!doc["merrowin_backup"].is_number_integer() ||
        doc["merrowin_backup"].get<int>() != kBackupFormat) {
        // The dump shows the value as found, e.g. "2" or "\"1\"", since a string "1" is refused
        // too.
        out.error = "backup format " + doc["merrowin_backup"].dump() + " is not known";
        return out;
    }
    if (doc.contains("created") && doc["created"].is_string())
        out.backup.created = doc["created"].get<std::string>();
    // A missing or non-string created is not an error and leaves created empty. A missing device
    // list is one.
    if (!doc.contains("devices") || !doc["devices"].is_array()) {
        out.error = "the field devices is missing or not a list";
        return out;
    }
    const Json& devices = doc["devices"];
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Json& d = devices[i];
        FleetDevice dev;
        if (!d.is_object()) {
            out.error = ReadError(i, "", "not a device description");
            return out;
        }
        // Looks up d[a], or d[a][b] when b is given, and returns it only when it is a string. A
        // missing level or a non-string gives nullptr.
        auto text_at = [&](const char* a, const char* b) -> const Json* {
            if (!d.contains(a)) return nullptr;
            const Json* v = &d[a];
            if (b) v = v->is_object() && v->contains(b) ? &(*v)[b] : nullptr;
            return v && v->is_string() ? v : nullptr;
        };
        const Json* mac = text_at("mac", nullptr);
        if (!mac) {
            out.error = ReadError(i, "", "the field mac is missing");
            return out;
        }
        dev.mac = LowerMac(mac->get<std::string>());
        // The duplicate test runs after lowering, so "AA-BB-…" and "aa:bb:…" in one file count as
        // the same device.
        if (out.backup.Find(dev.mac)) {
            out.error = ReadError(i, dev.mac, "this device is in the file twice");
            return out;
        }
        // The settings are read by the same parser apply uses, from the device's own JSON. Its
        // error text is passed on with the device's number and MAC.
        const SettingsFromFile settings = SettingsFromJson(d.dump());
        if (!settings.ok) {
            out.error = ReadError(i, dev.mac, settings.error);
            return out;
        }
        dev.settings = settings.settings;
        // All five address fields must be strings. The first missing one ends the read, naming
        // addresses.<field>.
        for (const auto& [field, target] :
             {std::pair<const char*, std::string*>{"ip", &dev.address.ip},
              {"mask", &dev.address.mask},
              {"gateway", &dev.address.gateway},
              {"dns1", &dev.address.dns1},
              {"dns2", &dev.address.dns2}}) {
            const Json* v = text_at("addresses", field);
            if (!v) {
                out.error = ReadError(i, dev.mac, std::string("the field addresses.") + field +
                                                      " is missing or not a text");
                return out;
            }
            *target = v->get<std::string>();
        }
        const Json* name = text_at("name", nullptr);
        if (!name) {
            out.error = ReadError(i, dev.mac, "the field name is missing or not a text");
            return out;
        }
        dev.name = name->get<std::string>();
        // The device's shown IP is its saved address, not a separate field of the file.
        dev.ip = dev.address.ip;
        // Model, type code and version are optional and keep their defaults when absent or of the
        // wrong kind.
        if (const Json* model = text_at("type", "text")) dev.model = model->get<std::string>();
        if (d.contains("type") && d["type"].is_object() && d["type"].contains("code") &&
            d["type"]["code"].is_number_integer())
            dev.ap_type = d["type"]["code"].get<int>();
        if (const Json* version = text_at("version", nullptr))
            dev.version = version->get<std::string>();
        // The whole device object is kept as text so DiffFleet can flatten it later the same way
        // it flattens a live record's description.
        dev.description = d.dump();
        out.backup.devices.push_back(std::move(dev));
    }
    // Only a fully read file sets ok. On any earlier return, ok stays false and the devices read
    // so far remain in backup.
    out.ok = true;
    return out;
}

SettingsSource SourceFromRecord(const ap_info_stu& record) {
    SettingsSource source;
    // A record always describes completely, keys included.
    source.settings = SettingsFromJson(DeviceConfigJson(record, true)).settings;
    return source;
}

SettingsSource SourceFromBackup(const FleetDevice& device, bool with_address) {
    SettingsSource source;
    source.settings = device.settings;
    source.name = device.name;
    if (with_address) source.address = device.address;
    return source;
}

SettingsPlan PlanSettings(const ap_info_stu& target, const SettingsSource& source,
                          const IpListSource& stored_ips, const IpListSource& own_ips) {
    SettingsPlan plan;
    // Identity fields are filled before any check, so a refused plan still tells which device it
    // is about.
    plan.mac = RecordText(target.mac, sizeof target.mac, sizeof target.mac);
    plan.ip = IpBytesToText(target.ip);
    plan.name = RecordText(target.ap_name, sizeof target.ap_name, target.ap_name_len);
    plan.pending.ip_text = plan.ip;
    plan.pending.mac_text = plan.mac;
    plan.pending.ap_type = target.ap_type;
    // Every refusal clears the pending changes, so a refused plan can never send anything even if
    // a caller ignores its check.
    auto refuse = [&](const CheckResult& check, std::string detail) {
        plan.check = check;
        plan.detail = std::move(detail);
        plan.pending.Clear();
        return plan;
    };

    ConfigInputs inputs = ConfigInputsFromRecord(target);
    // A source of another type may have VLAN fields this one lacks: left out, and listed.
    const EditResult edit =
        EditConfigInputs(target, source.settings, inputs, source.skip_missing_fields);
    if (!edit) return refuse(edit.check, edit.detail);
    plan.skipped = edit.skipped;
    // The IP page is always taken out of the first pass and limited to the pages this device's
    // type offers. A source asking only for kPageVlan on a device that lacks it collects no page
    // at all.
    const unsigned pages = source.pages & ~unsigned(kPageIp) & ConfigPagesFor(target);
    if (const CollectResult c =
            CollectConfig(target, inputs, stored_ips, plan.pending, pages, own_ips);
        !c)
        return refuse(c.check, {});
    // Wireless fields the target does not offer only refuse when the wireless page actually
    // changes. An unchanged page needs none of them.
    if (plan.pending.wireless_changed && !edit.unoffered.empty()) {
        const EditResult r = RefuseUnoffered(edit.unoffered);
        return refuse(r.check, r.detail);
    }
    // Runs after collecting, so it sees the final pending changes rather than the inputs.
    if (const EditResult only = CheckOnlyNamedChanges(target, plan.pending, source.settings);
        !only)
        return refuse(only.check, only.detail);

    // The name and the addresses go through the IP page, with its checks.
    if (source.name || source.address) {
        if (source.name) inputs.ip.name = Utf8ToUtf16(*source.name);
        if (source.address) {
            // The saved address replaces the whole IP input, but the name already there is kept.
            // That is the source's name when given, else the target's own, so the backup's unused
            // address name never reaches the device.
            const std::u16string name = inputs.ip.name;
            inputs.ip = *source.address;
            inputs.ip.name = name;
        }
        // The second pass collects into the same pending changes, now with the IP page added. The
        // address checks therefore see the settings pages' results too.
        if (const CollectResult c = CollectConfig(target, inputs, stored_ips, plan.pending,
                                                  pages | kPageIp, own_ips);
            !c)
            return refuse(c.check, {});
    }
    return plan;
}

bool FleetPlan::AnyRefused() const {
    // An empty plan list refuses nothing.
    return std::any_of(plans.begin(), plans.end(), [](const SettingsPlan& p) { return p.Refused(); });
}

bool FleetPlan::AnyChange() const {
    // True when at least one plan would change its device. An empty list gives false.
    return std::any_of(plans.begin(), plans.end(),
                       [](const SettingsPlan& p) { return p.pending.AnyChange(); });
}

std::vector<FleetDiffEntry> DiffFleet(const FleetBackup& backup,
                                      const std::vector<ap_info_stu>& live) {
    std::vector<FleetDiffEntry> entries;
    std::map<std::string, const ap_info_stu*> found;
    // Live devices are keyed by their lower-cased MAC, so they match the backup's form. A later
    // record with the same MAC replaces an earlier one.
    for (const auto& r : live) found[LowerMac(RecordText(r.mac, sizeof r.mac, sizeof r.mac))] = &r;
    for (const FleetDevice& saved : backup.devices) {
        FleetDiffEntry e;
        e.mac = saved.mac;
        e.ip = saved.ip;
        e.name = saved.name;
        // Each saved device yields one entry, in the backup's order. Missing entries keep the
        // saved IP and name, found ones show the live IP and name.
        const auto it = found.find(saved.mac);
        if (it == found.end()) {
            e.state = FleetDiffEntry::State::Missing;
            entries.push_back(std::move(e));
            continue;
        }
        const ap_info_stu& now = *it->second;
        e.ip = IpBytesToText(now.ip);
        e.name = RecordText(now.ap_name, sizeof now.ap_name, now.ap_name_len);
        Fields before = ComparableFields(Json::parse(saved.description));
        // The live side is described the same way a backup is written, keys included, so both
        // sides flatten to the same paths.
        Fields after = ComparableFields(Json::parse(DeviceConfigJson(now, true)));
        DropUnusedValues(before, after);
        std::vector<std::string> paths;
        // Paths of the saved side come first, then those only the live side has. A field absent on
        // one side compares as the empty string.
        for (const auto& [path, value] : before) paths.push_back(path);
        for (const auto& [path, value] : after)
            if (!FindField(before, path)) paths.push_back(path);
        for (const std::string& path : paths) {
            const std::string* b = FindField(before, path);
            const std::string* a = FindField(after, path);
            const std::string from = b ? *b : "", to = a ? *a : "";
            if (from == to) continue;
            // Keys are compared, never shown.
            if (IsKeyField(path))
                e.changes.push_back({path, {}, {}});
            else
                e.changes.push_back({path, from, to});
        }
        // Same means no compared field differs, even if the IP or name shown changed outside the
        // settings fields.
        e.state = e.changes.empty() ? FleetDiffEntry::State::Same : FleetDiffEntry::State::Changed;
        entries.push_back(std::move(e));
    }
    // Live devices with no saved match come last, in MAC order, since the map is sorted by key.
    for (const auto& [mac, record] : found) {
        if (backup.Find(mac)) continue;
        FleetDiffEntry e;
        e.mac = mac;
        e.ip = IpBytesToText(record->ip);
        e.name = RecordText(record->ap_name, sizeof record->ap_name, record->ap_name_len);
        e.state = FleetDiffEntry::State::New;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string_view DiffStateName(FleetDiffEntry::State state) {
    switch (state) {
        case FleetDiffEntry::State::Same:
            return "same";
        case FleetDiffEntry::State::Changed:
            return "changed";
        case FleetDiffEntry::State::Missing:
            return "missing";
        case FleetDiffEntry::State::New:
            return "new";
    }
    // Reached only for a value outside the four states.
    return "";
}
