// merrowin-cli serve with 1,000 devices.
//   BM_ScrapeText        building the metric families and their text, as each scrape does
//                        (the state filled directly; no network)
//   BM_ScrapeTextLibrary the same through prometheus-cpp's serializer (the text before)
//   BM_Collect           building the families alone
//   BM_Observe           one look of the agent's loop (each second), nothing changed
//   BM_ObserveChange     one look at which a device went silent or came back
//   BM_AgentLab          lab (needs root): the real agent against 1,000 simulated devices;
//                        its resident memory once all are online, and one scrape over HTTP
//                        (curl inside the lab's PC namespace; process start included, so the
//                        scrape's own time is in scrape_ms_server, curl's time to first byte)
#include <benchmark/benchmark.h>
#include <prometheus/text_serializer.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/AgentState.h"
#include "actions/Metrics.h"
#include "common/ValueTables.h"
#include "tools/lab/LabFixture.h"

namespace {

ap_info_stu Device(int i) {
    ap_info_stu r{};
    std::snprintf(r.mac, sizeof r.mac, "02:4d:57:00:%02x:%02x", static_cast<unsigned char>(i / 256),
                  static_cast<unsigned char>(i % 256));
    r.ip[0] = 198;
    r.ip[1] = 18;
    r.ip[2] = static_cast<uint8_t>(i / 256);
    r.ip[3] = static_cast<uint8_t>(i % 256);
    r.ap_type = 14;
    r.ap_status = kStatusOnline;
    r.up_time = 1000 + i;
    const std::string name = "devsim-" + std::to_string(i);
    std::memcpy(r.ap_name, name.data(), name.size());
    r.ap_name_len = static_cast<uint8_t>(name.size());
    std::memcpy(r.version, "V2.4.1 build 202402", 19);
    r.version_len = 19;
    std::memcpy(r.ssid, "merrowin-net", 12);
    r.ssid_len = 12;
    r.work_mode = 1;
    r.channel = 36;
    r.tx_power = 20;
    // Its own network; every fourth device a station of the one before.
    const auto network = [](int n, uint8_t* to) {
        const uint8_t bytes[6] = {
            0x06, 0x4d, 0x57, 0, static_cast<uint8_t>(n / 256), static_cast<uint8_t>(n % 256)};
        std::memcpy(to, bytes, 6);
    };
    network(i, r.ssid_mac);
    if (i % 4 == 1) {
        r.work_mode = 2;
        network(i - 1, r.bridge_mac);
    }
    return r;
}

// `text` makes one scrape's text from the metrics.
template <typename Text>
void Scrape(benchmark::State& state, Text text) {
    const int n = static_cast<int>(state.range(0));
    std::vector<ap_info_stu> online;
    for (int i = 0; i < n; ++i) online.push_back(Device(i));
    CAgentState agent;
    agent.Observe(online, 1);
    online.resize(online.size() - online.size() / 10);  // a tenth of them down
    agent.Observe(online, 2);
    CAgentMetrics metrics(agent, [] { return AgentCounters{}; });
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = text(metrics);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ScrapeText(benchmark::State& state) {
    Scrape(state, [](const CAgentMetrics& m) { return m.Text(); });
}
BENCHMARK(BM_ScrapeText)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same families through prometheus-cpp's own serializer, for comparison.
void BM_ScrapeTextLibrary(benchmark::State& state) {
    Scrape(state, [](const CAgentMetrics& m) {
        return prometheus::TextSerializer().Serialize(m.Collect());
    });
}
BENCHMARK(BM_ScrapeTextLibrary)->Arg(1000)->Unit(benchmark::kMillisecond);

// Building the families alone.
void BM_Collect(benchmark::State& state) {
    Scrape(state, [](const CAgentMetrics& m) { return std::to_string(m.Collect().size()); });
}
BENCHMARK(BM_Collect)->Arg(1000)->Unit(benchmark::kMillisecond);

// One look, as the agent's loop does every second.
void BM_Observe(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<ap_info_stu> online;
    for (int i = 0; i < n; ++i) online.push_back(Device(i));
    CAgentState agent;
    int64_t now = 1;
    for (auto _ : state) benchmark::DoNotOptimize(agent.Observe(online, ++now));
}
BENCHMARK(BM_Observe)->Arg(1000)->Unit(benchmark::kMillisecond);

// A look at which one device went silent or came back: the links are worked out again.
void BM_ObserveChange(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<ap_info_stu> all, fewer;
    for (int i = 0; i < n; ++i) all.push_back(Device(i));
    fewer.assign(all.begin(), all.end() - 1);
    CAgentState agent;
    int64_t now = 1;
    for (auto _ : state) {
        ++now;
        benchmark::DoNotOptimize(agent.Observe(now % 2 ? all : fewer, now));
    }
}
BENCHMARK(BM_ObserveChange)->Arg(1000)->Unit(benchmark::kMillisecond);

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long StatusKb(pid_t pid, const char* key) {
    std::istringstream lines(Slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

void BM_AgentLab(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        testlab::Lab lab(n);
        if (!lab.ok()) {
            state.SkipWithError(lab.error().c_str());
            return;
        }
        if (!lab.StartSimulator({"--count", std::to_string(n)}, 60000)) {
            state.SkipWithError((lab.error() + lab.simulatorOutput()).c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t agent =
            lab.Spawn("pc", {MERROWIN_CLI, "serve", "--state-dir", lab.dir() + "/state"},
                      lab.dir() + "/agent.out");
        const std::string out = lab.dir() + "/scrape.out";
        const std::string online = "merrowin_devices{status=\"online\"} " + std::to_string(n);
        bool all = false;
        for (int i = 0; i < 120 && !all; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            lab.Run("pc", {"curl", "-s", "-o", out, "http://127.0.0.1:9877/metrics"});
            all = Slurp(out).find(online) != std::string::npos;
        }
        if (!all) {
            testlab::Lab::Stop(agent, 5000);
            state.SkipWithError("the agent did not see every device within 60 s");
            return;
        }
        const double settle =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Heartbeats for a while, as in service, before memory is read.
        std::this_thread::sleep_for(std::chrono::seconds(15));
        const std::string timing = lab.dir() + "/timing.out";
        double server_ms = 0;
        const int scrapes = 20;
        for (int i = 0; i < scrapes; ++i) {
            lab.Run("pc",
                    {"curl", "-s", "-o", "/dev/null", "-w", "%{time_starttransfer}",
                     "http://127.0.0.1:9877/metrics"},
                    timing);
            server_ms += std::atof(Slurp(timing).c_str()) * 1000;
        }
        state.counters["devices"] = n;
        state.counters["seconds_to_all_online"] = settle;
        state.counters["rss_mb"] = StatusKb(agent, "VmRSS:") / 1024.0;
        state.counters["hwm_mb"] = StatusKb(agent, "VmHWM:") / 1024.0;
        state.counters["threads"] = static_cast<double>(StatusKb(agent, "Threads:"));
        state.counters["scrape_ms_server"] = server_ms / scrapes;
        state.counters["scrape_bytes"] = static_cast<double>(Slurp(out).size());
        testlab::Lab::Stop(agent, 10000);
    }
}
BENCHMARK(BM_AgentLab)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
