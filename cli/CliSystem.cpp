/*
 * Implements the real host and the engine-backed CCliBackend. PrepareCliSignals blocks SIGINT and
 * SIGTERM so that WaitForStop can collect them with sigtimedwait; both use the same StopSignals
 * set. StartEngine opens the log, reads the settings and points the store at an in-memory database
 * before fetching the store singleton. It then starts the engine singleton and hands back a
 * CEngineBackend that forwards each interface call to that engine or store.
 */
#include "cli/CliSystem.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "actions/EngineLink.h"
#include "actions/Search.h"
#include "app/Language.h"
#include "app/Settings.h"
#include "common/ValueTables.h"
#include "engine/AcTransmitManage.h"
#include "platform/LocalAdapter.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "store/CSqlManagement.h"

namespace {

// The one set both blocked in PrepareCliSignals and waited on in WaitForStop; a signal missing
// from either would take its default action instead of ending a wait.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Holds references only, not ownership, to the two singletons; destroying the backend shuts the
// engine down through Shutdown.
class CEngineBackend : public CCliBackend {
  public:
    CEngineBackend(AcTransmitManage& engine, CSqlManagement& store)
        : engine_(engine), store_(store) {}
    ~CEngineBackend() override { Shutdown(); }

    void StartSearch() override {
        CEngineLink link(engine_);
        ::StartSearch(link);
    }
    void Broadcast() override { engine_.SendDiscoverBroadcast(); }

    std::vector<ap_info_stu> StoredDevices() override {
        std::vector<ap_info_stu> list;
        int pages = 0, online = 0;
        // Sort key 1: by address, numerically. One page holds them all.
        store_.QueryApList(1, list, pages, online, 1 << 20, 1, true, "");
        return list;
    }
    std::vector<ap_info_stu> LinkedDevices() override {
        std::vector<ap_info_stu> list;
        store_.GetApLinkList(list);
        return list;
    }
    std::size_t StoredCount() override {
        // Polled every few milliseconds while waiting for a fleet: the store's count alone
        // (pages of one device, none read), not a list of every MAC.
        std::vector<ap_info_stu> none;
        int devices = 0, online = 0;
        // Returns 0 when the query fails, so a failed count reads the same as an empty store.
        if (!store_.QueryApList(0, none, devices, online, 1, 0, true, "")) return 0;
        return static_cast<std::size_t>(devices);
    }
    std::vector<ap_info_stu> PendingDevices() override {
        std::vector<ap_info_stu> list;
        engine_.GetPendingManageApList(list, 1 << 20, nullptr);
        return list;
    }
    ap_info_stu StoredDevice(const std::string& mac) override {
        ap_info_stu r{};
        // An empty MAC skips the store and yields the zero-initialised record.
        if (!mac.empty()) store_.GetApInfo(mac, r);
        return r;
    }
    std::vector<std::string> StoredIps() override {
        std::vector<std::string> list;
        store_.GetApIpList(list);
        return list;
    }
    std::vector<std::string> OwnIps() override { return platform::LocalAddressTexts(); }
    bool HasBridgedStation(const std::string& mac) override {
        return store_.HasBridgedStation(mac);
    }
    void MarkUnconfirmed(const std::string& mac) override {
        // Unconfirmed is recorded as the offline status; no separate state exists for it.
        store_.SetApStatus(mac, kStatusOffline);
    }
    void ClearSurvey() override { store_.DeleteOtherApInfo(); }
    bool SurveyAnswered() override { return engine_.search_ap_done.load(); }
    std::vector<config_otherwl_basic> SurveyEntries() override {
        std::vector<config_otherwl_basic> list;
        store_.GetOtherApList(4, false, list);
        return list;
    }
    int ApStatus(const std::string& mac) override { return store_.GetApStatus(mac); }
    bool IsUpgradeWaiting(const std::string& mac) override {
        return store_.IsApUpgradeWaiting(mac);
    }
    bool ResetUpgradeFailed(const std::string& mac) override {
        return store_.ResetApUpgradeFailed(mac);
    }

    bool Send(const std::string& ip, uint16_t msg_type, const Payload& data, const std::string& mac,
              bool retransmit) override {
        return engine_.SendPacketMutilcast(ip, msg_type, data.data(), static_cast<int>(data.size()),
                                           mac, retransmit);
    }
    void AnnounceNewIp(const std::string& mac, const std::string& ip,
                       const std::string& new_ip) override {
        engine_.UpdateManageApIp(mac, ip, new_ip);
    }
    std::string ConfirmedIp(const std::string& mac) override {
        // Yields the engine's IP only when no new IP is pending for that MAC, so an empty string
        // means either "not managed" or "change not yet confirmed".
        for (const auto& e : engine_.GetManageApSnapshot()) {
            if (e.mac == mac) return e.new_ip.empty() ? e.ip : std::string();
        }
        return {};
    }
    int RequestWindowMs() const override {
        const EngineTiming& t = engine_.Timing();
        // One first send plus retransmission_max resends, each one interval apart: max 3 and
        // interval 1000 give (3 + 1) * 1000 = 4000 ms.
        return (t.retransmission_max + 1) * t.retransmission_interval;
    }
    AgentCounters EngineCounters() override {
        const AcTransmitManage::Counters e = engine_.GetCounters();
        AgentCounters c;
        c.heartbeats = e.heartbeats;
        c.requests_resent = e.requests_resent;
        c.requests_dropped = e.requests_dropped;
        std::vector<ap_info_stu> pending;
        // The pending count comes from fetching the whole pending list (up to 1 << 20 entries) and
        // taking its size.
        engine_.GetPendingManageApList(pending, 1 << 20, nullptr);
        c.pending = pending.size();
        return c;
    }
    void Shutdown() override { engine_.Shutdown(); }

  private:
    AcTransmitManage& engine_;
    CSqlManagement& store_;
};

}  // namespace

void PrepareCliSignals() {
    const sigset_t set = StopSignals();
    // Ignoring SIGPIPE makes a write to a closed socket fail with an error instead of ending the
    // process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void CSystemHost::LoadTexts() {
    // The table's display texts ("On2", "Off2", statuses) and the messages come from the
    // chosen language file, machine output from the English one.
    LoadLanguage(platform::GetProgramFolder());
}

bool CSystemHost::ClaimInstance(std::string& why) {
    // guard_ keeps the claim for the host's lifetime; assigning a new guard here replaces any
    // earlier one.
    guard_ = platform::CInstanceGuard::TryAcquire(platform::kProgramInstanceName);
    switch (guard_.GetState()) {
        case platform::CInstanceGuard::State::kHeld:
            return true;
        case platform::CInstanceGuard::State::kAlreadyRunning:
            why =
                "Merrowin is already running on this PC (the window program or another "
                "merrowin-cli); both would use the same ports. Close it and try again.";
            return false;
        default:
            why = "cannot create the single-instance guard";
            return false;
    }
}

std::unique_ptr<CCliBackend> CSystemHost::StartEngine(std::string& why) {
    OpenLogFile();  // without a log the tool still runs
    const std::string folder = platform::GetProgramFolder();
    const AppSettings settings = ReadSettings(folder);
    WRITE_LOG_INFO("retransmission_max:%d, retransmission_interval:%d", settings.retransmission_max,
                   settings.retransmission_interval);

    // The tool's device table lives only as long as the run: no data.mdb beside the program.
    CSqlManagement::SetDatabasePath(CSqlManagement::kInMemoryDatabase);
    // The translator and path are set before GetInstance so that the store is created with them.
    CSqlManagement::SetTranslator(LanguageTranslator());
    CSqlManagement* store = CSqlManagement::GetInstance();
    if (store == nullptr || !store->IsOpen()) {
        why = "cannot open the in-memory device store";
        return nullptr;
    }
    AcTransmitManage* engine = AcTransmitManage::GetInstance();
    // Every failure path shuts the engine down itself, because no backend exists yet whose
    // destructor would do it.
    if (!engine->Init(settings.retransmission_max, settings.retransmission_interval)) {
        engine->Shutdown();
        why =
            "cannot open the network sockets (ports 9785 to 9788 in use, or no permission); "
            "see the log in Logs/";
        return nullptr;
    }
    // An empty address snapshot after a successful Init means sockets are open but no usable IPv4
    // interface, reported separately from a socket failure.
    if (engine->GetLocalAddressSnapshot().empty()) {
        engine->Shutdown();
        why = "no network: this PC has no IPv4 address on any interface that is up";
        return nullptr;
    }
    return std::make_unique<CEngineBackend>(*engine, *store);
}

bool CSystemHost::WaitForStop(int ms) {
    // stop_ is sticky: once a stop signal has been seen, every later call returns true at once
    // without waiting.
    if (stop_) return true;
    const sigset_t set = StopSignals();
    // Splits milliseconds into seconds and nanoseconds: 1500 ms gives {1, 500000000}.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    int sig;
    do {
        // An interrupted wait restarts with the full timeout, so one call can last longer than ms;
        // a timeout returns -1 and leaves stop_ unchanged.
        sig = sigtimedwait(&set, nullptr, &ts);
    } while (sig < 0 && errno == EINTR);
    if (sig == SIGINT || sig == SIGTERM) {
        WRITE_LOG_INFO("signal %d: ending", sig);
        stop_ = true;
    }
    return stop_;
}

// isatty returns 1 only for a terminal, so pipes and files count as not a terminal.
bool CSystemHost::OutputIsTerminal() const { return isatty(STDOUT_FILENO) == 1; }
