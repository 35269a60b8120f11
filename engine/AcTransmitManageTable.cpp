// Engine handlers over the parts: discovery answers, configuration-socket datagrams,
// heartbeats, ageing, the table operations of the pages, and retransmission.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/DeviceText.h"
#include "common/ValueTables.h"
#include "engine/AcTransmitManage.h"
#include "platform/Log.h"
#include "protocol/PayloadRead.h"
#include "store/CSqlManagement.h"

namespace {

// Views a fixed char field as bytes so ConvertDeviceTextField can rewrite it in place.
std::span<uint8_t> Field(char* text, std::size_t width) {
    return std::span<uint8_t>(reinterpret_cast<uint8_t*>(text), width);
}

}  // namespace

std::string AcTransmitManage::SenderIpText(const ap_packet_info& packet) const {
    const auto ip = SenderIp(packet);
    return IpBytesToText(ip);
}

std::string AcTransmitManage::SenderMacText(const ap_packet_info& packet) const {
    const datagram_header h = PacketHeader(packet);
    return MacBytesToText(h.mac);
}

// ---------------------------------------------------------------------------------------------
// Discovery

void AcTransmitManage::ManageDiscoverPacket(const ap_packet_info& packet) {
    const std::string ip = SenderIpText(packet);
    const std::string mac = SenderMacText(packet);
    // The table is updated before any reply is sent. The discover request echoed back is never
    // tracked for resending. The tracked configuration request goes out only when Add asks for it:
    // for a new, moved, unreported or freshly flashed device.
    const bool ask = AddManageAp(packet);
    SendPacketMutilcast(ip, VALTO_APDiscoverRequest, nullptr, 0, mac, false);
    if (ask) {
        SendPacketMutilcast(ip, VALTO_APConfigRequest, nullptr, 0, mac, true);
    }
}

bool AcTransmitManage::AddManageAp(const ap_packet_info& packet) {
    return table_.Add(packet, SenderIpText(packet), timing_.life);
}

// ---------------------------------------------------------------------------------------------
// Configuration socket

void AcTransmitManage::ManageConfigPacket(const ap_packet_info& packet) {
    const std::string ip = SenderIpText(packet);
    const std::string mac = SenderMacText(packet);
    const datagram_header h = PacketHeader(packet);
    const int msg_type = h.msg_type;
    const std::span<const uint8_t> payload = PacketPayload(packet);

    // Any answer except search and release answers ends the resending of the matching request,
    // matched by ip, type and MAC. Requests of those two types are never registered for resending.
    if (msg_type != VALTO_APSearchApRequest && msg_type != VALTO_APReleaseRequest) {
        WRITE_LOG_INFO("DeleteManageApRetransmission ip:%s, msg_type:%d, mac:%s", ip.c_str(),
                       msg_type, mac.c_str());
        DeleteManageApRetransmission(ip, msg_type, mac);
    }
    // The bridge, reboot, restore, upgrade and VLAN cases read the first payload byte as the
    // result code.
    const uint8_t first = FirstByte(payload);
    switch (msg_type) {
        case VALTO_APConfigRequest: {
            // A report the table refuses, from an unknown MAC or for an address held by another
            // reported device, leaves the store untouched.
            if (!ModifyManageApConfig(packet)) {
                break;
            }
            WRITE_LOG_INFO("msg_type%d--configuration exists", 2);
            ap_info_stu record{};
            std::snprintf(record.mac, sizeof record.mac, "%s", mac.c_str());
            record.ap_type = h.ap_type;
            // The texts of the copied report are converted in place, and each length is replaced
            // by the converted length before the record is stored.
            CopyConfigReport(record, payload);
            record.ap_name_len = ConvertDeviceTextField(
                Field(record.ap_name, sizeof record.ap_name), record.ap_name_len);
            record.ssid_len =
                ConvertDeviceTextField(Field(record.ssid, sizeof record.ssid), record.ssid_len);
            record.bridge_ssid_len = ConvertDeviceTextField(
                Field(record.bridge_ssid, sizeof record.bridge_ssid), record.bridge_ssid_len);
            store_->UpdateApInfo(record);
            break;
        }
        case VALTO_APIpSetRequest:
            // The answer from the device's old address moves the entry to the address announced
            // earlier.
            UpdateManageApIp(mac, ip);
            WRITE_LOG_INFO("msg_type:%d, ip:%s, mac:%s--update manage ap", 3, ip.c_str(),
                           mac.c_str());
            break;
        case VALTO_APSearchApRequest: {
            site_survey_answer answer = LoadWire<site_survey_answer>(payload);
            // Only the entries the payload actually holds are converted and counted.
            const std::size_t usable = UsableSurveyEntries(answer, payload.size());
            for (std::size_t i = 0; i < usable; ++i) {
                config_otherwl_basic& e = answer.entries[i];
                e.ssid_len = ConvertDeviceTextField(Field(e.ssid, sizeof e.ssid), e.ssid_len);
            }
            // Entries that did not arrive are not stored.
            answer.icount = static_cast<uint8_t>(usable);
            store_->UpdateOtherApInfo(answer);
            // packet_id is compared with packet_count minus one as int, so with 3 packets id 2 is
            // the last. A packet_count of 0 gives -1 and never completes the search.
            if (static_cast<int>(answer.packet_id) == static_cast<int>(answer.packet_count) - 1) {
                search_ap_done = true;
            }
            break;
        }
        case VALTO_APBridgeSetRequest: {
            // Result byte 0 means success; any other value marks the bridge configuration as
            // failed.
            const int status = first == 0 ? kStatusBridgeSuccess : kStatusBridgeFail;
            store_->SetApStatus(mac, status);
            WRITE_LOG_INFO("msg_type:%d, mac:%s, result:%d--bridge configuration", 7, mac.c_str(),
                           status);
            break;
        }
        case VALTO_APRebootRequest:
            if (first == 0) store_->SetApStatus(mac, kStatusRestarting);
            break;
        case VALTO_APRestoreRequest:
            if (first == 0) store_->SetApStatus(mac, kStatusResetting);
            break;
        case VALTO_APUpgradeStatus:
            // 0 means waiting, 1 means failure, and any other value means success.
            store_->SetApStatus(mac, first == 0   ? kStatusUpgradeWait
                                     : first == 1 ? kStatusUpgradeFail
                                                  : kStatusUpgradeSuccess);
            // It comes back with the new firmware: its configuration is asked for then.
            if (first != 0 && first != 1) table_.MarkFlashed(mac);
            break;
        case VALTO_APVlanSetRequest:
            if (first == 0) store_->SetApStatus(mac, kStatusRestarting);
            break;
        case VALTO_APUpgradeStartRequest:
            store_->SetApUpgrading(mac);
            break;
        default:
            break;
    }
}

bool AcTransmitManage::ModifyManageApConfig(const ap_packet_info& packet) {
    return table_.ModifyConfig(packet);
}

void AcTransmitManage::UpdateManageApIp(const std::string& mac, const std::string& ip,
                                        const std::string& ipUpdate) {
    // Records the address an IP-set request will give the device. The entry moves only when the
    // device answers, through the two-argument overload.
    WRITE_LOG_INFO("UpdateManageApIp(ip:%s, mac:%s, ipUpdate:%s)", ip.c_str(), mac.c_str(),
                   ipUpdate.c_str());
    table_.AnnounceIp(mac, ip, ipUpdate);
}

void AcTransmitManage::UpdateManageApIp(const std::string& mac, const std::string& ip) {
    WRITE_LOG_INFO("Start UpdateManageApIp(mac:%s, ip:%s)", mac.c_str(), ip.c_str());
    table_.ConfirmIp(mac, ip);
}

void AcTransmitManage::ReleasePendingManageAp() {
    // The table hands back a copy of the pending addresses, so the sends run without the table
    // lock.
    for (const auto& [ip, mac] : table_.PendingAddresses()) {
        SendPacketMutilcast(ip, VALTO_APReleaseRequest, nullptr, 0, mac, false);
    }
}

void AcTransmitManage::DeletePendingManageAp() { table_.DeletePending(); }

void AcTransmitManage::DeleteUnmanagedApInfo() {
    std::vector<std::string> stored;
    // Store records whose MAC the table no longer holds are deleted; the table is queried once
    // with the whole list.
    store_->GetApMacList(stored);
    for (const std::string& mac : table_.NotHeld(stored)) {
        store_->DeleteApInfo(mac);
    }
}

void AcTransmitManage::GetPendingManageApList(std::vector<ap_info_stu>& list, int limit,
                                              const char* filter) {
    table_.PendingRecords(list, limit, filter);
}

std::vector<manage_ap_info> AcTransmitManage::GetManageApSnapshot() const {
    return table_.Snapshot();
}

// ---------------------------------------------------------------------------------------------
// Heartbeats and ageing

void AcTransmitManage::ManageHeartbeatPacket(const ap_packet_info& packet) {
    const std::string ip = SenderIpText(packet);
    // Heartbeats from MACs the table does not hold get no acknowledgement and are not counted.
    if (!UpdateManageApHeartbeat(ip, packet)) {
        return;
    }
    heartbeats_.fetch_add(1, std::memory_order_relaxed);
    const std::string mac = SenderMacText(packet);
    WRITE_LOG_INFO("SendPacketMutilcast VALTO_APHeartbeatAck ip:%s, mac:%s", ip.c_str(),
                   mac.c_str());
    SendPacketMutilcast(ip, VALTO_APHeartbeatAck, nullptr, 0, mac, false);
    // The uptime is read as a little-endian 32-bit value at payload offset 36, the same place
    // UpdateHeartbeat reads it from.
    store_->UpdateApUptime(mac, ip, PayloadLe32(PacketPayload(packet), 36));
}

bool AcTransmitManage::UpdateManageApHeartbeat(const std::string& ip,
                                               const ap_packet_info& packet) {
    return table_.UpdateHeartbeat(ip, packet, timing_.life);
}

void AcTransmitManage::CheckManageApHeartbeat() {
    // Age returns the removed entries after releasing the table lock, so the store deletions run
    // without it.
    for (const manage_ap_info& ap : table_.Age()) {
        store_->DeleteApInfo(ap.mac);
    }
}

// ---------------------------------------------------------------------------------------------
// Retransmission

uint64_t AcTransmitManage::AddManageApRetransmission(const std::string& ip, const uint8_t* data,
                                                     int msg_type, int data_len,
                                                     const std::string& mac) {
    // Each request is registered with the configured retransmission_max, and the returned ticket
    // identifies it for Withdraw.
    return retransmissions_.Add(ip, data, msg_type, data_len, mac, timing_.retransmission_max);
}

void AcTransmitManage::DeleteManageApRetransmission(const std::string& ip, int msg_type,
                                                    const std::string& mac) {
    retransmissions_.Remove(ip, msg_type, mac);
}

void AcTransmitManage::CheckManageApRetransmission() {
    // Taken out first and sent with no lock held: a resend cannot re-enter the list.
    for (const retransmission_info& r : retransmissions_.TakeDue()) {
        // Each resend goes out with retransmit false, so SendPacketMutilcast does not register it
        // a second time.
        SendPacketMutilcast(r.ip, static_cast<uint16_t>(r.msg_type), r.data, r.data_len, r.mac,
                            false);
    }
}

std::size_t AcTransmitManage::GetRetransmissionCount() const { return retransmissions_.Count(); }

AcTransmitManage::Counters AcTransmitManage::GetCounters() const {
    Counters c;
    // The three values are read separately, so they need not describe one instant.
    c.heartbeats = heartbeats_.load(std::memory_order_relaxed);
    c.requests_resent = retransmissions_.Resent();
    c.requests_dropped = retransmissions_.Dropped();
    return c;
}
