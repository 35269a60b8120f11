// merrowin-cli survey and bridge over a fake engine: what is listed and how, the access point
// that must be heard, the wizard's defaults and checks, the Mode Switch refusal, and the
// device's answer as the exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "actions/BridgeSetup.h"
#include "cli/CliRunner.h"
#include "common/ValueTables.h"

namespace {

const std::string kDev = "02:4d:57:00:00:01";
const std::string kOther = "02:4d:57:00:00:02";

// Builds one survey entry with BSSID 06:4d:57:00:00:<last>. The dBm goes through int8_t, so -41 is
// stored as the byte 215. The SSID is copied without a terminator and its length goes in ssid_len.
config_otherwl_basic Net(int last, const char* ssid, int dbm, int code, int channel) {
    config_otherwl_basic e{};
    const uint8_t mac[6] = {0x06, 0x4d, 0x57, 0, 0, static_cast<uint8_t>(last)};
    std::memcpy(e.mac, mac, 6);
    e.signal = static_cast<uint8_t>(static_cast<int8_t>(dbm));
    e.secure_mode = static_cast<uint8_t>(code);
    e.channel = static_cast<uint8_t>(channel);
    e.ssid_len = static_cast<uint8_t>(std::strlen(ssid));
    std::memcpy(e.ssid, ssid, e.ssid_len);
    return e;
}

// Matches Net's BSSID text for last values 1 to 9, which print as one digit.
std::string Bssid(int last) { return "06:4d:57:00:00:0" + std::to_string(last); }

// Fake engine that records every request and acts as the device would. A survey request either
// fills the answer from heard or leaves it unanswered. A bridge request sets the device's
// ap_status from bridge_answer.
class Backend : public CCliBackend {
  public:
    std::vector<ap_info_stu> devices;
    std::vector<config_otherwl_basic> heard;  // what the device answers a survey with
    bool answers_survey = true;
    int bridge_answer = 0;  // 0 success, 1 failure, -1 none
    // Every request in send order with its payload, read back through SentOf.
    std::vector<std::pair<uint16_t, Payload>> sent;
    std::vector<config_otherwl_basic> stored;
    // Reported by SurveyAnswered and set only when a survey request is answered.
    bool done = false;

    void StartSearch() override {}
    void Broadcast() override {}
    std::vector<ap_info_stu> StoredDevices() override { return devices; }
    std::vector<ap_info_stu> PendingDevices() override { return {}; }
    // Unknown MACs get a zeroed record rather than an error.
    ap_info_stu StoredDevice(const std::string& mac) override {
        for (const auto& d : devices)
            if (mac == d.mac) return d;
        return {};
    }
    std::vector<std::string> StoredIps() override {
        std::vector<std::string> ips;
        for (const auto& d : devices) ips.push_back(IpBytesToText(d.ip));
        return ips;
    }
    bool HasBridgedStation(const std::string&) override { return false; }
    void MarkUnconfirmed(const std::string& mac) override { Find(mac).ap_status = 0; }
    bool Send(const std::string&, uint16_t type, const Payload& data, const std::string& mac,
              bool) override {
        sent.push_back({type, data});
        // done is cleared before answers_survey is looked at, so a silent device reads as
        // unanswered even after an earlier survey was answered.
        if (type == VALTO_APSearchApRequest) {
            done = false;
            if (answers_survey) {
                stored = heard;
                done = true;
            }
        } else if (type == VALTO_APBridgeSetRequest && bridge_answer >= 0) {
            // Answer 0 becomes status 2 and answer 1 becomes status 3. With -1 the status is
            // untouched, so no answer ever shows up.
            Find(mac).ap_status = bridge_answer == 0 ? 2 : 3;
        }
        return true;
    }
    void AnnounceNewIp(const std::string&, const std::string&, const std::string&) override {}
    std::string ConfirmedIp(const std::string&) override { return {}; }
    int RequestWindowMs() const override { return 0; }
    void Shutdown() override {}
    void ClearSurvey() override { stored.clear(); }
    bool SurveyAnswered() override { return done; }
    std::vector<config_otherwl_basic> SurveyEntries() override { return stored; }

    // Returns a reference so tests can edit stored records in place. It throws for an unknown MAC
    // instead of returning an empty record.
    ap_info_stu& Find(const std::string& mac) {
        for (auto& d : devices)
            if (mac == d.mac) return d;
        throw std::runtime_error("no device " + mac);
    }
    // Keeps only the payloads of one request type, in send order.
    std::vector<Payload> SentOf(uint16_t type) const {
        std::vector<Payload> out;
        for (const auto& [t, p] : sent)
            if (t == type) out.push_back(p);
        return out;
    }
};

// StartEngine hands ownership of the engine to the runner through unique_ptr. This wrapper is what
// gets handed over and destroyed. It passes each engine call to the Backend owned by Host, so the
// test can still read sent and devices after RunCli returns.
class Forward : public CCliBackend {
  public:
    explicit Forward(Backend& b) : b_(b) {}
    void StartSearch() override { b_.StartSearch(); }
    void Broadcast() override { b_.Broadcast(); }
    std::vector<ap_info_stu> StoredDevices() override { return b_.StoredDevices(); }
    std::vector<ap_info_stu> PendingDevices() override { return b_.PendingDevices(); }
    ap_info_stu StoredDevice(const std::string& m) override { return b_.StoredDevice(m); }
    std::vector<std::string> StoredIps() override { return b_.StoredIps(); }
    bool HasBridgedStation(const std::string& m) override { return b_.HasBridgedStation(m); }
    void MarkUnconfirmed(const std::string& m) override { b_.MarkUnconfirmed(m); }
    bool Send(const std::string& ip, uint16_t t, const Payload& d, const std::string& m,
              bool r) override {
        return b_.Send(ip, t, d, m, r);
    }
    void AnnounceNewIp(const std::string& a, const std::string& b, const std::string& c) override {
        b_.AnnounceNewIp(a, b, c);
    }
    std::string ConfirmedIp(const std::string& m) override { return b_.ConfirmedIp(m); }
    int RequestWindowMs() const override { return 0; }
    void Shutdown() override {}
    void ClearSurvey() override { b_.ClearSurvey(); }
    bool SurveyAnswered() override { return b_.SurveyAnswered(); }
    std::vector<config_otherwl_basic> SurveyEntries() override { return b_.SurveyEntries(); }

  private:
    Backend& b_;
};

// Each run gets a new Forward over the same backend. Devices, survey state and sent requests
// therefore carry over between Cli calls within one test unless cleared.
class Host : public CCliHost {
  public:
    Backend backend;
    int waited_ms = 0;
    int stop_after_ms = 0;  // > 0: the stop signal arrives once this much time has passed
    bool ClaimInstance(std::string&) override { return true; }
    std::unique_ptr<CCliBackend> StartEngine(std::string&) override {
        return std::make_unique<Forward>(backend);
    }
    // Nothing sleeps; the requested milliseconds only add up. A stop is reported once the total
    // reaches stop_after_ms, so 1 stops at the first positive wait and 0 never stops.
    bool WaitForStop(int ms) override {
        waited_ms += ms;  // time passes only in the count
        return stop_after_ms > 0 && waited_ms >= stop_after_ms;
    }
};

// Copies the MAC with its terminator and gives every device status 1. The rf_type, country code
// and network_mode are the same for all devices.
ap_info_stu Device(const std::string& mac, const std::string& ip, int type, int mode_switch) {
    ap_info_stu r{};
    std::memcpy(r.mac, mac.c_str(), mac.size() + 1);
    r.ap_type = static_cast<uint16_t>(type);
    r.ap_status = 1;
    r.mode_btn_status = static_cast<uint8_t>(mode_switch);
    const IpBytes b = IpTextToBytes(ip);
    std::memcpy(r.ip, b.data(), 4);
    r.rf_type = 0;
    r.country_code = static_cast<uint8_t>(CodeFromCountryRow(0));
    r.network_mode = 4;
    return r;
}

struct CliResult {
    int code;
    std::string out, err;
};

// Runs the tool with string streams and returns the exit code with both outputs.
CliResult Cli(Host& host, std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = RunCli(args, host, out, err);
    return {code, out.str(), err.str()};
}

// Both devices are type 14 with the Mode Switch at 0. Three networks are heard, and network 2
// ("strong", -41 dBm, code 4, channel 6) is the bridge target.
class CliBridge : public ::testing::Test {
  protected:
    void SetUp() override {
        host.backend.devices = {Device(kDev, "198.51.100.3", 14, 0),
                                Device(kOther, "198.51.100.4", 14, 0)};
        host.backend.heard = {Net(1, "weak", -80, 0, 1), Net(2, "strong", -41, 4, 6),
                              Net(3, "mid", -60, 1, 11)};
    }
    // Aims at network 2, using kDev's own address and a /24 mask, and appends the test's extra
    // options.
    std::vector<std::string> Bridge(std::vector<std::string> extra) {
        std::vector<std::string> a = {"bridge", kDev,           "--to",   Bssid(2),
                                      "--ip",   "198.51.100.3", "--mask", "255.255.255.0"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    Host host;
};

// Entries must come out ordered by signal: -41, then -60, then -80. Each of the two runs sends its
// own survey request, hence two.
TEST_F(CliBridge, SurveyListsStrongestFirstInTableAndJson) {
    CliResult r = Cli(host, {"survey", kDev});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto strong = r.out.find("strong"), mid = r.out.find("mid"), weak = r.out.find("weak");
    ASSERT_NE(strong, std::string::npos);
    EXPECT_LT(strong, mid);
    EXPECT_LT(mid, weak);
    EXPECT_NE(r.out.find("WPA2-PSK/AES"), std::string::npos);
    EXPECT_NE(r.out.find("-41 dBm"), std::string::npos);
    EXPECT_NE(r.out.find(Bssid(2)), std::string::npos);

    r = Cli(host, {"survey", kDev, "--format", "json"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("{\"ssid\": \"strong\", \"channel\": 6, \"bssid\": \"" + Bssid(2) +
                         "\", \"security\": \"WPA2-PSK/AES\", \"security_code\": 4, "
                         "\"signal\": -41}"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(host.backend.SentOf(VALTO_APSearchApRequest).size(), 2u);
}

// With no answer, the wait adds up to exactly the 5 seconds given, and the run exits 1. An unknown
// MAC with --timeout also exits 1.
TEST_F(CliBridge, SurveyWithoutAnswerEndsAtItsLimit) {
    host.backend.answers_survey = false;
    const CliResult r = Cli(host, {"survey", kDev, "--seconds", "5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("No complete survey answer"), std::string::npos);
    EXPECT_EQ(host.waited_ms, 5000);
    EXPECT_EQ(Cli(host, {"survey", "02:4d:57:00:00:99", "--timeout", "1"}).code, 1);
}

// The stop at 1000 ms ends the survey with 130 before its 30-second limit.
TEST_F(CliBridge, InterruptedSurveyIs130AndTheBridgeResultIsData) {
    host.backend.answers_survey = false;
    host.stop_after_ms = 1000;
    CliResult r = Cli(host, {"survey", kDev, "--seconds", "30"});
    EXPECT_EQ(r.code, 130);
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_LT(host.waited_ms, 30000);

    // A fresh host, so the stop time and waited total above do not reach the bridge run.
    Host fresh;
    fresh.backend.devices = host.backend.devices;
    fresh.backend.heard = {Net(2, "strong", -41, 4, 6)};
    r = Cli(fresh, Bridge({"--key", "passphrase", "--format", "json"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "[\n  {\"mac\":\"" + std::string(kDev) +
                         "\",\"ip\":\"198.51.100.3\",\"result\":\"done\",\"detail\":\"Bridge "
                         "success\"}\n]\n");
}

TEST_F(CliBridge, InterruptedDuringTheSurveySendsNoOrderEvenForANetworkAlreadyHeard) {
    // The device's answer is stored at once; the stop comes during the survey's first wait.
    host.stop_after_ms = 1;
    // The survey request goes out and is answered at once, yet the stop during the first wait must
    // still keep the bridge order from being sent.
    const CliResult r = Cli(host, Bridge({"--key", "passphrase"}));
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_FALSE(host.backend.SentOf(VALTO_APSearchApRequest).empty());
    EXPECT_TRUE(host.backend.SentOf(VALTO_APBridgeSetRequest).empty());
}

// The record's mask, gateway and DNS 1 are set, so a bridge run without those options can fall
// back on them.
TEST_F(CliBridge, AddressesNotNamedAreTheDevicesOwnAndDryRunSendsNothing) {
    ap_info_stu& d = host.backend.Find(kDev);
    const IpBytes mask = IpTextToBytes("255.255.255.0"), gw = IpTextToBytes("198.51.100.1"),
                  dns = IpTextToBytes("198.51.100.2");
    std::memcpy(d.ip_mask, mask.data(), 4);
    std::memcpy(d.ip_gateway, gw.data(), 4);
    std::memcpy(d.ip_dns1, dns.data(), 4);
    // --dry-run only reports the change and sends no bridge order.
    CliResult r = Cli(host, {"bridge", kDev, "--to", Bssid(2), "--key", "passphrase", "--dry-run"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("would change"), std::string::npos) << r.out;
    EXPECT_TRUE(host.backend.SentOf(VALTO_APBridgeSetRequest).empty());
    // Only --ip is named here, so the sent payload must carry the new address with the record's
    // mask, gateway and DNS 1.
    r = Cli(host,
            {"bridge", kDev, "--to", Bssid(2), "--key", "passphrase", "--ip", "198.51.100.30"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto orders = host.backend.SentOf(VALTO_APBridgeSetRequest);
    ASSERT_EQ(orders.size(), 1u);
    // The address part: mode, address, mask, gateway, DNS 1 and 2.
    EXPECT_EQ(IpBytesToText(std::span<const uint8_t, 4>(orders[0].data() + 305, 4)),
              "198.51.100.30");
    EXPECT_EQ(IpBytesToText(std::span<const uint8_t, 4>(orders[0].data() + 309, 4)),
              "255.255.255.0");
    EXPECT_EQ(IpBytesToText(std::span<const uint8_t, 4>(orders[0].data() + 313, 4)),
              "198.51.100.1");
    EXPECT_EQ(IpBytesToText(std::span<const uint8_t, 4>(orders[0].data() + 317, 4)),
              "198.51.100.2");
}

// With only --key given, the channel, SSID and security come from the survey entry of network 2.
// Code 4 there becomes WPA2-PSK and AES in the payload.
TEST_F(CliBridge, BridgeDefaultsFromTheSurveyEntryAndReportsTheAnswer) {
    CliResult r = Cli(host, Bridge({"--key", "passphrase"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Bridge success"), std::string::npos);
    auto orders = host.backend.SentOf(VALTO_APBridgeSetRequest);
    ASSERT_EQ(orders.size(), 1u);
    const Payload& p = orders[0];
    ASSERT_EQ(p.size(), 328u);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(MacBytesToText(std::span<const uint8_t, 6>(p.data() + 1, 6)), Bssid(2));
    EXPECT_EQ(p[7], 6);                                               // the entry's channel
    EXPECT_EQ(std::string(p.begin() + 8, p.begin() + 14), "strong");  // and SSID
    EXPECT_EQ(p[42], kSecureWpa2Psk);                                 // code 4: WPA2-PSK, AES
    EXPECT_EQ(p[43], kCipherAes);

    // Options override the defaults; a refused order is exit 1.
    host.backend.sent.clear();
    host.backend.bridge_answer = 1;
    r = Cli(host, Bridge({"--ssid", "renamed", "--channel", "auto", "--security", "mixed",
                          "--cipher", "tkip", "--key", "passphrase", "--ip", "198.51.100.9"}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Bridge fail"), std::string::npos);
    orders = host.backend.SentOf(VALTO_APBridgeSetRequest);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0][7], 0);
    EXPECT_EQ(std::string(orders[0].begin() + 8, orders[0].begin() + 15), "renamed");
    EXPECT_EQ(orders[0][42], kSecureMixedPsk);
    EXPECT_EQ(orders[0][43], kCipherTkip);
    EXPECT_EQ(orders[0][305 + 3], 9);
}

// A network that is not heard exits 1. Every other refusal is an input refusal and exits 2. Each
// case sets kDev's Mode Switch before it runs.
TEST_F(CliBridge, RefusalsSendNoOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int mode_switch;
        int code;
        const char* err;
    } cases[] = {
        {"not heard",
         {"bridge", kDev, "--to", "06:4d:57:00:00:09", "--ip", "198.51.100.3", "--mask",
          "255.255.255.0"},
         0,
         1,
         "does not hear"},
        {"mode switch", Bridge({"--key", "passphrase"}), 1, 2, "The Mode Switch is at AP"},
        {"key", Bridge({"--key", "short"}), 0, 2, "Please enter a key for 8~63"},
        {"empty ssid", Bridge({"--ssid", "", "--key", "passphrase"}), 0, 2,
         "The ssid can not be empty!"},
        {"address in use", Bridge({"--key", "passphrase", "--ip", "198.51.100.4"}), 2, 2,
         "already in use"},
        {"bad mask", Bridge({"--mask", "255.0.255.0"}), 0, 2, "The subnet mask is invalid!"},
        {"channel not offered", Bridge({"--channel", "149", "--key", "passphrase"}), 0, 2,
         "--channel: 149 is not offered"},
        {"wep needs its key", Bridge({"--security", "wep"}), 0, 2, "Please enter the WEP key1!"},
        {"tkip+aes with wpa-psk",
         Bridge({"--security", "wpa-psk", "--cipher", "tkip+aes", "--key", "passphrase"}), 0, 2,
         "tkip+aes is not offered"},
    };
    // sent is cleared per case, so an empty bridge list belongs to that case alone.
    for (const Case& c : cases) {
        host.backend.sent.clear();
        host.backend.Find(kDev).mode_btn_status = static_cast<uint8_t>(c.mode_switch);
        const CliResult r = Cli(host, c.args);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
        EXPECT_TRUE(host.backend.SentOf(VALTO_APBridgeSetRequest).empty()) << c.what;
    }
    // WEP only where the device type offers it.
    host.backend.Find(kDev).ap_type = 1;
    // Type 1 does not offer WEP, so even a WEP key given with it is refused with 2.
    const CliResult r = Cli(host, Bridge({"--security", "wep", "--wep-key1", "abcde"}));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("not offered"), std::string::npos);
}

// Malformed lines exit 2, and sent stays empty, showing that no request of any kind went out.
TEST(CliBridgeOptions, ShapeOfTheLine) {
    Host host;
    const std::vector<std::vector<std::string>> bad = {
        {"bridge", kDev, "--ip", "198.51.100.3", "--mask", "255.255.255.0"},  // no --to
        {"bridge", kDev, "--to", "nonsense", "--ip", "198.51.100.3", "--mask", "255.255.255.0"},
        {"bridge", kDev, "--to", Bssid(1), "--ip", "198.51.100.300"},  // no address
        {"bridge", kDev, "--to", Bssid(1), "--ip", "198.51.100.3", "--mask", "255.255.255.0",
         "--wep-index", "5"},
        {"bridge", kDev, "--to", Bssid(1), "--ip", "198.51.100.3", "--mask", "255.255.255.0",
         "--security", "wpa3"},
        {"survey", kDev, kOther},
        {"survey", kDev, "--format", "csv"},
    };
    for (const auto& args : bad) {
        const CliResult r = Cli(host, args);
        EXPECT_EQ(r.code, 2) << args[0] << " " << args.back();
    }
    EXPECT_TRUE(host.backend.sent.empty());
}

}  // namespace
