// The Status page's multi-device settings with the engine's calls replaced by recorders: which
// rows each button takes and its warnings, the dialogs' starting values, what Save and Cancel
// send, the IP dialog's progress and rediscovery ticks, and how a newer worker of a kind ends
// the older one.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/ValueTables.h"
#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/CBridgeSetMultiDlg.h"
#include "ui/dialogs/CConfigPage.h"
#include "ui/dialogs/CIpsetMutilDlg.h"
#include "ui/dialogs/CTdmaSetMultiDlg.h"
#include "ui/pages/CStatusDlg.h"

namespace {

using storetest::MakeRecord;

// Builds a single-digit final octet after "0", so only values 0..9 give well-formed MACs; the
// tests use 1..4.
std::string Mac(int i) { return "02:00:00:00:00:0" + std::to_string(i); }
std::string Ip(int i) { return "10.0.0." + std::to_string(i); }

// The page's services are replaced by recorders: engine calls become events in one ordered list,
// and RunDialog runs the test's inDialog_ hook instead of showing the dialog.
class MultiDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        services_.store = store_.get();
        // Broadcasts and releases land in the same event list as sends, so their order against
        // sends and ticks can be checked.
        services_.SendDiscoverBroadcast = [this] { Event("broadcast"); };
        services_.ReleasePendingManageAp = [this] { Event("release"); };
        // Each address change is recorded as "announce <mac> <old ip> <new ip>".
        services_.UpdateManageApIp = [this](const std::string& mac, const std::string& ip,
                                            const std::string& newIp) {
            Event("announce " + mac + " " + ip + " " + newIp);
        };
        // May run on a page's worker thread, so every shared field it touches is changed only
        // under lock_.
        services_.SendPacketMutilcast = [this](const std::string& ip, uint16_t type,
                                               const uint8_t* data, int len, const std::string& mac,
                                               bool retransmit) {
            {
                std::unique_lock g(lock_);
                events_.push_back("send " + std::to_string(type) + " " + ip + " " + mac);
                payloads_.emplace_back(data, data + len);
                // ANDed over all sends, so a single send without retransmit leaves it false for
                // good.
                retransmitted_ = retransmitted_ && retransmit;
                // Set by a test, this holds exactly one send in place until the test releases it.
                if (holdNextSend_) {
                    // Held until released, so a newer worker meets this one mid-way.
                    holdNextSend_ = false;
                    held_ = true;
                    heldCv_.notify_all();
                    // Waiting on the condition releases lock_, so the releasing thread can get in;
                    // the five-second limit keeps a broken test from hanging.
                    heldCv_.wait_for(g, std::chrono::seconds(5), [this] { return !held_; });
                }
            }
            // Every send reports success, so no failure path runs in these tests.
            return true;
        };
        services_.Warning = [this](const QString& text) { warnings_.push_back(text); };
        services_.ShowMessage = [this](MessageKind kind, const QString& text) {
            messages_.push_back(text);
            kinds_.push_back(kind);
        };
        // Remembers the last on/off the page asked for, so tests can compare the state during and
        // after a dialog.
        services_.SetAutoRefresh = [this](bool on) { autoRefresh_ = on; };
        // Counts dialogs and records the auto-refresh state at the moment a dialog would open;
        // without an inDialog_ hook the dialog returns untouched.
        services_.RunDialog = [this](QDialog& dialog) {
            ++dialogs_;
            autoRefreshInDialog_ = autoRefresh_;
            if (inDialog_) inDialog_(dialog);
        };
    }

    // Locked because worker threads add events while the test thread reads them.
    void Event(const std::string& e) {
        std::lock_guard g(lock_);
        events_.push_back(e);
    }
    // Returns a copy taken under the lock, so callers can compare it without holding lock_.
    std::vector<std::string> Events() {
        std::lock_guard g(lock_);
        return events_;
    }
    // Waits until a send is held, then releases it after `ms` from another thread.
    std::thread ReleaseHeldSendAfter(int ms) {
        {
            // The wait happens on the calling thread before the helper returns; the returned
            // thread must be joined by the caller.
            std::unique_lock g(lock_);
            // Fails the test if no send is held within five seconds.
            EXPECT_TRUE(heldCv_.wait_for(g, std::chrono::seconds(5), [this] { return held_; }));
        }
        return std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            std::lock_guard g(lock_);
            held_ = false;
            heldCv_.notify_all();
        });
    }

    // Stores devices 1..n (type, bridge, tdma per device) and shows them; rows are by address,
    // largest first, so device n is row 1.
    std::unique_ptr<CStatusDlg> PageWith(const std::vector<std::array<int, 3>>& devices) {
        // Device number n is i + 1, so devices[0] is device 1 with Mac(1) and Ip(1).
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const int n = int(i) + 1;
            ap_info_stu r = MakeRecord(Mac(n), Ip(n), "dev" + std::to_string(n));
            r.ap_type = uint16_t(devices[i][0]);
            r.bridge_transparent = uint8_t(devices[i][1]);
            r.tdmaEn = uint8_t(devices[i][2]);
            // Gateway and DNS1 are filled so the IP dialog has non-zero starting values to show.
            storetest::SetIp(r.ip_gateway, "10.0.0.254");
            storetest::SetIp(r.ip_dns1, "8.8.8.8");
            EXPECT_TRUE(store_->UpdateApInfo(r));
        }
        auto page = std::make_unique<CStatusDlg>(nullptr, services_);
        page->show();
        page->RefreshPage();
        return page;
    }
    // Ticks the rows showing devices `numbers`.
    static void Tick(CStatusDlg& page, const std::vector<int>& numbers) {
        // Row 0 is the header. Rows are matched by their MAC column, so ticking works whatever the
        // row order, and numbers with no row are ignored.
        for (int row = 1; row <= page.Grid()->GetRowCount(); ++row) {
            for (int n : numbers)
                if (page.Grid()->GetItemText(row, CStatusDlg::COL_MAC).toStdString() == Mac(n))
                    page.Grid()->SetCheck(row, true);
        }
    }
    // Keeps the page's selection order, which the tests compare with row order.
    static std::vector<std::string> SelectedMacs(const CStatusDlg& page) {
        std::vector<std::string> out;
        for (const auto& e : page.Selection()) out.push_back(e.Mac());
        return out;
    }

    // Replaced per case in the looping tests; services_.store must be pointed at the new one each
    // time.
    std::unique_ptr<CSqlManagement> store_ = storetest::MemoryStore();
    PageServices services_;
    // Guards events_, payloads_, retransmitted_ and the held flags used by the send recorder.
    std::mutex lock_;
    std::condition_variable heldCv_;
    bool holdNextSend_ = false, held_ = false;
    std::vector<std::string> events_;
    std::vector<std::vector<uint8_t>> payloads_;
    // Starts true and stays true only while every send asked for retransmission.
    bool retransmitted_ = true;
    std::vector<QString> warnings_, messages_;
    std::vector<MessageKind> kinds_;
    int dialogs_ = 0;
    bool autoRefresh_ = true, autoRefreshInDialog_ = true;
    // When empty, RunDialog returns at once and the dialog closes without Save.
    std::function<void(QDialog&)> inDialog_;
};

// Types 1 (bridge and no TDMA), 4 (neither), 8 (both).
constexpr int kPlain = 1, kNeither = 4, kBoth = 8;

TEST_F(MultiDeviceTest, ButtonsTakeTheTickedRowsTheirSwitchAppliesToOrWarn) {
    struct Case {
        const char* what;
        std::vector<int> ticked;
        int button;  // 0 Set IP, 1 Set Bridge, 2 TDMA
        std::vector<std::string> selected;
        const char* warning;  // "" opens the dialog
    };
    // Devices 1..4 are kPlain, kNeither, kBoth, kBoth and rows run 4, 3, 2, 1. Ticking 1, 2, 3 for
    // Bridge keeps devices 1 and 3 and yields Mac(3), Mac(1); ticking all four for TDMA keeps only
    // devices 3 and 4.
    const std::vector<Case> cases = {
        {"IP: every ticked row, in row order", {1, 2, 4}, 0, {Mac(4), Mac(2), Mac(1)}, ""},
        {"IP: nothing ticked", {}, 0, {}, "Please select the devices!"},
        {"bridge: rows without it are left out", {1, 2, 3}, 1, {Mac(3), Mac(1)}, ""},
        {"bridge: only rows without it", {2}, 1, {}, "Please select configurable devices!"},
        {"TDMA: rows without it are left out", {1, 2, 3, 4}, 2, {Mac(4), Mac(3)}, ""},
        {"TDMA: only rows without it", {1, 2}, 2, {}, "Please select configurable devices!"},
        {"TDMA: nothing ticked", {}, 2, {}, "Please select configurable devices!"},
    };
    for (const Case& c : cases) {
        // A fresh store per case, since PageWith adds devices and they would pile up across cases.
        store_ = storetest::MemoryStore();
        services_.store = store_.get();
        warnings_.clear();
        dialogs_ = 0;
        auto page = PageWith({{kPlain, 0, 0}, {kNeither, 0, 0}, {kBoth, 0, 0}, {kBoth, 0, 0}});
        ASSERT_EQ(page->Grid()->GetRowCount(), 4);
        Tick(*page, c.ticked);
        // Indexed by Case::button: 0 Set IP, 1 Set Bridge, 2 TDMA.
        CTButtonPicture* buttons[3] = {page->SetIpButton(), page->SetBridgeButton(),
                                       page->TdmaButton()};
        ASSERT_TRUE(buttons[c.button]->isEnabled());
        buttons[c.button]->click();
        // An empty warning string means the dialog is expected to open instead.
        if (*c.warning) {
            EXPECT_EQ(warnings_, std::vector<QString>{c.warning}) << c.what;
            EXPECT_EQ(dialogs_, 0) << c.what;
        } else {
            EXPECT_TRUE(warnings_.empty()) << c.what;
            EXPECT_EQ(dialogs_, 1) << c.what;
            EXPECT_EQ(SelectedMacs(*page), c.selected) << c.what;
            // Auto-refresh is off while the dialog runs and back on afterwards.
            EXPECT_FALSE(autoRefreshInDialog_) << c.what;
            EXPECT_TRUE(autoRefresh_) << c.what;
        }
    }
    // inDialog_ is empty in this test, so no dialog saved and nothing was announced or sent.
    EXPECT_TRUE(Events().empty());
}

TEST_F(MultiDeviceTest, IpDialogStartsFromTheFirstSelectedDevice) {
    struct Case {
        std::vector<int> ticked;
        bool stored;  // the first selected device is still in the store
        const char* firstLabel;
        bool lastShown;
        std::string first, mask, gateway, dns1;
    };
    // With 1 and 3 ticked, device 3 sits in row 1 and is the first selected, so its address starts
    // the dialog; one device shows the single-address label and hides the last-address field.
    const Case cases[] = {
        {{2}, true, "IP_Address", false, Ip(2), "255.255.255.0", "10.0.0.254", "8.8.8.8"},
        {{1, 3}, true, "IP_Address_Begin", true, Ip(3), "255.255.255.0", "10.0.0.254", "8.8.8.8"},
        {{1, 3}, false, "IP_Address_Begin", true, "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        store_ = storetest::MemoryStore();
        services_.store = store_.get();
        auto page = PageWith({{kPlain, 0, 0}, {kPlain, 0, 0}, {kPlain, 0, 0}});
        Tick(*page, c.ticked);
        // Deleted after ticking, so the selection still holds device 3 while the store lookup for
        // its defaults fails, leaving every field at 0.0.0.0.
        if (!c.stored) ASSERT_TRUE(store_->DeleteApInfo(Mac(3)));
        bool seen = false;
        inDialog_ = [&](QDialog& d) {
            // A reference dynamic_cast throws on any other dialog type, which fails the test.
            auto& dlg = dynamic_cast<CIpsetMutilDlg&>(d);
            seen = true;
            using F = CIpsetMutilDlg;
            EXPECT_EQ(dlg.FieldLabel(F::FIRST)->text(), TrText(c.firstLabel));
            // isVisibleTo checks against the dialog itself, because RunDialog never actually shows
            // the dialog.
            EXPECT_EQ(dlg.AddressEdit(F::LAST)->isVisibleTo(&dlg), c.lastShown);
            EXPECT_EQ(dlg.FieldLabel(F::LAST)->isVisibleTo(&dlg), c.lastShown);
            // The last-address field always starts empty, whatever was stored.
            EXPECT_EQ(dlg.AddressEdit(F::LAST)->Text(), "");
            EXPECT_EQ(dlg.AddressEdit(F::FIRST)->Text(), c.first);
            EXPECT_EQ(dlg.AddressEdit(F::MASK)->Text(), c.mask);
            EXPECT_EQ(dlg.AddressEdit(F::GATEWAY)->Text(), c.gateway);
            EXPECT_EQ(dlg.AddressEdit(F::DNS1)->Text(), c.dns1);
            // PageWith stores no second DNS address, so DNS2 starts at 0.0.0.0.
            EXPECT_EQ(dlg.AddressEdit(F::DNS2)->Text(), "0.0.0.0");
            // The progress bar stays hidden until a Save starts the worker.
            EXPECT_FALSE(dlg.ProgressBar()->isVisibleTo(&dlg));
            EXPECT_EQ(dlg.Title()->text(), TrText("Set IP"));
        };
        page->SetIpButton()->click();
        EXPECT_TRUE(seen);
    }
}

TEST_F(MultiDeviceTest, IpSaveChecksSendsTheWalkAndRediscoversOverFifteenSeconds) {
    auto page = PageWith({{kPlain, 0, 0}, {kPlain, 0, 0}, {kPlain, 0, 0}});
    Tick(*page, {1, 2, 3});
    std::vector<std::string> atSave;
    std::vector<int> bars;
    int closedOnTick = -1;
    inDialog_ = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CIpsetMutilDlg&>(d);
        using F = CIpsetMutilDlg;
        // A refused range keeps the dialog as it was and sends nothing.
        dlg.AddressEdit(F::FIRST)->setText("10.0.0.5");
        dlg.AddressEdit(F::LAST)->setText("10.0.0.5");
        dlg.AddressEdit(F::GATEWAY)->setText("");
        dlg.AddressEdit(F::DNS1)->setText("");
        dlg.AddressEdit(F::DNS2)->setText("");
        dlg.SaveButton()->click();
        EXPECT_EQ(messages_, std::vector<QString>{"The ip address is invalid!"});
        EXPECT_EQ(kinds_, std::vector<MessageKind>{MessageKind::Plain});
        EXPECT_TRUE(dlg.SaveButton()->isEnabled());
        EXPECT_FALSE(dlg.IsRunning());
        EXPECT_TRUE(Events().empty());

        dlg.AddressEdit(F::FIRST)->setText("192.168.1.254");
        dlg.AddressEdit(F::LAST)->setText("192.168.2.3");
        dlg.AddressEdit(F::MASK)->setText("255.255.0.0");
        dlg.SaveButton()->click();
        ASSERT_TRUE(dlg.IsRunning());
        // The sends run on a worker; joining it makes the event list complete before it is copied.
        page->JoinIpWorker();
        // Taken before the ticks start, so it holds only the announcements and sends of the Save.
        atSave = Events();
        for (F::Field f : {F::FIRST, F::LAST, F::MASK, F::GATEWAY, F::DNS1, F::DNS2})
            EXPECT_FALSE(dlg.AddressEdit(f)->isEnabled());
        EXPECT_FALSE(dlg.SaveButton()->isEnabled());
        EXPECT_FALSE(dlg.CancelButton()->isEnabled());
        EXPECT_TRUE(dlg.CloseButton()->isEnabled());
        EXPECT_TRUE(dlg.ProgressBar()->isVisibleTo(&dlg));
        EXPECT_EQ(dlg.ProgressBar()->maximum(), 30);
        // Each tick is logged as an event before it is delivered, so later releases and broadcasts
        // can be placed by tick; the loop stops once the dialog accepts, with 40 as an upper
        // bound.
        for (int t = 1; t <= 40 && closedOnTick < 0; ++t) {
            Event("tick " + std::to_string(t));
            dlg.OnTimer(CIpsetMutilDlg::TIMER_PROGRESS);
            bars.push_back(dlg.ProgressBar()->value());
            if (dlg.result() == QDialog::Accepted) closedOnTick = t;
        }
    };
    // The click runs inDialog_ synchronously through RunDialog, so every value above is filled in
    // when it returns.
    page->SetIpButton()->click();

    // Rows are 3, 2, 1: that is the order the addresses go in.
    const std::string ipSet = std::to_string(VALTO_APIpSetRequest);
    // For each device the announcement comes just before its send, and devices are taken in row
    // order 3, 2, 1.
    EXPECT_EQ(atSave, (std::vector<std::string>{
                          "announce " + Mac(3) + " " + Ip(3) + " 192.168.1.254",
                          "send " + ipSet + " " + Ip(3) + " " + Mac(3),
                          "announce " + Mac(2) + " " + Ip(2) + " 192.168.2.1",
                          "send " + ipSet + " " + Ip(2) + " " + Mac(2),
                          "announce " + Mac(1) + " " + Ip(1) + " 192.168.2.2",
                          "send " + ipSet + " " + Ip(1) + " " + Mac(1),
                      }));
    // Every send in the walk asked for retransmission.
    EXPECT_TRUE(retransmitted_);
    // The page keeps the range as entered, not the addresses handed out.
    EXPECT_EQ(page->RangeBlock().first, "192.168.1.254");
    EXPECT_EQ(page->RangeBlock().last, "192.168.2.3");
    EXPECT_EQ(page->RangeBlock().mask, "255.255.0.0");
    ASSERT_EQ(payloads_.size(), 3u);
    EXPECT_EQ(payloads_[1], (std::vector<uint8_t>{1, 192, 168, 2, 1, 255, 255, 0, 0, 0, 0,
                                                  0, 0,   0,   0, 0, 0,   0,   0, 0, 0, 1}));

    // The dialog accepts on the tick that fills the bar to its maximum of 30.
    EXPECT_EQ(closedOnTick, 30);
    std::vector<int> want;
    for (int t = 1; t <= 30; ++t) want.push_back(t);
    // The bar advances by one per tick, from 1 up to 30.
    EXPECT_EQ(bars, want);
    std::vector<std::string> rounds;
    std::string tick;
    // Each release or broadcast is tagged with the last tick logged before it.
    for (const std::string& e : Events()) {
        if (e.starts_with("tick ")) tick = e.substr(5);
        if (e == "release" || e == "broadcast") rounds.push_back(e + "@" + tick);
    }
    // Release and the first broadcast come at tick 18, then a broadcast every six ticks through
    // tick 30.
    EXPECT_EQ(rounds, (std::vector<std::string>{"release@18", "broadcast@18", "broadcast@24",
                                                "broadcast@30"}));
    // The list is refreshed once, 2 s after the dialog.
    EXPECT_TRUE(page->RenameTimer().isActive());
}

TEST_F(MultiDeviceTest, ClosingTheRunningIpDialogEndsTheTicksButNotTheWorker) {
    auto page = PageWith({{kPlain, 0, 0}, {kPlain, 0, 0}});
    // Only device 2 is ticked, so a single address is set with no range.
    Tick(*page, {2});
    // The worker's first send will stall, so the dialog is closed while the worker is still
    // mid-send.
    holdNextSend_ = true;
    std::thread releaser;
    inDialog_ = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CIpsetMutilDlg&>(d);
        dlg.AddressEdit(CIpsetMutilDlg::FIRST)->setText("10.0.0.77");
        dlg.AddressEdit(CIpsetMutilDlg::GATEWAY)->setText("");
        dlg.SaveButton()->click();
        // Blocks until the send is held, then lets it go 100 ms later from another thread.
        releaser = ReleaseHeldSendAfter(100);
        for (int t = 0; t < 10; ++t) dlg.OnTimer(CIpsetMutilDlg::TIMER_PROGRESS);
        // Closing rejects the dialog and stops its run state, while the held worker goes on.
        dlg.CloseButton()->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(dlg.IsRunning());
        // Ticks already queued search for nothing.
        for (int t = 0; t < 30; ++t) dlg.OnTimer(CIpsetMutilDlg::TIMER_PROGRESS);
    };
    page->SetIpButton()->click();
    // Close does not stop the worker, so the test waits for it before reading events; the releaser
    // is joined after.
    page->JoinIpWorker();
    releaser.join();
    const std::string ipSet = std::to_string(VALTO_APIpSetRequest);
    // One device: the first address as it stands, no range; no round was reached.
    EXPECT_EQ(Events(), (std::vector<std::string>{"announce " + Mac(2) + " " + Ip(2) + " 10.0.0.77",
                                                  "send " + ipSet + " " + Ip(2) + " " + Mac(2)}));
}

TEST_F(MultiDeviceTest, SwitchDialogsStartFromTheFirstDeviceAndSaveWriteTheirByte) {
    struct Case {
        const char* what;
        int button;                // 1 Set Bridge, 2 TDMA
        std::array<int, 2> first;  // bridge, tdma of the first selected device (row 1)
        bool clickOff, clickOn;    // radio clicks before the end
        bool save;
        bool onChecked;              // as the dialog opens
        std::vector<uint8_t> block;  // what the devices receive; empty: nothing sent
    };
    // Each block is 14 bytes, with the bridge choice in byte 0 and the TDMA choice in byte 1, as
    // the expected blocks set them.
    std::vector<uint8_t> bridgeOn(14, 0), tdmaOn(14, 0), off(14, 0);
    bridgeOn[0] = 1;
    tdmaOn[1] = 1;
    // "TDMA off, turned on" starts with bridge on and TDMA off, yet the saved block sets only byte
    // 1: the block carries only the dialog's own switch.
    const std::vector<Case> cases = {
        {"bridge on, saved", 1, {1, 0}, false, false, true, true, bridgeOn},
        {"bridge on, turned off", 1, {1, 0}, true, false, true, true, off},
        {"bridge off, cancelled after clicks", 1, {0, 1}, false, true, false, false, {}},
        {"TDMA on, saved", 2, {0, 1}, false, false, true, true, tdmaOn},
        {"TDMA off, turned on", 2, {1, 0}, false, true, true, false, tdmaOn},
        {"TDMA on, cancelled after clicks", 2, {0, 1}, true, false, false, true, {}},
    };
    for (const Case& c : cases) {
        store_ = storetest::MemoryStore();
        services_.store = store_.get();
        events_.clear();
        payloads_.clear();
        // Device 2 (row 1) is the first selected; device 1 has the opposite settings.
        auto page = PageWith({{kBoth, !c.first[0], !c.first[1]}, {kBoth, c.first[0], c.first[1]}});
        Tick(*page, {1, 2});
        inDialog_ = [&](QDialog& d) {
            auto& dlg = dynamic_cast<CSwitchSetMultiDlg&>(d);
            // The same dialog class serves both buttons; Switch() tells which setting it edits.
            EXPECT_EQ(dlg.Switch(),
                      c.button == 1 ? DeviceSwitch::TransparentBridge : DeviceSwitch::Tdma);
            EXPECT_EQ(dlg.Title()->text(), TrText(c.button == 1 ? "Set Bridge" : "TDMA")) << c.what;
            EXPECT_EQ(dlg.ChoiceLabel()->text(), dlg.Title()->text());
            EXPECT_EQ(dlg.OnButton()->text(), TrText("Enable"));
            EXPECT_EQ(dlg.OffButton()->text(), TrText("Disable_off"));
            EXPECT_EQ(dlg.OnButton()->isChecked(), c.onChecked) << c.what;
            EXPECT_EQ(dlg.OffButton()->isChecked(), !c.onChecked) << c.what;
            if (c.clickOff) dlg.OffButton()->click();
            if (c.clickOn) dlg.OnButton()->click();
            (c.save ? dlg.SaveButton() : dlg.CancelButton())->click();
            EXPECT_EQ(dlg.result(), c.save ? QDialog::Accepted : QDialog::Rejected);
        };
        (c.button == 1 ? page->SetBridgeButton() : page->TdmaButton())->click();
        // Both workers are joined so whichever one the case started has finished before events are
        // read.
        page->JoinBridgeWorker();
        page->JoinTdmaWorker();
        // A cancelled dialog sends nothing and leaves the page's block all zeros.
        if (c.block.empty()) {
            EXPECT_TRUE(Events().empty()) << c.what;
            EXPECT_EQ(page->SwitchBlock(), Payload(14, 0)) << c.what;
            continue;
        }
        const std::string type = std::to_string(c.button == 1 ? VALTO_APTransparentBridgeRequest
                                                              : VALTO_APTdMaenRequest);
        // Sends follow row order: device 2 (row 1), then device 1.
        EXPECT_EQ(Events(), (std::vector<std::string>{"send " + type + " " + Ip(2) + " " + Mac(2),
                                                      "send " + type + " " + Ip(1) + " " + Mac(1)}))
            << c.what;
        EXPECT_EQ(page->SwitchBlock(), Payload(c.block.begin(), c.block.end())) << c.what;
        // Every device receives the same block.
        for (const auto& p : payloads_) EXPECT_EQ(p, c.block) << c.what;
        // The worker asks for one refresh of the list 2 s later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->RenameTimer().isActive(); }, 2000))
            << c.what;
    }
}

TEST_F(MultiDeviceTest, ANewerWorkerEndsTheOlderOneAndThePageEndsTheLast) {
    auto page = PageWith({{kBoth, 0, 0}, {kBoth, 0, 0}, {kBoth, 0, 0}});
    Tick(*page, {1, 2, 3});
    const std::string type = std::to_string(VALTO_APTransparentBridgeRequest);

    // The first Save's worker is held inside its first send while the second Save starts:
    // the second waits for the first to stop, and the first sends nothing more.
    holdNextSend_ = true;
    // This hook stays in place for the TDMA click further down, so that click also saves with the
    // switch on.
    inDialog_ = [](QDialog& d) {
        auto& dlg = dynamic_cast<CSwitchSetMultiDlg&>(d);
        dlg.OnButton()->click();
        dlg.SaveButton()->click();
    };
    // The first Save starts a worker whose first send, to device 3, is held.
    page->SetBridgeButton()->click();
    // Blocks until that send is held, then releases it 200 ms later, while the second Save is
    // already waiting for the first worker.
    std::thread releaser = ReleaseHeldSendAfter(200);
    page->SetBridgeButton()->click();
    page->JoinBridgeWorker();
    releaser.join();
    // The first worker gets out only its held send before it is stopped.
    const std::vector<std::string> first = {"send " + type + " " + Ip(3) + " " + Mac(3)};
    std::vector<std::string> want = first;
    // The second worker then sends to all three devices in row order 3, 2, 1.
    for (int n : {3, 2, 1}) want.push_back("send " + type + " " + Ip(n) + " " + Mac(n));
    EXPECT_EQ(Events(), want);

    // A page that goes away stops its worker in the same way.
    events_.clear();
    // The TDMA worker will also stall in its first send.
    holdNextSend_ = true;
    page->TdmaButton()->click();
    releaser = ReleaseHeldSendAfter(200);
    // Destroying the page stops and joins the held worker, so the release must come from another
    // thread or the join would sit out the five-second wait.
    page.reset();
    releaser.join();
    EXPECT_EQ(Events(), (std::vector<std::string>{"send " + std::to_string(VALTO_APTdMaenRequest) +
                                                  " " + Ip(3) + " " + Mac(3)}));
}

}  // namespace
