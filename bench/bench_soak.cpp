// Soak: the window program with 1,000 simulated devices for ten minutes, watching whether its
// memory, threads and open descriptors stay flat.
//
// Everything runs in a private lab network (needs root): the devices on its device side; an X
// server (Xvfb), the window program and xdotool on its PC side. The window program runs as an
// operator runs it, under X, because the Status page's Search button is the only way to make it
// search and xdotool presses it there. Churn during the soak:
//   - every device beats every 5 s;
//   - a group of devices (a second simulator, --churn N) is frozen with SIGSTOP for --silence
//     seconds in each search period, so the program drops them, and then thawed; the next
//     search finds them again;
//   - one device moves to another address a third of the way in;
//   - Search is pressed every --search-every seconds (each search runs 30 s).
// Every --sample seconds the program's VmRSS, VmHWM, threads, open descriptors and CPU are read
// from /proc/<pid>, and the devices it tracks are counted from the simulator's trace: a device
// counts as online when the program acknowledged one of its heartbeats in the last 12 s.
// The soak's start is the first sample after the first search has settled.
//
//   bench_soak [--seconds 600] [--sample 5] [--search-every 120] [--devices 1000]
//              [--churn 20] [--silence 45] [benchmark options]
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tools/lab/LabFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kOut = MERROWIN_OUT_DIR;

struct Options {
    int seconds = 600;
    int sample = 5;
    int searchEvery = 120;
    int devices = 1000;
    int churn = 20;
    int silence = 45;
};
Options g_opt;

std::atomic<bool> g_interrupted{false};

double WallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sleeps up to `seconds`, waking early when the run is interrupted.
void Pause(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!g_interrupted && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// ---- /proc ----

struct ProcSample {
    bool alive = false;
    double rssMb = 0, hwmMb = 0;
    int threads = 0, fds = 0;
    double cpuSeconds = 0;
};

ProcSample ReadProc(pid_t pid) {
    ProcSample s;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) s.rssMb = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) s.hwmMb = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
        if (line.rfind("State:", 0) == 0) s.alive = line.find('Z') == std::string::npos;
    }
    if (DIR* d = opendir((base + "/fd").c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++s.fds;
        closedir(d);
    }
    // utime and stime are fields 14 and 15; the command name (field 2) may hold spaces.
    const std::string stat = ReadAll(base + "/stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        s.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    return s;
}

// Datagrams the kernel dropped because a socket's receive buffer was full, summed over the
// sockets of the program's network namespace (the last column of /proc/<pid>/net/udp).
long UdpDrops(pid_t pid) {
    std::istringstream in(ReadAll("/proc/" + std::to_string(pid) + "/net/udp"));
    std::string line;
    std::getline(in, line);  // header
    long total = 0;
    while (std::getline(in, line)) {
        const size_t last = line.find_last_not_of(" \n");
        const size_t space = line.find_last_of(' ', last);
        if (last != std::string::npos && space != std::string::npos)
            total += std::atol(line.c_str() + space + 1);
    }
    return total;
}

double LoadAverage() {
    double one = 0;
    std::istringstream(ReadAll("/proc/loadavg")) >> one;
    return one;
}

// ---- the simulator's trace, read as it grows ----

class TraceTail {
  public:
    explicit TraceTail(std::string path) : path_(std::move(path)) {}

    void Poll() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;
        in.seekg(offset_);
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += chunk.size();
        partial_ += chunk;
        size_t start = 0;
        for (size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1)
            Line(std::string_view(partial_).substr(start, nl - start));
        partial_.erase(0, start);
    }

    // Devices whose heartbeat the program acknowledged within `window` seconds of `now`.
    int Online(double now, double window) const {
        int n = 0;
        for (const auto& [mac, t] : lastAck_)
            if (now - t <= window) ++n;
        return n;
    }
    double lastBroadcast() const { return lastBroadcast_; }
    size_t reportedMacs() const { return reported_.size(); }
    size_t acks() const { return acks_; }
    uint64_t bytes() const { return offset_; }

  private:
    static std::string_view Field(std::string_view line, std::string_view key) {
        const size_t at = line.find(key);
        if (at == std::string_view::npos) return {};
        const size_t v = at + key.size();
        if (v < line.size() && line[v] == '"') {
            const size_t end = line.find('"', v + 1);
            return line.substr(v + 1, end == std::string_view::npos ? 0 : end - v - 1);
        }
        const size_t end = line.find_first_of(",}", v);
        return line.substr(v, end == std::string_view::npos ? 0 : end - v);
    }

    void Line(std::string_view line) {
        const std::string_view dir = Field(line, "\"dir\":");
        const std::string_view type = Field(line, "\"type\":");
        const double time = std::atof(std::string(Field(line, "\"time\":")).c_str());
        if (dir == "rx" && type == "15") {  // the program's heartbeat acknowledgement
            lastAck_[std::string(Field(line, "\"mac\":"))] = time;
            ++acks_;
        } else if (dir == "rx" && type == "1") {
            const std::string_view to = Field(line, "\"to\":");
            if (to.size() > 5 && to.substr(to.size() - 5) == ":9786") lastBroadcast_ = time;
        } else if (dir == "tx" && type == "2") {
            reported_.insert(std::string(Field(line, "\"mac\":")));
        }
    }

    std::string path_;
    uint64_t offset_ = 0;
    std::string partial_;
    std::unordered_map<std::string, double> lastAck_;
    std::unordered_set<std::string> reported_;
    double lastBroadcast_ = 0;
    size_t acks_ = 0;
};

// ---- the window program under X ----

fs::path MakeProgramFolder(const fs::path& base) {
    const fs::path folder = base / "program";
    fs::create_directories(folder);
    fs::copy_file(kOut / "merrowin", folder / "merrowin");
    for (const char* dir : {"Skin", "Languages"})
        fs::copy(kOut / dir, folder / dir, fs::copy_options::recursive);
    fs::copy_file(kOut / "Setting.ini", folder / "Setting.ini");
    return folder;
}

uint64_t FolderBytes(const fs::path& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) total += e.file_size(ec);
    return total;
}

class Desktop {
  public:
    explicit Desktop(testlab::Lab& lab) : lab_(lab) {}

    bool StartX() {
        int n = 100 + getpid() % 100;
        for (int i = 0; i < 100 && fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i) ++n;
        display_ = ":" + std::to_string(n);
        xserver_ = lab_.Spawn(
            "pc", {"/usr/bin/Xvfb", display_, "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
            lab_.dir() + "/xvfb.out");
        // The socket appears before the server takes clients: wait until a client gets in.
        for (int i = 0; i < 100 && !g_interrupted; ++i) {
            if (Xdo({"getdisplaygeometry"}) == 0) return true;
            Pause(0.1);
        }
        return false;
    }

    pid_t StartProgram(const fs::path& folder) {
        program_ = lab_.Spawn("pc",
                              {"/usr/bin/env", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_,
                               "LANG=C.UTF-8", "LC_ALL=", (folder / "merrowin").string()},
                              lab_.dir() + "/merrowin.out");
        for (int i = 0; i < 200 && !g_interrupted; ++i) {
            const std::string out = lab_.dir() + "/xdo.out";
            if (Xdo({"search", "--onlyvisible", "--name", "^Merrowin$"}, out) == 0) {
                std::istringstream ids(ReadAll(out));
                std::string id;
                ids >> id;
                if (Xdo({"getwindowgeometry", "--shell", id}, out) == 0) {
                    std::istringstream geo(ReadAll(out));
                    for (std::string line; std::getline(geo, line);) {
                        if (line.rfind("X=", 0) == 0) x_ = std::stoi(line.substr(2));
                        if (line.rfind("Y=", 0) == 0) y_ = std::stoi(line.substr(2));
                    }
                    return program_;
                }
            }
            Pause(0.1);
        }
        return -1;
    }

    // The Status page's Search button: page (0,0) of the container at (136,86) in the window.
    bool PressSearch() {
        const bool ok = Xdo({"mousemove", std::to_string(x_ + 193), std::to_string(y_ + 114),
                             "click", "1"}) == 0;
        Xdo({"mousemove", "0", "0"});
        return ok;
    }

    // Ends the program as SIGTERM does (its normal shutdown); returns its exit status and the
    // seconds it took.
    int StopProgram(double& seconds) {
        const auto t0 = Clock::now();
        const int rc = program_ > 0 ? testlab::Lab::Stop(program_, 15000) : -1;
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        program_ = -1;
        return rc;
    }

    void StopX() {
        if (xserver_ > 0) testlab::Lab::Stop(xserver_, 2000);
        xserver_ = -1;
    }

  private:
    int Xdo(std::vector<std::string> args, const std::string& out = "/dev/null") {
        args.insert(args.begin(), {"/usr/bin/env", "DISPLAY=" + display_, "/usr/bin/xdotool"});
        return lab_.Run("pc", args, out, 10000);
    }

    testlab::Lab& lab_;
    std::string display_;
    pid_t xserver_ = -1, program_ = -1;
    int x_ = 0, y_ = 0;
};

// ---- the run ----

struct Row {
    double t;  // seconds since the soak's start
    ProcSample p;
    int online;
    double load;
    long udpDrops;
};

struct Series {
    double start = 0, end = 0, max = 0, slope = 0, lateSlope = 0;
};

// Least-squares slope per minute over rows[from..].
double Slope(const std::vector<Row>& rows, size_t from, double (*get)(const Row&)) {
    const size_t n = rows.size() - std::min(from, rows.size());
    if (n < 2) return 0;
    double st = 0, sv = 0, stt = 0, stv = 0;
    for (size_t i = from; i < rows.size(); ++i) {
        const double t = rows[i].t / 60.0, v = get(rows[i]);
        st += t, sv += v, stt += t * t, stv += t * v;
    }
    const double den = n * stt - st * st;
    return den == 0 ? 0 : (n * stv - st * sv) / den;
}

Series Summarise(const std::vector<Row>& rows, double (*get)(const Row&)) {
    Series s;
    if (rows.empty()) return s;
    s.start = get(rows.front());
    s.end = get(rows.back());
    for (const Row& r : rows) s.max = std::max(s.max, get(r));
    s.slope = Slope(rows, 0, get);
    s.lateSlope = Slope(rows, rows.size() / 2, get);
    return s;
}

void PrintRow(const Row& r, const char* event) {
    std::printf("%7.0f %9.1f %9.1f %8d %5d %6.1f %7d %9ld %5.2f  %s\n", r.t, r.p.rssMb, r.p.hwmMb,
                r.p.threads, r.p.fds, r.p.cpuSeconds, r.online, r.udpDrops, r.load, event);
    std::fflush(stdout);
}

std::string Mac(int i, const char* prefix) {
    char m[18];
    std::snprintf(m, sizeof m, "%s:%02x:%02x:%02x", prefix, (1 + i) >> 16 & 0xff,
                  (1 + i) >> 8 & 0xff, (1 + i) & 0xff);
    return m;
}

std::string Ip(int index) {  // the index-th device address of the large lab plan
    const int host = 3 + index;
    return "198.18." + std::to_string(host / 256) + "." + std::to_string(host % 256);
}

void BM_Soak(benchmark::State& state) {
    const Options o = g_opt;
    const int steady = o.devices - o.churn;
    for (auto _ : state) {
        // The large address plan (198.18.0.0/22) whatever the count: the devices live there.
        testlab::Lab lab(std::max(o.devices, 253));
        if (!lab.ok()) {
            state.SkipWithError(lab.error().c_str());
            return;
        }
        const std::string mask = "255.255.252.0";
        // One device moves a third of the way into the soak (the simulator's clock starts about
        // a minute before the soak does) to a free address of the plan, when there is one.
        const int moving = std::min(7, steady - 1);
        const int lastIndex = 1019;  // 198.18.3.254
        const std::string moveTo = Ip(std::min(o.devices + 5, lastIndex));
        const int moveAfter = 60 + o.seconds / 3;
        std::vector<std::string> simArgs = {
            "--count", std::to_string(steady), "--first-ip", Ip(0), "--mask",
            mask,      "--heartbeat",          "5000"};
        if (o.devices <= lastIndex)
            simArgs.insert(
                simArgs.end(),
                {"--fault",
                 "move_after=" + std::to_string(moveAfter) + "@" + std::to_string(moving), "--set",
                 "move_to=" + moveTo + "@" + std::to_string(moving)});
        if (!lab.StartSimulator(simArgs, 60000)) {
            state.SkipWithError((lab.error() + lab.simulatorOutput()).c_str());
            return;
        }
        pid_t churner = -1;
        if (o.churn > 0) {
            churner =
                lab.Spawn("dev",
                          {testlab::Lab::SimulatorPath(), "--trace", lab.dir() + "/devsim2.trace",
                           "--count", std::to_string(o.churn), "--first-ip", Ip(steady), "--mask",
                           mask, "--first-mac", "02:4d:58:00:00:01", "--heartbeat", "5000"},
                          lab.dir() + "/devsim2.out");
            for (int i = 0;
                 i < 200 && ReadAll(lab.dir() + "/devsim2.out").find("ready") == std::string::npos;
                 ++i)
                Pause(0.05);
        }

        Desktop desk(lab);
        if (!desk.StartX()) {
            state.SkipWithError("Xvfb did not start (is xdotool installed? scripts/deps)");
            return;
        }
        const fs::path folder = MakeProgramFolder(lab.dir());
        const pid_t pid = desk.StartProgram(folder);
        if (pid <= 0) {
            state.SkipWithError(
                ("the main window was never shown: " + ReadAll(lab.dir() + "/merrowin.out"))
                    .c_str());
            desk.StopX();
            return;
        }
        std::printf(
            "soak: lab %s, %d devices (%d beating throughout, %d frozen %d s per search "
            "period), device %s moves to %s after %d s; merrowin pid %d\n",
            lab.name().c_str(), o.devices, steady, o.churn, o.silence,
            Mac(moving, "02:4d:57").c_str(), o.devices <= lastIndex ? moveTo.c_str() : "nowhere",
            moveAfter, pid);
        TraceTail trace(lab.tracePath());

        // The first search, and its settling: until every device is online or 60 s passed.
        int searches = 0, searchesSeen = 0;
        auto search = [&] {
            const double before = WallNow();
            if (!desk.PressSearch()) return;
            ++searches;
            for (int i = 0; i < 100 && !g_interrupted; ++i) {
                trace.Poll();
                if (trace.lastBroadcast() >= before - 0.5) {
                    ++searchesSeen;
                    return;
                }
                Pause(0.05);
            }
        };
        const auto firstPress = Clock::now();
        search();
        double settle = 0;
        for (;;) {
            Pause(1);
            trace.Poll();
            settle = std::chrono::duration<double>(Clock::now() - firstPress).count();
            const bool all = trace.Online(WallNow(), 12) >= o.devices;
            if (g_interrupted || (settle >= 31 && all) || settle >= 60) break;
        }
        const int firstOnline = trace.Online(WallNow(), 12);
        std::printf("soak: first search settled after %.0f s with %d of %d devices online\n",
                    settle, firstOnline, o.devices);
        std::printf("%7s %9s %9s %8s %5s %6s %7s %9s %5s  %s\n", "t_s", "rss_MB", "hwm_MB",
                    "threads", "fds", "cpu_s", "online", "udp_drops", "load", "event");

        // The soak.
        std::vector<Row> rows;
        const auto t0 = Clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
        bool frozen = false;
        double nextSample = 0;
        int nextSearch = 1;
        int outages = 0;
        std::string event;
        // Bounded: one pass per 200 ms for at most the soak's length.
        while (!g_interrupted && elapsed() <= o.seconds + 0.5) {
            const double t = elapsed();
            // Search k at k * every, while its 30 s and settling fit before the end.
            if (t >= double(nextSearch) * o.searchEvery &&
                nextSearch * o.searchEvery + 35 <= o.seconds) {
                search();
                event += "search ";
                ++nextSearch;
            }
            // The churn group freezes 40 s into each search period when a search follows its
            // thaw by at least 15 s.
            const double period = std::floor(t / o.searchEvery) * o.searchEvery;
            const bool searchFollows =
                period + o.searchEvery + 35 <= o.seconds && 40 + o.silence + 15 <= o.searchEvery;
            const bool wantFrozen =
                churner > 0 && searchFollows && t >= period + 40 && t < period + 40 + o.silence;
            if (wantFrozen != frozen) {
                kill(churner, wantFrozen ? SIGSTOP : SIGCONT);
                frozen = wantFrozen;
                event += frozen ? "freeze " : "thaw ";
                if (frozen) ++outages;
            }
            if (t >= nextSample) {
                trace.Poll();
                Row r{t, ReadProc(pid), trace.Online(WallNow(), 12), LoadAverage(), UdpDrops(pid)};
                if (!r.p.alive) {
                    PrintRow(r, "program ended");
                    break;
                }
                rows.push_back(r);
                PrintRow(r, event.c_str());
                event.clear();
                nextSample += o.sample;
            }
            Pause(0.2);
        }
        if (frozen) kill(churner, SIGCONT);

        trace.Poll();
        const int endOnline = trace.Online(WallNow(), 12);
        const ProcSample last = ReadProc(pid);
        double stopSeconds = 0;
        const int exitStatus = desk.StopProgram(stopSeconds);
        desk.StopX();
        const uint64_t logBytes = FolderBytes(folder / "Logs");

        auto rss = [](const Row& r) { return r.p.rssMb; };
        auto hwm = [](const Row& r) { return r.p.hwmMb; };
        auto threads = [](const Row& r) { return double(r.p.threads); };
        auto fds = [](const Row& r) { return double(r.p.fds); };
        const Series sRss = Summarise(rows, rss), sHwm = Summarise(rows, hwm),
                     sThr = Summarise(rows, threads), sFd = Summarise(rows, fds);
        const double minutes = rows.empty() ? 0 : rows.back().t / 60.0;
        const double cpu = rows.size() < 2
                               ? 0
                               : (rows.back().p.cpuSeconds - rows.front().p.cpuSeconds) /
                                     (rows.back().t - rows.front().t);
        double loadSum = 0;
        for (const Row& r : rows) loadSum += r.load;

        std::printf("\nsoak summary over %.1f min (%zu samples; start = after the first search)\n",
                    minutes, rows.size());
        std::printf("%-12s %10s %10s %10s %14s %18s\n", "", "start", "end", "max", "slope/min",
                    "2nd-half slope/min");
        auto line = [](const char* name, const Series& s) {
            std::printf("%-12s %10.2f %10.2f %10.2f %14.3f %18.3f\n", name, s.start, s.end, s.max,
                        s.slope, s.lateSlope);
        };
        line("VmRSS MB", sRss);
        line("VmHWM MB", sHwm);
        line("threads", sThr);
        line("open fds", sFd);
        std::printf("program CPU %.1f %% of one core; load average %.2f (mean of samples)\n",
                    100 * cpu, rows.empty() ? 0 : loadSum / rows.size());
        std::printf("searches pressed %d (broadcasts seen for %d); churn outages %d\n", searches,
                    searchesSeen, outages);
        std::printf(
            "online at end: %d of %d (%s); devices that sent a configuration report: %zu "
            "of %d steady\n",
            endOnline, o.devices, endOnline == o.devices ? "all" : "NOT all", trace.reportedMacs(),
            steady);
        std::printf(
            "heartbeat acknowledgements seen %zu; UDP receive drops %ld; trace %.1f MB; "
            "program log %.1f MB\n",
            trace.acks(), rows.empty() ? 0L : rows.back().udpDrops, trace.bytes() / 1e6,
            logBytes / 1e6);
        std::printf("shutdown by SIGTERM: exit status %d after %.2f s (threads before %d)\n",
                    exitStatus, stopSeconds, last.threads);
        std::fflush(stdout);

        state.SetIterationTime(std::max(0.0, elapsed()));
        state.counters["rss_start_MB"] = sRss.start;
        state.counters["rss_end_MB"] = sRss.end;
        state.counters["rss_max_MB"] = sRss.max;
        state.counters["rss_MB_per_min"] = sRss.slope;
        state.counters["threads_end"] = sThr.end;
        state.counters["threads_max"] = sThr.max;
        state.counters["fds_end"] = sFd.end;
        state.counters["fds_max"] = sFd.max;
        state.counters["online_end"] = endOnline;
        state.counters["cpu_share"] = cpu;
        if (g_interrupted) state.SkipWithError("interrupted");
    }
}

// Takes "--name N" or "--name=N" at argv[i] out of argv; false when argv[i] is not it.
bool TakeInt(int& argc, char** argv, int i, const char* name, int& value) {
    const size_t n = std::strlen(name);
    int used = 0;
    if (std::strcmp(argv[i], name) == 0 && i + 1 < argc) {
        value = std::atoi(argv[i + 1]);
        used = 2;
    } else if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') {
        value = std::atoi(argv[i] + n + 1);
        used = 1;
    } else {
        return false;
    }
    for (int k = i; k + used <= argc; ++k) argv[k] = argv[k + used];
    argc -= used;
    return true;
}

void OnSignal(int) { g_interrupted = true; }

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: bench_soak [--seconds 600] [--sample 5] [--search-every 120]\n"
                "                  [--devices 1000] [--churn 20] [--silence 45] [benchmark options]\n"
                "Runs the window program (as root, in a lab network of its own) against simulated\n"
                "devices for --seconds after the first search has settled and shows whether its\n"
                "memory, threads and open descriptors stay flat.\n"
                "  --seconds N       soak length (10 to 86400)\n"
                "  --sample N        seconds between samples\n"
                "  --search-every N  seconds between presses of Search (at least 35)\n"
                "  --devices N       simulated devices (2 to 1020)\n"
                "  --churn N         devices frozen in each search period, then found again\n"
                "  --silence N       seconds they stay frozen\n"
                "Google Benchmark's own options follow (--benchmark_format and so on).\n\n");
            break;
        }
    }
    for (int i = 1; i < argc;) {
        if (TakeInt(argc, argv, i, "--seconds", g_opt.seconds) ||
            TakeInt(argc, argv, i, "--sample", g_opt.sample) ||
            TakeInt(argc, argv, i, "--search-every", g_opt.searchEvery) ||
            TakeInt(argc, argv, i, "--devices", g_opt.devices) ||
            TakeInt(argc, argv, i, "--churn", g_opt.churn) ||
            TakeInt(argc, argv, i, "--silence", g_opt.silence))
            continue;
        ++i;
    }
    // Bounded: a lab holds at most 1,020 devices; times from a second to a day.
    g_opt.devices = std::clamp(g_opt.devices, 2, 1020);
    g_opt.churn = std::clamp(g_opt.churn, 0, g_opt.devices - 2);
    g_opt.seconds = std::clamp(g_opt.seconds, 10, 86400);
    g_opt.sample = std::clamp(g_opt.sample, 1, 600);
    g_opt.searchEvery = std::clamp(g_opt.searchEvery, 35, 86400);
    g_opt.silence = std::clamp(g_opt.silence, 1, 3600);
    // Ctrl-C ends the soak early but still stops everything and takes the lab down.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_Soak", BM_Soak)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
