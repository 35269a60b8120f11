// The list pages with a real engine against the device simulator, inside a private lab
// network: the Search button's broadcasts, a rename as the device receives it, and the order
// of a reboot of an access point and its station. The test thread (the pages' interface
// thread) and the engine live in the lab's PC namespace for the whole test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/lab/LabFixture.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTEdit.h"
#include "ui/dialogs/CIPSetDlg.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/dialogs/CVlanDlg.h"
#include "ui/dialogs/CWirelessSetDlg.h"
#include "ui/pages/CManagementDlg.h"
#include "ui/pages/CRebootDlg.h"
#include "ui/pages/CStatusDlg.h"

namespace {

// MAC of the simulator's i-th device, with the last byte 1+i in hex: i=0 gives ...:01 and i=2
// gives ...:03.
std::string DeviceMac(int i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:4d:57:00:00:%02x", 1 + i);
    return mac;
}

// Runs the interface thread's events for `ms`, or until `done` holds.
template <class Fn>
bool PumpUntil(int ms, Fn done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Runs events for the full `ms`, because the condition never holds.
void Pump(int ms) {
    PumpUntil(ms, [] { return false; });
}

class PagesLab : public ::testing::Test {
  protected:
    // Each test gets its own in-memory store, so discovery always starts with no devices.
    PagesLab() : store_(CSqlManagement::kInMemoryDatabase) {}

    // Each test must call this first. A failed assertion here returns only from Start, so the test
    // body continues after it.
    void Start(std::vector<std::string> simArgs) {
        uitest::UseShippedLook();
        ASSERT_TRUE(lab_.ok()) << lab_.error();
        ASSERT_TRUE(lab_.StartSimulator(simArgs)) << lab_.error() << lab_.simulatorOutput();
        // The namespace scope is kept until TearDown. The engine is created after it, so the
        // engine's sockets belong to the PC namespace.
        pc_ = std::make_unique<testlab::NetnsScope>(lab_.pcNs());
        ASSERT_TRUE(pc_->ok()) << pc_->error();
        EngineDeps deps;
        deps.store = &store_;
        deps.timing.retransmission_interval = 500;
        deps.timing.heartbeat_check_period = 2000;
        engine_ = std::make_unique<AcTransmitManage>(deps);
        ASSERT_TRUE(engine_->Init(3, 500));
        // Starts from the engine's services, then overrides them: Confirm always answers yes, and
        // warnings are collected in `warnings_`.
        services_ = PageServices::ForEngine(engine_.get(), &store_);
        services_.OpenUrl = [](const QString&) {};
        services_.Warning = [this](const QString& text) { warnings_.push_back(text); };
        services_.Confirm = [](const QString&) { return true; };
        services_.EnableNavigation = [](bool) {};
        services_.SetAutoRefresh = [](bool) {};
    }

    // Discovery as the Search button starts it, until `count` devices are stored.
    void Discover(int count) {
        engine_->UpdateCaptureDeviceList();
        engine_->SendDiscoverBroadcast();
        // Succeeds once the store counts exactly `count` devices online.
        ASSERT_TRUE(PumpUntil(8000, [&] {
            std::vector<ap_info_stu> list;
            int pages = 0, online = 0;
            store_.QueryApList(1, list, pages, online, 100, 1, true, "");
            return online == count;
        }));
    }

    // An empty `mac` matches requests to any device.
    std::vector<testlab::TraceRecord> Received(int type, const std::string& mac = "") {
        std::vector<testlab::TraceRecord> out;
        for (auto& r : lab_.ReadTrace())
            if (r.dir == "rx" && r.type == type && (mac.empty() || r.mac == mac)) out.push_back(r);
        return out;
    }

    // Discovery broadcasts the simulator received (one per search round here: one address).
    int Broadcasts() {
        int n = 0;
        for (auto& r : Received(VALTO_APDiscoverRequest))
            if (r.to.ends_with(":9786")) ++n;
        return n;
    }

    // Stops the engine before leaving the namespace, the reverse of the order in Start.
    void TearDown() override {
        engine_.reset();
        pc_.reset();
    }

    testlab::Lab lab_;
    CSqlManagement store_;
    std::unique_ptr<testlab::NetnsScope> pc_;
    std::unique_ptr<AcTransmitManage> engine_;
    PageServices services_;
    std::vector<QString> warnings_;
};

TEST_F(PagesLab, SearchSendsTenBroadcastsInThirtySecondsAndStopEndsItAtOnce) {
    Start({"--count", "3", "--heartbeat", "1000"});
    CStatusDlg page(nullptr, services_);
    page.show();
    QElapsedTimer t;
    t.start();
    page.SearchButton()->click();
    ASSERT_TRUE(page.IsSearching());
    // Waits up to 36 s for the search to end without help; the bounds below allow it 29.5 to 34 s.
    ASSERT_TRUE(PumpUntil(36000, [&] { return !page.IsSearching(); }));
    const qint64 took = t.elapsed();
    EXPECT_GE(took, 29500);
    EXPECT_LE(took, 34000);  // timer ticks drift a little on a loaded machine
    // Gives the last broadcast 300 ms to reach the trace.
    Pump(300);
    EXPECT_EQ(Broadcasts(), 10);
    EXPECT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(page.OnlineCount(), 3);
    EXPECT_TRUE(page.SearchBox()->isEnabled());

    // A second search stopped after 5 s: broadcasts at 0 and 3 s, then none.
    page.SearchButton()->click();
    // Five seconds into the second search, which leaves time for the broadcasts at 0 and 3 s only.
    Pump(5000);
    page.SearchButton()->click();
    EXPECT_FALSE(page.IsSearching());
    EXPECT_EQ(page.SearchButton()->text(), "Search");
    // The next broadcast would have been due at 6 s, so 4 s more shows that none follows: 10 + 2 =
    // 12.
    Pump(4000);
    EXPECT_EQ(Broadcasts(), 12);
}

TEST_F(PagesLab, RenameIsRefusedForStrictTypeAndReachesALooseTypeDevice) {
    // Device 0 is given type 17 and device 1 type 1.
    Start({"--count", "2", "--heartbeat", "1000", "--set", "type=17@0", "--set", "type=1@1"});
    Discover(2);
    CStatusDlg page(nullptr, services_);
    page.show();
    page.RefreshPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    for (int row = 1; row <= 2; ++row) {
        // Clicking the name cell opens the grid's editor; the visible line edit in the viewport is
        // that editor.
        page.Grid()->ClickCell(row, CStatusDlg::COL_NAME);
        ASSERT_TRUE(page.Grid()->IsEditing());
        for (QLineEdit* e : page.Grid()->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden()) e->setText("roof top");
        page.Grid()->CommitEdit();
        // Waits for the rename worker before the next row is edited.
        page.JoinRenameWorker();
    }
    // Only one warning is expected: the refusal for device 0's type, which mentions lowercase
    // letters.
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_TRUE(warnings_[0].contains("lowercase letters"));
    ASSERT_TRUE(PumpUntil(3000, [&] { return !Received(VALTO_APNameSetRequest).empty(); }));
    Pump(300);
    EXPECT_TRUE(Received(VALTO_APNameSetRequest, DeviceMac(0)).empty());
    const auto rx = Received(VALTO_APNameSetRequest, DeviceMac(1));
    ASSERT_FALSE(rx.empty());
    // The 33-byte payload holds the name at its start and the name's length at byte 32: "roof top"
    // gives 8.
    EXPECT_EQ(rx[0].dataLen, 33u);
    ASSERT_EQ(rx[0].payload.size(), 33u);
    EXPECT_EQ(std::string(rx[0].payload.begin(), rx[0].payload.begin() + 8), "roof top");
    EXPECT_EQ(rx[0].payload[32], 8);
}

TEST_F(PagesLab, RebootSendsToTheAccessPointFirstAndItsStationAfterThePause) {
    // Device 1 is the simulator's station linked to device 0's network.
    Start({"--count", "2", "--heartbeat", "1000"});
    Discover(2);
    // The store must already link a station to device 0; without that link, the reboot below has
    // no station to order after it.
    ASSERT_TRUE(store_.HasBridgedStation(DeviceMac(0)));
    CRebootDlg page(nullptr, services_);
    page.show();
    int polls = 0;
    // Stands in for the page's wait and checks its arguments: 60 s, rediscovery, and 3 rounds.
    page.Services().RunWait = [&](int seconds, bool rediscover, int rounds) {
        EXPECT_EQ(seconds, 60);
        EXPECT_TRUE(rediscover);
        EXPECT_EQ(rounds, 3);
        // A short stand-in for the minute of waiting: the status polling runs meanwhile.
        Pump(2500);
        ++polls;
    };
    page.RefreshPage();
    // Clicking the header's check cell selects every row.
    page.Grid()->ClickCell(0, 0);
    page.ActionButton()->click();
    page.JoinCommandWorker();
    // Both reboots share a single wait.
    EXPECT_EQ(polls, 1);
    const auto ap = Received(VALTO_APRebootRequest, DeviceMac(0));
    const auto sta = Received(VALTO_APRebootRequest, DeviceMac(1));
    ASSERT_FALSE(ap.empty());
    ASSERT_FALSE(sta.empty());
    // Trace times are in seconds: the station's request must follow the access point's by 0.19 to
    // 2 s.
    EXPECT_GE(sta[0].time - ap[0].time, 0.19);
    EXPECT_LE(sta[0].time - ap[0].time, 2.0);
    // The status refresh timer must be running again after the command.
    EXPECT_TRUE(page.RefreshTimer().isActive());
}

TEST_F(PagesLab, ConfigurationDialogSavesReachTheDeviceAsExactRequestsInOrder) {
    Start({"--count", "3"});
    Discover(3);
    std::vector<std::array<int, 3>> waits;
    // Records each wait as seconds, rediscovery as 0 or 1, and rounds.
    services_.RunWait = [&](int seconds, bool rediscover, int rounds) {
        waits.push_back({seconds, rediscover ? 1 : 0, rounds});
    };
    services_.ShowMessage = [this](MessageKind, const QString& text) { warnings_.push_back(text); };
    std::function<void(CManagementConfigDlg&)> edit;
    // Applies the current `edit` and then calls OnSave directly, instead of running the dialog.
    services_.RunDialog = [&](QDialog& dialog) {
        auto& dlg = dynamic_cast<CManagementConfigDlg&>(dialog);
        edit(dlg);
        dlg.OnSave();
    };
    CManagementDlg page(nullptr, services_);
    page.show();
    page.RefreshPage();
    // Finds the row by MAC because the grid order is not fixed, then clicks its operate cell and
    // waits for the config sender. Returns false if no row has that MAC.
    auto click = [&](const std::string& mac) {
        for (int row = 1; row <= page.Grid()->GetRowCount(); ++row) {
            if (page.Grid()->GetItemText(row, CManagementDlg::COL_MAC).toStdString() == mac) {
                page.Grid()->ClickCell(row, CManagementDlg::COL_OPERATE);
                page.JoinConfigSender();
                return true;
            }
        }
        return false;
    };

    // Device 0: a new name and SSID go out name first, no wait.
    edit = [](CManagementConfigDlg& dlg) {
        dlg.IpPage()->NameEdit()->setText("Tower");
        dlg.WirelessPage()->SsidEdit()->setText("Valley");
    };
    ASSERT_TRUE(click(DeviceMac(0)));
    // The streamed message is evaluated only when the expectation fails, that is, only when
    // `warnings_` is not empty.
    EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
    // A name and an SSID alone need no wait.
    EXPECT_TRUE(waits.empty());
    ASSERT_TRUE(PumpUntil(3000, [&] { return !Received(VALTO_APWirelessSetRequest).empty(); }));
    const auto name = Received(VALTO_APNameSetRequest, DeviceMac(0));
    const auto wireless = Received(VALTO_APWirelessSetRequest, DeviceMac(0));
    ASSERT_FALSE(name.empty());
    ASSERT_FALSE(wireless.empty());
    EXPECT_LE(name[0].time, wireless[0].time);
    // "Tower" fills the first 5 bytes, and byte 32 holds its length, 5.
    EXPECT_EQ(std::string(name[0].payload.begin(), name[0].payload.begin() + 5), "Tower");
    EXPECT_EQ(name[0].payload[32], 5);
    ASSERT_EQ(wireless[0].payload.size(), 328u);  // type 257 has no DFS block
    // The SSID starts at byte 31.
    EXPECT_EQ(std::string(wireless[0].payload.begin() + 31, wireless[0].payload.begin() + 37),
              "Valley");

    // Device 2: VLANs and a new address in one Save: the VLAN request carries the address.
    edit = [](CManagementConfigDlg& dlg) {
        // Clicking the box turns VLANs on; the management VLAN is set to 10.
        dlg.VlanPage()->EnableBox()->click();
        dlg.VlanPage()->FieldEdit(VlanField::Manage)->setText("10");
        dlg.IpPage()->AddressEdit(CIPSetDlg::IP)->setText("198.51.100.60");
    };
    ASSERT_TRUE(click(DeviceMac(2)));
    EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
    ASSERT_EQ(waits.size(), 1u);
    // One wait of 60 s with no rediscovery and 0 rounds.
    EXPECT_EQ(waits[0], (std::array<int, 3>{60, 0, 0}));
    ASSERT_TRUE(PumpUntil(3000, [&] { return !Received(VALTO_APIpSetRequest).empty(); }));
    const auto vlan = Received(VALTO_APVlanSetRequest, DeviceMac(2));
    const auto ip = Received(VALTO_APIpSetRequest, DeviceMac(2));
    ASSERT_FALSE(vlan.empty());
    ASSERT_FALSE(ip.empty());
    EXPECT_LE(vlan[0].time, ip[0].time);
    // Byte 0 is 1 with VLANs on, and byte 2 carries the management VLAN, 10.
    ASSERT_EQ(vlan[0].payload.size(), 10u);
    EXPECT_EQ(vlan[0].payload[0], 1);
    EXPECT_EQ(vlan[0].payload[2], 10);
    EXPECT_EQ(vlan[0].payload[8], 1);  // vlan_flag
    ASSERT_EQ(ip[0].payload.size(), 22u);
    EXPECT_EQ(IpBytesToText(std::span<const uint8_t, 4>(&ip[0].payload[1], 4)), "198.51.100.60");
    // Here the flag is 0, while the Set IP range's requests in the multi-device test carry 1.
    EXPECT_EQ(ip[0].payload[21], 0);  // ip_flag

    // Device 2 reports extension code 0 at 20MHz on 2.4 GHz, where an extension channel means
    // nothing and the page shows none: no radio request goes to it for that.
    EXPECT_TRUE(Received(VALTO_APWirelessSetRequest, DeviceMac(2)).empty());

    // Nothing else reached any device.
    for (const auto& t : lab_.ReadTrace()) {
        // Only messages the simulator received are checked.
        if (t.dir != "rx") continue;
        // Discovery, configuration queries and heartbeat acknowledgements are background traffic;
        // anything else must be one of the four saves above, sent to its own device.
        const bool expected = t.type == VALTO_APDiscoverRequest ||
                              t.type == VALTO_APConfigRequest || t.type == VALTO_APHeartbeatAck ||
                              (t.mac == DeviceMac(0) && (t.type == VALTO_APNameSetRequest ||
                                                         t.type == VALTO_APWirelessSetRequest)) ||
                              (t.mac == DeviceMac(2) && (t.type == VALTO_APVlanSetRequest ||
                                                         t.type == VALTO_APIpSetRequest));
        EXPECT_TRUE(expected) << "type " << t.type << " to " << t.mac;
    }
}

}  // namespace
