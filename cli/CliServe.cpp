#include "cli/CliServe.h"

#include <CivetServer.h>
#include <arpa/inet.h>
#include <civetweb.h>
#include <malloc.h>
#include <prometheus/exposer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "actions/AgentState.h"
#include "actions/Metrics.h"
#include "actions/Search.h"
#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "platform/Log.h"
#include "platform/WritableFolders.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLookEveryMs = 1000;      // how often the engine's devices are looked at
constexpr int kStaleAfterSeconds = 30;  // /healthz fails when the loop stood still this long
constexpr int kMinSearchEvery = kSearchSeconds;

// The watcher loop's last turn, for /healthz (the web server's threads read it).
std::atomic<int64_t> g_last_turn{0};
// What /metrics serves while the watcher runs.
std::atomic<const CAgentMetrics*> g_metrics{nullptr};

int64_t SteadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch())
        .count();
}

void Reply(mg_connection* conn, const char* status, const char* type, std::string_view body,
           bool head) {
    mg_printf(conn,
              "HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
              "Connection: close\r\n\r\n",
              status, type, body.size());
    if (!head) mg_write(conn, body.data(), body.size());
}

// /healthz and /metrics are answered here, before the library's handlers see the request; 0
// lets it go on (to a 404). The metrics' text is written here rather than through the
// exposer's collectables: the library's serializer alone took over 5 ms with 1,000 devices.
int AnswerRequest(mg_connection* conn) {
    const mg_request_info* info = mg_get_request_info(conn);
    if (info == nullptr || info->local_uri == nullptr || info->request_method == nullptr) return 0;
    const std::string_view uri(info->local_uri), method(info->request_method);
    const bool head = method == "HEAD";
    if (method != "GET" && !head) return 0;
    if (uri == "/healthz") {
        const bool fresh = SteadySeconds() - g_last_turn.load() <= kStaleAfterSeconds;
        Reply(conn, fresh ? "200 OK" : "503 Service Unavailable", "text/plain; charset=utf-8",
              fresh ? "ok\n" : "stalled\n", head);
        return fresh ? 200 : 503;
    }
    const CAgentMetrics* metrics = g_metrics.load();
    if (uri != "/metrics" || metrics == nullptr) return 0;
    Reply(conn, "200 OK", "text/plain; version=0.0.4; charset=utf-8", metrics->Text(), head);
    return 200;
}

bool ParseNumber(std::string_view text, long long min, long long max, long long& out) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// "ADDR:PORT" with an IPv4 address (the web server of this system's library refuses IPv6
// listening addresses), port 0 to 65535.
bool ValidListen(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = text.substr(0, colon);
    long long port = 0;
    // Port 0: any free port, which the start-up line then names.
    if (!ParseNumber(std::string_view(text).substr(colon + 1), 0, 65535, port)) return false;
    unsigned char buf[4];
    return inet_pton(AF_INET, host.c_str(), buf) == 1;
}

// "90", "90s", "15m", "12h", "7d" -> seconds.
bool ParseDuration(std::string_view text, long long& seconds) {
    long long unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 's':
                unit = 1;
                break;
            case 'm':
                unit = 60;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'd':
                unit = 86400;
                break;
            default:
                unit = 0;
                break;
        }
        if (unit != 0)
            text.remove_suffix(1);
        else
            unit = 1;
    }
    long long n = 0;
    if (!ParseNumber(text, 1, 3650LL * 86400 / unit, n)) return false;
    seconds = n * unit;
    return true;
}

std::string Message(std::string_view source, std::initializer_list<std::string_view> args = {}) {
    return "serve: " + CliMessage(source, args);
}

}  // namespace

bool IsServeOption(std::string_view option) {
    return option == "--listen" || option == "--search-every" || option == "--forget-after" ||
           option == "--state-dir";
}

bool ParseServeOptions(const CliOptions& o, ServeOptions& out, std::string& error) {
    for (const auto& [option, value] : o.settings) {
        if (option == "--listen") {
            if (!ValidListen(value)) {
                error = Message("--listen takes ADDR:PORT, for example 127.0.0.1:9877");
                return false;
            }
            out.listen = value;
        } else if (option == "--search-every") {
            long long s = 0;
            if (!ParseNumber(value, kMinSearchEvery, 86400, s)) {
                error = Message("--search-every takes a number of seconds from %s to %s",
                                {std::to_string(kMinSearchEvery), "86400"});
                return false;
            }
            out.search_every = static_cast<int>(s);
        } else if (option == "--forget-after") {
            if (!ParseDuration(value, out.forget_after)) {
                error = Message("--forget-after takes a duration such as 7d, 12h, 30m or 90s");
                return false;
            }
        } else if (option == "--state-dir") {
            if (value.empty()) {
                error = Message("%s needs a value", {option});
                return false;
            }
            // Made absolute now: the folder rules below take absolute paths only.
            std::error_code ec;
            out.state_dir = std::filesystem::absolute(value, ec).string();
        }
    }
    return true;
}

int RunServe(const ServeOptions& options, CCliHost& host, CCliBackend& be, std::ostream& out,
             std::ostream& err) {
    // The remembered devices: a folder of our own, unless it exists already (the program's
    // folder of a build tree, systemd's state directory).
    const std::string folder = AgentStateFolder(options.state_dir);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 && !platform::MakePrivateFolder(folder, geteuid())) {
        err << "merrowin-cli: " << CliMessage("cannot create the folder %s", {folder}) << "\n";
        return kCliExitNoStart;
    }
    const std::string path = folder + "agent.db";
    CAgentState state;
    std::string why;
    if (!state.Open(path, why)) {
        err << "merrowin-cli: " << CliMessage("cannot open %s", {path}) << ": " << why << "\n";
        return kCliExitNoStart;
    }
    const auto wall = [] { return static_cast<int64_t>(std::time(nullptr)); };
    state.Forget(wall(), options.forget_after);

    std::atomic<uint64_t> searches{0};
    const CAgentMetrics metrics(state, [&be, &searches] {
        AgentCounters c = be.EngineCounters();
        c.searches = searches.load();
        return c;
    });
    g_last_turn = SteadySeconds();
    g_metrics = &metrics;
    CivetCallbacks callbacks;
    callbacks.begin_request = AnswerRequest;
    std::unique_ptr<prometheus::Exposer> exposer;
    try {
        exposer = std::make_unique<prometheus::Exposer>(
            // One scrape at a time is all a Prometheus server asks for.
            std::vector<std::string>{"listening_ports", options.listen, "num_threads", "1"},
            &callbacks);
    } catch (const std::exception& e) {
        g_metrics = nullptr;
        WRITE_LOG_ERROR("serve: cannot listen on %s: %s", options.listen.c_str(), e.what());
        err << "merrowin-cli: " << CliMessage("cannot listen on %s", {options.listen}) << "\n";
        return kCliExitNoStart;
    }
    std::string listen = options.listen;
    if (const auto ports = exposer->GetListeningPorts(); !ports.empty())
        listen = listen.substr(0, listen.rfind(':') + 1) + std::to_string(ports.front());
    WRITE_LOG_INFO("serve: metrics on %s, %zu remembered devices in %s", listen.c_str(),
                   state.Count(), path.c_str());
    out << CliMessage("serving metrics on http://%s/metrics, remembered devices in %s",
                      {listen, path})
        << std::endl;

    // The Search button's pattern, again every search_every seconds: a search, then a
    // broadcast every 3 seconds while it lasts; between searches the heartbeats keep the
    // devices, as in the window.
    const auto start = Clock::now();
    long long next_search = 0, next_broadcast = -1, search_end = -1;
    uint64_t scrapes_trimmed = 0;
    while (true) {
        const long long elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        if (elapsed >= next_search) {
            be.StartSearch();
            ++searches;
            WRITE_LOG_INFO("serve: search %llu", static_cast<unsigned long long>(searches.load()));
            search_end = elapsed + kSearchSeconds;
            next_broadcast = elapsed + kBroadcastEverySeconds;
            next_search = elapsed + options.search_every;
            state.Forget(wall(), options.forget_after);
        } else if (elapsed >= next_broadcast && elapsed < search_end) {
            be.Broadcast();
            next_broadcast += kBroadcastEverySeconds;
        }
        state.Observe(be.LinkedDevices(), wall());
        g_last_turn = SteadySeconds();
        // A scrape's families and text (a few MB with 1,000 devices) are freed at once; hand
        // the memory back instead of keeping the peak for the agent's life.
        if (const uint64_t n = metrics.Collections(); n != scrapes_trimmed) {
            scrapes_trimmed = n;
            malloc_trim(0);
        }
        if (host.WaitForStop(kLookEveryMs)) break;
    }
    // Stop serving before the engine goes: a scrape during shutdown sees the last state.
    exposer.reset();
    g_metrics = nullptr;
    WRITE_LOG_INFO("serve: stopping after %llu searches",
                   static_cast<unsigned long long>(searches.load()));
    return kCliExitOk;
}
