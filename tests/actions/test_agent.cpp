// The watcher's memory of devices (online, offline, back, rebooted; kept across restarts in its
// file; forgotten after a while) and the metric families built from it, as a scrape reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "actions/AgentState.h"
#include "actions/Metrics.h"
#include "actions/OnlineNotice.h"
#include "common/ValueTables.h"

namespace {

ap_info_stu Record(const std::string& mac, const std::string& ip, uint32_t uptime,
                   const std::string& name = "roof", uint16_t type = 14) {
    ap_info_stu r{};
    std::snprintf(r.mac, sizeof r.mac, "%s", mac.c_str());
    const IpBytes b = IpTextToBytes(ip);
    std::memcpy(r.ip, b.data(), 4);
    r.ap_type = type;
    r.ap_status = kStatusOnline;
    r.up_time = uptime;
    std::memcpy(r.ap_name, name.data(), std::min(name.size(), sizeof r.ap_name));
    r.ap_name_len = static_cast<uint8_t>(std::min(name.size(), sizeof r.ap_name));
    std::memcpy(r.version, "V2.1", 4);
    r.version_len = 4;
    std::memcpy(r.ssid, "net", 3);
    r.ssid_len = 3;
    r.work_mode = 1;  // AP
    r.channel = 36;
    r.tx_power = 17;
    return r;
}

constexpr char kA[] = "02:4d:57:00:00:01";
constexpr char kB[] = "02:4d:57:00:00:02";

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/agentXXXXXX";
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::vector<std::string> Macs(const std::vector<AgentDevice>& list) {
    std::vector<std::string> macs;
    for (const auto& d : list) macs.push_back(d.mac);
    return macs;
}

const AgentDevice* Find(const std::vector<AgentDevice>& list, const std::string& mac) {
    for (const auto& d : list)
        if (d.mac == mac) return &d;
    return nullptr;
}

// Opens `state` at `path`; A and B online at time 1000, then only A (with uptime `a_after`).
void SeeBothThenOnlyA(CAgentState& state, const std::string& path, uint32_t a_after) {
    std::string why;
    ASSERT_TRUE(state.Open(path, why)) << why;
    state.Observe({Record(kA, "198.51.100.3", 100), Record(kB, "198.51.100.4", 50)}, 1000);
    state.Observe({Record(kA, "198.51.100.3", a_after)}, 1001);
}

}  // namespace

TEST(AgentState, OfflineBackAndRebootAcrossLooks) {
    CAgentState state;
    OnlineChanges c =
        state.Observe({Record(kA, "198.51.100.3", 100), Record(kB, "198.51.100.4", 50)}, 1000);
    EXPECT_EQ(Macs(c.appeared), (std::vector<std::string>{kA, kB}));
    EXPECT_TRUE(c.went_offline.empty() && c.came_back.empty());

    // B stops: it stays known, down.
    c = state.Observe({Record(kA, "198.51.100.3", 105)}, 1005);
    EXPECT_EQ(Macs(c.went_offline), (std::vector<std::string>{kB}));
    const auto devices = state.Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(Find(devices, kA)->up);
    EXPECT_FALSE(Find(devices, kB)->up);
    EXPECT_EQ(Find(devices, kB)->last_seen, 1000);

    // A look with nothing new reports nothing.
    EXPECT_TRUE(state.Observe({Record(kA, "198.51.100.3", 106)}, 1006).empty());

    // B comes back having restarted (uptime lower), at another address.
    c = state.Observe({Record(kA, "198.51.100.3", 110), Record(kB, "198.51.100.9", 3)}, 1010);
    EXPECT_EQ(Macs(c.came_back), (std::vector<std::string>{kB}));
    const std::vector<AgentDevice> now = state.Devices();
    const AgentDevice* b = Find(now, kB);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->up);
    EXPECT_EQ(b->reboots, 1u);
    EXPECT_EQ(b->ip, "198.51.100.9");
    EXPECT_EQ(b->uptime, 3u);
    EXPECT_EQ(Find(state.Devices(), kA)->reboots, 0u);
}

TEST(AgentState, RemembersAcrossRestartsInAPrivateFile) {
    TempFolder dir;
    const std::string path = dir.File("agent.db");
    {
        CAgentState state;
        ASSERT_NO_FATAL_FAILURE(SeeBothThenOnlyA(state, path, 10));  // A rebooted, B gone
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CAgentState again;
    std::string why;
    ASSERT_TRUE(again.Open(path, why)) << why;
    const auto devices = again.Devices();
    ASSERT_EQ(devices.size(), 2u);
    // Nobody is online before the first look; what they reported and their reboots stay.
    EXPECT_FALSE(Find(devices, kA)->up);
    EXPECT_FALSE(Find(devices, kB)->up);
    EXPECT_EQ(Find(devices, kA)->reboots, 1u);
    EXPECT_EQ(Find(devices, kB)->ip, "198.51.100.4");
    EXPECT_EQ(Find(devices, kB)->name, "roof");
    EXPECT_EQ(Find(devices, kB)->model, GetApTypeText(14));
    // A rebooted again while the watcher was away: its uptime is below the remembered one.
    const OnlineChanges c = again.Observe({Record(kA, "198.51.100.3", 2)}, 2000);
    EXPECT_EQ(Macs(c.came_back), (std::vector<std::string>{kA}));
    EXPECT_EQ(Find(again.Devices(), kA)->reboots, 2u);
}

TEST(AgentState, ForgetsOnlySilentDevicesOlderThanTheLimit) {
    TempFolder dir;
    const std::string path = dir.File("agent.db");
    CAgentState state;
    ASSERT_NO_FATAL_FAILURE(SeeBothThenOnlyA(state, path, 101));  // B down, last seen 1000
    EXPECT_EQ(state.Forget(1000 + 600, 600), 0u);                 // exactly the limit: kept
    // A's last look is old too, but it is online: never forgotten.
    EXPECT_EQ(state.Forget(1000 + 601, 600), 1u);
    EXPECT_EQ(Macs(state.Devices()), (std::vector<std::string>{kA}));
    CAgentState reopened;
    std::string why;
    ASSERT_TRUE(reopened.Open(path, why)) << why;
    EXPECT_EQ(Macs(reopened.Devices()), (std::vector<std::string>{kA}));
}

TEST(AgentState, RefusesAFileItDoesNotOwnOrALink) {
    TempFolder dir;
    const std::string target = dir.File("elsewhere");
    const std::string link = dir.File("agent.db");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    CAgentState state;
    std::string why;
    EXPECT_FALSE(state.Open(link, why));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(state.Open(dir.File("no/such/folder/agent.db"), why));
}

// ---------------------------------------------------------------------------------------------

namespace {

std::string Scrape(const CAgentState& state, AgentCounters counters = {}) {
    CAgentMetrics metrics(state, [counters] { return counters; });
    return MetricsText(metrics);
}

// The sample lines of one metric name.
std::vector<std::string> Samples(const std::string& text, const std::string& name) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + "{", 0) == 0 || line.rfind(name + " ", 0) == 0) out.push_back(line);
    return out;
}

}  // namespace

TEST(AgentMetrics, FamiliesOfOnlineAndOfflineDevicesAndTheEngineTotals) {
    CAgentState state;
    state.Observe({Record(kA, "198.51.100.3", 100, "mast"), Record(kB, "198.51.100.4", 50)}, 1);
    state.Observe({Record(kA, "198.51.100.3", 7, "mast")}, 2);  // A rebooted, B gone
    AgentCounters c;
    c.searches = 2;
    c.heartbeats = 345;
    c.requests_resent = 6;
    c.requests_dropped = 1;
    c.pending = 4;
    const std::string text = Scrape(state, c);
    const std::string model = GetApTypeText(14);

    const std::vector<std::string> expected = {
        "merrowin_device_up{ip=\"198.51.100.3\",mac=\"02:4d:57:00:00:01\",model=\"" + model +
            "\",name=\"mast\"} 1",
        "merrowin_device_up{ip=\"198.51.100.4\",mac=\"02:4d:57:00:00:02\",model=\"" + model +
            "\",name=\"roof\"} 0",
        "merrowin_device_info{channel=\"36\",mac=\"02:4d:57:00:00:01\",mode=\"AP\",model=\"" +
            model + "\",ssid=\"net\",version=\"V2.1\"} 1",
        "merrowin_device_uptime_seconds{mac=\"02:4d:57:00:00:01\"} 7",
        "merrowin_device_uptime_seconds{mac=\"02:4d:57:00:00:02\"} 50",
        "merrowin_device_tx_power_dbm{mac=\"02:4d:57:00:00:01\"} 17",
        "merrowin_device_reboots_total{mac=\"02:4d:57:00:00:01\"} 1",
        "merrowin_device_reboots_total{mac=\"02:4d:57:00:00:02\"} 0",
        "merrowin_devices{status=\"offline\"} 1",
        "merrowin_devices{status=\"online\"} 1",
        "merrowin_devices{status=\"pending\"} 4",
        "merrowin_searches_total 2",
        "merrowin_heartbeats_total 345",
        "merrowin_requests_resent_total 6",
        "merrowin_requests_dropped_total 1",
        "# TYPE merrowin_device_up gauge",
        "# TYPE merrowin_device_reboots_total counter",
        "# TYPE merrowin_heartbeats_total counter",
    };
    for (const auto& line : expected)
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n---\n" << text;
    EXPECT_EQ(Samples(text, "merrowin_device_info").size(), 2u);
}

TEST(AgentMetrics, ADeviceThatMovesLeavesNoStaleSeries) {
    CAgentState state;
    state.Observe({Record(kA, "198.51.100.3", 1, "old")}, 1);
    state.Observe({Record(kA, "198.51.100.30", 2, "new")}, 2);
    const auto up = Samples(Scrape(state), "merrowin_device_up");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_NE(up[0].find("ip=\"198.51.100.30\""), std::string::npos) << up[0];
    EXPECT_NE(up[0].find("name=\"new\""), std::string::npos) << up[0];
}

// A device's name is whatever its owner typed: it must not break the exposition format.
TEST(AgentMetrics, DeviceTextsAreEscapedInLabels) {
    CAgentState state;
    state.Observe({Record(kA, "198.51.100.3", 1, "a\"b\\c\nd} 9")}, 1);
    const std::string text = Scrape(state);
    const auto up = Samples(text, "merrowin_device_up");
    ASSERT_EQ(up.size(), 1u) << text;
    EXPECT_NE(up[0].find("name=\"a\\\"b\\\\c\\nd} 9\"} 1"), std::string::npos) << up[0];
    // Every line of the text is a comment or one well-formed sample.
    static const std::regex kSample(
        R"re(^[a-z_]+(\{([a-z_]+="([^"\\]|\\.)*",?)*\})? [-+0-9.eNa]+$)re");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        EXPECT_TRUE(std::regex_match(line, kSample)) << line;
    }
}

TEST(AgentMetrics, EmptyStateStillExposesEveryFamily) {
    CAgentState state;
    const std::string text = Scrape(state);
    for (const char* name :
         {"merrowin_device_up", "merrowin_device_info", "merrowin_device_uptime_seconds",
          "merrowin_device_tx_power_dbm", "merrowin_device_reboots_total", "merrowin_devices",
          "merrowin_searches_total", "merrowin_heartbeats_total", "merrowin_requests_resent_total",
          "merrowin_requests_dropped_total"})
        EXPECT_NE(text.find(std::string("# TYPE ") + name + " "), std::string::npos) << name;
    EXPECT_NE(text.find("merrowin_devices{status=\"online\"} 0\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------

namespace {

std::vector<AgentDevice> Named(std::initializer_list<const char*> names) {
    std::vector<AgentDevice> list;
    int i = 0;
    for (const char* n : names) {
        AgentDevice d;
        d.name = n;
        d.mac = "02:4d:57:00:00:0" + std::to_string(++i);
        list.push_back(d);
    }
    return list;
}

}  // namespace

TEST(OnlineNotice, OneMessagePerLookNamingTheDevices) {
    struct Case {
        std::vector<AgentDevice> offline, back, appeared;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{}, {}, Named({"new"}), std::nullopt},  // found by a search: no news
        {Named({"Roof"}), {}, {}, "1 device went offline: Roof"},
        {Named({"Roof", "", "Mast"}),
         {},
         {},
         "3 devices went offline: Roof, 02:4d:57:00:00:02, Mast"},
        {Named({"a", "b", "c", "d", "e", "f", "g"}),
         {},
         {},
         "7 devices went offline: a, b, c, d, e and 2 more"},
        {Named({"a", "b"}),
         Named({"c"}),
         {},
         "2 devices went offline: a, b\n1 device came back: c"},
        {{}, Named({"x", "y"}), {}, "2 devices came back: x, y"},
    };
    for (const auto& c : cases) {
        OnlineChanges changes;
        changes.went_offline = c.offline;
        changes.came_back = c.back;
        changes.appeared = c.appeared;
        const auto notice = MakeOnlineNotice(changes, {});
        ASSERT_EQ(notice.has_value(), c.text.has_value());
        if (!notice) continue;
        EXPECT_EQ(notice->text, *c.text);
        EXPECT_EQ(notice->title, "Merrowin");
    }
}

TEST(OnlineNotice, TextsComeFromTheLanguage) {
    OnlineChanges changes;
    changes.went_offline = Named({"a", "b"});
    const Translator upper = [](const std::string& s) {
        return s == "%s devices went offline: %s" ? "%s GONE: %s" : s;
    };
    EXPECT_EQ(MakeOnlineNotice(changes, upper)->text, "2 GONE: a, b");
}
