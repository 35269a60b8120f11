/*
 * Turns device rows and device events into text for the command line: JSON string escaping, the
 * terminal width of UTF-8 text, an aligned table, a choice between formats, and the difference
 * between two device listings printed as one-line events. JsonString and DisplayWidth both decode
 * to code points first, so escaping and column widths work per character rather than per byte.
 * FormatDeviceTable and FormatEvent pass device texts through TerminalText before they are
 * measured or shown.
 */
#include "cli/DeviceView.h"

#include <cstdio>
#include <map>
#include <span>
#include <string>

#include "cli/CliOutput.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"

namespace {

// Terminal columns of a code point: East Asian wide ranges take two.
int CodePointWidth(char32_t cp) {
    // Code points outside these ranges count as one column, including combining marks and
    // controls.
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
        (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD)) {
        return 2;
    }
    return 1;
}

// The table headings; their count sets how many width slots FormatDeviceTable keeps, so a row from
// DeviceRowTexts must have no more cells than this.
const std::vector<std::string_view> kCaptions = {
    "Location", "Type",       "IP",    "MAC",     "OperationMode",      "SSID",
    "Channel",  "SecureMode", "Power", "Version", "Transparent bridge", "TDMA",
    "Time",     "Status"};

// The event word used as the JSON event value and as the message key for the table line; a kind
// outside the enum gives an empty name.
std::string_view EventName(DeviceEventKind kind) {
    switch (kind) {
        case DeviceEventKind::Stored:
            return "stored";
        case DeviceEventKind::Status:
            return "status";
        case DeviceEventKind::Address:
            return "address";
        case DeviceEventKind::Name:
            return "name";
        case DeviceEventKind::Version:
            return "version";
        case DeviceEventKind::Gone:
            return "gone";
    }
    return "";
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char32_t cp : Utf8ToUtf32(text)) {
        if (cp == '"') {
            out += "\\\"";
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            // C1 controls too: a terminal showing the JSON would obey U+009B as ESC [.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            AppendUtf8(out, cp);
        }
    }
    out += "\"";
    return out;
}

// Sums the column count of each code point: "AB" followed by one Hangul syllable is 1+1+2 = 4
// columns.
std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char32_t cp : Utf8ToUtf32(text)) width += CodePointWidth(cp);
    return width;
}

std::string FormatDeviceTable(const std::vector<DeviceRow>& rows) {
    std::vector<std::vector<std::string>> cells;
    // The first row holds the headings; the cells are cleaned by TerminalText before they are
    // measured, so the widths match what is printed.
    cells.emplace_back(kCaptions.begin(), kCaptions.end());
    for (const auto& row : rows) {
        std::vector<std::string> line;
        for (const std::string* c : DeviceRowTexts(row)) line.push_back(TerminalText(*c));
        cells.push_back(std::move(line));
    }
    // Each column is as wide as the widest display width in it, heading included.
    std::vector<std::size_t> width(kCaptions.size(), 0);
    for (const auto& line : cells) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            width[i] = std::max(width[i], DisplayWidth(line[i]));
        }
    }
    std::string out;
    for (const auto& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            // Every cell but the last is padded to its column width plus two spaces: a 5-column
            // cell in a column of width 8 gets 5 spaces.
            if (i + 1 < line.size()) text += std::string(width[i] - DisplayWidth(line[i]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + "\n";
    }
    return out;
}

std::string FormatDevices(const std::vector<DeviceRow>& rows, CliFormat format) {
    switch (format) {
        case CliFormat::Json:
            return FormatDeviceJson(rows);
        case CliFormat::Csv:
            return FormatDeviceCsv(rows);
        case CliFormat::Table:
        case CliFormat::Dot:  // only the link map has a graph
            break;
    }
    return FormatDeviceTable(rows);
}

// Devices are matched by MAC; when one list holds the same MAC twice, the later row is the one
// compared.
std::vector<DeviceEvent> DiffDevices(const std::vector<DeviceRow>& before,
                                     const std::vector<DeviceRow>& now) {
    std::map<std::string, const DeviceRow*> old_by_mac, new_by_mac;
    for (const auto& r : before) old_by_mac[r.mac] = &r;
    for (const auto& r : now) new_by_mac[r.mac] = &r;
    std::vector<DeviceEvent> events;
    for (const auto& r : now) {
        const auto it = old_by_mac.find(r.mac);
        if (it == old_by_mac.end()) {
            events.push_back({DeviceEventKind::Stored, r, {}});
            continue;
        }
        const DeviceRow& o = *it->second;
        // A change of pending alone also counts as a status event.
        if (o.status_code != r.status_code || o.pending != r.pending)
            events.push_back({DeviceEventKind::Status, r, o});
        if (o.ip != r.ip) events.push_back({DeviceEventKind::Address, r, o});
        if (o.name != r.name) events.push_back({DeviceEventKind::Name, r, o});
        if (o.version != r.version) events.push_back({DeviceEventKind::Version, r, o});
    }
    for (const auto& r : before) {
        if (!new_by_mac.count(r.mac)) events.push_back({DeviceEventKind::Gone, r, {}});
    }
    return events;
}

// JSON adds only the old field that belongs to the event's kind, then the whole current row under
// "device".
std::string FormatEvent(const DeviceEvent& e, CliFormat format, std::string_view time) {
    const std::string_view kind = EventName(e.kind);
    if (format == CliFormat::Json) {
        CliJson j;
        j["time"] = time;
        j["event"] = kind;
        switch (e.kind) {
            case DeviceEventKind::Status:
                j["old_status"] = e.old.status;
                j["old_status_code"] = e.old.status_code;
                break;
            case DeviceEventKind::Address:
                j["old_ip"] = e.old.ip;
                break;
            case DeviceEventKind::Name:
                j["old_name"] = e.old.name;
                break;
            case DeviceEventKind::Version:
                j["old_version"] = e.old.version;
                break;
            default:
                break;
        }
        j["device"] = DeviceRowJson(e.row);
        return JsonLine(j);
    }
    // The table is for people: the event word in the chosen language, as the row's texts.
    std::string out = std::string(time) + "  " + CliMessage(kind) + "  " + e.row.mac + "  " +
                      e.row.ip + "  " + TerminalText(e.row.name) + "  ";
    auto change = [&](const std::string& from, const std::string& to) {
        out += TerminalText(from) + " -> " + TerminalText(to);
    };
    switch (e.kind) {
        case DeviceEventKind::Status:
            change(e.old.status, e.row.status);
            break;
        case DeviceEventKind::Address:
            change(e.old.ip, e.row.ip);
            break;
        case DeviceEventKind::Name:
            change(e.old.name, e.row.name);
            break;
        case DeviceEventKind::Version:
            change(e.old.version, e.row.version);
            break;
        // Stored and Gone have no old value, so the line ends with the device's current status.
        default:
            out += TerminalText(e.row.status);
    }
    return out;
}
