/*
 * Runs a firmware upgrade from the command line. CUpgradeSession finds the named devices, picks
 * one device type, checks the firmware file, and then either prints a dry-run verdict per device
 * or starts a file server process and drives a CFirmwareUpgrade through its transfer and flash
 * phases. The session gives the run an Io of backend calls, including a SetTimer hook that fills
 * timers_. It also gives it a View of callbacks that print phases, progress, start requests and
 * status changes, and that record which devices succeeded, failed or were started. RunTimers plays
 * those timers on a virtual clock until the run ends or a stop arrives; FindAgain then waits for
 * the successful devices to report again, and Run prints one result per named MAC and turns the
 * results into an exit code.
 */
#include "cli/CliUpgrade.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "actions/FirmwareUpgrade.h"
#include "app/Language.h"
#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "cli/DeviceView.h"
#include "common/ValueTables.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"

// Starts from the default settings for the program folder and only swaps in the folder to serve
// from; Run then narrows them to one file and to the addresses facing the batch.
FileServerSettings CCliHost::FileServerFor(const std::string& folder) {
    FileServerSettings s = DefaultFileServerSettings(platform::GetProgramFolder());
    s.folder = folder;
    return s;
}

namespace {

using Clock = std::chrono::steady_clock;
using Phase = CFirmwareUpgrade::Phase;

// Pacing in milliseconds: FindAgain looks at the store every kPollMs, broadcasts again every
// kBroadcastEveryMs and asks the remaining devices directly every kReportEveryMs; kServerReadyMs
// caps the wait for the file server, and kBarWidth is the bar's length in characters.
constexpr int kPollMs = 200;
constexpr int kBroadcastEveryMs = 3000;
constexpr int kReportEveryMs = 1000;
constexpr int kServerReadyMs = 6000;
constexpr int kBarWidth = 30;

std::string RecordIp(const ap_info_stu& r) {
    return IpBytesToText(std::span<const uint8_t, 4>(r.ip));
}

// version_len is cut to sizeof r.version and the text also stops at the first NUL, so a length
// larger than the field still reads only inside it.
std::string RecordVersion(const ap_info_stu& r) {
    const std::size_t n = std::min<std::size_t>(r.version_len, sizeof r.version);
    return std::string(r.version, std::find(r.version, r.version + n, '\0'));
}

std::string StatusText(int status) { return GetStatusText(status, LanguageTranslator()); }

// Explains why a found device is not upgraded: an unknown type code is shown as its number, a
// known type by its name next to the chosen model.
std::string LeftAloneText(int ap_type, const std::string& model) {
    if (!IsKnownApType(ap_type))
        return "left alone: type code " + std::to_string(ap_type) + " has no model";
    return "left alone: type " + GetApTypeText(ap_type) + ", not " + model;
}

// Every phase other than Flash is named transfer, Ended included.
const char* PhaseName(Phase p) { return p == Phase::Flash ? "flash" : "transfer"; }

// The state of one upgrade command: the output mode fixed in the constructor, the progress bar
// drawn on out_, the per-MAC outcome sets filled by the View callbacks, and the timer table filled
// by the Io SetTimer hook and played by RunTimers.
class CUpgradeSession {
  public:
    // The bar is drawn only for non-JSON output that goes to a terminal.
    CUpgradeSession(const CliOptions& o, CCliHost& host, CCliBackend& be, std::ostream& out,
                    std::ostream& err)
        : o_(o),
          host_(host),
          be_(be),
          out_(out),
          err_(err),
          json_(o.format == CliFormat::Json),
          bar_(!json_ && host.OutputIsTerminal()) {}

    int Run();

  private:
    // Once a stop has been seen the session stays stopped, and later calls return false at once
    // without waiting; Wait(0) only polls for a stop.
    bool Wait(int ms) {
        if (!stopped_ && host_.WaitForStop(ms)) stopped_ = true;
        return !stopped_;
    }
    // One line of output; a progress bar being drawn is cleared first and drawn again after.
    void Line(const std::string& text) {
        // \r goes back to the line's start and ESC [K erases the bar, so the text is written over
        // it.
        if (barShown_) out_ << "\r\033[K";
        out_ << text << "\n";
        if (barShown_) DrawBar();
        out_.flush();
    }
    void DrawBar() {
        // Filled cells scale the position to the range: position 10 of range 60 gives 10*30/60 = 5
        // '#' and 25 spaces; a range of 0 draws an empty bar.
        const int filled = range_ > 0 ? position_ * kBarWidth / range_ : 0;
        out_ << "\r" << (phase_ == Phase::Flash ? "flashing " : "transfer ") << "["
             << std::string(std::size_t(filled), '#')
             << std::string(std::size_t(kBarWidth - filled), ' ') << "] " << position_ << "/"
             << range_ << " s" << std::flush;
        barShown_ = true;
    }
    // Moves past the bar's line so that later output starts on a fresh line; does nothing when no
    // bar is shown.
    void EndBar() {
        if (!barShown_) return;
        out_ << "\n";
        barShown_ = false;
    }
    // Passes the session's Wait as the finder's way to pause, so a stop seen while searching sets
    // stopped_ and Run can check it afterwards.
    std::map<std::string, ap_info_stu> FindNamedDevices() {
        return ::FindNamedDevices(be_, o_.macs, o_.timeout, [this](int ms) { return Wait(ms); });
    }
    // Drives the run's timers on the host's clock until it ends or a stop is asked for.
    void RunTimers(CFirmwareUpgrade& run);
    // Searches until the devices that reported success are stored again; their versions.
    std::map<std::string, std::string> FindAgain(const std::vector<UpgradeTarget>& batch);

    const CliOptions& o_;
    CCliHost& host_;
    CCliBackend& be_;
    std::ostream& out_;
    std::ostream& err_;
    const bool json_;
    const bool bar_;
    // True while the bar is the last thing on the current line, so Line must clear it and draw it
    // again.
    bool barShown_ = false;
    bool stopped_ = false;
    Phase phase_ = Phase::Transfer;
    // The current phase's length and tick, which DrawBar prints as seconds.
    int range_ = 0, position_ = 0;
    // The status last printed for each MAC, so that Statuses prints only changes.
    std::map<std::string, int> lastStatus_;
    // Outcome sets filled by the View: succeeded_ and failed_ from status reports, started_ from
    // start requests; the final report reads all three.
    std::set<std::string> succeeded_, failed_, started_;
    // The run's timers: due time on the session clock and start order.
    struct Timer {
        // due is in session milliseconds on now_; seq breaks ties so that timers fire in the order
        // they were started.
        int64_t due;
        long seq;
    };
    // Keyed by timer id; SetTimer with on replaces the entry with a fresh due time and sequence,
    // and SetTimer with off erases it.
    std::map<int, Timer> timers_;
    // A virtual clock that starts at 0 and is advanced only by RunTimers.
    int64_t now_ = 0;
    long seq_ = 0;
};

void CUpgradeSession::RunTimers(CFirmwareUpgrade& run) {
    while (run.CurrentPhase() != Phase::Ended) {
        // With no timer left nothing can advance the run, so the loop ends even if the run has not
        // reached Ended.
        if (timers_.empty()) break;
        int64_t next = timers_.begin()->second.due;
        for (const auto& [id, t] : timers_) next = std::min(next, t.due);
        // Sleeps only the gap to the next due time; a stop during that sleep closes the run and
        // returns at once.
        if (next > now_ && !Wait(int(next - now_))) {
            run.Close();
            return;
        }
        // max keeps the clock from going back when a timer is already overdue.
        now_ = std::max(now_, next);
        // Every timer due by now_ is collected and fired in start order (seq), not in id order.
        std::vector<std::pair<long, int>> due;
        for (const auto& [id, t] : timers_)
            if (t.due <= now_) due.push_back({t.seq, id});
        std::sort(due.begin(), due.end());
        for (const auto& [seq, id] : due) {
            const auto it = timers_.find(id);
            // A timer restarted by an earlier OnTimer in this round has a new seq, so it is
            // skipped as well.
            if (it == timers_.end() || it->second.seq != seq) continue;  // stopped meanwhile
            // The next due time is set before the callback, so a callback that stops or restarts
            // this timer overrides it.
            it->second.due += kUpgradeTickMs;
            run.OnTimer(id);
        }
    }
}

std::map<std::string, std::string> CUpgradeSession::FindAgain(
    const std::vector<UpgradeTarget>& batch) {
    std::map<std::string, std::string> versions;
    std::vector<UpgradeTarget> left;
    for (const UpgradeTarget& t : batch) {
        // Only devices that reported success are searched for; the others get no version.
        if (!succeeded_.count(t.mac)) continue;
        // Found again means a configuration report from after the upgrade.
        be_.MarkUnconfirmed(t.mac);
        left.push_back(t);
    }
    // When nothing succeeded there is no broadcast and the map comes back empty.
    if (left.empty()) return versions;
    be_.Broadcast();
    // sinceReport starts at kReportEveryMs, so the first direct requests go out after the first
    // poll instead of a second later.
    int elapsed = 0, sinceBroadcast = 0, sinceReport = kReportEveryMs;
    // The user's timeout is in seconds and is counted in poll steps: a timeout of 30 allows 150
    // waits of 200 ms.
    while (!left.empty() && elapsed < o_.timeout * 1000) {
        for (auto it = left.begin(); it != left.end();) {
            const ap_info_stu r = be_.StoredDevice(it->mac);
            // A stored record with a non-empty MAC whose status is not offline counts as found
            // again, and its version is taken from that record.
            if (r.mac[0] != '\0' && r.ap_status != kStatusOffline) {
                versions[it->mac] = RecordVersion(r);
                if (json_)
                    Line("{\"event\":\"found\",\"mac\":" + JsonString(it->mac) +
                         ",\"version\":" + JsonString(versions[it->mac]) + "}");
                else
                    Line("found " + it->mac + " version " + TerminalText(versions[it->mac]));
                it = left.erase(it);
            } else {
                ++it;
            }
        }
        // Leaves once all devices are found or a stop is asked for; only the time spent in Wait
        // counts toward elapsed.
        if (left.empty() || !Wait(kPollMs)) break;
        elapsed += kPollMs;
        sinceBroadcast += kPollMs;
        sinceReport += kPollMs;
        if (sinceBroadcast >= kBroadcastEveryMs) {
            be_.Broadcast();
            sinceBroadcast = 0;
        }
        if (sinceReport >= kReportEveryMs) {
            // A device the engine still tracks is asked for its report directly.
            for (const UpgradeTarget& t : left) {
                const ap_info_stu r = be_.StoredDevice(t.mac);
                // Sends to the stored record's IP when the store has one, otherwise to the IP the
                // device had before the upgrade.
                be_.Send(r.mac[0] ? RecordIp(r) : t.ip, VALTO_APConfigRequest, {}, t.mac, false);
            }
            sinceReport = 0;
        }
    }
    return versions;
}

int CUpgradeSession::Run() {
    const std::map<std::string, ap_info_stu> found = FindNamedDevices();
    // A stop during the search ends the command with the interrupted exit code before anything is
    // sent.
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    std::vector<UpgradeTarget> targets;
    // Targets keep the order of the named MACs; names that were not found are left out here and
    // reported at the end.
    for (const auto& mac : o_.macs) {
        const auto it = found.find(mac);
        if (it != found.end()) targets.push_back({RecordIp(it->second), mac, it->second.ap_type});
    }
    const std::vector<UpgradeTypeItem> types = UpgradeTypeList(targets);
    // Devices found but none of an upgradeable type is bad input; when none were found at all the
    // command goes on, and every MAC ends as not found.
    if (types.empty() && !targets.empty()) {
        err_ << TranslateText(kNoUpgradeableType) << "\n";
        return kCliExitBadInput;
    }
    // Without --type the first listed type is chosen.
    int chosen = types.empty() ? 0 : types.front().ap_type;
    std::string model = types.empty() ? std::string() : types.front().model;
    // --type must equal the model of one of the found types exactly; otherwise the found models
    // are listed.
    if (!o_.type.empty() && !targets.empty()) {
        const auto it = std::find_if(types.begin(), types.end(),
                                     [&](const UpgradeTypeItem& i) { return i.model == o_.type; });
        if (it == types.end()) {
            err_ << "No device of type " << o_.type << " among the devices found; their types:";
            for (const auto& i : types) err_ << " " << i.model;
            err_ << "\n";
            return kCliExitBadInput;
        }
        chosen = it->ap_type;
        model = it->model;
    }
    // Only the targets UpgradeBatch picks for the chosen type get orders and addresses served by
    // the file server.
    const std::vector<UpgradeTarget> batch = UpgradeBatch(targets, chosen);
    // The path is made absolute and normalized before the file is prepared.
    const std::optional<UpgradeFile> file =
        PrepareUpgradeFile(std::filesystem::absolute(o_.file).lexically_normal().string());
    if (!file) {  // checked before the engine started; a name no file system makes
        err_ << TranslateText("Upgrade file is not .bin file!") << "\n";
        return kCliExitBadInput;
    }
    // A dry run sends nothing: each named MAC is shown as not found, would change (with the file's
    // name and size) or left alone, and the exit code is always OK.
    if (o_.dry_run) {
        for (const auto& mac : o_.macs) {
            const auto it = found.find(mac);
            std::string result = it == found.end() ? "not found"
                                 : std::any_of(batch.begin(), batch.end(),
                                               [&](const UpgradeTarget& t) { return t.mac == mac; })
                                     ? "would change: firmware " + file->name + ", " +
                                           std::to_string(file->size) + " bytes"
                                     : LeftAloneText(it->second.ap_type, model);
            Line(json_ ? "{\"event\":\"result\",\"mac\":" + JsonString(mac) +
                             ",\"result\":" + JsonString(result) + "}"
                       : mac + "  " + TerminalText(result));
        }
        return kCliExitOk;
    }

    std::vector<std::string> sentOrders;
    // Io connects the run to the backend; each of its calls goes through be_.
    CFirmwareUpgrade::Io io;
    io.SendPacketMutilcast = [this](const std::string& ip, uint16_t type, const uint8_t* data,
                                    int len, const std::string& mac, bool retransmit) {
        return be_.Send(ip, type, Payload(data, data + len), mac, retransmit);
    };
    io.SendDiscoverBroadcast = [this] { be_.Broadcast(); };
    io.GetApStatus = [this](const std::string& mac) { return be_.ApStatus(mac); };
    io.IsApUpgradeWaiting = [this](const std::string& mac) { return be_.IsUpgradeWaiting(mac); };
    io.ResetApUpgradeFailed = [this](const std::string& mac) {
        return be_.ResetUpgradeFailed(mac);
    };
    // The first firing comes one tick after now_; the timer table is the run's only clock, and
    // RunTimers plays it.
    io.SetTimer = [this](int id, bool on) {
        if (on)
            timers_[id] = {now_ + kUpgradeTickMs, seq_++};
        else
            timers_.erase(id);
    };
    CFirmwareUpgrade::View view;
    // A new phase closes any bar, resets the position and announces the phase as a JSON event, a
    // text line or a fresh bar.
    view.PhaseStarted = [this](Phase p, int range, const char*) {
        EndBar();
        phase_ = p;
        range_ = range;
        position_ = 0;
        if (json_)
            Line(std::string("{\"event\":\"phase\",\"phase\":\"") + PhaseName(p) +
                 "\",\"seconds\":" + std::to_string(range) + "}");
        else if (!bar_)
            Line(std::string("phase ") + PhaseName(p) + ", up to " + std::to_string(range) + " s");
        if (bar_) DrawBar();
    };
    // Each tick redraws the bar in place or emits a JSON event; plain text that does not go to a
    // terminal prints nothing per tick.
    view.Progress = [this](int position) {
        position_ = position;
        if (json_)
            Line(std::string("{\"event\":\"progress\",\"phase\":\"") + PhaseName(phase_) +
                 "\",\"tick\":" + std::to_string(position) + ",\"of\":" + std::to_string(range_) +
                 "}");
        else if (bar_)
            DrawBar();
    };
    // started_ is what later tells "no success report" apart from "no answer".
    view.StartRequestsSent = [this](const std::vector<std::string>& macs) {
        started_.insert(macs.begin(), macs.end());
        std::string list;
        for (const auto& m : macs)
            list += (json_ ? (list.empty() ? "" : ",") + JsonString(m) : " " + m);
        if (json_)
            Line("{\"event\":\"start\",\"macs\":[" + list + "]}");
        else
            Line("start requests:" + (macs.empty() ? std::string(" none") : list));
    };
    // Reports for MACs outside the batch are ignored. Success and failure are recorded on every
    // report, but a line is printed only when a MAC's status differs from the one printed last.
    view.Statuses = [this, &batch](const std::vector<std::pair<std::string, int>>& statuses) {
        for (const auto& entry : statuses) {
            // A named copy: clang 14 cannot capture a structured binding in the lambda below.
            const std::string& mac = entry.first;
            const int status = entry.second;
            const bool inBatch = std::any_of(batch.begin(), batch.end(),
                                             [&](const UpgradeTarget& t) { return t.mac == mac; });
            if (!inBatch) continue;
            if (status == kStatusUpgradeSuccess) succeeded_.insert(mac);
            if (status == kStatusUpgradeFail) failed_.insert(mac);
            const auto last = lastStatus_.find(mac);
            if (last != lastStatus_.end() && last->second == status) continue;
            lastStatus_[mac] = status;
            if (json_)
                Line("{\"event\":\"status\",\"mac\":" + JsonString(mac) +
                     ",\"status\":" + JsonString(StatusText(status)) + "}");
            else
                Line("status " + mac + " " + StatusText(status));
        }
    };
    // The run is given all targets, not only the batch; the chosen type is passed to Start.
    CFirmwareUpgrade run(targets, std::move(io), std::move(view));

    // With an empty batch no server starts and no order is sent, and the final exit code is then
    // failure.
    if (!batch.empty()) {
        CFileServerProcess server;
        std::string problem;
        // Only the order's file, and only on the adapters facing the devices.
        FileServerSettings settings = host_.FileServerFor(file->folder);
        settings.file = file->name;
        std::vector<std::string> ips;
        for (const UpgradeTarget& t : batch) ips.push_back(t.ip);
        settings.addresses = AddressesFacing(ips);
        // If Start fails, ready is false, the wait loop is skipped and Start's problem text is
        // kept.
        bool ready = server.Start(settings, &problem);
        // Short looks, so that Ctrl-C while the server starts keeps every order unsent.
        constexpr int kSliceMs = 200;
        for (int waited = 0; ready; waited += kSliceMs) {
            std::string why;
            // Each look waits up to 200 ms. Any reason other than not-ready-yet, or reaching
            // kServerReadyMs (6000 ms, which is 30 looks), ends the start with that reason.
            if (server.WaitReady(std::chrono::milliseconds(kSliceMs), {}, &why)) break;
            if (why != CFileServerProcess::kNotReadyYet || waited + kSliceMs >= kServerReadyMs) {
                problem = why;
                ready = false;
            } else if (!Wait(0)) {
                ready = false;
            }
        }
        // The stop is checked before readiness, so an interrupt wins over a failed start.
        if (stopped_) {
            server.Stop();
            err_ << CliMessage("interrupted") << "\n";
            return kCliExitInterrupted;
        }
        if (!ready) {
            // Devices fetch from whatever answers on the port: without our own server no
            // order may go.
            err_ << TranslateText("The file server could not start!") << "\n" << problem << "\n";
            WRITE_LOG_ERROR("file server: %s", problem.c_str());
            server.Stop();
            return kCliExitNoStart;
        }
        // Being ready is not enough: the server must also be listening before any order is sent.
        if (!server.Listening()) {
            err_ << TranslateText("The file server could not start!") << "\n";
            server.Stop();
            return kCliExitNoStart;
        }
        // The order is Start with the chosen type and the file's order, send the orders, mark them
        // sent, then drive the timers until the run ends; only after that is the bar closed and
        // the server stopped.
        run.Start(chosen, file->order);
        run.SendOrders();
        run.OrdersSent();
        RunTimers(run);
        EndBar();
        server.Stop();
    }

    // After an interrupt no search is made, so no device counts as found again.
    const std::map<std::string, std::string> versions =
        stopped_ ? std::map<std::string, std::string>{} : FindAgain(batch);

    // One line per named MAC, in command order; allDone stays true only if every named device was
    // found and was either left alone or upgraded and found again.
    bool allDone = true;
    for (const auto& mac : o_.macs) {
        const auto it = found.find(mac);
        std::string ip = it == found.end() ? "-" : RecordIp(it->second);
        std::string result;
        if (it == found.end()) {
            result = "not found";
            allDone = false;
            err_ << "Device not found: " << mac << "\n";
        } else if (it->second.ap_type != chosen || !IsKnownApType(it->second.ap_type)) {
            result = LeftAloneText(it->second.ap_type, model);
        } else if (succeeded_.count(mac) && versions.count(mac)) {
            result = StatusText(8) + ", version " + versions.at(mac);
        } else {
            allDone = false;
            if (succeeded_.count(mac))
                result = StatusText(8) + ", not found again";
            else if (failed_.count(mac))
                result = StatusText(9);
            else if (stopped_)
                result = "interrupted";
            else if (started_.count(mac))
                result = "no success report";
            else
                result = "no answer";
        }
        if (json_)
            Line("{\"event\":\"result\",\"mac\":" + JsonString(mac) + ",\"ip\":" + JsonString(ip) +
                 ",\"result\":" + JsonString(result) + "}");
        else
            Line(mac + "  " + ip + "  " + TerminalText(result));
        WRITE_LOG_INFO("upgrade %s %s: %s", mac.c_str(), ip.c_str(), result.c_str());
    }
    // An empty batch upgrades nothing and so is never a full success.
    if (batch.empty()) allDone = false;
    // An interrupt takes precedence over failure in the exit code.
    if (stopped_) return kCliExitInterrupted;
    return allDone ? kCliExitOk : kCliExitFailed;
}

}  // namespace

// Checks in order and returns the first refusal: the selection count, the file path, then whether
// the default file server settings may use their port; an empty result means the command may
// start.
std::string CheckUpgradeCommand(const CliOptions& o) {
    if (std::string r = CheckUpgradeSelection(o.targets.size()); !r.empty()) return r;
    if (std::string r = CheckUpgradeFile(o.file); !r.empty()) return r;
    return CheckFileServerPort(DefaultFileServerSettings(platform::GetProgramFolder()),
                               DefaultCanListenCheck());
}

// Logs the request, then runs one session whose Run gives the exit code.
int RunUpgrade(const CliOptions& options, CCliHost& host, CCliBackend& backend, std::ostream& out,
               std::ostream& err) {
    WRITE_LOG_INFO("upgrade: %zu device(s), file %s", options.macs.size(), options.file.c_str());
    CUpgradeSession session(options, host, backend, out, err);
    return session.Run();
}
