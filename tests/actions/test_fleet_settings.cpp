// Backup files, restore and copy plans, and the difference between a backup and the devices now.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "DeviceFixtures.h"
#include "actions/DeviceShow.h"
#include "actions/FleetSettings.h"

namespace {

const IpListSource kNoIps = [] { return std::vector<std::string>{}; };

// Linear search by field name; an empty list gives false.
bool HasField(const std::vector<FieldChange>& changes, const std::string& field) {
    for (const auto& c : changes)
        if (c.field == field) return true;
    return false;
}

// Keeps the order, so tests can compare the exact order of changes.
std::vector<std::string> Fields(const std::vector<FieldChange>& changes) {
    std::vector<std::string> fields;
    for (const auto& c : changes) fields.push_back(c.field);
    return fields;
}

// Makes one record per fixture, with last octets counting up from 10, then writes a backup and
// reads it back. Count, MACs, creation text and names survive. Restoring each device onto itself,
// address included, plans nothing, and every diff entry is Same.
TEST(FleetBackup, EveryFixtureRestoredOntoItselfChangesNothingAndDiffsEmpty) {
    std::vector<ap_info_stu> records;
    uint8_t octet = 10;
    for (const fixtures::Device& s : fixtures::All()) records.push_back(fixtures::Make(s, octet++));
    const FleetBackupRead read = ReadFleetBackup(FleetBackupJson(records, "2026-12-13T15:00:00Z"));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(records.size(), read.backup.devices.size());
    EXPECT_EQ("2026-12-13T15:00:00Z", read.backup.created);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(fixtures::Name(fixtures::All()[i]));
        const FleetDevice& d = read.backup.devices[i];
        EXPECT_EQ(records[i].mac, d.mac);
        EXPECT_EQ("Mast-3", d.name);
        // The second argument chooses whether the address is restored; the next test shows false
        // leaves ip_changed unset.
        const SettingsPlan plan = PlanSettings(records[i], SourceFromBackup(d, true), kNoIps, kNoIps);
        EXPECT_FALSE(plan.Refused()) << plan.check.message << " " << plan.detail;
        EXPECT_FALSE(plan.pending.AnyChange()) << testing::PrintToString(Fields(plan.pending.details));
    }
    for (const FleetDiffEntry& e : DiffFleet(read.backup, records)) {
        EXPECT_EQ(FleetDiffEntry::State::Same, e.state) << e.mac;
        EXPECT_TRUE(e.changes.empty()) << testing::PrintToString(Fields(e.changes));
    }
}

TEST(FleetBackup, RestoreGivesBackWhatChangedAndTheAddressOnlyWhenAsked) {
    const fixtures::Device s{1, 1, 1, 1};
    const ap_info_stu saved = fixtures::Make(s, 20);
    const FleetBackupRead read = ReadFleetBackup(FleetBackupJson({saved}, "t"));
    ASSERT_TRUE(read.ok) << read.error;

    ap_info_stu now = saved;
    fixtures::SetText(now.ssid, now.ssid_len, "Renamed");
    fixtures::SetText(now.ap_name, now.ap_name_len, "Tower-9");
    fixtures::SetText(now.wpapsk_key_value, now.wpapsk_key_value_len, "another-key-1");
    // The address moves from .20 to .77, so a restore with the address has something to give back.
    now.ip[3] = 77;
    now.restart_en = 0;

    const std::vector<FleetDiffEntry> diff = DiffFleet(read.backup, {now});
    ASSERT_EQ(1u, diff.size());
    EXPECT_EQ(FleetDiffEntry::State::Changed, diff[0].state);
    // The diff lists changes in a fixed field order (name, address, SSID, key, reboot), not in the
    // order of the edits above.
    EXPECT_EQ((std::vector<std::string>{"name", "addresses.ip", "wireless.ssid", "wireless.key",
                                        "reboot_schedule.enabled"}),
              Fields(diff[0].changes));
    for (const auto& c : diff[0].changes) {
        if (c.field == "wireless.key") {
            // Keys are compared, never shown.
            EXPECT_EQ("", c.from);
            EXPECT_EQ("", c.to);
        }
        if (c.field == "wireless.ssid") EXPECT_EQ((FieldChange{c.field, "Backhaul", "Renamed"}), c);
    }

    const FleetDevice& d = read.backup.devices[0];
    // Without the address the plan restores name, wireless and reboot but leaves the address
    // alone, and keep.name reports the device's current name.
    const SettingsPlan keep = PlanSettings(now, SourceFromBackup(d, false), kNoIps, kNoIps);
    ASSERT_FALSE(keep.Refused()) << keep.check.message << " " << keep.detail;
    EXPECT_TRUE(keep.pending.name_changed);
    EXPECT_TRUE(keep.pending.wireless_changed);
    EXPECT_TRUE(keep.pending.reboot_changed);
    EXPECT_FALSE(keep.pending.ip_changed);
    EXPECT_EQ("Tower-9", keep.name);
    for (const auto& c : keep.pending.details)
        EXPECT_TRUE(c.from.find("key") == std::string::npos && c.to.find("key") == std::string::npos)
            << c.field;

    // With the address included, the restore plans the saved .20.
    const SettingsPlan all = PlanSettings(now, SourceFromBackup(d, true), kNoIps, kNoIps);
    ASSERT_FALSE(all.Refused()) << all.check.message;
    EXPECT_TRUE(all.pending.ip_changed);
    EXPECT_EQ("198.51.100.20", NewIpText(all.pending));

    // The saved address now belongs to another device: the restore of this one is refused.
    const IpListSource taken = [] { return std::vector<std::string>{"198.51.100.20"}; };
    // Once .20 is taken, only the plan that restores the address is refused.
    EXPECT_TRUE(PlanSettings(now, SourceFromBackup(d, true), taken, kNoIps).Refused());
    EXPECT_FALSE(PlanSettings(now, SourceFromBackup(d, false), taken, kNoIps).Refused());
}

// Type 10's VLAN fields cannot go to type 15, so they land in skipped. The SSID difference is
// planned, and a copy never brings the name or the address.
TEST(FleetBackup, CopyFromAnotherTypeLeavesOutVlanFieldsAndRefusesWhatTheTargetCannotTake) {
    const ap_info_stu source = fixtures::Make({10, 1, 1, 1}, 30);  // VLAN fields type 15 lacks
    ap_info_stu target = fixtures::Make({15, 1, 1, 1}, 31);
    fixtures::SetText(target.ssid, target.ssid_len, "Other");
    const SettingsPlan plan = PlanSettings(target, SourceFromRecord(source), kNoIps, kNoIps);
    ASSERT_FALSE(plan.Refused()) << plan.check.message << " " << plan.detail;
    EXPECT_TRUE(HasField(plan.pending.details, "ssid"));
    EXPECT_FALSE(plan.pending.name_changed);  // a copy never gives the name or the address
    EXPECT_FALSE(plan.pending.ip_changed);
    EXPECT_FALSE(plan.skipped.empty());

    // A radio the target's lists do not offer is refused, with the choices it has.
    const SettingsPlan refused =
        PlanSettings(fixtures::Make({1, 1, 1, 1}, 33),
                     SourceFromRecord(fixtures::Make({271, 1, 1, 1}, 32)), kNoIps, kNoIps);
    // The source's radio mode is not among the target type's choices, so the plan is refused, its
    // detail lists the valid ones, and it has nothing to send.
    EXPECT_TRUE(refused.Refused());
    EXPECT_NE(std::string::npos, refused.detail.find("--mode 11ac; valid:")) << refused.detail;
    EXPECT_FALSE(refused.pending.AnyChange());  // nothing left to send from a refused plan
}

TEST(FleetBackup, DiffListsMissingAndNewDevices) {
    const ap_info_stu a = fixtures::Make({1, 1, 1, 1}, 40), b = fixtures::Make({1, 1, 1, 1}, 41),
                      c = fixtures::Make({1, 1, 1, 1}, 42);
    const FleetBackupRead read = ReadFleetBackup(FleetBackupJson({a, b}, "t"));
    ASSERT_TRUE(read.ok);
    // In this case the entries run in backup order, then devices new since the backup: a Same, b
    // Missing, c New.
    const std::vector<FleetDiffEntry> diff = DiffFleet(read.backup, {a, c});
    ASSERT_EQ(3u, diff.size());
    EXPECT_EQ(FleetDiffEntry::State::Same, diff[0].state);
    EXPECT_EQ(FleetDiffEntry::State::Missing, diff[1].state);
    EXPECT_EQ(std::string(b.mac), diff[1].mac);
    EXPECT_EQ(FleetDiffEntry::State::New, diff[2].state);
    EXPECT_EQ(std::string(c.mac), diff[2].mac);
}

// Settings a description cannot give are not in it: a 5 GHz extension channel (the device keeps
// its own) and the VLANs of a type without VLAN settings.
TEST(FleetBackup, CopiesAndRestoresCarryNoSettingTheTargetCannotTake) {
    auto five = [](uint8_t octet, int channel) {
        ap_info_stu r = fixtures::Make({10, 1, 1, 4}, octet);
        r.bandwidth = 0;  // Auto
        r.channel = uint8_t(channel);
        r.expand_channel = 0;
        return r;
    };
    const ap_info_stu a = five(70, 36), b = five(71, 44);
    // Only the channel is planned; the source's extension 0 stays out, so the target keeps its
    // own.
    const SettingsPlan copy = PlanSettings(b, SourceFromRecord(a), kNoIps, kNoIps);
    ASSERT_FALSE(copy.Refused()) << copy.check.message << " " << copy.detail;
    EXPECT_EQ((std::vector<std::string>{"channel"}), Fields(copy.pending.details));

    ASSERT_FALSE(HasVlanTab(12));
    const ap_info_stu plain = fixtures::Make({12, 1, 1, 1}, 72);
    const FleetBackupRead read = ReadFleetBackup(FleetBackupJson({plain}, "t"));
    ASSERT_TRUE(read.ok) << read.error;
    // A type with no VLAN tab restored onto itself skips nothing and plans nothing, since its
    // backup holds no VLANs.
    const SettingsPlan self =
        PlanSettings(plain, SourceFromBackup(read.backup.devices[0], false), kNoIps, kNoIps);
    EXPECT_FALSE(self.Refused());
    EXPECT_TRUE(self.skipped.empty()) << testing::PrintToString(self.skipped);
    EXPECT_FALSE(self.pending.AnyChange());
}

// A broken file says which device and which field, in words of its own.
TEST(FleetBackup, UnreadableFilesNameTheDeviceAndTheField) {
    // Each case damages a copy of a good two-device file. The error must name the device by
    // position and lowercase colon MAC, plus the field, without the JSON library's exception text.
    // A MAC given with dashes and capitals still counts as a duplicate.
    const ap_info_stu a = fixtures::Make({1, 1, 1, 1}, 50), b = fixtures::Make({1, 1, 1, 1}, 51);
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(FleetBackupJson({a, b}, "t"));
    struct Case {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"no radio", [](auto& d) { d["devices"][0].erase("radio"); },
         "device 1 (02:4d:57:00:10:32): the field radio.country.text is missing"},
        {"power as text", [](auto& d) { d["devices"][1]["radio"]["power"] = "20"; },
         "device 2 (02:4d:57:00:10:33): the field radio.power is not a whole number"},
        {"no key", [](auto& d) { d["devices"][0]["wireless"].erase("key"); },
         "holds no keys"},
        {"twice", [](auto& d) { d["devices"][1]["mac"] = "02-4D-57-00-10-32"; }, "device 2 (02:4d:57:00:10:32): this device is in the file twice"},
        {"no devices", [](auto& d) { d.erase("devices"); }, "the field devices is missing"},
        {"other format", [](auto& d) { d["merrowin_backup"] = 2; }, "backup format 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::ordered_json d = doc;
        c.damage(d);
        const FleetBackupRead read = ReadFleetBackup(d.dump());
        EXPECT_FALSE(read.ok);
        EXPECT_NE(std::string::npos, read.error.find(c.message)) << read.error;
        EXPECT_EQ(std::string::npos, read.error.find("json.exception")) << read.error;
    }
    // An object with no fields, or text that is not JSON, fails too.
    EXPECT_FALSE(ReadFleetBackup("{}").ok);
    EXPECT_FALSE(ReadFleetBackup("not json").ok);
    // The same reader serves apply's single descriptions.
    nlohmann::ordered_json one = nlohmann::ordered_json::parse(DeviceConfigJson(a, true));
    one["wireless"].erase("ssid");
    EXPECT_EQ("the field wireless.ssid is missing", SettingsFromJson(one.dump()).error);
}

// A 2.4 GHz device at 20MHz may report an extension "below" that means nothing there; the
// request carries "none" for it, which is no change to show, to refuse or to send for.
TEST(FleetBackup, AnExtensionChannelWithoutMeaningIsNoChange) {
    ap_info_stu r = fixtures::Make({6, 1, 0, 4}, 60);
    r.network_mode = 4;
    r.bandwidth = 0;  // 20MHz
    r.channel = 6;
    r.expand_channel = 0;
    // Copying the record onto itself plans no change, though the reported extension is 0.
    const SettingsPlan same = PlanSettings(r, SourceFromRecord(r), kNoIps, kNoIps);
    EXPECT_FALSE(same.Refused()) << same.check.message << " " << same.detail;
    EXPECT_FALSE(same.pending.AnyChange()) << testing::PrintToString(Fields(same.pending.details));

    SettingsSource ssid;
    ssid.settings = {{"--ssid", "Ridge"}};
    const SettingsPlan only = PlanSettings(r, ssid, kNoIps, kNoIps);
    ASSERT_FALSE(only.Refused()) << only.check.message << " " << only.detail;
    EXPECT_EQ((std::vector<std::string>{"ssid"}), Fields(only.pending.details));
    // Even for an SSID-only plan the request holds expand_channel 2 (none).
    EXPECT_EQ(2, only.pending.wireless.expand_channel);  // "none", as the request always says
    ap_info_stu reported = r;  // the device keeps its meaningless value: the change is shown
    fixtures::SetText(reported.ssid, reported.ssid_len, "Ridge");
    // The device still reports expand_channel 0 but the new SSID, and that counts as showing the
    // change.
    EXPECT_TRUE(ConfigShownBy(only.pending, reported));

    const FleetBackupRead read = ReadFleetBackup(FleetBackupJson({r}, "t"));
    ASSERT_TRUE(read.ok);
    reported.expand_channel = 2;
    fixtures::SetText(reported.ssid, reported.ssid_len, "Backhaul");
    // A backup saved with extension 0 compared with a device reporting 2 is Same, since the value
    // means nothing at 20MHz on 2.4 GHz.
    EXPECT_EQ(FleetDiffEntry::State::Same, DiffFleet(read.backup, {reported})[0].state);
}

}  // namespace
