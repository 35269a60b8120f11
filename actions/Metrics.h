#pragma once
// The watcher's metrics in Prometheus' data model. The names and labels are an interface that
// dashboards and alert rules are written against: keep them stable (README, "Many sites").
//
//   merrowin_device_up{mac,ip,name,model}                   1 online, 0 known but not answering
//   merrowin_device_info{mac,model,version,mode,ssid,channel}   always 1
//   merrowin_device_uptime_seconds{mac}                     as last reported
//   merrowin_device_tx_power_dbm{mac}                       as last reported
//   merrowin_device_reboots_total{mac}                      times its uptime went backwards
//   merrowin_link_up{access_point,station}                  1 linked, 0 that link gone
//   merrowin_devices{status}                                online, offline, pending
//   merrowin_searches_total, merrowin_heartbeats_total,
//   merrowin_requests_resent_total, merrowin_requests_dropped_total
//
// Each scrape builds the families afresh from the state, so a device whose address or name
// changes never leaves a stale series behind.

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actions/AgentState.h"

// The engine's side of the numbers, read at each scrape.
struct AgentCounters {
    uint64_t searches = 0;
    uint64_t heartbeats = 0;
    uint64_t requests_resent = 0;
    uint64_t requests_dropped = 0;
    uint64_t pending = 0;  // devices that answered discovery, configuration not yet in
};

class CAgentMetrics : public prometheus::Collectable {
  public:
    using CountersSource = std::function<AgentCounters()>;
    CAgentMetrics(const CAgentState& state, CountersSource counters)
        : state_(state), counters_(std::move(counters)) {}

    // The families, for a prometheus-cpp registry.
    std::vector<prometheus::MetricFamily> Collect() const override;
    // The same in Prometheus' text exposition format (version 0.0.4), as a scrape receives it.
    std::string Text() const;
    // How many times the metrics were read (scrapes).
    uint64_t Collections() const { return collections_.load(); }

  private:
    mutable std::atomic<uint64_t> collections_{0};
    const CAgentState& state_;
    CountersSource counters_;
};
