// The Management page's Backup, Restore and Copy settings over fixture devices: the preview's
// device x field cells and refusals, Save only when no ticked device refuses, and exactly the
// planned requests to the ticked devices through the page's sender.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <mutex>

#include "actions/FleetSend.h"
#include "store/CSqlManagement.h"
#include "tests/actions/DeviceFixtures.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/dialogs/CCopySettingsDlg.h"
#include "ui/pages/CManagementDlg.h"

namespace {

// One recorded request; the defaulted == compares all four fields, so lists of Sent compare
// element by element, in order.
struct Sent {
    std::string ip, mac;
    uint16_t type;
    Payload payload;
    bool operator==(const Sent&) const = default;
};
// Lets gtest print a Sent in failure messages, giving the payload as its size rather than its
// bytes.
void PrintTo(const Sent& s, std::ostream* os) {
    *os << s.mac << " " << s.ip << " type " << s.type << " (" << s.payload.size() << " bytes)";
}

// Fixture devices 11ac (type 271) and one of type 1, whose radio cannot take an 11ac source.
constexpr uint8_t kSource = 30, kA = 31, kB = 32, kOld = 33, kIdle = 34;

// The MAC that fixtures::Make gives the device with this last octet; rows and preview cells are
// found by it.
std::string MacOf(uint8_t octet) { return fixtures::Make({}, octet).mac; }

class CopySettingsTest : public ::testing::Test {
  protected:
    // Stores the source, three devices of the same type that differ from it in name, SSID, key and
    // (for kA alone) power, and one type-1 device; then builds the page over the store and loads
    // its grid.
    void SetUp() override {
        uitest::UseShippedLook();
        ASSERT_TRUE(dir.isValid());
        Put(fixtures::Make({271, 1, 1, 1}, kSource));
        for (uint8_t n : {kA, kB, kIdle}) {
            ap_info_stu r = fixtures::Make({271, 1, 1, 1}, n);
            fixtures::SetText(r.ap_name, r.ap_name_len, ("Mast-" + std::to_string(n)).c_str());
            fixtures::SetText(r.ssid, r.ssid_len, "Tower");
            fixtures::SetText(r.wpapsk_key_value, r.wpapsk_key_value_len, "other-secret-key");
            // Only kA gets 15, so only kA's power cell may show a change.
            r.tx_power = uint8_t(n == kA ? 15 : 20);
            Put(r);
        }
        Put(fixtures::Make({1, 1, 1, 1}, kOld));

        services.store = store.get();
        services.Warning = [this](const QString& text) { warnings.push_back(text); };
        // Appends under sentLock; the tests read sent only after JoinConfigSender.
        services.SendPacketMutilcast = [this](const std::string& ip, uint16_t type,
                                              const uint8_t* data, int len, const std::string& mac,
                                              bool) {
            std::lock_guard lock(sentLock);
            sent.push_back({ip, mac, type, Payload(data, data + len)});
            return true;
        };
        services.RunWait = [this](int seconds, bool, int) { waits.push_back(seconds); };
        // Stands in for running the dialog: it checks that the dialog is the preview, counts it
        // and runs the test's inPreview on it in place, so whatever inPreview leaves in result()
        // decides what the page does next.
        services.RunDialog = [this](QDialog& dialog) {
            auto* preview = dynamic_cast<CCopySettingsDlg*>(&dialog);
            ASSERT_NE(preview, nullptr);
            ++previews;
            if (inPreview) inPreview(*preview);
        };
        // Both file choosers return the same file; it stays an empty string unless a test sets it.
        services.ChooseSaveFile = [this](const QString&, const QString&, const QString&) {
            return file;
        };
        services.ChooseOpenFile = [this](const QString&, const QString&) { return file; };
        page = std::make_unique<CManagementDlg>(nullptr, services);
        page->RefreshPage();
    }
    // Joins the sender so that no request is still being recorded when the fixture is destroyed.
    void TearDown() override { page->JoinConfigSender(); }

    void Put(const ap_info_stu& r) { ASSERT_TRUE(store->UpdateApInfo(r)); }
    // Walks the grid's rows from 1 and clicks a row's check cell only where its state differs, so
    // afterwards exactly the given devices are ticked; an empty list unticks all of them.
    void Tick(std::initializer_list<uint8_t> octets) {
        CGridCtrl* grid = page->Grid();
        for (int row = 1; row <= grid->GetRowCount(); ++row) {
            const std::string mac = grid->GetItemText(row, CManagementDlg::COL_MAC).toStdString();
            bool want = false;
            for (uint8_t n : octets) want = want || mac == MacOf(n);
            if (grid->GetCheck(row) != want) grid->ClickCell(row, CManagementDlg::COL_CHECK);
        }
    }
    // Index of the first source entry whose text contains the device's MAC, or -1 if there is
    // none.
    int SourceIndex(CCopySettingsDlg& d, uint8_t octet) {
        for (int i = 0; i < d.SourceBox()->count(); ++i)
            if (d.SourceBox()->itemText(i).contains(QString::fromStdString(MacOf(octet)))) return i;
        return -1;
    }
    // What the plans would send, request by request, as the configuration dialog's sender
    // sends one device's Save.
    static std::vector<Sent> Planned(const FleetPlan& plan) {
        // Only Send steps carry a request; any other step kind adds nothing here.
        std::vector<Sent> out;
        for (const SettingsPlan& p : plan.plans)
            for (const ConfigStep& s : PlanConfigSend(p.pending))
                if (s.kind == ConfigStep::Kind::Send)
                    out.push_back({p.ip, p.mac, s.msg_type, s.payload});
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<CSqlManagement> store = storetest::MemoryStore();
    PageServices services;
    std::unique_ptr<CManagementDlg> page;
    // Set by each test before it triggers a page action; it runs inside RunDialog while the
    // preview is open.
    std::function<void(CCopySettingsDlg&)> inPreview;
    int previews = 0;
    QString file;
    std::vector<QString> warnings;
    std::vector<int> waits;
    std::mutex sentLock;
    std::vector<Sent> sent;
};

TEST_F(CopySettingsTest, PreviewShowsEachChangeAndEachRefusalAndSaveWaitsUntilNoneRefuses) {
    // Two devices that can take the copy and the type-1 device that cannot.
    Tick({kA, kB, kOld});
    inPreview = [&](CCopySettingsDlg& d) {
        EXPECT_EQ(d.DialogMode(), CCopySettingsDlg::Mode::Copy);
        EXPECT_FALSE(d.SaveButton()->isEnabled()) << "no source chosen yet";
        EXPECT_EQ(d.SourceCount(), 5);  // every stored device
        d.ChooseSource(SourceIndex(d, kSource));
        // One plan per ticked device, the refusing one included.
        ASSERT_EQ(d.Plan().plans.size(), 3u);

        // Device x field: old -> new, a key only as changed; a field that stays, empty.
        EXPECT_EQ(d.CellText(MacOf(kA), "ssid"), QStringLiteral("Tower \u2192 Backhaul"));
        EXPECT_EQ(d.CellText(MacOf(kA), "power"), QStringLiteral("15 \u2192 20"));
        EXPECT_EQ(d.CellText(MacOf(kB), "power"), QString());
        EXPECT_EQ(d.CellText(MacOf(kA), "key"), "changed");
        // The stored keys contain "secret", so no cell may show any part of a key.
        for (int c = 0; c < d.Grid()->GetColumnCount(); ++c)
            for (int r = 1; r <= d.Grid()->GetRowCount(); ++r)
                EXPECT_FALSE(d.Grid()->GetItemText(r, c).contains("secret")) << r << "," << c;
        EXPECT_TRUE(d.CellText(MacOf(kA), "device").startsWith("Mast-31\n198.51.100.31"));
        // Neither type has VLAN settings: none are described, none left out.
        EXPECT_EQ(d.CellText(MacOf(kA), "result"), "Will change");
        // The name and addresses are never copied.
        const std::vector<std::string> fields = d.FieldColumns();
        EXPECT_EQ(std::count(fields.begin(), fields.end(), "name"), 0);
        EXPECT_EQ(std::count(fields.begin(), fields.end(), "ip"), 0);

        // The old type's radio cannot take the source's: refused, with what it offers.
        const QString refusal = d.CellText(MacOf(kOld), "result");
        EXPECT_TRUE(refusal.startsWith("Refused: ")) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains("--mode 11ac; valid:")) << refusal.toStdString();
        EXPECT_EQ(d.CellText(MacOf(kOld), "ssid"), QString());
        // Save stays disabled as long as one ticked device refuses, even after a source is chosen.
        EXPECT_FALSE(d.SaveButton()->isEnabled());
        EXPECT_TRUE(d.Summary()->text().startsWith("1 of the devices refuse"))
            << d.Summary()->text().toStdString();
        d.OnSave();  // however it is reached, a refusal sends nothing
        EXPECT_NE(d.result(), QDialog::Accepted);
    };
    page->OnCopySettings();
    ASSERT_EQ(previews, 1);
    // Joining first makes sure nothing is still on its way before sent is checked.
    page->JoinConfigSender();
    EXPECT_TRUE(sent.empty());
    // The preview was not accepted, so the page kept no plan.
    EXPECT_TRUE(page->LastFleetPlan().plans.empty());

    // Without the refusing device: Save hands exactly the plans to the sender.
    Tick({kA, kB});
    inPreview = [&](CCopySettingsDlg& d) {
        d.ChooseSource(SourceIndex(d, kSource));
        ASSERT_TRUE(d.SaveButton()->isEnabled());
        EXPECT_EQ(d.Summary()->text(), "2 of the devices would change.");
        d.SaveButton()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    };
    page->OnCopySettings();
    page->JoinConfigSender();
    const FleetPlan& plan = page->LastFleetPlan();
    ASSERT_EQ(plan.plans.size(), 2u);
    const std::vector<Sent> expected = Planned(plan);
    // Without this, an empty plan and nothing sent would also compare equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(sent, expected);
    for (const Sent& s : sent) EXPECT_TRUE(s.mac == MacOf(kA) || s.mac == MacOf(kB)) << s.mac;
    // The plan changes only radio settings, and no address, so no wait is run.
    EXPECT_TRUE(waits.empty()) << "radio settings alone need no wait";
}

TEST_F(CopySettingsTest, BackupThenRestoreGivesEachDeviceItsOwnAndAddressesOnlyWhenTicked) {
    file = dir.filePath(QStringLiteral("fleet.json"));
    // With nothing ticked, Backup warns and writes no file.
    Tick({});
    page->OnBackup();
    EXPECT_EQ(warnings, std::vector<QString>{"Please select the devices!"});
    EXPECT_FALSE(QFile::exists(file));

    Tick({kA, kB});
    page->OnBackup();
    struct stat st {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
    // Only the owner may read and write the backup file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Since then: A renamed, moved and given another SSID; B unchanged.
    ap_info_stu a{};
    store->GetApInfo(MacOf(kA), a);
    fixtures::SetText(a.ap_name, a.ap_name_len, "Renamed");
    fixtures::SetText(a.ssid, a.ssid_len, "Elsewhere");
    a.ip[3] = 131;
    Put(a);
    page->RefreshPage();

    // kIdle was not ticked at backup time, so Restore refuses it, and that refusal alone keeps
    // Save disabled.
    Tick({kA, kB, kIdle});  // the idle device is not in the backup
    inPreview = [&](CCopySettingsDlg& d) {
        EXPECT_EQ(d.DialogMode(), CCopySettingsDlg::Mode::Restore);
        EXPECT_EQ(d.CellText(MacOf(kA), "name"), QStringLiteral("Renamed \u2192 Mast-31"));
        EXPECT_EQ(d.CellText(MacOf(kA), "ssid"), QStringLiteral("Elsewhere \u2192 Tower"));
        // The address cell stays empty until the address box is ticked, even though A's address
        // changed.
        EXPECT_EQ(d.CellText(MacOf(kA), "ip"), QString()) << "addresses only when asked";
        EXPECT_EQ(d.CellText(MacOf(kB), "result"), "No change");
        EXPECT_EQ(d.CellText(MacOf(kIdle), "result"), "Refused: Not in the backup file");
        EXPECT_FALSE(d.SaveButton()->isEnabled());
    };
    page->OnRestore();
    ASSERT_EQ(previews, 1);

    Tick({kA, kB});
    inPreview = [&](CCopySettingsDlg& d) {
        // Ticking the address box adds the address change to the preview at once.
        d.AddressBox()->setChecked(true);
        EXPECT_EQ(d.CellText(MacOf(kA), "ip"),
                  QStringLiteral("198.51.100.131 \u2192 198.51.100.31"));
        ASSERT_TRUE(d.SaveButton()->isEnabled());
        d.SaveButton()->click();
    };
    page->OnRestore();
    page->JoinConfigSender();
    const FleetPlan& plan = page->LastFleetPlan();
    ASSERT_EQ(plan.plans.size(), 2u);
    EXPECT_EQ(sent, Planned(plan));
    // B matches its backup, so every request goes to A.
    for (const Sent& s : sent) EXPECT_EQ(s.mac, MacOf(kA)) << "B has nothing to change";
    // The address change: the wait with rediscovery, as after the configuration dialog.
    EXPECT_EQ(waits, std::vector<int>{WaitAfterSave(plan.plans[0].pending).seconds});
    EXPECT_GT(waits[0], 0);
}

TEST_F(CopySettingsTest, ABackupFileIsASourceTooAndABrokenOneIsNamed) {
    file = dir.filePath(QStringLiteral("source.json"));
    // The backup written here holds only the source device.
    Tick({kSource});
    page->OnBackup();

    Tick({kA});
    inPreview = [&](CCopySettingsDlg& d) {
        ASSERT_TRUE(d.LoadBackupSource(file));
        // Five stored devices plus one entry for the backup file.
        EXPECT_EQ(d.SourceCount(), 6);
        EXPECT_TRUE(d.SourceBox()->currentText().startsWith("source.json: "))
            << d.SourceBox()->currentText().toStdString();
        EXPECT_EQ(d.CellText(MacOf(kA), "ssid"), QStringLiteral("Tower \u2192 Backhaul"));
        EXPECT_EQ(d.CellText(MacOf(kA), "name"), QString()) << "a copy keeps the name";
        EXPECT_TRUE(d.SaveButton()->isEnabled());

        const QString broken = dir.filePath(QStringLiteral("broken.json"));
        // The file parses, but its one device entry is empty.
        uitest::WriteFile(broken, "{\"merrowin_backup\": 1, \"devices\": [{}]}");
        EXPECT_FALSE(d.LoadBackupSource(broken));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].startsWith("The backup file cannot be read:\n"))
            << warnings[0].toStdString();
        // The warning must not carry the JSON library's exception text.
        EXPECT_FALSE(warnings[0].contains("json.exception")) << warnings[0].toStdString();
        // A failed load leaves the source list as it was.
        EXPECT_EQ(d.SourceCount(), 6);
    };
    page->OnCopySettings();
    EXPECT_EQ(previews, 1);
}

}  // namespace
