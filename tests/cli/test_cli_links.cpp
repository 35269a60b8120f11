// `merrowin-cli links`: its three formats over a small map (the graph read back by Graphviz
// itself), and the command over a fake engine.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliLinks.h"
#include "cli/CliRunner.h"
#include "common/OperateFileIni.h"
#include "tests/app/TempFolder.h"

namespace {

// Copies the text without a terminator and sets the length byte. The caller keeps the text within
// the field.
void SetText(char* field, uint8_t& len, const std::string& text) {
    std::memcpy(field, text.data(), text.size());
    len = uint8_t(text.size());
}

// Device n at 10.0.0.n, MAC 02:..:nn, its network 06:..:nn; linked to network `to` (0: none).
ap_info_stu Device(int n, int mode, const std::string& name, int to = 0, int channel = 36) {
    // channel stays 36 for every device and only bridge_channel takes the argument. A link given
    // 40 therefore differs from its access point's 36.
    ap_info_stu r{};
    std::snprintf(r.mac, sizeof r.mac, "02:00:00:00:00:%02x", n);
    r.ip[0] = 10;
    r.ip[3] = uint8_t(n);
    r.work_mode = uint8_t(mode);
    r.rf_type = 1;
    r.channel = 36;
    r.ap_status = 1;
    r.ssid_mac[0] = 6;
    r.ssid_mac[5] = uint8_t(n);
    SetText(r.ap_name, r.ap_name_len, name);
    SetText(r.ssid, r.ssid_len, "net");
    if (to) {
        r.bridge_mac[0] = 6;
        r.bridge_mac[5] = uint8_t(to);
        r.bridge_channel = uint8_t(channel);
        r.bridge_work_mode = 2;
        SetText(r.bridge_ssid, r.bridge_ssid_len, "net");
    }
    return r;
}

// Two access points on one channel, a station with a stale channel whose name tries to break
// out of its quoted string, a station of an unseen access point and a device with no link.
std::vector<ap_info_stu> Site() {
    // Devices 1 and 2 share channel 36. Device 3 links to device 1 on 40, device 4 links to device
    // 2 on 36, and device 5 links to network 77, which no device has. Device 6 has no link.
    return {Device(1, 1, "north"),
            Device(2, 5, "south"),
            Device(3, 2, "roof \"A\"\\ }; x -- y\n[evil]\x01\xff", 1, 40),
            Device(4, 2, "barn", 2),
            Device(5, 2, "far", 77),
            Device(6, 7, "router")};
}

// Exit code and both outputs of one run.
struct Outcome {
    int code;
    std::string out, err;
};

// Runs a program with `input` on its standard input (a file in a private folder).
Outcome RunWithInput(const std::string& command, const std::string& input) {
    TempFolder dir;
    dir.Write("in", input);
    // Path() is joined directly to the file names, and the redirections send the program's output
    // and errors to files in that folder.
    const std::string cmd =
        command + " < " + dir.Path() + "in > " + dir.Path() + "out 2> " + dir.Path() + "err";
    const int status = std::system(cmd.c_str());
    // A program ended by a signal gives -1, so a crash never looks like exit 0.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(dir.Path() + "out"),
            ReadWholeFile(dir.Path() + "err")};
}

// The search restarts one byte after each hit, so overlapping hits count: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// dot must exit 0 and print nothing on stderr, so any warning fails the test.
TEST(CliLinks, GraphvizReadsTheGraphWithoutWarnings) {
    const std::string dot = FormatLinksDot(BuildLinkMap(Site()));
    const Outcome svg = RunWithInput("dot -Tsvg", dot);
    ASSERT_EQ(svg.code, 0) << svg.err << "\n" << dot;
    EXPECT_EQ(svg.err, "") << dot;
    EXPECT_NE(svg.out.find("</svg>"), std::string::npos);
    // The hostile name stays one label: its quote and brace are text, not graph syntax.
    EXPECT_NE(svg.out.find("roof &quot;A&quot;\\ }; x &#45;&#45; y"), std::string::npos) << svg.out;

    // Nodes and edges as Graphviz counts them: six devices and the unseen access point, one
    // edge per link.
    const Outcome plain = RunWithInput("dot -Tplain", dot);
    ASSERT_EQ(plain.code, 0) << plain.err;
    std::istringstream lines(plain.out);
    int nodes = 0, edges = 0;
    for (std::string line; std::getline(lines, line);) {
        // Lines of -Tplain output that begin with "node " or "edge " are counted.
        if (line.rfind("node ", 0) == 0) ++nodes;
        if (line.rfind("edge ", 0) == 0) ++edges;
    }
    // Six devices plus the unseen access point make 7 nodes. The 3 edges are device 3 to 1, device
    // 4 to 2, and device 5 to the unseen one.
    EXPECT_EQ(nodes, 7);
    EXPECT_EQ(edges, 3);
}

// Each output is one quoted string: quotes and backslashes are escaped, a newline becomes \n, a
// tab becomes a space, and a byte that is not valid UTF-8 is replaced by a three-byte sequence.
TEST(CliLinks, DotStringsCannotEndEarly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"plain", "\"plain\""},
                 {"a\"b", "\"a\\\"b\""},
                 {"back\\slash", "\"back\\\\slash\""},
                 {"two\nlines", "\"two\\nlines\""},
                 {"tab\there", "\"tab here\""},
                 {"bad\xff", "\"bad\xef\xbf\xbd\""}};
    for (const auto& c : cases) EXPECT_EQ(DotString(c.in), c.out) << c.in;
}

// North is first and has device 3 as its station. Device 3's 40 against north's 36 is the
// stale-channel finding. The station's name keeps \x01 in JSON, while the invalid byte is
// replaced.
TEST(CliLinks, JsonListsAccessPointsWithTheirStationsAndTheFindings) {
    const nlohmann::json j = nlohmann::json::parse(FormatLinksJson(BuildLinkMap(Site())));
    EXPECT_EQ(j["devices"], 6);
    ASSERT_EQ(j["access_points"].size(), 2u);
    const auto& north = j["access_points"][0];
    EXPECT_EQ(north["mac"], "02:00:00:00:00:01");
    EXPECT_EQ(north["mode"], "AP");
    EXPECT_EQ(north["findings"], nlohmann::json::array({"co-channel"}));
    ASSERT_EQ(north["stations"].size(), 1u);
    const auto& roof = north["stations"][0];
    EXPECT_EQ(roof["name"], "roof \"A\"\\ }; x -- y\n[evil]\x01\xef\xbf\xbd");
    EXPECT_EQ(roof["link"]["channel"], 40);
    EXPECT_EQ(roof["link"]["band"], "5 GHz");
    EXPECT_EQ(roof["online"], true);
    EXPECT_EQ(roof["findings"], nlohmann::json::array({"stale-channel"}));
    EXPECT_EQ(j["access_points"][1]["stations"][0]["name"], "barn");

    ASSERT_EQ(j["unseen_access_points"].size(), 1u);
    // Network 77 prints as 4d in the BSSID.
    EXPECT_EQ(j["unseen_access_points"][0]["bridge_mac"], "06:00:00:00:00:4d");
    EXPECT_EQ(j["unseen_access_points"][0]["stations"][0]["mac"], "02:00:00:00:00:05");
    ASSERT_EQ(j["unlinked"].size(), 1u);
    EXPECT_EQ(j["unlinked"][0]["name"], "router");

    ASSERT_EQ(j["findings"].size(), 2u);
    EXPECT_EQ(j["findings"][0]["code"], "stale-channel");
    EXPECT_EQ(j["findings"][0]["devices"],
              nlohmann::json::array({"02:00:00:00:00:03", "02:00:00:00:00:01"}));
    EXPECT_EQ(j["findings"][1]["code"], "co-channel");
    EXPECT_NE(j["findings"][1]["text"].get<std::string>().find("possible co-channel interference"),
              std::string::npos);
}

// The \x01 of device 3's name must not reach the table. Each of the two findings prints one "  ! "
// line.
TEST(CliLinks, TableShowsEveryGroupAndKeepsControlCharactersOffTheTerminal) {
    const std::string table = FormatLinksTable(BuildLinkMap(Site()));
    for (const char* part : {"Access point  north", "Access point not seen  06:00:00:00:00:4d",
                             "No wireless link", "Findings", "  - barn", "channel 40 (5 GHz)"})
        EXPECT_NE(table.find(part), std::string::npos) << part << "\n" << table;
    EXPECT_EQ(table.find('\x01'), std::string::npos);
    EXPECT_EQ(Count(table, "  ! "), 2u);
    EXPECT_NE(FormatLinksTable(BuildLinkMap({})).find("No devices found."), std::string::npos);
}

// Each finding's source text needs a translation under ProgramOutStr with the same number of %s,
// so the translated text formats with the same arguments.
TEST(CliLinks, EveryFindingHasAChineseTextWithItsPlaces) {
    const COperateFileIni chinese =
        COperateFileIni::Load(std::string(MERROWIN_SOURCE_DIR) + "Languages/Chinese.lng");
    for (FindingCode code : {FindingCode::CoChannel, FindingCode::StaleChannel,
                             FindingCode::StaleSsid, FindingCode::ApOffline, FindingCode::NotAnAp}) {
        const std::string source = FindingSource(code);
        const auto zh = chinese.Find("ProgramOutStr", source);
        ASSERT_TRUE(zh.has_value()) << source;
        EXPECT_EQ(Count(*zh, "%s"), Count(source, "%s")) << source;
    }
}

// ---- the command over a fake engine ----

class LinksBackend : public CCliBackend {
  public:
    std::vector<ap_info_stu> stored;
    int* searches = nullptr;
    void StartSearch() override { ++*searches; }
    void Broadcast() override {}
    std::vector<ap_info_stu> StoredDevices() override { return stored; }
    std::vector<ap_info_stu> LinkedDevices() override { return stored; }
    std::vector<ap_info_stu> PendingDevices() override { return {}; }
    ap_info_stu StoredDevice(const std::string&) override { return {}; }
    std::vector<std::string> StoredIps() override { return {}; }
    bool HasBridgedStation(const std::string&) override { return false; }
    void MarkUnconfirmed(const std::string&) override {}
    bool Send(const std::string&, uint16_t, const Payload&, const std::string&, bool) override {
        return false;
    }
    void AnnounceNewIp(const std::string&, const std::string&, const std::string&) override {}
    std::string ConfirmedIp(const std::string&) override { return {}; }
    int RequestWindowMs() const override { return 0; }
    void Shutdown() override {}
};

// WaitForStop really sleeps and never reports a stop, so a run lasts as long as its own limits.
class LinksHost : public CCliHost {
  public:
    std::vector<ap_info_stu> devices;
    int searches = 0;
    bool started = false;
    bool ClaimInstance(std::string&) override { return true; }
    // started is set only here, so it shows whether a run got as far as starting the engine.
    std::unique_ptr<CCliBackend> StartEngine(std::string&) override {
        auto b = std::make_unique<LinksBackend>();
        b->stored = devices;
        b->searches = &searches;
        started = true;
        return b;
    }
    bool WaitForStop(int ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
};

Outcome Cli(LinksHost& host, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RunCli(args, host, out, err);
    return {code, out.str(), err.str()};
}

// --expect 6 matches the six devices of Site, so the run must end well before its 20 seconds,
// checked against 5, after a single search.
TEST(CliLinks, SearchesThenPrintsTheMapAndEndsEarlyWithExpect) {
    LinksHost host;
    host.devices = Site();
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = Cli(host, {"links", "--expect", "6", "--format", "json", "--seconds", "20"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(host.searches, 1);
    EXPECT_EQ(nlohmann::json::parse(r.out)["access_points"].size(), 2u);

    // Expecting 9 of 6 leaves 3 missing. The run exits 1 once its 1 second ends but still prints
    // the dot graph.
    const Outcome missing = Cli(host, {"links", "--expect", "9", "--seconds", "1", "--format", "dot"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("3 expected device(s) missing"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out.rfind("graph links {", 0), 0u);
}

// Each case uses a new host, and started stays false, showing every refusal comes before the
// engine starts. --help exits 0.
TEST(CliLinks, UsageMistakesAreRefusedBeforeAnythingStarts) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"links", "--format", "csv"}, "unknown format csv"},
        {{"discover", "--format", "dot"}, "unknown format dot"},
        {{"links", "02:00:00:00:00:01"}, "takes no arguments, but was given 02:00:00:00:00:01"},
        {{"links", "--timeout", "3"}, "unknown option --timeout"},
        {{"links", "--seconds", "0"}, "--seconds"},
    };
    for (const auto& c : cases) {
        LinksHost host;
        const Outcome r = Cli(host, c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(host.started) << c.message;
    }
    LinksHost host;
    const Outcome help = Cli(host, {"links", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--format table|json|dot"), std::string::npos);
}

}  // namespace
