#pragma once
// What the commands of merrowin-cli need from the machine, behind two small interfaces so the
// commands' logic runs in a unit test with fakes: CCliBackend is the engine and the store once
// they run, CCliHost starts them and owns the process-wide pieces (single-instance guard,
// signals, sleeping).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actions/FileServerProcess.h"
#include "actions/Metrics.h"
#include "protocol/Payloads.h"
#include "protocol/wire.h"

class CCliBackend {
  public:
    virtual ~CCliBackend() = default;

    // The Search button's sequence: refresh the capture devices, release and forget pending
    // devices, purge stored devices no longer tracked, one discovery broadcast.
    virtual void StartSearch() = 0;
    virtual void Broadcast() = 0;

    // Every stored device, sorted by address.
    virtual std::vector<ap_info_stu> StoredDevices() = 0;
    // Every stored device with its link fields (bridge_work_mode .. bridge_ssid) filled. The
    // default has no link fields to give.
    virtual std::vector<ap_info_stu> LinkedDevices() { return StoredDevices(); }
    // How many devices are stored; cheaper than the listing, for frequent looks.
    virtual std::size_t StoredCount() { return StoredDevices().size(); }
    // Every device that answered discovery but has not sent its configuration yet (status 10).
    virtual std::vector<ap_info_stu> PendingDevices() = 0;
    // One stored device; a zeroed record (empty mac) when it is not stored.
    virtual ap_info_stu StoredDevice(const std::string& mac) = 0;
    virtual std::vector<std::string> StoredIps() = 0;
    // The PC's own addresses, which no device may be given.
    virtual std::vector<std::string> OwnIps() { return {}; }
    virtual bool HasBridgedStation(const std::string& mac) = 0;
    // Marks a stored device as not yet confirmed (status 0) until its next configuration
    // report, which the store writes with status 1.
    virtual void MarkUnconfirmed(const std::string& mac) = 0;

    // SendPacketMutilcast; retransmit asks the engine to resend until answered.
    virtual bool Send(const std::string& ip, uint16_t msg_type, const Payload& data,
                      const std::string& mac, bool retransmit) = 0;
    // Tells the device table the address an IP-set request gives the device.
    virtual void AnnounceNewIp(const std::string& mac, const std::string& ip,
                               const std::string& new_ip) = 0;
    // The address the device table holds for the device, once no new address is pending;
    // empty when the device is not tracked or its announced address has not been confirmed.
    virtual std::string ConfirmedIp(const std::string& mac) = 0;
    // The retransmission window of one request in milliseconds (all resends included).
    virtual int RequestWindowMs() const = 0;

    // Site survey: delete the stored entries; whether the device's answer is complete (the
    // flag a survey request clears); the stored entries. A backend that cannot survey hears
    // nothing.
    virtual void ClearSurvey() {}
    virtual bool SurveyAnswered() { return false; }
    virtual std::vector<config_otherwl_basic> SurveyEntries() { return {}; }

    // Firmware upgrade: the store's status calls. The defaults read the stored row (and reset
    // nothing).
    virtual int ApStatus(const std::string& mac) { return StoredDevice(mac).ap_status; }
    virtual bool IsUpgradeWaiting(const std::string& mac) {
        return ApStatus(mac) == kStatusUpgradeWait;
    }
    virtual bool ResetUpgradeFailed(const std::string& mac) {
        (void)mac;
        return false;
    }

    // The engine's running totals (heartbeats, resent and dropped requests) and how many
    // devices are pending; a backend without an engine counts nothing.
    virtual AgentCounters EngineCounters() { return {}; }

    // Stops the engine with its release notices. Idempotent.
    virtual void Shutdown() = 0;
};

class CCliHost {
  public:
    virtual ~CCliHost() = default;
    // Loads the language files (the chosen language and English) before anything is said.
    virtual void LoadTexts() {}
    // Takes the single-instance guard; false with the reason when another copy runs or the
    // guard cannot be made.
    virtual bool ClaimInstance(std::string& why) = 0;
    // Opens the log, reads the settings, builds the in-memory store and starts the engine.
    // Null with the reason when it cannot start.
    virtual std::unique_ptr<CCliBackend> StartEngine(std::string& why) = 0;
    // Sleeps up to ms; true as soon as SIGINT or SIGTERM asks the run to end.
    virtual bool WaitForStop(int ms) = 0;
    // Whether standard output is a terminal (a progress bar is drawn only there).
    virtual bool OutputIsTerminal() const { return false; }
    // The firmware file server's settings for serving `folder`: the program's own server and
    // settings file by default.
    virtual FileServerSettings FileServerFor(const std::string& folder);
};

// Starts a search and looks for the named devices (normalised MACs) until every one is stored,
// `timeout_s` passes or `wait` reports a stop, broadcasting again as the Search button does.
// The stored records of the devices found, keyed by MAC.
std::map<std::string, ap_info_stu> FindNamedDevices(CCliBackend& be,
                                                    const std::vector<std::string>& macs,
                                                    int timeout_s,
                                                    const std::function<bool(int ms)>& wait);

// Devices named by IP address or name are looked up among the devices found: searches until each
// names at least one device and a broadcast round has passed (so that a second device of the
// same name has answered too), `timeout_s` passes or `wait` reports a stop. `macs` gets every
// target's MAC in the order named. False with the message when one names no device or several,
// listing the devices it may mean; `stopped` when the wait was interrupted.
bool ResolveTargets(CCliBackend& be, const std::vector<std::string>& targets, int timeout_s,
                    const std::function<bool(int ms)>& wait, std::vector<std::string>& macs,
                    std::string& error, bool& stopped);
