#pragma once
// merrowin-cli serve: the engine without a window, watching one segment for Prometheus.

#include <ostream>
#include <string>
#include <string_view>

#include "cli/CliBackend.h"
#include "cli/CliOptions.h"

inline constexpr std::string_view kServeUsage =
    "usage: merrowin-cli serve [--listen ADDR:PORT] [--search-every SECONDS]\n"
    "         [--forget-after DURATION] [--state-dir DIR]\n"
    "Watches this segment without a window for Prometheus: searches at the start and every\n"
    "SECONDS (default 300, at least 30), keeps the devices online through their heartbeats,\n"
    "and serves the metrics at http://ADDR:PORT/metrics and a health check at /healthz.\n"
    "--listen (an IPv4 address and a port) defaults to 127.0.0.1:9877, this PC only; give\n"
    "0.0.0.0:9877 to let a Prometheus server elsewhere scrape it. Devices once seen are kept in\n"
    "DIR/agent.db (default: $STATE_DIRECTORY, else the program's state folder) and stay\n"
    "at merrowin_device_up 0 while they do not answer, also across restarts, until they\n"
    "have been silent for --forget-after (default 7d; a number with s, m, h or d).\n"
    "Runs until Ctrl-C or SIGTERM, then releases the devices and ends with exit code 0.\n";

// The options of serve, checked.
struct ServeOptions {
    std::string listen = "127.0.0.1:9877";
    int search_every = 300;                       // seconds
    long long forget_after = 7LL * 24 * 60 * 60;  // seconds
    std::string state_dir;                        // empty: AgentStateFolder's choice
};

// Whether `option` is one of serve's own options.
bool IsServeOption(std::string_view option);

// Reads serve's options from the parsed line; false with a message naming the option.
bool ParseServeOptions(const CliOptions& o, ServeOptions& out, std::string& error);

// Runs the watcher over a started engine until the host reports a stop.
int RunServe(const ServeOptions& options, CCliHost& host, CCliBackend& backend, std::ostream& out,
             std::ostream& err);
