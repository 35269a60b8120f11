// merrowin-cli upgrade over a fake engine whose devices follow a clock that only the run's waits
// move, so both phases (over four minutes) take no real time. The file server is the real one,
// on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "actions/FirmwareUpgrade.h"
#include "cli/CliRunner.h"
#include "common/ValueTables.h"

namespace {

const std::string kMacA1 = "02:4d:57:00:00:01";
const std::string kMacB = "02:4d:57:00:00:02";
const std::string kMacA2 = "02:4d:57:00:00:03";
constexpr int kTypeA = 14, kTypeB = 6;

// How a simulated device takes the order.
enum class Fetch { Ok, Fails, Silent };

// rec is what the device would answer with, stored what the store holds; the two differ until a
// rediscovery copies one into the other.
struct Device {
    ap_info_stu rec{};     // what the device would report
    ap_info_stu stored{};  // the store's row
    Fetch fetch = Fetch::Ok;
    // Stays -1 until a flash has ended.
    int64_t backAtMs = -1;  // after flashing: when it answers again
};

struct Clock {
    int64_t nowMs = 0;
    std::multimap<int64_t, std::function<void()>> due;
    // Runs due callbacks in time order up to nowMs + ms, setting nowMs to each one's time first,
    // so a callback that schedules with At counts from its own moment; entries it adds inside the
    // range also run in this call.
    void Advance(int64_t ms) {
        const int64_t until = nowMs + ms;
        while (!due.empty() && due.begin()->first <= until) {
            // Copied before the erase, which destroys the stored function.
            auto f = due.begin()->second;
            nowMs = std::max(nowMs, due.begin()->first);
            due.erase(due.begin());
            f();
        }
        // Time ends exactly at the target even if nothing was due.
        nowMs = until;
    }
    void At(int64_t ms, std::function<void()> f) { due.emplace(nowMs + ms, std::move(f)); }
};

// Send drives each device's stored status: an upgrade request sets 6 (Ok) or 9 (Fails) two seconds
// later, or nothing when Silent; a start request on status 6 sets 7, then 8 ten seconds later with
// version 2.0; the device answers config requests eight seconds after that.
class UpgradeBackend : public CCliBackend {
  public:
    explicit UpgradeBackend(Clock& clock) : clock_(clock) {}
    std::map<std::string, Device> devices;
    std::vector<std::pair<uint16_t, std::string>> sent;  // type, mac
    int broadcasts = 0;
    // Only Broadcast is timed, not StartSearch.
    std::vector<int> broadcastsAtMs;

    void Add(const std::string& mac, int type, const std::string& ip, Fetch fetch) {
        Device d;
        // Copies the terminator as well, so the MAC must fit in the field.
        std::memcpy(d.rec.mac, mac.c_str(), mac.size() + 1);
        d.rec.ap_type = uint16_t(type);
        d.rec.ap_status = 1;
        const IpBytes b = IpTextToBytes(ip);
        std::memcpy(d.rec.ip, b.data(), 4);
        // Three bytes with no terminator; version_len gives the length.
        std::memcpy(d.rec.version, "1.0", 3);
        d.rec.version_len = 3;
        d.stored = d.rec;
        d.fetch = fetch;
        devices[mac] = d;
    }
    // An empty mac counts the type for every device.
    int Count(uint16_t type, const std::string& mac = {}) const {
        int n = 0;
        for (const auto& [t, m] : sent) n += t == type && (mac.empty() || m == mac);
        return n;
    }

    void StartSearch() override { ++broadcasts; }
    void Broadcast() override {
        ++broadcasts;
        broadcastsAtMs.push_back(int(clock_.nowMs));
    }
    std::vector<ap_info_stu> StoredDevices() override { return {}; }
    std::vector<ap_info_stu> PendingDevices() override { return {}; }
    ap_info_stu StoredDevice(const std::string& mac) override {
        const auto it = devices.find(mac);
        return it == devices.end() ? ap_info_stu{} : it->second.stored;
    }
    std::vector<std::string> StoredIps() override { return {}; }
    bool HasBridgedStation(const std::string&) override { return false; }
    void MarkUnconfirmed(const std::string& mac) override { devices.at(mac).stored.ap_status = 0; }
    // Only a status of 9 is reset, to 1; any other status returns false and is left as it is.
    bool ResetUpgradeFailed(const std::string& mac) override {
        Device& d = devices.at(mac);
        if (d.stored.ap_status != 9) return false;
        d.stored.ap_status = 1;
        return true;
    }
    bool Send(const std::string&, uint16_t type, const Payload& data, const std::string& mac,
              bool) override {
        sent.push_back({type, mac});
        // at() throws for a MAC the test never added.
        Device& d = devices.at(mac);
        if (type == VALTO_APUpgradeRequest) {
            EXPECT_EQ(data.size(), 268u);
            if (d.fetch == Fetch::Silent) return true;
            const int status = d.fetch == Fetch::Ok ? 6 : 9;
            // Captures the Device by reference; map elements keep their address until erased.
            clock_.At(2000, [&d, status] { d.stored.ap_status = status; });
        } else if (type == VALTO_APUpgradeStartRequest && d.stored.ap_status == 6) {
            d.stored.ap_status = 7;
            // Takes the clock at the callback's time, so with the start at 2 s the flash ends at
            // 12 s and the device answers from 20 s.
            clock_.At(10000, [&d, this] {
                d.stored.ap_status = 8;
                std::memcpy(d.rec.version, "2.0", 3);
                d.backAtMs = clock_.nowMs + 8000;
            });
        } else if (type == VALTO_APConfigRequest && d.backAtMs >= 0 && clock_.nowMs >= d.backAtMs) {
            d.stored = d.rec;
            d.stored.ap_status = 1;
        }
        return true;
    }
    void AnnounceNewIp(const std::string&, const std::string&, const std::string&) override {}
    std::string ConfirmedIp(const std::string&) override { return {}; }
    int RequestWindowMs() const override { return 0; }
    void Shutdown() override {}

  private:
    Clock& clock_;
};

// The run owns and destroys what StartEngine returns, so this wrapper is what it gets, while the
// UpgradeBackend stays in the host for checks after the run. RequestWindowMs and Shutdown are not
// passed on.
class Forward : public CCliBackend {
  public:
    explicit Forward(UpgradeBackend& to) : to_(to) {}
    void StartSearch() override { to_.StartSearch(); }
    void Broadcast() override { to_.Broadcast(); }
    std::vector<ap_info_stu> StoredDevices() override { return to_.StoredDevices(); }
    std::vector<ap_info_stu> PendingDevices() override { return to_.PendingDevices(); }
    ap_info_stu StoredDevice(const std::string& mac) override { return to_.StoredDevice(mac); }
    std::vector<std::string> StoredIps() override { return to_.StoredIps(); }
    bool HasBridgedStation(const std::string& mac) override { return to_.HasBridgedStation(mac); }
    void MarkUnconfirmed(const std::string& mac) override { to_.MarkUnconfirmed(mac); }
    bool ResetUpgradeFailed(const std::string& mac) override { return to_.ResetUpgradeFailed(mac); }
    bool Send(const std::string& ip, uint16_t type, const Payload& data, const std::string& mac,
              bool retransmit) override {
        return to_.Send(ip, type, data, mac, retransmit);
    }
    void AnnounceNewIp(const std::string& mac, const std::string& ip,
                       const std::string& n) override {
        to_.AnnounceNewIp(mac, ip, n);
    }
    std::string ConfirmedIp(const std::string& mac) override { return to_.ConfirmedIp(mac); }
    int RequestWindowMs() const override { return 0; }
    void Shutdown() override {}

  private:
    UpgradeBackend& to_;
};

class UpgradeHost : public CCliHost {
  public:
    bool terminal = false;
    Clock clock;
    UpgradeBackend backend{clock};
    bool started = false;
    std::vector<std::string> servedFolders;

    bool ClaimInstance(std::string&) override { return true; }
    std::unique_ptr<CCliBackend> StartEngine(std::string&) override {
        started = true;
        return std::make_unique<Forward>(backend);
    }
    // A wait only advances the simulated clock, so the minutes of both phases cost no real time;
    // it reports a stop only with stop_at_quick_look on a zero-length wait.
    bool WaitForStop(int ms) override {
        clock.Advance(ms);
        // Ctrl-C arrives at the first look that does not wait (the file server's start).
        return stop_at_quick_look && ms == 0;
    }
    bool OutputIsTerminal() const override { return terminal; }
    bool stop_at_quick_look = false;
    // MERROWIN_FILESERVER names the real file server program.
    std::string server_program = MERROWIN_FILESERVER;  // a test may put another program here
    FileServerSettings FileServerFor(const std::string& folder) override {
        servedFolders.push_back(folder);
        FileServerSettings s;
        s.program = server_program;
        s.folder = folder;
        // The folder is expected to end in a separator, as the served-folder check below confirms
        // with dir_ + "/".
        s.runIni = folder + "run.ini";
        s.port = 0;
        s.address = "127.0.0.1";
        return s;
    }
};

struct Result {
    int code;
    std::string out, err;
};

class CliUpgradeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cli-upgrade-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        file_ = dir_ + "/AP-2.0.bin";
        // A 3000-byte firmware file whose name ends in .bin.
        std::ofstream(file_) << std::string(3000, 'f');
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Result Run(UpgradeHost& host, std::vector<std::string> args) {
        std::ostringstream out, err;
        const int code = RunCli(args, host, out, err);
        return {code, out.str(), err.str()};
    }
    // The three devices: two of type A (the first named), one of type B.
    void AddThree(UpgradeHost& host, Fetch a1 = Fetch::Ok, Fetch a2 = Fetch::Ok) {
        // Addresses .3, .4 and .5 appear in the result lines the tests match.
        host.backend.Add(kMacA1, kTypeA, "198.51.100.3", a1);
        host.backend.Add(kMacB, kTypeB, "198.51.100.4", Fetch::Ok);
        host.backend.Add(kMacA2, kTypeA, "198.51.100.5", a2);
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::string dir_, file_;
};

TEST_F(CliUpgradeTest, RefusalsComeBeforeAnythingStarts) {
    std::vector<std::string> eleven = {"upgrade", "fw.bin"};
    // Eleven devices, one past the limit of ten.
    for (int i = 0; i < 11; ++i) eleven.push_back("02:4d:57:00:01:" + std::to_string(10 + i));
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {eleven, "Maximum selection of 10 devices!\n"},
        {{"upgrade", "/tmp/FIRMWARE.Bin", kMacA1}, "Upgrade file is not .bin file!\n"},
        {{"upgrade", kMacA1}, "merrowin-cli: upgrade: first argument must be the firmware file\n"},
        {{"upgrade", "fw.bin"}, "merrowin-cli: upgrade: name at least one device by its MAC, IP address or name\n"},
        {{"upgrade", "fw.bin", kMacA1, "--format", "csv"},
         "merrowin-cli: upgrade: --format: unknown format csv\n"},
    };
    for (const auto& c : cases) {
        UpgradeHost host;
        const Result r = Run(host, c.args);
        EXPECT_EQ(r.code, 2) << c.err;
        // Only the start of stderr is compared, so text after the message does not matter.
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err);
        EXPECT_FALSE(host.started);
    }
}

TEST_F(CliUpgradeTest, NoOrderGoesWithoutOurServerOrAfterCtrlC) {
    // A file server that ends at once: nothing listens for the devices.
    UpgradeHost dead;
    // /bin/false ends at once, so the run must exit 3 with no upgrade request sent.
    dead.server_program = "/bin/false";
    AddThree(dead);
    Result r = Run(dead, {"upgrade", file_, kMacA1, kMacA2});
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("The file server could not start!"), std::string::npos) << r.err;
    EXPECT_EQ(dead.backend.Count(VALTO_APUpgradeRequest), 0);

    // Ctrl-C while the server is still starting (it never says it is ready).
    const std::string slow = dir_ + "/slow-server";
    { std::ofstream(slow) << "#!/bin/sh\nexec sleep 5\n"; }
    // Makes the script executable for its owner.
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    UpgradeHost host;
    host.server_program = slow;
    // The server's start is the first zero-length wait, so Ctrl-C lands before it is ready; exit
    // 130 and no orders must follow.
    host.stop_at_quick_look = true;
    AddThree(host);
    r = Run(host, {"upgrade", file_, kMacA1, kMacA2});
    EXPECT_EQ(r.code, 130) << r.out << r.err;
    EXPECT_EQ(host.backend.Count(VALTO_APUpgradeRequest), 0);
    EXPECT_EQ(host.backend.Count(VALTO_APUpgradeStartRequest), 0);
}

TEST_F(CliUpgradeTest, AMissingOrEmptyFileOrAnUnknownTypeIsRefusedBeforeAnyOrder) {
    const std::string empty = dir_ + "/empty.bin";
    std::ofstream(empty).flush();
    // Both a missing and an empty file are refused with the same text before the engine starts.
    for (const std::string& file : {dir_ + "/gone.bin", empty}) {
        UpgradeHost host;
        AddThree(host);
        const Result r = Run(host, {"upgrade", file, kMacA1});
        EXPECT_EQ(r.code, 2) << file;
        EXPECT_EQ(r.err, std::string(kUpgradeFileUnreadable) + "\n");
        EXPECT_FALSE(host.started);
    }
    UpgradeHost host;
    // Type 300 gets the unknown-type refusal and no upgrade request.
    host.backend.Add(kMacA1, 300, "198.51.100.3", Fetch::Ok);
    const Result r = Run(host, {"upgrade", file_, kMacA1});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_EQ(r.err, std::string(kNoUpgradeableType) + "\n");
    EXPECT_EQ(host.backend.Count(VALTO_APUpgradeRequest), 0);
}

TEST_F(CliUpgradeTest, TheFirstTypeIsUpgradedFoundAgainAndTheOtherLeftAlone) {
    UpgradeHost host;
    AddThree(host);
    const Result r = Run(host, {"upgrade", file_, kMacA1, kMacB, kMacA2});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The served folder is the firmware's own folder, with its trailing slash.
    EXPECT_EQ(host.servedFolders, std::vector<std::string>{dir_ + "/"});
    const UpgradeBackend& be = host.backend;
    EXPECT_EQ(be.Count(VALTO_APUpgradeRequest), 2);
    EXPECT_EQ(be.Count(VALTO_APUpgradeRequest, kMacB), 0);
    EXPECT_EQ(be.Count(VALTO_APUpgradeStartRequest), 2);
    // Both wait from 2 s on: start requests on the wait tick at 2 s, phase 2 from the transfer
    // tick at 3 s, rediscoveries on its ticks after 123, 126 and 129.
    ASSERT_GE(be.broadcastsAtMs.size(), 3u);
    // Worked out: 3000 + 124000 = 127000 ms, then 3 s apart; by then the fake devices have
    // answered since 20 s.
    EXPECT_EQ(be.broadcastsAtMs[0], 3000 + 124000);
    EXPECT_EQ(be.broadcastsAtMs[1], 3000 + 127000);
    EXPECT_EQ(be.broadcastsAtMs[2], 3000 + 130000);

    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    const std::string model = GetApTypeText(kTypeA);
    // Results come last, in the order the devices were named.
    EXPECT_EQ(lines[lines.size() - 3], kMacA1 + "  198.51.100.3  Upgrade success, version 2.0");
    EXPECT_EQ(lines[lines.size() - 2], kMacB + "  198.51.100.4  left alone: type " +
                                           GetApTypeText(kTypeB) + ", not " + model);
    EXPECT_EQ(lines[lines.size() - 1], kMacA2 + "  198.51.100.5  Upgrade success, version 2.0");
    EXPECT_NE(r.out.find("phase transfer, up to 120 s"), std::string::npos);
    EXPECT_NE(r.out.find("phase flash, up to 130 s"), std::string::npos);
    EXPECT_NE(r.out.find("status " + kMacA1 + " Upgrade wait"), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);  // no bar when the output is no terminal
}

TEST_F(CliUpgradeTest, ChosenTypeAndJsonEventsAndAFailureIsExitOne) {
    UpgradeHost host;
    AddThree(host, Fetch::Fails, Fetch::Ok);
    // The stored 9 is reset to 1 by ResetUpgradeFailed, then the failing fetch sets 9 again.
    host.backend.devices.at(kMacA1).stored.ap_status = 9;  // failed before: reset, then fails again
    Result r = Run(host, {"upgrade", file_, kMacA1, kMacB, kMacA2, "--type", "nonsense"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("No device of type nonsense"), std::string::npos) << r.err;
    EXPECT_EQ(host.backend.Count(VALTO_APUpgradeRequest), 0);

    r = Run(host, {"upgrade", file_, kMacA1, kMacB, kMacA2, "--format", "json", "--type",
                   GetApTypeText(kTypeA)});
    // A1's failure makes the whole run exit 1 even though A2 succeeds.
    EXPECT_EQ(r.code, 1);
    std::vector<std::string> events;
    for (const std::string& l : Lines(r.out)) {
        ASSERT_EQ(l.front(), '{') << l;
        ASSERT_EQ(l.back(), '}') << l;
        const auto at = l.find("\"event\":\"");
        ASSERT_EQ(at, 1u) << l;
        // `{"event":"` is 10 characters, so the kind starts at index 10.
        const std::string kind = l.substr(10, l.find('"', 10) - 10);
        // Progress events are skipped and repeats of one kind collapse, leaving the sequence of
        // event kinds.
        if (kind != "progress" && (events.empty() || events.back() != kind)) events.push_back(kind);
    }
    EXPECT_EQ(events.front(), "phase");
    EXPECT_NE(std::find(events.begin(), events.end(), "start"), events.end());
    // A1's fetch fails in the fake, so the start event names A2 alone.
    EXPECT_NE(r.out.find("{\"event\":\"start\",\"macs\":[\"" + kMacA2 + "\"]}"), std::string::npos);
    EXPECT_NE(r.out.find("{\"event\":\"result\",\"mac\":\"" + kMacA1 +
                         "\",\"ip\":\"198.51.100.3\",\"result\":\"Upgrade fail\"}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"result\":\"Upgrade success, version 2.0\""), std::string::npos);
    EXPECT_NE(r.out.find("{\"event\":\"progress\",\"phase\":\"flash\",\"tick\":130,\"of\":130}"),
              std::string::npos);
}

TEST_F(CliUpgradeTest, NoAnswersStillRunBothPhasesAndEndInExitOne) {
    UpgradeHost host;
    // Silent devices never reach status 6, so no start request goes out.
    AddThree(host, Fetch::Silent, Fetch::Silent);
    const Result r = Run(host, {"upgrade", file_, kMacA1, kMacA2});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(host.backend.Count(VALTO_APUpgradeStartRequest), 0);
    EXPECT_NE(r.out.find("start requests: none"), std::string::npos);
    EXPECT_NE(r.out.find("phase flash"), std::string::npos);
    EXPECT_NE(r.out.find(kMacA1 + "  198.51.100.3  no answer"), std::string::npos) << r.out;
    // Transfer's 120 s plus flash's 130 s puts the clock at 250000 ms or more.
    EXPECT_GE(host.clock.nowMs, 250000);
}

TEST_F(CliUpgradeTest, OnATerminalABarFollowsEachPhaseAndLinesClearIt) {
    UpgradeHost host;
    host.terminal = true;
    AddThree(host);
    const Result r = Run(host, {"upgrade", file_, kMacA1, kMacA2});
    EXPECT_EQ(r.code, 0) << r.out;
    // The bar is 30 characters wide: empty at 0/120, full at 130/130.
    const std::string full(30, '#');
    EXPECT_NE(r.out.find("\rtransfer [" + std::string(30, ' ') + "] 0/120 s"), std::string::npos);
    EXPECT_NE(r.out.find("\rflashing [" + full + "] 130/130 s\n"), std::string::npos);
    // A status line first clears the bar, which is drawn again after it.
    EXPECT_NE(r.out.find("\r\033[Kstatus " + kMacA1 + " Upgrade wait\n\rtransfer ["),
              std::string::npos);
    EXPECT_NE(r.out.find("\n" + kMacA1 + "  198.51.100.3  Upgrade success, version 2.0\n"),
              std::string::npos);
}

}  // namespace
