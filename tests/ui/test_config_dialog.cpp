// The device configuration dialog offscreen: the dependent drop-downs, the controls each work
// mode and type allows, the security fields by mode, the Everyday rule, and what Save shows and
// hands on.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>

#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/dialogs/CIPSetDlg.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/dialogs/CTimeRebootDlg.h"
#include "ui/dialogs/CVlanDlg.h"
#include "ui/dialogs/CWepDlg.h"
#include "ui/dialogs/CWirelessSetDlg.h"
#include "ui/dialogs/CWpaDlg.h"

namespace {

// Zeroes all N bytes before copying, so whatever follows the text in the array is zero; the text
// is copied without its terminator, and its length goes into the paired length field.
template <std::size_t N>
void SetText(char (&field)[N], uint8_t& len, const char* text) {
    std::memset(field, 0, N);
    len = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(field, text, len);
}

// Builds one device record of the given type, band and work mode; rf_type 0 gives network mode 4
// on channel 6, any other value gives mode 1 on channel 36, and the six VLAN ids are all different
// so each field's value can be told apart.
ap_info_stu Device(int type, int rf_type = 1, int work_mode = 1) {
    ap_info_stu r{};
    std::strcpy(r.mac, "02:00:00:00:00:0a");
    r.ap_type = uint16_t(type);
    r.work_mode = uint8_t(work_mode);
    const uint8_t ip[4] = {198, 51, 100, 10}, mask[4] = {255, 255, 255, 0};
    std::memcpy(r.ip, ip, 4);
    std::memcpy(r.ip_mask, mask, 4);
    SetText(r.ap_name, r.ap_name_len, "Roof");
    r.rf_count = r.rf_en = 1;
    r.rf_type = uint8_t(rf_type);
    // The SSID's band follows the radio's band, so the wireless page shows one band.
    r.ssid_rf_type = r.rf_type;
    r.country_code = 0;  // CN
    r.network_mode = rf_type == 0 ? 4 : 1;
    r.channel = rf_type == 0 ? 6 : 36;
    r.expand_channel = 2;
    r.tx_power = 20;
    r.tx_power_min = 3;
    r.tx_power_max = 27;
    SetText(r.ssid, r.ssid_len, "Backhaul");
    r.ssid_count = 1;
    r.wep_key_index = 1;
    r.vlan_id = 1;
    r.vlan_id_wlan = 2;
    r.vlan_id_lan = 3;
    r.vlan_pvid = 4;
    r.vlan_id_lan3 = 5;
    r.vlan_id_lan4 = 6;
    return r;
}

// Reads each entry's item data rather than its text, in list order; an empty combo gives an empty
// vector.
std::vector<int> Values(const QComboBox* combo) {
    std::vector<int> v;
    for (int i = 0; i < combo->count(); ++i) v.push_back(combo->itemData(i).toInt());
    return v;
}

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Replaces each service the dialog calls with a recorder, so tests can check the messages, waits
// and sender starts without real dialogs or network traffic.
class ConfigDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { uitest::UseShippedLook(); }

    // Resets pending_ for every dialog, but messages_, kinds_, waits_ and started_ keep growing
    // across several Open calls in one test; the dialog is shown because isVisible is false for
    // widgets whose window was never shown.
    std::unique_ptr<CManagementConfigDlg> Open(const ap_info_stu& r) {
        pending_ = PendingConfig{};
        pending_.ip_text = "198.51.100.10";
        pending_.mac_text = r.mac;
        pending_.ap_type = r.ap_type;
        CManagementConfigDlg::Services s;
        // One of the two stored addresses is the device's own.
        s.stored_ips = [] { return std::vector<std::string>{"198.51.100.10", "198.51.100.99"}; };
        s.message = [this](MessageKind kind, const QString& text) {
            messages_.push_back(text);
            kinds_.push_back(kind);
        };
        // Stores the rediscover flag as 0 or 1 so that a wait compares as a whole against a
        // std::array<int, 3>.
        s.run_wait = [this](int seconds, bool rediscover, int rounds) {
            waits_.push_back({seconds, rediscover ? 1 : 0, rounds});
        };
        // Records each hand-over to the sender, so an empty started_ means Save sent nothing.
        s.start_sender = [this](const PendingConfig& p) { started_.push_back(p); };
        auto dlg = std::make_unique<CManagementConfigDlg>(r, pending_, s);
        dlg->show();
        return dlg;
    }

    PendingConfig pending_;
    std::vector<QString> messages_;
    std::vector<MessageKind> kinds_;
    std::vector<std::array<int, 3>> waits_;
    std::vector<PendingConfig> started_;
};

// Type 15 offers the DFS box and type 10 does not; ticking it must add channels without resetting
// the mode, bandwidth or channel chosen before.
TEST_F(ConfigDialogTest, DfsBoxAddsDfsChannelsAndKeepsTheOtherSelections) {
    auto dlg = Open(Device(15));
    CWirelessSetDlg* w = dlg->WirelessPage();
    ASSERT_TRUE(w->DfsBox()->isVisible());
    ASSERT_TRUE(w->DfsBox()->isEnabled());
    // Channel 40 is chosen first so the test can see that the selection survives the list being
    // rebuilt.
    w->ChannelCombo()->setCurrentIndex(w->ChannelCombo()->findData(40));
    const int mode = w->ModeCombo()->currentData().toInt();
    const int bandwidth = w->BandwidthCombo()->currentData().toInt();
    const std::vector<int> before = Values(w->ChannelCombo());
    // Before DFS is ticked, none of the channels 100, 104, … 144 is offered.
    for (int ch = 100; ch <= 144; ch += 4) EXPECT_FALSE(Has(before, ch)) << ch;

    // click() runs the same signals as a user's click, unlike setChecked alone.
    w->DfsBox()->click();
    const std::vector<int> after = Values(w->ChannelCombo());
    EXPECT_TRUE(Has(after, 100));
    EXPECT_TRUE(Has(after, 140));
    EXPECT_TRUE(w->DfsBox()->isChecked());
    EXPECT_EQ(w->ChannelCombo()->currentData().toInt(), 40);
    EXPECT_EQ(w->ModeCombo()->currentData().toInt(), mode);
    EXPECT_EQ(w->BandwidthCombo()->currentData().toInt(), bandwidth);

    // A non-DFS type has no DFS box at all.
    auto plain = Open(Device(10));
    EXPECT_FALSE(plain->WirelessPage()->DfsBox()->isVisible());
}

// Changing the country, mode or bandwidth rebuilds the lists below it, and the extension choice
// reaches the sender.
TEST_F(ConfigDialogTest, CountryModeAndBandwidthRebuildTheListsBelowThem) {
    auto dlg = Open(Device(10, 0));
    CWirelessSetDlg* w = dlg->WirelessPage();
    // China: 13 channels on 2.4 GHz; the United States (row 31): 11.
    EXPECT_EQ(w->ChannelCombo()->count(), 14);
    w->CountryCombo()->setCurrentIndex(31);
    EXPECT_EQ(w->ChannelCombo()->count(), 12);
    EXPECT_EQ(w->ChannelCombo()->currentData().toInt(), 6);  // still offered, still selected

    // 11b offers only 20MHz, so no extension channel.
    w->ModeCombo()->setCurrentIndex(w->ModeCombo()->findData(1));
    EXPECT_EQ(Values(w->BandwidthCombo()), std::vector<int>{0});
    EXPECT_FALSE(w->ExtensionCombo()->isEnabled());

    // 11b/g/n at 40MHz, channel 6: "2" (below) and "10" (above).
    w->ModeCombo()->setCurrentIndex(w->ModeCombo()->findData(4));
    // Bandwidth value 1 is the 40MHz entry; channel 6 at 40MHz gives the extension channels 6 − 4
    // = 2 and 6 + 4 = 10.
    w->BandwidthCombo()->setCurrentIndex(w->BandwidthCombo()->findData(1));
    w->ChannelCombo()->setCurrentIndex(w->ChannelCombo()->findData(6));
    ASSERT_EQ(Values(w->ExtensionCombo()), (std::vector<int>{0, 1}));
    EXPECT_TRUE(w->ExtensionCombo()->isEnabled());
    w->ExtensionCombo()->setCurrentIndex(1);
    EXPECT_EQ(w->Input().extension, 1);

    // OnSave is called directly; Device set expand_channel to 2, so the 1 that arrives shows the
    // extension chosen on the page.
    dlg->OnSave();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].wireless.expand_channel, 1);
}

TEST_F(ConfigDialogTest, SecurityFieldsFollowTheSecurityMode) {
    ap_info_stu r = Device(10);
    r.secure_mode = kSecureWpa2Psk;
    r.wpapsk_auth_type = 2;  // TKIP&AES
    auto dlg = Open(r);
    CWirelessSetDlg* w = dlg->WirelessPage();
    QComboBox* sec = w->SecurityCombo();
    EXPECT_TRUE(w->KeyEdit()->isVisible());
    // Cipher radio 2 is checked because the record's wpapsk_auth_type is 2.
    EXPECT_TRUE(w->CipherRadio(2)->isChecked());

    // Moving to WPA-PSK resets the cipher to radio 0 and greys out radio 2 while still showing it.
    sec->setCurrentIndex(sec->findData(kSecureWpaPsk));
    EXPECT_TRUE(w->CipherRadio(0)->isChecked());
    EXPECT_TRUE(w->CipherRadio(2)->isVisible());
    EXPECT_FALSE(w->CipherRadio(2)->isEnabled());

    // A RADIUS mode replaces the key field with the RADIUS page; WEP then brings its own page, and
    // no security hides all three.
    sec->setCurrentIndex(sec->findData(kSecureWpa2));
    EXPECT_TRUE(w->RadiusPage()->isVisible());
    EXPECT_FALSE(w->KeyEdit()->isVisible());
    EXPECT_FALSE(w->WepPage()->isVisible());

    sec->setCurrentIndex(sec->findData(kSecureWep));
    EXPECT_TRUE(w->WepPage()->isVisible());
    EXPECT_FALSE(w->RadiusPage()->isVisible());

    sec->setCurrentIndex(sec->findData(kSecureNone));
    EXPECT_FALSE(w->WepPage()->isVisible() || w->RadiusPage()->isVisible() ||
                 w->KeyEdit()->isVisible());
}

TEST_F(ConfigDialogTest, ReducedTypeHasNoVlanTabAndFourSecurityModes) {
    auto dlg = Open(Device(12, 0));
    // Type 12 keeps the VLAN tab button but disables it.
    EXPECT_FALSE(dlg->TabButton(CManagementConfigDlg::TAB_VLAN)->isEnabled());
    EXPECT_EQ(Values(dlg->WirelessPage()->SecurityCombo()),
              (std::vector<int>{kSecureNone, kSecureWpaPsk, kSecureWpa2Psk, kSecureMixedPsk}));
    // Type 12 outside the US and Canada: channels 1 to 13, no Auto.
    EXPECT_EQ(Values(dlg->WirelessPage()->ChannelCombo()).front(), 1);

    // A real mouse click on the tab button must switch pages and move the selected look from one
    // button to the other.
    QTest::mouseClick(dlg->TabButton(CManagementConfigDlg::TAB_REBOOT), Qt::LeftButton);
    EXPECT_EQ(dlg->CurrentTab(), CManagementConfigDlg::TAB_REBOOT);
    EXPECT_TRUE(dlg->RebootPage()->isVisible());
    EXPECT_FALSE(dlg->WirelessPage()->isVisible());
    EXPECT_TRUE(dlg->TabButton(CManagementConfigDlg::TAB_REBOOT)->IsSelected());
    EXPECT_FALSE(dlg->TabButton(CManagementConfigDlg::TAB_WIRELESS)->IsSelected());
}

TEST_F(ConfigDialogTest, StationModeLeavesOnlyThePowerEditableAndUnchangedSaveSendsNothing) {
    // Work mode 2 is the station mode named in the test; every wireless control except the power
    // is disabled.
    auto dlg = Open(Device(10, 1, 2));
    CWirelessSetDlg* w = dlg->WirelessPage();
    for (QWidget* c : std::initializer_list<QWidget*>{
             w->SsidEdit(), w->HideBox(), w->CountryCombo(), w->ModeCombo(), w->BandwidthCombo(),
             w->ChannelCombo(), w->ExtensionCombo(), w->SecurityCombo()})
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
    EXPECT_TRUE(w->PowerEdit()->isEnabled());
    // Station mode of a non-DFS type: the VLAN page is read-only too.
    EXPECT_FALSE(dlg->VlanPage()->EnableBox()->isEnabled());

    dlg->OnSave();
    ASSERT_EQ(started_.size(), 1u);
    // On failure, the recorded changes are printed so the field that counted as changed can be
    // seen.
    EXPECT_FALSE(started_[0].AnyChange()) << ::testing::PrintToString(started_[0].changes);
    EXPECT_TRUE(waits_.empty());
    // Even when nothing changed, Save accepts the dialog and starts no wait.
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    // WISP: only the country and channel lists are fixed.
    auto wisp = Open(Device(10, 1, 6));
    EXPECT_FALSE(wisp->WirelessPage()->ChannelCombo()->isEnabled());
    EXPECT_FALSE(wisp->WirelessPage()->CountryCombo()->isEnabled());
    EXPECT_TRUE(wisp->WirelessPage()->SsidEdit()->isEnabled());
}

// Every Save here fails on something different, and each time only one message is shown, nothing
// is handed to the sender and the dialog stays open.
TEST_F(ConfigDialogTest, SaveShowsOnlyTheFirstFailureAndStaysOpen) {
    auto dlg = Open(Device(10));
    CWirelessSetDlg* w = dlg->WirelessPage();
    w->SecurityCombo()->setCurrentIndex(w->SecurityCombo()->findData(kSecureWpa2Psk));
    // Both the five-character key and the loopback address are invalid, yet only the key message
    // appears, so the wireless check comes before the IP check.
    w->KeyEdit()->setText("short");
    dlg->IpPage()->AddressEdit(CIPSetDlg::IP)->setText("127.0.0.1");
    dlg->OnSave();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Please enter a key for 8~63 ASCII characters or 8~64 HEX characters!");
    EXPECT_TRUE(started_.empty());
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(dlg->isVisible());

    w->KeyEdit()->setText("long-enough-key");
    dlg->OnSave();
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1], "The ip address is invalid!");
    EXPECT_EQ(kinds_[1], MessageKind::Plain);

    // A VLAN id message names its field and puts the focus there.
    dlg->IpPage()->AddressEdit(CIPSetDlg::IP)->setText("198.51.100.10");
    dlg->ShowTab(CManagementConfigDlg::TAB_VLAN);
    CVlanDlg* v = dlg->VlanPage();
    QTest::mouseClick(v->EnableBox(), Qt::LeftButton);
    // 0 lies outside the 1-4094 range the message names.
    v->FieldEdit(VlanField::Lan3)->setText("0");
    dlg->OnSave();
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[2], "LAN3 range:1-4094");
    EXPECT_EQ(dlg->focusWidget(), v->FieldEdit(VlanField::Lan3));
    EXPECT_TRUE(started_.empty());
}

// Per type: type 10 shows LAN2, PVID and LAN3; type 11 shows the second LAN field labelled "LAN"
// but no LAN3; type 15 shows only the management id and PVID; type 1 only the management id.
TEST_F(ConfigDialogTest, VlanFieldsByType) {
    struct Case {
        int type;
        bool lan2, pvid, lan3;
        QString lan2Label;
    };
    const Case cases[] = {{10, true, true, true, "LAN2"},
                          {11, true, true, false, "LAN"},
                          {15, false, true, false, ""},
                          {1, false, false, false, ""}};
    for (const Case& c : cases) {
        auto dlg = Open(Device(c.type));
        dlg->ShowTab(CManagementConfigDlg::TAB_VLAN);
        CVlanDlg* v = dlg->VlanPage();
        EXPECT_TRUE(v->FieldEdit(VlanField::Manage)->isVisible()) << c.type;
        EXPECT_EQ(v->FieldEdit(VlanField::Lan2)->isVisible(), c.lan2) << c.type;
        EXPECT_EQ(v->FieldEdit(VlanField::Pvid)->isVisible(), c.pvid) << c.type;
        EXPECT_EQ(v->FieldEdit(VlanField::Lan3)->isVisible(), c.lan3) << c.type;
        // The label is checked only for types that show the field.
        if (c.lan2) EXPECT_EQ(v->FieldLabel(VlanField::Lan2)->text(), c.lan2Label) << c.type;
        // Off: the edits are disabled until the box is ticked.
        EXPECT_FALSE(v->FieldEdit(VlanField::Manage)->isEnabled()) << c.type;
        QTest::mouseClick(v->EnableBox(), Qt::LeftButton);
        EXPECT_TRUE(v->FieldEdit(VlanField::Manage)->isEnabled()) << c.type;
    }
}

TEST_F(ConfigDialogTest, EverydayChecksAndHoldsEveryDayAndAddressChangeWaits) {
    auto dlg = Open(Device(10));
    dlg->ShowTab(CManagementConfigDlg::TAB_REBOOT);
    CTimeRebootDlg* t = dlg->RebootPage();
    EXPECT_FALSE(t->HourEdit()->isEnabled());
    // The hour edit stays disabled until the reboot box is ticked.
    QTest::mouseClick(t->EnableBox(), Qt::LeftButton);
    EXPECT_TRUE(t->HourEdit()->isEnabled());
    // Everyday ticks all seven day boxes and locks them.
    QTest::mouseClick(t->EverydayBox(), Qt::LeftButton);
    for (int d = 0; d < 7; ++d) {
        EXPECT_TRUE(t->DayBox(d)->isChecked()) << d;
        EXPECT_FALSE(t->DayBox(d)->isEnabled()) << d;
    }
    t->HourEdit()->setText("3");
    t->MinuteEdit()->setText("30");
    dlg->IpPage()->AddressEdit(CIPSetDlg::IP)->setText("198.51.100.20");
    dlg->OnSave();
    // messages_[0] is read only when the assertion fails, and then messages_ is not empty.
    ASSERT_TRUE(messages_.empty()) << messages_[0].toStdString();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].reboot.restart_type, 0xFE);
    // 3 hours and 30 minutes arrive as 3 × 60 + 30 = 210.
    EXPECT_EQ(started_[0].reboot.restart_time, 210);
    EXPECT_TRUE(started_[0].ip_changed);
    ASSERT_EQ(waits_.size(), 1u);
    // A wait of 15 seconds, with rediscovery, for 3 rounds.
    EXPECT_EQ(waits_[0], (std::array<int, 3>{15, 1, 3}));

    // Unticking Everyday clears the days again.
    auto again = Open(Device(10));
    CTimeRebootDlg* t2 = again->RebootPage();
    QTest::mouseClick(t2->EnableBox(), Qt::LeftButton);
    QTest::mouseClick(t2->EverydayBox(), Qt::LeftButton);
    QTest::mouseClick(t2->EverydayBox(), Qt::LeftButton);
    EXPECT_EQ(t2->Input().day_mask, 0);
    EXPECT_TRUE(t2->DayBox(0)->isEnabled());
}

TEST_F(ConfigDialogTest, CancelAndCloseSendNothing) {
    // which 0 presses Cancel and which 1 presses Close; both must reject even though the SSID was
    // edited.
    for (int which = 0; which < 2; ++which) {
        auto dlg = Open(Device(10));
        dlg->WirelessPage()->SsidEdit()->setText("Changed");
        QTest::mouseClick(which == 0 ? dlg->CancelButton() : dlg->CloseButton(), Qt::LeftButton);
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
    }
    // Checked once after the loop, so neither dialog may have sent or said anything.
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
