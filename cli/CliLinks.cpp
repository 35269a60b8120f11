/*
 * The links command: RunLinks searches for --seconds or until --expect devices are stored, builds
 * a LinkMap from the linked devices and prints it as a table, as JSON or as a Graphviz DOT graph.
 * The map holds three things. Its cells are access points, each either seen as a device or known
 * only by its bridge MAC, together with their linked stations. Its others are devices without a
 * wireless link, and its findings are the problems it flags. The DOT output draws each device
 * once, keyed by MAC, and colours nodes and edges by online state and findings.
 */
#include "cli/CliLinks.h"

#include <chrono>
#include <cstdio>
#include <set>

#include "actions/Search.h"
#include "app/Language.h"
#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "cli/DeviceView.h"
#include "common/TextCodec.h"
#include "platform/Log.h"

namespace {

// The default colours of the window's online and offline texts.
constexpr const char* kOnlineColour = "#009900";
constexpr const char* kOfflineColour = "#8e8e8e";
// An edge whose link has findings takes this colour whatever the devices' online state.
constexpr const char* kFindingColour = "#d82228";

// Mode and status are given as English text plus their numeric codes, so the JSON does not depend
// on the chosen language.
CliJson DeviceJson(const MapDevice& d) {
    const Translator& en = EnglishTranslator();
    CliJson j;
    j["mac"] = d.mac;
    j["ip"] = d.ip;
    j["name"] = d.name;
    j["ssid"] = d.ssid;
    j["ssid_mac"] = d.ssid_mac;
    j["mode"] = GetWorkModeText(d.work_mode, en);
    j["mode_code"] = d.work_mode;
    j["channel"] = d.channel;
    j["band"] = BandText(d.band);
    j["status"] = GetStatusText(d.status, en);
    j["status_code"] = d.status;
    j["online"] = d.online;
    j["transparent_bridge"] = d.transparent;
    j["tdma"] = d.tdma;
    return j;
}

CliJson Codes(const std::vector<FindingCode>& codes) {
    CliJson list = CliJson::array();
    for (FindingCode c : codes) list.push_back(FindingName(c));
    return list;
}

// Each station is a full device object with two extra keys: "link", holding that link's own SSID,
// channel, band and mode, and its findings.
CliJson StationsJson(const MapCell& cell) {
    CliJson list = CliJson::array();
    for (const MapLink& l : cell.stations) {
        CliJson s = DeviceJson(l.station);
        s["link"] = {{"bridge_mac", l.bridge_mac},
                     {"ssid", l.ssid},
                     {"channel", l.channel},
                     {"band", BandText(l.band)},
                     {"mode_code", l.link_mode}};
        s["findings"] = Codes(l.findings);
        list.push_back(std::move(s));
    }
    return list;
}

// Channel 0 is shown as Auto.
std::string ChannelText(int channel, RadioBand band) {
    return channel == 0 ? CliMessage("channel Auto (%s)", {BandText(band)})
                        : CliMessage("channel %s (%s)", {std::to_string(channel), BandText(band)});
}

// "name (mac, ip)  mode  status" for the table.
std::string DeviceLine(const MapDevice& d) {
    const Translator& tr = LanguageTranslator();
    return TerminalText(d.name) + " (" + d.mac + ", " + d.ip + ")  " +
           GetWorkModeText(d.work_mode, tr) + "  " + GetStatusText(d.status, tr);
}

// The node id is the quoted MAC, so the same device gets the same node in every cell.
std::string DotId(const std::string& mac) { return DotString(mac); }

// The label has three lines: name, address and MAC. Outline and text are coloured by online state,
// and extra attributes are appended before the bracket closes.
std::string DotNode(const MapDevice& d, const std::string& extra = {}) {
    return "  " + DotId(d.mac) + " [label=" + DotString(d.name + "\n" + d.ip + "\n" + d.mac) +
           ", color=\"" + (d.online ? kOnlineColour : kOfflineColour) + "\", fontcolor=\"" +
           (d.online ? kOnlineColour : kOfflineColour) + "\"" + extra + "];\n";
}

}  // namespace

// The text is made valid UTF-8 first, then quoted as a DOT string. Quote and backslash are
// escaped, so a"b becomes "a\"b".
std::string DotString(std::string_view text) {
    const std::string valid = ToValidUtf8(text);
    std::string out = "\"";
    for (const char c : valid) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";  // a line break inside a label
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string FormatLinksTable(const LinkMap& map) {
    std::string out;
    for (const MapCell& cell : map.cells) {
        // A seen cell shows the access point as a device; an unseen one shows only the bridge MAC
        // and SSID its stations named.
        if (cell.seen) {
            out += CliMessage("Access point") + "  " + DeviceLine(cell.ap) + "\n";
            out += "  SSID " + TerminalText(cell.ap.ssid) + "  " +
                   ChannelText(cell.ap.channel, cell.ap.band) + "  " + cell.bridge_mac + "\n";
        } else {
            out += CliMessage("Access point not seen") + "  " + cell.bridge_mac + "  SSID " +
                   TerminalText(cell.ssid) + "\n";
        }
        for (const MapLink& l : cell.stations) {
            out += "  - " + DeviceLine(l.station) + "\n";
            out += "      SSID " + TerminalText(l.ssid) + "  " + ChannelText(l.channel, l.band) +
                   "  " +
                   (l.station.transparent ? CliMessage("transparent bridge on")
                                          : CliMessage("transparent bridge off")) +
                   "  " + (l.station.tdma ? CliMessage("tdma on") : CliMessage("tdma off")) + "\n";
        }
        // Only a seen access point with no stations gets this line.
        if (cell.seen && cell.stations.empty()) out += "  " + CliMessage("no linked devices") + "\n";
    }
    if (!map.others.empty()) {
        out += CliMessage("No wireless link") + "\n";
        for (const MapDevice& d : map.others) out += "  - " + DeviceLine(d) + "\n";
    }
    // The no-devices line comes in addition to any sections printed above.
    if (map.device_count == 0) out += CliMessage("No devices found.") + "\n";
    if (!map.findings.empty()) {
        out += CliMessage("Findings") + "\n";
        for (const Finding& f : map.findings)
            out += "  ! " + TerminalText(FindingText(f, LanguageTranslator())) + "\n";
    }
    return out;
}

std::string FormatLinksJson(const LinkMap& map) {
    CliJson j;
    // The total device count, which RunLinks also checks against --expect.
    j["devices"] = map.device_count;
    CliJson aps = CliJson::array(), unseen = CliJson::array(), others = CliJson::array(),
            findings = CliJson::array();
    for (const MapCell& cell : map.cells) {
        if (cell.seen) {
            CliJson ap = DeviceJson(cell.ap);
            ap["stations"] = StationsJson(cell);
            ap["findings"] = Codes(cell.findings);
            aps.push_back(std::move(ap));
        } else {
            // Unseen cells carry only bridge_mac, ssid and stations, without device fields.
            unseen.push_back(
                {{"bridge_mac", cell.bridge_mac}, {"ssid", cell.ssid}, {"stations", StationsJson(cell)}});
        }
    }
    for (const MapDevice& d : map.others) others.push_back(DeviceJson(d));
    for (const Finding& f : map.findings) {
        // Findings are given in English with their code names and the MACs involved.
        findings.push_back({{"code", FindingName(f.code)},
                            {"text", FindingText(f, EnglishTranslator())},
                            {"devices", f.macs}});
    }
    j["access_points"] = std::move(aps);
    j["unseen_access_points"] = std::move(unseen);
    j["unlinked"] = std::move(others);
    j["findings"] = std::move(findings);
    // The whole map is printed on one JSON line.
    return JsonLine(j) + "\n";
}

std::string FormatLinksDot(const LinkMap& map) {
    std::string out = "graph links {\n  node [shape=box, style=rounded];\n";
    std::set<std::string> drawn;  // a device both linked and serving a network is one node
    for (const MapCell& cell : map.cells) {
        if (cell.seen) {
            // Seen access points are recorded before any station is drawn. A station that is also
            // a seen access point is then not drawn twice, and the insert's second result below
            // draws any other station only on first sight.
            drawn.insert(cell.ap.mac);
            const bool flagged = !cell.findings.empty();
            // Findings on a cell thicken and bold the access point's border: penwidth 3 rather
            // than 2.
            out += DotNode(cell.ap, std::string(", penwidth=") + (flagged ? "3" : "2") +
                                        (flagged ? std::string(", style=\"rounded,bold\"") : ""));
        } else {
            // An unseen access point's node id is "unseen " plus the bridge MAC, so it stays apart
            // from device nodes keyed by bare MAC; its outline is dashed.
            out += "  " + DotId("unseen " + cell.bridge_mac) + " [label=" +
                   DotString("Access point not seen\n" + cell.bridge_mac + "\n" + cell.ssid) +
                   ", style=\"rounded,dashed\"];\n";
        }
    }
    for (const MapCell& cell : map.cells) {
        // Built by the same formula as the node ids above, so each edge attaches to the node
        // already drawn.
        const std::string ap = cell.seen ? DotId(cell.ap.mac) : DotId("unseen " + cell.bridge_mac);
        for (const MapLink& l : cell.stations) {
            if (drawn.insert(l.station.mac).second) out += DotNode(l.station);
            // The edge label gives SSID, channel (0 as "ch auto") and band, then one "! name" line
            // per finding.
            std::string label = l.ssid + "\n" +
                                (l.channel ? "ch " + std::to_string(l.channel) : std::string("ch auto")) +
                                ", " + BandText(l.band);
            for (FindingCode c : l.findings) label += std::string("\n! ") + FindingName(c);
            // An edge takes the online colour only when the station is online and its access point
            // is online or unseen; findings override both colours, and edges to unseen access
            // points are dashed.
            const bool both = l.station.online && (!cell.seen || cell.ap.online);
            out += "  " + ap + " -- " + DotId(l.station.mac) + " [label=" + DotString(label) +
                   ", color=\"" +
                   (l.findings.empty() ? (both ? kOnlineColour : kOfflineColour) : kFindingColour) +
                   "\"" + (cell.seen ? "" : ", style=dashed") + "];\n";
        }
    }
    // Devices without a wireless link are dotted nodes with no edges.
    for (const MapDevice& d : map.others) out += DotNode(d, ", style=\"rounded,dotted\"");
    if (!map.findings.empty()) {
        std::string text;
        // The findings become the graph's own label, one "! " line each, left-justified.
        for (const Finding& f : map.findings) text += "! " + FindingText(f) + "\n";
        out += "  label=" + DotString(text) + ";\n  labeljust=l;\n";
    }
    return out + "}\n";
}

int RunLinks(const CliOptions& o, CCliHost& host, CCliBackend& be, std::ostream& out,
             std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    be.StartSearch();
    // As the Search button: a broadcast at the start and every 3 seconds; with --expect the
    // store is looked at often, to end as soon as the devices are there.
    const int poll_ms = o.expect > 0 ? 20 : 500;
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    auto next_broadcast = Clock::now() + std::chrono::seconds(kBroadcastEverySeconds);
    bool stopped = false;
    while (Clock::now() < end) {
        // The count is checked before each wait, so devices already stored end the loop with no
        // wait.
        if (o.expect > 0 && be.StoredCount() >= std::size_t(o.expect)) break;
        // The wait is cut to the time left, and is at least 1 ms: with 120 ms left and a 500 ms
        // poll it waits 120 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (host.WaitForStop(int(std::min<long long>(poll_ms, std::max<long long>(left, 1))))) {
            stopped = true;
            break;
        }
        // No broadcast goes out once the end has passed during the wait.
        if (Clock::now() >= next_broadcast && Clock::now() < end) {
            be.Broadcast();
            next_broadcast += std::chrono::seconds(kBroadcastEverySeconds);
        }
    }
    // The map is built and printed even after a stop; the exit code then reports the interruption.
    const LinkMap map = BuildLinkMap(be.LinkedDevices());
    WRITE_LOG_INFO("links: %d device(s), %zu access point cell(s), %zu finding(s)",
                   map.device_count, map.cells.size(), map.findings.size());
    switch (o.format) {
        case CliFormat::Json:
            out << FormatLinksJson(map);
            break;
        case CliFormat::Dot:
            out << FormatLinksDot(map);
            break;
        default:
            out << FormatLinksTable(map);
            break;
    }
    out << std::flush;
    if (stopped) {
        err << CliMessage("interrupted") << "\n";
        return kCliExitInterrupted;
    }
    // A stop takes precedence over this check. Otherwise the shortfall is counted from
    // device_count: --expect 5 with 3 found prints "2 expected device(s) missing" and exits with
    // kCliExitFailed.
    if (o.expect > 0 && map.device_count < o.expect) {
        err << CliMessage("%s expected device(s) missing",
                          {std::to_string(o.expect - map.device_count)})
            << "\n";
        return kCliExitFailed;
    }
    return kCliExitOk;
}
