// merrowin-cli waiting for a fleet: `discover --expect N` against 1,000 and 10,000 simulated
// devices in a private lab network (needs root; the benchmark makes and removes its own
// namespaces). The devices take addresses from 198.18.0.3 on, in a subnet just large enough.
// Figures (wall clock; the simulator's trace gives the network side's times):
//   seconds_start_to_exit         the whole process run, start-up and shutdown included
//   seconds_start_to_broadcast    process start until the simulator hears the first broadcast
//   seconds_broadcast_to_last     first broadcast until the 1,000th device's configuration
//                                 report leaves the simulator (the engine's share)
//   seconds_last_to_exit          from that report until the process has ended
//   cpu_seconds                   the command's processor time (user and system), which the
//                                 load of a shared machine changes far less than wall time
// MERROWIN_BENCH_PROGRAM_DIR=FOLDER runs FOLDER/merrowin-cli (a saved older build) against the
// same simulator, so two builds compare in one run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "protocol/wire.h"
#include "tools/lab/LabFixture.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The prefix length and mask of the smallest subnet from 198.18.0.0 holding the PC, the
// simulator's own address and n devices.
const std::string kCli = [] {
    const char* other = std::getenv("MERROWIN_BENCH_PROGRAM_DIR");
    return other && *other ? std::string(other) + "/merrowin-cli" : std::string(MERROWIN_CLI);
}();

// Processor time of the waited-for descendants so far: the command, its namespace helper and
// the lab script that starts it (the simulator is still running and not counted).
double ChildrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

std::pair<int, std::string> Subnet(int n) {
    int prefix = 30;
    while (prefix > 15 && (1 << (32 - prefix)) - 2 < n + 2) --prefix;
    const uint32_t mask = ~uint32_t(0) << (32 - prefix);
    const std::string text = std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) +
                             "." + std::to_string((mask >> 8) & 255) + "." +
                             std::to_string(mask & 255);
    return {prefix, text};
}

void BM_DiscoverExpect(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto [prefix, mask] = Subnet(n);
    const std::string bits = "/" + std::to_string(prefix);
    for (auto _ : state) {
        testlab::Lab lab;
        if (!lab.ok()) {
            state.SkipWithError(lab.error().c_str());
            return;
        }
        if (lab.Run("pc", {"ip", "addr", "add", "198.18.0.1" + bits, "dev", "pc0"}) != 0 ||
            lab.Run("dev", {"ip", "addr", "add", "198.18.0.2" + bits, "dev", "dev0"}) != 0) {
            state.SkipWithError(("cannot add the " + bits).c_str());
            return;
        }
        if (!lab.StartSimulator({"--count", std::to_string(n), "--first-ip", "198.18.0.3", "--mask",
                                 mask, "--heartbeat", "5000"},
                                60000)) {
            state.SkipWithError((lab.error() + lab.simulatorOutput()).c_str());
            return;
        }
        const std::string out = lab.dir() + "/discover.out";
        const double cpu_before = ChildrenCpuSeconds();
        const double start = Now();
        const int code = lab.Run("pc",
                                 {kCli, "discover", "--expect", std::to_string(n),
                                  "--seconds", "60", "--format", "json"},
                                 out, 90000);  // the 60 s search, then the listing
        const double end = Now();
        const double cpu = ChildrenCpuSeconds() - cpu_before;
        double first_broadcast = 0, last_report = 0;
        for (const auto& r : lab.ReadTrace()) {
            if (r.dir == "rx" && r.type == VALTO_APDiscoverRequest && first_broadcast == 0)
                first_broadcast = r.time;
            if (r.dir == "tx" && r.type == VALTO_APConfigRequest) last_report = r.time;
        }
        std::ifstream listing(out);
        const std::string text((std::istreambuf_iterator<char>(listing)),
                               std::istreambuf_iterator<char>());
        std::size_t listed = 0;
        for (auto at = text.find("\"mac\":"); at != std::string::npos;
             at = text.find("\"mac\":", at + 1))
            ++listed;
        if (code != 0 || first_broadcast == 0 || listed != std::size_t(n)) {
            state.SkipWithError(("discover ended with " + std::to_string(code) + ", listed " +
                                 std::to_string(listed))
                                    .c_str());
            return;
        }
        state.SetIterationTime(end - start);
        auto add = [&](const char* name, double value) {
            state.counters[name] = benchmark::Counter(state.counters[name].value + value,
                                                      benchmark::Counter::kAvgIterations);
        };
        add("seconds_start_to_exit", end - start);
        add("seconds_start_to_broadcast", first_broadcast - start);
        add("seconds_broadcast_to_last", last_report - first_broadcast);
        add("seconds_last_to_exit", end - last_report);
        add("cpu_seconds", cpu);
    }
}
BENCHMARK(BM_DiscoverExpect)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DiscoverExpect)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
