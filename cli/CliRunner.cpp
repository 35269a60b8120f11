/*
 * Runs one command-line invocation from start to finish. RunCli loads the message language, parses
 * and checks the arguments, and reads any settings or backup file, so bad input is refused before
 * the instance is claimed and the engine is started. It then resolves targets given by address or
 * name to MACs, passes the options to a CSession (or to the upgrade, links and serve runners), and
 * shuts the backend down once the command returns. The CSession commands mostly follow one
 * pattern: search for the named devices, check every device before sending to any, send, then poll
 * the backend's store until each record shows the change or a deadline passes. They then turn the
 * outcome into per-device results and an exit code. A stop seen by Wait sets a flag that stays
 * set, ends every later wait and makes the run report itself interrupted.
 */
#include "cli/CliRunner.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "actions/ConfigEdit.h"
#include "actions/DeviceConfig.h"
#include "actions/DeviceShow.h"
#include "actions/FleetSettings.h"
#include "actions/MultiDevice.h"
#include "actions/RebootOrder.h"
#include "actions/Rename.h"
#include "actions/Search.h"
#include "app/Language.h"
#include "cli/CliActions.h"
#include "cli/CliBridge.h"
#include "cli/CliFleet.h"
#include "cli/CliLinks.h"
#include "cli/CliOutput.h"
#include "cli/CliServe.h"
#include "cli/CliUpgrade.h"
#include "cli/DeviceView.h"
#include "common/DeviceText.h"
#include "common/TextCodec.h"
#include "common/Validation.h"
#include "common/ValueTables.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// Watch compares its next broadcast time, which is always a multiple of kBroadcastEverySeconds,
// against this value, so a full restart of the Search only falls on common multiples of the two.
constexpr int kSearchRoundSeconds = kSearchSeconds;  // watch starts a new Search this often
// The step between store checks in Action, SendPlans and Backup; a stop is noticed within about
// this time.
constexpr int kPollMs = 200;
// The first such request goes out 300 ms after sending; later ones follow at this spacing.
constexpr int kReportPollMs = 1000;  // how often an unconfirmed device is asked to report

// Rows in the form the output format needs: the chosen language for the table, English for
// the machine formats.
std::vector<DeviceRow> Rows(const std::vector<ap_info_stu>& records, CliFormat format) {
    const Translator& tr = format == CliFormat::Table ? LanguageTranslator() : EnglishTranslator();
    std::vector<DeviceRow> rows;
    rows.reserve(records.size());
    for (const auto& r : records) rows.push_back(MakeDeviceRow(r, tr));
    return rows;
}

// Reads a fixed-width char field whose stored length may exceed its width: the length is clamped
// to the width and the text ends at the first NUL inside that. Example: width 32, length 40, bytes
// "ab\0…" gives "ab"; length 0 gives an empty string.
std::string RecordText(const char* field, std::size_t width, uint8_t length) {
    std::size_t n = std::min<std::size_t>(length, width);
    return std::string(field, std::find(field, field + n, '\0'));
}

// "field from -> to" for each change, keys only by name.
std::string ChangeList(const std::vector<FieldChange>& changes) {
    // Example: an ssid change from a to b, then a key change with both texts empty, gives "ssid a
    // -> b, key".
    std::string out;
    for (const FieldChange& f : changes) {
        out += (out.empty() ? "" : ", ") + f.field;
        if (!f.from.empty() || !f.to.empty()) out += " " + f.from + " -> " + f.to;
    }
    return out;
}

// The record's four address bytes as text. Used both as the address a device is reached at and for
// comparing it with a requested address.
std::string RecordIp(const ap_info_stu& r) {
    return IpBytesToText(std::span<const uint8_t, 4>(r.ip));
}

// One run of a command over a started engine.
class CSession {
  public:
    // Holds references only, so the options, host, backend and streams must outlive the session;
    // RunCli keeps all of them alive for the single command it runs.
    CSession(const CliOptions& o, CCliHost& host, CCliBackend& backend, std::ostream& out,
             std::ostream& err)
        : o_(o), host_(host), be_(backend), out_(out), err_(err) {}

    // Searches for o_.seconds, or until the --expect count and MACs are all stored, then prints
    // the stored devices (and with --pending, the pending ones).
    int Discover();
    // Prints device events until a stop or a failed write; exits ok either way.
    int Watch();
    // Handles every command that RunCli's switch does not name, among them rename, set-ip,
    // set-ip-range, the bridge and TDMA switches, reboot and factory reset.
    int Action();
    // Runs survey or bridge on the first found named device.
    int SurveyOrBridge();
    // Prints the configuration of the first found named device.
    int Show();
    // set-wireless, set-vlan, set-reboot-schedule and apply, over the given settings.
    int Configure(const ConfigSettings& settings);
    // backup, restore and diff, over a read backup file.
    int Backup();
    // Plans each named device from its own saved entry in the backup.
    int Restore(const FleetBackup& backup);
    // Searches for every device in the backup, then compares the backup with all stored devices.
    int Diff(const FleetBackup& backup);

  private:
    // Sends the plans when none refuses (or lists them with --dry-run) and waits for the
    // devices to show the changes; the exit code.
    int SendPlans(std::vector<SettingsPlan>& plans);
    // Deferred lookups: each lambda reads the backend when a check calls it, so it sees the
    // devices stored at that moment. They capture this and must not outlive the session.
    IpListSource StoredIps() {
        return [this] { return be_.StoredIps(); };
    }
    IpListSource OwnIps() {
        return [this] { return be_.OwnIps(); };
    }
    // Searches until every named device is stored, the timeout passes, or a stop is asked.
    // Returns the stored records of the devices found, keyed by MAC.
    std::map<std::string, ap_info_stu> FindNamedDevices() {
        // Waiting goes through Wait, so a stop cuts the search short and sets stopped_.
        return ::FindNamedDevices(be_, o_.macs, o_.timeout, [this](int ms) { return Wait(ms); });
    }
    bool Stopped() const { return stopped_; }
    // Once a stop is seen it stays seen: later calls return false without asking the host again,
    // so every loop ends at its next Wait. SendPlans calls Wait(0) between devices as a check for
    // a stop.
    bool Wait(int ms) {
        if (!stopped_ && host_.WaitForStop(ms)) stopped_ = true;
        return !stopped_;
    }
    // Prints the check's message in the chosen language plus an optional detail line, logs the
    // untranslated message, and yields the bad-input code so callers can return it directly.
    int Refuse(const CheckResult& check, const std::string& detail = {}) {
        err_ << MessageText(check, LanguageTranslator()) << "\n";
        if (!detail.empty()) err_ << detail << "\n";
        WRITE_LOG_INFO("input refused: %s", check.message.c_str());
        return kCliExitBadInput;
    }

    // --dry-run: what each device would get, field by field; nothing is sent.
    int DryRun(const std::vector<std::pair<std::string, PendingConfig>>& plans) {
        // A plan without changes is listed as unchanged rather than left out, so every planned
        // device appears exactly once.
        std::vector<DeviceResult> results;
        for (const auto& [mac, p] : plans) {
            if (p.AnyChange()) {
                results.push_back(WouldChangeResult(mac, p.ip_text, ChangeList(p.details)));
                continue;
            }
            DeviceResult r;
            r.mac = mac;
            r.ip = p.ip_text;
            r.kind = ResultKind::Unchanged;
            results.push_back(std::move(r));
        }
        out_ << FormatResults(results, o_.format) << std::flush;
        return kCliExitOk;
    }

    // Prints the per-device results; the exit code they add up to.
    int Report(const std::vector<DeviceResult>& results) {
        // Results are printed before the exit code is chosen, so a stop or a failure still shows
        // every device's line.
        out_ << FormatResults(results, o_.format) << std::flush;
        // A stop outranks failures: a stopped run exits interrupted even when some devices failed.
        // Otherwise any kind besides Done and Unchanged, such as NotFound, Skipped or NoAnswer,
        // fails the run.
        if (stopped_) {
            err_ << CliMessage("interrupted") << "\n";
            return kCliExitInterrupted;
        }
        for (const auto& r : results)
            if (r.kind != ResultKind::Done && r.kind != ResultKind::Unchanged)
                return kCliExitFailed;
        return kCliExitOk;
    }

    // The options as RunCli finished them, read-only here.
    const CliOptions& o_;
    CCliHost& host_;
    CCliBackend& be_;
    std::ostream& out_;
    std::ostream& err_;
    // Set by Wait once the host reports a stop and never cleared for the life of the session.
    bool stopped_ = false;
};

int CSession::Discover() {
    be_.StartSearch();
    // As the Search button: a broadcast at the start and every 3 seconds, none at the end.
    // With --expect the store is looked at often, to end as soon as the devices are there.
    const bool expecting = o_.expect > 0 || !o_.expect_macs.empty();
    // With an expectation the store is checked every 20 ms. Without one the loop only wakes each
    // second to broadcast, so a plain discover runs its full o_.seconds unless stopped.
    const int poll_ms = expecting ? 20 : 1000;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(o_.seconds);
    // The first repeat broadcast is due one interval after the start.
    auto next_broadcast = start + std::chrono::seconds(kBroadcastEverySeconds);
    std::size_t missing = 0;
    std::vector<std::string> missing_macs;
    // Recomputes missing on each call as the larger of the count shortfall and the number of
    // absent named MACs. Example: --expect 5 with 3 stored, and 1 of 2 named MACs absent, gives
    // missing 2.
    auto expectation_met = [&] {
        // Both, when both are given: the count and the named devices.
        missing = 0;
        if (o_.expect > 0) {
            const std::size_t have = be_.StoredCount();
            missing = have >= std::size_t(o_.expect) ? 0 : std::size_t(o_.expect) - have;
        }
        missing_macs.clear();
        // A stored record with an empty MAC means the device is not in the store.
        for (const auto& mac : o_.expect_macs)
            if (be_.StoredDevice(mac).mac[0] == '\0') missing_macs.push_back(mac);
        missing = std::max(missing, missing_macs.size());
        return missing == 0;
    };
    bool met = false;
    while (true) {
        // The check runs before the time test, so an expectation already met at the start ends the
        // loop at once. met keeps its last value for the report below.
        if (expecting && (met = expectation_met())) break;
        const auto now = Clock::now();
        if (now >= end) break;
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
        // Sleeps at most until the end and never for 0 ms. Example: with 350 ms left and a 1000 ms
        // poll, the wait is 350 ms.
        if (!Wait(std::min(poll_ms, std::max(left, 1)))) break;
        // next_broadcast moves on from its own due time, not from now, so the cadence stays fixed.
        // After a long wait, the missed broadcasts follow on later wake-ups.
        if (Clock::now() >= next_broadcast && Clock::now() < end) {
            be_.Broadcast();
            next_broadcast += std::chrono::seconds(kBroadcastEverySeconds);
        }
    }
    // Devices are printed even after a stop or an unmet expectation, so partial results reach the
    // output before the error.
    std::vector<ap_info_stu> records = be_.StoredDevices();
    if (o_.pending) {
        const auto pending = be_.PendingDevices();
        records.insert(records.end(), pending.begin(), pending.end());
    }
    out_ << FormatDevices(Rows(records, o_.format), o_.format) << std::flush;
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    // The message counts the larger shortfall, then lists only the named MACs still absent.
    if (expecting && !met) {
        err_ << CliMessage("%s expected device(s) missing", {std::to_string(missing)});
        for (const auto& mac : missing_macs) err_ << " " << mac;
        err_ << "\n";
        return kCliExitFailed;
    }
    return kCliExitOk;
}

int CSession::Watch() {
    std::vector<DeviceRow> last;
    be_.StartSearch();
    const auto start = Clock::now();
    // Whole seconds after the start at which the next broadcast or restart is due; elapsed is
    // truncated to seconds to match.
    int next_broadcast = kBroadcastEverySeconds;
    // Half-second steps. The loop ends only on a stop or on a failed write below.
    while (Wait(500)) {
        const int elapsed = static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
        if (elapsed >= next_broadcast) {
            // Every 30 seconds the whole Search again, so pending devices whose configuration
            // got lost are asked afresh; in between a broadcast every 3 seconds.
            if (next_broadcast % kSearchRoundSeconds == 0) {
                be_.StartSearch();
            } else {
                be_.Broadcast();
            }
            next_broadcast += kBroadcastEverySeconds;
        }
        // The whole store is read again each round and compared with the previous round's rows, so
        // events describe changes between snapshots.
        std::vector<DeviceRow> now = Rows(be_.StoredDevices(), o_.format);
        // One timestamp serves every event of a round.
        const std::string time = IsoTimestamp(std::chrono::system_clock::now());
        for (const auto& e : DiffDevices(last, now))
            out_ << FormatEvent(e, o_.format, time) << "\n";
        out_.flush();
        if (!out_) break;  // the reader went away (a closed pipe): end as on a signal
        last = std::move(now);
    }
    return kCliExitOk;
}

int CSession::SurveyOrBridge() {
    // Only the first found device in MAC order is used, since the map sorts its keys by MAC text.
    const std::map<std::string, ap_info_stu> found = FindNamedDevices();
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    if (found.empty()) {
        // Nothing found means no named device was stored. The message names the first requested
        // MAC, so the options must hold at least one.
        err_ << CliMessage("Device not found: %s", {o_.macs.front()}) << "\n";
        return kCliExitFailed;
    }
    // The context hands the commands the session's Wait, so a stop during them sets stopped_ and
    // is reported below in place of their own code.
    CliBridgeContext ctx{o_, be_, [this](int ms) { return Wait(ms); }, out_, err_};
    const ap_info_stu& device = found.begin()->second;
    const int code = o_.command == CliCommand::Survey ? RunSurveyCommand(ctx, device)
                                                      : RunBridgeCommand(ctx, device);
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    return code;
}

int CSession::Action() {
    const CliCommand cmd = o_.command;
    // The message type depends only on the command and is used for every device's request.
    const uint16_t msg_type = ActionMsgType(cmd);
    WRITE_LOG_INFO("%s: %zu device(s)", std::string(CommandName(cmd)).c_str(), o_.macs.size());

    // Missing devices do not stop the command: found ones still get their request, and the missing
    // are reported not found at the end.
    std::map<std::string, ap_info_stu> found = FindNamedDevices();
    std::vector<std::string> missing;
    for (const auto& mac : o_.macs) {
        if (!found.count(mac)) missing.push_back(mac);
    }
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }

    // Checks that need the devices' records; any failure sends nothing at all.
    std::vector<IpAssignment> plan;
    // The name is checked against the type of the first found device only.
    if (cmd == CliCommand::Rename && !found.empty()) {
        const CheckResult c = CheckRenameInput(o_.name, found.begin()->second.ap_type);
        if (!c) return Refuse(c);
    }
    // Every found device must accept the switch. A single one that does not refuses the whole
    // command, and every such MAC is listed.
    if (cmd == CliCommand::SetBridge || cmd == CliCommand::SetTdma) {
        std::string refused;
        const DeviceSwitch which =
            cmd == CliCommand::SetBridge ? DeviceSwitch::TransparentBridge : DeviceSwitch::Tdma;
        for (const auto& [mac, r] : found) {
            if (!TakesSwitch(which, r)) refused += (refused.empty() ? "" : " ") + mac;
        }
        if (!refused.empty()) {
            CheckResult c;
            c.ok = false;
            c.message = "Please select configurable devices!";
            return Refuse(c, CliMessage("not configurable: %s", {refused}));
        }
    }
    std::set<std::string> unchanged;  // set-ip: devices that already have the address set
    if (cmd == CliCommand::SetIpRange) {
        // The range check gets the count of named devices, not only the found ones, and a lookup
        // of this machine's own addresses.
        const IpRangeInput range{o_.first, o_.last, o_.mask, o_.gateway, o_.dns1, o_.dns2};
        if (const CheckResult c =
                CheckIpRange(range, int(o_.macs.size()), [this] { return be_.OwnIps(); });
            !c)
            return Refuse(c);
        // A found device without an entry in this plan is later skipped with "no address left in
        // the range".
        plan = PlanIpAssignments(o_);
    }
    // set-ip changes one device: only the first found record is used.
    if (cmd == CliCommand::SetIp && !found.empty()) {
        // The IP page as it opens on the device, with only the named addresses changed.
        const ap_info_stu& record = found.begin()->second;
        IpInput in = IpInputFromRecord(record);
        const IpSetTexts typed =
            WithNamedAddresses(o_, {in.ip, in.mask, in.gateway, in.dns1, in.dns2, {}});
        in.ip = typed.ip;
        in.mask = typed.mask;
        in.gateway = typed.gateway;
        in.dns1 = typed.dns1;
        in.dns2 = typed.dns2;
        PendingConfig p;
        p.mac_text = found.begin()->first;
        p.ip_text = RecordIp(record);
        p.ap_type = record.ap_type;
        // CollectAddress checks the input and fills p. Its ip_changed then decides between sending
        // the new address and counting the device as unchanged.
        const CollectResult c = CollectAddress(
            record, in, [this] { return be_.StoredIps(); }, p, [this] { return be_.OwnIps(); });
        if (!c) return Refuse(c.check);
        // A set-ip dry run lists the field changes and returns before the general dry-run listing
        // below.
        if (o_.dry_run) return DryRun({{p.mac_text, p}});
        if (p.ip_changed)
            plan.push_back({p.mac_text, NewIpText(p), p.ip});
        else
            unchanged.insert(p.mac_text);
    }
    // All the checks above have passed by now, so this listing shows what would be sent.
    // set-ip-range shows each device's planned address.
    if (o_.dry_run) {
        // Requests that carry no per-device change: list what each found device would get.
        std::vector<DeviceResult> results;
        for (const auto& mac : o_.macs) {
            const auto it = found.find(mac);
            if (it == found.end()) {
                DeviceResult r;
                r.mac = mac;
                r.kind = ResultKind::NotFound;
                results.push_back(std::move(r));
                continue;
            }
            const auto p = std::find_if(plan.begin(), plan.end(),
                                        [&](const IpAssignment& a) { return a.mac == mac; });
            // Example: two found devices and a plan holding an entry for only one give "ip
            // <address>" for that one and "no address left in the range" for the other.
            const std::string what =
                cmd == CliCommand::SetIpRange
                    ? (p == plan.end() ? "no address left in the range" : "ip " + p->ip)
                    : std::string(CommandName(cmd));
            results.push_back(WouldChangeResult(mac, RecordIp(it->second), what));
        }
        out_ << FormatResults(results, o_.format) << std::flush;
        return kCliExitOk;
    }

    // What each found device gets, and how its answer shows.
    struct Job {
        std::string mac, ip;  // ip: the address it is reached at now
        Payload data;
        std::string new_ip;      // set-ip: the address it is given
        bool by_report = false;  // confirmed by a fresh configuration report
        bool done = false;
        std::string result, shown;  // English; in the chosen language
    };
    std::vector<Job> jobs;
    std::map<std::string, std::string> notes;  // per MAC, for devices that get no request
    // Built once and copied into each rename job.
    const Payload name_payload = cmd == CliCommand::Rename ? RenamePayload(o_.name) : Payload{};
    for (const auto& mac : o_.macs) {
        const auto it = found.find(mac);
        // Devices not found get no job; the result loop reports them.
        if (it == found.end()) continue;
        Job job;
        job.mac = mac;
        job.ip = RecordIp(it->second);
        if (cmd == CliCommand::SetIp || cmd == CliCommand::SetIpRange) {
            const auto p = std::find_if(plan.begin(), plan.end(),
                                        [&](const IpAssignment& a) { return a.mac == mac; });
            // Checked before the plan lookup, so a set-ip device with nothing to change is noted
            // and not sent.
            if (unchanged.count(mac)) {
                notes[mac] = "unchanged";
                continue;
            }
            if (p == plan.end()) {
                notes[mac] = "no address left in the range";
                continue;
            }
            job.data = ToPayload(p->block);
            job.new_ip = p->ip;
            job.by_report = job.new_ip == job.ip;  // no address switch to watch for
        } else if (cmd == CliCommand::Rename) {
            // Rename and the switches are confirmed only by a fresh report, which the wait loop
            // asks for. Reboot and reset jobs keep by_report false and an empty payload.
            job.data = name_payload;
            job.by_report = true;
        } else if (cmd == CliCommand::SetBridge || cmd == CliCommand::SetTdma) {
            job.data = SwitchPayload(cmd, o_.on);
            job.by_report = true;
        }
        jobs.push_back(std::move(job));
    }

    // Send; reboot and restore in the linked-access-points-first order.
    auto send = [&](Job& job) {
        // The backend learns the new address before the request goes out, so the announcement
        // never comes after the device's answer.
        if (!job.new_ip.empty()) {
            be_.AnnounceNewIp(job.mac, job.ip, job.new_ip);
            WRITE_LOG_INFO("SendPacketMutilcast VALTO_APIpSetRequest");
        }
        // A failed send is only logged. The job then stays unconfirmed and ends as no answer, or
        // as interrupted after a stop.
        if (!be_.Send(job.ip, msg_type, job.data, job.mac, true)) {
            WRITE_LOG_ERROR("send to %s (%s) failed", job.ip.c_str(), job.mac.c_str());
        }
        // Only report-confirmed jobs are marked unconfirmed. Address switches are confirmed
        // through ConfirmedIp instead.
        if (job.by_report) be_.MarkUnconfirmed(job.mac);
    };
    // HasBridgedStation tells the helper which devices go first. Both callbacks always return
    // true, so the order runs to the last device even after a stop.
    if (cmd == CliCommand::Reboot || cmd == CliCommand::FactoryReset) {
        // A stop during the pause still sends to the rest: every named device gets its request.
        SendLinkedAccessPointsFirst(
            jobs.size(), [&](std::size_t i) { return be_.HasBridgedStation(jobs[i].mac); },
            [&](std::size_t i) {
                send(jobs[i]);
                return true;
            },
            [&](int ms) {
                Wait(ms);
                return true;
            });
    } else {
        for (auto& job : jobs) send(job);
    }
    if (cmd == CliCommand::SetIpRange) {
        WRITE_LOG_INFO("SendPacketMutilcast VALTO_APIpSetReques sendCount:%zu", jobs.size());
    }

    // Wait for every device's answer as the engine records it, at most the request's
    // retransmission window plus the time a report takes.
    const std::string local_name = CutDeviceName(o_.name);
    // Returns true once the store shows the requested effect, and then fills the job's English
    // result and its translated text. It is called again each round until it succeeds.
    auto confirmed = [&](Job& job) -> bool {
        // An address switch is confirmed by the backend's confirmed address for the MAC, not by
        // the stored record.
        if (!job.new_ip.empty() && !job.by_report) {
            if (be_.ConfirmedIp(job.mac) != job.new_ip) return false;
            job.result = "ip " + job.new_ip;
            job.shown = CliMessage("ip %s", {job.new_ip});
            return true;
        }
        const ap_info_stu r = be_.StoredDevice(job.mac);
        // No stored record yet: keep waiting.
        if (r.mac[0] == '\0') return false;
        switch (cmd) {
            case CliCommand::Reboot:
            case CliCommand::FactoryReset: {
                // Reboot and reset count as done when the device reports the restarting or
                // resetting status, not when it comes back.
                const int want = cmd == CliCommand::Reboot ? kStatusRestarting : kStatusResetting;
                if (r.ap_status != want) return false;
                job.result = GetStatusText(want, EnglishTranslator());
                job.shown = GetStatusText(want, LanguageTranslator());
                return true;
            }
            case CliCommand::Rename:
                // An offline record never confirms. The stored name is compared with the name cut
                // by CutDeviceName, not with the raw option.
                if (r.ap_status == kStatusOffline ||
                    RecordText(r.ap_name, sizeof r.ap_name, r.ap_name_len) != local_name) {
                    return false;
                }
                job.result = "name " + local_name;
                job.shown = CliMessage("name %s", {local_name});
                return true;
            case CliCommand::SetBridge:
            case CliCommand::SetTdma: {
                const uint8_t value =
                    cmd == CliCommand::SetBridge ? r.bridge_transparent : r.tdmaEn;
                // Any nonzero field counts as on. Example: tdmaEn 2 confirms --on and does not
                // confirm off.
                if (r.ap_status == kStatusOffline || (value != 0) != o_.on) return false;
                job.result =
                    std::string(cmd == CliCommand::SetBridge ? "transparent bridge " : "tdma ") +
                    (o_.on ? "on" : "off");
                job.shown = CliMessage(job.result);
                return true;
            }
            case CliCommand::SetIp:
            case CliCommand::SetIpRange:
                if (r.ap_status == kStatusOffline || RecordIp(r) != job.new_ip) return false;
                job.result = "ip " + job.new_ip;
                job.shown = CliMessage("ip %s", {job.new_ip});
                return true;
            // Commands without a case here never confirm and end as no answer.
            default:
                return false;
        }
    };
    // The deadline adds 2 s to the backend's retransmission window. Example: a 3000 ms window
    // gives a 5 s deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(be_.RequestWindowMs() + 2000);
    // Report requests start 300 ms after the sends, then repeat every kReportPollMs.
    auto next_report = Clock::now() + std::chrono::milliseconds(300);
    while (true) {
        bool all = true;
        for (auto& job : jobs) {
            // done stays set once true, so a confirmed job is not checked again.
            if (!job.done) job.done = confirmed(job);
            all = all && job.done;
        }
        // Checked before waiting, so jobs that confirm at once end without any wait.
        if (all || Clock::now() >= deadline) break;
        // A stop ends the wait, and unconfirmed jobs are then reported interrupted.
        if (!Wait(kPollMs)) break;
        if (Clock::now() >= next_report) {
            // A configuration request is the one way to see that a name or a switch took.
            for (const auto& job : jobs) {
                if (!job.done && job.by_report) {
                    // For a set-ip job confirmed by report, the new address equals the current
                    // one, so either choice reaches the device.
                    const std::string at = job.new_ip.empty() ? job.ip : job.new_ip;
                    be_.Send(at, VALTO_APConfigRequest, {}, job.mac, false);
                }
            }
            // Moves on from its due time, so the requests keep an even spacing.
            next_report += std::chrono::milliseconds(kReportPollMs);
        }
    }

    std::vector<DeviceResult> results;
    // Results follow the order of o_.macs: one per named device, found or not.
    for (const auto& mac : o_.macs) {
        const auto job =
            std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.mac == mac; });
        DeviceResult r;
        r.mac = mac;
        // found[mac] is only reached when the key exists, so it inserts nothing.
        if (found.count(mac)) r.ip = RecordIp(found[mac]);
        if (!found.count(mac)) {
            r.kind = ResultKind::NotFound;
            err_ << CliMessage("Device not found: %s", {mac}) << "\n";
        } else if (job == jobs.end()) {
            r.kind = unchanged.count(mac) ? ResultKind::Unchanged : ResultKind::Skipped;
            if (!unchanged.count(mac)) r.detail = notes[mac];
        } else if (job->done) {
            r.detail = job->result;
            r.shown = job->shown;
        } else {
            // Without a stop, an unanswered device is also named on stderr; after a stop it is
            // only marked interrupted.
            r.kind = stopped_ ? ResultKind::Interrupted : ResultKind::NoAnswer;
            if (!stopped_) err_ << CliMessage("No answer from %s (%s)", {mac, r.ip}) << "\n";
        }
        WRITE_LOG_INFO("%s %s: %s %s", mac.c_str(), r.ip.c_str(),
                       std::string(ResultName(r.kind)).c_str(), r.detail.c_str());
        results.push_back(std::move(r));
    }
    return Report(results);
}

int CSession::Show() {
    // Only the first found device in MAC order is shown.
    const auto found = FindNamedDevices();
    if (found.empty()) {
        err_ << CliMessage("Device not found: %s", {o_.macs[0]}) << "\n";
        return kCliExitFailed;
    }
    const ap_info_stu& r = found.begin()->second;
    if (o_.format == CliFormat::Json) {
        // JSON goes out as produced, without the per-line terminal filtering the table gets.
        out_ << DeviceConfigJson(r, o_.show_keys) << std::flush;
        return kCliExitOk;
    }
    // Line by line: a device's texts must not drive the terminal, the line feeds are ours.
    std::istringstream lines(DeviceConfigTable(r, o_.show_keys));
    // Each line passes through TerminalText and ends with a newline of its own, so even a last
    // line without one ends with a newline.
    for (std::string line; std::getline(lines, line);) out_ << TerminalText(line) << "\n";
    out_.flush();
    return kCliExitOk;
}

int CSession::Configure(const ConfigSettings& settings) {
    WRITE_LOG_INFO("%s: %zu device(s)", std::string(CommandName(o_.command)).c_str(),
                   o_.macs.size());
    std::map<std::string, ap_info_stu> found = FindNamedDevices();
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    SettingsSource source;
    // The --set values from the command line, or the file's settings for apply, as RunCli prepared
    // them.
    source.settings = settings;
    // Each command looks only at the pages it changes; apply never at the address page, and
    // leaves out what a description of another type has and this one lacks.
    source.pages = o_.command == CliCommand::SetWireless ? kPageWireless
                   : o_.command == CliCommand::SetVlan   ? kPageVlan
                   : o_.command == CliCommand::SetRebootSchedule
                       ? kPageReboot
                       : kPageWireless | kPageVlan | kPageReboot;
    // Set only for apply. SendPlans then prints any options a plan left out as a warning.
    source.skip_missing_fields = o_.command == CliCommand::Apply;
    std::vector<SettingsPlan> plans;
    // Devices not found get no plan, and SendPlans reports them not found by their absence. The
    // deferred address lookups show the store as it is when PlanSettings runs.
    for (const auto& mac : o_.macs)
        if (const auto it = found.find(mac); it != found.end())
            plans.push_back(PlanSettings(it->second, source, StoredIps(), OwnIps()));
    return SendPlans(plans);
}

int CSession::Restore(const FleetBackup& backup) {
    std::map<std::string, ap_info_stu> found = FindNamedDevices();
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    std::vector<SettingsPlan> plans;
    for (const auto& mac : o_.macs) {
        const auto it = found.find(mac);
        const FleetDevice* saved = backup.Find(mac);
        // RunCli has already refused MACs missing from the backup, so a skip here means the device
        // was not found.
        if (it == found.end() || saved == nullptr) continue;
        plans.push_back(PlanSettings(it->second, SourceFromBackup(*saved, o_.with_address),
                                     StoredIps(), OwnIps()));
    }
    return SendPlans(plans);
}

int CSession::SendPlans(std::vector<SettingsPlan>& plans) {
    // Every device is checked with its own type's rules before anything is sent to any.
    bool refused = false;
    // Every refusal is printed, not only the first, before the run exits.
    for (const SettingsPlan& plan : plans) {
        if (plan.Refused()) {
            Refuse(plan.check, plan.mac + (plan.detail.empty() ? "" : ": " + plan.detail));
            refused = true;
            continue;
        }
        // Left-out options are only a warning; the plan is still sent.
        if (!plan.skipped.empty()) {
            std::string list;
            for (const auto& option : plan.skipped) list += (list.empty() ? "" : ", ") + option;
            err_ << CliMessage("%s: not on this device type, left out: %s", {plan.mac, list})
                 << "\n";
        }
    }
    // A single refused plan stops all sending, including to devices that passed.
    if (refused) return kCliExitBadInput;
    if (o_.dry_run) {
        std::vector<std::pair<std::string, PendingConfig>> dry;
        // Each plan's pending configuration goes to DryRun, and nothing is sent.
        for (const auto& plan : plans) dry.emplace_back(plan.mac, plan.pending);
        return DryRun(dry);
    }

    // The sender's requests go through the backend with the last Send argument true, as in Action.
    // The report requests below pass false.
    ConfigTransport transport;
    transport.send = [this](const std::string& ip, uint16_t type, const Payload& data,
                            const std::string& mac) { return be_.Send(ip, type, data, mac, true); };
    transport.announce_new_ip = [this](const std::string& mac, const std::string& ip,
                                       const std::string& new_ip) {
        be_.AnnounceNewIp(mac, ip, new_ip);
    };
    // done[i] belongs to plans[i]. A plan without changes counts as done at once, so the wait
    // ignores it.
    std::vector<bool> done(plans.size(), false);
    // After a stop, later plans are neither sent nor marked, and they end interrupted.
    for (std::size_t i = 0; i < plans.size() && !stopped_; ++i) {
        if (!plans[i].pending.AnyChange()) {
            done[i] = true;
            continue;
        }
        // Ctrl-C between devices: nothing more is sent.
        if (!Wait(0)) break;
        // RunConfigSender sends this device's pending requests through the transport; the device
        // is then marked unconfirmed for the wait below.
        RunConfigSender(plans[i].pending, transport);
        be_.MarkUnconfirmed(plans[i].mac);
    }

    // Done when the device's next configuration report shows every change.
    const auto deadline = Clock::now() + std::chrono::milliseconds(be_.RequestWindowMs() + 2000);
    auto next_report = Clock::now() + std::chrono::milliseconds(300);
    // Skipped entirely after a stop, so the results follow at once.
    while (!stopped_) {
        bool all = true;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (!done[i]) {
                const ap_info_stu r = be_.StoredDevice(plans[i].mac);
                // Done needs a stored, online record whose fields show every pending change.
                done[i] = r.mac[0] != '\0' && r.ap_status != kStatusOffline &&
                          ConfigShownBy(plans[i].pending, r);
            }
            all = all && done[i];
        }
        if (all || Clock::now() >= deadline) break;
        if (!Wait(kPollMs)) break;
        if (Clock::now() >= next_report) {
            // Report requests go to the address held in each unfinished plan.
            for (std::size_t i = 0; i < plans.size(); ++i)
                if (!done[i])
                    be_.Send(plans[i].ip, VALTO_APConfigRequest, {}, plans[i].mac, false);
            next_report += std::chrono::milliseconds(kReportPollMs);
        }
    }

    std::vector<DeviceResult> results;
    for (const auto& mac : o_.macs) {
        const auto plan = std::find_if(plans.begin(), plans.end(),
                                       [&](const SettingsPlan& p) { return p.mac == mac; });
        DeviceResult r;
        r.mac = mac;
        if (plan == plans.end()) {
            r.kind = ResultKind::NotFound;
            err_ << CliMessage("Device not found: %s", {mac}) << "\n";
            results.push_back(std::move(r));
            continue;
        }
        // The plan's index selects its done flag.
        const bool ok = done[std::size_t(plan - plans.begin())];
        r.ip = plan->ip;
        // A plan without changes is reported unchanged, even though its done flag is true.
        if (!plan->pending.AnyChange()) {
            r.kind = ResultKind::Unchanged;
        } else if (ok) {
            // Example: pending changes a and b give the detail "changed: a, b".
            std::string list;
            for (const auto& c : plan->pending.changes) list += (list.empty() ? "" : ", ") + c;
            r.detail = "changed: " + list;
            r.shown = CliMessage("changed: %s", {list});
        } else {
            r.kind = stopped_ ? ResultKind::Interrupted : ResultKind::NoAnswer;
            if (!stopped_)
                err_ << CliMessage("No answer from %s (%s)", {mac, plan->ip}) << "\n";
        }
        WRITE_LOG_INFO("%s %s: %s %s", mac.c_str(), r.ip.c_str(),
                       std::string(ResultName(r.kind)).c_str(), r.detail.c_str());
        results.push_back(std::move(r));
    }
    return Report(results);
}

int CSession::Backup() {
    std::vector<ap_info_stu> records;
    std::vector<DeviceResult> results;
    // --all searches for the full o_.seconds, as discover does without expectations, then saves
    // every stored device but not the pending ones.
    if (o_.all) {
        be_.StartSearch();
        const auto end = Clock::now() + std::chrono::seconds(o_.seconds);
        auto next_broadcast = Clock::now() + std::chrono::seconds(kBroadcastEverySeconds);
        // Wait comes second, so once the time is up the loop ends without waiting, and on a stop
        // it ends at once.
        while (Clock::now() < end && Wait(kPollMs)) {
            if (Clock::now() >= next_broadcast && Clock::now() < end) {
                be_.Broadcast();
                next_broadcast += std::chrono::seconds(kBroadcastEverySeconds);
            }
        }
        records = be_.StoredDevices();
    } else {
        const std::map<std::string, ap_info_stu> found = FindNamedDevices();
        for (const auto& mac : o_.macs) {
            if (const auto it = found.find(mac); it != found.end()) {
                records.push_back(it->second);
            } else {
                DeviceResult r;
                r.mac = mac;
                r.kind = ResultKind::NotFound;
                err_ << CliMessage("Device not found: %s", {mac}) << "\n";
                results.push_back(std::move(r));
            }
        }
    }
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    // Nothing is written when no device was found, so an existing file is never replaced by an
    // empty backup.
    if (records.empty()) {
        err_ << "merrowin-cli: backup: " << CliMessage("no device found; %s not written", {o_.output})
             << "\n";
        return kCliExitFailed;
    }
    // The backup text carries the current time.
    std::string error;
    const std::string text =
        FleetBackupJson(records, IsoTimestamp(std::chrono::system_clock::now()));
    // WritePrivateFile checks for an existing file again: RunCli tested before the engine started,
    // but the file may have appeared during the search.
    switch (WritePrivateFile(o_.output, text, o_.force, error)) {
        case PrivateFileResult::Written:
            break;
        case PrivateFileResult::Exists:
            err_ << "merrowin-cli: backup: "
                 << CliMessage("%s exists; --force replaces it", {o_.output}) << "\n";
            // An existing file counts as bad input; a write failure exits with the no-start code.
            return kCliExitBadInput;
        case PrivateFileResult::Failed:
            err_ << "merrowin-cli: backup: " << CliMessage("cannot write %s", {error}) << "\n";
            return kCliExitNoStart;
    }
    WRITE_LOG_INFO("backup of %zu device(s) written", records.size());
    for (const ap_info_stu& r : records) {
        DeviceResult done;
        // The MAC field is read at its full width, since the record keeps no length for it.
        done.mac = RecordText(r.mac, sizeof r.mac, sizeof r.mac);
        done.ip = RecordIp(r);
        const std::string what = RecordText(r.version, sizeof r.version, r.version_len);
        // The detail pairs the type text with the version; the shown form puts the same text into
        // the translated message.
        done.detail = "saved: " + GetApTypeText(r.ap_type) + " " + what;
        done.shown = CliMessage("saved: %s", {GetApTypeText(r.ap_type) + " " + what});
        results.push_back(std::move(done));
    }
    // The results hold the not-found entries first, then one saved line per record, so a partial
    // backup exits failed.
    return Report(results);
}

int CSession::Diff(const FleetBackup& backup) {
    // Every device in the backup is searched for, whatever o_.macs holds.
    std::vector<std::string> macs;
    for (const FleetDevice& d : backup.devices) macs.push_back(d.mac);
    ::FindNamedDevices(be_, macs, o_.timeout, [this](int ms) { return Wait(ms); });
    if (stopped_) {
        err_ << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    // Compared with every stored device, so devices found during the search but absent from the
    // backup also reach DiffFleet.
    const std::vector<FleetDiffEntry> entries = DiffFleet(backup, be_.StoredDevices());
    out_ << (o_.format == CliFormat::Json ? FormatFleetDiffJson(entries)
                                          : FormatFleetDiffTable(entries))
         << std::flush;
    // The output is printed first; any entry not Same makes the exit code failed.
    for (const FleetDiffEntry& e : entries)
        if (e.state != FleetDiffEntry::State::Same) return kCliExitFailed;
    return kCliExitOk;
}

}  // namespace

// Returns the process exit code. in supplies key input, and std::cin is used when it is null.
int RunCli(const std::vector<std::string>& args, CCliHost& host, std::ostream& out,
           std::ostream& err, std::istream* in) {
    // The language first, so every message of the run, from the first usage error on, is in it.
    host.LoadTexts();
    // With no arguments at all, the general usage goes to err and the run exits with bad input.
    if (args.empty()) {
        err << CliUsage(CliCommand::None);
        return kCliExitBadInput;
    }
    const CliParseResult parsed = ParseCliArgs(args);
    if (!parsed.ok) {
        err << "merrowin-cli: " << parsed.error << "\n"
            << CliMessage("Try 'merrowin-cli --help'.") << "\n";
        return kCliExitBadInput;
    }
    CliOptions o = parsed.options;
    // Help and version skip key input altogether.
    if (!o.help && !o.version) {
        std::string why;
        if (!ResolveKeyInputs(o, in ? *in : std::cin, why)) {
            err << "merrowin-cli: " << why << "\n";
            return kCliExitBadInput;
        }
    }
    // Help is checked before version.
    if (o.help) {
        out << CliUsage(o.command);
        return kCliExitOk;
    }
    if (o.version) {
        out << CliVersionText();
        return kCliExitOk;
    }
    // Input that needs no device is checked before anything starts.
    if (const CheckResult c = CheckAddressInput(o); !c) {
        err << MessageText(c, LanguageTranslator()) << "\n";
        return kCliExitBadInput;
    }
    // This check and the ones before and after it run before the instance is claimed, so bad input
    // never starts the engine.
    if (o.command == CliCommand::Upgrade) {
        if (const std::string refusal = CheckUpgradeCommand(o); !refusal.empty()) {
            err << TranslateText(refusal) << "\n";
            return kCliExitBadInput;
        }
    }
    ServeOptions serve;
    // Serve options are parsed here, before the engine starts, and kept in serve for RunServe.
    if (std::string refusal;
        o.command == CliCommand::Serve && !ParseServeOptions(o, serve, refusal)) {
        err << "merrowin-cli: " << refusal << "\n"
            << CliMessage("Try 'merrowin-cli --help'.") << "\n";
        return kCliExitBadInput;
    }
    if (o.command == CliCommand::Rename && o.name.empty()) {
        err << CliMessage("The device name can not be empty!") << "\n";
        return kCliExitBadInput;
    }

    // apply: the description is read and understood before anything starts.
    ConfigSettings settings(o.settings.begin(), o.settings.end());
    // settings starts from the --set pairs; apply replaces them with the file's settings. A file
    // that cannot be opened leaves the stream failed, which the check after reading catches.
    if (o.command == CliCommand::Apply) {
        std::ifstream file(o.file, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file) {
            err << "merrowin-cli: " << CliMessage("cannot read %s", {o.file}) << "\n";
            return kCliExitBadInput;
        }
        const SettingsFromFile from = SettingsFromJson(text.str());
        if (!from.ok) {
            err << "merrowin-cli: " << o.file << ": " << from.error << "\n";
            return kCliExitBadInput;
        }
        settings = from.settings;
    }

    // restore and diff: the backup is read and understood before anything starts.
    FleetBackup backup;
    if (o.command == CliCommand::Restore || o.command == CliCommand::Diff) {
        std::ifstream file(o.file, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file) {
            err << "merrowin-cli: " << CliMessage("cannot read %s", {o.file}) << "\n";
            return kCliExitBadInput;
        }
        FleetBackupRead read = ReadFleetBackup(text.str());
        if (!read.ok) {
            err << "merrowin-cli: " << o.file << ": " << read.error << "\n";
            return kCliExitBadInput;
        }
        backup = std::move(read.backup);
        // A restore without targets restores every device in the backup.
        if (o.command == CliCommand::Restore && o.targets.empty())
            for (const FleetDevice& d : backup.devices) o.macs.push_back(d.mac);
    }
    // Run twice: once now for MACs given directly, and again after names and addresses are
    // resolved to MACs.
    auto not_in_backup = [&]() -> bool {
        for (const auto& mac : o.macs)
            if (o.command == CliCommand::Restore && !backup.Find(mac)) {
                err << "merrowin-cli: restore: " << CliMessage("%s is not in %s", {mac, o.file})
                    << "\n";
                return true;
            }
        return false;
    };
    if (not_in_backup()) return kCliExitBadInput;
    // Checked early so an existing output file fails before the engine starts; Backup checks again
    // when it writes.
    if (o.command == CliCommand::Backup && !o.force && std::filesystem::exists(o.output)) {
        err << "merrowin-cli: backup: "
            << CliMessage("%s exists; --force replaces it", {o.output}) << "\n";
        return kCliExitBadInput;
    }

    std::string why;
    // The instance is claimed before the engine starts, and a refusal exits with the no-start
    // code.
    if (!host.ClaimInstance(why)) {
        err << "merrowin-cli: " << CliMessage(why) << "\n";
        return kCliExitNoStart;
    }
    // From here on, every return path calls backend->Shutdown().
    std::unique_ptr<CCliBackend> backend = host.StartEngine(why);
    if (!backend) {
        err << "merrowin-cli: " << CliMessage(why) << "\n";
        return kCliExitNoStart;
    }
    WRITE_LOG_INFO("merrowin-cli %s", std::string(CommandName(o.command)).c_str());

    // Devices named by address or name are looked up first.
    if (o.by_name) {
        // Targets given by address or name are resolved into o.macs before the session starts. A
        // stop during this exits interrupted.
        bool stopped = false;
        std::string error;
        // The callback inverts WaitForStop to mean "keep going", the same contract as
        // CSession::Wait.
        if (!ResolveTargets(*backend, o.targets, o.timeout,
                            [&](int ms) { return !host.WaitForStop(ms); }, o.macs, error,
                            stopped)) {
            backend->Shutdown();
            if (stopped) {
                err << CliMessage("interrupted") << "\n";
                return kCliExitInterrupted;
            }
            err << "merrowin-cli: " << CommandName(o.command) << ": " << error << "\n";
            return kCliExitBadInput;
        }
        if (not_in_backup()) {
            backend->Shutdown();
            return kCliExitBadInput;
        }
    }

    // The session borrows o and the backend, and both live until after it finishes.
    CSession session(o, host, *backend, out, err);
    int code = kCliExitOk;
    switch (o.command) {
        case CliCommand::Discover:
            code = session.Discover();
            break;
        case CliCommand::Watch:
            code = session.Watch();
            break;
        case CliCommand::Survey:
        case CliCommand::Bridge:
            code = session.SurveyOrBridge();
            break;
        case CliCommand::Show:
            code = session.Show();
            break;
        case CliCommand::SetWireless:
        case CliCommand::SetVlan:
        case CliCommand::SetRebootSchedule:
        case CliCommand::Apply:
            code = session.Configure(settings);
            break;
        case CliCommand::Upgrade:
            code = RunUpgrade(o, host, *backend, out, err);
            break;
        case CliCommand::Links:
            code = RunLinks(o, host, *backend, out, err);
            break;
        case CliCommand::Serve:
            code = RunServe(serve, host, *backend, out, err);
            break;
        case CliCommand::Backup:
            code = session.Backup();
            break;
        case CliCommand::Restore:
            code = session.Restore(backup);
            break;
        case CliCommand::Diff:
            code = session.Diff(backup);
            break;
        // Every command not named above goes through Action.
        default:
            code = session.Action();
            break;
    }
    // The backend is shut down after the command, whatever its exit code.
    backend->Shutdown();
    WRITE_LOG_INFO("merrowin-cli end, exit code %d", code);
    return code;
}
