#pragma once
// The managed-device table: every device that answered discovery, keyed by MAC, with its own
// lock. Every operation takes the lock for its own span only and never calls out while holding
// it (no send, no store call), so no lock can be taken under it.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "protocol/wire.h"

// One entry of the managed-device table.
struct manage_ap_info {
    std::string ip;      // current address
    std::string new_ip;  // announced by a pending IP-set request; empty when none
    std::string mac;     // the key
    uint16_t ap_type = 0;
    uint8_t state = 0;  // 1 pending (no configuration report yet), 2 reported
    uint8_t life = 0;   // heartbeat countdown
    uint32_t up_time = 0;
    char version[32] = {};
    uint8_t version_len = 0;
    uint8_t work_mode = 0;
    uint8_t mode_btn_status = 0;
    char ap_name[32] = {};
    uint8_t ap_name_len = 0;
    char ssid[32] = {};
    uint8_t ssid_len = 0;
    uint8_t channel = 0;
    uint8_t bridge_transparent = 0;
    uint8_t tdmaEn = 0;
    // After "Upgrade success": discovery answers that ask for the configuration again (the
    // device comes back with new firmware), and the version it had until then.
    uint8_t flash_asks = 0;
    std::string flash_version;
};

inline constexpr uint8_t kApStatePending = 1;
inline constexpr uint8_t kApStateReported = 2;

// A device to send to: address and MAC.
using DeviceAddress = std::pair<std::string, std::string>;

class CDeviceTable {
  public:
    // A discovery answer from `ip`: adds the device (pending) or refreshes it. True when its
    // configuration should be asked for (new, moved, not reported yet, or back after flashing).
    bool Add(const ap_packet_info& packet, const std::string& ip, uint8_t life);
    // A configuration report: false when the device is unknown or its reported address is
    // held by another reported device.
    bool ModifyConfig(const ap_packet_info& packet);
    // The device reported "Upgrade success": its next discovery answers (a few at most, until a
    // report with another version comes) ask for its configuration again.
    void MarkFlashed(const std::string& mac);
    // A heartbeat from `ip`; false when the device is unknown.
    bool UpdateHeartbeat(const std::string& ip, const ap_packet_info& packet, uint8_t life);
    // The address an IP-set request gives a reported device at `ip`.
    void AnnounceIp(const std::string& mac, const std::string& ip, const std::string& new_ip);
    // The IP-set answer from `ip`: the entry takes its announced address.
    void ConfirmIp(const std::string& mac, const std::string& ip);

    std::vector<DeviceAddress> PendingAddresses() const;
    std::vector<DeviceAddress> AllAddresses() const;
    void DeletePending();
    // Those of `macs` the table does not hold.
    std::vector<std::string> NotHeld(const std::vector<std::string>& macs) const;
    // Up to `limit` pending devices as list records (status kStatusPending), filtered by a
    // text found in address, MAC or version.
    void PendingRecords(std::vector<ap_info_stu>& list, int limit, const char* filter) const;
    // One ageing pass: counts reported devices down and removes those at zero; returns them.
    std::vector<manage_ap_info> Age();

    std::vector<manage_ap_info> Snapshot() const;

  private:
    int Find(const std::string& mac) const;  // index or -1; lock_ held
    // Gives entry i another address, keeping by_ip_ in step; lock_ held.
    void SetIp(std::size_t i, const std::string& ip);
    void RebuildIndex();  // lock_ held

    mutable std::mutex lock_;
    std::vector<manage_ap_info> aps_;
    std::unordered_map<std::string, std::size_t> index_;  // mac -> index in aps_
    // address -> indices in aps_ of the entries at that address, in any order. A fleet's
    // configuration reports each look up who else holds the reported address.
    std::unordered_map<std::string, std::vector<std::size_t>> by_ip_;
};
