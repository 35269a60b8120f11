/*
 * Turns command results and messages into text. Actions build a DeviceResult per device, or
 * WouldChangeResult under --dry-run, and FormatResults renders them as JSON, CSV or a table;
 * CliMessage translates each message and fills in its arguments. CliErrorStream sends standard
 * error through a buffer that holds characters until a newline, then writes the whole line with
 * the tool's prefix. A line without its newline goes out only when the stream is destroyed.
 */
#include "cli/CliOutput.h"

#include <cstdio>
#include <ctime>

#include "app/Language.h"
#include "cli/DeviceView.h"

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Rounds the seconds down, not toward zero, so times before the epoch stay right: ms = -1500
    // gives t = -2 and millis 500.
    const std::time_t t = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const long offset = tm.tm_gmtoff / 60;  // minutes east of UTC
    // The sign and the magnitude are printed apart: an offset of -330 minutes gives "-05:30".
    const long mag = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s.%03d%c%02ld:%02ld", date, millis, offset < 0 ? '-' : '+',
                  mag / 60, mag % 60);
    return buf;
}

std::string CliMessage(std::string_view source, std::initializer_list<std::string_view> args) {
    const std::string text = TranslateText(source);
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%s" is filled only while arguments remain; one without an argument stays as typed,
        // and extra arguments are dropped. The extra ++i skips the 's'.
        if (text.compare(i, 2, "%s") == 0 && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The base is built before buffer_ exists, so the buffer can only be attached afterwards, in the
// body.
CliErrorStream::CliErrorStream(std::ostream& to) : std::ostream(nullptr), buffer_(to) {
    rdbuf(&buffer_);
}

// Writes out a last line that never got its newline.
CliErrorStream::~CliErrorStream() { buffer_.Flush(); }

void CliErrorStream::Buffer::Flush() {
    if (line_.empty()) return;
    constexpr std::string_view kTool = "merrowin-cli";
    // An indented line continues the message above it (a list of candidates, say).
    const bool continued = line_.front() == ' ' || line_.front() == '\t';
    // A bare empty line and a line already naming the tool get no prefix, so the name never
    // appears twice.
    if (line_ != "\n" && !continued && line_.compare(0, kTool.size(), kTool) != 0)
        to_ << kTool << ": ";
    to_ << line_ << std::flush;
    line_.clear();
}

CliErrorStream::Buffer::int_type CliErrorStream::Buffer::overflow(int_type c) {
    // End of file appends nothing but still reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    line_ += traits_type::to_char_type(c);
    // No put area is ever set, so every character arrives here one at a time.
    if (line_.back() == '\n') Flush();
    return c;
}

// Returns success without writing, so std::flush does not split a line.
int CliErrorStream::Buffer::sync() { return 0; }  // a line goes out when it is whole

std::string DeviceMessage(std::string_view mac, std::string_view text) {
    if (mac.empty()) return std::string(text);
    return std::string(mac) + ": " + std::string(text);
}

std::string_view ResultName(ResultKind kind) {
    switch (kind) {
        case ResultKind::Done:
            return "done";
        case ResultKind::Unchanged:
            return "unchanged";
        case ResultKind::NotFound:
            return "not found";
        case ResultKind::NoAnswer:
            return "no answer";
        case ResultKind::Failed:
            return "failed";
        case ResultKind::Skipped:
            return "skipped";
        case ResultKind::Interrupted:
            return "interrupted";
        case ResultKind::WouldChange:
            return "would change";
    }
    // Only reached for a value outside the enumerators.
    return "";
}

DeviceResult WouldChangeResult(std::string mac, std::string ip, const std::string& what) {
    // The detail stays English for machine output; the translated text goes to shown for the
    // table.
    return {std::move(mac), std::move(ip), ResultKind::WouldChange, "would change: " + what,
            CliMessage("would change: %s", {what})};
}

std::string FormatResults(const std::vector<DeviceResult>& results, CliFormat format) {
    std::string out;
    switch (format) {
        case CliFormat::Json: {
            if (results.empty()) return "[]\n";
            out = "[\n";
            for (std::size_t i = 0; i < results.size(); ++i) {
                const DeviceResult& r = results[i];
                CliJson j;
                j["mac"] = r.mac;
                j["ip"] = r.ip.empty() ? CliJson(nullptr) : CliJson(r.ip);
                j["result"] = ResultName(r.kind);
                j["detail"] = r.detail;
                // Every element but the last ends with a comma.
                out += "  " + JsonLine(j) + (i + 1 < results.size() ? ",\n" : "\n");
            }
            return out + "]\n";
        }
        case CliFormat::Csv:
            out = CsvLine({"mac", "ip", "result", "detail"});
            for (const DeviceResult& r : results) {
                out += CsvLine({r.mac, r.ip, std::string(ResultName(r.kind)), r.detail});
            }
            return out;
        case CliFormat::Table:
        // Both fall through to the table loop below.
        case CliFormat::Dot:  // only the link map has a graph
            break;
    }
    for (const DeviceResult& r : results) {
        // Prefers the ready translation, then the translated detail, then the translated result
        // name.
        const std::string shown = !r.shown.empty()   ? r.shown
                                  : r.detail.empty() ? CliMessage(ResultName(r.kind))
                                                     : CliMessage(r.detail);
        out += r.mac + "  " + (r.ip.empty() ? "-" : r.ip) + "  " + TerminalText(shown) + "\n";
    }
    return out;
}
