// Handlers and table operations driven with queued records; what they send is captured by
// the fake sender, what they store is read back from an in-memory store.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "common/DeviceText.h"
#include "common/TextCodec.h"
#include "tests/engine/EngineTestUtil.h"

using namespace enginetest;

namespace {

// The MAC that most tests use; the engine echoes its text in sent datagrams and table entries,
// where the tests compare it.
constexpr char kMac[] = "00:1a:2b:3c:4d:5e";
constexpr char kIp[] = "198.51.100.20";
// A one-byte payload holding 0, for answers whose first byte must be present and read as 0, as in
// the reboot answers below.
constexpr uint8_t kZeroByte[1] = {0};
const std::span<const uint8_t> kZero(kZeroByte, 1);

// Reduces the captured datagrams to their message types in send order, so one comparison checks
// the exact sequence.
std::vector<uint16_t> Types(const std::vector<Sent>& sent) {
    std::vector<uint16_t> t;
    for (const Sent& s : sent) t.push_back(s.type());
    return t;
}

}  // namespace

using EngineDiscovery = EngineFixture;

TEST_F(EngineDiscovery, AnswerCreatesPendingEntryAcksAndAsksForConfiguration) {
    const ap_brief_info b = Brief("V2.1", 77, "Roof", "net");
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, WireBytes(b)));
    const auto sent = sender_.Take();
    // The order matters: the acknowledgement goes out before the configuration request.
    ASSERT_EQ(Types(sent), (std::vector<uint16_t>{1, 2}));
    for (const Sent& s : sent) {
        EXPECT_EQ(s.mac(), kMac);
        EXPECT_EQ(s.header().mcast_flag, 1);
        EXPECT_EQ(s.dest_ip, "239.255.255.250");
    }
    EXPECT_EQ(engine_->GetRetransmissionCount(), 1u);  // only the configuration request
    // Find reads the engine's table by MAC; a null result means no entry was created.
    const manage_ap_info* ap = Find(kMac);
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->state, kApStatePending);
    // A fresh entry starts with life 3, the same value that a renewing answer restores in
    // ReportedDeviceAnsweringAgain.
    EXPECT_EQ(ap->life, 3);
    EXPECT_EQ(ap->ip, kIp);
    EXPECT_EQ(ap->ap_type, 14);
    EXPECT_EQ(ap->up_time, 77u);
    EXPECT_EQ(std::string(ap->ap_name, ap->ap_name_len), "Roof");
    EXPECT_EQ(ap->channel, 36);
}

// Only the first kBriefVersionOnlyLen bytes of the brief are sent, so the version is read and
// every later field stays zero or empty.
TEST_F(EngineDiscovery, ShortAnswerTakesOnlyTheVersion) {
    const ap_brief_info b = Brief("V2.1", 77, "Roof");
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac,
                                               WireBytes(b).subspan(0, kBriefVersionOnlyLen)));
    const manage_ap_info* ap = Find(kMac);
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(std::string(ap->version, ap->version_len), "V2.1");
    EXPECT_EQ(ap->up_time, 0u);
    EXPECT_EQ(ap->ap_name_len, 0);
}

TEST_F(EngineDiscovery, ConvertedNameAndSsidGetTheirConvertedLength) {
    // A name whose last character was cut after two of its three UTF-8 bytes, and a Latin-1
    // SSID: both come out as valid local text with the length that text has.
    ap_brief_info b = Brief("V1", 1);
    const std::string name = "\xe5\xb1\x8b\xe9\xa1";  // one whole character, one cut
    std::memcpy(b.ap_name, name.data(), name.size());
    b.ap_name_len = static_cast<uint8_t>(name.size());
    b.ssid[0] = static_cast<char>(0xe9);  // not UTF-8 here
    b.ssid[1] = 'a';
    b.ssid_len = 2;
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, WireBytes(b)));
    const manage_ap_info* ap = Find(kMac);
    ASSERT_NE(ap, nullptr);
    // The cut two-byte tail is dropped, not replaced, so one whole three-byte character remains
    // and ap_name_len is 3 instead of the 5 that arrived.
    EXPECT_EQ(std::string(ap->ap_name, ap->ap_name_len), "\xe5\xb1\x8b");
    const std::string ssid(ap->ssid, ap->ssid_len);
    EXPECT_TRUE(IsValidUtf8(ssid)) << ssid;
    // The stray byte becomes a three-byte U+FFFD and 'a' stays, so ssid_len is 4 although only 2
    // bytes arrived.
    EXPECT_EQ(ssid,
              "\xef\xbf\xbd"
              "a");  // U+FFFD for the stray byte
}

// An all-zero MAC gets the acknowledgement but no table entry and no configuration request, so
// only type 1 is sent.
TEST_F(EngineDiscovery, ZeroMacCreatesNoEntryButIsAcknowledged) {
    engine_->ManageDiscoverPacket(
        DevicePacket(kIp, VALTO_APDiscoverRequest, "00:00:00:00:00:00", {}));
    EXPECT_TRUE(engine_->GetManageApSnapshot().empty());
    EXPECT_EQ(Types(sender_.Take()), (std::vector<uint16_t>{1}));
}

TEST_F(EngineDiscovery, ReportedDeviceAnsweringAgain) {
    // Learn leaves the device reported with life 3. One heartbeat pass lowers life to 2, so the
    // renewal by the answer can be seen.
    Learn(kIp, kMac);
    // Same address: life renewed, acknowledged, no new configuration request.
    engine_->CheckManageApHeartbeat();
    ASSERT_EQ(Find(kMac)->life, 2);
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, {}));
    EXPECT_EQ(Types(sender_.Take()), (std::vector<uint16_t>{1}));
    EXPECT_EQ(Find(kMac)->life, 3);
    // Another address: acknowledged and asked again; the report then moves the entry.
    engine_->ManageDiscoverPacket(DevicePacket("198.51.100.21", VALTO_APDiscoverRequest, kMac, {}));
    const auto sent = sender_.Take();
    EXPECT_EQ(Types(sent), (std::vector<uint16_t>{1, 2}));
    // The answer alone does not move the entry; only the report that follows switches ip to the
    // new address.
    EXPECT_EQ(Find(kMac)->ip, kIp);
    engine_->ManageConfigPacket(
        DevicePacket("198.51.100.21", VALTO_APConfigRequest, kMac, Report("198.51.100.21")));
    EXPECT_EQ(Find(kMac)->ip, "198.51.100.21");
}

// A device that reported "Upgrade success" runs new firmware when it answers again: it is asked
// for its configuration, so the list shows the new version without dropping the device first.
TEST_F(EngineDiscovery, DeviceComingBackAfterFlashingIsAskedForItsConfiguration) {
    Learn(kIp, kMac);
    const uint8_t success[] = {2};
    // Upgrade status byte 2 is the success case; in StatusAnswersTable it leads to status 8.
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APUpgradeStatus, kMac, success));
    // Discard what the status answer sent, so the next Take holds only the discovery response.
    sender_.Take();
    const ap_brief_info flashed = Brief("V2.0", 3);
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, WireBytes(flashed)));
    // Even though the device is already reported, the success status makes its next answer draw a
    // configuration request, as a new device's would.
    EXPECT_EQ(Types(sender_.Take()), (std::vector<uint16_t>{1, 2}));
    // The new report ends the asking; the store has the new version.
    auto report = Report(kIp);
    // Report builds the bytes of ap_info_stu from kConfigReportOffset on, so a field's place in
    // the buffer is its offsetof minus that offset.
    std::memcpy(report.data() + offsetof(ap_info_stu, version) - kConfigReportOffset, "V2.0", 4);
    report[offsetof(ap_info_stu, version_len) - kConfigReportOffset] = 4;
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APConfigRequest, kMac, report));
    sender_.Take();
    ap_info_stu stored{};
    store_.GetApInfo(kMac, stored);
    EXPECT_EQ(std::string(stored.version, stored.version_len), "V2.0");
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, WireBytes(flashed)));
    // After the report, another answer with the same brief gets only the acknowledgement, so the
    // asking after an upgrade happens once.
    EXPECT_EQ(Types(sender_.Take()), (std::vector<uint16_t>{1}));
}

TEST_F(EngineDiscovery, ReportMarksReportedAndStoresOnline) {
    const ap_brief_info b = Brief("V1.0", 5);
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, WireBytes(b)));
    // The configuration request caused by the discovery answer is the one registration, and the
    // report below must remove it.
    ASSERT_EQ(engine_->GetRetransmissionCount(), 1u);
    // The report carries its own address, a name cut inside its last character and an uptime. The
    // entry's ip comes from the report, not from the sender kIp.
    auto report = Report("192.168.0.254", "\xe5\xb1\x8b\xe9\xa1", 4242);
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APConfigRequest, kMac, report));
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);  // the answer ends the resending
    const manage_ap_info* ap = Find(kMac);
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->state, kApStateReported);
    EXPECT_EQ(ap->ip, "192.168.0.254");
    EXPECT_EQ(ap->up_time, 4242u);
    EXPECT_EQ(std::string(ap->version, ap->version_len), "V1.0");
    EXPECT_EQ(ap->bridge_transparent, 1);
    EXPECT_EQ(ap->tdmaEn, 1);

    // Status 1 marks a stored online device; a MAC with no stored row reads as 0, as in
    // ReportRefusals and the ageing test.
    EXPECT_EQ(store_.GetApStatus(kMac), 1);
    ap_info_stu stored{};
    store_.GetApInfo(kMac, stored);
    EXPECT_EQ(IpBytesToText(stored.ip), "192.168.0.254");
    EXPECT_EQ(stored.ap_type, 14);
    // The store receives the same converted name as the table: the cut tail dropped, three bytes
    // left.
    EXPECT_EQ(std::string(stored.ap_name, stored.ap_name_len), "\xe5\xb1\x8b");
}

TEST_F(EngineDiscovery, ReportRefusals) {
    Learn("198.51.100.30", "02:00:00:00:00:30");
    // A MAC not in the table.
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APConfigRequest, kMac, Report(kIp)));
    // Without a table entry the report is refused and no store row appears.
    EXPECT_EQ(store_.GetApStatus(kMac), 0);
    // An address in use by another reported device: both entries stay as they were.
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, {}));
    engine_->ManageConfigPacket(
        DevicePacket(kIp, VALTO_APConfigRequest, kMac, Report("198.51.100.30")));
    // The claiming device stays pending at its sender address, and the holder keeps its address;
    // no store row is written for the refused device.
    EXPECT_EQ(Find(kMac)->state, kApStatePending);
    EXPECT_EQ(Find(kMac)->ip, kIp);
    EXPECT_EQ(Find("02:00:00:00:00:30")->ip, "198.51.100.30");
    EXPECT_EQ(store_.GetApStatus(kMac), 0);
}

// The address check of a report follows the devices: moved by a heartbeat or an IP-set
// answer, and after entries before them in the table were removed.
TEST_F(EngineDiscovery, AddressInUseFollowsMovesAndRemovals) {
    // Five MACs. d is discovered first and never reported, so it stays at the head of the table
    // until DeletePendingManageAp removes it.
    const std::string a = "02:00:00:00:00:0a", b = "02:00:00:00:00:0b",
                      c = "02:00:00:00:00:0c", d = "02:00:00:00:00:0d",
                      e = "02:00:00:00:00:0e";
    // Answers from `from` and reports `reported`: true when the report was taken.
    auto report = [&](const std::string& mac, const std::string& from,
                      const std::string& reported) {
        engine_->ManageDiscoverPacket(DevicePacket(from, VALTO_APDiscoverRequest, mac, {}));
        engine_->ManageConfigPacket(
            DevicePacket(from, VALTO_APConfigRequest, mac, Report(reported)));
        const manage_ap_info* ap = Find(mac);
        return ap != nullptr && ap->state == kApStateReported && ap->ip == reported;
    };
    // Stays pending, first in the table.
    engine_->ManageDiscoverPacket(DevicePacket("198.51.100.60", VALTO_APDiscoverRequest, d, {}));
    Learn("198.51.100.30", a);
    // b claims a's address and is refused while a holds it.
    EXPECT_FALSE(report(b, kIp, "198.51.100.30"));
    // a's heartbeat from .31 moves its entry there, which frees .30 for b.
    engine_->ManageHeartbeatPacket(DevicePacket("198.51.100.31", VALTO_APHeartbeat, a, {}));
    EXPECT_TRUE(report(b, kIp, "198.51.100.30")) << "a moved away by its heartbeat";
    // c now claims .31, which a holds after its move, and is refused.
    EXPECT_FALSE(report(c, "198.51.100.50", "198.51.100.31"));
    // UpdateManageApIp records .40 as the announced address; the IP-set answer from the old
    // address then switches a to it.
    engine_->UpdateManageApIp(a, "198.51.100.31", "198.51.100.40");
    engine_->ManageConfigPacket(DevicePacket("198.51.100.31", VALTO_APIpSetRequest, a, {}));
    ASSERT_EQ(Find(a)->ip, "198.51.100.40");
    EXPECT_TRUE(report(c, "198.51.100.50", "198.51.100.31")) << "a moved away by IP-set";
    engine_->DeletePendingManageAp();  // d goes: every entry after it moves up one place
    ASSERT_EQ(Find(d), nullptr);
    // With d gone, every entry has shifted, yet each held address (a at .40, b at .30, c at .31)
    // must still be found, so e is refused for each one.
    for (const char* held : {"198.51.100.40", "198.51.100.30", "198.51.100.31"})
        EXPECT_FALSE(report(e, "198.51.100.51", held)) << held;
    EXPECT_TRUE(report(e, "198.51.100.51", "198.51.100.52"));
    // Once e holds .52, the device a is refused it too; a device that claims its own current
    // address is accepted.
    EXPECT_FALSE(report(a, "198.51.100.40", "198.51.100.52")) << "now e's";
    EXPECT_TRUE(report(a, "198.51.100.40", "198.51.100.40")) << "its own address";
}

TEST_F(EngineDiscovery, StatusAnswersTable) {
    Learn(kIp, kMac);
    struct Case {
        uint16_t type;
        std::vector<uint8_t> payload;
        int status;  // expected after the answer
    };
    const Case cases[] = {
        {VALTO_APRebootRequest, {}, 4},        // empty payload reads as 0: accepted
        {VALTO_APBridgeSetRequest, {0}, 2},    // bridge success
        {VALTO_APBridgeSetRequest, {5}, 3},    // bridge fail
        {VALTO_APRestoreRequest, {0}, 5},      // resetting
        {VALTO_APRestoreRequest, {1}, 5},      // refused: unchanged
        {VALTO_APUpgradeStatus, {0}, 6},       // upgrade wait
        {VALTO_APUpgradeStartRequest, {}, 7},  // 6 -> upgrading
        {VALTO_APUpgradeStatus, {2}, 8},       // success
        {VALTO_APUpgradeStartRequest, {}, 8},  // not waiting: unchanged
        {VALTO_APUpgradeStatus, {1}, 9},       // fail
        {VALTO_APVlanSetRequest, {0}, 4},      // restarting
        {14, {0}, 4},                          // ignored type
        {VALTO_APDiscoverRequest, {0}, 4},     // type 1 on this socket: nothing
    };
    // The cases run in order on one entry, so each expected status also depends on the cases
    // before it. For example, the upgrade-start case moves status 6 to 7 only because the previous
    // answer left 6.
    for (const Case& c : cases) {
        engine_->ManageConfigPacket(DevicePacket(kIp, c.type, kMac, c.payload));
        EXPECT_EQ(store_.GetApStatus(kMac), c.status) << "type " << c.type;
    }
}

TEST_F(EngineDiscovery, IpSetAnswerSwitchesToTheAnnouncedAddress) {
    Learn(kIp, kMac);
    engine_->UpdateManageApIp(kMac, "198.51.100.99", "198.51.100.50");  // wrong old ip: nothing
    EXPECT_TRUE(Find(kMac)->new_ip.empty());
    engine_->UpdateManageApIp(kMac, kIp, "198.51.100.50");
    EXPECT_EQ(Find(kMac)->new_ip, "198.51.100.50");
    // The answer comes from the old address and switches the entry.
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APIpSetRequest, kMac, {}));
    EXPECT_EQ(Find(kMac)->ip, "198.51.100.50");
    EXPECT_TRUE(Find(kMac)->new_ip.empty());
    // Same address announced: new_ip stays empty and the answer changes nothing.
    engine_->UpdateManageApIp(kMac, "198.51.100.50", "198.51.100.50");
    engine_->ManageConfigPacket(DevicePacket("198.51.100.50", VALTO_APIpSetRequest, kMac, {}));
    EXPECT_EQ(Find(kMac)->ip, "198.51.100.50");
}

TEST_F(EngineDiscovery, SurveyCompletesWithTheLastDatagramInAnyOrder) {
    // Builds a survey answer: a three-byte head of datagram count, this datagram's id and a
    // claimed entry count, then entries_sent entries. Each entry's mac[5] is id*40+i, so entries
    // from different datagrams here get different MACs.
    auto survey = [&](uint8_t count, uint8_t id, uint8_t icount, std::size_t entries_sent) {
        std::vector<uint8_t> p = {count, id, icount};
        for (std::size_t i = 0; i < entries_sent; ++i) {
            config_otherwl_basic e{};
            e.mac[0] = 2;
            e.mac[5] = static_cast<uint8_t>(id * 40 + i);
            std::memcpy(e.ssid, "net", 3);
            e.ssid_len = 3;
            const auto b = WireBytes(e);
            p.insert(p.end(), b.begin(), b.end());
        }
        engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APSearchApRequest, kMac, p));
    };
    engine_->search_ap_done = false;
    survey(3, 2, 1, 1);  // the last one first
    // id 2 of count 3 is the last datagram, so the flag is set even though ids 0 and 1 have not
    // arrived.
    EXPECT_TRUE(engine_->search_ap_done);
    engine_->search_ap_done = false;
    survey(3, 0, 40, 2);  // icount 40 with two entries present: two stored
    survey(3, 1, 0, 0);
    // id 1 is not the last of three, so the survey stays open.
    EXPECT_FALSE(engine_->search_ap_done);
    std::vector<config_otherwl_basic> rows;
    // Three rows: the one entry from id 2 plus the two actually present in id 0, and none for the
    // 38 that id 0 claimed but did not carry.
    ASSERT_TRUE(store_.GetOtherApList(0, true, rows));
    EXPECT_EQ(rows.size(), 3u);
    survey(1, 0, 0, 0);  // icount 0, the only (last) datagram
    EXPECT_TRUE(engine_->search_ap_done);

    // Sending a survey request clears the flag; it is never registered for resending.
    EXPECT_TRUE(engine_->SendPacketMutilcast(kIp, VALTO_APSearchApRequest, nullptr, 0, kMac, true));
    EXPECT_FALSE(engine_->search_ap_done);
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
}

TEST_F(EngineDiscovery, SearchStartReleasesForgetsAndPurges) {
    // One reported device from Learn and one pending device from a bare discovery answer. Their
    // sends are discarded so that the release below is counted alone.
    Learn(kIp, kMac);
    engine_->ManageDiscoverPacket(
        DevicePacket("198.51.100.31", VALTO_APDiscoverRequest, "02:00:00:00:00:31", {}));
    sender_.Take();
    // A stored device the table no longer knows.
    ap_info_stu ghost{};
    // A store row for a MAC the table never had, which DeleteUnmanagedApInfo must remove.
    std::snprintf(ghost.mac, sizeof ghost.mac, "02:00:00:00:00:99");
    store_.UpdateApInfo(ghost);

    engine_->ReleasePendingManageAp();
    const auto sent = sender_.Take();
    // Only the pending device gets a release request; the reported one is left alone.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type(), VALTO_APReleaseRequest);
    EXPECT_EQ(sent[0].mac(), "02:00:00:00:00:31");

    engine_->DeletePendingManageAp();
    // Deleting the pending entries leaves only the reported one.
    EXPECT_EQ(engine_->GetManageApSnapshot().size(), 1u);
    engine_->DeleteUnmanagedApInfo();
    std::vector<std::string> macs;
    store_.GetApMacList(macs);
    // The purge keeps only store rows whose MAC is in the table, so the ghost row goes and kMac
    // remains.
    EXPECT_EQ(macs, (std::vector<std::string>{kMac}));
    // The entry that stayed is still reachable by MAC.
    engine_->ManageHeartbeatPacket(DevicePacket(kIp, VALTO_APHeartbeat, kMac, {}));
    EXPECT_EQ(sender_.Take().size(), 1u);
}

TEST_F(EngineDiscovery, PendingListLimitAndFilter) {
    // Ten pending devices at .40 to .49 with MACs ending 00 to 09. Only the seventh (i == 6) has a
    // version containing SPECIAL, followed by a newline and a second line.
    for (int i = 0; i < 10; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02x", i);
        const std::string version = i == 6 ? "SPECIAL\nsecond line" : "V1";
        const ap_brief_info b = Brief(version, 1, "n");
        engine_->ManageDiscoverPacket(DevicePacket("198.51.100." + std::to_string(40 + i),
                                                   VALTO_APDiscoverRequest, mac, WireBytes(b)));
    }
    std::vector<ap_info_stu> list;
    // The limit counts entries examined, not matches. With 5, only the first five are looked at,
    // so the match at index 6 is missed.
    engine_->GetPendingManageApList(list, 5, "SPECIAL");
    EXPECT_TRUE(list.empty());  // the seventh is beyond the limit
    engine_->GetPendingManageApList(list, 10, "SPECIAL");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].mac, "02:00:00:00:00:06");
    // Entries in this list carry ap_status 10, and the version keeps only the text before the
    // newline.
    EXPECT_EQ(list[0].ap_status, 10);
    EXPECT_EQ(std::string(list[0].version, list[0].version_len), "SPECIAL");
    EXPECT_EQ(IpBytesToText(list[0].ip), "198.51.100.46");
    engine_->GetPendingManageApList(list, 100, "198.51.100.4");
    EXPECT_EQ(list.size(), 10u);
    // A null filter matches every entry, so the limit alone sets the size.
    engine_->GetPendingManageApList(list, 3, nullptr);
    EXPECT_EQ(list.size(), 3u);
}

// ---------------------------------------------------------------------------------------------

using EngineHeartbeat = EngineFixture;

// A heartbeat from a known MAC at a new address is acknowledged once and updates ip and uptime in
// both the table and the store.
TEST_F(EngineHeartbeat, KnownDeviceIsRenewedAckedAndStored) {
    Learn(kIp, kMac);
    const ap_brief_info b = Brief("V3", 999);
    engine_->ManageHeartbeatPacket(
        DevicePacket("198.51.100.22", VALTO_APHeartbeat, kMac, WireBytes(b)));
    const auto sent = sender_.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type(), VALTO_APHeartbeatAck);
    EXPECT_EQ(sent[0].mac(), kMac);
    const manage_ap_info* ap = Find(kMac);
    EXPECT_EQ(ap->ip, "198.51.100.22");
    EXPECT_EQ(ap->up_time, 999u);
    ap_info_stu stored{};
    store_.GetApInfo(kMac, stored);
    EXPECT_EQ(stored.up_time, 999u);
    EXPECT_EQ(IpBytesToText(stored.ip), "198.51.100.22");

    // An empty heartbeat still counts; version and uptime become zero.
    engine_->ManageHeartbeatPacket(DevicePacket("198.51.100.22", VALTO_APHeartbeat, kMac, {}));
    // The counter includes the earlier heartbeat, so it reads two.
    EXPECT_EQ(engine_->GetCounters().heartbeats, 2u);
    EXPECT_EQ(Find(kMac)->up_time, 0u);
    EXPECT_EQ(Find(kMac)->version_len, 0);
}

TEST_F(EngineHeartbeat, UnknownDeviceIsDroppedSilently) {
    engine_->ManageHeartbeatPacket(DevicePacket(kIp, VALTO_APHeartbeat, kMac, {}));
    // An unknown MAC gets no acknowledgement and no entry, so a heartbeat does not create a
    // device.
    EXPECT_TRUE(sender_.Take().empty());
    EXPECT_TRUE(engine_->GetManageApSnapshot().empty());
    EXPECT_EQ(engine_->GetCounters().heartbeats, 0u);  // only acknowledged heartbeats count
}

TEST_F(EngineHeartbeat, AgeingRemovesReportedOnTheFourthSilentPassNeverPending) {
    // kMac is reported through Learn, while the .31 device is only pending; ageing treats the two
    // differently.
    Learn(kIp, kMac);
    engine_->ManageDiscoverPacket(
        DevicePacket("198.51.100.31", VALTO_APDiscoverRequest, "02:00:00:00:00:31", {}));
    for (int pass = 1; pass <= 3; ++pass) {
        engine_->CheckManageApHeartbeat();
        ASSERT_NE(Find(kMac), nullptr) << "pass " << pass;
        // life falls by one per pass (2, 1, 0), and the device still exists at life 0.
        EXPECT_EQ(Find(kMac)->life, 3 - pass);
    }
    EXPECT_EQ(store_.GetApStatus(kMac), 1);
    // The fourth pass finds life already at 0 and removes both the entry and its store row.
    engine_->CheckManageApHeartbeat();
    EXPECT_EQ(Find(kMac), nullptr);
    EXPECT_EQ(store_.GetApStatus(kMac), 0);  // row deleted
    // Twenty more passes leave the pending entry at life 3, because ageing skips pending devices.
    for (int pass = 0; pass < 20; ++pass) engine_->CheckManageApHeartbeat();
    ASSERT_NE(Find("02:00:00:00:00:31"), nullptr);
    EXPECT_EQ(Find("02:00:00:00:00:31")->life, 3);
    // A heartbeat after removal is dropped; a new discovery answer learns the device again.
    sender_.Take();
    engine_->ManageHeartbeatPacket(DevicePacket(kIp, VALTO_APHeartbeat, kMac, {}));
    EXPECT_TRUE(sender_.Take().empty());
    engine_->ManageDiscoverPacket(DevicePacket(kIp, VALTO_APDiscoverRequest, kMac, {}));
    EXPECT_EQ(Types(sender_.Take()), (std::vector<uint16_t>{1, 2}));
}

TEST_F(EngineHeartbeat, BeatingDeviceIsNeverRemovedAndTableStaysConsistent) {
    // Six reported devices at .60 to .65, with MACs ending 00 to 05.
    for (int i = 0; i < 6; ++i)
        Learn("198.51.100." + std::to_string(60 + i), "02:00:00:00:01:0" + std::to_string(i));
    // Devices 0, 2, 4 go silent; 1, 3, 5 beat before every pass.
    for (int pass = 0; pass < 6; ++pass) {
        for (int i = 1; i < 6; i += 2) {
            engine_->ManageHeartbeatPacket(
                DevicePacket("198.51.100." + std::to_string(60 + i), VALTO_APHeartbeat,
                             "02:00:00:00:01:0" + std::to_string(i), {}));
        }
        // Each beat restores life 3 before the pass lowers it, so the beating devices never reach
        // removal. The silent ones are removed on the fourth pass.
        engine_->CheckManageApHeartbeat();
    }
    const auto table = engine_->GetManageApSnapshot();
    ASSERT_EQ(table.size(), 3u);
    // The survivors keep their original relative order after the removals between them.
    EXPECT_EQ(table[0].mac, "02:00:00:00:01:01");
    EXPECT_EQ(table[2].mac, "02:00:00:00:01:05");
    sender_.Take();
    // A heartbeat for the last survivor is still acknowledged, so the MAC lookup reaches the right
    // entry after the table shrank.
    engine_->ManageHeartbeatPacket(
        DevicePacket("198.51.100.65", VALTO_APHeartbeat, "02:00:00:00:01:05", {}));
    EXPECT_EQ(sender_.Take().size(), 1u);
}

// ---------------------------------------------------------------------------------------------

using EngineRetransmission = EngineFixture;

// A request registered for resending goes out again once per pass with its payload unchanged,
// three times; the fourth pass drops it without sending.
TEST_F(EngineRetransmission, ResendsUntilMaxThenDrops) {
    const uint8_t payload[] = {9, 8, 7};
    ASSERT_TRUE(
        engine_->SendPacketMutilcast(kIp, VALTO_APWirelessSetRequest, payload, 3, kMac, true));
    // Discard the first send, so each pass's Take holds only the resend.
    sender_.Take();
    for (int pass = 1; pass <= 3; ++pass) {
        engine_->CheckManageApRetransmission();
        const auto sent = sender_.Take();
        ASSERT_EQ(sent.size(), 1u) << "pass " << pass;
        EXPECT_EQ(sent[0].type(), VALTO_APWirelessSetRequest);
        EXPECT_EQ(sent[0].payload(), std::vector<uint8_t>(payload, payload + 3));
    }
    // After three resends the request is still registered.
    EXPECT_EQ(engine_->GetRetransmissionCount(), 1u);
    EXPECT_EQ(engine_->GetCounters().requests_resent, 3u);
    EXPECT_EQ(engine_->GetCounters().requests_dropped, 0u);
    engine_->CheckManageApRetransmission();  // fourth pass: dropped without a send
    EXPECT_TRUE(sender_.Take().empty());
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
    EXPECT_EQ(engine_->GetCounters().requests_resent, 3u);
    EXPECT_EQ(engine_->GetCounters().requests_dropped, 1u);
}

// With retransmission_max at 0, the first pass drops the request without any resend.
TEST_F(EngineRetransmission, MaxZeroDropsAtTheFirstPass) {
    EngineTiming t;
    t.retransmission_max = 0;
    // MakeEngine replaces the fixture's engine with one built from these timings.
    MakeEngine(t);
    ASSERT_TRUE(engine_->SendPacketMutilcast(kIp, VALTO_APRebootRequest, nullptr, 0, kMac, true));
    sender_.Take();
    engine_->CheckManageApRetransmission();
    EXPECT_TRUE(sender_.Take().empty());
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
}

TEST_F(EngineRetransmission, AnswersEndOnlyTheirOwnRequest) {
    // A registration is removed only by an answer that matches its address, MAC and type.
    Learn(kIp, kMac);
    ASSERT_TRUE(
        engine_->SendPacketMutilcast(kIp, VALTO_APWirelessSetRequest, nullptr, 0, kMac, true));
    // Right IP, other MAC; right MAC, other type: nothing removed.
    engine_->ManageConfigPacket(
        DevicePacket(kIp, VALTO_APWirelessSetRequest, "02:00:00:00:00:77", {}));
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APNameSetRequest, kMac, {}));
    EXPECT_EQ(engine_->GetRetransmissionCount(), 1u);
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APWirelessSetRequest, kMac, {}));
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);

    // Two identical requests: one answer removes one; a reboot answered twice restarts twice.
    ASSERT_TRUE(engine_->SendPacketMutilcast(kIp, VALTO_APRebootRequest, nullptr, 0, kMac, true));
    ASSERT_TRUE(engine_->SendPacketMutilcast(kIp, VALTO_APRebootRequest, nullptr, 0, kMac, true));
    // One answer removes one of the two identical registrations and sets status 4.
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APRebootRequest, kMac, kZero));
    EXPECT_EQ(engine_->GetRetransmissionCount(), 1u);
    EXPECT_EQ(store_.GetApStatus(kMac), 4);
    // Reset the status, so the effect of the next answers can be seen.
    store_.SetApStatus(kMac, 1);
    // The first of these answers removes the remaining registration. The second finds none to
    // remove and still sets status 4, so the status change does not depend on a registration.
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APRebootRequest, kMac, kZero));
    engine_->ManageConfigPacket(DevicePacket(kIp, VALTO_APRebootRequest, kMac, kZero));
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
    EXPECT_EQ(store_.GetApStatus(kMac), 4);
}

// These four types are sent but never registered, even with the resend flag set to true.
TEST_F(EngineRetransmission, NeverRegisteredTypes) {
    for (uint16_t type : {VALTO_APDiscoverRequest, VALTO_APSearchApRequest, VALTO_APHeartbeatAck,
                          VALTO_APReleaseRequest}) {
        EXPECT_TRUE(engine_->SendPacketMutilcast(kIp, type, nullptr, 0, kMac, true));
    }
    EXPECT_EQ(sender_.Take().size(), 4u);
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
}

// ---------------------------------------------------------------------------------------------

using EngineShutdown = EngineFixture;

TEST_F(EngineShutdown, ReleaseNoticeToEveryTrackedDeviceOnceEvenWhenCalledTwice) {
    // Shutdown sends one release request with an empty payload to each tracked device, reported or
    // pending, in table order. The second call and the destructor send nothing more, and no
    // registration remains.
    Learn(kIp, kMac);
    engine_->ManageDiscoverPacket(
        DevicePacket("198.51.100.31", VALTO_APDiscoverRequest, "02:00:00:00:00:31", {}));
    sender_.Take();
    engine_->Shutdown();
    engine_->Shutdown();
    const auto sent = sender_.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type(), VALTO_APReleaseRequest);
    EXPECT_EQ(sent[0].mac(), kMac);
    EXPECT_EQ(sent[1].mac(), "02:00:00:00:00:31");
    EXPECT_TRUE(sent[0].payload().empty());
    EXPECT_EQ(engine_->GetRetransmissionCount(), 0u);
    engine_.reset();  // the destructor sends nothing more
    EXPECT_TRUE(sender_.Take().empty());
}
