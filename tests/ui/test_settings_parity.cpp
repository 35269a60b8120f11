// One rule book for both front ends: the configuration dialog (offscreen, over its model) and
// merrowin-cli's named settings make the same decision and the same bytes for the same change,
// on every device fixture. Where they part by design, the command line refuses a change the
// operator did not name that the window would make and mark.
#include <gtest/gtest.h>

#include <functional>

#include "actions/ConfigEdit.h"
#include "tests/actions/DeviceFixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/dialogs/CTimeRebootDlg.h"
#include "ui/dialogs/CVlanDlg.h"
#include "ui/dialogs/CWirelessSetDlg.h"
#include "ui/dialogs/CWpaDlg.h"

namespace {

// Each case opens the configuration dialog over a device record and builds the matching named
// settings from that same dialog. The window's save goes through stubbed services, and the test
// reads what it sent back from the fixture. Cli runs the command-line path in order: edit the
// inputs, collect the pending config, check for unnamed changes, then plan the send. Each Edit
// pairs a settings builder with the same change made on the dialog's controls. The table test then
// compares the two outcomes, refusal against refusal or requests against requests.
const IpListSource kNone = [] { return std::vector<std::string>{}; };

// One front end's decision. accepted stays false on any refusal, and message then holds the first
// failing check's text. requests and changes are filled only when accepted.
struct Outcome {
    bool accepted = false;
    std::string message;  // the refusal's message (English)
    std::vector<std::pair<uint16_t, Payload>> requests;
    std::vector<std::string> changes;
};

// Keeps only the Send steps of the plan, in plan order, as (message type, payload) pairs, so that
// two outcomes compare by the bytes they would send.
std::vector<std::pair<uint16_t, Payload>> Requests(const PendingConfig& p) {
    std::vector<std::pair<uint16_t, Payload>> out;
    for (const ConfigStep& s : PlanConfigSend(p))
        if (s.kind == ConfigStep::Kind::Send) out.emplace_back(s.msg_type, s.payload);
    return out;
}

Outcome Cli(const ap_info_stu& r, const ConfigSettings& settings) {
    Outcome o;
    ConfigInputs in;
    const EditResult edit = EditConfigInputs(r, settings, in);
    // Each stage returns early with its own message, so a refused outcome carries exactly one
    // reason.
    if (!edit) return o.message = edit.check.message, o;
    PendingConfig p;
    p.ap_type = r.ap_type;
    // Collects only the wireless, VLAN and reboot pages, and only those of them that the device
    // offers. kNone supplies no stored IPs.
    const unsigned pages = (kPageWireless | kPageVlan | kPageReboot) & ConfigPagesFor(r);
    if (const CollectResult c = CollectConfig(r, in, kNone, p, pages); !c)
        return o.message = c.check.message, o;
    // When the wireless page changed and the edit left offered-nowhere settings, those are
    // refused. Otherwise the pending config is checked against the names the operator gave.
    const EditResult unasked = p.wireless_changed && !edit.unoffered.empty()
                                   ? RefuseUnoffered(edit.unoffered)
                                   : CheckOnlyNamedChanges(r, p, settings);
    if (!unasked) return o.message = unasked.check.message, o;
    o.accepted = true;
    o.requests = Requests(p);
    o.changes = p.changes;
    return o;
}

// One edit, as the operator makes it in each front end. `window` returns false when the
// control is disabled there (the window cannot make the change at all).
struct Edit {
    const char* name;
    std::function<ConfigSettings(CManagementConfigDlg&)> cli;
    std::function<bool(CManagementConfigDlg&)> window;
};

// The last choice of a drop-down that is not the current one; -1 when there is none.
int OtherChoice(const QComboBox* combo) {
    for (int i = combo->count() - 1; i >= 0; --i)
        if (i != combo->currentIndex()) return combo->itemData(i).toInt();
    return -1;
}

// Channel data 0 is written as the option "auto". Any other channel is written as its number, for
// example 44 gives "44".
std::string ChannelOption(int channel) { return channel == 0 ? "auto" : std::to_string(channel); }

// Indexed by the bandwidth drop-down's item data, so the order must follow those data values.
const char* const kBandwidthOptions[] = {"20", "40", "auto", "80", "10", "30", "50", "60"};

// The command-line builders that take the dialog read it before the window edit is made, so both
// front ends aim at the same alternative value.
std::vector<Edit> Edits() {
    return {
        {"ssid",
         [](auto&) {
             return ConfigSettings{{"--ssid", "Valley"}};
         },
         [](CManagementConfigDlg& d) {
             QLineEdit* e = d.WirelessPage()->SsidEdit();
             if (!e->isEnabled()) return false;
             e->setText("Valley");
             return true;
         }},
        {"power",
         [](auto&) {
             return ConfigSettings{{"--power", "21"}};
         },
         [](CManagementConfigDlg& d) {
             // Both power edits always report the control as usable, so the window reaches save
             // for them on every device.
             d.WirelessPage()->PowerEdit()->setText("21");
             return true;
         }},
        {"power out of range",
         [](auto&) {
             return ConfigSettings{{"--power", "99"}};
         },
         [](CManagementConfigDlg& d) {
             d.WirelessPage()->PowerEdit()->setText("99");
             return true;
         }},
        {"channel",
         [](CManagementConfigDlg& d) {
             const int ch = OtherChoice(d.WirelessPage()->ChannelCombo());
             // With no other channel, the command line is still asked for 44. This is the case
             // where the window reports the control as unusable, and the command line is expected
             // to refuse.
             return ConfigSettings{{"--channel", ChannelOption(ch < 0 ? 44 : ch)}};
         },
         [](CManagementConfigDlg& d) {
             QComboBox* c = d.WirelessPage()->ChannelCombo();
             const int ch = OtherChoice(c);
             if (!c->isEnabled() || ch < 0) return false;
             c->setCurrentIndex(c->findData(ch));
             return true;
         }},
        {"bandwidth",
         [](CManagementConfigDlg& d) {
             const int bw = OtherChoice(d.WirelessPage()->BandwidthCombo());
             // With no other bandwidth, the command line is still asked for index 7, "60".
             return ConfigSettings{{"--bandwidth", kBandwidthOptions[bw < 0 ? 7 : bw]}};
         },
         [](CManagementConfigDlg& d) {
             QComboBox* c = d.WirelessPage()->BandwidthCombo();
             const int bw = OtherChoice(c);
             if (!c->isEnabled() || bw < 0) return false;
             c->setCurrentIndex(c->findData(bw));
             return true;
         }},
        {"security",
         [](auto&) {
             return ConfigSettings{{"--security", "wpa-psk"}};
         },
         [](CManagementConfigDlg& d) {
             QComboBox* c = d.WirelessPage()->SecurityCombo();
             if (!c->isEnabled()) return false;
             c->setCurrentIndex(c->findData(kSecureWpaPsk));
             return true;
         }},
        {"vlan",
         [](auto&) {
             // The command line must name both the switch and the manage value. The window only
             // types into the manage field, and only when both the VLAN tab and that field are
             // enabled.
             return ConfigSettings{{"--vlan", "on"}, {"--manage", "11"}};
         },
         [](CManagementConfigDlg& d) {
             QLineEdit* e = d.VlanPage()->FieldEdit(VlanField::Manage);
             if (!d.TabButton(CManagementConfigDlg::TAB_VLAN)->isEnabled() || !e->isEnabled())
                 return false;
             e->setText("11");
             return true;
         }},
        {"reboot",
         [](auto&) {
             return ConfigSettings{{"--at", "03:45"}, {"--days", "mon,fri"}};
         },
         [](CManagementConfigDlg& d) {
             // The window edits only the minute field, while the command line names a full time
             // and days.
             d.RebootPage()->MinuteEdit()->setText("45");
             return true;
         }},
    };
}

class SettingsParity : public ::testing::Test {
  protected:
    void SetUp() override { uitest::UseShippedLook(); }

    // Clears the captured state for each dialog so that results from one edit never leak into the
    // next. The stubs record every message and every config handed to the sender instead of
    // sending it.
    std::unique_ptr<CManagementConfigDlg> Open(const ap_info_stu& r) {
        pending_ = PendingConfig{};
        pending_.ip_text = IpBytesToText(r.ip);
        pending_.mac_text = r.mac;
        pending_.ap_type = r.ap_type;
        started_.clear();
        messages_.clear();
        CManagementConfigDlg::Services s;
        s.stored_ips = kNone;
        s.message = [this](MessageKind, const QString& text) { messages_.push_back(text); };
        s.run_wait = [](int, bool, int) {};
        s.start_sender = [this](const PendingConfig& p) { started_.push_back(p); };
        auto dlg = std::make_unique<CManagementConfigDlg>(r, pending_, s);
        // The dialog is shown so that Qt's visibility checks on its pages mean what they would on
        // screen.
        dlg->show();
        return dlg;
    }

    PendingConfig pending_;
    std::vector<PendingConfig> started_;
    std::vector<QString> messages_;
};

TEST_F(SettingsParity, BothFrontEndsDecideAndSendAlike) {
    int compared = 0, refused_alike = 0, locked = 0;
    for (const fixtures::Device& device : fixtures::All()) {
        const ap_info_stu r = fixtures::Make(device);
        for (const Edit& edit : Edits()) {
            SCOPED_TRACE(fixtures::Name(device) + " / " + edit.name);
            auto dlg = Open(r);
            const ConfigSettings settings = edit.cli(*dlg);
            const Outcome cli = Cli(r, settings);
            if (!edit.window(*dlg)) {
                // What the window disables, the command line refuses.
                EXPECT_FALSE(cli.accepted);
                ++locked;
                continue;
            }
            dlg->OnSave();
            // Any message raised during save counts as the window refusing.
            const bool window_accepted = messages_.empty();
            if (!window_accepted) {
                // The same check fails first, with the same message.
                EXPECT_FALSE(cli.accepted);
                // The window's text is compared with the formatted message for 99, while the
                // command line keeps the format string without its bounds substituted.
                EXPECT_EQ(messages_[0].toStdString(),
                          MessageText(CheckTxPower(u"99", r.tx_power_min, r.tx_power_max)));
                EXPECT_EQ(cli.message, "Power value range:%d-%d");
                ++refused_alike;
                continue;
            }
            // If save started no sender, an empty config stands in, so the comparisons below fail
            // rather than index past the end.
            const PendingConfig sent = started_.empty() ? PendingConfig{} : started_[0];
            if (!cli.accepted) {
                // The one difference by design: the window moved a field the edit did not
                // name (a list rebuilt by the choice); the command line refuses to.
                EXPECT_TRUE(cli.message.rfind("This would change a setting", 0) == 0 ||
                            cli.message.rfind("The device's current setting", 0) == 0)
                    << cli.message;
                EXPECT_GT(sent.changes.size(), 1u) << ::testing::PrintToString(sent.changes);
                continue;
            }
            EXPECT_EQ(Requests(sent), cli.requests);
            EXPECT_EQ(sent.changes, cli.changes);
            ++compared;
        }
    }
    // The table really compared bytes, and also met both kinds of refusal.
    EXPECT_GT(compared, 300);
    EXPECT_GT(locked, 20);
    EXPECT_GT(refused_alike, 0);
}

TEST_F(SettingsParity, TheWindowMarksAFallbackAsAChangeBeforeSave) {
    fixtures::Device s;
    s.country_code = 8;  // CZ: no channel 149
    ap_info_stu r = fixtures::Make(s);
    // The device reports channel 149. The dialog shows data 0 instead and marks channel as changed
    // before the operator touches anything.
    r.channel = 149;
    auto dlg = Open(r);
    CWirelessSetDlg* w = dlg->WirelessPage();
    EXPECT_EQ(w->ChannelCombo()->currentData().toInt(), 0);
    EXPECT_TRUE(w->MarkedChanged("channel"));
    EXPECT_FALSE(w->MarkedChanged("ssid"));
    w->SsidEdit()->setText("Valley");
    // setText does not emit textEdited in Qt, so the signal is sent by hand to make the edit look
    // typed.
    emit w->SsidEdit()->textEdited("Valley");
    EXPECT_TRUE(w->MarkedChanged("ssid"));
    dlg->OnSave();
    ASSERT_EQ(started_.size(), 1u);
    // The typed field is listed first and the fallback after it.
    EXPECT_EQ(started_[0].changes, (std::vector<std::string>{"ssid", "channel"}));
    // The command line refuses the same edit until the channel is named.
    EXPECT_FALSE(Cli(r, {{"--ssid", "Valley"}}).accepted);
    const Outcome named = Cli(r, {{"--ssid", "Valley"}, {"--channel", "auto"}});
    ASSERT_TRUE(named.accepted) << named.message;
    EXPECT_EQ(named.requests, Requests(started_[0]));
}

TEST_F(SettingsParity, AReportedSecurityTheListLacksSurvivesAScheduleOnlySave) {
    fixtures::Device s;
    s.type = 12;
    s.secure_mode = kSecureWpa2;
    const ap_info_stu r = fixtures::Make(s);
    auto dlg = Open(r);
    // The drop-down still shows WPA2 and the RADIUS page is visible for this device.
    EXPECT_EQ(dlg->WirelessPage()->SecurityCombo()->currentData().toInt(), kSecureWpa2);
    EXPECT_TRUE(dlg->WirelessPage()->RadiusPage()->isVisible());
    dlg->RebootPage()->MinuteEdit()->setText("45");
    dlg->OnSave();
    ASSERT_EQ(started_.size(), 1u);
    // A save that touches only the schedule leaves the wireless flag clear, so the reported
    // security is not sent back.
    EXPECT_FALSE(started_[0].wireless_changed);
    EXPECT_EQ(started_[0].changes, std::vector<std::string>{"reboot schedule"});
}

}  // namespace
