/*
 * Drives one wireless scan through the SurveyIo callbacks and turns the stored entries into list
 * texts and order. Start clears the entries, resets the state and sends the request. Each Tick
 * polls the answered flag and ends the scan on an answer or at the tick limit. RunSiteSurvey
 * repeats Tick with a one-second wait between ticks.
 */
#include "actions/SiteSurvey.h"

#include <algorithm>
#include <cstring>

#include "common/ValueTables.h"

CSiteSurvey::CSiteSurvey(SurveyIo io, int max_ticks) : io_(std::move(io)), max_ticks_(max_ticks) {}

void CSiteSurvey::Start() {
    // Old entries go first, so what is shown afterwards is this scan's answer only.
    if (io_.ClearEntries) io_.ClearEntries();
    ticks_ = 0;
    answered_ = false;
    running_ = true;
    if (io_.SendRequest) io_.SendRequest();
}

bool CSiteSurvey::Tick() {
    if (!running_) return false;
    ++ticks_;
    // With no Answered callback the flag stays false, so such a scan runs to the limit.
    answered_ = io_.Answered && io_.Answered();
    // With max_ticks 30 and no answer, the 30th tick ends the scan; a max_ticks of 0 or less ends
    // it on the first tick.
    if (answered_ || ticks_ >= max_ticks_) {
        running_ = false;
        return true;
    }
    return false;
}

bool RunSiteSurvey(CSiteSurvey& survey, const std::function<bool(int ms)>& wait) {
    survey.Start();
    // Bounded by the tick limit: every pass either ends the scan or counts one more tick.
    while (survey.Running()) {
        // A break here leaves Running() true, and the result is the flag from the last tick, or
        // false if no tick ran.
        if (!wait(1000)) break;
        survey.Tick();
    }
    return survey.Answered();
}

std::string SurveySecurityText(int code) {
    static constexpr const char* kTexts[] = {"None",
                                             "WEP",
                                             "WPA-PSK/AES",
                                             "WPA-PSK/TKIP",
                                             "WPA2-PSK/AES",
                                             "WPA2-PSK/TKIP",
                                             "WPA2-PSK/TKIP&AES",
                                             "WPA/WPA2-PSK/AES",
                                             "WPA/WPA2-PSK/TKIP",
                                             "WPA/WPA2-PSK/TKIP&AES"};
    if (code >= 0 && code < static_cast<int>(std::size(kTexts))) return kTexts[code];
    // Any code outside the ten-entry table, negative codes included, gets this text.
    return "WPA-PSK/TKIP&AES";
}

// The byte is read as signed: 0xB5 is 181 unsigned but gives -75 dBm.
int SignalDbm(uint8_t signal) { return static_cast<int8_t>(signal); }

int SignalImage(uint8_t signal) {
    const int dbm = SignalDbm(signal);
    if (dbm <= -75) return 1;
    if (dbm <= -60) return 3;
    return 5;
}

int SurveySortKey(int column) {
    switch (column) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 0;
        case 4:
            return 3;
        case 5:
            return 4;
        default:
            return 1;
    }
}

std::string SurveySsidText(const config_otherwl_basic& e) {
    // ssid_len is capped at the array size, and the text also stops at the first zero byte within
    // that length.
    const std::size_t n = std::min<std::size_t>(e.ssid_len, sizeof e.ssid);
    const char* begin = reinterpret_cast<const char*>(e.ssid);
    return std::string(begin, std::find(begin, begin + n, '\0'));
}

std::string SurveyMacText(const config_otherwl_basic& e) {
    return MacBytesToText(std::span<const uint8_t, 6>(e.mac));
}

void SortBySignal(std::vector<config_otherwl_basic>& entries) {
    // Entries with the same signal and the same MAC keep their input order, because the sort is
    // stable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const config_otherwl_basic& a, const config_otherwl_basic& b) {
                         const int sa = SignalDbm(a.signal), sb = SignalDbm(b.signal);
                         if (sa != sb) return sa > sb;
                         return std::memcmp(a.mac, b.mac, sizeof a.mac) < 0;
                     });
}
