/*
 * Formats site-survey results as an aligned text table or as a JSON array, with the SSID, channel,
 * BSSID, security and signal of each network heard. The table sizes its columns by display width
 * and cleans SSIDs with TerminalText; JSON escapes them with JsonString.
 */
#include "cli/SurveyView.h"

#include <algorithm>

#include "actions/SiteSurvey.h"
#include "cli/DeviceView.h"

namespace {

// The header row comes first; each column is padded to its widest cell plus two spaces, and
// trailing spaces are cut.
std::string Table(const std::vector<config_otherwl_basic>& entries) {
    std::vector<std::vector<std::string>> cells = {
        {"SSID", "CHANNEL", "BSSID", "SECURITY", "SIGNAL"}};
    for (const auto& e : entries) {
        cells.push_back({TerminalText(SurveySsidText(e)), std::to_string(e.channel),
                         SurveyMacText(e), SurveySecurityText(e.secure_mode),
                         std::to_string(SignalDbm(e.signal)) + " dBm"});
    }
    std::vector<std::size_t> width(cells[0].size(), 0);
    for (const auto& line : cells)
        for (std::size_t i = 0; i < line.size(); ++i)
            width[i] = std::max(width[i], DisplayWidth(line[i]));
    std::string out;
    for (const auto& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            if (i + 1 < line.size()) text += std::string(width[i] - DisplayWidth(line[i]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + "\n";
    }
    return out;
}

// An empty list gives [] on one line; otherwise there is one object per line with commas between
// them, the security as both text and code, and the signal in dBm as a number.
std::string Json(const std::vector<config_otherwl_basic>& entries) {
    if (entries.empty()) return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        out += "  {\"ssid\": " + JsonString(SurveySsidText(e)) +
               ", \"channel\": " + std::to_string(e.channel) +
               ", \"bssid\": " + JsonString(SurveyMacText(e)) +
               ", \"security\": " + JsonString(SurveySecurityText(e.secure_mode)) +
               ", \"security_code\": " + std::to_string(e.secure_mode) +
               ", \"signal\": " + std::to_string(SignalDbm(e.signal)) + "}" +
               (i + 1 < entries.size() ? ",\n" : "\n");
    }
    return out + "]\n";
}

}  // namespace

std::string FormatSurvey(const std::vector<config_otherwl_basic>& entries, CliFormat format) {
    return format == CliFormat::Json ? Json(entries) : Table(entries);
}
