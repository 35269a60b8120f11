#include "actions/Metrics.h"

#include <prometheus/text_serializer.h>

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

MetricFamily Family(const char* name, const char* help, MetricType type) {
    MetricFamily f;
    f.name = name;
    f.help = help;
    f.type = type;
    return f;
}

void AddGauge(MetricFamily& f, std::vector<ClientMetric::Label> labels, double value) {
    ClientMetric m;
    m.label = std::move(labels);
    m.gauge.value = value;
    f.metric.push_back(std::move(m));
}

void AddCounter(MetricFamily& f, std::vector<ClientMetric::Label> labels, double value) {
    ClientMetric m;
    m.label = std::move(labels);
    m.counter.value = value;
    f.metric.push_back(std::move(m));
}

MetricFamily Total(const char* name, const char* help, uint64_t value) {
    MetricFamily f = Family(name, help, MetricType::Counter);
    AddCounter(f, {}, static_cast<double>(value));
    return f;
}

}  // namespace

std::vector<MetricFamily> CAgentMetrics::Collect() const {
    ++collections_;
    const std::vector<AgentDevice> devices = state_.Devices();
    const AgentCounters c = counters_ ? counters_() : AgentCounters{};

    MetricFamily up =
        Family("merrowin_device_up", "1 while the device answers, 0 once a known device stopped",
               MetricType::Gauge);
    MetricFamily info = Family("merrowin_device_info", "What the device last reported; always 1",
                               MetricType::Gauge);
    MetricFamily uptime = Family("merrowin_device_uptime_seconds",
                                 "Running time the device last reported", MetricType::Gauge);
    MetricFamily power = Family("merrowin_device_tx_power_dbm",
                                "Transmit power the device last reported", MetricType::Gauge);
    MetricFamily reboots = Family("merrowin_device_reboots_total",
                                  "Times the device's uptime went backwards", MetricType::Counter);
    for (auto* f : {&up, &info, &uptime, &power, &reboots}) f->metric.reserve(devices.size());
    std::size_t online = 0;
    for (const AgentDevice& d : devices) {
        online += d.up ? 1 : 0;
        AddGauge(up, {{"ip", d.ip}, {"mac", d.mac}, {"model", d.model}, {"name", d.name}},
                 d.up ? 1 : 0);
        AddGauge(info,
                 {{"channel", d.channel},
                  {"mac", d.mac},
                  {"mode", d.mode},
                  {"model", d.model},
                  {"ssid", d.ssid},
                  {"version", d.version}},
                 1);
        AddGauge(uptime, {{"mac", d.mac}}, d.uptime);
        AddGauge(power, {{"mac", d.mac}}, d.tx_power);
        AddCounter(reboots, {{"mac", d.mac}}, static_cast<double>(d.reboots));
    }
    MetricFamily counts = Family("merrowin_devices", "Devices by status", MetricType::Gauge);
    AddGauge(counts, {{"status", "offline"}}, static_cast<double>(devices.size() - online));
    AddGauge(counts, {{"status", "online"}}, static_cast<double>(online));
    AddGauge(counts, {{"status", "pending"}}, static_cast<double>(c.pending));

    std::vector<MetricFamily> families;
    families.reserve(10);
    families.push_back(std::move(up));
    families.push_back(std::move(info));
    families.push_back(std::move(uptime));
    families.push_back(std::move(power));
    families.push_back(std::move(reboots));
    families.push_back(std::move(counts));
    families.push_back(Total("merrowin_searches_total", "Searches started", c.searches));
    families.push_back(
        Total("merrowin_heartbeats_total", "Heartbeats of known devices answered", c.heartbeats));
    families.push_back(Total("merrowin_requests_resent_total",
                             "Requests sent again for want of an answer", c.requests_resent));
    families.push_back(Total("merrowin_requests_dropped_total",
                             "Requests given up unanswered after their last resend",
                             c.requests_dropped));
    return families;
}

std::string MetricsText(const prometheus::Collectable& collectable) {
    return prometheus::TextSerializer().Serialize(collectable.Collect());
}
