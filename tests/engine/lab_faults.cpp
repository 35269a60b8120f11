// The engine against what goes wrong on a real segment: datagram loss, floods of malformed
// datagrams, the PC's own address or link changing under it, a device that floods heartbeats.
// Each test runs in its own lab; searches use the program's own timing (actions/Search.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "actions/EngineLink.h"
#include "actions/Search.h"
#include "common/ValueTables.h"
#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tests/engine/EngineLabFixture.h"
#include "tools/lab/LabFixture.h"

using namespace enginelab;

namespace {

constexpr char kPcIp[] = "198.51.100.1";
constexpr uint8_t kReboot[4] = {1, 127, 0, 0};  // a scheduled-reboot block, answered at once

// The texts the simulator gives device i (its default set-up).
std::string SimName(int i) {
    char t[16];
    std::snprintf(t, sizeof t, "devsim-%03d", i);
    return t;
}
std::string SimSsid(int i) {
    char t[16];
    std::snprintf(t, sizeof t, "merrowin-%03d", i);
    return t;
}

class EngineFaultLab : public EngineLab {
  protected:
    // One Search as the Status page runs it: the start, a broadcast every 3 seconds, 30 seconds
    // in all. `each_second(tick)` runs at seconds 1 to 30 after that second's broadcast; it
    // returns false to end the search early.
    template <class Fn>
    void RunSearch(Fn each_second) {
        CEngineLink link(*engine_);
        const auto start = Clock::now();
        StartSearch(link);
        for (int tick = 1; tick <= kSearchSeconds; ++tick) {
            std::this_thread::sleep_until(start + std::chrono::seconds(tick));
            if (tick < kSearchSeconds && IsBroadcastTick(tick)) link.SendDiscoverBroadcast();
            if (!each_second(tick)) return;
        }
    }

    int ReportedCount() {
        int n = 0;
        for (const auto& e : engine_->GetManageApSnapshot()) n += e.state == kApStateReported;
        return n;
    }

    // Device i of the simulator is reported in the table and stored online with the
    // configuration it reported.
    void ExpectConfigured(int i, const std::string& ip) {
        SCOPED_TRACE(DeviceMac(i));
        ap_info_stu r{};
        store_.GetApInfo(DeviceMac(i), r);
        EXPECT_EQ(store_.GetApStatus(DeviceMac(i)), 1);
        EXPECT_EQ(IpBytesToText(r.ip), ip);
        EXPECT_EQ(std::string(r.ap_name, std::min<int>(r.ap_name_len, 32)), SimName(i));
        EXPECT_EQ(std::string(r.ssid, std::min<int>(r.ssid_len, 32)), SimSsid(i));
        EXPECT_EQ(std::string(r.version, 9),
                  "V2." + std::to_string(3 + i % 3) + "." + std::to_string(i % 10) + " bu");
    }

    bool AllReported(int devices) {
        const auto table = engine_->GetManageApSnapshot();
        for (int i = 0; i < devices; ++i) {
            const auto it = std::find_if(table.begin(), table.end(),
                                         [&](const auto& e) { return e.mac == DeviceMac(i); });
            if (it == table.end() || it->state != kApStateReported) return false;
        }
        return true;
    }

    // The trace records of one kind: sent ("tx") or received ("rx") by the simulator.
    static std::vector<testlab::TraceRecord> Select(const std::vector<testlab::TraceRecord>& all,
                                                    const std::string& dir, int type,
                                                    const std::string& mac = "") {
        std::vector<testlab::TraceRecord> out;
        for (const auto& r : all) {
            if (r.dir == dir && r.type == type && (mac.empty() || r.mac == mac)) out.push_back(r);
        }
        return out;
    }

    void Ip(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"ip"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(lab_.Run("pc", argv), 0) << testing::PrintToString(args);
    }
};

}  // namespace

TEST_F(EngineFaultLab, ThirtyPercentLossStillConfiguresAll200DevicesWithinOneSearch) {
    constexpr int kDevices = 200;
    StartSim({"--count", std::to_string(kDevices), "--fault", "drop=0.3", "--seed", "16"});
    StartEngine(EngineTiming{});  // the program's resends (3, 2 s apart) and ageing
    int all_at = -1;
    RunSearch([&](int tick) {
        if (all_at < 0 && AllReported(kDevices)) all_at = tick;
        return true;
    });
    // At the end of the one search, with no grace: every device reported and stored.
    EXPECT_TRUE(AllReported(kDevices)) << ReportedCount() << " of " << kDevices;
    EXPECT_EQ(OnlineCount(), kDevices);
    for (int i = 0; i < kDevices; ++i) ExpectConfigured(i, DeviceIp(i));
    std::printf("all %d devices configured by second %d of the search\n", kDevices, all_at);

    // The loss was real: of the broadcasts every device heard, about 30 % went unanswered.
    const auto trace = lab_.ReadTrace();
    const auto broadcasts = Select(trace, "rx", VALTO_APDiscoverRequest, "00:00:00:00:00:00");
    const auto answers = Select(trace, "tx", VALTO_APDiscoverRequest);
    ASSERT_EQ(broadcasts.size(), 10u);  // at 0, 3, ... 27 s
    const double share = double(answers.size()) / double(broadcasts.size() * kDevices);
    EXPECT_GT(share, 0.62);
    EXPECT_LT(share, 0.78);
    // Configuration requests were lost and resent: about 1 / 0.7 of them for every device.
    EXPECT_GT(Select(trace, "rx", VALTO_APConfigRequest).size(), size_t(kDevices) * 6 / 5);
}

TEST_F(EngineFaultLab, SixtyThousandMalformedDatagramsDuringASearchLeaveEveryDeviceFound) {
    constexpr int kDevices = 20;
    constexpr int kFlood = 60000;
    StartSim({"--count", std::to_string(kDevices), "--heartbeat", "1000"});
    StartEngine(EngineTiming{});

    // From the device side, to every receiving port: random bytes; a valid magic with a length
    // that lies either way; headers cut short; datagrams beyond the largest one (up to the
    // largest UDP datagram). Bounded in count and in time.
    std::atomic<int> sent{0};
    std::atomic<int> acceptable{0};  // of those, datagrams a receive thread may queue
    std::atomic<bool> flood_over{false};
    const auto before = engine_->GetQueueStats();
    double flood_end = 0;
    std::thread flood([&] {
        testlab::NetnsScope dev(lab_.devNs());
        testlab::UdpPeer peer;
        if (!dev.ok() || !peer.Bind("198.51.100.2", 0)) {
            flood_over = true;
            return;
        }
        std::mt19937 dice(4242);
        auto byte = [&] { return static_cast<uint8_t>(dice()); };
        const uint16_t ports[] = {kDiscoverRecvPort, kHeartbeatPort, kConfigPort};
        const size_t giant[] = {1473, 1500, 2048, 9000, 32768, 65507};
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < kFlood && Clock::now() < deadline; ++i) {
            std::vector<uint8_t> d;
            const uint16_t port = ports[i % 3];
            const uint16_t type = port == kDiscoverRecvPort ? 1
                                  : port == kHeartbeatPort  ? 15
                                                            : 1 + dice() % 19;
            char mac[18];
            std::snprintf(mac, sizeof mac, "02:00:00:00:bb:%02x", 1 + (i / 3) % 8);
            switch ((i / 3) % 4) {
                case 0:  // random bytes
                    d.resize(dice() % 1473);
                    for (auto& b : d) b = byte();
                    break;
                case 1: {  // a valid header whose length lies
                    std::vector<uint8_t> payload(dice() % 1457);
                    for (auto& b : payload) b = byte();
                    d = DeviceDatagram(type, mac, payload, static_cast<int>(dice() % 65536));
                    break;
                }
                case 2:  // a header cut short
                    d = DeviceDatagram(type, mac, {});
                    d.resize(dice() % 16);
                    break;
                case 3: {  // too large, with a valid header in front
                    const size_t n = giant[dice() % std::size(giant)];
                    d = DeviceDatagram(type, mac, std::vector<uint8_t>(n - 16, 0x5a));
                    break;
                }
            }
            if (!peer.SendTo(kPcIp, port, d)) continue;
            ++sent;
            const auto h = ParseHeader(d);
            if (h && d.size() <= kMaxDatagramSize &&
                (port == kConfigPort || h->msg_type == (port == kHeartbeatPort ? 15 : 1))) {
                ++acceptable;
            }
            if (i % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        flood_end = WallNow();
        flood_over = true;
    });

    int all_at = -1;
    const double search_start = WallNow();
    RunSearch([&](int tick) {
        EXPECT_TRUE(engine_->IsRunning());
        if (all_at < 0 && flood_over && AllReported(kDevices)) all_at = tick;
        return true;
    });
    flood.join();
    ASSERT_EQ(sent.load(), kFlood);
    // The flood reached the engine, and only what may be queued was: at most the acceptable
    // part of it besides what the devices sent.
    const auto after = engine_->GetQueueStats();
    const uint64_t accepted = after.accepted_discover + after.accepted_heartbeat +
                              after.accepted_config - before.accepted_discover -
                              before.accepted_heartbeat - before.accepted_config;
    size_t from_devices = 0;
    for (const auto& r : lab_.ReadTrace()) from_devices += r.dir == "tx";
    std::printf("flood: %d sent, %d acceptable; engine accepted %llu (devices sent %zu)\n",
                sent.load(), acceptable.load(), static_cast<unsigned long long>(accepted),
                from_devices);
    EXPECT_GE(accepted, uint64_t(acceptable) / 2);
    EXPECT_LE(accepted, uint64_t(acceptable) + from_devices);
    EXPECT_TRUE(engine_->IsRunning());
    EXPECT_TRUE(AllReported(kDevices)) << ReportedCount();
    for (int i = 0; i < kDevices; ++i) ExpectConfigured(i, DeviceIp(i));
    std::printf("flood over after %.1f s; all devices reported at second %d\n",
                flood_end - search_start, all_at);

    // Handled normally afterwards: heartbeats are acknowledged and a request is answered.
    ASSERT_TRUE(engine_->SendPacketMutilcast(DeviceIp(3), VALTO_APTimeRebootRequest, kReboot, 4,
                                             DeviceMac(3), true));
    ASSERT_TRUE(WaitFor(5000, [&] {
        return !Select(lab_.ReadTrace(), "tx", VALTO_APTimeRebootRequest, DeviceMac(3)).empty();
    }));
    const auto trace = lab_.ReadTrace();
    for (int i = 0; i < kDevices; ++i) {
        int acks_after = 0;
        for (const auto& r : Select(trace, "rx", VALTO_APHeartbeat, DeviceMac(i))) {
            acks_after += r.time > flood_end;
        }
        EXPECT_GE(acks_after, 3) << DeviceMac(i);
    }
}

TEST_F(EngineFaultLab, PcAddressChangedDuringASearchIsTakenUpAndDevicesStay) {
    constexpr int kDevices = 5;
    constexpr char kNewIp[] = "198.51.100.77";
    StartSim({"--count", std::to_string(kDevices), "--heartbeat", "1000"});
    StartEngine(EngineTiming{});
    double changed = 0;
    int least_online = kDevices;
    RunSearch([&](int tick) {
        if (tick >= 3) least_online = std::min(least_online, OnlineCount());
        if (tick == 7) {
            // Renumbered as by a new DHCP lease: the old address goes, a new one comes.
            EXPECT_EQ(OnlineCount(), kDevices);
            changed = WallNow();
            Ip({"addr", "del", std::string(kPcIp) + "/24", "dev", "pc0"});
            Ip({"addr", "add", std::string(kNewIp) + "/24", "dev", "pc0"});
        }
        return true;
    });
    ASSERT_GT(changed, 0);
    // The adapters are read again with the next broadcast: only the new address is used.
    const auto local = engine_->GetLocalAddressSnapshot();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_STREQ(local[0].address.ip, kNewIp);
    // The devices never left, and they follow the PC to its new address.
    EXPECT_EQ(least_online, kDevices);
    EXPECT_TRUE(AllReported(kDevices));
    const auto trace = lab_.ReadTrace();
    bool broadcast_from_new = false;
    for (const auto& r : Select(trace, "rx", VALTO_APDiscoverRequest, "00:00:00:00:00:00")) {
        if (r.time > changed) {
            EXPECT_EQ(r.from, std::string(kNewIp) + ":9786");
            broadcast_from_new = true;
        }
    }
    EXPECT_TRUE(broadcast_from_new);
    for (int i = 0; i < kDevices; ++i) {
        SCOPED_TRACE(DeviceMac(i));
        int beats_to_new = 0, acks_from_new = 0;
        for (const auto& r : Select(trace, "tx", VALTO_APHeartbeat, DeviceMac(i))) {
            beats_to_new += r.to == std::string(kNewIp) + ":9787";
        }
        for (const auto& r : Select(trace, "rx", VALTO_APHeartbeat, DeviceMac(i))) {
            acks_from_new += r.from == std::string(kNewIp) + ":9787";
        }
        EXPECT_GE(beats_to_new, 5);
        EXPECT_GE(acks_from_new, 5);
        ExpectConfigured(i, DeviceIp(i));
    }
    // Requests go out from the new address and are answered there.
    ASSERT_TRUE(engine_->SendPacketMutilcast(DeviceIp(1), VALTO_APTimeRebootRequest, kReboot, 4,
                                             DeviceMac(1), true));
    EXPECT_TRUE(WaitFor(5000, [&] {
        for (const auto& r :
             Select(lab_.ReadTrace(), "tx", VALTO_APTimeRebootRequest, DeviceMac(1))) {
            if (r.to == std::string(kNewIp) + ":9788") return true;
        }
        return false;
    }));
}

TEST_F(EngineFaultLab, LinkDownAndUpAgain) {
    constexpr int kDevices = 5;
    StartSim({"--count", std::to_string(kDevices), "--heartbeat", "500"});
    EngineTiming t;  // the program's resends; ageing every second (10 s scaled down)
    t.heartbeat_check_period = 1000;
    const double p = t.heartbeat_check_period / 1000.0;
    StartEngine(t);
    RunSearch([&](int) { return !AllReported(kDevices); });
    ASSERT_TRUE(AllReported(kDevices));

    // A flap shorter than a device's life: nobody leaves, and the sockets work on after it.
    int least_online = kDevices;
    Ip({"link", "set", "pc0", "down"});
    const auto flap_end = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < flap_end) {
        least_online = std::min(least_online, OnlineCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Ip({"link", "set", "pc0", "up"});
    const double up = WallNow();
    for (int n = 0; n < 4 * 20; ++n) {  // four ageing periods
        least_online = std::min(least_online, OnlineCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(least_online, kDevices);
    EXPECT_TRUE(AllReported(kDevices));
    auto acked_since = [&](double since) {
        const auto trace = lab_.ReadTrace();
        for (int i = 0; i < kDevices; ++i) {
            bool acked = false;
            for (const auto& r : Select(trace, "rx", VALTO_APHeartbeat, DeviceMac(i))) {
                acked = acked || r.time > since;
            }
            if (!acked) return false;
        }
        return true;
    };
    EXPECT_TRUE(acked_since(up));

    // A long outage: the devices leave by the heartbeat rules, 3 to 4 periods after their last
    // heartbeat, and a search meanwhile finds no adapter to use.
    Ip({"link", "set", "pc0", "down"});
    const double down = WallNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>((3 * p - 1) * 1000)));
    EXPECT_EQ(OnlineCount(), kDevices) << "left before three periods without a heartbeat";
    EXPECT_TRUE(WaitFor(static_cast<int>((p + 3) * 1000), [&] { return OnlineCount() == 0; }))
        << OnlineCount() << " still online " << WallNow() - down << " s after the link went";
    EXPECT_TRUE(engine_->GetManageApSnapshot().empty());
    CEngineLink link(*engine_);
    StartSearch(link);
    EXPECT_TRUE(engine_->GetLocalAddressSnapshot().empty());
    EXPECT_TRUE(engine_->IsRunning());

    // The link comes back: the next search finds and configures every device again.
    Ip({"link", "set", "pc0", "up"});
    const double back = WallNow();
    RunSearch([&](int) { return !AllReported(kDevices); });
    EXPECT_TRUE(AllReported(kDevices));
    for (int i = 0; i < kDevices; ++i) ExpectConfigured(i, DeviceIp(i));
    ASSERT_EQ(engine_->GetLocalAddressSnapshot().size(), 1u);
    EXPECT_STREQ(engine_->GetLocalAddressSnapshot()[0].address.ip, kPcIp);
    EXPECT_TRUE(WaitFor(3000, [&] { return acked_since(back); }));
}

TEST_F(EngineFaultLab, HeartbeatFloodFromOneDeviceLosesNothingOfTheOthers) {
    constexpr int kDevices = 10;
    constexpr int kFloodPerSecond = 40000;
    StartSim({"--count", std::to_string(kDevices), "--heartbeat", "500", "--fault",
              "hb_flood=" + std::to_string(kFloodPerSecond) + "@0"});
    EngineTiming t;  // the program's resends; ageing every second (10 s scaled down)
    t.heartbeat_check_period = 1000;
    StartEngine(t);
    RunSearch([&](int) { return !AllReported(kDevices); });
    ASSERT_TRUE(AllReported(kDevices));

    // Ten seconds of flood: ten ageing passes in which a lost run of heartbeats shows.
    const auto start_stats = engine_->GetQueueStats();
    std::size_t deepest = 0;
    int least_online = kDevices;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        const auto s = engine_->GetQueueStats();
        deepest = std::max(deepest, s.heartbeat);
        least_online = std::min(least_online, OnlineCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(store_.GetApStatus(DeviceMac(0)), 1);
    lab_.StopSimulator();  // what it traced so far is what it sent and received
    ASSERT_TRUE(WaitFor(5000, [&] { return engine_->GetQueueStats().heartbeat == 0; }));
    const auto stats = engine_->GetQueueStats();
    std::printf(
        "heartbeats accepted %llu, deepest queue %zu, dropped %llu\n",
        static_cast<unsigned long long>(stats.accepted_heartbeat - start_stats.accepted_heartbeat),
        deepest, static_cast<unsigned long long>(stats.dropped - start_stats.dropped));

    EXPECT_EQ(least_online, kDevices);
    EXPECT_TRUE(engine_->IsRunning());
    const auto trace = lab_.ReadTrace();
    // Every heartbeat of every other device was acknowledged (the last may still have been on
    // its way when the simulator stopped).
    for (int i = 1; i < kDevices; ++i) {
        const auto beats = Select(trace, "tx", VALTO_APHeartbeat, DeviceMac(i)).size();
        const auto acks = Select(trace, "rx", VALTO_APHeartbeat, DeviceMac(i)).size();
        EXPECT_GE(beats, 20u) << DeviceMac(i);
        EXPECT_GE(acks + 1, beats) << DeviceMac(i);
    }
    // The flooding device was handled too: it stayed (above), acknowledged all along (not
    // every copy: heartbeats of one device that wait together count as one).
    const auto flood_beats = Select(trace, "tx", VALTO_APHeartbeat, DeviceMac(0)).size();
    const auto flood_acks = Select(trace, "rx", VALTO_APHeartbeat, DeviceMac(0)).size();
    // A simulator slowed down (by a sanitizer, a busy machine) floods less than asked.
    EXPECT_GE(flood_beats, size_t(kFloodPerSecond) * 10 / 4);
    EXPECT_GE(flood_acks, 100u);
    std::printf("flooding device: %zu heartbeats, %zu acknowledged\n", flood_beats, flood_acks);
}
