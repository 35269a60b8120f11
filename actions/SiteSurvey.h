#pragma once
// A site survey: the device is asked which wireless networks it hears; the answer arrives in one
// or more datagrams that the engine stores and flags once the last one is in. The survey waits
// for that flag, polling once a second, up to a limit (30 seconds in the wizard).
//
// CSiteSurvey holds the rules of one scan; the caller decides how a second passes (a window
// timer, or a sleep in merrowin-cli) and how the request is sent (the wizard from a worker).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/wire.h"

// What a scan needs of the store and the engine.
struct SurveyIo {
    std::function<void()> ClearEntries;  // delete every stored survey entry
    std::function<void()> SendRequest;   // the survey request to the target device
    std::function<bool()> Answered;      // the engine's survey-answered flag
};

class CSiteSurvey {
  public:
    static constexpr int kDefaultTicks = 30;  // one a second

    explicit CSiteSurvey(SurveyIo io, int max_ticks = kDefaultTicks);

    // Starts (or restarts) a scan: entries cleared first, then the request, tick count 0.
    void Start();
    // One second has passed. True when the scan ends with this tick (answered or out of
    // time); later calls return false until the next Start.
    bool Tick();

    bool Running() const { return running_; }
    int Ticks() const { return ticks_; }
    bool Answered() const { return answered_; }
    int MaxTicks() const { return max_ticks_; }

  private:
    SurveyIo io_;
    int max_ticks_;
    int ticks_ = 0;
    bool running_ = false;
    bool answered_ = false;
};

// Runs a scan to its end, `wait(ms)` passing each second (false from it stops the scan early).
// True when the device's answer was complete.
bool RunSiteSurvey(CSiteSurvey& survey, const std::function<bool(int ms)>& wait);

// The security text of a survey entry's code, as it stands (not translated).
std::string SurveySecurityText(int code);
// The entry's signal byte as dBm (a signed byte).
int SignalDbm(uint8_t signal);
// Signal picture: -75 dBm or lower 1, -74 to -60 3, above -60 5.
int SignalImage(uint8_t signal);
// Survey list column (1 SSID, 2 channel, 3 MAC, 4 security, 5 signal) -> store sort key.
int SurveySortKey(int column);
// Strongest first; equal signals by MAC.
void SortBySignal(std::vector<config_otherwl_basic>& entries);
// The entry's texts, for lists.
std::string SurveySsidText(const config_otherwl_basic& entry);
std::string SurveyMacText(const config_otherwl_basic& entry);
