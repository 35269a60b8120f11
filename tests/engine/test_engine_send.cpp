// Address tests, datagram building, the multicast send, discovery passes and the ARP frame.
#include <gtest/gtest.h>

#include "engine/LocalAddressList.h"
#include "protocol/ArpFrame.h"
#include "tests/engine/EngineTestUtil.h"

using namespace enginetest;

TEST(EngineAddress, SubnetAndBroadcastRules) {
    struct Case {
        const char *local, *mask, *target;
        bool same;
    };
    const Case cases[] = {
        {"198.51.100.1", "255.255.255.0", "198.51.100.77", true},
        {"198.51.100.1", "255.255.255.0", "198.51.101.77", false},
        {"10.0.0.5", "255.0.0.0", "10.200.1.1", true},
        {"0.0.0.0", "255.255.255.0", "0.0.0.9", false},
        {"198.51.100.1", "255.255.255.0", "0.0.0.0", false},
        {"198.51.100.1", "255.255.255.0", "", false},
        {"198.51.100.1", "0.0.0.0", "198.51.100.7", false},
        {"198.51.100.1", "", "198.51.100.7", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AcTransmitManage::IsSameSubnet(c.local, c.mask, c.target), c.same)
            << c.local << " " << c.mask << " " << c.target;
    }
    std::string out;
    ASSERT_TRUE(AcTransmitManage::GetBroadcastAddress("10.0.0.5", "255.0.0.0", out));
    EXPECT_EQ(out, "10.255.255.255");
    ASSERT_TRUE(AcTransmitManage::GetBroadcastAddress("198.51.100.1", "255.255.255.0", out));
    EXPECT_EQ(out, "198.51.100.255");
    EXPECT_FALSE(AcTransmitManage::GetBroadcastAddress("0.0.0.0", "255.0.0.0", out));
    EXPECT_FALSE(AcTransmitManage::GetBroadcastAddress("10.0.0.5", "0.0.0.0", out));
}

using EngineSend = EngineFixture;

TEST_F(EngineSend, MulticastCarriesTargetMacFlagAndPayload) {
    const uint8_t payload[] = {1, 2, 3};
    EXPECT_TRUE(engine_->SendPacketMutilcast("198.51.100.20", VALTO_APNameSetRequest, payload, 3,
                                             "00:1a:2b:3c:4d:5e", false));
    const auto sent = sender_.Take();
    ASSERT_EQ(sent.size(), 1u);
    const Sent& s = sent[0];
    EXPECT_EQ(s.socket, SendSocket::Heartbeat);
    EXPECT_EQ(s.dest_ip, "239.255.255.250");
    EXPECT_EQ(s.dest_port, 9787);
    EXPECT_EQ(s.source_ip, "198.51.100.1");
    EXPECT_EQ(s.source_ifindex, 7u);
    // The 19 bytes are 16 of header and 3 of payload.
    ASSERT_EQ(s.bytes.size(), 19u);
    // magic 0x88 0x19, ap_type 0, type 8, mcast 1, reserved 0, MAC, data_len 3
    const std::vector<uint8_t> head = {0x88, 0x19, 0,    0,    8, 0, 1, 0, 0x00, 0x1a,
                                       0x2b, 0x3c, 0x4d, 0x5e, 3, 0, 1, 2, 3};
    EXPECT_EQ(s.bytes, head);
}

TEST_F(EngineSend, TwoLocalAddressesInTheSubnetSendTwice) {
    // A second local address in the same subnet, on another adapter. GetLocalAdapterList must run
    // before the engine sees it.
    adapters_.adapters.push_back(
        {"pc1", {0x02, 0, 0, 0, 0, 0x02}, {{"198.51.100.9", "255.255.255.0"}}, 8});
    std::vector<local_adapter_info> list;
    engine_->GetLocalAdapterList(list);
    sender_.SetSucceed(true);
    EXPECT_TRUE(engine_->SendPacketMutilcast("198.51.100.20", VALTO_APRebootRequest, nullptr, 0,
                                             "02:00:00:00:00:20", true));
    const auto sent = sender_.Take();
    // One datagram goes out per local address in the target's subnet, in adapter order, each from
    // its own address and interface.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].source_ip, "198.51.100.1");
    EXPECT_EQ(sent[1].source_ip, "198.51.100.9");
    EXPECT_EQ(sent[1].source_ifindex, 8u);
    // Two sends still make only one registration.
    EXPECT_EQ(engine_->GetRetransmissionCount(), 1u);
}

TEST_F(EngineSend, NoMatchingAddressSendsNothingAndRegistersNothing) {
    // A zero, empty or unmatched target has no local address in its subnet, so the call fails
    // before any send or registration.
    for (const char* ip : {"0.0.0.0", "", "203.0.113.5"}) {
        EXPECT_FALSE(engine_->SendPacketMutilcast(ip, VALTO_APRebootRequest, nullptr, 0,
                                                  "02:00:00:00:00:20", true))
            << ip;
    }
    EXPECT_TRUE(sender_.Take().empty());
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
}

TEST_F(EngineSend, FailedSendIsNotRegistered) {
    sender_.SetSucceed(false);
    EXPECT_FALSE(engine_->SendPacketMutilcast("198.51.100.20", VALTO_APRebootRequest, nullptr, 0,
                                              "02:00:00:00:00:20", true));
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
}

// A device that answers before the sending call returns: the answer must find the request
// registered, or the request is resent to a device that already did what it asked.
TEST_F(EngineSend, AnswerArrivingDuringTheSendStopsTheResends) {
    // The hook removes the registration while the send is still in progress, as an answer arriving
    // at that moment would.
    sender_.onSend = [this](const OutgoingDatagram&) {
        engine_->DeleteManageApRetransmission("198.51.100.20", VALTO_APUpgradeRequest,
                                              "02:00:00:00:00:20");
    };
    EXPECT_TRUE(engine_->SendPacketMutilcast("198.51.100.20", VALTO_APUpgradeRequest, nullptr, 0,
                                             "02:00:00:00:00:20", true));
    sender_.onSend = nullptr;
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
    engine_->CheckManageApRetransmission();
    // Take has not run since the send, so the one captured datagram is the original; a resend by
    // the pass would make two.
    EXPECT_TRUE(sender_.Take().size() == 1u) << "the order went out again";
}

// An older request of the same kind stays registered when a newer send fails.
TEST_F(EngineSend, FailedSendWithdrawsOnlyItsOwnRegistration) {
    // The first reboot request is registered. The second, identical one fails and must leave the
    // first in place.
    EXPECT_TRUE(engine_->SendPacketMutilcast("198.51.100.20", VALTO_APRebootRequest, nullptr, 0,
                                             "02:00:00:00:00:20", true));
    sender_.SetSucceed(false);
    EXPECT_FALSE(engine_->SendPacketMutilcast("198.51.100.20", VALTO_APRebootRequest, nullptr, 0,
                                              "02:00:00:00:00:20", true));
    EXPECT_EQ(engine_->GetRetransmissionCount(), 1u);
}

TEST_F(EngineSend, AdapterListTakesOnlyUsableAdaptersWithAFirstAddress) {
    adapters_.adapters.push_back(
        {"down0", {2, 0, 0, 0, 0, 3}, {{"203.0.113.1", "255.255.255.0"}}, 9, /*usable=*/0});
    adapters_.adapters.push_back({"zero0",
                                  {2, 0, 0, 0, 0, 4},
                                  {{"0.0.0.0", "255.255.255.0"}, {"203.0.113.2", "255.255.255.0"}},
                                  10});
    adapters_.adapters.push_back({"none0", {2, 0, 0, 0, 0, 5}, {}, 11});
    std::vector<local_adapter_info> list;
    engine_->GetLocalAdapterList(list);
    ASSERT_EQ(list.size(), 1u);
    // Only the fixture's pc0 remains.
    EXPECT_STREQ(list[0].name, "pc0");
    EXPECT_EQ(list[0].usable, 0);
    const auto addresses = engine_->GetLocalAddressSnapshot();
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_STREQ(addresses[0].address.ip, "198.51.100.1");

    // An address that went away leaves the list; the others keep their order.
    adapters_.adapters = {{"pc1", {2, 0, 0, 0, 0, 6}, {{"203.0.113.9", "255.255.255.0"}}, 12},
                          {"pc0", {2, 0, 0, 0, 0, 1}, {{"198.51.100.1", "255.255.255.0"}}, 7}};
    engine_->GetLocalAdapterList(list);
    const auto refreshed = engine_->GetLocalAddressSnapshot();
    ASSERT_EQ(refreshed.size(), 2u);
    EXPECT_STREQ(refreshed[0].address.ip, "198.51.100.1");
    EXPECT_STREQ(refreshed[1].address.ip, "203.0.113.9");
}

TEST_F(EngineSend, DiscoveryPassBroadcastsPerSubnetAndAdapter) {
    // eth0 has two addresses in one subnet, eth1 has a third in that same subnet, and eth2 is in
    // another subnet.
    adapters_.adapters = {
        {"eth0",
         {2, 0, 0, 0, 0, 1},
         {{"198.51.100.1", "255.255.255.0"}, {"198.51.100.2", "255.255.255.0"}},
         3},
        {"eth1", {2, 0, 0, 0, 0, 2}, {{"198.51.100.3", "255.255.255.0"}}, 4},
        {"eth2", {2, 0, 0, 0, 0, 3}, {{"10.0.0.5", "255.0.0.0"}}, 5},
    };
    engine_->SendDiscoverBroadcast();
    const auto sent = sender_.Take();
    // Three sends: eth0's two addresses share one broadcast, sent from the first; eth1 repeats
    // that broadcast because it is another adapter; eth2 adds its own.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].dest_ip, "198.51.100.255");
    EXPECT_EQ(sent[0].source_ip, "198.51.100.1");
    EXPECT_EQ(sent[1].dest_ip, "198.51.100.255");  // same broadcast, other adapter MAC
    EXPECT_EQ(sent[1].source_ip, "198.51.100.3");
    EXPECT_EQ(sent[2].dest_ip, "10.255.255.255");
    // Discovery requests are bare 16-byte headers with a zero MAC and mcast flag 0, sent to port
    // 9786 on the discovery socket.
    for (const Sent& s : sent) {
        EXPECT_EQ(s.socket, SendSocket::DiscoverSend);
        EXPECT_EQ(s.dest_port, 9786);
        ASSERT_EQ(s.bytes.size(), 16u);
        EXPECT_EQ(s.type(), VALTO_APDiscoverRequest);
        EXPECT_EQ(s.header().mcast_flag, 0);
        EXPECT_EQ(s.mac(), "00:00:00:00:00:00");
    }
}

TEST_F(EngineSend, DiscoveryFallsBackToAllOnesWithoutAddresses) {
    adapters_.adapters.clear();
    engine_->SendDiscoverBroadcast();
    const auto sent = sender_.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dest_ip, "255.255.255.255");
    EXPECT_EQ(sent[0].dest_port, 9786);
    EXPECT_TRUE(sent[0].source_ip.empty());
    EXPECT_TRUE(engine_->GetLocalAddressSnapshot().empty());
    // With no local address no request can go anywhere.
    EXPECT_FALSE(engine_->SendPacketMutilcast("198.51.100.20", VALTO_APConfigRequest, nullptr, 0,
                                              "02:00:00:00:00:20", true));
}

TEST_F(EngineSend, ArpFrameBytes) {
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    // BuildArpFrame takes the adapter's MAC bytes and an IP in dotted text.
    const arp_announce_frame f = BuildArpFrame(mac, "192.168.1.10");
    const auto b = WireBytes(f);
    const std::vector<uint8_t> expected_head = {
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x08, 0x06,
        0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
        192,  168,  1,    10,   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 192,  168,  1,    10};
    // The frame is 60 bytes long; the first 42 are compared whole, and the remaining 18 must all
    // be zero.
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 42), expected_head);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 42, b.end()), std::vector<uint8_t>(18, 0));
}

TEST_F(EngineSend, ArpGoesOutOnlyAfterTheCaptureListIsLoaded) {
    // Capture devices are read only by UpdateCaptureDeviceList, so before that call the pass sends
    // its broadcast but no ARP frame.
    capture_.devices = {"any", "xpc0y"};
    engine_->SendDiscoverBroadcast();
    EXPECT_TRUE(capture_.frames.empty());  // no search yet: no capture list
    EXPECT_EQ(sender_.Take().size(), 1u);  // the broadcast still goes out

    engine_->UpdateCaptureDeviceList();
    engine_->SendDiscoverBroadcast();
    ASSERT_EQ(capture_.frames.size(), 1u);
    EXPECT_EQ(capture_.frames[0].first, "xpc0y");  // first device whose name holds "pc0"
    EXPECT_EQ(capture_.frames[0].second.size(), 60u);
    EXPECT_EQ(sender_.Take().size(), 1u);

    // After the capture list is reloaded with no name containing pc0, an announcement for pc0
    // finds no device and returns false.
    capture_.devices = {"eth9"};
    engine_->UpdateCaptureDeviceList();
    adapter_send_info entry;
    std::snprintf(entry.name, sizeof entry.name, "pc0");
    EXPECT_FALSE(engine_->SendArpAnnouncement(entry));
}

// Match prefers a device named exactly like the adapter, wherever it stands, over an earlier one
// that only contains the name; with no match it returns an empty string.
TEST(CaptureDeviceList, ExactNameBeforeTheFirstThatContainsIt) {
    struct Case {
        std::vector<std::string> devices;
        std::string adapter;
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {{"veth0", "eth0"}, "eth0", "eth0"},
        {{"any", "xpc0y", "pc0"}, "pc0", "pc0"},
        {{"any", "xpc0y"}, "pc0", "xpc0y"},  // no exact name: the first that contains it
        {{"eth10", "eth1"}, "eth1", "eth1"},
        {{"eth9"}, "pc0", ""},
        {{}, "pc0", ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh list, so no devices carry over from an earlier case.
        CCaptureDeviceList list;
        list.Replace(c.devices);
        EXPECT_EQ(list.Match(c.adapter), c.chosen) << c.adapter;
    }
}

TEST(EngineCapture, AnnouncementGoesOutOnTheAdaptersOwnDevice) {
    // An engine built by hand from its dependencies: an in-memory store, the single adapter eth0,
    // and capture devices where veth0, listed first, contains the name eth0.
    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    FakeSender sender;
    FakeAdapters adapters;
    adapters.adapters.push_back(
        {"eth0", {0x02, 0, 0, 0, 0, 0x01}, {{"198.51.100.1", "255.255.255.0"}}, 3});
    FakeCapture capture;
    capture.devices = {"veth0", "eth0"};
    EngineDeps deps;
    deps.store = &store;
    deps.sender = &sender;
    deps.adapters = &adapters;
    deps.capture = &capture;
    AcTransmitManage engine(deps);
    engine.UpdateCaptureDeviceList();
    engine.SendDiscoverBroadcast();
    ASSERT_EQ(capture.frames.size(), 1u);
    // The exact name eth0 wins over veth0.
    EXPECT_EQ(capture.frames[0].first, "eth0");
}
