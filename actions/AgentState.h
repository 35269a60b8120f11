#pragma once
// The devices a watcher has seen, online or not, with what they last reported.
//
// The engine forgets a device the moment its heartbeats stop; a watcher must not, or an alert on
// "device down" could never fire. CAgentState keeps every device seen, marks it up while the
// engine keeps it and down once it is gone, counts reboots (its uptime went backwards) and says
// which devices went offline or came back since the last look. In the same way it keeps each
// station's link to its access point once the link map has shown it, and marks it down when the
// map no longer does (a silent access point still owns its network). Given a file, it remembers the
// devices across its own restarts (SQLite, folder 0700, file 0600); without one it lives in
// memory only (the window's use).
//
// Thread use: Observe, Forget and Open from one thread; Devices and Count from any.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/wire.h"

struct AgentDevice {
    std::string mac, ip, name, model, version, mode, ssid, channel;  // display texts, English
    int tx_power = 0;                                                // dBm
    uint32_t uptime = 0;                                             // seconds, as last reported
    std::string network;    // its own wireless network's MAC (ssid_mac)
    int work_mode = 0;      // as reported, for the link map
    uint64_t reboots = 0;   // times the uptime went backwards, over the file's life
    int64_t last_seen = 0;  // Unix seconds of the last look that found it online
    bool up = false;        // kept by the engine at the last look
    // Its last wireless link as the link map saw it: the access point's MAC (the network's MAC
    // when no known device serves that network); empty when it never linked or now serves a
    // network itself. `linked`: the last look's map still shows that link.
    std::string link_ap;
    bool linked = false;
};

// What one look found changed.
struct OnlineChanges {
    std::vector<AgentDevice> went_offline;  // up before, gone now
    std::vector<AgentDevice> came_back;     // known and down before, up now
    std::vector<AgentDevice> appeared;      // never seen before
    bool empty() const { return went_offline.empty() && came_back.empty() && appeared.empty(); }
};

class CSqliteDatabase;

class CAgentState {
  public:
    CAgentState();
    ~CAgentState();
    CAgentState(const CAgentState&) = delete;
    CAgentState& operator=(const CAgentState&) = delete;

    // Opens (or creates) the remembered devices at `path` and loads them, all down until the
    // next look. False with the reason when the file cannot be used.
    bool Open(const std::string& path, std::string& why);

    // One look at the devices the engine keeps now (the stored records, with their link fields
    // for the links) at Unix time `now`.
    OnlineChanges Observe(const std::vector<ap_info_stu>& online, int64_t now);

    // Drops devices that are down and were last seen more than `max_age` seconds before `now`.
    // Returns how many were dropped.
    std::size_t Forget(int64_t now, int64_t max_age);

    // Every device, sorted by MAC.
    std::vector<AgentDevice> Devices() const;
    std::size_t Count() const;

    // The device fields of one stored record (up, reboots and last_seen left at their defaults).
    static AgentDevice FromRecord(const ap_info_stu& record);

  private:
    // Saving is best effort: a failed write is logged and the watcher goes on in memory.
    void Save(const std::vector<const AgentDevice*>& changed);
    // Updates every device's link from the map of `online` and the silent devices; appends the
    // devices whose remembered link changed.
    void ObserveLinks(const std::vector<ap_info_stu>& online,
                      std::vector<const AgentDevice*>& changed);

    mutable std::mutex lock_;  // guards devices_ (the file: one thread)
    std::map<std::string, AgentDevice> devices_;
    std::map<std::string, int64_t> saved_seen_;  // last_seen as written, to write it seldom
    std::string links_key_;                      // what the links were last worked out from
    std::unique_ptr<CSqliteDatabase> db_;
};

// Where the watcher's state folder is: `chosen` when given, else systemd's $STATE_DIRECTORY
// (its first entry), else the program's writable state folder. With a trailing '/'.
std::string AgentStateFolder(const std::string& chosen);
