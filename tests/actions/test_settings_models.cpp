// The settings models and the named-settings path of the command line: what a device keeps,
// what it is refused, and that a description of a device applied to itself changes nothing.
#include <gtest/gtest.h>

#include "actions/BridgeSetup.h"
#include "actions/ConfigEdit.h"
#include "actions/DeviceShow.h"
#include "actions/WirelessModel.h"
#include "tests/actions/DeviceFixtures.h"

namespace {

const IpListSource kNone = [] { return std::vector<std::string>{}; };

struct EditOutcome {
    EditResult edit;  // the settings laid over the pages
    CollectResult collect;
    EditResult unasked;  // a change nobody named, or a value no longer offered
    PendingConfig pending;
    bool accepted() const { return edit && collect && unasked; }
};

// The command line's path: named settings over the device as reported, the pages' checks,
// then the refusal of anything that would change unasked.
EditOutcome CliEdit(const ap_info_stu& r, const ConfigSettings& settings,
                    unsigned pages = kPageWireless | kPageVlan | kPageReboot,
                    bool from_file = false) {
    EditOutcome o;
    ConfigInputs in;
    o.edit = EditConfigInputs(r, settings, in, from_file);
    if (!o.edit) return o;
    o.collect = CollectConfig(r, in, kNone, o.pending, pages & ConfigPagesFor(r));
    if (!o.collect) return o;
    if (o.pending.wireless_changed && !o.edit.unoffered.empty())
        o.unasked = RefuseUnoffered(o.edit.unoffered);
    else
        o.unasked = CheckOnlyNamedChanges(r, o.pending, settings);
    return o;
}

TEST(SettingsRoundTrip, ADescriptionAppliedToItsOwnDeviceChangesNothing) {
    for (const fixtures::Device& kind : fixtures::All()) {
        for (int security : {kSecureNone, kSecureWep, kSecureWpa2Psk, kSecureWpa2}) {
            fixtures::Device s = kind;
            s.secure_mode = security;
            const ap_info_stu r = fixtures::Make(s);
            SCOPED_TRACE(fixtures::Name(s));
            const SettingsFromFile from = SettingsFromJson(DeviceConfigJson(r, true));
            ASSERT_TRUE(from.ok) << from.error;
            const EditOutcome o =
                CliEdit(r, from.settings, kPageWireless | kPageVlan | kPageReboot, true);
            ASSERT_TRUE(o.edit) << o.edit.detail;
            ASSERT_TRUE(o.collect) << o.collect.check.message;
            EXPECT_TRUE(o.unasked) << o.unasked.detail;
            EXPECT_FALSE(o.pending.AnyChange()) << ::testing::PrintToString(o.pending.changes);
        }
    }
}

TEST(SettingsRoundTrip, DescriptionNamesSwitchesAndExtensionAsTheOptionsDo) {
    fixtures::Device s;
    s.type = 10;
    ap_info_stu r = fixtures::Make(s);
    r.channel = 36;
    r.expand_channel = 0;  // reported on 5 GHz, where the page keeps it as it is
    const std::string json = DeviceConfigJson(r, true);
    EXPECT_EQ(json.find("On2"), std::string::npos);
    EXPECT_EQ(json.find("Off2"), std::string::npos);
    EXPECT_NE(json.find("\"text\": \"off\""), std::string::npos);
    const SettingsFromFile from = SettingsFromJson(json);
    ASSERT_TRUE(from.ok);
    const EditOutcome o = CliEdit(r, from.settings);
    EXPECT_TRUE(o.accepted()) << o.edit.detail << o.unasked.detail;
    EXPECT_FALSE(o.pending.AnyChange());
}

TEST(WirelessModelTest, ASecurityModeTheListLacksIsKeptAsReported) {
    // A reduced type reporting WPA2 (RADIUS): the list offers no WPA2, the device keeps it.
    for (int type : {12, 13, 271}) {
        fixtures::Device s;
        s.type = type;
        s.secure_mode = kSecureWpa2;
        const ap_info_stu r = fixtures::Make(s);
        const WirelessModel window(r);
        EXPECT_EQ(window.Input().secure_mode, kSecureWpa2);
        EXPECT_TRUE(window.Security().radius);
        const auto list = window.Securities();
        EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                [](const Choice& c) { return c.value == kSecureWpa; }),
                  0);  // only the reported mode is added
        EXPECT_TRUE(window.Changes().empty());

        // A power-only change from the command line keeps the security; so does a Save of the
        // reboot schedule alone in the window.
        const EditOutcome o = CliEdit(r, {{"--power", "21"}}, kPageWireless);
        ASSERT_TRUE(o.accepted()) << o.edit.detail << o.unasked.detail;
        EXPECT_EQ(o.pending.wireless.secure_mode, kSecureWpa2);
        EXPECT_EQ(o.pending.changes, std::vector<std::string>{"power"});
        PendingConfig p;
        ConfigInputs in = ConfigInputsFromRecord(r);
        in.reboot.minute = u"45";
        ASSERT_TRUE(CollectConfig(r, in, kNone, p, ConfigPagesFor(r)));
        EXPECT_FALSE(p.wireless_changed);
        EXPECT_TRUE(p.reboot_changed);
    }
}

TEST(WirelessModelTest, WpaPskNeverCarriesTheMixedCipher) {
    fixtures::Device s;
    ap_info_stu r = fixtures::Make(s);
    r.wpapsk_auth_type = 2;  // WPA2-PSK with TKIP&AES
    WirelessModel m(r);
    EXPECT_EQ(m.SetPskCipher(2), SetResult::Ok);
    EXPECT_EQ(m.SetSecurity(kSecureWpaPsk), SetResult::Ok);
    EXPECT_EQ(m.Input().psk_cipher, 0);  // moved to AES
    EXPECT_FALSE(m.Security().tkip_aes);
    EXPECT_EQ(m.SetPskCipher(2), SetResult::NotOffered);

    // From the command line the move to AES is a change nobody named, until it is named.
    EditOutcome o = CliEdit(r, {{"--security", "wpa-psk"}});
    EXPECT_FALSE(o.unasked);
    EXPECT_NE(o.unasked.detail.find("cipher: TKIP&AES -> AES"), std::string::npos);
    o = CliEdit(r, {{"--security", "wpa-psk"}, {"--cipher", "tkip+aes"}});
    EXPECT_FALSE(o.edit);
    o = CliEdit(r, {{"--security", "wpa-psk"}, {"--cipher", "aes"}});
    EXPECT_TRUE(o.accepted());
    EXPECT_EQ(o.pending.wireless.wpapsk_auth_type, 0);
}

TEST(WirelessModelTest, AChannelTheCountryNoLongerOffersMovesInTheWindowAndIsRefusedUnnamed) {
    fixtures::Device s;
    s.country_code = 8;  // CZ: no channels above 140
    ap_info_stu r = fixtures::Make(s);
    r.channel = 149;
    // The window shows the list's fallback, marked as a change before Save.
    const WirelessModel window(r);
    EXPECT_EQ(window.Input().channel, 0);
    const auto changes = window.Changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (FieldChange{"channel", "149", "Auto"}));
    // The command line starts from the device's channel and refuses to send it unnamed.
    const WirelessModel cli(r, WirelessModel::Start::AsReported);
    EXPECT_EQ(cli.Input().channel, 149);
    EditOutcome o = CliEdit(r, {{"--ssid", "Other"}}, kPageWireless);
    EXPECT_TRUE(o.edit && o.collect);
    EXPECT_FALSE(o.unasked);
    EXPECT_NE(o.unasked.detail.find("--channel: the device has 149, offered: auto, 36"),
              std::string::npos)
        << o.unasked.detail;
    o = CliEdit(r, {{"--ssid", "Other"}, {"--channel", "36"}}, kPageWireless);
    EXPECT_TRUE(o.accepted());
    EXPECT_EQ(o.pending.changes, (std::vector<std::string>{"ssid", "channel"}));
    // Nothing to send, nothing refused: the unchanged page never goes out.
    o = CliEdit(r, {{"--ssid", "Backhaul"}}, kPageWireless);
    EXPECT_TRUE(o.accepted());
    EXPECT_FALSE(o.pending.AnyChange());
}

TEST(WirelessModelTest, ListsRebuiltByAChoiceChangeOnlyWhatTheyMust) {
    // 2.4 GHz, 11b/g/n at 40MHz, channel 6 with the extension above (10).
    fixtures::Device s;
    s.rf_type = 0;
    ap_info_stu r = fixtures::Make(s);
    r.channel = 6;
    r.expand_channel = 1;
    WirelessModel m(r, WirelessModel::Start::AsReported);
    EXPECT_EQ(m.SetChannel(7), SetResult::Ok);
    EXPECT_EQ(m.Input().extension, 1);  // 11, still above
    EXPECT_EQ(m.SetChannel(11), SetResult::Ok);
    EXPECT_EQ(m.Input().extension, 0);          // only 7 below is left
    EXPECT_EQ(m.SetCountry(4), SetResult::Ok);  // a country change selects the first again
    EXPECT_EQ(m.Input().extension, 0);

    // A bandwidth the mode drops falls back; the channel list follows the bandwidth.
    fixtures::Device five;
    five.type = 10;
    ap_info_stu w = fixtures::Make(five);
    WirelessModel wide(w, WirelessModel::Start::AsReported);
    ASSERT_EQ(wide.SetNetworkMode(2), SetResult::Ok);  // 11ac
    ASSERT_EQ(wide.SetBandwidth(3), SetResult::Ok);    // 80MHz
    EXPECT_EQ(wide.SetNetworkMode(1), SetResult::Ok);  // 11a/n has no 80MHz
    EXPECT_EQ(wide.Input().bandwidth, 2);              // Auto, the list's first
    // On the command line that fallback is a change of a field nobody named.
    const EditOutcome o = CliEdit(w, {{"--mode", "11a/n"}, {"--bandwidth", "80"}});
    EXPECT_FALSE(o.edit);
}

TEST(WirelessModelTest, TheWorkModeLocksWhatTheWindowDisables) {
    fixtures::Device s;
    s.work_mode = 2;  // Station: only the power
    const ap_info_stu r = fixtures::Make(s);
    WirelessModel m(r);
    EXPECT_EQ(m.SetSsid(u"Other"), SetResult::Locked);
    EXPECT_EQ(m.SetSsid(u"Backhaul"), SetResult::Ok);  // its own value is no change
    EXPECT_EQ(m.SetPower(u"21"), SetResult::Ok);
    EXPECT_EQ(m.SetChannel(40), SetResult::Locked);
    EditOutcome o = CliEdit(r, {{"--ssid", "Other"}});
    EXPECT_FALSE(o.edit);
    EXPECT_NE(o.edit.detail.find("--ssid (station)"), std::string::npos) << o.edit.detail;

    s.work_mode = 6;  // WISP: country, channel and extension fixed
    const ap_info_stu wisp = fixtures::Make(s);
    WirelessModel w(wisp);
    EXPECT_EQ(w.SetChannel(40), SetResult::Locked);
    EXPECT_EQ(w.SetSsid(u"Other"), SetResult::Ok);
}

TEST(VlanSettingsTest, PagesTheWindowDisablesAndFieldsATypeLacksAreRefused) {
    struct Case {
        int type, work_mode;
        ConfigSettings settings;
        const char* refusal;  // "" accepted
    };
    const Case cases[] = {
        {12, 1, {{"--vlan", "off"}}, "The device has no such VLAN setting:"},
        {13, 1, {{"--vlan", "on"}, {"--manage", "11"}}, "The device has no such VLAN setting:"},
        {1, 2, {{"--vlan", "on"}, {"--manage", "11"}}, "The device's work mode does not allow"},
        {1, 2, {{"--vlan", "on"}, {"--manage", "10"}}, ""},  // its own value: nothing to do
        {15, 2, {{"--vlan", "on"}, {"--pvid", "41"}}, ""},   // DFS types keep the page
        {1, 1, {{"--vlan", "on"}, {"--lan", "31"}}, "The device has no such VLAN setting:"},
        {11, 1, {{"--vlan", "on"}, {"--lan3", "31"}}, "The device has no such VLAN setting:"},
        {11, 1, {{"--vlan", "on"}, {"--lan2", "31"}}, ""},  // its LAN field, either name
        {10, 1, {{"--vlan", "on"}, {"--lan4", "61"}}, ""},
    };
    for (const Case& c : cases) {
        fixtures::Device s;
        s.type = c.type;
        s.work_mode = c.work_mode;
        const ap_info_stu r = fixtures::Make(s);
        const EditOutcome o = CliEdit(r, c.settings, kPageVlan);
        SCOPED_TRACE(std::to_string(c.type) + " " + c.settings.back().first);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(o.accepted()) << o.edit.detail << o.unasked.detail;
            continue;
        }
        ASSERT_FALSE(o.edit);
        EXPECT_EQ(o.edit.check.message.rfind(c.refusal, 0), 0u) << o.edit.check.message;
    }
    // A description of another type's device leaves out what this type lacks, and says so.
    fixtures::Device s;
    s.type = 11;
    const EditOutcome o =
        CliEdit(fixtures::Make(s), {{"--vlan", "on"}, {"--lan3", "31"}}, kPageVlan, true);
    EXPECT_TRUE(o.accepted());
    EXPECT_EQ(o.edit.skipped, std::vector<std::string>{"--lan3"});
}

TEST(AddressSettingsTest, TypedAddressesAreFourNumbersAndNeverThePcsOwn) {
    fixtures::Device s;
    s.secure_mode = kSecureWpa2;
    const ap_info_stu r = fixtures::Make(s);
    // RADIUS server: refused as typed, never wrapped into another address.
    for (const char* bad : {"10.0.0.300", "1.2.3", "abc", "10.0.0.1.5"}) {
        EXPECT_FALSE(CliEdit(r, {{"--radius-ip", bad}}).edit) << bad;
        WirelessInput in = WirelessInputFromRecord(r);
        in.radius_server = bad;
        PendingConfig p;
        const CollectResult c = CollectWireless(r, in, p);
        EXPECT_FALSE(c) << bad;
        EXPECT_EQ(c.check.message, "Please enter a valid RADIUS Server address!");
    }
    // The bridge wizard's secondary DNS is checked like every other address.
    for (const char* bad : {"300.1.1.1", "1.2.3", "abc"}) {
        const IpSetTexts t{"198.51.100.40", "255.255.255.0", "198.51.100.1", "", bad, {}};
        const CheckResult c = CheckBridgeIpSettings(t);
        EXPECT_FALSE(c) << bad;
        EXPECT_EQ(c.message, "The secondary DNS Server is invalid!");
    }
    IpBytes b{};
    EXPECT_TRUE(ParseIpText("198.51.100.255", b));
    EXPECT_FALSE(ParseIpText("198.51.100.0255", b));

    // The PC's own address, on the IP page, the bridge wizard and an address range.
    const IpListSource own = [] { return std::vector<std::string>{"198.51.100.9"}; };
    IpInput ip = IpInputFromRecord(r);
    ip.ip = "198.51.100.9";
    PendingConfig p;
    const CollectResult c = CollectAddress(r, ip, kNone, p, own);
    EXPECT_FALSE(c);
    EXPECT_EQ(c.check.message, kOwnAddressMessage);
    ip_block block{};
    EXPECT_FALSE(CheckBridgeAddresses({"198.51.100.9", "255.255.255.0", "198.51.100.1", "", "", {}},
                                      "198.51.100.20", kNone, block, own));
}

TEST(AddressSettingsTest, OnlyTheNamedAddressesChange) {
    const ap_info_stu r = fixtures::Make({});
    IpInput in = IpInputFromRecord(r);
    in.ip = "198.51.100.77";
    PendingConfig p;
    ASSERT_TRUE(CollectAddress(r, in, kNone, p));
    EXPECT_TRUE(p.ip_changed);
    EXPECT_EQ(IpBytesToText(p.ip.ip_gateway), "198.51.100.1");
    EXPECT_EQ(IpBytesToText(p.ip.ip_dns1), "198.51.100.2");
    ASSERT_EQ(p.details.size(), 1u);
    EXPECT_EQ(p.details[0], (FieldChange{"ip", "198.51.100.20", "198.51.100.77"}));
    EXPECT_TRUE(CheckOnlyNamedChanges(r, p, {{"--ip", "198.51.100.77"}}));
    EXPECT_FALSE(CheckOnlyNamedChanges(r, p, {{"--mask", "255.255.255.0"}}));
}

}  // namespace
