#pragma once
// Firmware upgrade of up to ten devices of one type, for the upgrade dialog and merrowin-cli:
// the checks before anything is sent, the order the devices get, and the two phases.
//
// Phase 1 (transfer): the devices of the chosen type are ordered to fetch the file; once every
// one of them has answered (or 120 s have passed waiting) those waiting get the start request.
// Phase 2 (flashing): 130 s with discovery broadcasts on its ticks 123, 126 and 129 so the
// devices are found again when they come back. When every device failed in phase 1 there is
// nothing to flash and the run ends there.
//
// Time is injected: the run owns four one-second timers (transfer, flash, wait, status) that
// the front end starts and stops when asked and whose ticks it hands back through OnTimer.
// Everything but SendOrders runs on the front end's one thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/wire.h"

inline constexpr int kMaxUpgradeDevices = 10;
inline constexpr int kUpgradeTransferLimit = 120;  // phase-1 ticks
inline constexpr int kUpgradeWaitLimit = 120;      // ticks spent waiting for the answers
inline constexpr int kUpgradeFlashLimit = 130;     // phase-2 ticks
inline constexpr int kUpgradeRediscoveries = 3;
inline constexpr int kUpgradeTickMs = 1000;

// One picked device, as the list page hands it over.
struct UpgradeTarget {
    std::string ip;
    std::string mac;
    int ap_type = 0;
};

// One entry of the type choice: a type code and its model name.
struct UpgradeTypeItem {
    int ap_type = 0;
    std::string model;
};

// The refusal for a selection of `count` devices (an English message text), empty when the
// selection may go on to the dialog.
std::string CheckUpgradeSelection(std::size_t count);

// Each type of the targets once, in the order of first appearance.
std::vector<UpgradeTypeItem> UpgradeTypeList(const std::vector<UpgradeTarget>& targets);

// The targets of one type, in their order.
std::vector<UpgradeTarget> UpgradeBatch(const std::vector<UpgradeTarget>& targets, int ap_type);

// The firmware file as the devices are told about it.
struct UpgradeFile {
    std::string path;
    std::string name;    // without folder
    std::string folder;  // the folder the file server serves, ending in '/'
    uint64_t size = 0;   // 0 when the file cannot be read
    upgrade_order order{};
};

// The checks of the file path before the user is asked to confirm, in order: a path at all,
// the ".bin" or ".BIN" ending (exact case), a size the order can carry. The first refusal as
// an English message text; empty when the path may be used.
std::string CheckUpgradeFile(const std::string& path);
inline constexpr const char* kUpgradeFileUnreadable =
    "The upgrade file cannot be read or is empty!";
inline constexpr const char* kNoUpgradeableType =
    "None of the selected devices can be upgraded: their type is unknown!";

// The order for `path`: name and folder split, the size read (0 when the file cannot be
// opened). Nothing for a path that CheckUpgradeFile refuses.
std::optional<UpgradeFile> PrepareUpgradeFile(const std::string& path);

class CFirmwareUpgrade {
  public:
    enum TimerId {
        kTransferTimer = 1000,
        kFlashTimer = 2000,
        kWaitTimer = 3000,
        kStatusTimer = 4000
    };
    enum class Phase { Idle, Transfer, Flash, Ended };
    enum class End { None, AllFailed, Finished, Closed };

    struct Io {
        std::function<bool(const std::string& ip, uint16_t msg_type, const uint8_t* data, int len,
                           const std::string& mac, bool retransmit)>
            SendPacketMutilcast;
        std::function<void()> SendDiscoverBroadcast;
        std::function<int(const std::string& mac)> GetApStatus;
        std::function<bool(const std::string& mac)> IsApUpgradeWaiting;
        std::function<bool(const std::string& mac)> ResetApUpgradeFailed;
        // Starts (run) or stops one of the four timers; a started timer ticks every second.
        std::function<void(int timerId, bool run)> SetTimer;
    };

    // What the front end shows.
    struct View {
        // A phase began: the bar's range and the caption (English source text).
        std::function<void(Phase phase, int range, const char* caption)> PhaseStarted;
        std::function<void(int position)> Progress;
        // The start requests went out, to these devices (possibly none).
        std::function<void(const std::vector<std::string>& macs)> StartRequestsSent;
        // Every target's status (status timer), in target order.
        std::function<void(const std::vector<std::pair<std::string, int>>& statuses)> Statuses;
        // The run is over; every timer is stopped.
        std::function<void(End why)> Ended;
    };

    CFirmwareUpgrade(std::vector<UpgradeTarget> targets, Io io, View view = {});

    // Begins phase 1 for the devices of `ap_type` with `order`: range 0 to 120, caption
    // "Upgrade file transfer progress", transfer and status timers started. The front end then
    // starts the file server and, once it is up, calls SendOrders and OrdersSent.
    void Start(int ap_type, const upgrade_order& order);

    // Resets a failed device and sends each device of the batch its order (resent by the engine
    // until answered). Only reads what Start fixed, so a worker thread may call it.
    void SendOrders() const;
    // Starts waiting for the devices' answers (the wait timer, from 0).
    void OrdersSent();

    // One tick of a timer.
    void OnTimer(int timerId);

    // The close button: every timer stops and the run ends.
    void Close();

    const std::vector<UpgradeTarget>& Targets() const { return targets_; }
    const std::vector<UpgradeTarget>& Batch() const { return batch_; }
    const upgrade_order& Order() const { return order_; }
    Phase CurrentPhase() const { return phase_; }
    End EndReason() const { return end_; }
    int TransferTicks() const { return transferTicks_; }
    int WaitTicks() const { return waitTicks_; }
    int FlashTicks() const { return flashTicks_; }
    int RediscoveriesLeft() const { return rediscoveriesLeft_; }
    bool AnswersDone() const { return answersDone_; }
    bool TimerRunning(int timerId) const;

  private:
    void OnTransferTick();
    void OnFlashTick();
    void OnWaitTick();
    void OnStatusTick();
    void Run(int timerId, bool run);
    void Finish(End why);
    bool AllBatch(const std::function<bool(int status)>& test) const;

    const std::vector<UpgradeTarget> targets_;
    std::vector<UpgradeTarget> batch_;
    upgrade_order order_{};
    Io io_;
    View view_;
    Phase phase_ = Phase::Idle;
    End end_ = End::None;
    int transferTicks_ = 0;
    int waitTicks_ = 0;
    int flashTicks_ = 0;
    int rediscoveriesLeft_ = kUpgradeRediscoveries;
    bool answersDone_ = false;
    bool running_[4] = {false, false, false, false};
};
