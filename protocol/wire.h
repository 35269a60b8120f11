#pragma once
// The device protocol's byte layouts: datagram header, device reports, request payloads and
// the ARP announcement frame. Every builder and parser in the program uses these records, so
// a layout lives here once.
//
// Conventions of every record below:
// - byte-packed, alignment 1, no padding; sizes and field offsets are checked at compile time
//   (WireLayout.cpp);
// - 16- and 32-bit integers are LeU16 / LeU32 / LeI32 (ByteOrder.h): little-endian bytes that
//   read and assign like plain integers (`r.up_time = 60; uint32_t t = r.up_time;`), never an
//   unaligned integer access; use `.get()` when passing one to a printf-style function;
// - IPv4 addresses are `uint8_t[4]`, first octet first; MAC addresses are `uint8_t[6]` in the
//   order of their text form;
// - a text is a `char[N]` that need not be zero-terminated, followed by its `_len` byte;
// - reserved bytes are named `reserved_<offset>` after their offset in their own record.
//
// To send a record, take WireBytes(r); to read one from a received payload, use
// LoadWire<T>(payload), which copies at most sizeof(T) bytes and zero-fills the rest.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "protocol/ByteOrder.h"

// ---------------------------------------------------------------------------------------------
// Ports, addresses and sizes.

inline constexpr uint16_t kDiscoverRecvPort = 9785;  // devices answer discovery here
inline constexpr uint16_t kDiscoverSendPort = 9786;  // discovery broadcasts go to this port
inline constexpr uint16_t kHeartbeatPort = 9787;     // heartbeats in; multicast requests out
inline constexpr uint16_t kConfigPort = 9788;        // every other device datagram
inline constexpr char kMulticastGroup[] = "239.255.255.250";
inline constexpr char kBroadcastAll[] = "255.255.255.255";

inline constexpr uint16_t kPacketMagic = 6536;  // 0x1988: bytes 0x88 0x19 on the wire
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kMaxDatagramSize = 1472;
inline constexpr std::size_t kMaxPayloadSize = kMaxDatagramSize - kHeaderSize;  // 1456

// ---------------------------------------------------------------------------------------------
// Message types. A device answers with the number of the request it answers.

enum MsgType : uint16_t {
    VALTO_APDiscoverRequest = 1,
    VALTO_APConfigRequest = 2,
    VALTO_APIpSetRequest = 3,
    VALTO_APWirelessSetRequest = 4,
    VALTO_APTimeRebootRequest = 5,
    VALTO_APSearchApRequest = 6,
    VALTO_APBridgeSetRequest = 7,
    VALTO_APNameSetRequest = 8,
    VALTO_APRebootRequest = 9,
    VALTO_APRestoreRequest = 10,
    VALTO_APUpgradeRequest = 11,
    VALTO_APUpgradeStatus = 12,
    VALTO_APVlanSetRequest = 13,
    // 14 has no name: devices may send it, it is ignored.
    VALTO_APHeartbeat = 15,     // device to PC
    VALTO_APHeartbeatAck = 15,  // the PC's acknowledgement, same number
    VALTO_APUpgradeStartRequest = 16,
    VALTO_APReleaseRequest = 17,
    VALTO_APTransparentBridgeRequest = 18,
    VALTO_APTdMaenRequest = 19,
};

inline constexpr uint16_t kMsgTypeCount = 19;  // numbers 1 to 19

// The name used in log lines, "" for 14 and for numbers outside 1 to 19. Type 15 is
// "VALTO_APHeartbeat" as received and "VALTO_APHeartbeatAck" as sent by the PC.
const char* MsgTypeName(uint16_t msg_type, bool sent_by_pc = false);

#pragma pack(push, 1)

// ---------------------------------------------------------------------------------------------
// Datagram header: 16 bytes in front of every payload.

struct datagram_header {
    LeU16 magic;         // kPacketMagic
    LeU16 ap_type;       // device to PC: its type code; PC to device: 0
    LeU16 msg_type;      // MsgType
    uint8_t mcast_flag;  // PC to device: 1 through the multicast group, 0 on discovery
    uint8_t reserved_7;
    uint8_t mac[6];  // target (PC to device, zero on discovery) or sender (device to PC)
    LeU16 data_len;  // payload bytes that follow
};

// ---------------------------------------------------------------------------------------------
// One received datagram as the receive threads queue it.
//
// `from` holds the sender's socket address exactly as recvfrom() filled a sockaddr_in
// (family in host order, port and address in network order, 8 zero bytes). It is kept as raw
// bytes so this header needs no socket headers; use SenderIp / SenderPort / SetSender.

struct ap_packet_info {
    uint8_t from[16];
    uint8_t packet[kMaxDatagramSize];  // zero-filled behind the received length
};

// ---------------------------------------------------------------------------------------------
// Short report, sent with a discovery answer (type 1) and with every heartbeat (type 15).
// Devices may send fewer than 112 bytes.

struct ap_brief_info {
    char version[32];
    uint8_t version_len;
    uint8_t work_mode;
    uint8_t mode_btn_status;
    uint8_t reserved_35;
    LeU32 up_time;
    char ap_name[32];
    uint8_t ap_name_len;
    char ssid[32];
    uint8_t ssid_len;
    uint8_t channel;
    uint8_t bridge_transparent;
    uint8_t tdmaEn;
    uint8_t reserved_109[3];
};

// A discovery answer of at most this many payload bytes carries only version and version_len.
inline constexpr std::size_t kBriefVersionOnlyLen = 33;

// ---------------------------------------------------------------------------------------------
// Device record. Bytes 0 to 23 are filled locally (MAC text, type, status); from `work_mode`
// on the record is byte for byte the configuration report (type 2) payload, so the report is
// not declared separately: it is ConfigReportBytes() of a record.

struct ap_info_stu {
    char mac[18];  // "%02x:%02x:%02x:%02x:%02x:%02x", zero-terminated
    LeU16 ap_type;
    LeI32 ap_status;  // not in the report; 10 marks a pending device
    // --- configuration report from here (report offset = record offset - 24) ---
    uint8_t work_mode;
    uint8_t mode_btn_status;
    uint8_t reserved_26[2];
    LeU32 up_time;
    // IP block: record 32 to 53
    uint8_t ip_mode;
    uint8_t ip[4];
    uint8_t ip_mask[4];
    uint8_t ip_gateway[4];
    uint8_t ip_dns1[4];
    uint8_t ip_dns2[4];
    uint8_t ip_flag;
    // device name block: record 54 to 86
    char ap_name[32];
    uint8_t ap_name_len;
    char version[32];
    uint8_t version_len;
    // scheduled-reboot block: record 120 to 123
    uint8_t restart_en;
    uint8_t restart_type;
    LeU16 restart_time;
    // wireless block: record 124 to 451
    uint8_t rf_count;
    uint8_t rf_en;
    uint8_t rf_type;
    uint8_t country_code;
    uint8_t network_mode;
    uint8_t bandwidth;
    uint8_t channel;
    uint8_t expand_channel;
    uint8_t tx_power;
    uint8_t tx_power_min;
    uint8_t tx_power_max;
    uint8_t reserved_135[11];
    uint8_t ssid_rf_type;
    uint8_t ssid_id;
    uint8_t ssid_hide;
    uint8_t ssid_mac[6];
    char ssid[32];
    uint8_t ssid_len;
    // security fields, also carried by config_bridge: record 188 to 449
    uint8_t secure_mode;
    uint8_t wpapsk_auth_type;
    char wpapsk_key_value[64];
    uint8_t wpapsk_key_value_len;
    LeU32 wpapsk_key_time;
    uint8_t wep_auth_type;
    uint8_t wep_key_index;
    uint8_t wep_key_type0;
    char wep_key_value0[26];
    uint8_t wep_key_value0_len;
    uint8_t wep_key_type1;
    char wep_key_value1[26];
    uint8_t wep_key_value1_len;
    uint8_t wep_key_type2;
    char wep_key_value2[26];
    uint8_t wep_key_value2_len;
    uint8_t wep_key_type3;
    char wep_key_value3[26];
    uint8_t wep_key_value3_len;
    uint8_t reserved_373;
    uint8_t wpa_radius_ip[4];
    LeU16 wpa_radius_port;
    uint8_t wpa_auth_type;
    char wpa_key[64];
    uint8_t wpa_key_len;
    LeU32 wpa_key_time;
    uint8_t ssid_count;
    uint8_t reserved_451;
    // bridge link, also carried by config_bridge: record 452 to 492
    uint8_t bridge_work_mode;
    uint8_t bridge_mac[6];
    uint8_t bridge_channel;
    char bridge_ssid[32];
    uint8_t bridge_ssid_len;
    uint8_t reserved_493[263];
    // VLAN block: record 756 to 765
    uint8_t vlan_en;
    uint8_t reserved_757;
    LeU16 vlan_id;
    LeU16 vlan_id_wlan;
    LeU16 vlan_id_lan;
    uint8_t reserved_764[2];
    // switch block: record 766 to 779
    uint8_t bridge_transparent;
    uint8_t tdmaEn;
    LeU16 vlan_pvid;
    LeU16 vlan_id_lan3;
    LeU16 vlan_id_lan4;
    uint8_t reserved_774[4];
    uint8_t wl_dfs;
    uint8_t reserved_779;
};

inline constexpr std::size_t kConfigReportOffset = 24;  // offsetof(ap_info_stu, work_mode)
inline constexpr std::size_t kConfigReportSize = 756;

// ---------------------------------------------------------------------------------------------
// Site survey (type 6 answer): one wireless network seen by the device, and one answer
// datagram of at most 32 of them.

struct config_otherwl_basic {
    uint8_t mac[6];
    uint8_t signal;
    uint8_t channel;
    uint8_t secure_mode;
    char ssid[32];
    uint8_t ssid_len;
    uint8_t exchannel;
    uint8_t bandwidth;
};

inline constexpr std::size_t kMaxSurveyEntries = 32;

struct site_survey_answer {
    uint8_t packet_count;  // datagrams in this survey answer
    uint8_t packet_id;     // 0-based index of this one
    uint8_t icount;        // entries in this one
    config_otherwl_basic entries[kMaxSurveyEntries];
};

// ---------------------------------------------------------------------------------------------
// Request blocks. Most are slices of ap_info_stu; kRecordOffset says where, and ExtractBlock /
// StoreBlock copy between a record and a block. Their fields are checked against the record's.

// Type 3; also bytes 304 to 325 of config_bridge.
struct ip_block {
    static constexpr std::size_t kRecordOffset = 32;
    uint8_t ip_mode;
    uint8_t ip[4];
    uint8_t ip_mask[4];
    uint8_t ip_gateway[4];
    uint8_t ip_dns1[4];
    uint8_t ip_dns2[4];
    uint8_t ip_flag;
};

// Type 5.
struct reboot_block {
    static constexpr std::size_t kRecordOffset = 120;
    uint8_t restart_en;
    uint8_t restart_type;  // day bits
    LeU16 restart_time;    // minutes after midnight
};

// Type 8.
struct name_block {
    static constexpr std::size_t kRecordOffset = 54;
    char ap_name[32];
    uint8_t ap_name_len;
};

// Type 4 (the first 328 bytes).
struct wireless_block {
    static constexpr std::size_t kRecordOffset = 124;
    uint8_t rf_count;
    uint8_t rf_en;
    uint8_t rf_type;
    uint8_t country_code;
    uint8_t network_mode;
    uint8_t bandwidth;
    uint8_t channel;
    uint8_t expand_channel;
    uint8_t tx_power;
    uint8_t tx_power_min;
    uint8_t tx_power_max;
    uint8_t reserved_11[11];
    uint8_t ssid_rf_type;
    uint8_t ssid_id;
    uint8_t ssid_hide;
    uint8_t ssid_mac[6];
    char ssid[32];
    uint8_t ssid_len;
    uint8_t secure_mode;
    uint8_t wpapsk_auth_type;
    char wpapsk_key_value[64];
    uint8_t wpapsk_key_value_len;
    LeU32 wpapsk_key_time;
    uint8_t wep_auth_type;
    uint8_t wep_key_index;
    uint8_t wep_key_type0;
    char wep_key_value0[26];
    uint8_t wep_key_value0_len;
    uint8_t wep_key_type1;
    char wep_key_value1[26];
    uint8_t wep_key_value1_len;
    uint8_t wep_key_type2;
    char wep_key_value2[26];
    uint8_t wep_key_value2_len;
    uint8_t wep_key_type3;
    char wep_key_value3[26];
    uint8_t wep_key_value3_len;
    uint8_t reserved_249;
    uint8_t wpa_radius_ip[4];
    LeU16 wpa_radius_port;
    uint8_t wpa_auth_type;
    char wpa_key[64];
    uint8_t wpa_key_len;
    LeU32 wpa_key_time;
    uint8_t ssid_count;
    uint8_t reserved_327;
};

// Type 13 (the first 10 bytes). `vlan_flag` sits where the record has a reserved byte.
struct vlan_block {
    static constexpr std::size_t kRecordOffset = 756;
    uint8_t vlan_en;
    uint8_t reserved_1;
    LeU16 vlan_id;
    LeU16 vlan_id_wlan;
    LeU16 vlan_id_lan;
    uint8_t vlan_flag;
    uint8_t reserved_9;
};

// Types 18 and 19, and the tail of the longer type 4 and type 13 requests.
struct switch_block {
    static constexpr std::size_t kRecordOffset = 766;
    uint8_t bridge_transparent;
    uint8_t tdmaEn;
    LeU16 vlan_pvid;
    LeU16 vlan_id_lan3;
    LeU16 vlan_id_lan4;
    uint8_t reserved_8[4];
    uint8_t wl_dfs;
    uint8_t reserved_13;
};

// Type 4 for the device types that take the switch block too (342 bytes).
struct wireless_switch_block {
    wireless_block wireless;
    switch_block switches;
};

// Type 13 for the device types that take the switch block too (24 bytes).
struct vlan_switch_block {
    vlan_block vlan;
    switch_block switches;
};

// Type 7: the bridge order. Bytes 0 to 40 are the record's bridge link (452 to 492), bytes 42
// to 303 its security fields (188 to 449); the wizard's security page fills bytes 0 to 303,
// its IP page `ip_settings`.
struct config_bridge {
    uint8_t bridge_work_mode;  // 2: station
    uint8_t bridge_mac[6];
    uint8_t bridge_channel;  // 0: automatic
    char bridge_ssid[32];
    uint8_t bridge_ssid_len;
    uint8_t reserved_41;
    uint8_t secure_mode;
    uint8_t wpapsk_auth_type;
    char wpapsk_key_value[64];
    uint8_t wpapsk_key_value_len;
    LeU32 wpapsk_key_time;
    uint8_t wep_auth_type;
    uint8_t wep_key_index;
    uint8_t wep_key_type0;
    char wep_key_value0[26];
    uint8_t wep_key_value0_len;
    uint8_t wep_key_type1;
    char wep_key_value1[26];
    uint8_t wep_key_value1_len;
    uint8_t wep_key_type2;
    char wep_key_value2[26];
    uint8_t wep_key_value2_len;
    uint8_t wep_key_type3;
    char wep_key_value3[26];
    uint8_t wep_key_value3_len;
    uint8_t reserved_227;
    uint8_t wpa_radius_ip[4];
    LeU16 wpa_radius_port;
    uint8_t wpa_auth_type;
    char wpa_key[64];
    uint8_t wpa_key_len;
    LeU32 wpa_key_time;
    ip_block ip_settings;  // ip_flag 0 here
    uint8_t reserved_326;  // no value of its own is sent here: 0
    uint8_t reserved_327;
};

inline constexpr std::size_t kBridgeSecurityBlockSize = 304;  // bytes 0 to 303
// Where the bridge order's link (bytes 0 to 40) and security fields (42 to 303) sit in the
// record: record 452 to 492, and record 188 to 449 (122 bytes before their report offset).
inline constexpr std::size_t kBridgeLinkRecordOffset = 452;
inline constexpr std::size_t kBridgeSecurityRecordOffset = 188 - 42;

// Type 11. A one-byte length, so a name longer than 255 bytes cannot be ordered.
struct upgrade_order {
    char file_name[260];  // without folder, zero-filled
    uint8_t file_name_len;
    uint8_t reserved_261[3];
    LeU32 file_size;  // 0 when the file cannot be opened
};

// ---------------------------------------------------------------------------------------------
// ARP announcement: a broadcast ARP request for the PC's own address (network byte order).

struct arp_announce_frame {
    uint8_t eth_dest[6];    // ff:ff:ff:ff:ff:ff
    uint8_t eth_source[6];  // adapter MAC
    BeU16 ether_type;       // 0x0806
    BeU16 hw_type;          // 1, Ethernet
    BeU16 proto_type;       // 0x0800, IPv4
    uint8_t hw_len;         // 6
    uint8_t proto_len;      // 4
    BeU16 operation;        // 1, request
    uint8_t sender_mac[6];  // adapter MAC
    uint8_t sender_ip[4];   // local address
    uint8_t target_mac[6];  // ff:ff:ff:ff:ff:ff
    uint8_t target_ip[4];   // local address again
    uint8_t padding[18];    // zero
};

#pragma pack(pop)

inline constexpr uint16_t kEtherTypeArp = 0x0806;
inline constexpr uint16_t kEtherTypeIpv4 = 0x0800;
inline constexpr uint16_t kArpHwEthernet = 1;
inline constexpr uint16_t kArpOpRequest = 1;
inline constexpr std::size_t kArpFrameSize = 60;

// ---------------------------------------------------------------------------------------------
// Helpers over records and datagrams. All are pure functions over bytes.

// A record's bytes as they go on the wire.
template <class T>
std::span<const uint8_t, sizeof(T)> WireBytes(const T& record) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 1);
    return std::span<const uint8_t, sizeof(T)>(reinterpret_cast<const uint8_t*>(&record),
                                               sizeof(T));
}

template <class T>
std::span<uint8_t, sizeof(T)> WireBytes(T& record) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 1);
    return std::span<uint8_t, sizeof(T)>(reinterpret_cast<uint8_t*>(&record), sizeof(T));
}

// A record from received bytes: at most sizeof(T) bytes are used, missing ones read as zero.
template <class T>
T LoadWire(std::span<const uint8_t> bytes) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 1);
    T record{};
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(T)));
    return record;
}

// The configuration report part of a record (756 bytes from `work_mode` on).
std::span<const uint8_t, kConfigReportSize> ConfigReportBytes(const ap_info_stu& record);
std::span<uint8_t, kConfigReportSize> ConfigReportBytes(ap_info_stu& record);

// Copies a received configuration report into the record from `work_mode` on: at most 756
// bytes; report bytes that did not arrive are zeroed. Bytes 0 to 23 are left alone.
void CopyConfigReport(ap_info_stu& record, std::span<const uint8_t> payload);

// Copies a request block out of, or back into, its place in a record.
template <class Block>
Block ExtractBlock(const ap_info_stu& record) {
    static_assert(Block::kRecordOffset + sizeof(Block) <= sizeof(ap_info_stu));
    Block block;
    std::memcpy(&block, WireBytes(record).data() + Block::kRecordOffset, sizeof(Block));
    return block;
}

template <class Block>
void StoreBlock(ap_info_stu& record, const Block& block) {
    static_assert(Block::kRecordOffset + sizeof(Block) <= sizeof(ap_info_stu));
    std::memcpy(WireBytes(record).data() + Block::kRecordOffset, &block, sizeof(Block));
}

// Survey entries actually present in an answer of `received` payload bytes: icount, but no
// more than 32 and no more than the whole entries that arrived.
std::size_t UsableSurveyEntries(const site_survey_answer& answer, std::size_t received);

// A header for the PC to send: magic, msg_type, mac (zero when none is given), data_len,
// mcast_flag; ap_type and reserved zero.
datagram_header MakeHeader(uint16_t msg_type, std::span<const uint8_t, 6> mac, uint16_t data_len,
                           bool mcast);
datagram_header MakeHeader(uint16_t msg_type, uint16_t data_len, bool mcast);

// Writes header and payload into `out`, setting data_len to the payload's size. Returns the
// datagram length, or 0 when the payload exceeds 1456 bytes or `out` is too small.
std::size_t BuildDatagram(std::span<uint8_t> out, datagram_header header,
                          std::span<const uint8_t> payload);

// The header of an acceptable datagram: 16 to 1472 bytes and the right magic. Anything else
// gives nullopt (and is dropped without a log line by the receivers).
std::optional<datagram_header> ParseHeader(std::span<const uint8_t> datagram);

// The payload of an accepted datagram: data_len bytes after the header, but never more than
// actually arrived.
std::span<const uint8_t> DatagramPayload(std::span<const uint8_t> datagram);

// Queued packets: header and payload (data_len clamped to 1456; bytes behind the received
// length read as zero), sender address.
datagram_header PacketHeader(const ap_packet_info& info);
std::span<const uint8_t> PacketPayload(const ap_packet_info& info);
std::array<uint8_t, 4> SenderIp(const ap_packet_info& info);
uint16_t SenderPort(const ap_packet_info& info);
void SetSender(ap_packet_info& info, std::array<uint8_t, 4> ip, uint16_t port);
