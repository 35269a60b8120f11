// merrowin-cli against the simulator, inside a private lab network: listing, actions, exit
// codes, the single-instance refusal and a clean end of `watch` on SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ValueTables.h"
#include "tools/lab/LabFixture.h"
#include "tools/lab/TestUser.h"

namespace {

const char* const kMacs[] = {"02:4d:57:00:00:01", "02:4d:57:00:00:02", "02:4d:57:00:00:03"};
const char* const kIps[] = {"198.51.100.3", "198.51.100.4", "198.51.100.5"};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct CliRun {
    int code;
    std::string out, err;
};

class CliLab : public ::testing::Test {
  protected:
    void SetUp() override {
        lab_ = std::make_unique<testlab::Lab>(3);
        ASSERT_TRUE(lab_->ok()) << lab_->error();
        ASSERT_TRUE(lab_->StartSimulator({"--count", "3"})) << lab_->error();
    }

    // Runs merrowin-cli in the PC namespace; standard output and error apart. `lang`, when
    // given, is the whole locale environment of the run.
    CliRun Cli(const std::vector<std::string>& args, const std::string& lang = {}) {
        const std::string n = std::to_string(runs_++);
        const std::string out = lab_->dir() + "/cli" + n + ".out";
        const std::string err = lab_->dir() + "/cli" + n + ".err";
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>\"" + err + "\"", "sh"};
        if (!lang.empty()) {
            argv.insert(argv.end(),
                        {"/usr/bin/env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=" + lang});
        }
        argv.push_back(MERROWIN_CLI);
        argv.insert(argv.end(), args.begin(), args.end());
        const int code = lab_->Run("pc", argv, out);
        return {code, Slurp(out), Slurp(err)};
    }

    // Requests of one type the simulator received for one MAC.
    std::vector<testlab::TraceRecord> Received(int type, const std::string& mac) {
        std::vector<testlab::TraceRecord> out;
        for (auto& r : lab_->ReadTrace()) {
            if (r.dir == "rx" && r.type == type && r.mac == mac) out.push_back(r);
        }
        return out;
    }

    std::unique_ptr<testlab::Lab> lab_;
    int runs_ = 0;
};

TEST_F(CliLab, DiscoverJsonListsExactlyTheSimulatedDevices) {
    const CliRun r = Cli({"discover", "--seconds", "4", "--format", "json"});
    ASSERT_EQ(0, r.code) << r.err << r.out;
    EXPECT_EQ(3u, Count(r.out, "\"mac\":")) << r.out;
    const int types[] = {257, 14, 6};  // the simulator's first three models
    for (int i = 0; i < 3; ++i) {
        const std::string head = "{\"name\":\"devsim-00" + std::to_string(i) + "\",\"type\":\"" +
                                 GetApTypeText(types[i]) +
                                 "\",\"type_code\":" + std::to_string(types[i]) + ",\"ip\":\"" +
                                 kIps[i] + "\",\"mac\":\"" + kMacs[i] + "\"";
        EXPECT_NE(std::string::npos, r.out.find(head)) << head << "\n" << r.out;
    }
    EXPECT_EQ(3u, Count(r.out, "\"status\":\"Online\",\"status_code\":1,\"pending\":false}"))
        << r.out;
    EXPECT_EQ('[', r.out.front());
}

// Scripts read the same JSON in every shell: only the table follows the language.
TEST_F(CliLab, MachineOutputIsTheSameUnderEveryLocale) {
    std::vector<std::string> outputs;
    for (const char* lang : {"C", "en_US.UTF-8", "zh_CN.UTF-8"}) {
        const CliRun r =
            Cli({"discover", "--expect", "3", "--seconds", "20", "--format", "json"}, lang);
        ASSERT_EQ(0, r.code) << lang << ": " << r.err;
        // The devices' uptime moves between runs; everything else must match byte for byte.
        static const std::regex kUptime("\"uptime\":\"[^\"]*\",\"uptime_seconds\":[0-9]+");
        outputs.push_back(std::regex_replace(r.out, kUptime, "UPTIME"));

        const auto list = nlohmann::json::parse(r.out);
        ASSERT_EQ(3u, list.size()) << lang;
        for (const auto& device : list) {
            // The type of every key; none may be missing or extra.
            static const std::map<std::string, nlohmann::json::value_t> kTypes = {
                {"name", nlohmann::json::value_t::string},
                {"type", nlohmann::json::value_t::string},
                {"type_code", nlohmann::json::value_t::number_unsigned},
                {"ip", nlohmann::json::value_t::string},
                {"mac", nlohmann::json::value_t::string},
                {"mode", nlohmann::json::value_t::string},
                {"mode_code", nlohmann::json::value_t::number_unsigned},
                {"ssid", nlohmann::json::value_t::string},
                {"channel", nlohmann::json::value_t::number_unsigned},
                {"channel_text", nlohmann::json::value_t::string},
                {"security", nlohmann::json::value_t::string},
                {"security_code", nlohmann::json::value_t::number_unsigned},
                {"power", nlohmann::json::value_t::number_unsigned},
                {"version", nlohmann::json::value_t::string},
                {"transparent_bridge", nlohmann::json::value_t::string},
                {"transparent_bridge_code", nlohmann::json::value_t::number_unsigned},
                {"tdma", nlohmann::json::value_t::string},
                {"uptime", nlohmann::json::value_t::string},
                {"uptime_seconds", nlohmann::json::value_t::number_unsigned},
                {"status", nlohmann::json::value_t::string},
                {"status_code", nlohmann::json::value_t::number_unsigned},
                {"pending", nlohmann::json::value_t::boolean}};
            for (const auto& [key, type] : kTypes) {
                ASSERT_TRUE(device.contains(key)) << key;
                EXPECT_EQ(type, device[key].type()) << key << " " << device[key];
            }
            // tdma_code: a number for the TDMA types, null for the others.
            ASSERT_TRUE(device.contains("tdma_code"));
            EXPECT_TRUE(device["tdma_code"].is_null() || device["tdma_code"].is_number());
            EXPECT_EQ(kTypes.size() + 1, device.size()) << device;
            EXPECT_EQ("Online", device["status"]);
        }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);

    // The table does follow the language, and so do messages, from the first one on.
    const CliRun table = Cli({"discover", "--seconds", "3"}, "zh_CN.UTF-8");
    EXPECT_NE(std::string::npos, table.out.find("\xe5\x9c\xa8\xe7\xba\xbf"))
        << table.out;  // Online
    const CliRun usage = Cli({"discover", "--expect", "0"}, "zh_CN.UTF-8");
    EXPECT_EQ(2, usage.code);
    EXPECT_NE(std::string::npos, usage.err.find("--expect \xe5\x8f\x96\xe5\x80\xbc")) << usage.err;
}

TEST_F(CliLab, ExpectEndsWithTheFleetOrReportsWhatIsMissing) {
    CliRun r =
        Cli({"discover", "--expect-mac", kMacs[2], kMacs[0], "--seconds", "30", "--format", "csv"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(kMacs[2]));

    r = Cli({"discover", "--expect", "4", "--seconds", "4", "--format", "json"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("merrowin-cli: 1 expected device(s) missing\n", r.err);
    EXPECT_EQ(3u, nlohmann::json::parse(r.out).size()) << r.out;

    // A name that would start a formula reaches a spreadsheet as text.
    r = Cli({"rename", kMacs[1], "=1+2", "--format", "json"});
    ASSERT_EQ(0, r.code) << r.err << r.out;
    EXPECT_EQ("done", nlohmann::json::parse(r.out).at(0).at("result"));
    r = Cli({"discover", "--expect", "3", "--seconds", "20", "--format", "csv"});
    EXPECT_NE(std::string::npos, r.out.find("\"'=1+2\",")) << r.out;
}

TEST_F(CliLab, AnInterruptedDiscoverShutsDownNormallyThenExits130) {
    const std::string out = lab_->dir() + "/discover.out";
    const pid_t discover =
        lab_->Spawn("pc", {MERROWIN_CLI, "discover", "--seconds", "60", "--format", "json"}, out);
    ASSERT_GT(discover, 0);
    // Bounded: until the devices are known to the tool (their configuration requests seen).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (Received(2, kMacs[2]).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(130, testlab::Lab::Stop(discover, 5000));
    // What was found is still listed, and every tracked device got its release notice.
    EXPECT_EQ(3u, Count(Slurp(out), "\"mac\":")) << Slurp(out);
    // The simulator writes its trace on its own time: look again for up to 3 seconds.
    auto released = [&] {
        for (const char* mac : kMacs)
            if (Received(17, mac).empty()) return false;
        return true;
    };
    const auto trace_end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!released() && std::chrono::steady_clock::now() < trace_end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const char* mac : kMacs) EXPECT_FALSE(Received(17, mac).empty()) << mac;
}

TEST_F(CliLab, RebootOfTwoDevicesReachesBothAndExitsZero) {
    const CliRun r = Cli({"reboot", kMacs[0], kMacs[2]});
    EXPECT_EQ(0, r.code) << r.err << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find(std::string(kMacs[0]) + "  " + kIps[0] + "  Restarting"))
        << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find(std::string(kMacs[2]) + "  " + kIps[2] + "  Restarting"))
        << r.out;
    EXPECT_FALSE(Received(9, kMacs[0]).empty());
    EXPECT_FALSE(Received(9, kMacs[2]).empty());
    EXPECT_TRUE(Received(9, kMacs[1]).empty());
}

TEST_F(CliLab, AMissingMacIsExitOneAndNamedWhileTheOthersAreDone) {
    const std::string missing = "02:4d:57:00:00:77";
    const CliRun r = Cli({"reboot", kMacs[1], missing, "--timeout", "4"});
    EXPECT_EQ(1, r.code) << r.err << r.out;
    EXPECT_NE(std::string::npos, r.err.find("Device not found: " + missing)) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(missing + "  -  not found")) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find(std::string(kMacs[1]) + "  " + kIps[1] + "  Restarting"));
}

TEST_F(CliLab, AnInvalidAddressIsExitTwoAndNothingGoesOut) {
    const CliRun r = Cli({"set-ip", kMacs[0], "--ip", "198.51.100.0", "--mask", "255.255.255.0"});
    EXPECT_EQ(2, r.code) << r.err << r.out;
    EXPECT_EQ(std::string("merrowin-cli: ") + kMacs[0] + ": The ip address is invalid!\n", r.err);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& t : lab_->ReadTrace()) EXPECT_NE("rx", t.dir) << "type " << t.type;
}

TEST_F(CliLab, SetIpRangeGivesTheThreeExpectedAddresses) {
    const CliRun r = Cli({"set-ip-range", kMacs[0], kMacs[1], kMacs[2], "--first", "192.168.1.254",
                          "--last", "192.168.2.3", "--mask", "255.255.0.0"});
    EXPECT_EQ(0, r.code) << r.err << r.out;
    const char* const want[] = {"192.168.1.254", "192.168.2.1", "192.168.2.2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(std::string::npos,
                  r.out.find(std::string(kMacs[i]) + "  " + kIps[i] + "  ip " + want[i]))
            << r.out;
        const auto sets = Received(3, kMacs[i]);
        ASSERT_FALSE(sets.empty()) << kMacs[i];
        ASSERT_EQ(22u, sets[0].payload.size());
        EXPECT_EQ(1, sets[0].payload[0]);  // static address
        EXPECT_EQ(want[i], IpBytesToText(std::span<const uint8_t, 4>(&sets[0].payload[1], 4)));
        EXPECT_EQ(1, sets[0].payload[21]);
    }
}

TEST_F(CliLab, RenameAndTdmaAreConfirmedByTheDevicesNextReport) {
    CliRun r = Cli({"rename", kMacs[2], "Roof north"});
    EXPECT_EQ(0, r.code) << r.err << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find(std::string(kMacs[2]) + "  " + kIps[2] + "  name Roof north"))
        << r.out;
    const auto names = Received(8, kMacs[2]);
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(33u, names[0].payload.size());
    EXPECT_EQ("Roof north", std::string(names[0].payload.begin(), names[0].payload.begin() + 10));
    EXPECT_EQ(10, names[0].payload[32]);
    // The same name again: nothing to send.
    r = Cli({"rename", kMacs[2], "Roof north", "--format", "csv"});
    EXPECT_EQ(0, r.code) << r.err << r.out;
    EXPECT_NE(std::string::npos, r.out.find(std::string(kMacs[2]) + "," + kIps[2] + ",unchanged"))
        << r.out;
    EXPECT_EQ(names.size(), Received(8, kMacs[2]).size());

    r = Cli({"set-tdma", "on", kMacs[2]});  // device 2 is a TDMA model
    EXPECT_EQ(0, r.code) << r.err << r.out;
    EXPECT_NE(std::string::npos, r.out.find("tdma on")) << r.out;
    const auto tdma = Received(19, kMacs[2]);
    ASSERT_FALSE(tdma.empty());
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), tdma[0].payload);

    // The device kept both: a fresh listing shows them.
    r = Cli({"discover", "--seconds", "3", "--format", "csv"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Roof north,")) << r.out;
}

TEST_F(CliLab, ASecondInstanceIsRefusedAndWatchEndsCleanlyOnSigterm) {
    const std::string watch_out = lab_->dir() + "/watch.out";
    const pid_t watch = lab_->Spawn("pc", {MERROWIN_CLI, "watch", "--format", "json"}, watch_out);
    ASSERT_GT(watch, 0);
    // The watch has found every device once three "stored" events are out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (Count(Slurp(watch_out), "\"event\":\"stored\"") < 3 &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::string events = Slurp(watch_out);
    ASSERT_EQ(3u, Count(events, "\"event\":\"stored\"")) << events;
    for (const char* mac : kMacs) EXPECT_NE(std::string::npos, events.find(mac));
    // Each line starts with an ISO 8601 time stamp: milliseconds and the UTC offset.
    static const std::regex kStamp(
        R"(^\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d","event":")");
    std::istringstream lines(events);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(std::regex_search(line, kStamp)) << line;

    const CliRun second = Cli({"discover", "--seconds", "1"});
    EXPECT_EQ(3, second.code) << second.err << second.out;
    EXPECT_NE(std::string::npos, second.err.find("already running")) << second.err;

    EXPECT_EQ(0, testlab::Lab::Stop(watch, 5000));
    // A normal shutdown releases every device it tracked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char* mac : kMacs) EXPECT_FALSE(Received(17, mac).empty()) << mac;
}

// ---- device configuration ----

TEST_F(CliLab, ConfigurationRequestsReachTheDeviceExactlyAndShowReflectsThem) {
    // Device 0: a 5 GHz access point in Italy (channels Auto, 36 to 48) with WPA2-PSK.
    CliRun r = Cli({"set-wireless", kMacs[0], "--ssid", "Valley", "--channel", "44"});
    ASSERT_EQ(0, r.code) << r.err << r.out;
    EXPECT_NE(std::string::npos, r.out.find("changed: ssid, channel")) << r.out;
    const auto wireless = Received(4, kMacs[0]);
    // One request; a resend under load carries the same bytes.
    ASSERT_FALSE(wireless.empty());
    for (const auto& w : wireless) EXPECT_EQ(wireless[0].payload, w.payload);
    ASSERT_EQ(328u, wireless[0].payload.size());
    EXPECT_EQ(44, wireless[0].payload[6]);
    EXPECT_EQ("Valley",
              std::string(wireless[0].payload.begin() + 31, wireless[0].payload.begin() + 37));
    EXPECT_EQ(6, wireless[0].payload[63]);

    // Device 1: a DFS type, which keeps its VLAN page editable as a station too; 24 bytes.
    r = Cli({"set-vlan", kMacs[1], "--on", "--manage", "10", "--wlan", "20", "--pvid", "30"});
    ASSERT_EQ(0, r.code) << r.err << r.out;
    const auto vlan = Received(13, kMacs[1]);
    ASSERT_FALSE(vlan.empty());
    // The device's own switch block rides along: transparent bridge on, LAN3 and LAN4 1.
    for (const auto& v : vlan) {
        EXPECT_EQ((std::vector<uint8_t>{1,  0, 10, 0, 20, 0, 1, 0, 0, 0, 1, 0,
                                        30, 0, 1,  0, 1,  0, 0, 0, 0, 0, 0, 0}),
                  v.payload);
    }

    // Device 2: 03:30 on Monday and Friday.
    r = Cli({"set-reboot-schedule", kMacs[2], "--at", "03:30", "--days", "mon,fri"});
    ASSERT_EQ(0, r.code) << r.err << r.out;
    const auto reboot = Received(5, kMacs[2]);
    ASSERT_FALSE(reboot.empty());
    for (const auto& b : reboot) EXPECT_EQ((std::vector<uint8_t>{1, 0x22, 0xD2, 0x00}), b.payload);
    // Only the schedule: the device's other pages are neither checked nor sent.
    EXPECT_TRUE(Received(4, kMacs[2]).empty());
    EXPECT_TRUE(Received(4, kMacs[1]).empty());

    // Nothing else was asked of any device but reports and the search's own traffic.
    for (const auto& t : lab_->ReadTrace()) {
        if (t.dir != "rx") continue;
        EXPECT_TRUE(t.type == 1 || t.type == 2 || t.type == 4 || t.type == 5 || t.type == 13 ||
                    t.type == 15 || t.type == 17)
            << "type " << t.type;
    }

    r = Cli({"show", kMacs[0], "--format", "json"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\"ssid\": \"Valley\"")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\"channel\": {\n      \"code\": 44")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("simkey")) << "a key without --show-keys";
    r = Cli({"show", kMacs[1], "--format", "json"});
    EXPECT_NE(std::string::npos, r.out.find("\"manage\": 10")) << r.out;
    r = Cli({"show", kMacs[2]});
    EXPECT_NE(std::string::npos, r.out.find("reboot_schedule.days: mon,fri")) << r.out;
}

TEST_F(CliLab, ApplyRefusedForOneDeviceSendsNothingToAny) {
    CliRun r = Cli({"show", kMacs[0], "--format", "json", "--show-keys"});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string file = lab_->dir() + "/site.json";
    {
        std::ofstream f(file);
        f << r.out;
    }
    // Device 2 is a 2.4 GHz device: a 5 GHz description cannot fit it.
    r = Cli({"apply", file, kMacs[0], kMacs[2]});
    EXPECT_EQ(2, r.code) << r.err << r.out;
    EXPECT_NE(std::string::npos, r.err.find(kMacs[2])) << r.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& t : lab_->ReadTrace()) {
        if (t.dir == "rx") EXPECT_TRUE(t.type != 4 && t.type != 5 && t.type != 13) << t.type;
    }
}

// An ordinary user whose file server may not use its port (no capability, not root) cannot
// start an upgrade: exit 3, as for any missing permission, before any device is told anything.
TEST_F(CliLab, AnUpgradeWhoseFileServerLacksThePermissionIsExitThree) {
    testlab::TestUser user("mwcli");
    ASSERT_TRUE(user.ok());
    const std::string firmware = user.home() + "/fw.bin";
    std::ofstream(firmware) << "firmware";
    const std::string out = lab_->dir() + "/upgrade-user.out";
    const int code =
        lab_->Run("pc", user.As({MERROWIN_CLI, "upgrade", firmware, kMacs[0]}), out, 20000);
    EXPECT_EQ(3, code) << Slurp(out);
    EXPECT_NE(Slurp(out).find("merrowin-cli: The file server has no permission"),
              std::string::npos)
        << Slurp(out);
    EXPECT_TRUE(Received(11, kMacs[0]).empty());  // no upgrade order
}

}  // namespace
