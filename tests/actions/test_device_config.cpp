/*
 * Tests how one device's configuration is edited and saved. ConfigInputsFromRecord turns a stored
 * record into page inputs. CollectConfig checks the edited inputs against that record and a list
 * of known addresses, then fills a PendingConfig. PlanConfigSend and RunConfigSender turn the
 * PendingConfig into ordered requests, and WaitAfterSave gives the pause that follows. The helpers
 * build a typical record, a save target carrying the record's MAC and type, and a fake transport
 * that keeps sends and address announcements in one ordered list. Each test runs the same order:
 * record, inputs, collect, then plan, send or wait.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "actions/DeviceConfig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Zero-fills the whole field before copying, so a shorter text leaves no stale bytes; the length
// is stored apart and no terminator is written. For example, "Roof" gives len 4, then R, o, o, f
// followed by zeros. Callers keep the text within N bytes, since the copy is not clamped to the
// field.
template <std::size_t N>
void SetText(char (&field)[N], uint8_t& len, const char* text) {
    std::memset(field, 0, N);
    len = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(field, text, len);
}

// Copies the octets in the order given, so {198, 51, 100, 10} lands as field[0] = 198 through
// field[3] = 10.
void SetIp(uint8_t (&field)[4], IpBytes ip) { std::memcpy(field, ip.data(), 4); }

// A reported access point as the store holds it: valid addresses, no security, VLANs off with
// valid ids, no schedule. 5 GHz unless the type is given a 2.4 GHz band by the caller.
ap_info_stu Device(int type, int rf_type = 1) {
    ap_info_stu r{};
    std::strcpy(r.mac, "02:00:00:00:00:0a");
    r.ap_type = static_cast<uint16_t>(type);
    r.ap_status = 1;
    r.work_mode = 1;
    r.ip_mode = 0;
    SetIp(r.ip, {198, 51, 100, 10});
    SetIp(r.ip_mask, {255, 255, 255, 0});
    SetIp(r.ip_gateway, {198, 51, 100, 1});
    SetIp(r.ip_dns1, {198, 51, 100, 1});
    SetText(r.ap_name, r.ap_name_len, "Roof");
    r.rf_count = 1;
    r.rf_en = 1;
    r.rf_type = static_cast<uint8_t>(rf_type);
    r.country_code = 1;  // US
    // Band 0 gets network mode 4 and channel 6; any other band gets mode 1 and channel 36.
    r.network_mode = rf_type == 0 ? 4 : 1;
    r.bandwidth = 0;
    r.channel = rf_type == 0 ? 6 : 36;
    r.expand_channel = 2;
    r.tx_power = 20;
    r.tx_power_min = 3;
    r.tx_power_max = 27;
    // The SSID's band mirrors the radio's, so both are on the same band whichever rf_type the
    // caller passes.
    r.ssid_rf_type = r.rf_type;
    SetText(r.ssid, r.ssid_len, "Backhaul");
    r.secure_mode = 0;
    r.wpapsk_key_time = 3600;
    r.wep_key_index = 1;
    r.wpa_radius_port = 1812;
    r.ssid_count = 1;
    // The VLAN ids are kept distinct (1 to 6) so a test can tell which field a request carried;
    // the VLAN length test relies on LAN, PVID, LAN3 and LAN4 being 3, 4, 5 and 6.
    r.vlan_en = 0;
    r.vlan_id = 1;
    r.vlan_id_wlan = 2;
    r.vlan_id_lan = 3;
    r.vlan_pvid = 4;
    r.vlan_id_lan3 = 5;
    r.vlan_id_lan4 = 6;
    return r;
}

// Sets ip_text to the same address as Device's ip field. The sender uses ip_text and mac_text as
// the request target, which the vanished-device test shows by sending to the row's values even
// from a zeroed record.
PendingConfig Target(const ap_info_stu& r) {
    PendingConfig p;
    p.ip_text = "198.51.100.10";
    p.mac_text = r.mac;
    p.ap_type = r.ap_type;
    return p;
}

// Holds only the device's own address, so the duplicate-address check finds no clash; the
// failing-check test passes a second address instead.
const IpListSource kNoOtherDevices = [] { return std::vector<std::string>{"198.51.100.10"}; };

// One captured transport call. An "announce" keeps type 0 and empty data, and only an announce
// fills new_ip.
struct Sent {
    std::string what;  // "send" or "announce"
    std::string ip, mac, new_ip;
    uint16_t type = 0;
    Payload data;
};

// The send callback always returns success and the announce callback only records, so both kinds
// of call land in one vector in the order the sender made them. Passing an already stopped token
// shows what a cancelled run sends.
std::vector<Sent> RunSender(const PendingConfig& p, std::stop_token stop = {}) {
    std::vector<Sent> sent;
    ConfigTransport t;
    t.send = [&](const std::string& ip, uint16_t type, const Payload& data,
                 const std::string& mac) {
        sent.push_back({"send", ip, mac, "", type, data});
        return true;
    };
    t.announce_new_ip = [&](const std::string& mac, const std::string& ip, const std::string& nip) {
        sent.push_back({"announce", ip, mac, nip, 0, {}});
    };
    RunConfigSender(p, t, stop);
    return sent;
}

// Writes each announcement as 0, so a sequence such as {name, 0, ip} shows where the announcement
// falls between requests.
std::vector<uint16_t> Types(const std::vector<Sent>& sent) {
    std::vector<uint16_t> types;
    for (const auto& s : sent) types.push_back(s.what == "announce" ? 0 : s.type);
    return types;
}

TEST(DeviceConfigTest, UnchangedPagesSendNothingForEveryKindOfDevice) {
    // Pages opened on a record and saved untouched must reproduce the record exactly.
    struct Case {
        int type, rf_type, work_mode, secure;
    };
    // Each case is {type, rf_type, work_mode, secure}, covering several types, both bands and
    // several work modes and security modes.
    const Case cases[] = {{10, 1, 1, 0}, {15, 1, 1, 3},  {12, 0, 1, 2}, {13, 1, 2, 0},
                          {1, 0, 6, 1},  {270, 1, 1, 6}, {19, 1, 3, 4}};
    for (const Case& c : cases) {
        ap_info_stu r = Device(c.type, c.rf_type);
        r.work_mode = static_cast<uint8_t>(c.work_mode);
        r.secure_mode = static_cast<uint8_t>(c.secure);
        // Every key field is filled so that, whatever security mode is chosen, the round trip has
        // a key to carry back unchanged.
        SetText(r.wpapsk_key_value, r.wpapsk_key_value_len, "secret-passphrase");
        SetText(r.wep_key_value0, r.wep_key_value0_len, "abcde");
        SetText(r.wpa_key, r.wpa_key_len, "radius-secret");
        SetIp(r.wpa_radius_ip, {198, 51, 100, 2});
        r.wpa_key_time = 0;
        PendingConfig p = Target(r);
        // The inputs come straight from the record, so any field that the conversion drops or
        // reformats would show up here as a change.
        const CollectResult res = CollectConfig(r, ConfigInputsFromRecord(r), kNoOtherDevices, p);
        ASSERT_TRUE(res) << "type " << c.type << ": " << res.check.message;
        EXPECT_FALSE(p.AnyChange()) << "type " << c.type;
        EXPECT_TRUE(PlanConfigSend(p).empty()) << "type " << c.type;
        // With no change there is nothing to wait for.
        EXPECT_EQ(WaitAfterSave(p).seconds, 0);
    }
}

TEST(DeviceConfigTest, SsidOnlyChangeIsOneWirelessRequestAndNoWait) {
    const ap_info_stu r = Device(10);
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.wireless.ssid = u"Valley";
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));

    const auto sent = RunSender(p);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, VALTO_APWirelessSetRequest);
    // This type's wireless request is 328 bytes; the DFS test shows type 15 adding 14 more.
    ASSERT_EQ(sent[0].data.size(), 328u);
    EXPECT_EQ(sent[0].ip, "198.51.100.10");
    EXPECT_EQ(sent[0].mac, "02:00:00:00:00:0a");
    // The payload follows wireless_block's layout, so offsetof finds the SSID: six bytes of
    // "Valley", with ssid_len set to 6.
    const auto at = sent[0].data.begin() + offsetof(wireless_block, ssid);
    EXPECT_EQ(std::string(at, at + 6), "Valley");
    EXPECT_EQ(sent[0].data[offsetof(wireless_block, ssid_len)], 6);
    // Counts and enable bytes are always 1.
    EXPECT_EQ(sent[0].data[0], 1);
    EXPECT_EQ(sent[0].data[1], 1);
    // The change list names only the field that was edited.
    EXPECT_EQ(p.changes, std::vector<std::string>{"ssid"});
    EXPECT_EQ(WaitAfterSave(p).seconds, 0);
}

TEST(DeviceConfigTest, NameAndAddressGoNameFirstAddressLastThenFifteenSecondWait) {
    const ap_info_stu r = Device(10);
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.ip.name = u"Tower";
    in.ip.ip = "198.51.100.20";
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));

    const auto sent = RunSender(p);
    // The name request goes first, then the announcement (0), and the address request last.
    EXPECT_EQ(Types(sent),
              (std::vector<uint16_t>{VALTO_APNameSetRequest, 0, VALTO_APIpSetRequest}));
    // The name payload is 33 bytes: the text from byte 0 and its length in byte 32, which is 5 for
    // "Tower".
    ASSERT_EQ(sent[0].data.size(), 33u);
    EXPECT_EQ(std::string(sent[0].data.begin(), sent[0].data.begin() + 5), "Tower");
    EXPECT_EQ(sent[0].data[32], 5);
    // The device table hears of the new address before the request goes to the old one.
    EXPECT_EQ(sent[1].new_ip, "198.51.100.20");
    EXPECT_EQ(sent[1].ip, "198.51.100.10");
    EXPECT_EQ(sent[2].ip, "198.51.100.10");
    EXPECT_EQ(sent[2].data, (Bytes{1,   198, 51,  100, 20,  255, 255, 255, 0, 198, 51,
                                   100, 1,   198, 51,  100, 1,   0,   0,   0, 0,   1}));
    // An address change waits 15 seconds, then rediscovers the device over 3 rounds.
    const ConfigWait wait = WaitAfterSave(p);
    EXPECT_EQ(wait.seconds, 15);
    EXPECT_TRUE(wait.rediscover);
    EXPECT_EQ(wait.rounds, 3);
}

TEST(DeviceConfigTest, AddressWithVlanChangeLetsTheVlanRequestCarryTheAddress) {
    const ap_info_stu r = Device(10);
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.ip.ip = "198.51.100.21";
    in.vlan.enabled = true;
    in.vlan.manage = u"100";
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));

    const auto sent = RunSender(p);
    EXPECT_EQ(Types(sent),
              (std::vector<uint16_t>{VALTO_APVlanSetRequest, 0, VALTO_APIpSetRequest}));
    // Byte 0 is vlan_en and bytes 2 to 3 hold the manage id, little-endian; 100 fits in byte 2, so
    // byte 3 is 0.
    ASSERT_EQ(sent[0].data.size(), 24u);  // type 10 takes the switch block
    EXPECT_EQ(sent[0].data[0], 1);        // vlan_en
    EXPECT_EQ(sent[0].data[2], 100);      // vlan_id, little-endian
    EXPECT_EQ(sent[0].data[8], 1);        // vlan_flag
    EXPECT_EQ(sent[2].data[21], 0);       // ip_flag
    const ConfigWait wait = WaitAfterSave(p);
    // With a VLAN change the wait grows to 60 seconds with no rediscovery, even though the address
    // changed too.
    EXPECT_EQ(wait.seconds, 60);
    EXPECT_FALSE(wait.rediscover);
}

TEST(DeviceConfigTest, DfsTypeWirelessRequestCarriesTheDfsFlag) {
    const ap_info_stu r = Device(15);
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.wireless.dfs_on = true;  // the DFS box alone is a change
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
    const auto sent = RunSender(p);
    ASSERT_EQ(sent.size(), 1u);
    // Type 15 appends 14 bytes after the 328-byte block. All are zero except tail offset 12
    // (payload byte 340), which carries the DFS flag.
    ASSERT_EQ(sent[0].data.size(), 342u);
    Bytes tail(sent[0].data.begin() + 328, sent[0].data.end());
    Bytes expected(14, 0);
    expected[12] = 1;
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(p.changes, std::vector<std::string>{"dfs"});
}

TEST(DeviceConfigTest, VlanRequestLengthAndFieldsByDeviceType) {
    struct Case {
        int type;
        std::size_t length;
        uint16_t lan, pvid, lan3, lan4;  // what the request carries
    };
    // Each type edits its own fields; the others keep the record's 3, 4, 5, 6.
    const Case cases[] = {
        {10, 24, 30, 40, 50, 60},  // all six fields
        {11, 24, 30, 40, 5, 6},    // LAN, PVID
        {15, 24, 3, 40, 5, 6},     // PVID
        {1, 10, 3, 0, 0, 0},       // Manage and WLAN only; no switch block
    };
    for (const Case& c : cases) {
        const ap_info_stu r = Device(c.type);
        ConfigInputs in = ConfigInputsFromRecord(r);
        // Each field gets its own value from 10 to 60, so each byte pair shows which input it came
        // from.
        in.vlan = {true, u"10", u"20", u"30", u"40", u"50", u"60"};
        PendingConfig p = Target(r);
        ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p)) << c.type;
        const auto steps = PlanConfigSend(p);
        ASSERT_EQ(steps.size(), 1u) << c.type;
        const Payload& d = steps[0].payload;
        ASSERT_EQ(d.size(), c.length) << c.type;
        // Ids are little-endian pairs: bytes 2 to 3 manage, 4 to 5 WLAN, 6 to 7 LAN. The 24-byte
        // form adds PVID at 12 to 13, LAN3 at 14 to 15 and LAN4 at 16 to 17. For example, type 11
        // carries LAN 30 and PVID 40 but keeps the record's 5 and 6.
        EXPECT_EQ(d[2] | d[3] << 8, 10);
        EXPECT_EQ(d[4] | d[5] << 8, 20);
        EXPECT_EQ(d[6] | d[7] << 8, c.lan) << c.type;
        if (c.length == 24) {
            EXPECT_EQ(d[12] | d[13] << 8, c.pvid) << c.type;
            EXPECT_EQ(d[14] | d[15] << 8, c.lan3) << c.type;
            EXPECT_EQ(d[16] | d[17] << 8, c.lan4) << c.type;
        }
    }
}

TEST(DeviceConfigTest, RebootScheduleValues) {
    struct Case {
        RebootInput in;
        uint8_t restart_en, restart_type;
        uint16_t time;  // reported
        Bytes expected;
    };
    // The payload is {restart_en, day byte, time low, time high}, with the time in minutes. For
    // example, 3:30 is 3 × 60 + 30 = 210 = 0xD2, and 23:59 is 1439 = 0x059F. The first case's day
    // byte 0x22 comes from monFri, while in the second the last input flag gives 0xFE even with no
    // day bits.
    const uint8_t monFri = kRebootMonday | kRebootFriday;
    const Case cases[] = {
        {{true, u"3", u"30", monFri, false}, 0, 0, 0, {1, 0x22, 0xD2, 0x00}},
        {{true, u"23", u"59", 0, true}, 0, 0, 0, {1, 0xFE, 0x9F, 0x05}},
        // Switched off: days and time stay as reported.
        {{false, u"", u"", 0, false}, 1, 0xFE, 210, {0, 0xFE, 0xD2, 0x00}},
    };
    // In the switched-off case only byte 0 changes to 0; the reported day byte 0xFE and time 210
    // go back unchanged.
    for (const Case& c : cases) {
        ap_info_stu r = Device(10);
        r.restart_en = c.restart_en;
        r.restart_type = c.restart_type;
        r.restart_time = c.time;
        ConfigInputs in = ConfigInputsFromRecord(r);
        in.reboot = c.in;
        PendingConfig p = Target(r);
        ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
        const auto steps = PlanConfigSend(p);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].msg_type, VALTO_APTimeRebootRequest);
        EXPECT_EQ(steps[0].payload, c.expected);
        // A schedule change on its own needs no wait.
        EXPECT_EQ(WaitAfterSave(p).seconds, 0);
    }
}

TEST(DeviceConfigTest, FirstFailedCheckStopsTheSaveOnItsPage) {
    struct Case {
        const char* name;
        void (*edit)(ConfigInputs&);
        int type;
        std::string message;
        ConfigPage page;
        VlanField field = VlanField::None;
    };
    const Case cases[] = {
        {"bad key before bad address",
         [](ConfigInputs& in) {
             in.wireless.secure_mode = kSecureWpa2Psk;
             in.wireless.psk_key = u"short";
             in.ip.ip = "127.0.0.1";
         },
         10, "Please enter a key for 8~63 ASCII characters or 8~64 HEX characters!",
         ConfigPage::Wireless},
        {"spaces-only ssid", [](ConfigInputs& in) { in.wireless.ssid = u"   "; }, 10,
         "The ssid can not be empty!", ConfigPage::Wireless},
        {"power out of range", [](ConfigInputs& in) { in.wireless.tx_power = u"28"; }, 10,
         "Power value range:%d-%d", ConfigPage::Wireless},
        {"address in use", [](ConfigInputs& in) { in.ip.ip = "198.51.100.99"; }, 10,
         "The ip address is already in use, please respecify!", ConfigPage::Ip},
        {"empty name", [](ConfigInputs& in) { in.ip.name = u""; }, 10,
         "The device name can not be empty!", ConfigPage::Ip},
        {"LAN3 after the others passed",
         [](ConfigInputs& in) { in.vlan = {true, u"10", u"20", u"30", u"40", u"0", u"60"}; }, 10,
         "range:1-4094", ConfigPage::Vlan, VlanField::Lan3},
        {"type 11 LAN field",
         [](ConfigInputs& in) { in.vlan = {true, u"10", u"20", u"5000", u"40", u"", u""}; }, 11,
         "range:1-4094", ConfigPage::Vlan, VlanField::Lan2},
        {"hour 24",
         [](ConfigInputs& in) {
             // Hour 24 is one past the last hour a day has.
             in.reboot = {true, u"24", u"0", kRebootMonday, false};
         },
         10, "The time is error!", ConfigPage::Reboot},
        {"empty minute",
         [](ConfigInputs& in) {
             // An empty minute is refused with its own message, not the out-of-range one.
             in.reboot = {true, u"3", u"", kRebootMonday, false};
         },
         10, "The time can not be empty!", ConfigPage::Reboot},
        {"no day",
         [](ConfigInputs& in) {
             // A day mask of 0 with the last flag false leaves no day chosen.
             in.reboot = {true, u"3", u"0", 0, false};
         },
         10, "Please selectting the day that you want to reboot!", ConfigPage::Reboot},
    };
    const IpListSource others = [] {
        return std::vector<std::string>{"198.51.100.10", "198.51.100.99"};
    };
    for (const Case& c : cases) {
        const ap_info_stu r = Device(c.type);
        ConfigInputs in = ConfigInputsFromRecord(r);
        c.edit(in);
        PendingConfig p = Target(r);
        // The result gives the first failure's message, the page it belongs to and, for VLAN
        // checks, the field; the non-VLAN cases expect VlanField::None.
        const CollectResult res = CollectConfig(r, in, others, p);
        EXPECT_FALSE(res) << c.name;
        EXPECT_EQ(res.check.message, c.message) << c.name;
        EXPECT_EQ(res.page, c.page) << c.name;
        EXPECT_EQ(res.vlan_field, c.field) << c.name;
    }
}

// Once the box is unticked, the stored ids skip the 1-4094 check: vlan_id 0 passes and is sent as
// it is. Turning vlan_en from 1 to 0 still counts as a VLAN change.
TEST(DeviceConfigTest, UncheckedVlanBoxSendsStoredInvalidIdsWithoutAsking) {
    ap_info_stu r = Device(10);
    r.vlan_en = 1;
    r.vlan_id = 0;  // invalid, but never looked at when switched off
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.vlan.enabled = false;
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
    ASSERT_TRUE(p.vlan_changed);
    EXPECT_EQ(p.vlan.vlan_en, 0);
    EXPECT_EQ(p.vlan.vlan_id, 0);
}

// An address block left as reported is neither checked nor marked changed, so a mask the checks
// refuse does not block a name-only save.
TEST(DeviceConfigTest, UnchangedInvalidAddressSetIsNeitherCheckedNorSent) {
    ap_info_stu r = Device(10);
    SetIp(r.ip_mask, {255, 0, 255, 0});  // a mask the checks refuse
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.ip.name = u"Tower";
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
    EXPECT_FALSE(p.ip_changed);
    EXPECT_TRUE(p.name_changed);
}

TEST(DeviceConfigTest, VanishedDeviceOpensZeroedAndSendsToTheClickedRow) {
    const ap_info_stu zero{};
    PendingConfig p;
    p.ip_text = "198.51.100.30";
    p.mac_text = "02:00:00:00:00:1e";
    p.ap_type = 10;
    ConfigInputs in = ConfigInputsFromRecord(zero);
    EXPECT_EQ(in.wireless.ssid, u"");
    EXPECT_EQ(in.ip.ip, "0.0.0.0");
    EXPECT_EQ(in.wireless.secure_mode, kSecureNone);
    CollectResult res = CollectConfig(zero, in, kNoOtherDevices, p);
    EXPECT_EQ(res.check.message, "The ssid can not be empty!");

    in.wireless.ssid = u"Field";
    // Gives a new address and mask, leaves the other address texts empty and sets the name "Mast";
    // the save then ends with the address request.
    in.ip = {"198.51.100.31", "255.255.255.0", "", "", "", u"Mast"};
    res = CollectConfig(zero, in, kNoOtherDevices, p);
    ASSERT_TRUE(res) << res.check.message;
    const auto sent = RunSender(p);
    ASSERT_FALSE(sent.empty());
    for (const auto& s : sent) {
        EXPECT_EQ(s.ip, "198.51.100.30");
        EXPECT_EQ(s.mac, "02:00:00:00:00:1e");
    }
    EXPECT_EQ(sent.back().type, VALTO_APIpSetRequest);
}

// Five groups are edited in an order unlike the send order, and the sender still goes name,
// wireless, reboot, VLAN, announcement, address. With an already stopped token, not even the first
// request goes out.
TEST(DeviceConfigTest, EverySaveGroupInItsOrderAndAStoppedSenderSendsNothing) {
    const ap_info_stu r = Device(15);
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.ip.name = u"Tower";
    in.wireless.channel = 40;
    in.reboot = {true, u"1", u"0", kRebootSunday, false};
    in.vlan.enabled = true;
    in.ip.ip = "198.51.100.22";
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
    EXPECT_EQ(Types(RunSender(p)),
              (std::vector<uint16_t>{VALTO_APNameSetRequest, VALTO_APWirelessSetRequest,
                                     VALTO_APTimeRebootRequest, VALTO_APVlanSetRequest, 0,
                                     VALTO_APIpSetRequest}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(RunSender(p, stop.get_token()).empty());
}

// The change list names fields only, "security" then "key". Searching each entry for a fragment of
// the passphrase shows the key value never appears.
TEST(DeviceConfigTest, KeysAreNamedAsChangedButNeverCarriedInTheChangeList) {
    const ap_info_stu r = Device(10);
    ConfigInputs in = ConfigInputsFromRecord(r);
    in.wireless.secure_mode = kSecureWpa2Psk;
    in.wireless.psk_key = u"correct-horse-battery";
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
    EXPECT_EQ(p.changes, (std::vector<std::string>{"security", "key"}));
    for (const auto& c : p.changes) EXPECT_EQ(c.find("horse"), std::string::npos);
}

// A 2.4 GHz record with bandwidth 1 and expand_channel 1 maps to extension 1, and collecting it
// unedited finds no wireless change. Dropping the bandwidth to 0 makes the request carry
// expand_channel 2 instead.
TEST(DeviceConfigTest, TwoFourGhzExtensionChannelFollowsBandwidth) {
    ap_info_stu r = Device(10, 0);
    r.network_mode = 4;
    r.bandwidth = 1;
    r.channel = 6;
    r.expand_channel = 1;
    ConfigInputs in = ConfigInputsFromRecord(r);
    EXPECT_EQ(in.wireless.extension, 1);  // "10", above
    PendingConfig p = Target(r);
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
    EXPECT_FALSE(p.wireless_changed);
    in.wireless.bandwidth = 0;
    ASSERT_TRUE(CollectConfig(r, in, kNoOtherDevices, p));
    EXPECT_EQ(p.wireless.expand_channel, 2);
}

// Work modes 2 and 3 lock every wireless control but power, and mode 6 locks the channel. VLAN
// editing depends on work mode and type together, so type 15 stays editable in mode 2. Type 12 has
// no VLAN tab and four security choices, while type 10 has seven.
TEST(DeviceConfigTest, ControlRulesByWorkModeAndType) {
    EXPECT_TRUE(WirelessLocksFor(2).all_but_power);
    EXPECT_TRUE(WirelessLocksFor(3).all_but_power);
    EXPECT_FALSE(WirelessLocksFor(6).all_but_power);
    EXPECT_TRUE(WirelessLocksFor(6).channel);
    EXPECT_FALSE(WirelessLocksFor(1).channel);
    EXPECT_TRUE(VlanEditable(1, 10));
    EXPECT_FALSE(VlanEditable(2, 10));
    EXPECT_TRUE(VlanEditable(2, 15));
    EXPECT_FALSE(HasVlanTab(12));
    EXPECT_TRUE(HasVlanTab(10));
    std::vector<std::string> texts;
    for (const auto& c : BuildSecurityChoices(12)) texts.push_back(c.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"None", "WPA-PSK", "WPA2-PSK", "Mixed WPA/WPA2-PSK"}));
    EXPECT_EQ(BuildSecurityChoices(10).size(), 7u);
}

}  // namespace
