// The Bridge page and the bridge wizard over a store the test fills, with the engine's calls
// replaced by recorders: the page's rows and its Operate click, the survey step's scan, mark
// and list, the security and address steps, Save, Back and Close.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <atomic>
#include <memory>
#include <mutex>

#include "actions/BridgeSetup.h"
#include "common/ValueTables.h"
#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/dialogs/bridge/CBridgeConfigDlg.h"
#include "ui/dialogs/bridge/CBridgeIPSetDlg.h"
#include "ui/dialogs/bridge/CBridgeSearcgAPDlg.h"
#include "ui/dialogs/bridge/CBridgeSecureDlg.h"
#include "ui/dialogs/bridge/CBridgeWepDlg.h"
#include "ui/pages/CBridgeDlg.h"

namespace {

using storetest::MacText;
using storetest::MakeEntry;
using storetest::MakeRecord;

// One outgoing packet as the recorder caught it: destination address, device MAC, message type and
// a copy of the payload bytes, so later checks do not depend on the caller's buffer.
struct Sent {
    std::string ip, mac;
    uint16_t type;
    std::vector<uint8_t> payload;
};

// Fixture behind every test here: an in-memory store and a PageServices whose engine calls are
// lambdas writing into the fields below. The page and the wizard read the store and talk only
// through these services, so the tests can inspect every send, warning and auto-refresh switch.
class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        services_.store = store_.get();
        // Recorder for all sends. It takes sentLock_, the same lock SentOf takes, because the
        // wizard's work runs on workers that the tests join with JoinWorkers.
        services_.SendPacketMutilcast = [this](const std::string& ip, uint16_t type,
                                               const uint8_t* data, int len, const std::string& mac,
                                               bool) {
            std::lock_guard g(sentLock_);
            sent_.push_back({ip, mac, type, std::vector<uint8_t>(data, data + len)});
            // A new survey request clears surveyDone_, so a scan counts as answered only after
            // Answer runs again; an earlier answer cannot end the new scan on its first tick.
            if (type == VALTO_APSearchApRequest) surveyDone_ = false;
            return true;
        };
        // Reads the atomic flag that Answer sets and the recorder clears; the survey page polls
        // this on each scan tick.
        services_.SearchApDone = [this] { return surveyDone_.load(); };
        services_.Warning = [this](const QString& text) { warnings_.push_back(text); };
        services_.SetAutoRefresh = [this](bool on) { autoRefresh_.push_back(on); };
    }

    ap_info_stu Device(int n, int apType = 14, int status = 1) {
        ap_info_stu r = MakeRecord(MacText(n), "198.51.100." + std::to_string(n + 10),
                                   "dev-" + std::to_string(n));
        r.ap_type = uint16_t(apType);
        r.ap_status = uint8_t(status);
        r.rf_type = 0;
        r.country_code = uint8_t(CodeFromCountryRow(0));
        r.network_mode = 4;
        return r;
    }
    // A status other than 1 is written by a second call, SetApStatus. The ASSERTs end only this
    // helper on failure, not the calling test.
    void Store(const ap_info_stu& r) {
        ASSERT_TRUE(store_->UpdateApInfo(r));
        if (r.ap_status != 1) {
            ASSERT_TRUE(store_->SetApStatus(r.mac, r.ap_status));
        }
    }
    // The device answers a survey with these networks.
    void Answer(const std::vector<config_otherwl_basic>& entries) {
        // Stores the entries as device 1's survey answer and marks the survey done, so the next
        // scan tick takes them up.
        ASSERT_TRUE(store_->UpdateOtherApInfo(storetest::MakeAnswer(1, 0, entries)));
        surveyDone_ = true;
    }
    // Copies out the matching sends under the lock, so the caller can keep using the result while
    // workers may still add to sent_.
    std::vector<Sent> SentOf(uint16_t type) {
        std::lock_guard g(sentLock_);
        std::vector<Sent> out;
        for (const Sent& s : sent_)
            if (s.type == type) out.push_back(s);
        return out;
    }
    // Counts the survey entries the store holds for device 1; tests use it to see that opening,
    // Save or Close cleared the list.
    int StoredEntries() {
        std::vector<config_otherwl_basic> list;
        store_->GetOtherApList(1, true, list);
        return int(list.size());
    }

    // Showing the wizard starts a scan. JoinWorkers waits for it, so the search request is already
    // in sent_ when the test looks.
    std::unique_ptr<CBridgeConfigDlg> Wizard(const ap_info_stu& record) {
        auto w = std::make_unique<CBridgeConfigDlg>(
            record, MakeSelectEntry(IpBytesToText(record.ip), record.mac, record.ap_type),
            services_);
        w->show();  // starts the scan
        w->JoinWorkers();
        return w;
    }
    // Scan answered with three networks; the list filled.
    void ScanWith(CBridgeConfigDlg& w, const std::vector<config_otherwl_basic>& entries) {
        // The answer must be stored before the tick: the tick asks SearchApDone, finds it true,
        // and fills the grid from the store.
        Answer(entries);
        w.SurveyPage()->OnTimer(CBridgeSearcgAPDlg::TIMER_SCAN);
        ASSERT_FALSE(w.SurveyPage()->IsScanning());
    }
    int RowOf(CBridgeConfigDlg& w, const std::string& mac) {
        // Grid rows start at 1, because row 0 is the header; the result is -1 when no row shows
        // the MAC.
        CGridCtrl* g = w.SurveyPage()->Grid();
        for (int r = 1; r <= g->GetRowCount(); ++r)
            if (g->GetItemText(r, CBridgeSearcgAPDlg::COL_MAC).toStdString() == mac) return r;
        return -1;
    }
    void Mark(CBridgeConfigDlg& w, int row) {
        // Clicks in the select column toggle: a first click marks a row, a click on another row
        // moves the mark there, and a second click on the same row removes it.
        w.SurveyPage()->Grid()->ClickCell(row, CBridgeSearcgAPDlg::COL_SELECT);
    }

    std::unique_ptr<CSqlManagement> store_ = storetest::MemoryStore();
    PageServices services_;
    std::mutex sentLock_;
    std::vector<Sent> sent_;
    std::atomic<bool> surveyDone_{false};
    std::vector<QString> warnings_;
    std::vector<bool> autoRefresh_;
};

// ---- the page ----

TEST_F(BridgeTest, PageShowsElevenColumnsAndThePictureOnlyInOnlineRows) {
    // Statuses 1, 0 and 2. The checks below show both 1 and 2 get the Operate picture; only status
    // 0 has none (-1) and lacks the online colour.
    Store(Device(1, 14, 1));
    Store(Device(2, 14, 0));
    Store(Device(3, 14, 2));
    CBridgeDlg page(nullptr, services_);
    page.RefreshPage();
    CGridCtrl* g = page.Grid();
    ASSERT_EQ(g->GetColumnCount(), 11);
    EXPECT_EQ(g->GetItemText(0, CBridgeDlg::COL_STATUS), "Status");
    EXPECT_EQ(g->GetItemText(0, CBridgeDlg::COL_OPERATE), "Operate");
    ASSERT_EQ(g->GetRowCount(), 3);
    const QColor online = ToQColor(theApp.m_settings.TextOnlineColor);
    for (int r = 1; r <= 3; ++r) {
        const std::string mac = g->GetItemText(r, CBridgeDlg::COL_MAC).toStdString();
        const bool isOnline = mac != MacText(2);
        EXPECT_EQ(g->GetItemImage(r, CBridgeDlg::COL_OPERATE), isOnline ? 0 : -1) << mac;
        EXPECT_EQ(g->GetItemFgColour(r, CBridgeDlg::COL_STATUS) == online, isOnline) << mac;
        if (mac == MacText(3)) {
            EXPECT_EQ(g->GetItemText(r, CBridgeDlg::COL_STATUS), "Bridge success");
        }
    }
}

TEST_F(BridgeTest, StatusHeaderSortsAndSerialOrOperateHeadersDoNothing) {
    Store(Device(1, 14, 3));
    Store(Device(2, 14, 1));
    Store(Device(3, 14, 2));
    CBridgeDlg page(nullptr, services_);
    page.RefreshPage();
    const auto statuses = [&] {
        std::vector<QString> v;
        for (int r = 1; r <= page.Grid()->GetRowCount(); ++r)
            v.push_back(page.Grid()->GetItemText(r, CBridgeDlg::COL_STATUS));
        return v;
    };
    // Ascending by status code: 1 Online, 2 Bridge success, 3 Bridge fail. The second click
    // reverses the order.
    page.Grid()->ClickCell(0, CBridgeDlg::COL_STATUS);  // ascending by status code
    EXPECT_EQ(statuses(), (std::vector<QString>{"Online", "Bridge success", "Bridge fail"}));
    EXPECT_EQ(page.SortColumn(), CBridgeDlg::COL_STATUS);
    page.Grid()->ClickCell(0, CBridgeDlg::COL_STATUS);
    EXPECT_EQ(statuses(), (std::vector<QString>{"Bridge fail", "Bridge success", "Online"}));
    // Clicks on the Serial and Operate headers must leave both the sort flag and the sort column
    // as the Status clicks set them.
    const int flag = page.SortFlag();
    page.Grid()->ClickCell(0, CBridgeDlg::COL_SERIAL);
    page.Grid()->ClickCell(0, CBridgeDlg::COL_OPERATE);
    EXPECT_EQ(page.SortFlag(), flag);
    EXPECT_EQ(page.SortColumn(), CBridgeDlg::COL_STATUS);
}

TEST_F(BridgeTest, OperateClickByModeSwitchPosition) {
    struct Case {
        int modeButton, status;
        bool opens;
    } cases[] = {{0, 1, true}, {2, 1, true}, {1, 1, false}, {3, 1, false}, {0, 0, true}};
    for (const Case& c : cases) {
        store_->DeleteApInfo(MacText(1));
        ap_info_stu r = Device(1, 14, c.status);
        r.mode_btn_status = uint8_t(c.modeButton);
        Store(r);
        CBridgeDlg page(nullptr, services_);
        page.RefreshPage();
        warnings_.clear();
        autoRefresh_.clear();
        int runs = 0;
        std::vector<bool> autoRefreshDuringRun;
        page.m_runWizard = [&](CBridgeConfigDlg&) {
            ++runs;
            autoRefreshDuringRun = autoRefresh_;
            return int(QDialog::Rejected);
        };
        page.Grid()->ClickCell(1, CBridgeDlg::COL_OPERATE);
        EXPECT_EQ(runs, c.opens ? 1 : 0) << c.modeButton;
        EXPECT_EQ(page.SelectedDevice().Mac(), MacText(1));
        if (c.opens) {
            EXPECT_TRUE(warnings_.empty());
            EXPECT_EQ(autoRefreshDuringRun, std::vector<bool>{false});
            EXPECT_NE(page.Wizard(), nullptr);
        } else {
            ASSERT_EQ(warnings_.size(), 1u) << c.modeButton;
            EXPECT_EQ(warnings_[0].toStdString(), kModeSwitchMessage);
        }
        // Automatic refresh back on, and one refresh two seconds later.
        EXPECT_EQ(autoRefresh_, (std::vector<bool>{false, true}));
        EXPECT_TRUE(page.RefreshTimer().isActive());
        EXPECT_EQ(page.RefreshTimer().interval(), 2000);
        // Status 3 stored after the click shows up only through the timer tick: the tick refreshes
        // the row to Bridge fail and stops the timer, so it fires once.
        store_->SetApStatus(MacText(1), 3);
        page.OnTimer(CBridgeDlg::TIMER_REFRESH);
        EXPECT_FALSE(page.RefreshTimer().isActive());
        EXPECT_EQ(page.Grid()->GetItemText(1, CBridgeDlg::COL_STATUS), "Bridge fail");
    }
}

// ---- the wizard ----

TEST_F(BridgeTest, ScanOnOpenFillsTheListAndTheMarkDrivesNext) {
    const ap_info_stu dev = Device(1);
    // A stale entry stored before opening; the count of 0 below shows the wizard clears the list
    // before it sends the request.
    ASSERT_TRUE(store_->UpdateOtherApInfo(storetest::MakeAnswer(1, 0, {MakeEntry(40, "old", 0)})));
    auto w = Wizard(dev);
    // Old entries went before the request, which went to the device once.
    EXPECT_EQ(StoredEntries(), 0);
    auto requests = SentOf(VALTO_APSearchApRequest);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mac, MacText(1));
    EXPECT_EQ(requests[0].ip, "198.51.100.11");
    EXPECT_TRUE(w->SurveyPage()->ScanningLabel()->isVisible());
    EXPECT_FALSE(w->SurveyPage()->RefreshButton()->isVisible());
    EXPECT_FALSE(w->NextButton()->isEnabled());
    EXPECT_FALSE(w->BackButton()->isVisible());

    // Signals -80, -60 and -59, passed as uint8_t, come out as signal pictures 1, 3 and 5. Rows
    // are ordered by SSID, so a-net is row 1.
    ScanWith(*w, {MakeEntry(5, "a-net", uint8_t(-80)), MakeEntry(6, "b-net", uint8_t(-60)),
                  MakeEntry(7, "c-net", uint8_t(-59))});
    CGridCtrl* g = w->SurveyPage()->Grid();
    ASSERT_EQ(g->GetRowCount(), 3);
    EXPECT_FALSE(w->SurveyPage()->ScanningLabel()->isVisible());
    EXPECT_TRUE(w->SurveyPage()->RefreshButton()->isVisible());
    EXPECT_EQ(g->GetItemText(1, CBridgeSearcgAPDlg::COL_SSID), "a-net");  // by SSID first
    EXPECT_EQ(g->GetItemText(1, CBridgeSearcgAPDlg::COL_SECURE), "WPA-PSK/TKIP");
    EXPECT_EQ(g->GetItemImage(1, CBridgeSearcgAPDlg::COL_SIGNAL), 1);
    EXPECT_EQ(g->GetItemImage(2, CBridgeSearcgAPDlg::COL_SIGNAL), 3);
    EXPECT_EQ(g->GetItemImage(3, CBridgeSearcgAPDlg::COL_SIGNAL), 5);

    Mark(*w, 2);
    EXPECT_TRUE(w->NextButton()->isEnabled());
    EXPECT_EQ(w->SurveyPage()->MarkedMac().toStdString(), MacText(6));
    Mark(*w, 3);  // the mark moves
    EXPECT_FALSE(g->GetCheck(2));
    EXPECT_TRUE(w->NextButton()->isEnabled());
    EXPECT_EQ(w->SurveyPage()->MarkedMac().toStdString(), MacText(7));
    Mark(*w, 3);  // and goes
    EXPECT_FALSE(w->NextButton()->isEnabled());
    EXPECT_TRUE(w->SurveyPage()->MarkedMac().isEmpty());
    // Other columns do not mark; the header sorts.
    g->ClickCell(1, CBridgeSearcgAPDlg::COL_SSID);
    EXPECT_FALSE(w->NextButton()->isEnabled());
    // With the list already ordered by SSID, a header click reverses it, putting c-net first.
    g->ClickCell(0, CBridgeSearcgAPDlg::COL_SSID);
    EXPECT_EQ(g->GetItemText(1, CBridgeSearcgAPDlg::COL_SSID), "c-net");
}

TEST_F(BridgeTest, UnansweredScanEndsAfterThirtyTicksAndRefreshRestarts) {
    auto w = Wizard(Device(1));
    CBridgeSearcgAPDlg* p = w->SurveyPage();
    // Ten ticks, then a restart. The 29 ticks that follow keep the scan going and the 30th ends
    // it, so the count starts again at 0 on restart; counting from the open, 10 + 29 would already
    // be past thirty.
    for (int i = 0; i < 10; ++i) p->OnTimer(CBridgeSearcgAPDlg::TIMER_SCAN);
    // Refresh during the scan: cleared list, a new request, ticks from 0.
    ASSERT_TRUE(store_->UpdateOtherApInfo(storetest::MakeAnswer(1, 0, {MakeEntry(9, "x", 0)})));
    p->StartScan();
    w->JoinWorkers();
    EXPECT_EQ(StoredEntries(), 0);
    EXPECT_EQ(SentOf(VALTO_APSearchApRequest).size(), 2u);
    EXPECT_EQ(p->Ticks(), 0);
    for (int i = 1; i <= 29; ++i) p->OnTimer(CBridgeSearcgAPDlg::TIMER_SCAN);
    EXPECT_TRUE(p->IsScanning());
    EXPECT_TRUE(p->ScanTimer().isActive());
    p->OnTimer(CBridgeSearcgAPDlg::TIMER_SCAN);
    EXPECT_FALSE(p->IsScanning());
    EXPECT_FALSE(p->ScanTimer().isActive());
    EXPECT_EQ(p->Grid()->GetRowCount(), 0);
    EXPECT_TRUE(p->RefreshButton()->isVisible());
}

TEST_F(BridgeTest, SecurityStepStartsFromTheChosenNetworkAndListsWepOnce) {
    auto w = Wizard(Device(1, 14));
    config_otherwl_basic wpa = MakeEntry(5, "wpa-net", uint8_t(-50));
    wpa.secure_mode = 10;  // WPA-PSK with TKIP&AES
    config_otherwl_basic wpa2 = MakeEntry(6, "wpa2-net", uint8_t(-50));
    wpa2.secure_mode = 4;
    ScanWith(*w, {wpa, wpa2});
    CBridgeSecureDlg* sec = w->SecurityPage();
    // Rounds mark networks 5, 6, 5. The odd round takes wpa2-net (secure_mode 4) and expects
    // WPA2-PSK at index 3 with TKIP&AES allowed. The even rounds take mode 10 and expect WPA-PSK
    // with AES checked and TKIP&AES disabled.
    for (int round = 0; round < 3; ++round) {
        Mark(*w, RowOf(*w, MacText(round % 2 ? 6 : 5)));
        w->OnNext();
        ASSERT_EQ(w->CurrentStep(), CBridgeConfigDlg::STEP_SECURITY);
        EXPECT_TRUE(w->BackButton()->isVisible());
        QComboBox* list = sec->SecurityCombo();
        ASSERT_EQ(list->count(), 5) << round;
        EXPECT_EQ(list->itemText(1), "WEP");
        if (round % 2) {
            EXPECT_EQ(list->currentIndex(), 3);  // WPA2-PSK, the fourth entry
            EXPECT_EQ(sec->SsidEdit()->text(), "wpa2-net");
            EXPECT_TRUE(sec->CipherRadio(kCipherTkipAes)->isEnabled());
        } else {
            EXPECT_EQ(list->currentData().toInt(), kSecureWpaPsk);
            EXPECT_TRUE(sec->CipherRadio(kCipherAes)->isChecked());
            EXPECT_FALSE(sec->CipherRadio(kCipherTkipAes)->isEnabled());
        }
        EXPECT_TRUE(sec->KeyEdit()->isEnabled());
        EXPECT_FALSE(sec->KeyIntervalEdit()->isVisibleTo(sec));
        EXPECT_FALSE(sec->BandwidthCombo()->isVisibleTo(sec));  // type 14 has none
        w->OnBack();
        ASSERT_EQ(w->CurrentStep(), CBridgeConfigDlg::STEP_SURVEY);
        // Clicking the same row again removes the mark, so each round starts from an unmarked
        // list.
        Mark(*w, RowOf(*w, MacText(round % 2 ? 6 : 5)));  // unmark for the next round
    }
    // A type without WEP: four entries.
    auto plain = Wizard(Device(2, 1));
    ScanWith(*plain, {wpa});
    Mark(*plain, 1);
    plain->OnNext();
    EXPECT_EQ(plain->SecurityPage()->SecurityCombo()->count(), 4);
}

TEST_F(BridgeTest, FailedChecksKeepTheStepAndSaveSendsTheOrder) {
    Store(Device(1, 14));
    Store(Device(2, 14));
    const ap_info_stu dev = Device(1, 14);
    auto w = Wizard(dev);
    config_otherwl_basic net = MakeEntry(5, "peer", uint8_t(-50));
    net.secure_mode = 4;
    ScanWith(*w, {net});
    Mark(*w, 1);
    w->OnNext();
    CBridgeSecureDlg* sec = w->SecurityPage();
    // An empty SSID gives a warning and keeps the wizard on the security step.
    sec->SsidEdit()->clear();
    w->OnNext();
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0], "The ssid can not be empty!");
    EXPECT_EQ(w->CurrentStep(), CBridgeConfigDlg::STEP_SECURITY);
    sec->SsidEdit()->setText("some other name");
    sec->KeyEdit()->setText("passphrase");
    w->OnNext();
    ASSERT_EQ(w->CurrentStep(), CBridgeConfigDlg::STEP_IP);

    // The record's addresses every time the step is entered.
    CBridgeIPSetDlg* ip = w->IpPage();
    EXPECT_EQ(ip->AddressEdit(0)->text(), "198.51.100.11");
    EXPECT_EQ(ip->AddressEdit(1)->text(), "255.255.255.0");
    ip->AddressEdit(0)->setText("198.51.100.12");  // device 2's address
    w->OnNext();
    ASSERT_EQ(warnings_.size(), 2u);
    EXPECT_EQ(warnings_[1], "The ip address is already in use, please respecify!");
    EXPECT_EQ(w->CurrentStep(), CBridgeConfigDlg::STEP_IP);
    // Going back and forward again puts the record's own address back into the field, replacing
    // the refused one.
    w->OnBack();
    w->OnNext();
    EXPECT_EQ(ip->AddressEdit(0)->text(), "198.51.100.11");
    ip->AddressEdit(0)->setText("198.51.100.50");
    w->OnNext();
    ASSERT_EQ(w->CurrentStep(), CBridgeConfigDlg::STEP_FINISH);
    EXPECT_EQ(w->NextButton()->text(), "Save");
    w->OnBack();
    EXPECT_EQ(w->NextButton()->text(), "Next");
    EXPECT_EQ(w->CurrentStep(), CBridgeConfigDlg::STEP_IP);
    w->OnNext();
    // Reaching the finish step sends nothing; only the Save press below sends the bridge order.
    EXPECT_TRUE(SentOf(VALTO_APBridgeSetRequest).empty());

    w->OnNext();  // Save
    w->JoinWorkers();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // Save clears the survey list as well as accepting the dialog.
    EXPECT_EQ(StoredEntries(), 0);
    const auto orders = SentOf(VALTO_APBridgeSetRequest);
    ASSERT_EQ(orders.size(), 1u);
    const std::vector<uint8_t>& p = orders[0].payload;
    // A 328-byte payload. The offsets checked here are 2 at byte 0, the peer MAC from byte 1, the
    // SSID from byte 8 with its length at byte 40, security at 42, cipher at 43, the new address
    // at 305–308, and 0 at byte 326.
    ASSERT_EQ(p.size(), 328u);
    EXPECT_EQ(orders[0].mac, MacText(1));
    EXPECT_EQ(p[0], 2);
    const MacBytes peer = MacTextToBytes(MacText(5));
    EXPECT_TRUE(std::equal(peer.begin(), peer.end(), p.begin() + 1));
    EXPECT_EQ(std::string(p.begin() + 8, p.begin() + 8 + p[40]), "some other name");
    // The edited SSID is sent, but the security value still comes from the chosen network's mode
    // 4, with AES.
    EXPECT_EQ(p[42], kSecureWpa2Psk);
    EXPECT_EQ(p[43], kCipherAes);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 305, p.begin() + 309),
              (std::vector<uint8_t>{198, 51, 100, 50}));
    EXPECT_EQ(p[326], 0);
}

TEST_F(BridgeTest, CloseAtAnyStepClearsTheListAndSendsNothing) {
    // Walks to each step in turn, from survey to finish, and closes there. A key is filled in at
    // the security step so that Next can pass it.
    for (int step = CBridgeConfigDlg::STEP_SURVEY; step <= CBridgeConfigDlg::STEP_FINISH; ++step) {
        auto w = Wizard(Device(1, 14));
        ScanWith(*w, {MakeEntry(5, "peer", uint8_t(-50))});
        Mark(*w, 1);
        while (w->CurrentStep() < step) {
            const int before = w->CurrentStep();
            if (before == CBridgeConfigDlg::STEP_SECURITY)
                w->SecurityPage()->KeyEdit()->setText("passphrase");
            w->OnNext();
            // Guards the while loop: a step that refuses Next ends this test instead of looping
            // for ever.
            ASSERT_GT(w->CurrentStep(), before) << "step " << step;
        }
        w->CloseButton()->click();
        w->JoinWorkers();
        // Closing at any step rejects the dialog, empties the survey list and sends no bridge
        // order.
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_EQ(StoredEntries(), 0) << step;
        EXPECT_TRUE(SentOf(VALTO_APBridgeSetRequest).empty()) << step;
    }
}

}  // namespace
