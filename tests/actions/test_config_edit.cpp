/*
 * Tests copying one device's configuration to another through a JSON description. DeviceConfigJson
 * renders an ap_info_stu, and SettingsFromJson reads it back as settings. EditConfigInputs applies
 * those settings to inputs built by ConfigInputsFromRecord, and CollectConfig turns the inputs
 * into a PendingConfig with a list of changed items. Device builds a record with fixed radio,
 * security and VLAN values, so each test sets only what it varies. Settings outside a device's
 * channel plan must be refused with the valid values listed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "actions/ConfigEdit.h"
#include "actions/DeviceShow.h"

namespace {

// Zeroes the field, then copies text and stores its length. The text must not exceed N bytes; a
// shorter text is followed by zeros.
template <std::size_t N>
void SetText(char (&field)[N], uint8_t& len, const char* text) {
    std::memset(field, 0, N);
    len = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(field, text, len);
}

// A 5 GHz access point in the United States with WPA2-PSK.
ap_info_stu Device(int type, const char* mac, const char* name, uint8_t last_octet) {
    ap_info_stu r{};
    std::strcpy(r.mac, mac);
    r.ap_type = uint16_t(type);
    r.ap_status = 1;
    r.work_mode = 1;
    const uint8_t ip[4] = {198, 51, 100, last_octet}, mask[4] = {255, 255, 255, 0};
    std::memcpy(r.ip, ip, 4);
    std::memcpy(r.ip_mask, mask, 4);
    SetText(r.ap_name, r.ap_name_len, name);
    r.rf_count = r.rf_en = r.rf_type = r.ssid_rf_type = 1;
    r.country_code = 1;
    r.network_mode = 1;
    r.channel = 36;
    r.expand_channel = 2;
    r.tx_power = 20;
    r.tx_power_min = 3;
    r.tx_power_max = 27;
    SetText(r.ssid, r.ssid_len, "Backhaul");
    // secure_mode 3 is rendered as "wpa2-psk" in the description.
    r.secure_mode = 3;
    SetText(r.wpapsk_key_value, r.wpapsk_key_value_len, "old-secret-key");
    r.wpapsk_key_time = 3600;
    r.wep_key_index = 1;
    r.ssid_count = 1;
    r.vlan_id = 1;
    r.vlan_id_wlan = 2;
    r.vlan_id_lan = 3;
    r.vlan_pvid = 4;
    return r;
}

// Returns no stored addresses, so no address can count as in use.
const IpListSource kNone = [] { return std::vector<std::string>{}; };

// The source differs from the target in type, MAC, name, IP, SSID, channel, key, VLAN and
// schedule. Only the copyable items appear in changes, and IP and name stay unchanged.
TEST(ConfigEditTest, DescriptionCopiesRadioSecurityVlanAndScheduleButNoIdentity) {
    ap_info_stu source = Device(10, "02:00:00:00:00:01", "Source", 10);
    source.channel = 40;
    SetText(source.ssid, source.ssid_len, "Site");
    SetText(source.wpapsk_key_value, source.wpapsk_key_value_len, "shared-secret-1");
    source.vlan_en = 1;
    source.vlan_id = 7;
    source.restart_en = 1;
    source.restart_type = 0x22;
    source.restart_time = 210;

    // The true argument includes keys, so the PSK key can be carried to the target.
    const SettingsFromFile from = SettingsFromJson(DeviceConfigJson(source, true));
    ASSERT_TRUE(from.ok) << from.error;
    const ap_info_stu target = Device(11, "02:00:00:00:00:02", "Target", 11);
    ConfigInputs in = ConfigInputsFromRecord(target);
    const EditResult edit = EditConfigInputs(target, from.settings, in, true);
    ASSERT_TRUE(edit) << edit.detail;
    PendingConfig p;
    p.ap_type = target.ap_type;
    // The page mask limits collection to the wireless, VLAN and reboot pages.
    ASSERT_TRUE(CollectConfig(target, in, kNone, p, kPageWireless | kPageVlan | kPageReboot));
    EXPECT_EQ(p.changes,
              (std::vector<std::string>{"ssid", "channel", "key", "vlan", "reboot schedule"}));
    EXPECT_EQ(std::string(p.wireless.wpapsk_key_value, p.wireless.wpapsk_key_value_len),
              "shared-secret-1");
    EXPECT_EQ(p.vlan.vlan_id, 7);
    EXPECT_EQ(p.reboot.restart_time, 210);
    EXPECT_FALSE(p.ip_changed || p.name_changed);

    // Without keys the description cannot carry a keyed security mode.
    const SettingsFromFile bare = SettingsFromJson(DeviceConfigJson(source, false));
    // Without keys, a PSK source's description does not load, and the error points the user to
    // --show-keys.
    EXPECT_FALSE(bare.ok);
    EXPECT_NE(bare.error.find("--show-keys"), std::string::npos);
    // A description with a malformed section and non-JSON text are both refused.
    EXPECT_FALSE(SettingsFromJson("{\"radio\": 3}").ok);
    EXPECT_FALSE(SettingsFromJson("not json").ok);
}

// Coded settings come out as objects with code and text, plain values as numbers, and the key is
// absent when keys are not requested.
TEST(ConfigEditTest, DescriptionGivesNumbersAsNumbersAndCodesWithTheirText) {
    const auto j =
        nlohmann::json::parse(DeviceConfigJson(Device(15, "02:00:00:00:00:03", "R", 12), false));
    EXPECT_TRUE(j["radio"]["power"].is_number());
    EXPECT_EQ(j["radio"]["channel"]["code"], 36);
    EXPECT_EQ(j["radio"]["network_mode"]["text"], "11a/n");
    EXPECT_EQ(j["radio"]["country"]["text"], "US");
    EXPECT_EQ(j["radio"]["dfs"], false);  // a DFS type
    EXPECT_EQ(j["wireless"]["security"]["text"], "wpa2-psk");
    EXPECT_FALSE(j["wireless"].contains("key"));
    EXPECT_EQ(j["vlan"]["pvid"], 4);
    EXPECT_EQ(j["addresses"]["ip"], "198.51.100.12");
}

// Each case edits a fresh record of the given type and rf_type. detail is matched as a substring,
// so the tail of a valid list may vary. No refusal detail may echo the key value.
TEST(ConfigEditTest, ChoicesOutsideTheChannelPlanAreRefusedWithTheValidOnes) {
    struct Case {
        int type, rf_type;
        ConfigSettings settings;
        std::string detail;  // "" when accepted
    };
    const Case cases[] = {
        {1, 1, {{"--bandwidth", "80"}}, "--bandwidth 80; valid: auto, 20mhz, 40mhz"},
        {10, 1, {{"--mode", "11ac"}, {"--bandwidth", "80MHz"}}, ""},
        {10,
         0,
         {{"--bandwidth", "40"}, {"--channel", "6"}, {"--extension", "3"}},
         "--extension 3; valid: 2, 10"},
        {10, 0, {{"--bandwidth", "40"}, {"--channel", "6"}, {"--extension", "10"}}, ""},
        {15, 1, {{"--channel", "100"}}, "--channel 100; valid: auto, 36,"},
        {15, 1, {{"--dfs", "on"}, {"--channel", "100"}}, ""},
        {10, 1, {{"--country", "Atlantis"}}, "--country Atlantis"},
        {10, 1, {{"--key", "not-shown-key"}, {"--wep-index", "7"}}, "--wep-index 7"},
    };
    for (const Case& c : cases) {
        ap_info_stu r = Device(c.type, "02:00:00:00:00:04", "R", 13);
        r.rf_type = r.ssid_rf_type = uint8_t(c.rf_type);
        // rf_type 0 records get network mode 4 and channel 1 in place of the 5 GHz defaults.
        if (c.rf_type == 0) {
            r.network_mode = 4;
            r.channel = 1;
        }
        ConfigInputs in = ConfigInputsFromRecord(r);
        const EditResult e = EditConfigInputs(r, c.settings, in);
        if (c.detail.empty()) {
            EXPECT_TRUE(e) << e.detail;
            continue;
        }
        EXPECT_FALSE(e) << c.detail;
        EXPECT_NE(e.detail.find(c.detail), std::string::npos) << e.detail;
        EXPECT_EQ(e.detail.find("not-shown-key"), std::string::npos);
    }
    // The extension chosen by number is sent as its code: 10 is above channel 6.
    ap_info_stu r = Device(10, "02:00:00:00:00:04", "R", 13);
    r.rf_type = r.ssid_rf_type = 0;
    r.network_mode = 4;
    ConfigInputs in = ConfigInputsFromRecord(r);
    ASSERT_TRUE(EditConfigInputs(
        r, {{"--bandwidth", "40"}, {"--channel", "6"}, {"--extension", "10"}}, in));
    // Extension number 10 becomes code 1 in the wireless inputs.
    EXPECT_EQ(in.wireless.extension, 1);
}

}  // namespace
