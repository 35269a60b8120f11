// Sending the plans of several devices: nothing at all while one refuses, each changing device
// through the configuration sender in order, and the one wait that covers them all.

#include <gtest/gtest.h>

#include "DeviceFixtures.h"
#include "actions/FleetSend.h"

namespace {

// No addresses are known, so no planned address clashes with another device.
const IpListSource kNoIps = [] { return std::vector<std::string>{}; };

// Records only the target address and message type of each send, in call order, and drops
// announcements. The send lambda captures this, so the Recorder must outlive every sender run that
// uses its transport.
struct Recorder {
    std::vector<std::pair<std::string, uint16_t>> sent;
    ConfigTransport Transport() {
        ConfigTransport t;
        t.send = [this](const std::string& ip, uint16_t type, const Payload&, const std::string&) {
            sent.emplace_back(ip, type);
            return true;
        };
        t.announce_new_ip = [](const std::string&, const std::string&, const std::string&) {};
        return t;
    }
};

// Plan 0 differs from the backup in its SSID, plan 1 matches it, and plan 2's MAC is not in the
// backup. While one plan is refused, nothing is sent and the wait is 0; once it is popped, every
// send targets 198.51.100.20.
TEST(FleetSend, OneRefusalSendsNothingAndOtherwiseEachChangingDeviceInOrder) {
    const ap_info_stu saved = fixtures::Make({1, 1, 1, 1}, 20);
    const FleetBackupRead read = ReadFleetBackup(FleetBackupJson({saved}, "t"));
    ASSERT_TRUE(read.ok) << read.error;

    ap_info_stu changed = saved;
    fixtures::SetText(changed.ssid, changed.ssid_len, "Renamed");
    const ap_info_stu unknown = fixtures::Make({1, 1, 1, 1}, 21);
    FleetPlan plan;
    plan.plans.push_back(PlanRestore(changed, read.backup, false, kNoIps, kNoIps));
    plan.plans.push_back(PlanRestore(saved, read.backup, false, kNoIps, kNoIps));
    plan.plans.push_back(PlanRestore(unknown, read.backup, false, kNoIps, kNoIps));
    ASSERT_FALSE(plan.plans[0].Refused());
    EXPECT_TRUE(plan.plans[0].pending.wireless_changed);
    EXPECT_FALSE(plan.plans[1].pending.AnyChange());
    ASSERT_TRUE(plan.plans[2].Refused());
    EXPECT_EQ(plan.plans[2].check.message, "Not in the backup file");
    EXPECT_EQ(plan.plans[2].mac, unknown.mac);
    // A refused plan still names its device by MAC and by the address made from octet 21.
    EXPECT_EQ(plan.plans[2].ip, "198.51.100.21");

    Recorder r;
    RunFleetSender(plan, r.Transport());
    EXPECT_TRUE(r.sent.empty());
    EXPECT_EQ(WaitAfterFleetSave(plan).seconds, 0);

    plan.plans.pop_back();
    RunFleetSender(plan, r.Transport());
    ASSERT_FALSE(r.sent.empty());
    for (const auto& [ip, type] : r.sent) EXPECT_EQ(ip, "198.51.100.20");

    // A copy from a saved device keeps each target's own name.
    SettingsSource copy = CopySourceFromBackup(read.backup.devices[0]);
    // A copy carries neither the name nor the address.
    EXPECT_FALSE(copy.name.has_value());
    EXPECT_FALSE(copy.address.has_value());
}

// The fleet wait takes the longest seconds and most rounds of any plan, and rediscovers if any
// plan does. Here the VLAN plan sets the seconds and the address plan brings rediscovery.
TEST(FleetSend, TheWaitIsTheLongestAnyDeviceNeedsWithRediscoveryWhenAnyNeedsIt) {
    PendingConfig vlan, address;
    vlan.vlan_changed = true;
    address.ip_changed = true;
    const ConfigWait v = WaitAfterSave(vlan), a = WaitAfterSave(address);
    ASSERT_GT(v.seconds, a.seconds);
    ASSERT_TRUE(a.rediscover);
    FleetPlan plan;
    // Default plans; only their pending configs matter to the wait.
    plan.plans.resize(2);
    plan.plans[0].pending = address;
    plan.plans[1].pending = vlan;
    const ConfigWait both = WaitAfterFleetSave(plan);
    EXPECT_EQ(both.seconds, v.seconds);
    EXPECT_TRUE(both.rediscover);
    EXPECT_EQ(both.rounds, std::max(v.rounds, a.rounds));
}

}  // namespace
