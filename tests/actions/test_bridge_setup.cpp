/*
 * Exercises the bridge setup actions: how a surveyed neighbour entry (config_otherwl_basic)
 * preselects the security form through InitialSecurityForm, which choices each access point type
 * is offered, how CheckBridgeSecurity and CheckBridgeAddresses validate input and fill their
 * blocks, and the byte layout BridgeOrder builds from those blocks. The helpers build one fixed
 * survey entry and a device with rf_type 0, the first country row and network mode 4. Form starts
 * from the preselected form and overrides only the SSID and mode. The tests follow the order of
 * use: preselect, edit, check into a config_bridge and an ip_block, then serialise both into one
 * payload.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "actions/BridgeSetup.h"
#include "common/ValueTables.h"

namespace {

constexpr int kDfsType = 14;   // offers WEP
constexpr int kPlainType = 4;  // strict names, no WEP

// Builds a survey entry with a fixed MAC and signal. The security code is stored in secure_mode
// unchanged, so out-of-table codes such as 200 reach the mapping as given. ssid_len comes from
// strlen, so the SSID must fit e.ssid, and no terminator is copied or relied on.
config_otherwl_basic Entry(int code, const char* ssid = "peer-net", int channel = 6) {
    config_otherwl_basic e{};
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(e.mac, mac, 6);
    // The cast stores -50 as its two's-complement byte, 206.
    e.signal = static_cast<uint8_t>(-50);
    e.channel = static_cast<uint8_t>(channel);
    e.secure_mode = static_cast<uint8_t>(code);
    e.ssid_len = static_cast<uint8_t>(std::strlen(ssid));
    std::memcpy(e.ssid, ssid, e.ssid_len);
    return e;
}

BridgeDevice Device24(int ap_type) {
    BridgeDevice d;
    d.ap_type = ap_type;
    d.rf_type = 0;
    // The first country row gives a non-empty channel list; a code with no row (255) is used later
    // to get Auto alone.
    d.country_code = CodeFromCountryRow(0);
    d.network_mode = 4;
    return d;
}

// Reduces a choice list to its values so whole lists can be compared in one EXPECT_EQ.
std::vector<int> Values(const std::vector<Choice>& list) {
    std::vector<int> v;
    for (const auto& c : list) v.push_back(c.value);
    return v;
}

// Codes outside the table (11, 200) fall back to None with AES. Code 10 shows the two stages:
// SecurityFromSurveyCode yields TKIP&AES, then InitialSecurityForm lowers it to AES because
// ControlsForMode(WPA-PSK) has no tkip_aes control.
TEST(BridgeSecurity, SurveyCodePreselectsModeAndCipher) {
    struct Case {
        int code, mode, cipher;
    } cases[] = {
        {0, kSecureNone, kCipherAes},
        {1, kSecureWep, kCipherAes},
        {2, kSecureWpaPsk, kCipherAes},
        {3, kSecureWpaPsk, kCipherTkip},
        {4, kSecureWpa2Psk, kCipherAes},
        {5, kSecureWpa2Psk, kCipherTkip},
        {6, kSecureWpa2Psk, kCipherTkipAes},
        {7, kSecureMixedPsk, kCipherAes},
        {8, kSecureMixedPsk, kCipherTkip},
        {9, kSecureMixedPsk, kCipherTkipAes},
        // WPA-PSK has no TKIP&AES: the mode rule turns it into AES.
        {10, kSecureWpaPsk, kCipherAes},
        {11, kSecureNone, kCipherAes},
        {200, kSecureNone, kCipherAes},
    };
    for (const Case& c : cases) {
        const BridgeSecurityForm f = InitialSecurityForm(Device24(kDfsType), Entry(c.code));
        EXPECT_EQ(f.mode, c.mode) << "code " << c.code;
        EXPECT_EQ(f.cipher, c.cipher) << "code " << c.code;
    }
    // wep_open is checked separately because the case table covers only mode and cipher.
    EXPECT_TRUE(SecurityFromSurveyCode(1).wep_open);
    EXPECT_EQ(SecurityFromSurveyCode(10).cipher, kCipherTkipAes);
    EXPECT_FALSE(ControlsForMode(kSecureWpaPsk).tkip_aes);
    EXPECT_TRUE(ControlsForMode(kSecureWpa2Psk).tkip_aes);
}

// Every type from GetApTypeCodes is checked. DFS types get five choices with WEP (value 1) in
// second place; all others get the same list without value 1.
TEST(BridgeSecurity, WepListedSecondForDfsTypesOnly) {
    for (int type : GetApTypeCodes()) {
        const auto list = BridgeSecurityChoices(type);
        if (IsDfsType(type)) {
            EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4})) << type;
            EXPECT_EQ(list[1].text, "WEP");
        } else {
            EXPECT_EQ(Values(list), (std::vector<int>{0, 2, 3, 4})) << type;
        }
    }
    // A type-14 device and code 4: WPA2-PSK is the fourth entry.
    const auto list = BridgeSecurityChoices(kDfsType);
    // SelectChoice returns a list position rather than a mode value, so for this list the position
    // is 3.
    EXPECT_EQ(SelectChoice(list, InitialSecurityForm(Device24(kDfsType), Entry(4)).mode), 3u);
    // A WEP network for a device without WEP starts at None, not at a PSK mode.
    EXPECT_EQ(InitialSecurityForm(Device24(kPlainType), Entry(1)).mode, kSecureNone);
}

// Exactly types 10, 12, 13 and 271 must report a bandwidth setting; every other listed type must
// not.
TEST(BridgeSecurity, BandwidthOnlyForFourTypes) {
    for (int type : GetApTypeCodes())
        EXPECT_EQ(BridgeOffersBandwidth(type),
                  type == 10 || type == 12 || type == 13 || type == 271)
            << type;
}

TEST(BridgeSecurity, ChannelListStartsWithAutoAndPreselectsTheSurveyChannel) {
    const BridgeDevice d = Device24(kPlainType);
    const auto channels = BridgeChannelChoices(d, 0);
    // ASSERT rather than EXPECT, so channels[0] is never read from a short list.
    ASSERT_GT(channels.size(), 2u);
    EXPECT_EQ(channels[0].value, 0);
    // The survey channel is kept when the device's list contains it, here 6.
    EXPECT_EQ(InitialSecurityForm(d, Entry(0, "x", 6)).channel, 6);
    // A channel the device is not offered falls back to Auto.
    EXPECT_EQ(InitialSecurityForm(d, Entry(0, "x", 149)).channel, 0);
    // No country row: only Auto.
    BridgeDevice unknown = d;
    unknown.country_code = 255;
    EXPECT_EQ(Values(BridgeChannelChoices(unknown, 0)), std::vector<int>{0});
}

// Uses survey code 0 (None, AES, channel 6) as the base, so every field other than SSID and mode
// keeps its preselected value.
BridgeSecurityForm Form(int mode, const char16_t* ssid = u"peer-net", int type = kDfsType) {
    BridgeSecurityForm f = InitialSecurityForm(Device24(type), Entry(0));
    f.ssid = ssid;
    f.mode = mode;
    return f;
}

// The cases show which check fires first. With an empty SSID and a short key, the SSID message
// wins.
TEST(BridgeSecurity, ChecksInOrderWithTheirMessages) {
    struct Case {
        const char* what;
        BridgeSecurityForm form;
        const char* message;  // nullptr: passes
    };
    BridgeSecurityForm shortKey = Form(kSecureWpa2Psk, u"");
    shortKey.key = u"short";
    BridgeSecurityForm shortKeyGoodSsid = shortKey;
    shortKeyGoodSsid.ssid = u"net";
    BridgeSecurityForm goodPsk = Form(kSecureMixedPsk);
    goodPsk.key = u"12345678";
    goodPsk.key_interval = u"";  // counts as 0
    BridgeSecurityForm wepBadKey = Form(kSecureWep);
    // key[2] has four characters, which is neither 5 nor 13 ASCII, so the length check refuses it
    // even though it is not the selected key.
    wepBadKey.wep_keys.key[2] = u"abcd";
    BridgeSecurityForm wepNoDefault = Form(kSecureWep);
    // wep_index is zero-based: index 1 is reported as key2 and its slot is left empty.
    wepNoDefault.wep_index = 1;
    wepNoDefault.wep_keys.key[0] = u"abcde";
    BridgeSecurityForm wepGood = wepNoDefault;
    // Ten characters marked hex make key[1] a valid key, so wepGood passes.
    wepGood.wep_keys.key[1] = u"0123456789";
    wepGood.wep_keys.hex[1] = true;
    // 32 characters is the longest accepted SSID on a loose type; 33 must fail.
    const std::u16string ssid32(32, u'a'), ssid33(33, u'a');
    Case cases[] = {
        {"empty ssid before the key", shortKey, "The ssid can not be empty!"},
        {"psk key", shortKeyGoodSsid,
         "Please enter a key for 8~63 ASCII characters or 8~64 HEX characters!"},
        {"psk with empty interval", goodPsk, nullptr},
        {"strict type", Form(kSecureNone, u"peer net", kPlainType),
         "SSID maximum allowed 32 bytes, only support combination of Chinese, lowercase letters, "
         "0-9 numbers"},
        {"loose type", Form(kSecureNone, ssid33.c_str()),
         "SSID maximum allowed 32 bytes, only support combination of Chinese, ASCII characters"},
        {"32 characters", Form(kSecureNone, ssid32.c_str()), nullptr},
        {"none needs no key", Form(kSecureNone), nullptr},
        {"wep key length", wepBadKey, "WEP key is invalid! Please enter 5 or 13 ASCII characters!"},
        {"wep default key empty", wepNoDefault, "Please enter the WEP key2!"},
        {"wep good", wepGood, nullptr},
    };
    for (const Case& c : cases) {
        config_bridge block;
        // Filling the block with 0xAA makes any byte a refused check leaves uncleared show up in
        // the all-zero test.
        std::memset(&block, 0xAA, sizeof block);
        const CheckResult r = CheckBridgeSecurity(c.form, block);
        if (c.message) {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.message, c.message) << c.what;
            EXPECT_EQ(r.box, MessageKind::Warning) << c.what;
            // A refused page leaves no half-filled block behind.
            const auto bytes = WireBytes(block);
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return !b; }))
                << c.what;
        } else {
            EXPECT_TRUE(r.ok) << c.what << ": " << r.message;
            // An accepted form sets bridge_work_mode to 2, which BridgeOrder later emits as byte
            // 0.
            EXPECT_EQ(block.bridge_work_mode, 2) << c.what;
        }
    }
}

TEST(BridgeOrderBytes, PskOrderCarriesTheChosenNetwork) {
    BridgeSecurityForm f = Form(kSecureWpaPsk);
    // Whatever the SSID field says, bytes 1-6 are the network that was picked.
    f.ssid = u"other-name";
    f.channel = 11;
    f.cipher = kCipherTkipAes;  // not possible with WPA-PSK: goes out as AES
    f.key = u"secret-key";
    f.key_interval = u"3600";
    config_bridge sec;
    ASSERT_TRUE(CheckBridgeSecurity(f, sec).ok);
    ip_block ip;
    // The texts start with IP and mask, followed by the device's own address and an empty list
    // source; the list source is not consulted for this address.
    ASSERT_TRUE(CheckBridgeAddresses({"198.51.100.40", "255.255.255.0", "198.51.100.1", "", "", ""},
                                     "198.51.100.9", {}, ip)
                    .ok);
    const Payload p = BridgeOrder(sec, ip);
    // The payload is 328 bytes, made of the security part followed by the address part from byte
    // 304.
    ASSERT_EQ(p.size(), 328u);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 1, p.begin() + 7),
              (std::vector<uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(p[7], 11);
    EXPECT_EQ(std::string(p.begin() + 8, p.begin() + 18), "other-name");
    // Byte 40 holds the SSID length (10 for "other-name"), and byte 108 holds the PSK key length
    // (10 for "secret-key").
    EXPECT_EQ(p[40], 10);
    EXPECT_EQ(p[42], kSecureWpaPsk);
    EXPECT_EQ(p[43], kCipherAes);
    EXPECT_EQ(std::string(p.begin() + 44, p.begin() + 54), "secret-key");
    EXPECT_EQ(p[108], 10);
    // key_interval is little-endian over bytes 109 to 112: 3600 is 0x0E10, so the bytes are 0x10,
    // 0x0E, 0, 0.
    EXPECT_EQ(p[109] | p[110] << 8 | p[111] << 16 | p[112] << 24, 3600);
    EXPECT_EQ(p[113] + p[114] + p[115], 0);  // no WEP fields
    // Address part at 304: static mode, the addresses first octet first, ip_flag 0.
    EXPECT_EQ(p[304], 1);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 305, p.begin() + 309),
              (std::vector<uint8_t>{198, 51, 100, 40}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 309, p.begin() + 313),
              (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(p[325], 0);
    EXPECT_EQ(p[326], 0);
    EXPECT_EQ(p[327], 0);
}

// WEP fields are byte 113 (auth), byte 114 (index as given, 3) and four 28-byte key rows from byte
// 115. In each row, byte 0 is the hex flag, bytes 1 onward hold the key, and byte 27 holds its
// length.
TEST(BridgeOrderBytes, WepKeyRowsAndZeroBasedIndex) {
    BridgeSecurityForm f = Form(kSecureWep);
    f.wep_auth = 1;
    f.wep_index = 3;
    // key[1] is empty, key[2] is 26 hex characters and key[3] is 13 ASCII. Index 3 selects key[3],
    // which is not empty, so the check passes.
    const char16_t* keys[4] = {u"abcde", u"", u"0123456789abcdef0123456789", u"ABCDEFGHIJKLM"};
    for (int i = 0; i < 4; ++i) {
        f.wep_keys.key[i] = keys[i];
        f.wep_keys.hex[i] = i == 2;
    }
    config_bridge sec;
    ASSERT_TRUE(CheckBridgeSecurity(f, sec).ok);
    const Payload p = BridgeOrder(sec, ip_block{});
    EXPECT_EQ(p[42], kSecureWep);
    EXPECT_EQ(p[113], 1);
    EXPECT_EQ(p[114], 3);
    const int rows[4] = {115, 143, 171, 199};
    const int lengths[4] = {5, 0, 26, 13};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[rows[i]], i == 2 ? 1 : 0) << i;
        EXPECT_EQ(p[rows[i] + 27], lengths[i]) << i;
        EXPECT_EQ(std::string(p.begin() + rows[i] + 1, p.begin() + rows[i] + 1 + lengths[i]),
                  std::string(keys[i], keys[i] + lengths[i]))
            << i;
    }
    EXPECT_EQ(p[43] + p[108], 0);  // no PSK fields
}

TEST(BridgeAddresses, InUseCheckExemptsTheDevicesOwnAddress) {
    const std::vector<std::string> stored = {"198.51.100.9", "198.51.100.20"};
    int listReads = 0;
    // Counts calls, showing when CheckBridgeAddresses actually reads the stored IP list.
    const IpListSource source = [&] {
        ++listReads;
        return stored;
    };
    ip_block b;
    IpSetTexts t{"198.51.100.9", "255.255.255.0", "", "", "", ""};
    EXPECT_TRUE(CheckBridgeAddresses(t, "198.51.100.9", source, b).ok);
    // The device's own address skips the in-use lookup, so the list is never read.
    EXPECT_EQ(listReads, 0);
    EXPECT_EQ(b.ip_mode, 1);

    t.ip = "198.51.100.20";
    const CheckResult inUse = CheckBridgeAddresses(t, "198.51.100.9", source, b);
    EXPECT_FALSE(inUse.ok);
    EXPECT_EQ(inUse.message, "The ip address is already in use, please respecify!");
    // A refused check resets ip_mode to 0 in the given block, even though the previous call had
    // set it to 1.
    EXPECT_EQ(b.ip_mode, 0);

    // The address rules come before the in-use check.
    t.ip = "198.51.100.255";
    listReads = 0;
    EXPECT_FALSE(CheckBridgeAddresses(t, "198.51.100.9", source, b).ok);
    EXPECT_EQ(listReads, 0);
}

// Statuses 0 to 4 are checked, and only 0 and 2 permit a bridge.
TEST(BridgeModeSwitch, OnlyOffPositionsAllowABridge) {
    for (int status = 0; status < 5; ++status)
        EXPECT_EQ(ModeSwitchAllowsBridge(status), status == 0 || status == 2) << status;
}

}  // namespace
