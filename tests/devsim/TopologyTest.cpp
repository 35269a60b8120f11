// The simulator's link layouts: which device's network each station reports it is linked to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ValueTables.h"
#include "tools/devsim/SimConfig.h"

namespace {

// The simulator's command line; false with the message in `error` when it is refused.
bool TryParse(std::vector<std::string> args, devsim::SimConfig& c, std::string& error) {
    // argv[0] is the program name, as on a real command line, so the parser sees the test's own
    // arguments from index 1 onward.
    args.insert(args.begin(), "merrowin-devsim");
    std::vector<char*> argv;
    // The pointers point into args' strings, which outlive the parse because args is a local copy.
    for (auto& a : args) argv.push_back(a.data());
    // Whether help was requested is ignored here.
    bool help = false;
    return devsim::ParseSimArgs(int(argv.size()), argv.data(), c, error, help);
}

devsim::SimConfig Parse(const std::vector<std::string>& args) {
    devsim::SimConfig c;
    std::string error;
    // EXPECT rather than ASSERT, so a refused line still returns the default config and the test
    // goes on.
    EXPECT_TRUE(TryParse(args, c, error)) << error;
    return c;
}

std::string Mac(const uint8_t* bytes) { return MacBytesToText(std::span<const uint8_t, 6>(bytes, 6)); }
std::string Ssid(const ap_info_stu& r) { return std::string(r.bridge_ssid, r.bridge_ssid_len); }
std::string OwnSsid(const ap_info_stu& r) { return std::string(r.ssid, r.ssid_len); }

TEST(SimTopology, CellsShowEveryCaseOfTheMap) {
    // The access point's SSID is changed by a key: its stations follow it.
    const devsim::SimConfig c = Parse({"--count", "12", "--topology", "cells", "--set", "ssid=north@0"});
    ASSERT_EQ(c.devices.size(), 12u);
    const auto& r = [&](int i) -> const ap_info_stu& { return c.devices[i].record; };
    EXPECT_EQ(r(0).work_mode, 1);
    EXPECT_EQ(r(5).work_mode, 1);
    EXPECT_EQ(r(0).channel, r(5).channel) << "two access points on one channel";
    for (int i : {1, 3, 4}) {
        EXPECT_EQ(r(i).work_mode, 2) << i;
        EXPECT_EQ(Mac(r(i).bridge_mac), Mac(r(0).ssid_mac)) << i;
        EXPECT_EQ(r(i).bridge_channel, r(0).channel) << i;
        EXPECT_EQ(Ssid(r(i)), "north") << i;
    }
    // Device 2 links to device 0 but keeps a different channel.
    EXPECT_EQ(Mac(r(2).bridge_mac), Mac(r(0).ssid_mac));
    EXPECT_NE(r(2).bridge_channel, r(0).channel) << "the stale channel";
    EXPECT_EQ(Mac(r(8).bridge_mac), Mac(r(5).ssid_mac));
    // Device 8 links to device 5 but names an SSID that is not device 5's own.
    EXPECT_NE(Ssid(r(8)), OwnSsid(r(5))) << "the stale SSID";
    EXPECT_EQ(r(10).work_mode, 7) << "a router";
    EXPECT_EQ(Mac(r(10).bridge_mac), "00:00:00:00:00:00");
    // Device 11 links to a MAC that no simulated device owns, and the loop below checks that
    // devices 0 to 9 do not have it.
    EXPECT_EQ(Mac(r(11).bridge_mac), "06:4d:57:ff:ff:fe") << "an access point not simulated";
    for (int i = 0; i < 10; ++i) EXPECT_NE(Mac(r(i).ssid_mac), "06:4d:57:ff:ff:fe");
}

TEST(SimTopology, DefaultStationsLinkToTheDeviceBeforeOnItsChannel) {
    // With no layout named, each station links to the device before it: here device 5 links to
    // device 4, with its channel and its SSID.
    const devsim::SimConfig c = Parse({"--count", "6"});
    const ap_info_stu& ap = c.devices[4].record;
    const ap_info_stu& st = c.devices[5].record;
    ASSERT_EQ(st.work_mode, 2);
    EXPECT_EQ(Mac(st.bridge_mac), Mac(ap.ssid_mac));
    EXPECT_EQ(st.bridge_channel, ap.channel);
    EXPECT_EQ(Ssid(st), OwnSsid(ap));
}

TEST(SimTopology, LinkKeysWinOverTheLinkTheyStartFrom) {
    // link_to makes device 0 a station of device 3, and bridge_channel then overrides the channel
    // taken from that link. Device 2's bridge MAC and SSID are set directly.
    const devsim::SimConfig c =
        Parse({"--count", "4", "--set", "link_to=3@0", "--set", "bridge_channel=99@0", "--set",
               "bridge_mac=0a:00:00:00:00:01@2", "--set", "bridge_ssid=x@2", "--set", "channel=44@3"});
    const ap_info_stu& a = c.devices[0].record;
    EXPECT_EQ(a.work_mode, 2);
    EXPECT_EQ(Mac(a.bridge_mac), Mac(c.devices[3].record.ssid_mac));
    EXPECT_EQ(a.bridge_channel, 99);
    EXPECT_EQ(Ssid(a), OwnSsid(c.devices[3].record));
    const ap_info_stu& b = c.devices[2].record;
    EXPECT_EQ(Mac(b.bridge_mac), "0a:00:00:00:00:01");
    EXPECT_EQ(Ssid(b), "x");
}

TEST(SimTopology, UnknownTopologyAndBadLinkKeysAreRefused) {
    // Each line must be refused with a message: an unknown layout, a non-numeric link target, an
    // unreadable MAC, and a bridge channel of 300.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--topology", "mesh"}, {"--set", "link_to=x"},
          {"--set", "bridge_mac=nonsense"}, {"--set", "bridge_channel=300"}}) {
        devsim::SimConfig c;
        std::string error;
        EXPECT_FALSE(TryParse(args, c, error)) << args[1];
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
