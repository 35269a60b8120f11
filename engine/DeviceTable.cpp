/*
 * Keeps the table of discovered devices in a vector indexed two ways: index_ maps a MAC to its
 * position, and by_ip_ maps an address to every position at that address. Add takes discovery
 * answers and decides whether the configuration should be asked for. ModifyConfig turns an entry
 * into a reported one when the reported address is free. Heartbeats refresh life, uptime and
 * address, and Age counts reported entries down and removes expired ones. Every address change
 * goes through SetIp, and every removal ends in RebuildIndex, so both maps name valid positions;
 * each method holds lock_ while it touches the table and hands out copies.
 */
#include "engine/DeviceTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "common/DeviceText.h"
#include "common/ValueTables.h"
#include "platform/Log.h"
#include "protocol/PayloadRead.h"

namespace {

std::span<uint8_t> Field(char* text, std::size_t width) {
    return std::span<uint8_t>(reinterpret_cast<uint8_t*>(text), width);
}

std::string SenderMacText(const ap_packet_info& packet) {
    return MacBytesToText(PacketHeader(packet).mac);
}

}  // namespace

int CDeviceTable::Find(const std::string& mac) const {
    const auto it = index_.find(mac);
    return it == index_.end() ? -1 : static_cast<int>(it->second);
}

void CDeviceTable::SetIp(std::size_t i, const std::string& ip) {
    std::string& current = aps_[i].ip;
    // An unchanged address returns early, so an index is never listed twice under one address.
    if (current == ip) return;
    // The position leaves its old address's list, and that list is dropped once it empties, so
    // by_ip_ holds no empty entries.
    if (const auto old = by_ip_.find(current); old != by_ip_.end()) {
        std::erase(old->second, i);
        if (old->second.empty()) by_ip_.erase(old);
    }
    current = ip;
    by_ip_[ip].push_back(i);
}

void CDeviceTable::RebuildIndex() {
    // Positions shift after aps_ is erased from or compacted, so both maps are rebuilt from
    // scratch.
    index_.clear();
    by_ip_.clear();
    for (std::size_t i = 0; i < aps_.size(); ++i) {
        index_[aps_[i].mac] = i;
        by_ip_[aps_[i].ip].push_back(i);
    }
}

bool CDeviceTable::Add(const ap_packet_info& packet, const std::string& ip, uint8_t life) {
    const datagram_header h = PacketHeader(packet);
    static constexpr uint8_t kZeroMac[6] = {};
    // A zero MAC cannot be used as a key, so the answer is dropped and no request is made.
    if (std::memcmp(h.mac, kZeroMac, 6) == 0) {
        WRITE_LOG_ERROR("pack mac is 0");
        return false;
    }
    const std::string mac = MacBytesToText(h.mac);
    const std::span<const uint8_t> payload = PacketPayload(packet);

    std::lock_guard<std::mutex> lock(lock_);
    const int found = Find(mac);
    if (found >= 0) {
        // A known device keeps its address and state here. Only type, life and version are
        // refreshed, with the version at payload offset 0 and its length byte at 32.
        manage_ap_info& ap = aps_[found];
        ap.ap_type = h.ap_type;
        ap.life = life;
        CopyPayload(payload, 0, ap.version, sizeof ap.version);
        CopyPayload(payload, 32, &ap.version_len, 1);
    } else {
        manage_ap_info ap;
        ap.ip = ip;
        ap.mac = mac;
        ap.ap_type = h.ap_type;
        // A new entry starts pending at the sender's address, and both maps are updated to its new
        // last position.
        ap.state = kApStatePending;
        ap.life = life;
        ap.up_time = 0;
        // A payload longer than kBriefVersionOnlyLen carries the full brief record; a shorter one
        // carries only the version, read as for a known device.
        if (payload.size() > kBriefVersionOnlyLen) {
            ap_brief_info brief = LoadWire<ap_brief_info>(payload);
            std::memcpy(ap.version, brief.version, sizeof ap.version);
            ap.version_len = brief.version_len;
            ap.work_mode = brief.work_mode;
            ap.mode_btn_status = brief.mode_btn_status;
            ap.up_time = brief.up_time;
            // The texts come converted, with the length they have after the conversion.
            std::memcpy(ap.ap_name, brief.ap_name, sizeof ap.ap_name);
            ap.ap_name_len =
                ConvertDeviceTextField(Field(ap.ap_name, sizeof ap.ap_name), brief.ap_name_len);
            std::memcpy(ap.ssid, brief.ssid, sizeof ap.ssid);
            ap.ssid_len = ConvertDeviceTextField(Field(ap.ssid, sizeof ap.ssid), brief.ssid_len);
            ap.channel = brief.channel;
            ap.bridge_transparent = brief.bridge_transparent;
            ap.tdmaEn = brief.tdmaEn;
        } else {
            CopyPayload(payload, 0, ap.version, sizeof ap.version);
            CopyPayload(payload, 32, &ap.version_len, 1);
        }
        aps_.push_back(std::move(ap));
        index_[mac] = aps_.size() - 1;
        by_ip_[ip].push_back(aps_.size() - 1);
    }
    // The lookup is repeated because found is -1 for an entry just added.
    manage_ap_info& ap = aps_[Find(mac)];
    // After flashing, a reported device's answers ask for the configuration until flash_asks runs
    // out or a report with another version clears it; with 5 asks, up to five answers return true
    // here.
    if (ap.flash_asks > 0 && ap.state == kApStateReported) {
        --ap.flash_asks;
        return true;
    }
    return !(ap.ip == ip && ap.state == kApStateReported);
}

void CDeviceTable::MarkFlashed(const std::string& mac) {
    constexpr uint8_t kAsksAfterFlashing = 5;
    std::lock_guard<std::mutex> lock(lock_);
    const int found = Find(mac);
    if (found < 0) return;
    manage_ap_info& ap = aps_[found];
    ap.flash_asks = kAsksAfterFlashing;
    // The kept version text is cut at version_len, at the field width and at the first NUL, the
    // same way ModifyConfig reads the reported version.
    ap.flash_version.assign(ap.version, strnlen(ap.version, std::min<size_t>(ap.version_len,
                                                                             sizeof ap.version)));
}

bool CDeviceTable::ModifyConfig(const ap_packet_info& packet) {
    const std::span<const uint8_t> payload = PacketPayload(packet);
    uint8_t ip_bytes[4];
    // The payload holds an ap_info_stu starting kConfigReportOffset bytes in, so each field is
    // read at its structure offset minus that amount.
    CopyPayload(payload, offsetof(ap_info_stu, ip) - kConfigReportOffset, ip_bytes, 4);
    const std::string report_ip = IpBytesToText(ip_bytes);
    const datagram_header h = PacketHeader(packet);
    const std::string mac = MacBytesToText(h.mac);

    std::lock_guard<std::mutex> lock(lock_);
    // The last reported entry in table order at the reported address decides.
    int ip_index = -1;
    if (const auto holders = by_ip_.find(report_ip); holders != by_ip_.end()) {
        // ip_index ends as the highest position among reported entries at that address; pending
        // holders are ignored.
        for (const std::size_t i : holders->second) {
            if (aps_[i].state == kApStateReported)
                ip_index = std::max(ip_index, static_cast<int>(i));
        }
    }
    const int mac_index = Find(mac);
    WRITE_LOG_INFO("ip:%s--ip_onlien:%d--index:%d, mac:%s--index:%d", report_ip.c_str(),
                   ip_index >= 0 ? 1 : 0, ip_index, mac.c_str(), mac_index);
    if (mac_index < 0 || (ip_index >= 0 && ip_index != mac_index)) {
        return false;
    }
    manage_ap_info& ap = aps_[mac_index];
    ap.ap_type = h.ap_type;
    ap.state = kApStateReported;
    ap.up_time = PayloadLe32(payload, offsetof(ap_info_stu, up_time) - kConfigReportOffset);
    // The entry moves to the reported address through SetIp, so by_ip_ stays in step.
    SetIp(static_cast<std::size_t>(mac_index), report_ip);
    CopyPayload(payload, offsetof(ap_info_stu, version) - kConfigReportOffset, ap.version,
                sizeof ap.version);
    CopyPayload(payload, offsetof(ap_info_stu, version_len) - kConfigReportOffset, &ap.version_len,
                1);
    // The new firmware has reported: no more asking.
    if (ap.flash_asks > 0 &&
        std::string(ap.version, strnlen(ap.version, std::min<size_t>(ap.version_len,
                                                                    sizeof ap.version))) !=
            ap.flash_version)
        ap.flash_asks = 0;
    CopyPayload(payload, offsetof(ap_info_stu, bridge_transparent) - kConfigReportOffset,
                &ap.bridge_transparent, 1);
    CopyPayload(payload, offsetof(ap_info_stu, tdmaEn) - kConfigReportOffset, &ap.tdmaEn, 1);
    return true;
}

bool CDeviceTable::UpdateHeartbeat(const std::string& ip, const ap_packet_info& packet,
                                   uint8_t life) {
    const std::string mac = SenderMacText(packet);
    const std::span<const uint8_t> payload = PacketPayload(packet);
    std::lock_guard<std::mutex> lock(lock_);
    const int found = Find(mac);
    if (found < 0) {
        return false;
    }
    manage_ap_info& ap = aps_[found];
    // A heartbeat renews life, reads the uptime at offset 36 and the version as Add does, and
    // moves the entry to the sender's address.
    ap.life = life;
    ap.up_time = PayloadLe32(payload, 36);
    CopyPayload(payload, 0, ap.version, sizeof ap.version);
    CopyPayload(payload, 32, &ap.version_len, 1);
    SetIp(static_cast<std::size_t>(found), ip);
    return true;
}

void CDeviceTable::AnnounceIp(const std::string& mac, const std::string& ip,
                              const std::string& new_ip) {
    std::lock_guard<std::mutex> lock(lock_);
    const int found = Find(mac);
    if (found < 0) return;
    manage_ap_info& ap = aps_[found];
    // Only a reported entry still at ip takes the announcement; announcing its own address clears
    // any pending one.
    if (ap.state == kApStateReported && ap.ip == ip) {
        if (new_ip != ip) {
            ap.new_ip = new_ip;
        } else {
            ap.new_ip.clear();
        }
    }
}

void CDeviceTable::ConfirmIp(const std::string& mac, const std::string& ip) {
    std::lock_guard<std::mutex> lock(lock_);
    const int found = Find(mac);
    if (found < 0) return;
    manage_ap_info& ap = aps_[found];
    // This takes effect only when the answer comes from the old address and a different address is
    // pending; the pending address is cleared once applied.
    if (ap.ip == ip && !ap.new_ip.empty() && ap.new_ip != ip) {
        SetIp(static_cast<std::size_t>(found), ap.new_ip);
        ap.new_ip.clear();
    }
}

std::vector<DeviceAddress> CDeviceTable::PendingAddresses() const {
    // The addresses are copied under the lock, so callers can send to them after it is released.
    std::vector<DeviceAddress> out;
    std::lock_guard<std::mutex> lock(lock_);
    for (const manage_ap_info& ap : aps_) {
        if (ap.state == kApStatePending) out.emplace_back(ap.ip, ap.mac);
    }
    return out;
}

std::vector<DeviceAddress> CDeviceTable::AllAddresses() const {
    std::vector<DeviceAddress> out;
    std::lock_guard<std::mutex> lock(lock_);
    for (const manage_ap_info& ap : aps_) out.emplace_back(ap.ip, ap.mac);
    return out;
}

void CDeviceTable::DeletePending() {
    std::lock_guard<std::mutex> lock(lock_);
    // Erasing shifts positions, so the maps are rebuilt afterwards.
    std::erase_if(aps_, [](const manage_ap_info& ap) { return ap.state == kApStatePending; });
    RebuildIndex();
}

std::vector<std::string> CDeviceTable::NotHeld(const std::vector<std::string>& macs) const {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(lock_);
    for (const std::string& mac : macs) {
        if (Find(mac) < 0) out.push_back(mac);
    }
    return out;
}

void CDeviceTable::PendingRecords(std::vector<ap_info_stu>& list, int limit,
                                  const char* filter) const {
    list.clear();
    std::lock_guard<std::mutex> lock(lock_);
    int examined = 0;
    for (const manage_ap_info& ap : aps_) {
        // limit counts the pending entries examined, including those the filter then drops, so
        // fewer than limit records can come back; a limit of 0 or less returns none.
        if (examined >= limit) break;
        if (ap.state != kApStatePending) continue;
        ++examined;
        ap_info_stu r{};
        std::snprintf(r.mac, sizeof r.mac, "%s", ap.mac.c_str());
        r.ap_type = ap.ap_type;
        r.ap_status = kStatusPending;
        const IpBytes ip = IpTextToBytes(ap.ip);
        std::memcpy(r.ip, ip.data(), 4);
        std::memcpy(r.version, ap.version, sizeof r.version);
        r.version_len = ap.version_len;
        // The list shows one line of the version.
        if (void* lf = std::memchr(r.version, '\n', sizeof r.version)) {
            // Everything from the first newline on is zeroed, and the length is cut to that point:
            // a 20-byte version with a newline at position 9 keeps 9 bytes.
            const std::size_t at = static_cast<char*>(lf) - r.version;
            std::memset(r.version + at, 0, sizeof r.version - at);
            r.version_len = static_cast<uint8_t>(std::min<std::size_t>(r.version_len, at));
        }
        std::memcpy(r.ap_name, ap.ap_name, sizeof r.ap_name);
        r.ap_name_len = ap.ap_name_len;
        r.up_time = ap.up_time;
        r.work_mode = ap.work_mode;
        r.mode_btn_status = ap.mode_btn_status;
        std::memcpy(r.ssid, ap.ssid, sizeof r.ssid);
        r.ssid_len = ap.ssid_len;
        r.channel = ap.channel;
        r.bridge_transparent = ap.bridge_transparent;
        r.tdmaEn = ap.tdmaEn;
        // A non-empty filter keeps a record only if the text appears in its address, its MAC or
        // its one-line version; a null or empty filter keeps every record.
        if (filter != nullptr && *filter != '\0') {
            const std::string version(r.version,
                                      std::min<std::size_t>(r.version_len, sizeof r.version));
            if (ap.ip.find(filter) == std::string::npos &&
                ap.mac.find(filter) == std::string::npos &&
                version.find(filter) == std::string::npos) {
                continue;
            }
        }
        list.push_back(r);
    }
}

std::vector<manage_ap_info> CDeviceTable::Age() {
    std::vector<manage_ap_info> removed;
    std::lock_guard<std::mutex> lock(lock_);
    std::size_t keep = 0;
    for (std::size_t i = 0; i < aps_.size(); ++i) {
        manage_ap_info& ap = aps_[i];
        // Pending entries keep their life and are never removed while it is above 0. A reported
        // entry with life 3 counts down to 2, 1 and 0 and is removed on the fourth pass.
        if (ap.life > 0) {
            if (ap.state != kApStatePending) --ap.life;
            // Kept entries are moved down in place, so table order is preserved.
            if (keep != i) aps_[keep] = std::move(ap);
            ++keep;
        } else {
            WRITE_LOG_INFO("manage ap heartbeat and delete ap info");
            removed.push_back(std::move(ap));
        }
    }
    aps_.resize(keep);
    // The maps are rebuilt only when something was removed, since only then have positions
    // changed.
    if (!removed.empty()) RebuildIndex();
    return removed;
}

std::vector<manage_ap_info> CDeviceTable::Snapshot() const {
    std::lock_guard<std::mutex> lock(lock_);
    // Returns a copy taken under the lock.
    return aps_;
}
