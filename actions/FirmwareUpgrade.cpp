/*
 * Holds the checks run before an upgrade and the run itself, which moves between phases on timer
 * ticks. Start picks the batch of one type, resets the counters and starts the transfer and status
 * timers. After the front end sends the orders, OrdersSent starts the wait timer. The wait tick
 * sends start requests once every device has answered, or when its limit is reached, and then sets
 * answersDone_. That flag lets the next transfer tick end phase 1: the run either ends or goes on
 * to flashing, whose last tick ends the run. The running_ flags mirror the front end's timers, so
 * a tick that was already queued when its timer stopped is dropped.
 */
#include "actions/FirmwareUpgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "common/ValueTables.h"
#include "platform/Log.h"
#include "protocol/Payloads.h"

namespace {

// The size of a regular file that can be opened for reading; nothing otherwise.
std::optional<uint64_t> ReadableSize(const std::string& path) {
    // Reading the size with fstat on the descriptor that was just opened checks readability and
    // size on the same file; S_ISREG refuses directories and devices even when they open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!ok) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

// Gives each timer id its index in running_; -1 for any other id makes Run ignore the id and
// TimerRunning report false.
int TimerSlot(int timerId) {
    switch (timerId) {
        case CFirmwareUpgrade::kTransferTimer:
            return 0;
        case CFirmwareUpgrade::kFlashTimer:
            return 1;
        case CFirmwareUpgrade::kWaitTimer:
            return 2;
        case CFirmwareUpgrade::kStatusTimer:
            return 3;
        default:
            return -1;
    }
}

}  // namespace

std::string CheckUpgradeSelection(std::size_t count) {
    if (count == 0) return "Please select the devices!";
    // Exactly ten devices still pass; eleven are refused.
    if (count > kMaxUpgradeDevices) return "Maximum selection of 10 devices!";
    return {};
}

std::vector<UpgradeTypeItem> UpgradeTypeList(const std::vector<UpgradeTarget>& targets) {
    std::vector<UpgradeTypeItem> items;
    for (const UpgradeTarget& t : targets) {
        // A code without a model has no firmware of its own: it is never offered.
        if (!IsKnownApType(t.ap_type)) continue;
        const std::string& model = GetApTypeText(t.ap_type);
        // Types are told apart by model text, so two codes sharing one model name give a single
        // entry with the first code met.
        const bool seen = std::any_of(items.begin(), items.end(),
                                      [&](const UpgradeTypeItem& i) { return i.model == model; });
        if (!seen) items.push_back({t.ap_type, model});
    }
    return items;
}

std::vector<UpgradeTarget> UpgradeBatch(const std::vector<UpgradeTarget>& targets, int ap_type) {
    std::vector<UpgradeTarget> batch;
    for (const UpgradeTarget& t : targets)
        if (t.ap_type == ap_type && IsKnownApType(t.ap_type)) batch.push_back(t);
    return batch;
}

std::string CheckUpgradeFile(const std::string& path) {
    if (path.empty()) return "Please select the upgrade file!";
    // For "/fw/a.bin" the tail is ".bin"; a path under four bytes gets an empty tail and is
    // refused, and so is ".Bin".
    const std::string_view tail =
        path.size() >= 4 ? std::string_view(path).substr(path.size() - 4) : std::string_view();
    if (tail != ".bin" && tail != ".BIN") return "Upgrade file is not .bin file!";
    // The order carries the size in 32 bits: a bigger file would be announced with a wrong
    // size and every device would fail on it.
    const auto size = ReadableSize(path);
    // The size limit is checked before emptiness, so a readable file over 4 GiB gets the too-large
    // message rather than the unreadable one.
    if (size && *size > std::numeric_limits<uint32_t>::max())
        return "The upgrade file is too large!";
    // An order for a file that is not there, or empty, would have every device fail.
    if (!size || *size == 0) return kUpgradeFileUnreadable;
    return {};
}

std::optional<UpgradeFile> PrepareUpgradeFile(const std::string& path) {
    if (!CheckUpgradeFile(path).empty()) return std::nullopt;
    UpgradeFile f;
    f.path = path;
    const std::size_t slash = path.find_last_of('/');
    // For "/opt/fw/a.bin" this gives name "a.bin" and folder "/opt/fw/"; a bare "a.bin" gets
    // folder "./".
    f.name = slash == std::string::npos ? path : path.substr(slash + 1);
    f.folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    f.size = ReadableSize(path).value_or(0);
    const auto order = BuildUpgradeOrder(f.name, f.size);
    if (!order) return std::nullopt;  // a name over 255 bytes: no file system makes one
    f.order = *order;
    return f;
}

CFirmwareUpgrade::CFirmwareUpgrade(std::vector<UpgradeTarget> targets, Io io, View view)
    : targets_(std::move(targets)), io_(std::move(io)), view_(std::move(view)) {}

bool CFirmwareUpgrade::TimerRunning(int timerId) const {
    const int slot = TimerSlot(timerId);
    return slot >= 0 && running_[slot];
}

void CFirmwareUpgrade::Run(int timerId, bool run) {
    const int slot = TimerSlot(timerId);
    if (slot < 0) return;
    running_[slot] = run;
    // running_ changes even without SetTimer, so a caller with no real timers can still drive the
    // run through OnTimer.
    if (io_.SetTimer) io_.SetTimer(timerId, run);
}

void CFirmwareUpgrade::Start(int ap_type, const upgrade_order& order) {
    batch_ = UpgradeBatch(targets_, ap_type);
    order_ = order;
    transferTicks_ = waitTicks_ = flashTicks_ = 0;
    rediscoveriesLeft_ = kUpgradeRediscoveries;
    answersDone_ = false;
    end_ = End::None;
    phase_ = Phase::Transfer;
    WRITE_LOG_INFO("upgrade of %zu device(s) of type %d", batch_.size(), ap_type);
    if (view_.PhaseStarted)
        view_.PhaseStarted(phase_, kUpgradeTransferLimit, "Upgrade file transfer progress");
    Run(kTransferTimer, true);
    Run(kStatusTimer, true);
}

void CFirmwareUpgrade::SendOrders() const {
    if (!io_.SendPacketMutilcast) return;
    // The order goes out as the raw bytes of the struct, sizeof order_ long.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&order_);
    for (const UpgradeTarget& t : batch_) {
        // A device left in "Upgrade fail" by an earlier try counts as online again.
        if (io_.ResetApUpgradeFailed) io_.ResetApUpgradeFailed(t.mac);
        io_.SendPacketMutilcast(t.ip, VALTO_APUpgradeRequest, bytes, int(sizeof order_), t.mac,
                                true);
    }
}

void CFirmwareUpgrade::OrdersSent() {
    // Once the start requests are out, a late call does nothing, so they are never sent twice.
    if (phase_ == Phase::Ended || phase_ == Phase::Idle || answersDone_) return;
    Run(kWaitTimer, false);
    waitTicks_ = 0;
    Run(kWaitTimer, true);
}

void CFirmwareUpgrade::OnTimer(int timerId) {
    if (!TimerRunning(timerId)) return;  // a tick already queued when its timer stopped
    switch (timerId) {
        case kTransferTimer:
            OnTransferTick();
            break;
        case kFlashTimer:
            OnFlashTick();
            break;
        case kWaitTimer:
            OnWaitTick();
            break;
        case kStatusTimer:
            OnStatusTick();
            break;
        default:
            break;
    }
}

bool CFirmwareUpgrade::AllBatch(const std::function<bool(int status)>& test) const {
    return std::all_of(batch_.begin(), batch_.end(), [&](const UpgradeTarget& t) {
        // With no GetApStatus each device counts as offline; an empty batch passes any test.
        return test(io_.GetApStatus ? io_.GetApStatus(t.mac) : kStatusOffline);
    });
}

void CFirmwareUpgrade::OnWaitTick() {
    ++waitTicks_;
    // Offline counts as an answer, so a device that has vanished does not hold the wait for the
    // full 120 ticks.
    const bool answered = AllBatch([](int s) {
        return s == kStatusOffline || s == kStatusUpgradeWait || s == kStatusUpgradeSuccess ||
               s == kStatusUpgradeFail;
    });
    // When every device has answered by tick 5, the start requests go out at tick 5; otherwise
    // they go out at tick 120 whatever the answers.
    if (waitTicks_ < kUpgradeWaitLimit && !answered) return;
    Run(kWaitTimer, false);
    std::vector<std::string> started;
    for (const UpgradeTarget& t : batch_) {
        // Only devices that report waiting get a start request; the rest are left as they are.
        if (!io_.IsApUpgradeWaiting || !io_.IsApUpgradeWaiting(t.mac)) continue;
        if (io_.SendPacketMutilcast)
            io_.SendPacketMutilcast(t.ip, VALTO_APUpgradeStartRequest, nullptr, 0, t.mac, true);
        started.push_back(t.mac);
    }
    WRITE_LOG_INFO("upgrade start requests to %zu device(s) after %d s", started.size(),
                   waitTicks_);
    answersDone_ = true;
    if (view_.StartRequestsSent) view_.StartRequestsSent(started);
}

void CFirmwareUpgrade::OnTransferTick() {
    ++transferTicks_;
    // Progress moves only while answers are outstanding; the tick after answersDone_ is set ends
    // phase 1 early.
    if (transferTicks_ < kUpgradeTransferLimit && !answersDone_) {
        if (view_.Progress) view_.Progress(transferTicks_);
        return;
    }
    Run(kTransferTimer, false);
    // An empty batch also passes this test and ends as AllFailed.
    if (AllBatch([](int s) { return s == kStatusUpgradeFail; })) {
        // Nothing fetched the file: there is nothing to flash.
        Finish(End::AllFailed);
        return;
    }
    flashTicks_ = 0;
    rediscoveriesLeft_ = kUpgradeRediscoveries;
    phase_ = Phase::Flash;
    if (view_.PhaseStarted)
        view_.PhaseStarted(phase_, kUpgradeFlashLimit, "Firmware upgrading progress");
    Run(kFlashTimer, true);
}

void CFirmwareUpgrade::OnFlashTick() {
    const int t = flashTicks_;
    // With n rounds left the broadcast goes out when t + 3n is the limit + 2: ticks 123, 126
    // and 129 of 130, so the devices are searched for as they come back.
    if (rediscoveriesLeft_ > 0 && t + 3 * rediscoveriesLeft_ == kUpgradeFlashLimit + 2) {
        --rediscoveriesLeft_;
        if (io_.SendDiscoverBroadcast) io_.SendDiscoverBroadcast();
    }
    // Progress shows 1 to 130, and the run finishes on the tick that reaches the limit.
    ++flashTicks_;
    if (view_.Progress) view_.Progress(flashTicks_);
    if (flashTicks_ >= kUpgradeFlashLimit) Finish(End::Finished);
}

void CFirmwareUpgrade::OnStatusTick() {
    if (!view_.Statuses) return;
    std::vector<std::pair<std::string, int>> statuses;
    // The statuses cover every target, including those outside the batch, so devices of other
    // types are still shown.
    for (const UpgradeTarget& t : targets_)
        statuses.emplace_back(t.mac, io_.GetApStatus ? io_.GetApStatus(t.mac) : kStatusOffline);
    view_.Statuses(statuses);
}

void CFirmwareUpgrade::Close() {
    // Close after the end does nothing, so Ended is reported once only.
    if (phase_ == Phase::Ended) return;
    Finish(End::Closed);
}

void CFirmwareUpgrade::Finish(End why) {
    // SetTimer is called only for timers still running.
    for (int id : {kTransferTimer, kFlashTimer, kWaitTimer, kStatusTimer})
        if (TimerRunning(id)) Run(id, false);
    phase_ = Phase::Ended;
    end_ = why;
    WRITE_LOG_INFO("upgrade ended (%d)", static_cast<int>(why));
    if (view_.Ended) view_.Ended(why);
}
