/*
 * Tests pin the byte layout of the protocol's wire formats: datagram header building and parsing,
 * message-type log names, little-endian integers inside the device record, the configuration
 * report copy, request blocks taken from the record, site-survey entry counting, the packet-info
 * sender address and an ARP announce frame. Most checks turn a record into bytes with WireBytes
 * and compare exact offsets, so any change to a struct's field order or padding shows up as a
 * wrong offset. The header helpers form a chain: BuildDatagram writes into a caller's buffer and
 * returns the length, and ParseHeader and DatagramPayload read that same span back.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the wire image of any record WireBytes accepts into a vector, so ranges can be compared
// with EXPECT_EQ and printed on mismatch.
template <class T>
Bytes BytesOf(const T& record) {
    auto s = WireBytes(record);
    return Bytes(s.begin(), s.end());
}

std::string MacText(const uint8_t* m) {
    // 18 bytes hold six two-digit hex pairs, five colons and the terminating null.
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return buf;
}

// Its six bytes appear unchanged at header offsets 8 to 13 in the expected datagram below.
constexpr std::array<uint8_t, 6> kMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

TEST(DatagramHeader, RoundTripsThroughTheWire) {
    const Bytes payload = {0xde, 0xad, 0xbe};
    std::array<uint8_t, kMaxDatagramSize> out{};
    // The header is made with a length of 0, yet BuildDatagram fills data_len from the payload, so
    // n is 16 + 3 = 19.
    const std::size_t n =
        BuildDatagram(out, MakeHeader(VALTO_APConfigRequest, kMac, 0, true), payload);
    ASSERT_EQ(n, kHeaderSize + payload.size());

    const Bytes expected = {0x88, 0x19,                          // magic 6536
                            0x00, 0x00,                          // ap_type: 0 from the PC
                            0x02, 0x00,                          // msg_type
                            0x01,                                // multicast
                            0x00,                                // reserved
                            0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e,  // target MAC, text order
                            0x03, 0x00,                          // data_len from the payload
                            0xde, 0xad, 0xbe};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expected);

    // Only the n bytes actually written are parsed, not the whole buffer, so the size check sees
    // the real datagram length.
    const std::span<const uint8_t> datagram(out.data(), n);
    const auto h = ParseHeader(datagram);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->msg_type, VALTO_APConfigRequest);
    EXPECT_EQ(h->data_len, 3);
    EXPECT_EQ(h->mcast_flag, 1);
    // The MAC comes back in the order it was given, so text order holds in both directions.
    EXPECT_EQ(MacText(h->mac), "00:1a:2b:3c:4d:5e");
    const auto p = DatagramPayload(datagram);
    EXPECT_EQ(Bytes(p.begin(), p.end()), payload);
}

TEST(DatagramHeader, DiscoveryBroadcastHasNoMacAndNoMulticastFlag) {
    std::array<uint8_t, kHeaderSize> out{};
    // With no MAC given, the six MAC bytes and the multicast byte stay zero; the empty payload
    // makes the datagram exactly fill the 16-byte buffer.
    ASSERT_EQ(BuildDatagram(out, MakeHeader(VALTO_APDiscoverRequest, 0, false), {}), kHeaderSize);
    const Bytes expected = {0x88, 0x19, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(out.begin(), out.end()), expected);
}

TEST(DatagramHeader, AcceptsOnlySixteenTo1472BytesWithTheMagic) {
    // Zero-filled datagram with only the two magic bytes set; the size guards keep sizes 0 and 1
    // from writing out of range.
    auto datagram = [](std::size_t size, uint8_t b0, uint8_t b1) {
        Bytes d(size, 0);
        if (size > 0) d[0] = b0;
        if (size > 1) d[1] = b1;
        return d;
    };
    const struct {
        const char* what;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"empty", {}, false},
        {"15 bytes", datagram(15, 0x88, 0x19), false},
        {"header only", datagram(16, 0x88, 0x19), true},
        {"largest", datagram(kMaxDatagramSize, 0x88, 0x19), true},
        {"one byte too long", datagram(kMaxDatagramSize + 1, 0x88, 0x19), false},
        {"magic byte-swapped", datagram(16, 0x19, 0x88), false},
        {"magic zero", datagram(40, 0x00, 0x00), false},
    };
    // Each case moves one thing: the 16-byte minimum, the kMaxDatagramSize maximum, or the magic;
    // the byte-swapped case fails because the magic is read low byte first.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHeader(c.bytes).has_value(), c.accepted) << c.what;
    }
}

TEST(DatagramHeader, PayloadNeverReachesPastWhatArrived) {
    // data_len claims 100 bytes, only 4 came.
    Bytes d = {0x88, 0x19, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 100, 0, 9, 8, 7, 6};
    // Offset 14 is the low byte of data_len; 20 - 16 = 4 payload bytes arrived, so the payload is
    // the smaller of data_len and what arrived.
    EXPECT_EQ(DatagramPayload(d).size(), 4u);
    // data_len shorter than what arrived: data_len wins.
    d[14] = 2;
    // With data_len 2 and 4 bytes present, the smaller value, 2, is used.
    EXPECT_EQ(DatagramPayload(d).size(), 2u);
}

TEST(DatagramHeader, BuildRefusesOversizedPayloadOrShortBuffer) {
    std::array<uint8_t, kMaxDatagramSize> out{};
    // The largest payload plus the header fills kMaxDatagramSize exactly.
    const Bytes largest(kMaxPayloadSize, 0x55);
    EXPECT_EQ(BuildDatagram(out, MakeHeader(VALTO_APIpSetRequest, 0, true), largest),
              kMaxDatagramSize);
    const Bytes too_large(kMaxPayloadSize + 1, 0x55);
    // A return of 0 means refusal, so callers must check for 0 rather than take it as a length.
    EXPECT_EQ(BuildDatagram(out, MakeHeader(VALTO_APIpSetRequest, 0, true), too_large), 0u);
    std::array<uint8_t, kHeaderSize + 1> small{};
    // A 17-byte buffer cannot hold 16 header bytes plus 2 payload bytes, so the build is refused
    // although the payload is within limits.
    EXPECT_EQ(BuildDatagram(small, MakeHeader(VALTO_APIpSetRequest, 0, true), Bytes(2, 1)), 0u);
}

TEST(MessageTypes, LogNames) {
    const struct {
        uint16_t type;
        bool sent_by_pc;
        const char* name;
    } cases[] = {
        {1, false, "VALTO_APDiscoverRequest"},
        {3, true, "VALTO_APIpSetRequest"},
        {12, false, "VALTO_APUpgradeStatus"},
        {13, true, "VALTO_APVlanSetRequest"},
        {14, false, ""},
        {15, false, "VALTO_APHeartbeat"},
        {15, true, "VALTO_APHeartbeatAck"},
        {16, true, "VALTO_APUpgradeStartRequest"},
        {19, true, "VALTO_APTdMaenRequest"},
        {0, true, ""},
        {20, false, ""},
    };
    // Names depend on direction: type 15 is the heartbeat from a device and its ack from the PC;
    // unknown types such as 0, 14 and 20 give an empty string, not a null pointer, which
    // EXPECT_STREQ would treat as different.
    for (const auto& c : cases) {
        EXPECT_STREQ(MsgTypeName(c.type, c.sent_by_pc), c.name) << c.type;
    }
}

TEST(ByteOrder, IntegersAreLittleEndianAtAnyOffset) {
    ap_info_stu r{};
    r.wpapsk_key_time = 0x12345678u;  // odd offset 255
    r.restart_time = 0xABCDu;
    r.ap_status = -2;
    // Offsets 255, 122 and 20 show the record is packed: a 32-bit field at an odd offset with no
    // padding, so reads must not assume alignment.
    const Bytes b = BytesOf(r);
    EXPECT_EQ(Bytes(b.begin() + 255, b.begin() + 259), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(Bytes(b.begin() + 122, b.begin() + 124), (Bytes{0xCD, 0xAB}));
    // -2 as a 32-bit two's complement value is FE FF FF FF, low byte first.
    EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 24), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(r.ap_status, -2);
    EXPECT_EQ(r.wpapsk_key_time, 0x12345678u);

    const uint8_t magic[] = {0x88, 0x19};
    // ReadLe16 of 88 19 gives 0x1988, which is why 19 88 is rejected above.
    EXPECT_EQ(ReadLe16(magic), kPacketMagic);
}

// Report bytes as a device puts them on the wire, filled by report offset.
Bytes SampleReport() {
    // Starting from zeros leaves every unset report field zero, both in the record after the copy
    // and in ConfigReportBytes output.
    Bytes p(kConfigReportSize, 0);
    p[0] = 2;                      // work_mode: station
    // 86400 + 61 = 86461, the up_time the next test expects.
    WriteLe32(&p[4], 86400 + 61);  // up_time
    p[8] = 1;                      // ip_mode
    const uint8_t ip[] = {192, 168, 0, 254};
    std::memcpy(&p[9], ip, 4);       // ip
    p[29] = 1;                       // ip_flag
    std::memcpy(&p[30], "Roof", 4);  // ap_name
    p[62] = 4;                       // ap_name_len
    p[106] = 149;                    // channel
    p[164] = 3;                      // secure_mode
    // Two bytes low first: 100, 0, the pair the VLAN block check looks for.
    WriteLe16(&p[734], 100);         // vlan_id
    p[742] = 1;                      // bridge_transparent
    p[754] = 1;                      // wl_dfs
    return p;
}

TEST(ConfigReport, LandsInTheRecordFromWorkModeOn) {
    ap_info_stu r;
    // Every byte is marked 0xAA, so any field CopyConfigReport leaves alone stays visibly 0xAA.
    std::memset(&r, 0xAA, sizeof r);
    std::strcpy(r.mac, "00:1a:2b:3c:4d:5e");
    r.ap_type = 15;
    r.ap_status = 10;

    const Bytes report = SampleReport();
    // The report starts at work_mode, so mac, ap_type and ap_status, which come before it in the
    // record, keep their local values.
    CopyConfigReport(r, report);

    EXPECT_STREQ(r.mac, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(r.ap_type, 15);
    EXPECT_EQ(r.ap_status, 10);
    EXPECT_EQ(r.work_mode, 2);
    EXPECT_EQ(r.up_time, 86461u);
    char ip_text[16];
    std::snprintf(ip_text, sizeof ip_text, "%d.%d.%d.%d", r.ip[0], r.ip[1], r.ip[2], r.ip[3]);
    EXPECT_STREQ(ip_text, "192.168.0.254");
    EXPECT_EQ(std::string(r.ap_name, r.ap_name_len), "Roof");
    EXPECT_EQ(r.channel, 149);
    EXPECT_EQ(r.secure_mode, 3);
    EXPECT_EQ(r.vlan_id, 100);
    EXPECT_EQ(r.bridge_transparent, 1);
    EXPECT_EQ(r.wl_dfs, 1);

    const auto back = ConfigReportBytes(r);
    // Turning the record back into report bytes must give the input exactly, proving the copy and
    // the export use the same range.
    EXPECT_EQ(Bytes(back.begin(), back.end()), report);
}

TEST(ConfigReport, ShortOrLongPayloadUsesOnlyWhatFits) {
    ap_info_stu r;
    std::memset(&r, 0xAA, sizeof r);
    Bytes report = SampleReport();
    // 30 bytes cover offsets 0 to 29, so ip at 9 to 12 arrives but ap_name_len at 62 and wl_dfs at
    // 754 do not.
    report.resize(30);  // up to ip_flag only
    CopyConfigReport(r, report);
    EXPECT_EQ(r.ip[3], 254);
    EXPECT_EQ(r.ap_name_len, 0);  // not sent: zero, not stale bytes
    EXPECT_EQ(r.wl_dfs, 0);
    EXPECT_EQ(static_cast<uint8_t>(r.mac[0]), 0xAA);  // local part untouched

    Bytes longer = SampleReport();
    // Padding with 0x77 to kMaxPayloadSize puts bytes after the report that the record has no room
    // for.
    longer.resize(kMaxPayloadSize, 0x77);
    // guard[1] sits right after guard[0], so any write past the record's end would change its
    // first byte.
    ap_info_stu guard[2];
    std::memset(guard, 0x11, sizeof guard);
    CopyConfigReport(guard[0], longer);
    EXPECT_EQ(guard[0].wl_dfs, 1);
    EXPECT_EQ(static_cast<uint8_t>(guard[1].mac[0]), 0x11);  // nothing written past the record
}

TEST(RequestBlocks, TransparentBridgeAndTdmaRequestsSetOnlyTheirByte) {
    switch_block on{};
    on.bridge_transparent = 1;
    // The switch block is 14 bytes, bridge_transparent at 0 and tdmaEn at 1; value-initialization
    // keeps the rest zero.
    Bytes expected(14, 0);
    expected[0] = 1;
    EXPECT_EQ(BytesOf(on), expected);

    switch_block tdma{};
    tdma.tdmaEn = 1;
    expected = Bytes(14, 0);
    expected[1] = 1;
    EXPECT_EQ(BytesOf(tdma), expected);
}

TEST(RequestBlocks, ExtractedBlocksCarryTheReportRanges) {
    ap_info_stu r{};
    CopyConfigReport(r, SampleReport());
    // Exporting the filled record gives the report offsets that each block is compared against.
    const auto report = ConfigReportBytes(r);

    auto ip = ExtractBlock<ip_block>(r);
    // ip_block matches report bytes 8 to 29, from ip_mode through ip_flag.
    EXPECT_EQ(BytesOf(ip), Bytes(report.begin() + 8, report.begin() + 30));
    auto sw = ExtractBlock<switch_block>(r);
    // switch_block runs from 742 to the report's end; with its 14 bytes this makes the report 756
    // bytes long.
    EXPECT_EQ(BytesOf(sw), Bytes(report.begin() + 742, report.end()));
    const auto wl = ExtractBlock<wireless_block>(r);
    // wireless_block covers report bytes 100 to 427, 328 bytes, beginning before channel at 106.
    EXPECT_EQ(BytesOf(wl), Bytes(report.begin() + 100, report.begin() + 428));

    // A VLAN request carries its flag where the record keeps a reserved byte.
    auto vlan = ExtractBlock<vlan_block>(r);
    EXPECT_EQ(vlan.vlan_id, 100);
    vlan.vlan_flag = 1;
    const Bytes vb = BytesOf(vlan);
    EXPECT_EQ(vb[8], 1);
    // vlan_id stays at block offsets 2 and 3 as 100, 0, while the flag sits at offset 8.
    EXPECT_EQ(Bytes(vb.begin() + 2, vb.begin() + 4), (Bytes{100, 0}));

    // Edits go back into the record at the same place.
    ip.ip[3] = 10;
    // StoreBlock writes back only the block's range; ap_name_len at report offset 62 lies outside
    // 8 to 29 and keeps its 4.
    StoreBlock(r, ip);
    EXPECT_EQ(r.ip[3], 10);
    EXPECT_EQ(r.ap_name_len, 4);
}

TEST(RequestBlocks, Wpa2PskBridgeOrder) {
    config_bridge b{};
    const uint8_t peer[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    b.bridge_work_mode = 2;
    std::memcpy(b.bridge_mac, peer, 6);
    b.bridge_channel = 0;
    std::memcpy(b.bridge_ssid, "Backhaul-5G", 11);
    b.bridge_ssid_len = 11;
    b.secure_mode = 3;  // WPA2-PSK
    b.wpapsk_auth_type = 0;
    std::memcpy(b.wpapsk_key_value, "secret-key", 10);
    b.wpapsk_key_value_len = 10;
    b.wpapsk_key_time = 3600;
    b.ip_settings.ip_mode = 1;
    const uint8_t ip[4] = {203, 0, 113, 7};
    std::memcpy(b.ip_settings.ip, ip, 4);

    const Bytes w = BytesOf(b);
    // The bridge order has the same 328-byte size as wireless_block.
    ASSERT_EQ(w.size(), 328u);
    EXPECT_EQ(w[0], 2);
    EXPECT_EQ(Bytes(w.begin() + 1, w.begin() + 7), Bytes(peer, peer + 6));
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 19), "Backhaul-5G");
    EXPECT_EQ(w[40], 11);  // SSID length
    EXPECT_EQ(w[41], 0);   // reserved, not the security mode
    EXPECT_EQ(w[42], 3);   // WPA2-PSK
    EXPECT_EQ(std::string(w.begin() + 44, w.begin() + 54), "secret-key");
    EXPECT_EQ(w[108], 10);
    // 3600 is 0x0E10, stored low byte first at offsets 109 to 112.
    EXPECT_EQ(Bytes(w.begin() + 109, w.begin() + 113), (Bytes{0x10, 0x0E, 0, 0}));
    // ip_settings begins at 304 with ip_mode, and the address follows at 305 to 308.
    EXPECT_EQ(w[304], 1);
    EXPECT_EQ(Bytes(w.begin() + 305, w.begin() + 309), Bytes(ip, ip + 4));
    EXPECT_EQ(w[325], 0);  // ip_flag 0 inside the bridge order
    EXPECT_EQ(w[326], 0);
}

TEST(SiteSurvey, UsesOnlyWholeEntriesThatArrived) {
    // Each entry is sizeof(config_otherwl_basic) bytes; the 3 + 31 * 44 offset in the next test
    // implies 44.
    const std::size_t entry = sizeof(config_otherwl_basic);
    const struct {
        uint8_t icount;
        std::size_t received;
        std::size_t usable;
    } cases[] = {
        {0, 3, 0},                   // empty last datagram
        {3, 3 + 3 * entry, 3},       //
        {3, 3 + 2 * entry + 10, 2},  // third entry cut short
        {5, 2, 0},                   // not even the three counters
        {40, 3 + 40 * entry, 32},    // more than the record holds
        {32, sizeof(site_survey_answer), 32},
    };
    // The usable count is the smallest of icount, the whole entries after the three counter bytes,
    // and the record's 32 slots; e.g. 3 + 2 * entry + 10 bytes gives 2, and fewer than 3 bytes
    // gives 0.
    for (const auto& c : cases) {
        site_survey_answer a{};
        a.icount = c.icount;
        EXPECT_EQ(UsableSurveyEntries(a, c.received), c.usable)
            << int(c.icount) << " / " << c.received;
    }
}

TEST(SiteSurvey, LongPayloadLoadsWithoutOverrun) {
    // 1414 bytes is 3 more than the 3 + 32 * 44 = 1411 the record holds.
    Bytes payload(1414, 0);
    payload[0] = 3;  // packet_count
    payload[1] = 2;  // packet_id
    payload[2] = 32;
    // Entry 31 starts at 3 + 31 * 44; its ssid is at offset 9 within the entry.
    payload[3 + 31 * 44 + 9] = 'Z';  // last entry's ssid
    const auto a = LoadWire<site_survey_answer>(payload);
    EXPECT_EQ(a.packet_id, 2);
    EXPECT_EQ(a.entries[31].ssid[0], 'Z');
}

TEST(PacketInfo, SenderMatchesTheSocketAddressLayout) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(kConfigPort);
    ASSERT_EQ(inet_pton(AF_INET, "198.51.100.23", &sa.sin_addr), 1);
    // from holds a raw sockaddr_in image, so the sizes must match for the memcpy below.
    static_assert(sizeof sa == sizeof(ap_packet_info{}.from));

    ap_packet_info received{};
    std::memcpy(received.from, &sa, sizeof sa);
    // SenderIp gives the address bytes in the order inet_pton stored them, and SenderPort undoes
    // htons.
    EXPECT_EQ(SenderIp(received), (std::array<uint8_t, 4>{198, 51, 100, 23}));
    EXPECT_EQ(SenderPort(received), kConfigPort);

    ap_packet_info built{};
    SetSender(built, {198, 51, 100, 23}, kConfigPort);
    // SetSender must give the same bytes as a received address, family and zeroed padding
    // included.
    EXPECT_EQ(0, std::memcmp(built.from, received.from, sizeof built.from));
}

TEST(PacketInfo, PayloadIsClampedToTheLargestPayload) {
    ap_packet_info info{};
    // A data_len of 2000 is more than kMaxPayloadSize, so the payload span is clamped to the
    // largest payload instead.
    const auto h = MakeHeader(VALTO_APConfigRequest, 2000, true);
    std::memcpy(info.packet, &h, sizeof h);
    EXPECT_EQ(PacketHeader(info).msg_type, VALTO_APConfigRequest);
    EXPECT_EQ(PacketPayload(info).size(), kMaxPayloadSize);
}

TEST(ArpFrame, NetworkOrderFields) {
    arp_announce_frame f{};
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t addr[4] = {192, 168, 1, 10};
    std::memset(f.eth_dest, 0xff, 6);
    std::memcpy(f.eth_source, mac, 6);
    // These constants are assigned directly yet appear high byte first at offsets 12 to 21, so the
    // frame stores network order, unlike the little-endian protocol records.
    f.ether_type = kEtherTypeArp;
    f.hw_type = kArpHwEthernet;
    f.proto_type = kEtherTypeIpv4;
    f.hw_len = 6;
    f.proto_len = 4;
    f.operation = kArpOpRequest;
    std::memcpy(f.sender_mac, mac, 6);
    std::memcpy(f.sender_ip, addr, 4);
    std::memset(f.target_mac, 0xff, 6);
    std::memcpy(f.target_ip, addr, 4);

    const Bytes w = BytesOf(f);
    // 60 bytes is the minimum Ethernet frame without its checksum: 42 bytes of header and ARP data
    // plus padding.
    ASSERT_EQ(w.size(), 60u);
    EXPECT_EQ(Bytes(w.begin() + 12, w.begin() + 22),
              (Bytes{0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01}));
    EXPECT_EQ(Bytes(w.begin() + 6, w.begin() + 12), Bytes(mac, mac + 6));
    EXPECT_EQ(Bytes(w.begin() + 22, w.begin() + 28), Bytes(mac, mac + 6));
    EXPECT_EQ(Bytes(w.begin() + 28, w.begin() + 32), Bytes(addr, addr + 4));
    // target_ip at 38 to 41 follows target_mac at 32 to 37.
    EXPECT_EQ(Bytes(w.begin() + 38, w.begin() + 42), Bytes(addr, addr + 4));
}

}  // namespace
