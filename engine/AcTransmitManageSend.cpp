// Engine send path: local addresses, datagram building, the multicast send, the discovery
// pass and the ARP announcement that precedes it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ValueTables.h"
#include "engine/AcTransmitManage.h"
#include "platform/Log.h"
#include "protocol/ArpFrame.h"

namespace {

constexpr char kNoAddress[] = "0.0.0.0";

bool IsNoAddress(const std::string& text) { return text.empty() || text == kNoAddress; }

// Reads a fixed-width char field that need not be NUL-terminated: the text stops at the first NUL
// or after width bytes, so a full 16-byte field with no NUL yields all 16 characters.
std::string FieldText(const char* field, std::size_t width) {
    return std::string(field, strnlen(field, width));
}

}  // namespace

bool AcTransmitManage::IsSameSubnet(const std::string& local_ip, const std::string& mask,
                                    const std::string& target_ip) {
    if (local_ip == kNoAddress || IsNoAddress(target_ip) || IsNoAddress(mask)) {
        return false;
    }
    const uint32_t m = IpTextToNumber(mask);
    return (IpTextToNumber(local_ip) & m) == (IpTextToNumber(target_ip) & m);
}

bool AcTransmitManage::GetBroadcastAddress(const std::string& local_ip, const std::string& mask,
                                           std::string& out) {
    if (local_ip == kNoAddress || IsNoAddress(mask)) {
        return false;
    }
    out = IpNumberToText(IpTextToNumber(local_ip) | ~IpTextToNumber(mask));
    return true;
}

bool AcTransmitManage::SendPacket(SendSocket socket, const local_address_entry* source,
                                  const std::string& dest_ip, uint16_t port, uint16_t msg_type,
                                  const uint8_t* data, int data_len, bool mcast_flag,
                                  const char* mac) {
    // A null buffer or a negative length sends a header with no payload instead of failing.
    if (data == nullptr || data_len < 0) {
        data_len = 0;
    }
    uint8_t buffer[kMaxDatagramSize] = {};
    // A non-empty MAC text puts those bytes in the header; otherwise the overload without a MAC
    // builds it.
    datagram_header header =
        (mac != nullptr && *mac != '\0')
            ? MakeHeader(msg_type, MacTextToBytes(mac), static_cast<uint16_t>(data_len), mcast_flag)
            : MakeHeader(msg_type, static_cast<uint16_t>(data_len), mcast_flag);
    const std::size_t length = BuildDatagram(
        buffer, header, std::span<const uint8_t>(data, static_cast<std::size_t>(data_len)));
    OutgoingDatagram out;
    out.socket = socket;
    // Without a source entry, the datagram carries no source address or interface index, as in the
    // fallback discover send.
    if (source != nullptr) {
        out.source_ip = FieldText(source->address.ip, sizeof source->address.ip);
        out.source_ifindex = source->ifindex;
    }
    out.dest_ip = dest_ip;
    out.dest_port = port;
    out.bytes = std::span<const uint8_t>(buffer, length);
    // A zero length from BuildDatagram counts as a failed send, and nothing reaches the sender.
    if (length == 0 || !sender_->Send(out)) {
        WRITE_LOG_ERROR("socket sendto fail");
        return false;
    }
    return true;
}

bool AcTransmitManage::SendPacketMutilcast(const std::string& ip, uint16_t msg_type,
                                           const uint8_t* data, int data_len,
                                           const std::string& mac, bool retransmit) {
    bool result = false;
    // Registered before the first send: a device may answer before the send call returns, and
    // its answer must find the request or the request is resent to it.
    const bool track = retransmit && msg_type != VALTO_APDiscoverRequest &&
                       msg_type != VALTO_APSearchApRequest && msg_type != VALTO_APHeartbeat &&
                       msg_type != VALTO_APReleaseRequest;
    const uint64_t ticket = track ? AddManageApRetransmission(ip, data, msg_type, data_len, mac) : 0;
    // The ip argument only selects which local addresses send: each one on ip's subnet sends to
    // the multicast group on the heartbeat port, with mac in the header. result ends as the
    // outcome of the last such send and stays false when no local address matches.
    addresses_.ForEach([&](const local_address_entry& entry) {
        const std::string local = FieldText(entry.address.ip, sizeof entry.address.ip);
        if (local.empty() ||
            !IsSameSubnet(local, FieldText(entry.address.mask, sizeof entry.address.mask), ip)) {
            return;
        }
        // Clearing the flag before the search request goes out lets the last answer packet,
        // handled in ManageConfigPacket, set it again.
        if (msg_type == VALTO_APSearchApRequest) {
            search_ap_done = false;
        }
        result = SendPacket(SendSocket::Heartbeat, &entry, kMulticastGroup, kHeartbeatPort,
                            msg_type, data, data_len, true, mac.c_str());
    });
    // A tracked request that never went out is withdrawn, so it is not resent.
    if (track && !result) retransmissions_.Withdraw(ticket);
    return result;
}

void AcTransmitManage::GetLocalAdapterList(std::vector<local_adapter_info>& list) {
    // The list is rebuilt on each call. Only adapters marked usable whose first address is set are
    // kept, each copy with usable cleared. The source list is cleared before adapter_lock_ is
    // released.
    list.clear();
    {
        std::lock_guard<std::mutex> lock(adapter_lock_);
        for (local_adapter_record* r = adapters_->GetLocalAdapterInfo(); r != nullptr;
             r = r->next) {
            const local_adapter_info& a = r->info;
            if (a.usable == 1 && a.address_count > 0 &&
                FieldText(a.addresses[0].ip, sizeof a.addresses[0].ip) != kNoAddress) {
                list.push_back(a);
                list.back().usable = 0;
            }
        }
        adapters_->ClearLocalAdapterInfo();
    }
    // The address set is refreshed from the copied list after adapter_lock_ has been released.
    addresses_.Refresh(list);
}

std::vector<local_address_entry> AcTransmitManage::GetLocalAddressSnapshot() const {
    return addresses_.Snapshot();
}

void AcTransmitManage::SendDiscoverBroadcast() {
    std::vector<local_adapter_info> adapters;
    GetLocalAdapterList(adapters);

    std::vector<adapter_send_info> broadcasts;
    std::vector<adapter_send_info> announcements;
    for (const local_adapter_info& a : adapters) {
        // address_count is clamped into 0..kMaxAdapterAddresses, so the loop cannot index past the
        // addresses array.
        const int count = std::clamp(a.address_count, 0, platform::kMaxAdapterAddresses);
        for (int i = 0; i < count; ++i) {
            const local_address_info& address = a.addresses[i];
            const std::string ip = FieldText(address.ip, sizeof address.ip);
            std::string broadcast;
            if (ip.empty() ||
                !GetBroadcastAddress(ip, FieldText(address.mask, sizeof address.mask), broadcast)) {
                continue;
            }
            // The same broadcast address on the same adapter MAC is sent to once, so an adapter
            // with two addresses in one subnet yields one discover request.
            const bool duplicate =
                std::any_of(broadcasts.begin(), broadcasts.end(), [&](const adapter_send_info& b) {
                    return broadcast == b.addr && std::memcmp(b.mac, a.mac, 6) == 0;
                });
            if (duplicate) {
                continue;
            }
            // broadcasts and announcements are filled in step, so index i of both describes the
            // same address: the broadcast target with its source ip, and the local ip with the
            // adapter name for the ARP frame.
            adapter_send_info b;
            std::snprintf(b.addr, sizeof b.addr, "%s", broadcast.c_str());
            std::memcpy(b.mac, a.mac, 6);
            std::snprintf(b.ip, sizeof b.ip, "%s", ip.c_str());
            b.ifindex = a.further_data[0];
            broadcasts.push_back(b);

            adapter_send_info n;
            std::snprintf(n.addr, sizeof n.addr, "%s", ip.c_str());
            std::memcpy(n.mac, a.mac, 6);
            std::memcpy(n.name, a.name, sizeof n.name - 1);  // a.name is as wide as n.name
            n.ifindex = a.further_data[0];
            announcements.push_back(n);
        }
    }

    // With no usable broadcast address, one discover request still goes to the all-hosts
    // broadcast, with no source.
    if (broadcasts.empty()) {
        addresses_.Serialised([&] {
            return SendPacket(SendSocket::DiscoverSend, nullptr, kBroadcastAll, kDiscoverSendPort,
                              VALTO_APDiscoverRequest, nullptr, 0, false, nullptr);
        });
        return;
    }
    for (std::size_t i = 0; i < broadcasts.size(); ++i) {
        // Each address is announced over ARP before its discover request goes out from it; a
        // failed announcement does not stop the request.
        SendArpAnnouncement(announcements[i]);
        local_address_entry source;
        std::memcpy(source.address.ip, broadcasts[i].ip, sizeof source.address.ip);
        source.ifindex = broadcasts[i].ifindex;
        addresses_.Serialised([&] {
            return SendPacket(SendSocket::DiscoverSend, &source, broadcasts[i].addr,
                              kDiscoverSendPort, VALTO_APDiscoverRequest, nullptr, 0, false,
                              nullptr);
        });
    }
}

void AcTransmitManage::UpdateCaptureDeviceList() {
    std::vector<std::string> names;
    // When listing fails, the device list is replaced with an empty one, so later ARP
    // announcements find no device and return false.
    if (!capture_->FindAllDevices(names)) {
        names.clear();
    }
    captures_.Replace(std::move(names));
}

bool AcTransmitManage::SendArpAnnouncement(const adapter_send_info& entry) {
    const std::string name = FieldText(entry.name, sizeof entry.name);
    // The adapter name is matched against the capture devices; with no match, no frame is sent and
    // false is returned.
    const std::string device = captures_.Match(name);
    if (device.empty()) {
        return false;
    }
    const arp_announce_frame frame = BuildArpFrame(entry.mac, entry.addr);
    return capture_->SendFrame(device, WireBytes(frame));
}
