// merrowin-cli serve as an operator runs it: scraped by a real Prometheus server, both inside
// the lab's PC namespace. A station's link is seen; a silenced device turns to 0 and its alert
// fires; a restarted agent still reports it. Also the shipped alert rules and service unit, checked
// by their own tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/wire.h"
#include "tools/lab/LabFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Source(const std::string& relative) {
    return std::string(MERROWIN_SOURCE_DIR) + "/" + relative;
}

constexpr char kSilenced[] = "02:4d:57:00:00:03";

class AgentLab : public ::testing::Test {
  protected:
    void SetUp() override {
        lab_ = std::make_unique<testlab::Lab>(3);
        ASSERT_TRUE(lab_->ok()) << lab_->error();
        // Two devices in the lab's own simulator, a third in a second one that can be frozen.
        ASSERT_TRUE(lab_->StartSimulator({"--count", "2", "--heartbeat", "2000"})) << lab_->error();
        frozen_ = lab_->Spawn("dev",
                              {testlab::Lab::SimulatorPath(), "--count", "1", "--first-ip",
                               "198.51.100.5", "--first-mac", kSilenced, "--heartbeat", "2000"},
                              lab_->dir() + "/devsim2.out");
        ASSERT_GT(frozen_, 0);

        // The shipped rules, with the down alert firing at once instead of after 5 minutes.
        std::string rules = Slurp(Source("packaging/prometheus/merrowin-rules.yml"));
        const std::string five = "for: 5m";
        const auto at = rules.find(five);
        ASSERT_NE(at, std::string::npos);
        rules.replace(at, five.size(), "for: 0s");
        Write(lab_->dir() + "/rules.yml", rules);
        Write(lab_->dir() + "/prometheus.yml",
              "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
              "rule_files: [\"" +
                  lab_->dir() +
                  "/rules.yml\"]\n"
                  "scrape_configs:\n  - job_name: merrowin\n    static_configs:\n"
                  "      - targets: [\"127.0.0.1:9877\"]\n");
        prometheus_ =
            lab_->Spawn("pc",
                        {"/usr/bin/prometheus", "--config.file=" + lab_->dir() + "/prometheus.yml",
                         "--storage.tsdb.path=" + lab_->dir() + "/tsdb",
                         "--web.listen-address=127.0.0.1:9090", "--log.level=warn"},
                        lab_->dir() + "/prometheus.out");
        ASSERT_GT(prometheus_, 0);
    }
    void TearDown() override {
        if (frozen_ > 0) kill(frozen_, SIGCONT);  // a stopped process would ignore SIGTERM
    }

    pid_t StartAgent() {
        return lab_->Spawn("pc",
                           {MERROWIN_CLI, "serve", "--state-dir", lab_->dir() + "/state",
                            "--search-every", "3600"},
                           lab_->dir() + "/agent" + std::to_string(agents_++) + ".out");
    }

    // GET on a PC-side address; empty when nothing answers.
    std::string Get(const std::string& url, const std::string& query = {}) {
        const std::string out = lab_->dir() + "/get.out";
        std::vector<std::string> argv = {"curl", "-s", "--max-time", "3", url};
        if (!query.empty()) argv.insert(argv.end(), {"-G", "--data-urlencode", "query=" + query});
        if (lab_->Run("pc", argv, out, 10000) != 0) return {};
        return Slurp(out);
    }

    // The value of a PromQL query with one result; nullopt when it has none (yet).
    std::optional<double> Query(const std::string& promql) {
        const std::string body = Get("http://127.0.0.1:9090/api/v1/query", promql);
        const auto j = nlohmann::json::parse(body, nullptr, false);
        if (j.is_discarded() || j.value("status", "") != "success") return std::nullopt;
        const auto& result = j["data"]["result"];
        if (!result.is_array() || result.size() != 1) return std::nullopt;
        return std::stod(result[0]["value"][1].get<std::string>());
    }

    bool FiringDownAlert(const std::string& mac) {
        const auto j =
            nlohmann::json::parse(Get("http://127.0.0.1:9090/api/v1/alerts"), nullptr, false);
        if (j.is_discarded()) return false;
        for (const auto& a : j["data"]["alerts"])
            if (a["labels"].value("alertname", "") == "MerrowinDeviceDown" &&
                a["labels"].value("mac", "") == mac && a.value("state", "") == "firing")
                return true;
        return false;
    }

    // Polls `ok` every 500 ms until it holds or `seconds` pass.
    template <class F>
    bool Within(int seconds, F ok) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return ok();
    }

    std::string Diagnostics() {
        std::string text = "--- prometheus\n" + Slurp(lab_->dir() + "/prometheus.out");
        for (int i = 0; i < agents_; ++i)
            text += "--- agent " + std::to_string(i) + "\n" +
                    Slurp(lab_->dir() + "/agent" + std::to_string(i) + ".out");
        return text;
    }

    std::unique_ptr<testlab::Lab> lab_;
    pid_t frozen_ = -1, prometheus_ = -1;
    int agents_ = 0;
};

TEST_F(AgentLab, PrometheusSeesDevicesGoDownAlertsAndTheRestartedAgentRemembers) {
    const pid_t agent = StartAgent();
    ASSERT_GT(agent, 0);
    ASSERT_TRUE(Within(40, [&] { return Query("count(merrowin_device_up == 1)") == 3.0; }))
        << Diagnostics();
    // The simulator's second device is a station of its first.
    EXPECT_TRUE(Within(5, [&] {
        return Query(
                   "merrowin_link_up{access_point=\"02:4d:57:00:00:01\","
                   "station=\"02:4d:57:00:00:02\"}") == 1.0;
    })) << Diagnostics();

    // The third device falls silent: gone within 45 s, and the (shortened) alert fires.
    ASSERT_EQ(kill(frozen_, SIGSTOP), 0);
    const auto silenced = Clock::now();
    const std::string series = std::string("merrowin_device_up{mac=\"") + kSilenced + "\"}";
    ASSERT_TRUE(Within(45, [&] { return Query(series) == 0.0; })) << Diagnostics();
    const auto took =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - silenced).count();
    EXPECT_LE(took, 45);
    EXPECT_EQ(Query("count(merrowin_device_up == 1)"), 2.0);
    EXPECT_TRUE(Within(5, [&] { return FiringDownAlert(kSilenced); })) << Diagnostics();

    // SIGTERM: the normal end, with the release notices the simulators see.
    EXPECT_EQ(testlab::Lab::Stop(agent, 5000), 0) << Diagnostics();
    bool released = false;
    for (const auto& r : lab_->ReadTrace())
        released = released || (r.dir == "rx" && r.type == VALTO_APReleaseRequest);
    EXPECT_TRUE(released);

    // Restarted, the agent still knows the silent device and reports it down from the start.
    const pid_t again = StartAgent();
    ASSERT_GT(again, 0);
    std::string metrics;
    ASSERT_TRUE(Within(20,
                       [&] {
                           metrics = Get("http://127.0.0.1:9877/metrics");
                           return metrics.find("merrowin_devices{status=\"online\"} 2") !=
                                  std::string::npos;
                       }))
        << metrics << Diagnostics();
    static const std::regex kDown(
        "merrowin_device_up\\{ip=\"198\\.51\\.100\\.5\",mac=\"02:4d:57:00:00:03\",[^}]*\\} 0\n");
    EXPECT_TRUE(std::regex_search(metrics, kDown)) << metrics;
    EXPECT_EQ(Get("http://127.0.0.1:9877/healthz"), "ok\n");
    EXPECT_TRUE(Within(10, [&] {
        return Query("up{job=\"merrowin\"}") == 1.0 &&
               Query("count(merrowin_device_up == 1)") == 2.0 && Query(series) == 0.0;
    })) << Diagnostics();
    EXPECT_EQ(testlab::Lab::Stop(again, 5000), 0);
}

// ---------------------------------------------------------------------------------------------

// Runs a shell command line; its exit status, with its output in `out`.
int Shell(const std::string& line, std::string& out) {
    char name[] = "/tmp/agent-check-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    close(fd);
    const int rc = std::system((line + " >" + name + " 2>&1").c_str());
    out = Slurp(name);
    unlink(name);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(AgentPackaging, AlertRulesPassPromtool) {
    std::string out;
    EXPECT_EQ(
        Shell("promtool check rules '" + Source("packaging/prometheus/merrowin-rules.yml") + "'",
              out),
        0)
        << out;
    EXPECT_NE(out.find("SUCCESS: 4 rules found"), std::string::npos) << out;
}

// systemd-analyze verify checks the unit as installed: its program and its manual page must
// exist, so a copy points at the built ones.
TEST(AgentPackaging, ServiceUnitVerifiesClean) {
    char dir[] = "/tmp/agent-unit-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    std::string unit = Slurp(Source("packaging/merrowin-agent.service"));
    const std::string installed = "/usr/lib/merrowin/merrowin-cli";
    ASSERT_NE(unit.find("ExecStart=" + installed + " serve"), std::string::npos);
    unit.replace(unit.find(installed), installed.size(), MERROWIN_CLI);
    for (const char* key :
         {"DynamicUser=yes", "AmbientCapabilities=CAP_NET_RAW", "CapabilityBoundingSet=CAP_NET_RAW",
          "ProtectSystem=strict", "StateDirectory=merrowin", "NoNewPrivileges=yes"})
        EXPECT_NE(unit.find(std::string("\n") + key + "\n"), std::string::npos) << key;
    Write(folder + "/merrowin-agent.service", unit);
    std::string out;
    Shell("mkdir -p '" + folder + "/man/man1' && cp '" + MERROWIN_CLI_MAN + "' '" + folder +
              "/man/man1/'",
          out);
    const int rc = Shell("MANPATH='" + folder + "/man' systemd-analyze verify '" + folder +
                             "/merrowin-agent.service'",
                         out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "");
    Shell("rm -rf '" + folder + "'", out);
}

}  // namespace
