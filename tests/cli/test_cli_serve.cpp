// merrowin-cli serve over a fake engine: its options, and a run that a scrape reads on
// loopback (the fake engine sends nothing anywhere).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/CliServe.h"
#include "common/ValueTables.h"

namespace {

struct ParseCase {
    std::vector<std::string> args;
    bool ok;
};

// Prepends "serve" so ParseCliArgs sees a whole command line; ok needs both the generic parse and
// ParseServeOptions, and the second is not called when the first fails. The options come back
// default-built whatever the outcome.
ServeOptions Parsed(const std::vector<std::string>& args, bool& ok, std::string& error) {
    std::vector<std::string> line = {"serve"};
    line.insert(line.end(), args.begin(), args.end());
    const CliParseResult r = ParseCliArgs(line);
    ServeOptions o;
    ok = r.ok && ParseServeOptions(r.options, o, error);
    // On a generic failure the generic parser's message is the one reported.
    if (!r.ok) error = r.error;
    return o;
}

// 300 seconds is five minutes between searches, and 7 * 86400 = 604800 seconds is a week before a
// device is forgotten.
TEST(CliServeOptions, DefaultsAreLoopbackAndFiveMinutes) {
    bool ok = false;
    std::string error;
    const ServeOptions o = Parsed({}, ok, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(o.listen, "127.0.0.1:9877");
    EXPECT_EQ(o.search_every, 300);
    EXPECT_EQ(o.forget_after, 7 * 86400);
}

TEST(CliServeOptions, AcceptsAndRefuses) {
    const ParseCase cases[] = {
        {{"--listen", "0.0.0.0:9877"}, true},
        {{"--listen=192.0.2.7:9100"}, true},
        {{"--listen=[::1]:9100"}, false},  // IPv4 only
        {{"--listen", "127.0.0.1:0"}, true},
        {{"--listen", "localhost:9877"}, false},
        {{"--listen", "127.0.0.1"}, false},
        {{"--listen", "127.0.0.1:65536"}, false},
        {{"--listen", "::1:9877"}, false},
        {{"--search-every", "30"}, true},
        {{"--search-every", "29"}, false},
        {{"--search-every", "5m"}, false},
        {{"--forget-after", "0"}, false},
        {{"--forget-after", "5x"}, false},
        {{"--forget-after", "d"}, false},
        {{"--state-dir", ""}, false},
        {{"02:4d:57:00:00:01"}, false},  // serve names no devices
        {{"--format", "json"}, false},   // and prints none
        {{"--listen"}, false},           // a value is needed
    };
    // Each refused case must also leave a message; accepted ones have nothing more to check.
    for (const auto& c : cases) {
        bool ok = false;
        std::string error;
        Parsed(c.args, ok, error);
        std::string line;
        // Joins the arguments with spaces so a failing case shows which line it was.
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(ok, c.ok) << line << error;
        if (c.ok) continue;
        EXPECT_FALSE(error.empty()) << line;
    }
}

// Units multiply a count: 15m gives 15 * 60 = 900, 12h gives 12 * 3600 = 43200, and a bare number
// or an "s" suffix stays in seconds.
TEST(CliServeOptions, ForgetAfterUnits) {
    const std::pair<const char*, long long> cases[] = {
        {"90", 90}, {"90s", 90}, {"15m", 900}, {"12h", 43200}, {"7d", 604800}};
    for (const auto& [text, seconds] : cases) {
        bool ok = false;
        std::string error;
        const ServeOptions o = Parsed({"--forget-after", text}, ok, error);
        ASSERT_TRUE(ok) << text << error;
        EXPECT_EQ(o.forget_after, seconds) << text;
    }
}

// ---------------------------------------------------------------------------------------------

ap_info_stu Device(int i, uint32_t uptime) {
    // Value-initialised so unset fields are zero; device i gets a MAC ending in i as two hex
    // digits and the address 198.51.100.(2+i), so i = 1 gives 02:4d:57:00:00:01 at 198.51.100.3.
    ap_info_stu r{};
    std::snprintf(r.mac, sizeof r.mac, "02:4d:57:00:00:%02x", i);
    const IpBytes ip = IpTextToBytes("198.51.100." + std::to_string(2 + i));
    std::memcpy(r.ip, ip.data(), 4);
    r.ap_type = 14;
    r.ap_status = kStatusOnline;
    r.up_time = uptime;
    r.work_mode = 1;  // an access point serving network 06:4d:57:00:00:<i>
    // The network MAC ends in i too, which lets Station point its bridge_mac at device 1's
    // network.
    const uint8_t network[6] = {0x06, 0x4d, 0x57, 0, 0, static_cast<uint8_t>(i)};
    std::memcpy(r.ssid_mac, network, 6);
    return r;
}

// Stands in for the engine: StartSearch, Broadcast and Shutdown are logged into the host's calls
// vector, and `online` feeds both the stored and the linked listings.
class ServeBackend : public CCliBackend {
  public:
    explicit ServeBackend(std::vector<std::string>& calls) : calls(calls) {}
    std::vector<ap_info_stu> online;
    std::vector<std::string>& calls;  // outlives the backend, which the run destroys
    void StartSearch() override { calls.push_back("StartSearch"); }
    void Broadcast() override { calls.push_back("Broadcast"); }
    // The store's listing has no link fields; its link listing has them.
    std::vector<ap_info_stu> StoredDevices() override {
        // Works on a copy with bridge_mac zeroed, so a link can reach the metrics only through
        // LinkedDevices.
        std::vector<ap_info_stu> list = online;
        for (ap_info_stu& r : list) std::memset(r.bridge_mac, 0, sizeof r.bridge_mac);
        return list;
    }
    std::vector<ap_info_stu> LinkedDevices() override { return online; }
    std::vector<ap_info_stu> PendingDevices() override { return {}; }
    ap_info_stu StoredDevice(const std::string&) override { return {}; }
    std::vector<std::string> StoredIps() override { return {}; }
    bool HasBridgedStation(const std::string&) override { return false; }
    void MarkUnconfirmed(const std::string&) override {}
    bool Send(const std::string&, uint16_t, const Payload&, const std::string&, bool) override {
        return true;
    }
    void AnnounceNewIp(const std::string&, const std::string&, const std::string&) override {}
    std::string ConfirmedIp(const std::string&) override { return {}; }
    int RequestWindowMs() const override { return 0; }
    // The 42 is the value the scrape must show as merrowin_heartbeats_total.
    AgentCounters EngineCounters() override {
        AgentCounters c;
        c.heartbeats = 42;
        return c;
    }
    void Shutdown() override { calls.push_back("Shutdown"); }
};

// Each wait of the run is one step of the script; the run ends when the script does.
class ScriptHost : public CCliHost {
  public:
    // Set by StartEngine but owned by the run's unique_ptr, so steps may use it only while the run
    // is going.
    ServeBackend* backend = nullptr;  // during the run only
    // Held by the host rather than the backend so the test can read it after the run has destroyed
    // the backend.
    std::vector<std::string> calls;
    std::vector<std::function<void()>> steps;
    bool ClaimInstance(std::string&) override { return true; }
    std::unique_ptr<CCliBackend> StartEngine(std::string&) override {
        auto b = std::make_unique<ServeBackend>(calls);
        backend = b.get();
        return b;
    }
    // Each wait runs the next step and returns false to keep serving; once the steps are used up
    // it returns true and the run stops. With four steps, the fifth wait ends it.
    bool WaitForStop(int) override {
        if (step_ >= steps.size()) return true;
        steps[step_++]();
        return false;
    }

  private:
    std::size_t step_ = 0;
};

// Device 2 as a station of device 1's network.
ap_info_stu Station(uint32_t uptime) {
    // work_mode 2 with bridge_mac 06:4d:57:00:00:01 places device 2 as a station on device 1's
    // network.
    ap_info_stu r = Device(2, uptime);
    r.work_mode = 2;
    std::memcpy(r.bridge_mac, "\x06\x4d\x57\x00\x00\x01", 6);
    return r;
}

// One HTTP request on loopback; the status line's code and the body (the header in `header`).
std::pair<int, std::string> HttpGet(int port, const std::string& path,
                                    const std::string& method = "GET",
                                    std::string* header = nullptr) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The five-second receive timeout keeps a silent server from hanging the test.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A refused connection reports code -1 and an empty body.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return {-1, {}};
    }
    // Connection: close makes the server end the stream, which is how the read loop below
    // finishes.
    const std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, std::size_t(n));
    close(fd);
    const auto body = reply.find("\r\n\r\n");
    // The code sits at bytes 9 to 11 of the status line, as in "HTTP/1.1 404 Not Found" giving
    // 404; a shorter reply or one without a blank line counts as -1.
    if (reply.size() < 12 || body == std::string::npos) return {-1, reply};
    // The header excludes the blank line that ends it.
    if (header != nullptr) *header = reply.substr(0, body);
    return {std::stoi(reply.substr(9, 3)), reply.substr(body + 4)};
}

class CliServeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/serveXXXXXX";
        // mkdtemp fills in the XXXXXX in place, giving each test its own folder.
        dir_ = mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Port 0 lets the system pick a free port; the state folder does not exist yet, so the run
    // must create it.
    int Run(ScriptHost& host, const std::string& listen = "127.0.0.1:0") {
        return RunCli({"serve", "--listen", listen, "--state-dir", dir_ + "/state"}, host, out_,
                      err_);
    }
    // Reads the port from the metrics URL the run prints, or -1 if none was printed. Steps call it
    // mid-run, so the URL must be out before the first wait.
    int Port() const {
        static const std::regex kPort(R"(http://127\.0\.0\.1:([0-9]+)/metrics)");
        std::smatch m;
        const std::string text = out_.str();
        return std::regex_search(text, m, kPort) ? std::stoi(m[1]) : -1;
    }

    std::string dir_;
    std::ostringstream out_, err_;
};

// Step one puts devices 1 and 2 online, step two scrapes with GET and HEAD, step three drops
// device 2, and step four scrapes again and tries /healthz and an unknown path.
TEST_F(CliServeRun, ServesMetricsAndHealthAndRemembersTheDevices) {
    ScriptHost host;
    std::pair<int, std::string> first, second, health, missing, head;
    std::string header, head_header;
    host.steps = {
        [&] {
            host.backend->online = {Device(1, 100), Station(200)};
        },
        [&] {
            first = HttpGet(Port(), "/metrics", "GET", &header);
            head = HttpGet(Port(), "/metrics", "HEAD", &head_header);
        },
        [&] { host.backend->online = {Device(1, 101)}; },
        [&] {
            second = HttpGet(Port(), "/metrics");
            health = HttpGet(Port(), "/healthz");
            missing = HttpGet(Port(), "/nothing");
        },
    };
    ASSERT_EQ(Run(host), kCliExitOk) << err_.str();
    ASSERT_GT(Port(), 0) << out_.str();
    EXPECT_EQ(first.first, 200);
    EXPECT_NE(first.second.find("merrowin_devices{status=\"online\"} 2"), std::string::npos)
        << first.second;
    EXPECT_NE(header.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("\r\nContent-Length: " + std::to_string(first.second.size()) + "\r\n"),
              std::string::npos)
        << header;
    // HEAD answers 200 with no body, yet announces the same Content-Length as the GET body.
    EXPECT_EQ(head, (std::pair<int, std::string>{200, ""}));
    EXPECT_NE(head_header.find("\r\nContent-Length: " + std::to_string(first.second.size())),
              std::string::npos)
        << head_header;
    // The links come from the store's link listing.
    EXPECT_NE(first.second.find(
                  "merrowin_link_up{access_point=\"02:4d:57:00:00:01\",station=\"02:4d:57:00:00:"
                  "02\"} 1\n"),
              std::string::npos)
        << first.second;
    // Device 2 has left the online list but is still counted and listed by its MAC, now as
    // offline.
    EXPECT_NE(second.second.find("merrowin_devices{status=\"offline\"} 1"), std::string::npos)
        << second.second;
    EXPECT_NE(second.second.find("mac=\"02:4d:57:00:00:02\",model="), std::string::npos);
    EXPECT_NE(second.second.find("merrowin_heartbeats_total 42"), std::string::npos);
    // One search matches the single StartSearch the run makes.
    EXPECT_NE(second.second.find("merrowin_searches_total 1"), std::string::npos);
    EXPECT_EQ(health, (std::pair<int, std::string>{200, "ok\n"}));
    EXPECT_EQ(missing.first, 404);
    // One search at the start, broadcasts only while it runs, and the normal shutdown.
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "StartSearch");
    EXPECT_EQ(host.calls.back(), "Shutdown");

    // The state folder is private and the remembered devices survive the run.
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir_ + "/state/agent.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second run over the same state folder with a new host whose backend reports nothing
    // online, so both remembered devices must read offline.
    ScriptHost again;
    std::pair<int, std::string> after;
    again.steps = {[&] { after = HttpGet(Port(), "/metrics"); }};
    // Clears the first run's output so Port() finds the second run's URL.
    out_.str("");
    ASSERT_EQ(Run(again), kCliExitOk) << err_.str();
    EXPECT_NE(after.second.find("merrowin_devices{status=\"offline\"} 2"), std::string::npos)
        << after.second;
}

// Holds a loopback port with a listening socket bound to port 0, reads the port the system chose,
// and asks serve to listen there too.
TEST_F(CliServeRun, AnAddressInUseIsRefusedAtTheStart) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ScriptHost host;
    EXPECT_EQ(Run(host, "127.0.0.1:" + std::to_string(ntohs(a.sin_port))), kCliExitNoStart);
    EXPECT_NE(err_.str().find("cannot listen on"), std::string::npos) << err_.str();
    // The socket stays open until the run has returned, so the port is busy throughout.
    close(fd);
}

}  // namespace
