/*
 * Turns the agent state's device list and the engine's counters into metric families through one
 * template, Emit, which fixes names, labels and order and hands each family and then its samples
 * to a sink. FamiliesSink builds prometheus-cpp MetricFamily objects for a registry, while
 * TextSink writes the text exposition format straight into one string. Collect and Text each count
 * a read, take their own snapshot of the devices, and run Emit over a fresh sink. Because both
 * outputs share Emit, the two cannot disagree on what a scrape contains.
 */
#include "actions/Metrics.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// The value is only viewed, not owned, so it must outlive the Sample call that copies or writes
// it; the device snapshot and the string literals Emit passes both do.
struct Label {
    const char* name;
    std::string_view value;
};

// The metrics in one place: names, labels (sorted by name), order. `sink` receives each family
// (Family) followed by its samples (Sample).
template <typename Sink>
void Emit(Sink& sink, const std::vector<AgentDevice>& devices, const AgentCounters& c) {
    sink.Family("merrowin_device_up", "1 while the device answers, 0 once a known device stopped",
                MetricType::Gauge);
    // Online devices are counted in the first pass so merrowin_devices can give offline as
    // devices.size() - online without another walk: 10 devices with 7 up give offline 3 and online
    // 7.
    std::size_t online = 0;
    for (const AgentDevice& d : devices) {
        online += d.up ? 1 : 0;
        sink.Sample({{"ip", d.ip}, {"mac", d.mac}, {"model", d.model}, {"name", d.name}},
                    d.up ? 1 : 0);
    }
    sink.Family("merrowin_device_info", "What the device last reported; always 1",
                MetricType::Gauge);
    for (const AgentDevice& d : devices)
        sink.Sample({{"channel", d.channel},
                     {"mac", d.mac},
                     {"mode", d.mode},
                     {"model", d.model},
                     {"ssid", d.ssid},
                     {"version", d.version}},
                    1);
    sink.Family("merrowin_device_uptime_seconds", "Running time the device last reported",
                MetricType::Gauge);
    for (const AgentDevice& d : devices) sink.Sample({{"mac", d.mac}}, d.uptime);
    sink.Family("merrowin_device_tx_power_dbm", "Transmit power the device last reported",
                MetricType::Gauge);
    for (const AgentDevice& d : devices) sink.Sample({{"mac", d.mac}}, d.tx_power);
    sink.Family("merrowin_device_reboots_total", "Times the device's uptime went backwards",
                MetricType::Counter);
    for (const AgentDevice& d : devices)
        sink.Sample({{"mac", d.mac}}, static_cast<double>(d.reboots));
    sink.Family("merrowin_link_up",
                "1 while the station is linked to the access point, 0 once that link is gone",
                MetricType::Gauge);
    // Only a device that reports an access point link gets a series; a device with an empty
    // link_ap has no merrowin_link_up line at all.
    for (const AgentDevice& d : devices)
        if (!d.link_ap.empty())
            sink.Sample({{"access_point", d.link_ap}, {"station", d.mac}}, d.linked ? 1 : 0);

    sink.Family("merrowin_devices", "Devices by status", MetricType::Gauge);
    // Pending comes from the counters, not the device list, so it is not part of the offline and
    // online split of devices.size().
    sink.Sample({{"status", "offline"}}, static_cast<double>(devices.size() - online));
    sink.Sample({{"status", "online"}}, static_cast<double>(online));
    sink.Sample({{"status", "pending"}}, static_cast<double>(c.pending));
    // Each engine total becomes its own counter family with a single unlabelled sample.
    const auto total = [&sink](const char* name, const char* help, uint64_t value) {
        sink.Family(name, help, MetricType::Counter);
        sink.Sample({}, static_cast<double>(value));
    };
    total("merrowin_searches_total", "Searches started", c.searches);
    total("merrowin_heartbeats_total", "Heartbeats of known devices answered", c.heartbeats);
    total("merrowin_requests_resent_total", "Requests sent again for want of an answer",
          c.requests_resent);
    total("merrowin_requests_dropped_total", "Requests given up unanswered after their last resend",
          c.requests_dropped);
}

// Into prometheus-cpp's data model, for a registry.
class FamiliesSink {
  public:
    // The device count sizes each family's sample list ahead of time, as most families have one
    // sample per device.
    explicit FamiliesSink(std::size_t devices) : devices_(devices) {}
    void Family(const char* name, const char* help, MetricType type) {
        // Sample writes into families_.back(), so a Family call must come before the first Sample.
        MetricFamily& f = families_.emplace_back();
        f.name = name;
        f.help = help;
        f.type = type;
        f.metric.reserve(devices_);
    }
    // Labels are copied into owned strings because Label only views them; the value goes into the
    // counter or the gauge field according to the family's type.
    void Sample(std::initializer_list<Label> labels, double value) {
        MetricFamily& f = families_.back();
        ClientMetric& m = f.metric.emplace_back();
        m.label.reserve(labels.size());
        for (const Label& l : labels) m.label.push_back({l.name, std::string(l.value)});
        (f.type == MetricType::Counter ? m.counter.value : m.gauge.value) = value;
    }
    // Moves the families out, leaving the sink empty, so each sink serves one scrape.
    std::vector<MetricFamily> Take() { return std::move(families_); }

  private:
    std::size_t devices_;
    std::vector<MetricFamily> families_;
};

// Straight into the text format 0.0.4. The library's serializer formats each value through a
// stream and took most of a scrape's time with 1,000 devices.
class TextSink {
  public:
    // Reserves 512 bytes per device plus 4096 for the header lines and totals, so the string
    // seldom has to grow during a scrape.
    explicit TextSink(std::size_t devices) { out_.reserve(512 * devices + 4096); }
    void Family(const char* name, const char* help, MetricType type) {
        // name_ keeps the family's name for every sample line that follows; it points at the
        // caller's string literal.
        name_ = name;
        out_ += "# HELP ";
        out_ += name_;
        out_ += ' ';
        Escaped(help, false);
        out_ += "\n# TYPE ";
        out_ += name_;
        out_ += type == MetricType::Counter ? " counter\n" : " gauge\n";
    }
    void Sample(std::initializer_list<Label> labels, double value) {
        out_ += name_;
        // The first label opens the brace and later ones are comma-separated. With no labels the
        // line is the bare name and value, e.g. merrowin_searches_total 12.
        const char* separator = "{";
        for (const Label& l : labels) {
            out_ += separator;
            out_ += l.name;
            out_ += "=\"";
            Escaped(l.value, true);
            out_ += '"';
            separator = ",";
        }
        if (labels.size() != 0) out_ += '}';
        out_ += ' ';
        Value(value);
        out_ += '\n';
    }
    std::string Take() { return std::move(out_); }

  private:
    // A label value escapes backslash, double quote and line feed; a HELP text the first and
    // the last.
    void Escaped(std::string_view text, bool quote) {
        // Unescaped runs are copied in one append each. For the label value a"b, it appends a,
        // then \" in place of the quote, then b after the loop.
        std::size_t plain = 0;  // start of the run not yet copied
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const char* escaped = c == '\\'           ? "\\\\"
                                  : c == '\n'         ? "\\n"
                                  : quote && c == '"' ? "\\\""
                                                      : nullptr;
            if (escaped == nullptr) continue;
            out_.append(text.substr(plain, i - plain));
            out_ += escaped;
            plain = i + 1;
        }
        // Appends the tail after the last escaped character, or the whole text when nothing needed
        // escaping.
        out_.append(text.substr(plain));
    }
    // Whole numbers (all of ours) in full, as the library writes them; any other the shortest
    // text that reads back as the same number; the specials as Prometheus spells them.
    void Value(double value) {
        // Holds the longest int64 or shortest double text that to_chars can produce.
        char buf[32];
        std::to_chars_result r{};
        if (std::isnan(value)) {
            out_ += "NaN";
            return;
        }
        if (std::isinf(value)) {
            out_ += value > 0 ? "+Inf" : "-Inf";
            return;
        }
        // Whole numbers below 1e15 in magnitude go through int64 so they print in full, e.g.
        // 100000000000000 rather than 1e+14. The bound keeps the cast inside int64 and inside the
        // range where doubles are exact.
        if (std::abs(value) < 1e15 && value == std::trunc(value))
            r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
        else
            r = std::to_chars(buf, buf + sizeof buf, value);
        out_.append(buf, r.ptr);
    }

    std::string out_;
    const char* name_ = "";
};

}  // namespace

// Each read bumps the count and takes its own device snapshot. The counters source is called only
// when one was given; otherwise every engine total and pending reads 0.
std::vector<MetricFamily> CAgentMetrics::Collect() const {
    ++collections_;
    const std::vector<AgentDevice> devices = state_.Devices();
    FamiliesSink sink(devices.size());
    Emit(sink, devices, counters_ ? counters_() : AgentCounters{});
    return sink.Take();
}

// Follows the same steps as Collect, but writes the text format.
std::string CAgentMetrics::Text() const {
    ++collections_;
    const std::vector<AgentDevice> devices = state_.Devices();
    TextSink sink(devices.size());
    Emit(sink, devices, counters_ ? counters_() : AgentCounters{});
    return sink.Take();
}
