// The watcher's memory of devices (online, offline, back, rebooted; kept across restarts in its
// file; forgotten after a while) and the metric families built from it, as a scrape reads them.
#include <gtest/gtest.h>
#include <prometheus/text_serializer.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "actions/AgentState.h"
#include "actions/Metrics.h"
#include "actions/OnlineNotice.h"
#include "common/ValueTables.h"
#include "store/CSqliteDatabase.h"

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

// A file written before the link columns existed opens, keeps its devices and takes links.
TEST(AgentState, OpensAFileOfTheFirstLayout) {
    TempFolder dir;
    const std::string path = dir.File("agent.db");
    {
        CSqliteDatabase db;
        ASSERT_TRUE(db.Open(path, true));
        ASSERT_TRUE(db.Execute(
            "CREATE TABLE device (mac TEXT PRIMARY KEY, ip TEXT, name TEXT, model TEXT,"
            " version TEXT, mode TEXT, ssid TEXT, channel TEXT, tx_power INTEGER, uptime INTEGER,"
            " reboots INTEGER, last_seen INTEGER)"));
        ASSERT_TRUE(db.Execute("INSERT INTO device VALUES ('" + std::string(kB) +
                               "', '198.51.100.4', 'roof', 'm', 'V1', 'AP', 'net', '36', 17, 50,"
                               " 3, 1000)"));
    }
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    {
        CAgentState state;
        std::string why;
        ASSERT_TRUE(state.Open(path, why)) << why;
        ASSERT_EQ(Macs(state.Devices()), (std::vector<std::string>{kB}));
        EXPECT_EQ(state.Devices()[0].reboots, 3u);
        ap_info_stu station = Record(kA, "198.51.100.3", 1);
        station.work_mode = 2;
        station.bridge_mac[0] = 0x06;
        state.Observe({station}, 2000);
    }
    CAgentState again;
    std::string why;
    ASSERT_TRUE(again.Open(path, why)) << why;
    EXPECT_EQ(Find(again.Devices(), kA)->link_ap, "06:00:00:00:00:00");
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
    return metrics.Text();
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

namespace {

// A label's value as the text format escapes it, read back.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c;
    }
    return out;
}

// `promtool check metrics` over the text: its exit status, with its output in `out`.
int Promtool(const std::string& text, std::string& out) {
    TempFolder dir;
    const std::string file = dir.File("scrape.txt");
    {
        std::ofstream f(file);
        f << text;
    }
    FILE* p = popen(("promtool check metrics < '" + file + "' 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

// The text is written by hand for speed: it must be exactly what prometheus-cpp's own
// serializer makes of the same families, and what Prometheus' own checker accepts, whatever the
// device names hold.
TEST(AgentMetrics, TextIsTheLibrarysFormatAndPromtoolAcceptsIt) {
    const std::vector<std::string> names = {
        "a\"b\\c\nd} 9",  // quote, backslash, line feed and a fake value
        "\\\\\"\n\n",     // escapes only
        "天台 # HELP x",  // UTF-8 and a fake comment
        "",
    };
    CAgentState state;
    std::vector<ap_info_stu> records;
    for (std::size_t i = 0; i < names.size(); ++i)
        records.push_back(Record("02:4d:57:00:00:1" + std::to_string(i),
                                 "198.51.100." + std::to_string(10 + i), 4000000000u, names[i]));
    records[1].work_mode = 2;  // a station linked to device 0's network
    records[1].bridge_mac[0] = 0x06;
    records[0].ssid_mac[0] = 0x06;
    state.Observe(records, 1);
    records.pop_back();  // the unnamed one goes silent
    state.Observe(records, 2);
    AgentCounters c;
    c.heartbeats = 123456789012345;  // in full, not as 1.23e+14
    CAgentMetrics metrics(state, [c] { return c; });
    const std::string text = metrics.Text();

    EXPECT_EQ(text, prometheus::TextSerializer().Serialize(metrics.Collect()));
    // Each name reads back as it was typed.
    static const std::regex kName(R"re(merrowin_device_up\{.*,name="((?:[^"\\]|\\.)*)"\} [01])re");
    std::vector<std::string> read;
    for (const std::string& line : Samples(text, "merrowin_device_up")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, kName)) << line;
        read.push_back(Unescaped(m[1]));
    }
    EXPECT_EQ(read, names);  // the MACs sort as the names were given
    EXPECT_NE(text.find("merrowin_device_uptime_seconds{mac=\"02:4d:57:00:00:10\"} 4000000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("merrowin_heartbeats_total 123456789012345\n"), std::string::npos);

    std::string out;
    EXPECT_EQ(Promtool(text, out), 0) << out << "\n---\n" << text;
    // The checker itself catches what an unescaped name would do.
    const std::string broken = "merrowin_device_up{name=\"a\"b\"} 1\n";
    EXPECT_NE(Promtool(broken, out), 0) << out;
}

namespace {

// Device n (02:4d:57:00:00:0n) in `mode`, serving network 06:00:00:00:00:0n, linked to network
// 06:00:00:00:00:<to> when `to` is not 0.
ap_info_stu Radio(int n, int mode, int to = 0) {
    ap_info_stu r = Record("02:4d:57:00:00:0" + std::to_string(n),
                           "198.51.100." + std::to_string(n), uint32_t(100 + n));
    r.work_mode = uint8_t(mode);
    r.ssid_mac[0] = 0x06;
    r.ssid_mac[5] = uint8_t(n);
    if (to != 0) {
        r.bridge_work_mode = 2;
        r.bridge_mac[0] = 0x06;
        r.bridge_mac[5] = uint8_t(to);
    }
    return r;
}

std::string LinkLine(const std::string& ap, int station, int up) {
    return "merrowin_link_up{access_point=\"" + ap + "\",station=\"02:4d:57:00:00:0" +
           std::to_string(station) + "\"} " + std::to_string(up);
}

}  // namespace

// A link stays in the scrape once seen, at 0 when it is gone, as a device does: an alert on a
// lost link needs the series. A silent access point still owns its network, so its stations'
// series keep their labels.
TEST(AgentMetrics, LinkUpFollowsTheLinkMapAndOutlivesSilenceAndRestarts) {
    constexpr int kAp = 1, kStation = 2, kFar = 0x77;
    const std::string a = "02:4d:57:00:00:01", b = "02:4d:57:00:00:02";
    const std::string far = "06:00:00:00:00:77";  // a network no known device serves
    struct Look {
        const char* what;
        std::vector<ap_info_stu> online;
        std::vector<std::string> lines;
    };
    const Look looks[] = {
        {"3 on 1, 4 on a network not seen",
         {Radio(1, kAp), Radio(2, kAp), Radio(3, kStation, 1), Radio(4, kStation, kFar)},
         {LinkLine(a, 3, 1), LinkLine(far, 4, 1)}},
        {"1 silent, 3 still reports its link",
         {Radio(2, kAp), Radio(3, kStation, 1), Radio(4, kStation, kFar)},
         {LinkLine(a, 3, 1), LinkLine(far, 4, 1)}},
        {"3 lost its link, 4 silent",
         {Radio(1, kAp), Radio(2, kAp), Radio(3, kStation)},
         {LinkLine(a, 3, 0), LinkLine(far, 4, 0)}},
        {"3 moved to 2",
         {Radio(1, kAp), Radio(2, kAp), Radio(3, kStation, 2)},
         {LinkLine(b, 3, 1), LinkLine(far, 4, 0)}},
    };
    TempFolder dir;
    const std::string path = dir.File("agent.db");
    {
        CAgentState state;
        std::string why;
        ASSERT_TRUE(state.Open(path, why)) << why;
        int64_t now = 1;
        for (const Look& look : looks) {
            state.Observe(look.online, ++now);
            EXPECT_EQ(Samples(Scrape(state), "merrowin_link_up"), look.lines) << look.what;
        }
    }
    CAgentState again;
    std::string why;
    ASSERT_TRUE(again.Open(path, why)) << why;
    EXPECT_EQ(Samples(Scrape(again), "merrowin_link_up"),
              (std::vector<std::string>{LinkLine(b, 3, 0), LinkLine(far, 4, 0)}));
    // 3 now serves a network itself: it has no link to lose.
    again.Observe({Radio(1, kAp), Radio(2, kAp), Radio(3, kAp)}, 100);
    EXPECT_EQ(Samples(Scrape(again), "merrowin_link_up"),
              (std::vector<std::string>{LinkLine(far, 4, 0)}));
}

TEST(AgentMetrics, EmptyStateStillExposesEveryFamily) {
    CAgentState state;
    const std::string text = Scrape(state);
    for (const char* name :
         {"merrowin_device_up", "merrowin_device_info", "merrowin_device_uptime_seconds",
          "merrowin_device_tx_power_dbm", "merrowin_device_reboots_total", "merrowin_devices",
          "merrowin_searches_total", "merrowin_heartbeats_total", "merrowin_requests_resent_total",
          "merrowin_requests_dropped_total", "merrowin_link_up"})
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
