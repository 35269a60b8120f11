// The engine on real sockets against the device simulator, inside a private lab network. Each
// test brings up its own lab (unique namespace names), so tests may run in parallel.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "common/TextCodec.h"
#include "common/ValueTables.h"
#include "engine/AcTransmitManage.h"
#include "protocol/ArpFrame.h"
#include "store/CSqlManagement.h"
#include "tests/engine/EngineLabFixture.h"
#include "tools/lab/LabFixture.h"

using namespace enginelab;

TEST_F(EngineLab, DiscoveryStoresDevicesOnlineAndHeartbeatsKeepThem) {
    // Device 2 is named through --set, and 300 ms heartbeats keep all five devices alive through
    // the waits below.
    StartSim({"--count", "5", "--heartbeat", "300", "--set", "name=Roof@2"});
    StartEngine();
    Search();
    // Discovery completes asynchronously, so the store is polled until all five devices are
    // online.
    ASSERT_TRUE(WaitFor(5000, [&] { return OnlineCount() == 5; })) << OnlineCount();
    ap_info_stu r{};
    store_.GetApInfo(DeviceMac(2), r);
    EXPECT_EQ(IpBytesToText(r.ip), DeviceIp(2));
    EXPECT_EQ(std::string(r.ap_name, r.ap_name_len), "Roof");
    EXPECT_EQ(store_.GetApStatus(DeviceMac(2)), 1);

    // The acknowledgement and the configuration request went to the group with the MAC.
    for (int type : {1, 2}) {
        // For each of the two types, the first copy received by device 4 must come from the PC's
        // port 9787 and go to the group with the multicast flag.
        const auto rx = Received(type, DeviceMac(4));
        ASSERT_FALSE(rx.empty()) << "type " << type;
        EXPECT_EQ(rx[0].to, "239.255.255.250:9787");
        EXPECT_EQ(rx[0].from, "198.51.100.1:9787");
        EXPECT_EQ(rx[0].mcastFlag, 1u);
    }
    // The search probe carries an all-zero MAC and goes from port 9786 to the subnet broadcast on
    // the same port.
    const auto broadcast = Received(1, "00:00:00:00:00:00");
    ASSERT_FALSE(broadcast.empty());
    EXPECT_EQ(broadcast[0].to, "198.51.100.255:9786");
    EXPECT_EQ(broadcast[0].from, "198.51.100.1:9786");

    // Many ageing passes later every device is still there, renewed by its heartbeats.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    // Three seconds is six ageing periods of 500 ms.
    EXPECT_EQ(OnlineCount(), 5);
    EXPECT_EQ(engine_->GetManageApSnapshot().size(), 5u);
    EXPECT_FALSE(Received(15, DeviceMac(0)).empty());  // acknowledgements reached the device
}

TEST_F(EngineLab, SilentDeviceLeavesBetweenThreeAndFourPeriodsAfterItsLastHeartbeat) {
    // Device 1 stops after two heartbeats while device 0 keeps beating.
    StartSim({"--count", "2", "--heartbeat", "200", "--fault", "hb_stop_after=2@1"});
    const EngineTiming t = Fast();  // period 500 ms: the 30 to 40 s of the program, scaled
    StartEngine(t);
    Search();
    ASSERT_TRUE(WaitFor(3000, [&] { return OnlineCount() == 2; }));
    // A status of 0 in the store marks the device as gone.
    ASSERT_TRUE(WaitFor(6000, [&] { return store_.GetApStatus(DeviceMac(1)) == 0; }));
    const double gone = WallNow();
    double last = 0;
    // Takes device 1's last heartbeat time from the trace to compare with the real-time seconds
    // from WallNow.
    for (const auto& r : lab_.ReadTrace()) {
        if (r.dir == "tx" && r.type == VALTO_APHeartbeat && r.mac == DeviceMac(1)) last = r.time;
    }
    ASSERT_GT(last, 0);
    const double p = t.heartbeat_check_period / 1000.0;
    // With p = 0.5 s, the device must leave between 1.45 s and 2.25 s after its last heartbeat;
    // the margins absorb polling and scheduling delay.
    EXPECT_GE(gone - last, 3 * p - 0.05);
    EXPECT_LE(gone - last, 4 * p + 0.25);
    EXPECT_EQ(engine_->GetManageApSnapshot().size(), 1u);
    EXPECT_EQ(store_.GetApStatus(DeviceMac(0)), 1);  // the beating one stays
}

TEST_F(EngineLab, RealDefaultsRemoveASilentDeviceBetween30And40Seconds) {
    // Three heartbeats at the simulator's default period, then silence.
    StartSim({"--count", "1", "--fault", "hb_stop_after=3@0"});  // 5 s heartbeats
    EngineTiming t;                                              // the program's timing
    StartEngine(t);
    Search();
    ASSERT_TRUE(WaitFor(3000, [&] { return OnlineCount() == 1; }));
    // The wait of up to 50 s is above the 40 s upper bound being checked.
    ASSERT_TRUE(WaitFor(50000, [&] { return store_.GetApStatus(DeviceMac(0)) == 0; }));
    const double gone = WallNow();
    double last = 0;
    for (const auto& r : lab_.ReadTrace()) {
        // Discovery answers count as well, since there is only one device and its last
        // transmission could be either kind.
        if (r.dir == "tx" && (r.type == VALTO_APHeartbeat || r.type == VALTO_APDiscoverRequest)) {
            last = r.time;
        }
    }
    ASSERT_GT(last, 0);
    EXPECT_GE(gone - last, 30.0 - 0.1);
    EXPECT_LE(gone - last, 40.0 + 0.3);
}

TEST_F(EngineLab, DeviceThatChangesItsAddressIsFollowed) {
    // The device moves after two heartbeats.
    StartSim({"--count", "1", "--heartbeat", "200", "--fault", "move_after=2@0"});
    StartEngine();
    Search();
    ASSERT_TRUE(WaitFor(3000, [&] { return OnlineCount() == 1; }));
    const std::string moved = "198.51.100.103";  // its address plus 100
    // Waits until the store holds the new address.
    ASSERT_TRUE(WaitFor(5000, [&] {
        ap_info_stu r{};
        store_.GetApInfo(DeviceMac(0), r);
        return IpBytesToText(r.ip) == moved;
    }));
    const double followed = WallNow();
    const auto table = engine_->GetManageApSnapshot();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].ip, moved);
    // Still acknowledged, and still there after several ageing passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(store_.GetApStatus(DeviceMac(0)), 1);
    // At least 10 in all, and 5 after the move, show the engine still answering the device at its
    // new address.
    EXPECT_GE(Received(VALTO_APHeartbeat, DeviceMac(0)).size(), 10u);
    int acks_since = 0;
    for (const auto& r : Received(VALTO_APHeartbeat, DeviceMac(0))) acks_since += r.time > followed;
    EXPECT_GE(acks_since, 5);
    // A request now reaches it at its new address and is answered from there, and a new search
    // finds the one device, not a second one at the old address.
    const uint8_t reboot[4] = {1, 127, 0, 0};
    // The request goes to the moved address.
    ASSERT_TRUE(engine_->SendPacketMutilcast(moved, VALTO_APTimeRebootRequest, reboot, 4,
                                             DeviceMac(0), true));
    EXPECT_TRUE(WaitFor(3000, [&] {
        for (const auto& r : lab_.ReadTrace()) {
            // The device's answer must leave from its new address on port 9787.
            if (r.dir == "tx" && r.type == VALTO_APTimeRebootRequest && r.from == moved + ":9787") {
                return true;
            }
        }
        return false;
    }));
    // A second search must not add another entry for the old address.
    Search();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(engine_->GetManageApSnapshot().size(), 1u);
    EXPECT_EQ(engine_->GetManageApSnapshot()[0].ip, moved);
    EXPECT_EQ(OnlineCount(), 1);
}

TEST_F(EngineLab, RetransmissionResendsUntilAnsweredOrGivesUp) {
    // Every answer from device 0 is delayed 450 ms, longer than the 300 ms resend interval.
    StartSim({"--count", "1", "--heartbeat", "200", "--fault", "delay=450@0"});
    const EngineTiming t = Fast();  // 3 resends, 300 ms apart
    StartEngine(t);
    Search();
    ASSERT_TRUE(WaitFor(4000, [&] { return OnlineCount() == 1; }));
    // Waits until nothing is pending, so the counts below come only from the two requests.
    ASSERT_TRUE(WaitFor(2000, [&] { return engine_->GetRetransmissionCount() == 0; }));

    // Nobody answers: the first send and exactly retransmission_max resends, then dropped.
    const std::string nobody = "02:00:00:00:ee:ee";
    const uint8_t reboot[4] = {1, 127, 0, 0};
    // No device has this MAC, so nothing answers: the request is sent once and resent
    // retransmission_max times, 4 copies in all.
    ASSERT_TRUE(engine_->SendPacketMutilcast(DeviceIp(0), VALTO_APTimeRebootRequest, reboot, 4,
                                             nobody, true));
    // The answered device: its delayed answer ends the resending before the limit.
    ASSERT_TRUE(engine_->SendPacketMutilcast(DeviceIp(0), VALTO_APTimeRebootRequest, reboot, 4,
                                             DeviceMac(0), true));
    ASSERT_TRUE(WaitFor(4000, [&] { return engine_->GetRetransmissionCount() == 0; }));
    // Four more intervals give a stray late resend time to appear in the trace.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * t.retransmission_interval));
    EXPECT_EQ(Received(VALTO_APTimeRebootRequest, nobody).size(),
              static_cast<size_t>(1 + t.retransmission_max));
    const auto answered = Received(VALTO_APTimeRebootRequest, DeviceMac(0));
    // With a 450 ms delay, at least one resend at 300 ms goes out before the answer arrives.
    EXPECT_GE(answered.size(), 2u);  // resent at least once while the answer was late
    EXPECT_LE(answered.size(), static_cast<size_t>(t.retransmission_max));
    for (const auto& r : answered) {
        ASSERT_EQ(r.payload.size(), 4u);
        // Every copy keeps the request's payload, whose second byte is 127.
        EXPECT_EQ(r.payload[1], 127);
    }
}

TEST_F(EngineLab, TwoLocalAddressesInTheSubnetSendEveryRequestTwice) {
    ASSERT_TRUE(lab_.ok()) << lab_.error();
    // Adds a second PC address in the same /24 on the same adapter.
    ASSERT_EQ(lab_.Run("pc", {"ip", "addr", "add", "198.51.100.250/24", "dev", "pc0"}), 0);
    StartSim({"--count", "1", "--heartbeat", "200"});
    StartEngine();
    Search();
    ASSERT_TRUE(WaitFor(3000, [&] { return OnlineCount() == 1; }));
    // One broadcast (same subnet, same adapter), then each acknowledgement twice.
    EXPECT_EQ(Received(VALTO_APDiscoverRequest, "00:00:00:00:00:00").size(), 1u);
    // Each local address sends its own acknowledgement, the original address first.
    const auto acks = Received(VALTO_APDiscoverRequest, DeviceMac(0));
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].from, "198.51.100.1:9787");
    EXPECT_EQ(acks[1].from, "198.51.100.250:9787");
}

TEST_F(EngineLab, DiscoveryFallsBackToTheAllOnesBroadcastWithoutAnAddress) {
    ASSERT_TRUE(lab_.ok()) << lab_.error();
    // Removes every address and adds a route for the all-ones broadcast so that the probe can
    // still leave.
    ASSERT_EQ(lab_.Run("pc", {"ip", "addr", "flush", "dev", "pc0"}), 0);
    ASSERT_EQ(lab_.Run("pc", {"ip", "route", "add", "255.255.255.255/32", "dev", "pc0"}), 0);
    StartSim({"--count", "1"});
    StartEngine();
    EXPECT_TRUE(engine_->GetLocalAddressSnapshot().empty());
    Search();
    ASSERT_TRUE(WaitFor(3000, [&] { return !Received(VALTO_APDiscoverRequest).empty(); }));
    const auto rx = Received(VALTO_APDiscoverRequest);
    // Without an address, the probe goes to the all-ones address without the multicast flag.
    EXPECT_EQ(rx[0].to, "255.255.255.255:9786");
    EXPECT_EQ(rx[0].mcastFlag, 0u);
}

TEST_F(EngineLab, ArpAnnouncementOnTheWire) {
    ASSERT_TRUE(lab_.ok()) << lab_.error();
    const std::string capture = lab_.dir() + "/arp.pcap";
    // tcpdump writes ARP frames from the PC adapter to a file without buffering.
    const pid_t dump = lab_.Spawn(
        "pc", {"tcpdump", "-i", "pc0", "-U", "--immediate-mode", "-n", "-w", capture, "arp"},
        lab_.dir() + "/td.txt");
    ASSERT_GT(dump, 0);
    // Waits for tcpdump's listening line so the capture is running before the engine sends
    // anything.
    ASSERT_TRUE(WaitFor(5000, [&] {
        std::ifstream f(lab_.dir() + "/td.txt");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return all.find("listening") != std::string::npos;
    }));
    StartEngine();
    std::vector<local_adapter_info> adapters;
    engine_->GetLocalAdapterList(adapters);
    ASSERT_EQ(adapters.size(), 1u);
    Search();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    testlab::Lab::Stop(dump);

    std::ifstream f(capture, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 24u) << "no capture file";
    bool found = false;
    // In the pcap layout, a 24-byte file header is followed, for each packet, by a 16-byte record
    // header with the captured length at offset 8 (read here as little-endian) and then the frame.
    for (size_t at = 24; at + 16 <= bytes.size();) {
        const uint32_t len = ReadLe32(&bytes[at + 8]);
        const uint8_t* frame = &bytes[at + 16];
        // A truncated last record ends the scan.
        if (at + 16 + len > bytes.size()) break;
        const uint8_t ours[4] = {198, 51, 100, 1};
        // A 60-byte frame whose ARP sender address at offset 28 and target address at offset 38
        // are both the PC's own address announces that address.
        if (len == 60 && std::memcmp(frame + 28, ours, 4) == 0 &&
            std::memcmp(frame + 38, ours, 4) == 0) {
            const arp_announce_frame expected = BuildArpFrame(adapters[0].mac, "198.51.100.1");
            EXPECT_EQ(std::memcmp(frame, &expected, 60), 0);
            EXPECT_EQ(std::memcmp(frame + 6, adapters[0].mac, 6), 0);
            const uint8_t head[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
            EXPECT_EQ(std::memcmp(frame, head, 6), 0);
            // Both the Ethernet destination and the ARP target MAC must be all ones.
            EXPECT_EQ(std::memcmp(frame + 32, head, 6), 0);
            found = true;
        }
        at += 16 + len;
    }
    EXPECT_TRUE(found) << "no announcement of 198.51.100.1 captured";
}

TEST_F(EngineLab, ReleaseNoticesAtShutdownAndStorePurgeAtANewSearch) {
    StartSim({"--count", "3", "--heartbeat", "200"});
    StartEngine();
    Search();
    ASSERT_TRUE(WaitFor(3000, [&] { return OnlineCount() == 3; }));
    // A device the store knows but the engine never saw; storing it makes it count as online.
    ap_info_stu ghost{};
    std::snprintf(ghost.mac, sizeof ghost.mac, "02:00:00:00:00:99");
    store_.UpdateApInfo(ghost);
    ASSERT_EQ(OnlineCount(), 4);
    // A new search marks it offline, leaving only the three real devices online.
    Search();
    EXPECT_EQ(store_.GetApStatus("02:00:00:00:00:99"), 0);
    EXPECT_EQ(OnlineCount(), 3);

    // Shutdown must send one release to each managed device, addressed to the group and carrying
    // no payload.
    engine_->Shutdown();
    EXPECT_FALSE(engine_->IsRunning());
    ASSERT_TRUE(WaitFor(2000, [&] { return Received(VALTO_APReleaseRequest).size() >= 3; }));
    for (int i = 0; i < 3; ++i) {
        const auto rx = Received(VALTO_APReleaseRequest, DeviceMac(i));
        ASSERT_EQ(rx.size(), 1u) << DeviceMac(i);
        EXPECT_EQ(rx[0].to, "239.255.255.250:9787");
        EXPECT_EQ(rx[0].dataLen, 0u);
    }
}

TEST_F(EngineLab, HeartbeatsArrivingDuringABurstOfSendsAreAllCounted) {
    // No simulator is started; the test itself plays the device side.
    StartEngine();
    const uint64_t before = engine_->GetQueueStats().accepted_heartbeat;
    constexpr int kHeartbeats = 2000;
    constexpr int kSends = 20000;
    std::atomic<bool> go{false};
    std::atomic<int> sent_ok{0};
    // Sends from this (PC-side) thread's child, heartbeats from the device side, at once.
    std::thread burst([&] {
        while (!go) std::this_thread::yield();
        // Waits for go so the sends overlap the heartbeats. go is also set after the device side
        // returns, so a failed bind there cannot leave this thread spinning.
        for (int i = 0; i < kSends; ++i) {
            // Sends 20000 releases to an address and MAC that no device has, and the engine must
            // accept every one.
            if (engine_->SendPacketMutilcast("198.51.100.200", VALTO_APReleaseRequest, nullptr, 0,
                                             "02:00:00:00:ff:ff", false)) {
                ++sent_ok;
            }
        }
    });
    int delivered = 0;
    OnDeviceSide(lab_, [&] {
        testlab::UdpPeer peer;
        if (!peer.Bind("198.51.100.2", 0)) return;
        go = true;
        std::vector<uint8_t> payload(112, 0);
        for (int i = 0; i < kHeartbeats; ++i) {
            if (peer.SendTo("198.51.100.1", 9787,
                            DeviceDatagram(VALTO_APHeartbeat, "02:00:00:00:aa:01", payload))) {
                ++delivered;
            }
            // A 500 µs pause every 20 heartbeats spreads the 2000 heartbeats across the burst of
            // sends.
            if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    go = true;
    burst.join();
    EXPECT_EQ(sent_ok.load(), kSends);
    ASSERT_EQ(delivered, kHeartbeats);
    EXPECT_TRUE(WaitFor(2000, [&] {
        // Every heartbeat must be counted exactly once, with none lost while the sends run.
        return engine_->GetQueueStats().accepted_heartbeat - before == kHeartbeats;
    })) << engine_->GetQueueStats().accepted_heartbeat - before;
}

TEST_F(EngineLab, MalformedStreamAtEveryPortThenNormalDiscovery) {
    StartEngine();
    int sent = 0;
    OnDeviceSide(lab_, [&] {
        testlab::UdpPeer peer;
        if (!peer.Bind("198.51.100.2", 0)) return;
        const std::string mac = "02:00:00:00:bb:01";
        std::vector<std::vector<uint8_t>> kinds;
        auto bad_magic = DeviceDatagram(VALTO_APDiscoverRequest, mac, std::vector<uint8_t>(40, 1));
        // The first header byte is wrong.
        bad_magic[0] = 0x89;
        kinds.push_back(bad_magic);
        // Only five bytes, shorter than a header.
        kinds.push_back({0x88, 0x19, 0, 0, 1});  // short
        // 16 header bytes plus 1584 payload bytes.
        kinds.push_back(DeviceDatagram(VALTO_APConfigRequest, mac,
                                       std::vector<uint8_t>(1584, 7)));  // 1600 bytes
        kinds.push_back(
            DeviceDatagram(VALTO_APConfigRequest, mac, std::vector<uint8_t>(20, 9), 1456));
        // The survey claims 40 entries but carries only two.
        std::vector<uint8_t> survey = {1, 0, 40};
        survey.resize(3 + 2 * 44, 0x41);
        kinds.push_back(DeviceDatagram(VALTO_APSearchApRequest, mac, survey));  // icount 40
        std::vector<uint8_t> brief(112, 0);
        brief[40] = static_cast<char>(0xe5);  // name: a character cut after one byte
        brief[41] = static_cast<char>(0xb1);
        brief[72] = 2;
        brief[73] = static_cast<char>(0xff);  // SSID: not UTF-8 at all
        brief[105] = 1;
        kinds.push_back(DeviceDatagram(VALTO_APDiscoverRequest, mac, brief));
        kinds.push_back(DeviceDatagram(VALTO_APHeartbeat, mac, brief));
        // The header claims 756 bytes for the 112 that follow.
        kinds.push_back(DeviceDatagram(VALTO_APConfigRequest, mac, brief, 756));
        for (int i = 0; i < 4000; ++i) {
            const auto& d = kinds[i % kinds.size()];
            // The port advances every 7 datagrams through 9785 to 9788, so over 4000 datagrams
            // each of the eight kinds reaches every port.
            if (peer.SendTo("198.51.100.1", static_cast<uint16_t>(9785 + (i / 7) % 4), d)) ++sent;
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(sent, 4000);
    // Half a second lets the queue drain before the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(engine_->IsRunning());
    EXPECT_EQ(engine_->GetQueueStats().dropped, 0u);
    // Whatever the stream made of the table and store, only valid UTF-8 reached the store.
    std::vector<ap_info_stu> list;
    int pages = 0, online = 0;
    store_.QueryApList(0, list, pages, online, 1000, 1, true, "");
    for (const auto& r : list) {
        // Names are checked only up to the 32 bytes the field holds.
        EXPECT_TRUE(IsValidUtf8(std::string(r.ap_name, std::min<int>(r.ap_name_len, 32))));
    }

    // The simulator starts only after the stream, and an ordinary search must then bring both of
    // its devices online.
    StartSim({"--count", "2", "--heartbeat", "200"});
    Search();
    EXPECT_TRUE(WaitFor(3000, [&] {
        return store_.GetApStatus(DeviceMac(0)) == 1 && store_.GetApStatus(DeviceMac(1)) == 1;
    }));
}
