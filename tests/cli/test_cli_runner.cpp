// merrowin-cli's commands over a fake engine: exit codes, what is sent in which order, how an
// answer is recognised, and that bad input or a refused start sends nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/FleetSettings.h"
#include "cli/CliRunner.h"
#include "tests/actions/DeviceFixtures.h"
#include "common/Validation.h"
#include "common/ValueTables.h"

namespace {

// One call to Send as the fake recorded it: address, request type, payload bytes, target MAC and
// the retransmit flag.
struct Sent {
    std::string ip;
    uint16_t type;
    Payload data;
    std::string mac;
    bool retransmit;
};

// A few devices, each with what it holds itself and what the store holds of it.
struct FakeDevice {
    ap_info_stu device{};  // the device's own state
    ap_info_stu stored{};  // the store's row; written by a configuration report
    // When false, Send still records the request but changes neither copy, so the runner never
    // sees a fresh report.
    bool answers = true;
    // Returned by HasBridgedStation; the reboot test sets it on kMac2.
    bool bridged_station = false;
    std::string new_ip;  // announced by AnnounceNewIp
};

// Until StartSearch runs, the store shows nothing. Send applies each request to the device's own
// state, and only a configuration request copies that state into the stored row, so a change
// counts only once a later report carries it.
class FakeBackend : public CCliBackend {
  public:
    std::map<std::string, FakeDevice> devices;
    std::vector<Sent> sent;
    std::vector<std::string> calls;  // StartSearch, Broadcast, Announce, Shutdown
    bool searched = false;

    // searched gates StoredDevices and StoredDevice.
    void StartSearch() override {
        calls.push_back("StartSearch");
        searched = true;
    }
    void Broadcast() override { calls.push_back("Broadcast"); }
    // The map yields devices sorted by MAC text, not in the order they were added.
    std::vector<ap_info_stu> StoredDevices() override {
        std::vector<ap_info_stu> out;
        for (auto& [mac, d] : devices) {
            if (searched) out.push_back(d.stored);
        }
        return out;
    }
    // Always the same one pending device with status 10, whatever was added; discover prints it
    // only with --pending.
    std::vector<ap_info_stu> PendingDevices() override {
        ap_info_stu p = Make("02:4d:57:00:00:99", 1, 10, "198.51.100.99");
        return {p};
    }
    // An all-default ap_info_stu is returned both before the search and for a MAC never added.
    ap_info_stu StoredDevice(const std::string& mac) override {
        auto it = devices.find(mac);
        if (!searched || it == devices.end()) return ap_info_stu{};
        return it->second.stored;
    }
    // Unlike StoredDevices this ignores searched and lists the address of every added device.
    std::vector<std::string> StoredIps() override {
        std::vector<std::string> ips;
        for (auto& [mac, d] : devices) ips.push_back(IpBytesToText(d.stored.ip));
        return ips;
    }
    // at() throws for a MAC that was never added.
    bool HasBridgedStation(const std::string& mac) override {
        return devices.at(mac).bridged_station;
    }
    std::vector<std::string> own;  // the PC's own addresses
    std::vector<std::string> OwnIps() override { return own; }
    // Sets the stored status to 0; the next configuration request the device answers sets it back
    // to 1 along with the device's state.
    void MarkUnconfirmed(const std::string& mac) override { devices.at(mac).stored.ap_status = 0; }
    bool Send(const std::string& ip, uint16_t type, const Payload& data, const std::string& mac,
              bool retransmit) override {
        // Every request is recorded, even one to a silent device, so tests can count what went
        // out.
        sent.push_back({ip, type, data, mac, retransmit});
        FakeDevice& d = devices.at(mac);
        // A silent device still makes Send return true, so the runner can only notice the silence
        // by the missing report.
        if (!d.answers) return true;
        switch (type) {
            // The configuration report: the store takes the device's current state and status 1.
            case VALTO_APConfigRequest:
                d.stored = d.device;
                d.stored.ap_status = 1;
                break;
            // Reboot and restore change only the stored status; the device's own copy is left as
            // it was.
            case VALTO_APRebootRequest:
                d.stored.ap_status = 4;
                break;
            case VALTO_APRestoreRequest:
                d.stored.ap_status = 5;
                break;
            // Name payload: 32 name bytes followed by the length at byte 32.
            case VALTO_APNameSetRequest:
                std::memcpy(d.device.ap_name, data.data(), 32);
                d.device.ap_name_len = data[32];
                break;
            // The transparent bridge switch is byte 0 of its payload; the tdma switch below is
            // byte 1 of its own.
            case VALTO_APTransparentBridgeRequest:
                d.device.bridge_transparent = data[0];
                break;
            case VALTO_APTdMaenRequest:
                d.device.tdmaEn = data[1];
                break;
            // The new address is read from bytes 1 to 4 of the payload.
            case VALTO_APIpSetRequest:
                std::memcpy(d.device.ip, data.data() + 1, 4);
                break;
            // Every wireless payload fills the wireless block; a payload at least as long as the
            // switch block also sets DFS.
            case VALTO_APWirelessSetRequest:
                StoreBlock(d.device, LoadWire<wireless_block>(data));
                if (data.size() >= sizeof(wireless_switch_block))
                    d.device.wl_dfs = LoadWire<wireless_switch_block>(data).switches.wl_dfs;
                break;
            // The base VLAN fields are taken from any payload; the port fields only when the
            // payload is at least the full block's size.
            case VALTO_APVlanSetRequest: {
                const auto v = LoadWire<vlan_switch_block>(data);
                d.device.vlan_en = v.vlan.vlan_en;
                d.device.vlan_id = v.vlan.vlan_id;
                d.device.vlan_id_wlan = v.vlan.vlan_id_wlan;
                d.device.vlan_id_lan = v.vlan.vlan_id_lan;
                if (data.size() >= sizeof v) {
                    d.device.vlan_pvid = v.switches.vlan_pvid;
                    d.device.vlan_id_lan3 = v.switches.vlan_id_lan3;
                    d.device.vlan_id_lan4 = v.switches.vlan_id_lan4;
                }
                break;
            }
            // Any other request type is recorded but changes nothing.
            case VALTO_APTimeRebootRequest:
                StoreBlock(d.device, LoadWire<reboot_block>(data));
                break;
        }
        return true;
    }
    // Records the announcement for the tests and remembers the new address for ConfirmedIp.
    void AnnounceNewIp(const std::string& mac, const std::string& ip,
                       const std::string& new_ip) override {
        calls.push_back("Announce " + mac + " " + ip + " " + new_ip);
        devices.at(mac).new_ip = new_ip;
    }
    std::string ConfirmedIp(const std::string& mac) override {
        // The table switches to the announced address once the device moved (answered).
        const FakeDevice& d = devices.at(mac);
        // Returns the announced address only once the device's own address equals it, that is
        // after its IP set request was applied; otherwise empty.
        return IpBytesToText(d.device.ip) == d.new_ip ? d.new_ip : std::string();
    }
    int RequestWindowMs() const override { return 0; }
    void Shutdown() override { calls.push_back("Shutdown"); }

    // A minimal device row: the MAC text with its terminator, type, status, work mode 1, the given
    // address and the name "old" of length 3.
    static ap_info_stu Make(const std::string& mac, int type, int status, const std::string& ip) {
        ap_info_stu r{};
        // Copies size()+1 bytes so the terminating zero comes along; r.mac must hold 18 bytes for
        // a colon-written MAC.
        std::memcpy(r.mac, mac.c_str(), mac.size() + 1);
        r.ap_type = static_cast<uint16_t>(type);
        r.ap_status = status;
        r.work_mode = 1;
        const IpBytes b = IpTextToBytes(ip);
        std::memcpy(r.ip, b.data(), 4);
        std::memcpy(r.ap_name, "old", 3);
        r.ap_name_len = 3;
        return r;
    }
    // Both copies start equal with status 1; adding the same MAC again replaces the earlier entry.
    void Add(const std::string& mac, int type, const std::string& ip) {
        FakeDevice d;
        d.device = d.stored = Make(mac, type, 1, ip);
        devices[mac] = d;
    }
    // The sends of one request type, in the order they were made.
    std::vector<Sent> SentOfType(uint16_t type) const {
        std::vector<Sent> out;
        for (const auto& s : sent) {
            if (s.type == type) out.push_back(s);
        }
        return out;
    }
};

// Hands RunCli a backend it may destroy while the test keeps the fake to look at.
class ForwardingBackend : public CCliBackend {
  public:
    // Holds only a reference, so the FakeBackend must outlive it; FakeHost::owned keeps it alive
    // for the host's whole life.
    explicit ForwardingBackend(CCliBackend& to) : to_(to) {}
    void StartSearch() override { to_.StartSearch(); }
    void Broadcast() override { to_.Broadcast(); }
    std::vector<ap_info_stu> StoredDevices() override { return to_.StoredDevices(); }
    std::vector<ap_info_stu> PendingDevices() override { return to_.PendingDevices(); }
    ap_info_stu StoredDevice(const std::string& mac) override { return to_.StoredDevice(mac); }
    std::vector<std::string> StoredIps() override { return to_.StoredIps(); }
    bool HasBridgedStation(const std::string& mac) override { return to_.HasBridgedStation(mac); }
    std::vector<std::string> OwnIps() override { return to_.OwnIps(); }
    void MarkUnconfirmed(const std::string& mac) override { to_.MarkUnconfirmed(mac); }
    bool Send(const std::string& ip, uint16_t type, const Payload& data, const std::string& mac,
              bool retransmit) override {
        return to_.Send(ip, type, data, mac, retransmit);
    }
    void AnnounceNewIp(const std::string& mac, const std::string& ip,
                       const std::string& new_ip) override {
        to_.AnnounceNewIp(mac, ip, new_ip);
    }
    std::string ConfirmedIp(const std::string& mac) override { return to_.ConfirmedIp(mac); }
    int RequestWindowMs() const override { return to_.RequestWindowMs(); }
    void Shutdown() override { to_.Shutdown(); }

  private:
    CCliBackend& to_;
};

// The claim and the engine start can each be made to fail with a reason, and flags record whether
// each was reached; WaitForStop counts calls and can act as a stop signal.
class FakeHost : public CCliHost {
  public:
    bool claim_ok = true;
    bool engine_ok = true;
    bool claimed = false;
    bool started = false;
    // The host owns the fake, and each StartEngine hands out a new forwarder to it, so device
    // state and recorded sends carry over between runs on the same host.
    std::unique_ptr<FakeBackend> owned = std::make_unique<FakeBackend>();
    FakeBackend* backend = owned.get();

    // claimed is set even when the claim is refused, so tests can tell whether a run got that far.
    bool ClaimInstance(std::string& why) override {
        claimed = true;
        if (!claim_ok) why = "already running";
        return claim_ok;
    }
    std::unique_ptr<CCliBackend> StartEngine(std::string& why) override {
        started = true;
        if (!engine_ok) {
            why = "cannot open the network sockets";
            return nullptr;
        }
        return std::make_unique<ForwardingBackend>(*backend);
    }
    // Counts every call and runs the hook first, so it can add devices before the run looks again;
    // returns true once stop_at_wait is reached, otherwise sleeps at most 20 ms and returns false.
    bool WaitForStop(int ms) override {
        ++waits;
        if (on_wait) on_wait(waits);
        if (stop_at_wait > 0 && waits >= stop_at_wait) return true;  // as SIGINT
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
        return false;
    }
    int waits = 0;
    int stop_at_wait = 0;              // > 0: the stop signal arrives at this wait
    std::function<void(int)> on_wait;  // called with the count of waits so far
};

const std::string kMac1 = "02:4d:57:00:00:01";
const std::string kMac2 = "02:4d:57:00:00:02";
const std::string kMac3 = "02:4d:57:00:00:03";

// Exit code and the two captured output streams.
struct RunResult {
    int code;
    std::string out, err;
};

// Runs the command with string streams for output, error and input; the input feeds "--key -".
RunResult RunWith(FakeHost& host, std::vector<std::string> args, const std::string& input = {}) {
    std::ostringstream out, err;
    std::istringstream in(input);
    const int code = RunCli(args, host, out, err, &in);
    return {code, out.str(), err.str()};
}

// Exit 3 when the start is refused: a failed claim leaves the engine unstarted, and a failed
// engine start reports its reason on standard error.
TEST(CliRunner, RefusedStartIsExitThreeAndSendsNothing) {
    FakeHost host;
    host.backend->Add(kMac1, 1, "198.51.100.3");
    host.claim_ok = false;
    RunResult r = RunWith(host, {"reboot", kMac1});
    EXPECT_EQ(3, r.code);
    EXPECT_NE(std::string::npos, r.err.find("already running"));
    EXPECT_FALSE(host.started);

    FakeHost no_engine;
    no_engine.engine_ok = false;
    r = RunWith(no_engine, {"discover"});
    EXPECT_EQ(3, r.code);
    EXPECT_NE(std::string::npos, r.err.find("sockets"));
}

TEST(CliRunner, BadInputIsExitTwoBeforeAnythingStarts) {
    FakeHost host;
    RunResult r = RunWith(host, {"set-ip", kMac1, "--ip", "10.0.0.255", "--mask", "255.255.255.0"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("The ip address is invalid!\n", r.err);
    r = RunWith(host, {"rename", kMac1, ""});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("The device name can not be empty!\n", r.err);
    r = RunWith(host, {"reboot", "02:4d:57:00:00"});
    EXPECT_EQ(2, r.code);
    // A malformed MAC is refused by the parser, so the host's claim was never reached by any of
    // the three runs.
    EXPECT_FALSE(host.claimed);
}

// kMac2 has a bridged station, so its reboot is sent first although it is named second; the
// printed lines still follow the order named.
TEST(CliRunner, RebootSendsToAccessPointsWithStationsFirstAndReportsTheStatus) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    be.Add(kMac1, 1, "198.51.100.3");
    be.Add(kMac2, 1, "198.51.100.4");
    be.devices[kMac2].bridged_station = true;
    const RunResult r = RunWith(host, {"reboot", kMac1, kMac2});
    EXPECT_EQ(0, r.code) << r.err;
    const auto reboots = be.SentOfType(VALTO_APRebootRequest);
    ASSERT_EQ(2u, reboots.size());
    EXPECT_EQ(kMac2, reboots[0].mac);
    EXPECT_EQ("198.51.100.4", reboots[0].ip);
    EXPECT_EQ(kMac1, reboots[1].mac);
    EXPECT_TRUE(reboots[0].retransmit && reboots[1].retransmit);
    EXPECT_EQ(kMac1 + "  198.51.100.3  Restarting\n" + kMac2 + "  198.51.100.4  Restarting\n",
              r.out);
    // The run starts the search before anything else and shuts down last.
    EXPECT_EQ("StartSearch", be.calls.front());
    EXPECT_EQ("Shutdown", be.calls.back());
}

// kMac3 was never added, so it is not found and gets nothing; kMac2 is silent, so it gets the
// request but gives no answer; two restore requests go out and the exit is 1.
TEST(CliRunner, MissingOrSilentDevicesAreExitOneAndNamed) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    be.Add(kMac1, 1, "198.51.100.3");
    be.Add(kMac2, 1, "198.51.100.4");
    be.devices[kMac2].answers = false;
    const RunResult r = RunWith(host, {"factory-reset", kMac1, kMac2, kMac3, "--timeout", "1"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("Device not found: " + kMac3));
    EXPECT_NE(std::string::npos, r.err.find("No answer from " + kMac2));
    EXPECT_NE(std::string::npos, r.out.find(kMac1 + "  198.51.100.3  Reseting\n"));
    EXPECT_NE(std::string::npos, r.out.find(kMac2 + "  198.51.100.4  no answer\n"));
    EXPECT_NE(std::string::npos, r.out.find(kMac3 + "  -  not found\n"));
    EXPECT_EQ(2u, be.SentOfType(VALTO_APRestoreRequest).size());
}

// The name request goes first, with its length byte at 32 being 10 for "Roof north"; the
// configuration request that reads the name back is sent without retransmit.
TEST(CliRunner, RenameIsConfirmedOnlyByAFreshReportWithTheNewName) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    be.Add(kMac1, 1, "198.51.100.3");
    const RunResult r = RunWith(host, {"rename", kMac1, "Roof north"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(kMac1 + "  198.51.100.3  name Roof north\n", r.out);
    ASSERT_FALSE(be.sent.empty());
    EXPECT_EQ(VALTO_APNameSetRequest, be.sent[0].type);
    EXPECT_EQ(10, be.sent[0].data[32]);
    EXPECT_FALSE(be.SentOfType(VALTO_APConfigRequest).empty());
    EXPECT_FALSE(be.SentOfType(VALTO_APConfigRequest)[0].retransmit);

    // A device that takes nothing keeps reporting the old name: no answer.
    FakeHost silent;
    silent.backend->Add(kMac1, 1, "198.51.100.3");
    silent.backend->devices[kMac1].answers = false;
    // The new name equals the name already stored, so matching text alone is not enough; without a
    // fresh report the run exits 1.
    EXPECT_EQ(1, RunWith(silent, {"rename", kMac1, "old"}).code);
}

// The name check depends on the device type, and for type 17 the upper-case letter and the space
// are refused before anything is sent.
TEST(CliRunner, RenameFollowsTheDeviceTypesNameRule) {
    FakeHost host;
    host.backend->Add(kMac1, 17, "198.51.100.3");  // a strict-name type
    const RunResult r = RunWith(host, {"rename", kMac1, "Roof north"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(
        "Device name maximum allowed 32 bytes, only support combination of Chinese, lowercase "
        "letters, 0-9 numbers\n",
        r.err);
    EXPECT_TRUE(host.backend->sent.empty());
}

// One unsuitable device refuses the whole run with exit 2 and names its MAC; the suitable device
// gets nothing either.
TEST(CliRunner, SwitchesRefuseDevicesWithoutTheFeature) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    be.Add(kMac1, 6, "198.51.100.3");
    be.Add(kMac2, 4, "198.51.100.4");  // type 4: no transparent bridge
    RunResult r = RunWith(host, {"set-bridge", "on", kMac1, kMac2});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("Please select configurable devices!\n"));
    EXPECT_NE(std::string::npos, r.err.find(kMac2));
    EXPECT_TRUE(be.sent.empty());

    FakeHost ok;
    ok.backend->Add(kMac1, 6, "198.51.100.3");
    r = RunWith(ok, {"set-tdma", "on", kMac1});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(kMac1 + "  198.51.100.3  tdma on\n", r.out);
    // The stored tdmaEn is 1 only because the report that followed the change copied the device's
    // state into the store.
    EXPECT_EQ(1, ok.backend->devices[kMac1].stored.tdmaEn);
}

TEST(CliRunner, SetIpRangeWalksTheAddressesInTheOrderNamed) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    be.Add(kMac1, 1, "198.51.100.3");
    be.Add(kMac2, 1, "198.51.100.4");
    be.Add(kMac3, 1, "198.51.100.5");
    const RunResult r =
        RunWith(host, {"set-ip-range", kMac3, kMac1, kMac2, "--first", "192.168.1.254", "--last",
                       "192.168.2.3", "--mask", "255.255.0.0"});
    EXPECT_EQ(0, r.code) << r.err;
    const auto sets = be.SentOfType(VALTO_APIpSetRequest);
    ASSERT_EQ(3u, sets.size());
    const std::vector<std::pair<std::string, std::string>> want = {
        {kMac3, "192.168.1.254"}, {kMac1, "192.168.2.1"}, {kMac2, "192.168.2.2"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(want[i].first, sets[i].mac);
        // Each IP set payload is 22 bytes long, with the new address at bytes 1 to 4.
        EXPECT_EQ(22u, sets[i].data.size());
        EXPECT_EQ(want[i].second, IpBytesToText(std::span<const uint8_t, 4>(&sets[i].data[1], 4)));
    }
    // The first device's move is announced with its old and its new address.
    EXPECT_NE(std::find(be.calls.begin(), be.calls.end(),
                        "Announce " + kMac3 + " 198.51.100.5 192.168.1.254"),
              be.calls.end());
    EXPECT_NE(std::string::npos, r.out.find(kMac1 + "  198.51.100.3  ip 192.168.2.1\n"));
}

// The requested address already belongs to kMac2, so the run is refused with exit 2 before any
// send.
TEST(CliRunner, SetIpRefusesAnAddressAnotherDeviceHas) {
    FakeHost host;
    host.backend->Add(kMac1, 1, "198.51.100.3");
    host.backend->Add(kMac2, 1, "198.51.100.4");
    const RunResult r =
        RunWith(host, {"set-ip", kMac1, "--ip", "198.51.100.4", "--mask", "255.255.255.0"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("The ip address is already in use, please respecify!\n", r.err);
    EXPECT_TRUE(host.backend->sent.empty());
}

// With --pending the JSON lists the stored device before the pending one, whose object carries
// status Pending, code 10 and pending true.
TEST(CliRunner, DiscoverListsStoredThenPendingDevices) {
    FakeHost host;
    host.backend->Add(kMac1, 1, "198.51.100.3");
    RunResult r = RunWith(host, {"discover", "--seconds", "1", "--format", "json", "--pending"});
    EXPECT_EQ(0, r.code) << r.err;
    const auto first = r.out.find(kMac1), pending = r.out.find("02:4d:57:00:00:99");
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, pending);
    EXPECT_LT(first, pending);
    EXPECT_NE(std::string::npos,
              r.out.find("\"status\":\"Pending\",\"status_code\":10,\"pending\":true"));

    FakeHost plain;
    plain.backend->Add(kMac1, 1, "198.51.100.3");
    r = RunWith(plain, {"discover", "--seconds", "1", "--format", "csv"});
    EXPECT_EQ(std::string::npos, r.out.find("02:4d:57:00:00:99"));
    // Without --pending the CSV holds a header line and the one stored device: two newlines.
    EXPECT_EQ(2, std::count(r.out.begin(), r.out.end(), '\n'));
}

TEST(CliRunner, DiscoverExpectEndsWhenTheDevicesAreThereOrFailsNamingWhatIsMissing) {
    // Already there: no wait at all, however long --seconds is.
    FakeHost now;
    now.backend->Add(kMac1, 1, "198.51.100.3");
    now.backend->Add(kMac2, 1, "198.51.100.4");
    RunResult r =
        RunWith(now, {"discover", "--expect", "2", "--seconds", "600", "--format", "csv"});
    EXPECT_EQ(0, r.code) << r.err;
    // Both expected devices are there at the first look, so WaitForStop is never called.
    EXPECT_EQ(0, now.waits);
    // A header line and two device lines.
    EXPECT_EQ(3, std::count(r.out.begin(), r.out.end(), '\n'));

    // The second device arrives during the search: the run ends at that look, not at --seconds.
    FakeHost later;
    later.backend->Add(kMac1, 1, "198.51.100.3");
    // The hook adds the second device at the seventh wait, so the run ends right after it with
    // exactly seven waits.
    later.on_wait = [&](int n) {
        if (n == 7) later.backend->Add(kMac2, 1, "198.51.100.4");
    };
    r = RunWith(later, {"discover", "--expect-mac", kMac2, "--seconds", "600"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(7, later.waits);

    // Never complete: the list as found, exit 1, the missing count (and MACs) on standard error.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"discover", "--expect", "3", "--seconds", "1"}, "1 expected device(s) missing\n"},
        {{"discover", "--expect-mac", kMac1 + "," + kMac3, "--seconds", "1"},
         "1 expected device(s) missing " + kMac3 + "\n"},
    };
    for (const Case& c : cases) {
        FakeHost late;
        late.backend->Add(kMac1, 1, "198.51.100.3");
        late.backend->Add(kMac2, 1, "198.51.100.4");
        r = RunWith(late, c.args);
        EXPECT_EQ(1, r.code) << c.args[2];
        EXPECT_EQ(c.err, r.err);
        // The devices found are still printed although the run fails.
        EXPECT_NE(std::string::npos, r.out.find(kMac2));
        // More than one wait shows the search went on until --seconds instead of ending early.
        EXPECT_GT(late.waits, 1);
    }
}

// A stop at the second wait ends discover with 130 after the normal Shutdown, still printing what
// was found and writing "interrupted".
TEST(CliRunner, InterruptedRunsEndAfterTheNormalShutdownWith130) {
    FakeHost host;
    host.backend->Add(kMac1, 1, "198.51.100.3");
    host.stop_at_wait = 2;
    RunResult r = RunWith(host, {"discover", "--seconds", "600", "--format", "json"});
    EXPECT_EQ(130, r.code);
    EXPECT_EQ("Shutdown", host.backend->calls.back());
    EXPECT_NE(std::string::npos, r.out.find(kMac1));  // what was found is still printed
    EXPECT_EQ("interrupted\n", r.err);

    // For an action, a stop at the first wait comes before any request is sent; no device was
    // added here.
    FakeHost action;
    action.stop_at_wait = 1;
    r = RunWith(action, {"reboot", kMac1});
    EXPECT_EQ(130, r.code);
    EXPECT_TRUE(action.backend->sent.empty());
    EXPECT_EQ("Shutdown", action.backend->calls.back());
}

// Each line ends before the claim: usage and errors go to standard error with exit 2, while the
// version and the help go to standard output with exit 0.
TEST(CliRunner, ExitCodesAndWhereTheTextGoes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out_part;  // "" : standard output stays empty
        const char* err_part;
    } cases[] = {
        {{}, 2, "", "usage: merrowin-cli COMMAND"},
        {{"--version"}, 0, "merrowin-cli ", ""},
        {{"reboot", kMac1.c_str(), "--version"}, 0, "merrowin-cli ", ""},
        {{"--help"}, 0, "usage: merrowin-cli COMMAND", ""},
        {{"reboot", kMac1.c_str(), "--bogus"}, 2, "", "reboot: unknown option --bogus"},
        {{"discover", "--seconds"}, 2, "", "discover: --seconds needs a value"},
        {{"discover", "--format", "xml"}, 2, "", "--format: unknown format xml"},
        {{"reboot", kMac1.c_str(), "--timeout", "0"}, 2, "", "--timeout takes"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        const RunResult r = RunWith(host, c.args);
        const std::string line = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(c.code, r.code) << line;
        // An empty out_part or err_part means that stream must stay empty.
        if (*c.out_part == '\0') {
            EXPECT_EQ("", r.out) << line;
        } else {
            EXPECT_NE(std::string::npos, r.out.find(c.out_part)) << line << ": " << r.out;
        }
        if (*c.err_part == '\0') {
            EXPECT_EQ("", r.err) << line;
        } else {
            EXPECT_NE(std::string::npos, r.err.find(c.err_part)) << line << ": " << r.err;
        }
        // No case reaches the instance claim, not even --version given after a MAC.
        EXPECT_FALSE(host.claimed) << line;
    }
}

// Every action's JSON: one object per named device with the same keys and types, and the exit
// code the table gives.
TEST(CliRunner, ActionResultsAsJsonAndCsv) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::pair<std::string, std::string>> results;  // result, detail per MAC
    } cases[] = {
        {{"reboot", kMac1, "02:4d:57:00:00:0f", "--timeout", "1"},
         1,
         {{"done", "Restarting"}, {"not found", ""}}},
        {{"set-tdma", "on", kMac2}, 0, {{"done", "tdma on"}}},
        {{"rename", kMac1, "Mast"}, 0, {{"done", "name Mast"}}},
        {{"set-ip-range", kMac2, kMac1, kMac3, "--first", "198.51.100.253", "--last",
          "198.51.100.254", "--mask", "255.255.255.0"},
         1,
         {{"done", "ip 198.51.100.253"},
          {"done", "ip 198.51.100.254"},
          {"skipped", "no address left in the range"}}},
    };
    // The same three devices for every case; for set-ip-range the range holds two addresses for
    // three devices, so kMac3, named last, is skipped and the exit is 1.
    for (const Case& c : cases) {
        FakeHost host;
        host.backend->Add(kMac1, 1, "198.51.100.3");
        host.backend->Add(kMac2, 6, "198.51.100.4");
        host.backend->Add(kMac3, 1, "198.51.100.5");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--format", "json"});
        const RunResult r = RunWith(host, args);
        EXPECT_EQ(c.code, r.code) << c.args[0] << ": " << r.err;
        const auto json = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(json.is_array()) << r.out;
        ASSERT_EQ(c.results.size(), json.size()) << r.out;
        for (std::size_t i = 0; i < json.size(); ++i) {
            const auto& o = json[i];
            // Each object has exactly four keys; ip may be null only for a device that was not
            // found.
            ASSERT_EQ(4u, o.size()) << o;
            EXPECT_TRUE(o.at("mac").is_string());
            EXPECT_TRUE(o.at("ip").is_string() ||
                        (o.at("ip").is_null() && o["result"] == "not found"))
                << o;
            EXPECT_EQ(c.results[i].first, o.at("result")) << o;
            EXPECT_EQ(c.results[i].second, o.at("detail")) << o;
        }

        // The same run as CSV: a header, one line per device, the same words.
        FakeHost again;
        again.backend->Add(kMac1, 1, "198.51.100.3");
        again.backend->Add(kMac2, 6, "198.51.100.4");
        again.backend->Add(kMac3, 1, "198.51.100.5");
        args.back() = "csv";
        const RunResult csv = RunWith(again, args);
        EXPECT_EQ(c.code, csv.code);
        // The CSV starts with its header and ends lines with CRLF.
        EXPECT_EQ(0u, csv.out.find("mac,ip,result,detail\r\n"));
        EXPECT_NE(std::string::npos,
                  csv.out.find("," + c.results[0].first + "," + c.results[0].second));
    }
}

// ---- device configuration ----

// A 5 GHz access point of `type` with a full, valid configuration (US, channel 36, WPA2-PSK).
ap_info_stu ConfiguredDevice(const std::string& mac, int type, const std::string& ip) {
    ap_info_stu r = FakeBackend::Make(mac, type, 1, ip);
    const IpBytes mask = IpTextToBytes("255.255.255.0");
    std::memcpy(r.ip_mask, mask.data(), 4);
    r.rf_count = r.rf_en = r.rf_type = r.ssid_rf_type = 1;
    r.country_code = 1;
    r.network_mode = 1;
    r.channel = 36;
    r.expand_channel = 2;
    r.tx_power = 20;
    r.tx_power_min = 3;
    r.tx_power_max = 27;
    // The text fields are copied without a terminator; the matching length fields carry their
    // sizes.
    std::memcpy(r.ssid, "Backhaul", 8);
    r.ssid_len = 8;
    r.secure_mode = 3;
    std::memcpy(r.wpapsk_key_value, "old-secret-key", 14);
    r.wpapsk_key_value_len = 14;
    r.wpapsk_key_time = 3600;
    r.wep_key_index = 1;
    r.ssid_count = 1;
    r.vlan_id = 1;
    r.vlan_id_wlan = 2;
    r.vlan_id_lan = 3;
    r.vlan_pvid = 4;
    r.vlan_id_lan3 = 5;
    r.vlan_id_lan4 = 6;
    return r;
}

// Replaces any device with the same MAC; both copies start identical.
void AddConfigured(FakeHost& host, const std::string& mac, int type, const std::string& ip) {
    FakeDevice d;
    d.device = d.stored = ConfiguredDevice(mac, type, ip);
    host.backend->devices[mac] = d;
}

// Each change goes out as exactly one request of the expected type and length with retransmit set,
// and the output names the fields that changed.
TEST(CliConfigure, ChangesGoOutAsTheDialogSendsThemAndCountOnceReported) {
    struct Case {
        std::vector<std::string> args;
        uint16_t type;
        Payload expected_head;  // first bytes of the one request
        std::size_t length;
        std::string result;
    };
    const Case cases[] = {
        {{"set-wireless", kMac1, "--ssid", "Valley"},
         VALTO_APWirelessSetRequest,
         {1, 1, 1, 1},
         328,
         "changed: ssid"},
        {{"set-vlan", kMac1, "--on", "--manage", "10", "--lan4", "60"},
         VALTO_APVlanSetRequest,
         {1, 0, 10, 0, 2, 0, 3, 0, 0, 0},
         24,
         "changed: vlan"},
        {{"set-reboot-schedule", kMac1, "--at", "03:30", "--days", "mon,fri"},
         VALTO_APTimeRebootRequest,
         {1, 0x22, 0xD2, 0x00},
         4,
         "changed: reboot schedule"},
        {{"set-wireless", kMac1, "--channel", "auto", "--bandwidth", "40"},
         VALTO_APWirelessSetRequest,
         {1, 1, 1, 1, 1, 1, 0},
         328,
         "changed: bandwidth, channel"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        AddConfigured(host, kMac1, 10, "198.51.100.3");
        const RunResult r = RunWith(host, c.args);
        EXPECT_EQ(0, r.code) << c.args[0] << ": " << r.err;
        const auto sent = host.backend->SentOfType(c.type);
        ASSERT_EQ(sent.size(), 1u) << c.args[0];
        EXPECT_EQ(sent[0].data.size(), c.length);
        EXPECT_TRUE(sent[0].retransmit);
        // Only the first bytes of the payload are compared, as many as the case lists.
        EXPECT_EQ(Payload(sent[0].data.begin(), sent[0].data.begin() + c.expected_head.size()),
                  c.expected_head)
            << c.args[0];
        EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;
    }
}

// Each refusal exits 2, its message lists what is allowed or why, and only configuration requests
// are sent.
TEST(CliConfigure, RefusalsListWhatIsAllowedAndSendNothing) {
    struct Case {
        int type, work_mode;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {10,
         1,
         {"set-wireless", kMac1, "--channel", "100"},
         "This choice is not offered for the device:\n" + kMac1 +
             ": --channel 100; valid: auto, 36, 40, 44, 48, 149, 153, 157, 161, 165"},
        {10, 1, {"set-wireless", kMac1, "--mode", "11g"}, "valid: 11a, 11n, 11a/n, 11ac"},
        {1, 1, {"set-wireless", kMac1, "--mode", "11ac"}, "valid: 11a, 11n, 11a/n\n"},
        {12,
         1,
         {"set-wireless", kMac1, "--security", "wpa2"},
         "valid: none, wpa-psk, wpa2-psk, mixed"},
        {10,
         2,
         {"set-wireless", kMac1, "--ssid", "x"},
         "The device's work mode does not allow this change:"},
        {10, 1, {"set-wireless", kMac1, "--power", "30"}, "Power value range:3-27"},
        {10, 1, {"set-vlan", kMac1, "--on", "--lan3", "0"}, "LAN3 range:1-4094"},
        {10,
         1,
         {"set-reboot-schedule", kMac1, "--at", "24:00", "--days", "everyday"},
         "The time is error!"},
        {10, 1, {"set-wireless", kMac1, "--dfs", "on"}, "no DFS on this device type"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        AddConfigured(host, kMac1, c.type, "198.51.100.3");
        // Only the stored row gets the work mode, so the check is made on what the store reports.
        host.backend->devices[kMac1].stored.work_mode = uint8_t(c.work_mode);
        const RunResult r = RunWith(host, c.args);
        EXPECT_EQ(2, r.code) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        for (const auto& s : host.backend->sent) EXPECT_EQ(s.type, VALTO_APConfigRequest);
    }
}

// A key that was set appears in no output, refused or not, and in no show output, unless
// --show-keys is given.
TEST(CliConfigure, KeysStayOutOfEveryOutputUnlessShowIsAskedForThem) {
    FakeHost host;
    AddConfigured(host, kMac1, 10, "198.51.100.3");
    RunResult r = RunWith(host, {"set-wireless", kMac1, "--key", "brand-new-secret"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(r.out.find("changed: key"), std::string::npos) << r.out;
    // The short key "tiny" and the WEP index 9 are both refused with exit 2.
    r = RunWith(host, {"set-wireless", kMac1, "--key", "tiny"});
    EXPECT_EQ(2, r.code);
    r = RunWith(host, {"set-wireless", kMac1, "--wep-index", "9", "--wep-key1", "abcde"});
    EXPECT_EQ(2, r.code);
    const RunResult shown = RunWith(host, {"show", kMac1, "--format", "json"});
    const RunResult table = RunWith(host, {"show", kMac1});
    // r is the last refused run; the loop checks its streams and both shows for all three secrets.
    for (const RunResult& x : {r, shown, table}) {
        for (const char* secret : {"brand-new-secret", "tiny", "abcde"}) {
            EXPECT_EQ(x.out.find(secret), std::string::npos) << x.out;
            EXPECT_EQ(x.err.find(secret), std::string::npos) << x.err;
        }
    }
    // The JSON is indented, so keys and values are separated by ": ".
    EXPECT_NE(shown.out.find("\"power\": 20"), std::string::npos) << shown.out;
    EXPECT_NE(table.out.find("\nwireless.security: wpa2-psk (3)\n"), std::string::npos)
        << table.out;
    const RunResult keys = RunWith(host, {"show", kMac1, "--format", "json", "--show-keys"});
    EXPECT_NE(keys.out.find("\"key\": \"brand-new-secret\""), std::string::npos) << keys.out;
}

TEST(CliConfigure, ApplyCopiesToEveryDeviceOrToNoneAndNeverTheAddressOrName) {
    // The description of a type-10 device on channel 40 with VLANs and a schedule.
    FakeHost source;
    // The source device's description is made with show --show-keys after its changes, then
    // written to a temporary file for apply.
    AddConfigured(source, kMac1, 10, "198.51.100.3");
    ASSERT_EQ(0,
              RunWith(source, {"set-wireless", kMac1, "--channel", "40", "--ssid", "Site"}).code);
    ASSERT_EQ(0, RunWith(source, {"set-vlan", kMac1, "--on", "--manage", "7"}).code);
    const RunResult shown = RunWith(source, {"show", kMac1, "--format", "json", "--show-keys"});
    ASSERT_EQ(0, shown.code);
    const std::string file = ::testing::TempDir() + "site.json";
    {
        std::ofstream f(file);
        f << shown.out;
    }

    // A 2.4 GHz device cannot take a 5 GHz channel: with it in the list nothing is sent to
    // anyone.
    FakeHost mixed;
    AddConfigured(mixed, kMac2, 10, "198.51.100.4");
    AddConfigured(mixed, kMac3, 10, "198.51.100.5");
    mixed.backend->devices[kMac3].stored.rf_type = 0;
    RunResult r = RunWith(mixed, {"apply", file, kMac2, kMac3});
    EXPECT_EQ(2, r.code);
    // One unsuitable device refuses the whole apply with exit 2 and names kMac3.
    EXPECT_NE(r.err.find(kMac3), std::string::npos) << r.err;
    for (const auto& s : mixed.backend->sent) EXPECT_EQ(s.type, VALTO_APConfigRequest);

    FakeHost good;
    AddConfigured(good, kMac2, 10, "198.51.100.4");
    // Types 10 and 11 both take the description: SSID, channel and VLAN land on each device, its
    // name stays "old", and no IP or name request is sent.
    AddConfigured(good, kMac3, 11, "198.51.100.5");
    r = RunWith(good, {"apply", file, kMac2, kMac3});
    EXPECT_EQ(0, r.code) << r.err;
    for (const std::string& mac : {kMac2, kMac3}) {
        const ap_info_stu& d = good.backend->devices[mac].device;
        EXPECT_EQ(std::string(d.ssid, d.ssid_len), "Site") << mac;
        EXPECT_EQ(d.channel, 40) << mac;
        EXPECT_EQ(d.vlan_en, 1) << mac;
        EXPECT_EQ(d.vlan_id, 7) << mac;
        EXPECT_EQ(std::string(d.ap_name, d.ap_name_len), "old") << mac;
    }
    EXPECT_TRUE(good.backend->SentOfType(VALTO_APIpSetRequest).empty());
    EXPECT_TRUE(good.backend->SentOfType(VALTO_APNameSetRequest).empty());

    // Without keys the description cannot set a keyed security mode.
    const RunResult bare = RunWith(source, {"show", kMac1, "--format", "json"});
    {
        std::ofstream f(file);
        f << bare.out;
    }
    FakeHost again;
    AddConfigured(again, kMac2, 10, "198.51.100.4");
    r = RunWith(again, {"apply", file, kMac2});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(r.err.find("--show-keys"), std::string::npos) << r.err;
    EXPECT_FALSE(again.started);
}

// With only --ip given, the mask, gateway and DNS servers in the request come from the device's
// current values.
TEST(CliRunner, SetIpChangesOnlyTheAddressesNamed) {
    FakeHost host;
    AddConfigured(host, kMac1, 10, "198.51.100.3");
    ap_info_stu& d = host.backend->devices[kMac1].stored;
    const IpBytes gw = IpTextToBytes("198.51.100.1"), dns1 = IpTextToBytes("198.51.100.2"),
                  dns2 = IpTextToBytes("198.51.100.250");
    std::memcpy(d.ip_gateway, gw.data(), 4);
    std::memcpy(d.ip_dns1, dns1.data(), 4);
    std::memcpy(d.ip_dns2, dns2.data(), 4);
    host.backend->devices[kMac1].device = d;

    RunResult r = RunWith(host, {"set-ip", kMac1, "--ip", "198.51.100.77"});
    EXPECT_EQ(0, r.code) << r.err;
    const auto sets = host.backend->SentOfType(VALTO_APIpSetRequest);
    ASSERT_EQ(1u, sets.size());
    const ip_block b = LoadWire<ip_block>(sets[0].data);
    EXPECT_EQ(IpBytesToText(b.ip), "198.51.100.77");
    EXPECT_EQ(IpBytesToText(b.ip_mask), "255.255.255.0");
    EXPECT_EQ(IpBytesToText(b.ip_gateway), "198.51.100.1");
    EXPECT_EQ(IpBytesToText(b.ip_dns1), "198.51.100.2");
    EXPECT_EQ(IpBytesToText(b.ip_dns2), "198.51.100.250");

    // The device's own values again: nothing to send.
    FakeHost same;
    AddConfigured(same, kMac1, 10, "198.51.100.3");
    r = RunWith(same, {"set-ip", kMac1, "--ip", "198.51.100.3", "--mask", "255.255.255.0"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(r.out.find("unchanged"), std::string::npos) << r.out;
    EXPECT_TRUE(same.backend->SentOfType(VALTO_APIpSetRequest).empty());
}

TEST(CliRunner, SetIpChecksTheWholeAddressSetWithTheDevicesOwnValues) {
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {{"--ip", "198.51.100.1"}, "The ip address and gateway address cannot be the same!"},
        {{"--gateway", "198.51.101.1"},
         "Ip address and gateway address is not in the same subnet!"},
        {{"--mask", "255.255.255.252", "--ip", "198.51.100.4"},
         "IP Address can't be the network segment!"},
        {{"--dns2", "198.51.100.2"},
         "Primary DNS Server and Secondary DNS Server can't be the same!"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        AddConfigured(host, kMac1, 10, "198.51.100.3");
        for (ap_info_stu* d :
             {&host.backend->devices[kMac1].stored, &host.backend->devices[kMac1].device}) {
            const IpBytes gw = IpTextToBytes("198.51.100.1"), dns = IpTextToBytes("198.51.100.2");
            std::memcpy(d->ip_gateway, gw.data(), 4);
            std::memcpy(d->ip_dns1, dns.data(), 4);
        }
        std::vector<std::string> args = {"set-ip", kMac1};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunWith(host, args);
        EXPECT_EQ(2, r.code) << c.message;
        EXPECT_EQ(std::string(c.message) + "\n", r.err);
        EXPECT_TRUE(host.backend->SentOfType(VALTO_APIpSetRequest).empty());
    }
}

TEST(CliRunner, NoDeviceIsGivenAnAddressOfThePcs) {
    FakeHost host;
    host.backend->Add(kMac1, 1, "198.51.100.3");
    host.backend->Add(kMac2, 1, "198.51.100.4");
    host.backend->own = {"198.51.100.9"};
    RunResult r =
        RunWith(host, {"set-ip", kMac1, "--ip", "198.51.100.9", "--mask", "255.255.255.0"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(std::string(kOwnAddressMessage) + "\n", r.err);
    r = RunWith(host, {"set-ip-range", kMac1, kMac2, "--first", "198.51.100.8", "--last",
                       "198.51.100.12", "--mask", "255.255.255.0"});
    EXPECT_EQ(2, r.code);
    EXPECT_TRUE(host.backend->SentOfType(VALTO_APIpSetRequest).empty());
}

// With --dry-run each run exits 0, sends only configuration requests, and reports what would
// change or that nothing would.
TEST(CliRunner, DryRunChecksAndListsButSendsNothing) {
    const std::vector<std::vector<std::string>> runs = {
        {"set-wireless", kMac1, "--ssid", "Valley", "--dry-run"},
        {"set-ip", kMac1, "--ip", "198.51.100.77", "--dry-run"},
        {"reboot", kMac1, "--dry-run"},
        {"set-tdma", "on", kMac1, "--dry-run"},
        {"set-reboot-schedule", kMac1, "--off", "--dry-run", "--format", "json"},
    };
    for (const auto& args : runs) {
        FakeHost host;
        AddConfigured(host, kMac1, 10, "198.51.100.3");
        const RunResult r = RunWith(host, args);
        EXPECT_EQ(0, r.code) << args[0] << ": " << r.err;
        for (const auto& s : host.backend->sent)
            EXPECT_EQ(s.type, VALTO_APConfigRequest) << args[0];
        EXPECT_TRUE(r.out.find("would change") != std::string::npos ||
                    r.out.find("unchanged") != std::string::npos)
            << r.out;
    }
    FakeHost host;
    AddConfigured(host, kMac1, 10, "198.51.100.3");
    const RunResult r = RunWith(host, {"set-wireless", kMac1, "--ssid", "Valley", "--dry-run"});
    // A dry run shows the old and the new value of each field.
    EXPECT_NE(r.out.find("ssid Backhaul -> Valley"), std::string::npos) << r.out;
    // A refusal is the same as without --dry-run.
    EXPECT_EQ(2, RunWith(host, {"set-wireless", kMac1, "--power", "99", "--dry-run"}).code);
}

// "--key -" reads a line from the input stream without its newline, and --key-file reads the same
// way from a file; empty input or a missing file exits 2.
TEST(CliRunner, KeysComeFromStandardInputOrAFileInsteadOfTheCommandLine) {
    FakeHost host;
    AddConfigured(host, kMac1, 10, "198.51.100.3");
    RunResult r = RunWith(host, {"set-wireless", kMac1, "--key", "-"}, "from-standard-input\n");
    EXPECT_EQ(0, r.code) << r.err;
    // The reference stays valid across runs, so it shows the device's state after each one.
    const ap_info_stu& d = host.backend->devices[kMac1].device;
    EXPECT_EQ(std::string(d.wpapsk_key_value, d.wpapsk_key_value_len), "from-standard-input");

    const std::string file = ::testing::TempDir() + "psk.txt";
    {
        std::ofstream f(file);
        f << "from-a-key-file\n";
    }
    r = RunWith(host, {"set-wireless", kMac1, "--key-file", file});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(std::string(d.wpapsk_key_value, d.wpapsk_key_value_len), "from-a-key-file");
    r = RunWith(host, {"set-wireless", kMac1, "--key", "-"}, "");
    EXPECT_EQ(2, r.code);
    r = RunWith(host, {"set-wireless", kMac1, "--key-file", file + ".missing"});
    EXPECT_EQ(2, r.code);
}

// Fields not named keep the device's values, which are still checked: country 8 with channel 149
// is refused unless a channel is given.
TEST(CliConfigure, NothingTheOperatorDidNotNameChanges) {
    struct Case {
        int type, country_code, channel;
        std::vector<std::string> args;
        int code;
        std::string err;  // part of standard error; "" for a success
    };
    const Case cases[] = {
        // The device's channel is not offered in its country: named, or refused.
        {10,
         8,
         149,
         {"set-wireless", kMac1, "--ssid", "Valley"},
         2,
         "--channel: the device has 149, offered: auto, 36"},
        {10, 8, 149, {"set-wireless", kMac1, "--ssid", "Valley", "--channel", "36"}, 0, ""},
        // A bandwidth the new mode lacks would move the channel list.
        {10, 1, 36, {"set-wireless", kMac1, "--mode", "11ac", "--bandwidth", "80"}, 0, ""},
        // VLANs: reduced types have none; a field the type lacks is refused, not ignored.
        {12, 1, 36, {"set-vlan", kMac1, "--off"}, 2, "The device has no such VLAN setting:"},
        {1, 1, 36, {"set-vlan", kMac1, "--on", "--lan", "30"}, 2, "--lan"},
        // Power alone keeps a security mode the reduced type's list lacks.
        {12, 1, 36, {"set-wireless", kMac1, "--power", "21"}, 0, ""},
    };
    for (const Case& c : cases) {
        FakeHost host;
        AddConfigured(host, kMac1, c.type, "198.51.100.3");
        for (ap_info_stu* d :
             {&host.backend->devices[kMac1].stored, &host.backend->devices[kMac1].device}) {
            d->country_code = uint8_t(c.country_code);
            d->channel = uint8_t(c.channel);
        }
        const RunResult r = RunWith(host, c.args);
        EXPECT_EQ(c.code, r.code) << c.args.back() << ": " << r.err;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            for (const auto& s : host.backend->sent) EXPECT_EQ(s.type, VALTO_APConfigRequest);
        }
    }
    // The reduced type's WPA2 stays WPA2 when only the power changes.
    FakeHost host;
    AddConfigured(host, kMac1, 12, "198.51.100.3");
    for (ap_info_stu* d :
         {&host.backend->devices[kMac1].stored, &host.backend->devices[kMac1].device}) {
        // A reduced-type device on WPA2 with RADIUS data; after a power-only change the wireless
        // block sent still carries kSecureWpa2.
        d->secure_mode = kSecureWpa2;
        const IpBytes radius = IpTextToBytes("198.51.100.5");
        std::memcpy(d->wpa_radius_ip, radius.data(), 4);
        d->wpa_radius_port = 1812;
        std::memcpy(d->wpa_key, "radius-secret", 13);
        d->wpa_key_len = 13;
    }
    ASSERT_EQ(0, RunWith(host, {"set-wireless", kMac1, "--power", "21"}).code);
    const auto sent = host.backend->SentOfType(VALTO_APWirelessSetRequest);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(LoadWire<wireless_block>(sent[0].data).secure_mode, kSecureWpa2);
}

// For seven types and two countries, showing a device and applying the result back onto it reports
// unchanged and sends only configuration requests.
TEST(CliConfigure, ShowThenApplyOntoTheSameDeviceSendsNothing) {
    for (int type : {1, 6, 10, 12, 13, 15, 271}) {
        for (int country : {1, 7}) {
            FakeHost host;
            AddConfigured(host, kMac1, type, "198.51.100.3");
            for (ap_info_stu* d :
                 {&host.backend->devices[kMac1].stored, &host.backend->devices[kMac1].device})
                d->country_code = uint8_t(country);
            const RunResult shown =
                RunWith(host, {"show", kMac1, "--format", "json", "--show-keys"});
            ASSERT_EQ(0, shown.code);
            const std::string file = ::testing::TempDir() + "self.json";
            {
                std::ofstream f(file);
                f << shown.out;
            }
            // Drops the sends made by show, so only apply's are checked.
            host.backend->sent.clear();
            const RunResult r = RunWith(host, {"apply", file, kMac1});
            EXPECT_EQ(0, r.code) << type << "/" << country << ": " << r.err;
            EXPECT_NE(r.out.find("unchanged"), std::string::npos) << r.out;
            for (const auto& s : host.backend->sent) EXPECT_EQ(s.type, VALTO_APConfigRequest);
        }
    }
}

}  // namespace

// ---- Devices named by address or name; backup, restore and diff ----

namespace fleet {

// Adds a fixture with both copies equal, keyed by its own MAC text.
void AddFixture(FakeBackend& be, const ap_info_stu& r) {
    FakeDevice d;
    d.device = d.stored = r;
    be.devices[r.mac] = d;
}

// mkstemp creates and opens a unique file; the text is written and the file closed, and the caller
// must unlink the returned path.
std::string WriteTemp(const std::string& text) {
    char path[] = "/tmp/merrowin-cli-test-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        EXPECT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
        close(fd);
    }
    return path;
}

}  // namespace fleet

// Targets by address and by exact name; "old" matches kMac1 and kMac2, since Make names every
// device "old" and only kMac3 was renamed, while "mast" differs from "Mast-3" in case, so it is
// not found but offered as similar.
TEST(CliRunner, DevicesNamedByAddressOrExactNameAndAmbiguityIsExitTwoWithTheCandidates) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    be.Add(kMac1, 1, "198.51.100.11");
    be.Add(kMac2, 1, "198.51.100.12");
    be.Add(kMac3, 1, "198.51.100.13");
    // Only the stored copy is renamed, which is the one the lookup reads.
    std::memcpy(be.devices[kMac3].stored.ap_name, "Mast-3", 6);
    be.devices[kMac3].stored.ap_name_len = 6;
    struct Case {
        std::string target;
        int code;
        std::string out_or_err;  // the device acted on, or a piece of the message
    };
    const Case cases[] = {
        {"198.51.100.12", 0, kMac2},
        {"Mast-3", 0, kMac3},
        {"old", 2, "old names 2 devices; name one by its MAC:\n  " + kMac1 + " 198.51.100.11"},
        {"mast", 2, "no device found is named mast\nsimilar names:\n  " + kMac3},
        {"198.51.100.99", 2, "no device found has the address 198.51.100.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RunResult r = RunWith(host, {"reboot", c.target, "--dry-run", "--timeout", "1"});
        EXPECT_EQ(c.code, r.code) << r.err;
        EXPECT_NE(std::string::npos, (c.code == 0 ? r.out : r.err).find(c.out_or_err))
            << r.out << r.err;
    }
    // Every run used --dry-run or was refused, so nothing was sent.
    EXPECT_TRUE(be.sent.empty());
}

// Without --force an existing file is refused before any search and keeps its content; with
// --force it is overwritten with a backup that reads back.
TEST(CliRunner, BackupWritesAPrivateFileAndNeverOverwritesWithoutForce) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    fleet::AddFixture(be, fixtures::Make({1, 1, 1, 1}, 20));
    const std::string path = fleet::WriteTemp("keep me");
    RunResult r = RunWith(host, {"backup", "02:4d:57:00:10:14", "-o", path, "--timeout", "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("--force")) << r.err;
    EXPECT_FALSE(host.started);  // refused before any search
    std::ifstream kept(path);
    EXPECT_EQ("keep me", std::string(std::istreambuf_iterator<char>(kept), {}));

    r = RunWith(host, {"backup", "02:4d:57:00:10:14", "-o", path, "--force", "--timeout", "1"});
    EXPECT_EQ(0, r.code) << r.err;
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The permission bits must be 0600, read and write for the owner only.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    std::ifstream in(path);
    const FleetBackupRead read = ReadFleetBackup(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(1u, read.backup.devices.size());
    EXPECT_EQ("02:4d:57:00:10:14", read.backup.devices[0].mac);
    unlink(path.c_str());
}

// A device whose saved address another device now has is refused, and then no device gets
// anything, not even those that would pass.
TEST(CliRunner, RestoreWithOneRefusalSendsNothingToAnyDevice) {
    FakeHost host;
    FakeBackend& be = *host.backend;
    const ap_info_stu a = fixtures::Make({1, 1, 1, 1}, 20), b = fixtures::Make({1, 1, 1, 1}, 21);
    const std::string path = fleet::WriteTemp(FleetBackupJson({a, b}, "2026-12-13T15:00:00Z"));
    ap_info_stu a_now = a, b_now = b;
    a_now.ip[3] = 77;                                           // a moved away ...
    b_now.ip[3] = 20;                                           // ... and b took its address
    fixtures::SetText(b_now.ssid, b_now.ssid_len, "Changed");  // b alone would pass
    fleet::AddFixture(be, a_now);
    fleet::AddFixture(be, b_now);
    RunResult r = RunWith(host, {"restore", path, "--with-address", "--timeout", "1"});
    EXPECT_EQ(2, r.code) << r.out << r.err;
    // The MAC named is the one the backup test shows for the fixture built with 20, that is a.
    EXPECT_NE(std::string::npos, r.err.find("02:4d:57:00:10:14")) << r.err;
    EXPECT_TRUE(be.sent.empty());

    // Without the addresses both pass: b gets its SSID back, a its name only if it changed.
    r = RunWith(host, {"restore", path, "--timeout", "1"});
    EXPECT_EQ(0, r.code) << r.out << r.err;
    EXPECT_EQ(1u, be.SentOfType(VALTO_APWirelessSetRequest).size());
    EXPECT_EQ(0u, be.SentOfType(VALTO_APIpSetRequest).size());
    EXPECT_NE(std::string::npos, r.out.find("unchanged")) << r.out;

    // A device the file does not hold is refused before anything starts.
    host.started = false;
    r = RunWith(host, {"restore", path, kMac1});
    EXPECT_EQ(2, r.code);
    EXPECT_FALSE(host.started);
    unlink(path.c_str());
}
