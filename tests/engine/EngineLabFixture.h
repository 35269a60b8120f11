#pragma once
// The engine on real sockets inside a private lab network: a fixture that brings up the lab,
// starts the simulator and the engine in the PC namespace, and small helpers around it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ValueTables.h"
#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tools/lab/LabFixture.h"

namespace enginelab {

using Clock = std::chrono::steady_clock;

inline double WallNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Polls `done` every 20 ms for at most `ms`.
template <class Fn>
inline bool WaitFor(int ms, Fn done) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

inline std::string DeviceIp(int i) { return "198.51.100." + std::to_string(3 + i); }
inline std::string DeviceMac(int i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:4d:57:00:00:%02x", 1 + i);
    return mac;
}

// A lab, the simulator, and an engine started inside the PC namespace. The test thread stays
// in the PC namespace for the whole test, so every engine call it makes runs there.
class EngineLab : public ::testing::Test {
  protected:
    EngineLab() : store_(CSqlManagement::kInMemoryDatabase) {}

    void StartSim(std::vector<std::string> args) {
        ASSERT_TRUE(lab_.ok()) << lab_.error();
        ASSERT_TRUE(lab_.StartSimulator(args)) << lab_.error() << lab_.simulatorOutput();
    }

    void StartEngine(EngineTiming timing = Fast()) {
        ASSERT_TRUE(lab_.ok()) << lab_.error();
        pc_ = std::make_unique<testlab::NetnsScope>(lab_.pcNs());
        ASSERT_TRUE(pc_->ok());
        EngineDeps deps;
        deps.store = &store_;
        deps.timing = timing;
        engine_ = std::make_unique<AcTransmitManage>(deps);
        ASSERT_TRUE(engine_->Init(timing.retransmission_max, timing.retransmission_interval));
    }

    void TearDown() override {
        engine_.reset();
        pc_.reset();
    }

    static EngineTiming Fast() {
        EngineTiming t;
        t.retransmission_max = 3;
        t.retransmission_interval = 300;
        t.heartbeat_check_period = 500;
        return t;
    }

    // The Search button's sequence.
    void Search() {
        engine_->UpdateCaptureDeviceList();
        engine_->ReleasePendingManageAp();
        engine_->DeletePendingManageAp();
        engine_->DeleteUnmanagedApInfo();
        engine_->SendDiscoverBroadcast();
    }

    int OnlineCount() {
        std::vector<ap_info_stu> list;
        int pages = 0, online = 0;
        store_.QueryApList(0, list, pages, online, 100000, 1, true, "");
        return online;
    }

    std::vector<testlab::TraceRecord> Received(int type, const std::string& mac = "") {
        std::vector<testlab::TraceRecord> out;
        for (auto& r : lab_.ReadTrace()) {
            if (r.dir == "rx" && r.type == type && (mac.empty() || r.mac == mac)) {
                out.push_back(r);
            }
        }
        return out;
    }

    testlab::Lab lab_;
    CSqlManagement store_;
    std::unique_ptr<testlab::NetnsScope> pc_;
    std::unique_ptr<AcTransmitManage> engine_;
};

// A device-side datagram: header with the device's MAC and type 14, then the payload.
inline std::vector<uint8_t> DeviceDatagram(uint16_t type, const std::string& mac,
                                           const std::vector<uint8_t>& payload, int data_len = -1) {
    std::vector<uint8_t> d(16, 0);
    datagram_header h = MakeHeader(type, MacTextToBytes(mac), 0, false);
    h.ap_type = 14;
    h.data_len = static_cast<uint16_t>(data_len < 0 ? payload.size() : data_len);
    std::memcpy(d.data(), &h, 16);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// Runs `body` on a thread that lives in the device namespace.
template <class Fn>
inline void OnDeviceSide(const testlab::Lab& lab, Fn body) {
    std::thread t([&] {
        testlab::NetnsScope dev(lab.devNs());
        if (dev.ok()) body();
    });
    t.join();
}

}  // namespace enginelab
