// The firmware upgrade's rules: what is refused, what each device gets, and the two phases on
// an injected clock (a run of minutes takes no real time).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "actions/FirmwareUpgrade.h"
#include "common/ValueTables.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Targets gives the i-th entry an address ending in 10+i and a MAC ending in 10+i, so entries stay
// distinct and an index can be read back from either; for example, types {14, 6} give .10 and .11.
std::vector<UpgradeTarget> Targets(const std::vector<int>& types) {
    std::vector<UpgradeTarget> out;
    for (std::size_t i = 0; i < types.size(); ++i)
        out.push_back({"198.51.100." + std::to_string(10 + i),
                       "00:1a:2b:00:00:" + std::to_string(10 + i), types[i]});
    return out;
}

// The cases sit on both limits: 0 and 11 are refused with different texts, 1 and 10 pass with an
// empty refusal, and 40 shows the upper text holds well past the edge.
TEST(UpgradeSelection, AtLeastOneAndAtMostTen) {
    const struct {
        std::size_t count;
        const char* refusal;
    } cases[] = {{0, "Please select the devices!"},
                 {1, ""},
                 {10, ""},
                 {11, "Maximum selection of 10 devices!"},
                 {40, "Maximum selection of 10 devices!"}};
    for (const auto& c : cases) EXPECT_EQ(CheckUpgradeSelection(c.count), c.refusal) << c.count;
}

// With types {14, 6, 14, 10, 6}, the list keeps each type once, in first-seen order (14, 6, 10).
// The batch for 6 is targets 1 and 4, in target order. A type that no target has gives an empty
// batch.
TEST(UpgradeSelection, TypesOnceInOrderOfFirstAppearanceAndTheBatchOfOne) {
    const auto targets = Targets({14, 6, 14, 10, 6});
    const auto items = UpgradeTypeList(targets);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].ap_type, 14);
    EXPECT_EQ(items[1].ap_type, 6);
    EXPECT_EQ(items[2].ap_type, 10);
    EXPECT_EQ(items[0].model, GetApTypeText(14));

    const auto batch = UpgradeBatch(targets, 6);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].mac, targets[1].mac);
    EXPECT_EQ(batch[1].mac, targets[4].mac);
    EXPECT_THAT(UpgradeBatch(targets, 99), IsEmpty());
}

TEST(UpgradeSelection, ATypeCodeWithoutAModelIsNeverOffered) {
    // 300 and 9999 show as the first model's name; they must not be flashed with its firmware.
    const auto targets = Targets({300, 1, 9999});
    const auto items = UpgradeTypeList(targets);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ap_type, 1);
    EXPECT_EQ(UpgradeBatch(targets, 1).size(), 1u);
    EXPECT_THAT(UpgradeBatch(targets, 300), IsEmpty());
    // A selection made only of codes without a model offers no type at all.
    EXPECT_THAT(UpgradeTypeList(Targets({300})), IsEmpty());
}

// TempFolder makes a folder with a unique name under the system temp folder and removes it, with
// its contents, when it goes out of scope. File writes `size` bytes of 'x', so a test picks the
// file's length.
class TempFolder {
  public:
    TempFolder() {
        // mkdtemp rewrites the XXXXXX in its argument in place, which is why the pattern is held
        // in a mutable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "upgrade-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name, std::size_t size) const {
        const std::string p = path_ + "/" + name;
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The cases show that the extension is checked before the file is read. FIRMWARE.Bin and the
// folder itself do not exist as files, yet they get the extension refusal, not the unreadable one.
// Only all-lower .bin and all-upper .BIN pass the extension check.
TEST(UpgradeFile, ChecksBeforeTheQuestion) {
    TempFolder dir;
    const std::string big = dir.path() + "/big.bin";
    {
        // A sparse file one byte over what 32 bits can count.
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate to 1<<32 gives a file of 4294967296 bytes without writing any data.
        ASSERT_EQ(ftruncate(fd, off_t(1) << 32), 0);
        close(fd);
    }
    const struct {
        std::string path;
        const char* refusal;
    } cases[] = {
        {"", "Please select the upgrade file!"},
        {dir.path() + "/FIRMWARE.Bin", "Upgrade file is not .bin file!"},
        {dir.path() + "/fw.bin.txt", "Upgrade file is not .bin file!"},
        {"bin", "Upgrade file is not .bin file!"},
        {dir.File("fw.bin", 10), ""},
        {dir.File("FW.BIN", 10), ""},
        {big, "The upgrade file is too large!"},
        // An order for a file that is not there or is empty would have every device fail.
        {dir.path() + "/gone.bin", kUpgradeFileUnreadable},
        {dir.File("empty.bin", 0), kUpgradeFileUnreadable},
        {dir.path(), "Upgrade file is not .bin file!"},
    };
    // Streaming the path names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(CheckUpgradeFile(c.path), c.refusal) << c.path;
}

// The order's 268 bytes are read raw. The name starts at offset 0, zeros follow it up to offset
// 260, the name's length is the byte at 260, the next three bytes are zero, and the size is stored
// as 32-bit little-endian at 264.
TEST(UpgradeFile, OrderCarriesNameLengthAndSize) {
    TempFolder dir;
    const std::string path = dir.File("AP-2.1.7.bin", 1234567);
    const auto f = PrepareUpgradeFile(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "AP-2.1.7.bin");
    EXPECT_EQ(f->folder, dir.path() + "/");
    EXPECT_EQ(f->size, 1234567u);

    // The static_assert stops the test from compiling if the order's layout changes size, before
    // any offset below is trusted.
    static_assert(sizeof f->order == 268);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&f->order);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), "AP-2.1.7.bin");
    // Offset 12 is where "AP-2.1.7.bin" (12 characters) ends, so everything after the name up to
    // the length byte must be zero.
    for (int i = 12; i < 260; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[260], 12);
    EXPECT_EQ(bytes[261] | bytes[262] | bytes[263], 0);
    // Little-endian 1234567 = 0x0012D687.
    EXPECT_THAT(std::vector<uint8_t>(bytes + 264, bytes + 268), ElementsAre(0x87, 0xD6, 0x12, 0));

    // A file that cannot be read and a refused path give no order at all.
    EXPECT_FALSE(PrepareUpgradeFile(dir.path() + "/gone.bin"));
    // x.Bin is refused by the extension rule, so no order is built for it.
    EXPECT_FALSE(PrepareUpgradeFile(dir.path() + "/x.Bin"));
}

// ---------------------------------------------------------------------------------------------
// The run on an injected clock.

struct Sent {
    // The time on the bench clock when the send was made, so tests can place each send on the
    // timeline.
    int64_t atMs;
    uint16_t type;
    std::string ip, mac;
    std::vector<uint8_t> data;
    bool retransmit;
};

// Devices, their statuses and a clock of one-second timers that fire in time order (timers
// started earlier fire first on the same millisecond, as a real event loop does).
class UpgradeBench {
  public:
    // Every target starts at status 1. The Io callbacks record sends and read or change `status`,
    // so a test steers the devices by editing that map. The View callbacks record what the run
    // reports, together with `now`.
    explicit UpgradeBench(std::vector<UpgradeTarget> targets) {
        for (const auto& t : targets) status[t.mac] = 1;
        CFirmwareUpgrade::Io io;
        io.SendPacketMutilcast = [this](const std::string& ip, uint16_t type, const uint8_t* data,
                                        int len, const std::string& mac, bool retransmit) {
            sent.push_back(
                {now, type, ip, mac, std::vector<uint8_t>(data, data + len), retransmit});
            log.push_back("send " + std::to_string(type) + " " + mac);
            return true;
        };
        io.SendDiscoverBroadcast = [this] {
            // FlashTicks is captured at each broadcast, so a test can check which flash ticks
            // rediscover.
            broadcastsAtFlashTick.push_back(run->FlashTicks());
            log.push_back("broadcast");
        };
        io.GetApStatus = [this](const std::string& mac) { return status[mac]; };
        io.IsApUpgradeWaiting = [this](const std::string& mac) { return status[mac] == 6; };
        // Every call is logged. Only a status of 9 is moved back to 1 with true returned; any
        // other status is left as is and false is returned.
        io.ResetApUpgradeFailed = [this](const std::string& mac) {
            log.push_back("reset " + mac);
            if (status[mac] != 9) return false;
            status[mac] = 1;
            return true;
        };
        // Switching a timer on sets it due one tick from now with a fresh sequence number,
        // replacing any earlier schedule. Switching it off erases it.
        io.SetTimer = [this](int id, bool on) {
            if (on)
                timers[id] = {now + kUpgradeTickMs, order++};
            else
                timers.erase(id);
        };
        CFirmwareUpgrade::View view;
        view.PhaseStarted = [this](CFirmwareUpgrade::Phase p, int range, const char* caption) {
            phases.push_back({p, range, caption, now});
        };
        view.Progress = [this](int pos) { progress = pos; };
        view.StartRequestsSent = [this](const std::vector<std::string>& macs) {
            startRequestsAtMs = now;
            startedMacs = macs;
        };
        view.Statuses = [this](const std::vector<std::pair<std::string, int>>& s) {
            lastStatuses = s;
        };
        view.Ended = [this](CFirmwareUpgrade::End why) {
            ended = why;
            endedAtMs = now;
        };
        // The run is built last, after io and view are filled. The callbacks capture `this`, and
        // SendDiscoverBroadcast reads `run`, so the bench must outlive every call into the run.
        run = std::make_unique<CFirmwareUpgrade>(std::move(targets), io, view);
    }

    // Runs the clock to `untilMs`, calling `at(ms)` before the timers of each millisecond
    // that has something due (and at every whole second) so tests can change statuses.
    void RunUntil(int64_t untilMs, const std::function<void(int64_t)>& at = {}) {
        // Each pass jumps to the earliest timer due, or to the next whole second if `at` is given
        // and that comes sooner. The loop stops once that time is past untilMs. For example, at
        // now 3500 with a timer due at 4500 and `at` set, the next stop is 4000.
        while (true) {
            int64_t next = untilMs + 1;
            for (const auto& [id, t] : timers) next = std::min(next, t.due);
            // The next whole second strictly after now: 4000 from 3500, and 5000 from 4000.
            const int64_t second = (now / 1000 + 1) * 1000;
            if (at && second < next) next = second;
            if (next > untilMs) break;
            now = next;
            if (at) at(now);
            // Timers due now, in the order they were started.
            std::vector<std::pair<long, int>> due;
            for (const auto& [id, t] : timers)
                if (t.due == now) due.push_back({t.seq, id});
            std::sort(due.begin(), due.end());
            // Due timers fire in the order they were started. Each one's due time is advanced one
            // tick before OnTimer runs, so a timer the run leaves alone repeats, while a stop or
            // restart inside OnTimer overrides that.
            for (const auto& [seq, id] : due) {
                auto it = timers.find(id);
                // An earlier callback in this same millisecond may have stopped this timer or
                // restarted it (a new seq). Either way it is skipped rather than fired on its old
                // schedule.
                if (it == timers.end() || it->second.seq != seq) continue;
                it->second.due += kUpgradeTickMs;
                run->OnTimer(id);
            }
        }
        // The clock ends at untilMs even when nothing was due then, so the next RunUntil or direct
        // call continues from there.
        now = untilMs;
    }

    std::vector<Sent> SentOfType(uint16_t type) const {
        std::vector<Sent> out;
        for (const auto& s : sent)
            if (s.type == type) out.push_back(s);
        return out;
    }

    struct Timer {
        int64_t due;
        long seq;
    };
    struct PhaseSeen {
        CFirmwareUpgrade::Phase phase;
        int range;
        std::string caption;
        int64_t atMs;
    };
    // The bench clock in ms; `order` gives each timer start a rising sequence number for
    // tie-breaking.
    int64_t now = 0;
    long order = 0;
    std::map<int, Timer> timers;
    std::map<std::string, int> status;
    std::vector<Sent> sent;
    std::vector<std::string> log;
    std::vector<int> broadcastsAtFlashTick;
    std::vector<PhaseSeen> phases;
    // A value of -1 marks that the view never reported it.
    int progress = -1;
    int64_t startRequestsAtMs = -1;
    std::vector<std::string> startedMacs;
    std::vector<std::pair<std::string, int>> lastStatuses;
    CFirmwareUpgrade::End ended = CFirmwareUpgrade::End::None;
    int64_t endedAtMs = -1;
    std::unique_ptr<CFirmwareUpgrade> run;
};

// Order builds an order by hand for comparison. Zero-initialising leaves unused name bytes at 0,
// and strcpy needs the name to fit file_name.
upgrade_order Order(const char* name, uint32_t size) {
    upgrade_order o{};
    std::strcpy(o.file_name, name);
    o.file_name_len = uint8_t(std::strlen(name));
    o.file_size = size;
    return o;
}

// Start at 0 ms; the orders go out 3.5 s later, as the worker does once the server is up.
void StartAndOrder(UpgradeBench& b, int ap_type) {
    b.run->Start(ap_type, Order("fw.bin", 4096));
    b.RunUntil(3500);
    b.run->SendOrders();
    b.run->OrdersSent();
}

// Targets 0 and 2 are type 14, and target 1 is not touched. Target 2 starts at 9, and its reset
// returns it to 1. The log shows each reset just before its target's send of type 11, which is the
// type read back below as VALTO_APUpgradeRequest.
TEST(UpgradeRun, OnlyTheChosenTypeIsOrderedEachAfterItsReset) {
    const auto targets = Targets({14, 6, 14});
    UpgradeBench b(targets);
    b.status[targets[2].mac] = 9;  // left failed by an earlier try
    StartAndOrder(b, 14);

    ASSERT_EQ(b.run->Batch().size(), 2u);
    EXPECT_THAT(b.log, ElementsAre("reset " + targets[0].mac, "send 11 " + targets[0].mac,
                                   "reset " + targets[2].mac, "send 11 " + targets[2].mac));
    EXPECT_EQ(b.status[targets[2].mac], 1);
    const auto orders = b.SentOfType(VALTO_APUpgradeRequest);
    ASSERT_EQ(orders.size(), 2u);
    const upgrade_order expected = Order("fw.bin", 4096);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&expected);
    for (const auto& o : orders) {
        EXPECT_TRUE(o.retransmit);
        // Each order carries exactly the 268 bytes of Order("fw.bin", 4096) and is marked to be
        // resent.
        EXPECT_EQ(o.data, std::vector<uint8_t>(bytes, bytes + 268));
    }
    EXPECT_EQ(orders[0].ip, targets[0].ip);
    ASSERT_FALSE(b.phases.empty());
    EXPECT_EQ(b.phases[0].range, 120);
    EXPECT_EQ(b.phases[0].caption, "Upgrade file transfer progress");
}

// Orders go out at 3500 and the wait ticks follow at 4500, 5500 and so on. Statuses become 6 at
// 8000, and wait tick 5 at 8500 sends the start requests. Phase 2 opens at the next transfer tick,
// 9000, and both timers end up stopped.
TEST(UpgradeRun, AllWaitingAtSecondFiveStartsThenAndPhaseTwoAtTheNextTick) {
    const auto targets = Targets({6, 6, 6});
    UpgradeBench b(targets);
    StartAndOrder(b, 6);  // wait timer ticks at 4.5 s, 5.5 s, ...
    // The devices have the file 4 s after the orders (the last one just before wait tick 5).
    b.RunUntil(20000, [&](int64_t ms) {
        if (ms == 8000)
            for (const auto& t : targets) b.status[t.mac] = 6;
    });
    EXPECT_EQ(b.startRequestsAtMs, 8500);  // wait tick 5
    EXPECT_EQ(b.run->WaitTicks(), 5);
    const auto starts = b.SentOfType(VALTO_APUpgradeStartRequest);
    ASSERT_EQ(starts.size(), 3u);
    for (const auto& s : starts) {
        EXPECT_TRUE(s.data.empty());
        EXPECT_TRUE(s.retransmit);
    }
    ASSERT_EQ(b.phases.size(), 2u);
    EXPECT_EQ(b.phases[1].phase, CFirmwareUpgrade::Phase::Flash);
    EXPECT_EQ(b.phases[1].atMs, 9000);  // the next transfer tick
    EXPECT_EQ(b.phases[1].range, 130);
    EXPECT_EQ(b.phases[1].caption, "Firmware upgrading progress");
    EXPECT_FALSE(b.run->TimerRunning(CFirmwareUpgrade::kTransferTimer));
    EXPECT_FALSE(b.run->TimerRunning(CFirmwareUpgrade::kWaitTimer));
}

// No device ever reaches 6. Phase 1 runs its 120 transfer ticks to 120000. The wait gives up at
// its own 120th tick, 3500 + 120000, sending nothing. The flash phase broadcasts at flash ticks
// 123, 126 and 129, and ends Finished 130 ticks later with progress at its full range of 130.
TEST(UpgradeRun, NoAnswersStartsNobodyAndStillFlashesWithThreeRediscoveries) {
    const auto targets = Targets({6, 6});
    UpgradeBench b(targets);
    StartAndOrder(b, 6);
    b.RunUntil(400000);
    // Phase 1 ran its 120 s; the wait gave up at its own 120th tick, during phase 2.
    ASSERT_EQ(b.phases.size(), 2u);
    EXPECT_EQ(b.phases[1].atMs, 120000);
    EXPECT_EQ(b.startRequestsAtMs, 3500 + 120000);
    EXPECT_THAT(b.startedMacs, IsEmpty());
    EXPECT_THAT(b.SentOfType(VALTO_APUpgradeStartRequest), IsEmpty());
    EXPECT_THAT(b.broadcastsAtFlashTick, ElementsAre(123, 126, 129));
    EXPECT_EQ(b.ended, CFirmwareUpgrade::End::Finished);
    EXPECT_EQ(b.endedAtMs, 120000 + 130000);
    EXPECT_EQ(b.progress, 130);
    EXPECT_THAT(b.timers, IsEmpty());
}

// Both devices are at 9 by 7000. Wait tick 4 at 7500 takes the decision, and the run ends
// AllFailed at the transfer tick of 8000, with no phase 2 and no broadcast.
TEST(UpgradeRun, EveryDeviceFailedEndsAfterPhaseOne) {
    const auto targets = Targets({6, 6});
    UpgradeBench b(targets);
    StartAndOrder(b, 6);
    b.RunUntil(300000, [&](int64_t ms) {
        if (ms == 6000) b.status[targets[0].mac] = 9;
        if (ms == 7000) b.status[targets[1].mac] = 9;
    });
    EXPECT_EQ(b.startRequestsAtMs, 7500);
    EXPECT_EQ(b.ended, CFirmwareUpgrade::End::AllFailed);
    EXPECT_EQ(b.endedAtMs, 8000);
    EXPECT_EQ(b.phases.size(), 1u);  // no phase 2
    EXPECT_THAT(b.broadcastsAtFlashTick, IsEmpty());
    EXPECT_THAT(b.timers, IsEmpty());
}

// Only target 0 is at 6 when the wait decides. The status list keeps target order and includes the
// type-14 target, which still has its starting status 1.
TEST(UpgradeRun, MixedAnswersStartOnlyTheWaitingAndReportEveryTargetsStatus) {
    const auto targets = Targets({6, 6, 6, 14});
    UpgradeBench b(targets);
    StartAndOrder(b, 6);
    b.RunUntil(30000, [&](int64_t ms) {
        if (ms == 5000) {
            b.status[targets[0].mac] = 6;
            b.status[targets[1].mac] = 9;
            b.status[targets[2].mac] = 0;  // gone from the store
        }
    });
    EXPECT_THAT(b.startedMacs, ElementsAre(targets[0].mac));
    EXPECT_EQ(b.run->CurrentPhase(), CFirmwareUpgrade::Phase::Flash);
    // The status refresh covers every picked device, the other type's too.
    ASSERT_EQ(b.lastStatuses.size(), 4u);
    EXPECT_EQ(b.lastStatuses[1], std::make_pair(targets[1].mac, 9));
    EXPECT_EQ(b.lastStatuses[3], std::make_pair(targets[3].mac, 1));
}

// After Close, the run reports Closed and every timer is off. OnTimer calls made afterwards change
// neither the tick count nor the sends.
TEST(UpgradeRun, ClosingStopsEveryTimerAndLaterTicksDoNothing) {
    const auto targets = Targets({6});
    UpgradeBench b(targets);
    StartAndOrder(b, 6);
    b.RunUntil(10000);
    b.run->Close();
    EXPECT_EQ(b.ended, CFirmwareUpgrade::End::Closed);
    EXPECT_THAT(b.timers, IsEmpty());
    const std::size_t sends = b.sent.size();
    for (int id : {1000, 2000, 3000, 4000}) b.run->OnTimer(id);
    // Transfer ticks fired at 1000 through 10000 give 10, and the calls after Close add none.
    EXPECT_EQ(b.run->TransferTicks(), 10);
    EXPECT_EQ(b.sent.size(), sends);
}

}  // namespace
