#pragma once
// The settings of many devices at once: a backup file of the whole fleet, putting it back,
// what differs from it now, and one device's settings given to others.
//
// Every plan goes through the configuration pages' own checks (the settings models behind
// EditConfigInputs, CollectConfig and CheckOnlyNamedChanges), so the window's preview, the
// command line's restore and a Save of the configuration dialog agree on what is sent and on
// what is refused.

#include <optional>
#include <string>
#include <vector>

#include "actions/ConfigEdit.h"
#include "actions/DeviceConfig.h"
#include "protocol/wire.h"

// One device of a backup file.
struct FleetDevice {
    std::string mac;  // lower case, colon separated
    std::string ip, model, version;
    int ap_type = 0;
    std::string name;  // UTF-8
    // Radio, security (keys included), VLAN and reboot schedule, as apply's settings.
    ConfigSettings settings;
    // The addresses as saved: ip, mask, gateway, dns1, dns2 (name unused).
    IpInput address;
    // The description as saved (the `show --show-keys --format json` object), for diff.
    std::string description;
};

struct FleetBackup {
    std::string created;  // ISO 8601, UTC
    std::vector<FleetDevice> devices;
    const FleetDevice* Find(const std::string& mac) const;
};

// The backup file's text: {"merrowin_backup": 1, "created": ..., "devices": [...]}, each device
// its whole description with keys. Holds keys: the caller writes it 0600.
std::string FleetBackupJson(const std::vector<ap_info_stu>& records, const std::string& created);

struct FleetBackupRead {
    bool ok = false;
    std::string error;  // which device and which field, never a library's text
    FleetBackup backup;
};
FleetBackupRead ReadFleetBackup(const std::string& text);

// What devices are to get: the settings pages always; the name and the addresses only where
// asked (a restore gives the name back; addresses only on request, since a wrong one cuts the
// device off).
struct SettingsSource {
    ConfigSettings settings;
    std::optional<std::string> name;  // UTF-8
    std::optional<IpInput> address;   // ip, mask, gateway, dns1, dns2
    // The settings pages looked at (a single-page command looks at its own only) and whether
    // VLAN fields the target's type lacks are left out (a source of another type) or refused.
    unsigned pages = kPageWireless | kPageVlan | kPageReboot;
    bool skip_missing_fields = true;
};
// Copying from a live device: its radio, security, VLAN and reboot settings, never its name or
// address.
SettingsSource SourceFromRecord(const ap_info_stu& record);
// Putting a saved device back: its settings and name, and its addresses when asked.
SettingsSource SourceFromBackup(const FleetDevice& device, bool with_address);

// What one device would get, or why it refuses.
struct SettingsPlan {
    std::string mac, ip, name;
    PendingConfig pending;  // details: field, old and new value (keys by name only)
    CheckResult check;      // ok: may be sent; else the first refusal (English source text)
    std::string detail;     // what was refused and what is allowed; never a key's value
    // VLAN fields the source has and this device's type lacks: left out.
    std::vector<std::string> skipped;
    bool Refused() const { return !check.ok; }
};

SettingsPlan PlanSettings(const ap_info_stu& target, const SettingsSource& source,
                          const IpListSource& stored_ips, const IpListSource& own_ips);

// Plans for several devices: nothing may be sent to any when one refuses.
struct FleetPlan {
    std::vector<SettingsPlan> plans;
    bool AnyRefused() const;
    bool AnyChange() const;
};

// What differs now from a backup, per device. Keys are compared, never shown.
struct FleetDiffEntry {
    enum class State { Same, Changed, Missing, New };
    std::string mac, ip, name;
    State state = State::Same;
    std::vector<FieldChange> changes;  // Changed: field, value in the backup, value now
};
// `live`: the devices found now. A device in the backup not found is Missing; one found and not
// in the backup is New.
std::vector<FleetDiffEntry> DiffFleet(const FleetBackup& backup,
                                      const std::vector<ap_info_stu>& live);
std::string_view DiffStateName(FleetDiffEntry::State state);  // same, changed, missing, new
