// merrowin-cli survey and bridge against the simulator, inside a private lab network: a survey
// answer split over several datagrams listed whole and by signal, a bridge that makes the
// device a station, a refused one, and the Mode Switch refusal. Also what reaches a device
// unasked: addresses not named stay the device's own, a channel its country no longer offers is
// named before anything goes, and Ctrl-C during a bridge survey sends no order.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ValueTables.h"
#include "protocol/wire.h"
#include "tests/cli/LabCli.h"
#include "tools/lab/LabFixture.h"

namespace {

const char* const kDev = "02:4d:57:00:00:01";
const char* const kPeerRadio = "06:4d:57:00:00:03";  // device 2's network

using labcli::CliRun;

class CliBridgeLab : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> extra) {
        lab_ = std::make_unique<testlab::Lab>(6);
        ASSERT_TRUE(lab_->ok()) << lab_->error();
        std::vector<std::string> args = {"--count", "6", "--fault", "survey_per=2@0"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(lab_->StartSimulator(args)) << lab_->error();
    }
    CliRun Cli(const std::vector<std::string>& args) { return labcli::Run(*lab_, runs_++, args); }
    std::vector<testlab::TraceRecord> Trace(const std::string& dir, int type) {
        std::vector<testlab::TraceRecord> out;
        for (auto& r : lab_->ReadTrace())
            if (r.dir == dir && r.type == type && r.mac == kDev) out.push_back(r);
        return out;
    }
    std::vector<std::string> Bridge(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"bridge", kDev,           "--to",   kPeerRadio,
                                      "--ip",   "198.51.100.3", "--mask", "255.255.255.0",
                                      "--key",  "passphrase"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    std::unique_ptr<testlab::Lab> lab_;
    int runs_ = 0;
};

TEST_F(CliBridgeLab, SurveySplitOverDatagramsIsListedWholeByStrength) {
    Start({});
    const CliRun r = Cli({"survey", kDev, "--format", "json", "--seconds", "10"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // Five networks, two a datagram (trace lines follow their datagram by a moment).
    std::size_t answers = 0;
    for (int i = 0; i < 20 && (answers = Trace("tx", VALTO_APSearchApRequest).size()) < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(answers, 3u);
    const std::regex entry("\"ssid\": \"(merrowin-00[1-5])\".*\"signal\": (-?[0-9]+)\\}");
    std::vector<std::string> names;
    std::vector<int> signals;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) {
            names.push_back(m[1]);
            signals.push_back(std::stoi(m[2]));
        }
    }
    ASSERT_EQ(names.size(), 5u) << r.out;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_TRUE(std::is_sorted(signals.rbegin(), signals.rend())) << r.out;
}

TEST_F(CliBridgeLab, BridgeMakesTheDeviceAStation) {
    Start({"--set", "mode_switch=0@0"});
    const CliRun r = Cli(Bridge());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Bridge success"), std::string::npos) << r.out;
    const auto orders = Trace("rx", VALTO_APBridgeSetRequest);
    ASSERT_GE(orders.size(), 1u);
    ASSERT_EQ(orders[0].payload.size(), 328u);
    EXPECT_EQ(orders[0].payload[0], 2);
    EXPECT_EQ(MacBytesToText(std::span<const uint8_t, 6>(orders[0].payload.data() + 1, 6)),
              kPeerRadio);
    // Its next report says so.
    const CliRun d = Cli({"discover", "--seconds", "3", "--format", "json"});
    ASSERT_EQ(d.code, 0);
    const std::string head =
        "\"mac\":\"" + std::string(kDev) + "\",\"mode\":\"" + GetWorkModeText(2) + "\"";
    EXPECT_NE(d.out.find(head), std::string::npos) << head << "\n" << d.out;
}

TEST_F(CliBridgeLab, RefusedOrderAndModeSwitch) {
    Start({"--set", "mode_switch=0@0", "--fault", "bridge_fail@0", "--set", "mode_switch=1@1"});
    CliRun r = Cli(Bridge());
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("Bridge fail"), std::string::npos) << r.out;

    r = Cli({"bridge", "02:4d:57:00:00:02", "--to", kPeerRadio, "--ip", "198.51.100.4", "--mask",
             "255.255.255.0"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("The Mode Switch is at AP position"), std::string::npos) << r.err;
    for (auto& rec : lab_->ReadTrace())
        EXPECT_FALSE(rec.dir == "rx" && rec.type == VALTO_APBridgeSetRequest &&
                     rec.mac == "02:4d:57:00:00:02");
}

// ---- nothing reaches a device that the operator did not ask for ----

std::string Address(const std::vector<uint8_t>& p, std::size_t at) {
    return IpBytesToText(std::span<const uint8_t, 4>(p.data() + at, 4));
}

TEST_F(CliBridgeLab, SetIpChangesTheAddressAndKeepsGatewayAndDnsServers) {
    Start({"--set", "dns2=198.51.100.250@0"});
    CliRun r = Cli({"set-ip", kDev, "--ip", "198.51.100.40", "--mask", "255.255.255.0"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const auto sets = Trace("rx", VALTO_APIpSetRequest);
    ASSERT_FALSE(sets.empty());
    for (const auto& s : sets) {
        ASSERT_EQ(s.payload.size(), 22u);
        EXPECT_EQ(Address(s.payload, 1), "198.51.100.40");
        EXPECT_EQ(Address(s.payload, 5), "255.255.255.0");
        EXPECT_EQ(Address(s.payload, 9), "198.51.100.1");
        EXPECT_EQ(Address(s.payload, 13), "198.51.100.1");
        EXPECT_EQ(Address(s.payload, 17), "198.51.100.250");
    }
    // Its own address again sends nothing.
    r = Cli({"set-ip", "02:4d:57:00:00:02", "--ip", "198.51.100.4", "--dry-run"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("unchanged"), std::string::npos) << r.out;
    // The PC's own address is refused before anything goes.
    r = Cli({"set-ip", "02:4d:57:00:00:02", "--ip", "198.51.100.1", "--gateway", "0.0.0.0"});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.err.find("used by this PC"), std::string::npos) << r.err;
    for (const auto& t : lab_->ReadTrace())
        if (t.dir == "rx" && t.type == VALTO_APIpSetRequest) EXPECT_EQ(t.mac, kDev);
}

TEST_F(CliBridgeLab, AChannelTheCountryDoesNotOfferIsNamedBeforeAnythingGoes) {
    // Device 0 reports channel 149 in the Czech Republic, whose list ends at 140.
    Start({"--set", "country=8@0", "--set", "channel=149@0", "--set", "rf_type=1@0"});
    CliRun r = Cli({"set-wireless", kDev, "--ssid", "Valley"});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.err.find("--channel: the device has 149"), std::string::npos) << r.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Trace("rx", VALTO_APWirelessSetRequest).empty());

    r = Cli({"set-wireless", kDev, "--ssid", "Valley", "--channel", "36"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("changed: ssid, channel"), std::string::npos) << r.out;
    const auto sent = Trace("rx", VALTO_APWirelessSetRequest);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].payload[6], 36);
}

TEST_F(CliBridgeLab, CtrlCDuringTheBridgeSurveySendsNoOrder) {
    // The survey claims more networks than it sends, so it never completes; the networks it
    // did send, the target among them, are stored.
    Start({"--set", "mode_switch=0@0", "--fault", "icount_over@0"});
    const std::string out = lab_->dir() + "/bridge.out";
    const pid_t bridge =
        lab_->Spawn("pc",
                    {MERROWIN_CLI, "bridge", kDev, "--to", kPeerRadio, "--ip", "198.51.100.3",
                     "--mask", "255.255.255.0", "--key", "passphrase", "--seconds", "30"},
                    out);
    ASSERT_GT(bridge, 0);
    // Bounded: until the device has answered the survey.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (Trace("tx", VALTO_APSearchApRequest).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(Trace("tx", VALTO_APSearchApRequest).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(testlab::Lab::Stop(bridge, 5000), 130);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Trace("rx", VALTO_APBridgeSetRequest).empty());
}

}  // namespace
