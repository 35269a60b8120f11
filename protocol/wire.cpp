/*
 * Implements the byte-level helpers over the protocol records: log names for message types, the
 * configuration-report slice of a device record, counting usable site-survey entries, building and
 * checking datagrams, and reading headers, payloads and sender addresses from queued packets. A
 * sender fills a header with MakeHeader and passes it to BuildDatagram. A receiver checks bytes
 * with ParseHeader before taking DatagramPayload. Queued packets depend on the zero-filled tail of
 * ap_packet_info.packet.
 */
#include "protocol/wire.h"

namespace {

// Family word of a sockaddr_in as Linux lays it out (host order); AF_INET is 2.
constexpr uint16_t kAfInet = 2;

}  // namespace

// Type 15 is used in both directions, so sent_by_pc chooses the heartbeat or acknowledgement name.
const char* MsgTypeName(uint16_t msg_type, bool sent_by_pc) {
    switch (msg_type) {
        case VALTO_APDiscoverRequest:
            return "VALTO_APDiscoverRequest";
        case VALTO_APConfigRequest:
            return "VALTO_APConfigRequest";
        case VALTO_APIpSetRequest:
            return "VALTO_APIpSetRequest";
        case VALTO_APWirelessSetRequest:
            return "VALTO_APWirelessSetRequest";
        case VALTO_APTimeRebootRequest:
            return "VALTO_APTimeRebootRequest";
        case VALTO_APSearchApRequest:
            return "VALTO_APSearchApRequest";
        case VALTO_APBridgeSetRequest:
            return "VALTO_APBridgeSetRequest";
        case VALTO_APNameSetRequest:
            return "VALTO_APNameSetRequest";
        case VALTO_APRebootRequest:
            return "VALTO_APRebootRequest";
        case VALTO_APRestoreRequest:
            return "VALTO_APRestoreRequest";
        case VALTO_APUpgradeRequest:
            return "VALTO_APUpgradeRequest";
        case VALTO_APUpgradeStatus:
            return "VALTO_APUpgradeStatus";
        case VALTO_APVlanSetRequest:
            return "VALTO_APVlanSetRequest";
        case VALTO_APHeartbeat:
            return sent_by_pc ? "VALTO_APHeartbeatAck" : "VALTO_APHeartbeat";
        case VALTO_APUpgradeStartRequest:
            return "VALTO_APUpgradeStartRequest";
        case VALTO_APReleaseRequest:
            return "VALTO_APReleaseRequest";
        case VALTO_APTransparentBridgeRequest:
            return "VALTO_APTransparentBridgeRequest";
        case VALTO_APTdMaenRequest:
            return "VALTO_APTdMaenRequest";
        default:
            return "";
    }
}

std::span<const uint8_t, kConfigReportSize> ConfigReportBytes(const ap_info_stu& record) {
    return WireBytes(record).subspan<kConfigReportOffset, kConfigReportSize>();
}

std::span<uint8_t, kConfigReportSize> ConfigReportBytes(ap_info_stu& record) {
    return WireBytes(record).subspan<kConfigReportOffset, kConfigReportSize>();
}

// A short report is zero-padded: a 700-byte payload copies 700 bytes and zeroes the last 56, so no
// bytes remain from an earlier report.
void CopyConfigReport(ap_info_stu& record, std::span<const uint8_t> payload) {
    auto report = ConfigReportBytes(record);
    const std::size_t n = std::min(payload.size(), report.size());
    std::memcpy(report.data(), payload.data(), n);
    std::memset(report.data() + n, 0, report.size() - n);
}

std::size_t UsableSurveyEntries(const site_survey_answer& answer, std::size_t received) {
    // The three count bytes come before the entries, so kHead is 3 and each entry takes 44 bytes.
    constexpr std::size_t kHead = offsetof(site_survey_answer, entries);
    const std::size_t whole =
        received > kHead ? (received - kHead) / sizeof(config_otherwl_basic) : 0;
    return std::min({static_cast<std::size_t>(answer.icount), kMaxSurveyEntries, whole});
}

datagram_header MakeHeader(uint16_t msg_type, std::span<const uint8_t, 6> mac, uint16_t data_len,
                           bool mcast) {
    // The other overload sets magic, type, length and flag, then this one copies the six target
    // MAC bytes over the zero MAC.
    datagram_header h = MakeHeader(msg_type, data_len, mcast);
    std::memcpy(h.mac, mac.data(), sizeof h.mac);
    return h;
}

datagram_header MakeHeader(uint16_t msg_type, uint16_t data_len, bool mcast) {
    // Value-initialised, so ap_type, reserved_7 and mac start at zero.
    datagram_header h{};
    h.magic = kPacketMagic;
    h.msg_type = msg_type;
    h.mcast_flag = mcast ? 1 : 0;
    h.data_len = data_len;
    return h;
}

std::size_t BuildDatagram(std::span<uint8_t> out, datagram_header header,
                          std::span<const uint8_t> payload) {
    const std::size_t total = kHeaderSize + payload.size();
    // The payload limit is checked first, so the uint16_t cast below cannot truncate: 1456 fits.
    if (payload.size() > kMaxPayloadSize || out.size() < total) {
        return 0;
    }
    // The caller's data_len is overwritten, so the header always matches the bytes actually
    // copied.
    header.data_len = static_cast<uint16_t>(payload.size());
    std::memcpy(out.data(), &header, kHeaderSize);
    if (!payload.empty()) {
        std::memcpy(out.data() + kHeaderSize, payload.data(), payload.size());
    }
    return total;
}

std::optional<datagram_header> ParseHeader(std::span<const uint8_t> datagram) {
    if (datagram.size() < kHeaderSize || datagram.size() > kMaxDatagramSize) {
        return std::nullopt;
    }
    // At least 16 bytes are present here, so every header field comes from the datagram and none
    // is zero-filled.
    auto h = LoadWire<datagram_header>(datagram);
    if (h.magic != kPacketMagic) {
        return std::nullopt;
    }
    return h;
}

std::span<const uint8_t> DatagramPayload(std::span<const uint8_t> datagram) {
    if (datagram.size() < kHeaderSize) {
        return {};
    }
    const auto h = LoadWire<datagram_header>(datagram);
    // The magic is not checked. A 40-byte datagram that claims data_len 100 yields only 24 payload
    // bytes.
    const std::size_t n = std::min<std::size_t>(h.data_len, datagram.size() - kHeaderSize);
    return datagram.subspan(kHeaderSize, n);
}

datagram_header PacketHeader(const ap_packet_info& info) {
    return LoadWire<datagram_header>(info.packet);
}

std::span<const uint8_t> PacketPayload(const ap_packet_info& info) {
    // A 16-byte header plus 1456 bytes ends exactly at the 1472-byte array. Any bytes past the
    // received length read as zero.
    const std::size_t n = std::min<std::size_t>(PacketHeader(info).data_len, kMaxPayloadSize);
    return std::span<const uint8_t>(info.packet + kHeaderSize, n);
}

std::array<uint8_t, 4> SenderIp(const ap_packet_info& info) {
    // Bytes 4 to 7 hold sin_addr in network order, first octet first.
    return {info.from[4], info.from[5], info.from[6], info.from[7]};
}

uint16_t SenderPort(const ap_packet_info& info) { return ReadBe16(info.from + 2); }

void SetSender(ap_packet_info& info, std::array<uint8_t, 4> ip, uint16_t port) {
    // Zeroing first clears the eight trailing sockaddr_in bytes. The family is then copied in host
    // order, and the port is written big-endian.
    std::memset(info.from, 0, sizeof info.from);
    std::memcpy(info.from, &kAfInet, sizeof kAfInet);
    WriteBe16(info.from + 2, port);
    std::memcpy(info.from + 4, ip.data(), ip.size());
}
