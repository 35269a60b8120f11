// Shutting down while a page worker is inside a send: the sockets close only after it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "tests/engine/EngineTestUtil.h"

using namespace enginetest;

namespace {

// Holds every send until released.
class HeldSender : public CDatagramSender {
  public:
    bool Send(const OutgoingDatagram&) override {
        std::unique_lock<std::mutex> lock(lock_);
        inside_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return released_; });
        return true;
    }
    void WaitUntilInside() {
        std::unique_lock<std::mutex> lock(lock_);
        cv_.wait(lock, [this] { return inside_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(lock_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool inside_ = false;
    bool released_ = false;
};

TEST(EngineClose, WaitsForASendInProgressBeforeClosingTheSockets) {
    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    HeldSender sender;
    FakeAdapters adapters;
    adapters.adapters.push_back(
        {"pc0", {0x02, 0, 0, 0, 0, 0x01}, {{"198.51.100.1", "255.255.255.0"}}, 7});
    FakeCapture capture;
    EngineDeps deps;
    deps.store = &store;
    deps.sender = &sender;
    deps.adapters = &adapters;
    deps.capture = &capture;
    AcTransmitManage engine(deps);
    std::vector<local_adapter_info> list;
    engine.GetLocalAdapterList(list);

    // A page worker's send, held inside the sender.
    auto send = std::async(std::launch::async, [&] {
        return engine.SendPacketMutilcast("198.51.100.9", VALTO_APRebootRequest, nullptr, 0,
                                          "02:00:00:00:00:09", false);
    });
    sender.WaitUntilInside();
    auto shutdown = std::async(std::launch::async, [&] { engine.Shutdown(); });
    // While the send is held, the sockets must stay open: shutdown cannot have finished.
    EXPECT_EQ(shutdown.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    sender.Release();
    EXPECT_TRUE(send.get());
    shutdown.get();
    EXPECT_FALSE(engine.IsRunning());
}

}  // namespace
