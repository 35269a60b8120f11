// The values of the device actions: the address checks with the window program's messages, the
// address walk of set-ip-range, and the request bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliActions.h"

namespace {

// Fills only the command, the device list and the three range fields, so each test sets the
// gateway and DNS only where it checks them.
CliOptions Range(std::vector<std::string> macs, std::string first, std::string last,
                 std::string mask) {
    CliOptions o;
    o.command = CliCommand::SetIpRange;
    o.macs = std::move(macs);
    o.first = std::move(first);
    o.last = std::move(last);
    o.mask = std::move(mask);
    return o;
}

// Makes n MACs whose last group is "0" followed by the number. That gives a two-digit group only
// for n from 1 to 9, and the tests here stay at or below 5.
std::vector<std::string> Macs(int n) {
    std::vector<std::string> macs;
    for (int i = 1; i <= n; ++i) macs.push_back("02:4d:57:00:00:0" + std::to_string(i));
    return macs;
}

// Reduces a plan to its addresses in order, so a whole walk can be compared against one vector.
std::vector<std::string> Addresses(const std::vector<IpAssignment>& plan) {
    std::vector<std::string> out;
    for (const auto& a : plan) out.push_back(a.ip);
    return out;
}

TEST(CliAddressWalk, SkipsNetworkAndBroadcastEndingsAcrossAByteBoundary) {
    CliOptions o = Range(Macs(3), "192.168.1.254", "192.168.2.3", "255.255.0.0");
    o.gateway = "192.168.0.1";
    o.dns1 = "8.8.8.8";
    const auto plan = PlanIpAssignments(o);
    ASSERT_EQ(3u, plan.size());
    EXPECT_EQ((std::vector<std::string>{"192.168.1.254", "192.168.2.1", "192.168.2.2"}),
              Addresses(plan));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(o.macs[i], plan[i].mac);
        const ip_block& b = plan[i].block;
        EXPECT_EQ(1, b.ip_mode);
        EXPECT_EQ(1, b.ip_flag);
        EXPECT_EQ(255, b.ip_mask[1]);
        EXPECT_EQ(0, b.ip_mask[2]);
        EXPECT_EQ(1, b.ip_gateway[3]);
        EXPECT_EQ(8, b.ip_dns1[0]);
        EXPECT_EQ(0, b.ip_dns2[0]);
    }
}

// Five devices meet the three addresses .5 to .7, so devices 4 and 5 get no entry and the plan
// ends with device 3.
TEST(CliAddressWalk, ARangeShorterThanTheDevicesLeavesTheLastOnesOut) {
    auto plan = PlanIpAssignments(Range(Macs(5), "10.0.0.5", "10.0.0.7", "255.0.0.0"));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5", "10.0.0.6", "10.0.0.7"}), Addresses(plan));
    EXPECT_EQ("02:4d:57:00:00:03", plan.back().mac);

    // Only two usable addresses between .254 and .1 of the next block.
    plan = PlanIpAssignments(Range(Macs(3), "10.0.0.254", "10.0.1.1", "255.0.0.0"));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.254", "10.0.1.1"}), Addresses(plan));
}

// A single device in set-ip-range takes the first address as it stands and the empty last is not
// read. set-ip plans its one --ip the same way.
TEST(CliAddressWalk, OneDeviceGetsTheFirstAddressAsItStands) {
    auto plan = PlanIpAssignments(Range(Macs(1), "10.0.0.9", "", "255.0.0.0"));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.9"}), Addresses(plan));

    CliOptions o;
    o.command = CliCommand::SetIp;
    o.macs = Macs(1);
    o.ip = "198.51.100.40";
    o.mask = "255.255.255.0";
    plan = PlanIpAssignments(o);
    EXPECT_EQ((std::vector<std::string>{"198.51.100.40"}), Addresses(plan));
}

// One row of the parameterized check. ip_or_first goes into ip for SetIp and into first for
// SetIpRange.
struct AddressCase {
    CliCommand command;
    int devices;
    std::string ip_or_first, last, mask, gateway, dns1, dns2;
    std::string message;  // empty: accepted
};

class CliAddressInput : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CliAddressInput, UsesTheDialogRulesAndMessages) {
    const AddressCase& c = GetParam();
    CliOptions o;
    o.command = c.command;
    // The same list goes to macs and targets, so the check sees the device count either way.
    o.macs = o.targets = Macs(c.devices);
    (c.command == CliCommand::SetIp ? o.ip : o.first) = c.ip_or_first;
    o.last = c.last;
    o.mask = c.mask;
    o.gateway = c.gateway;
    o.dns1 = c.dns1;
    o.dns2 = c.dns2;
    // For set-ip, only the non-empty addresses are recorded in named under their option names, as
    // if they had been typed. Those are the ones checked at once.
    if (c.command == CliCommand::SetIp) {
        const std::pair<const char*, const std::string*> typed[] = {{"--ip", &c.ip_or_first},
                                                                    {"--mask", &c.mask},
                                                                    {"--gateway", &c.gateway},
                                                                    {"--dns1", &c.dns1},
                                                                    {"--dns2", &c.dns2}};
        for (const auto& [option, value] : typed)
            if (!value->empty()) o.named.push_back(option);
    }
    // ok must be true exactly when no message is expected. A refusal must give the dialog's text
    // word for word through MessageText.
    const CheckResult r = CheckAddressInput(o);
    EXPECT_EQ(c.message.empty(), r.ok);
    EXPECT_EQ(c.message, r.ok ? "" : MessageText(r));
}

// Short aliases keep each row of the table on a few lines.
constexpr auto kOne = CliCommand::SetIp;
constexpr auto kMany = CliCommand::SetIpRange;

INSTANTIATE_TEST_SUITE_P(
    Cases, CliAddressInput,
    ::testing::Values(
        AddressCase{kOne, 1, "10.0.0.1", "", "255.0.0.0", "", "", "", ""},
        AddressCase{kOne, 1, "10.0.0.0", "", "255.255.255.0", "", "", "",
                    "The ip address is invalid!"},
        AddressCase{kOne, 1, "127.0.0.1", "", "255.0.0.0", "", "", "",
                    "The ip address is invalid!"},
        AddressCase{kOne, 1, "10.0.0.1", "", "255.0.255.0", "", "", "",
                    "The subnet mask is invalid!"},
        // set-ip checks each typed address at once; the rules between them
        // need the device's own values for what was not typed, so they run once
        // it is found (the runner's tests).
        AddressCase{kOne, 1, "10.0.0.1", "", "255.0.0.0", "10.0.0.1", "", "", ""},
        AddressCase{kOne, 1, "192.168.1.128", "", "255.255.255.128", "", "", "", ""},
        AddressCase{kOne, 1, "10.0.0.1", "", "255.0.0.0", "", "8.8.8.8", "8.8.8.8", ""},
        AddressCase{kOne, 1, "10.0.0.1", "", "255.0.0.0", "", "8.8.8", "",
                    "The primary DNS Server is invalid!"},
        AddressCase{kOne, 1, "10.0.0.1", "", "255.0.0.0", "", "", "8.8.8.300",
                    "The secondary DNS Server is invalid!"},
        AddressCase{kMany, 3, "192.168.1.254", "192.168.2.3", "255.255.0.0", "", "", "", ""},
        AddressCase{kMany, 2, "10.0.0.5", "10.0.0.5", "255.0.0.0", "", "", "",
                    "The ip address is invalid!"},
        AddressCase{kMany, 2, "10.0.0.9", "10.0.0.5", "255.0.0.0", "", "", "",
                    "The ip address is invalid!"},
        AddressCase{kMany, 2, "10.0.0.5", "10.0.0.255", "255.0.0.0", "", "", "",
                    "The ip address is invalid!"},
        // With one device the range is not looked at.
        AddressCase{kMany, 1, "10.0.0.5", "", "255.0.0.0", "", "", "", ""}));

// The rename payload is 33 bytes: the name from byte 0, zero padding after it (byte 4 follows
// "Roof"), and its byte length at byte 32.
TEST(CliRequests, NameAndSwitchPayloads) {
    const Payload name = RenamePayload("Roof");
    ASSERT_EQ(33u, name.size());
    EXPECT_EQ('R', name[0]);
    EXPECT_EQ(0, name[4]);
    EXPECT_EQ(4, name[32]);

    // Eleven Chinese characters are cut to ten (30 bytes), never mid-character.
    std::string eleven;
    // Each pass appends one three-byte UTF-8 character, 33 bytes in all. A length of 30 shows the
    // cut kept ten whole characters instead of stopping partway into the eleventh.
    for (int i = 0; i < 11; ++i) eleven += "\xe5\xa4\xa9";
    const Payload cut = RenamePayload(eleven);
    EXPECT_EQ(30, cut[32]);

    // The switch payload is 14 bytes. The bridge sets byte 0 and TDMA sets byte 1; off leaves all
    // bytes zero.
    const Payload bridge_on = SwitchPayload(CliCommand::SetBridge, true);
    EXPECT_EQ((Payload{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), bridge_on);
    const Payload tdma_on = SwitchPayload(CliCommand::SetTdma, true);
    EXPECT_EQ((Payload{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), tdma_on);
    EXPECT_EQ(Payload(14, 0), SwitchPayload(CliCommand::SetTdma, false));

    // Both set-ip forms map to the same IP-set request.
    EXPECT_EQ(VALTO_APRebootRequest, ActionMsgType(CliCommand::Reboot));
    EXPECT_EQ(VALTO_APIpSetRequest, ActionMsgType(CliCommand::SetIpRange));
    EXPECT_EQ(VALTO_APTdMaenRequest, ActionMsgType(CliCommand::SetTdma));
}

}  // namespace
