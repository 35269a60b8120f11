// The Bridge page and its wizard with a real engine against the device simulator, inside a
// private lab network: a survey answer split over several datagrams, a bridge order that makes
// the device a station, and a refused one, each shown on the page at its next refresh.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/lab/LabFixture.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/dialogs/bridge/CBridgeConfigDlg.h"
#include "ui/dialogs/bridge/CBridgeSearcgAPDlg.h"
#include "ui/dialogs/bridge/CBridgeSecureDlg.h"
#include "ui/pages/CBridgeDlg.h"

namespace {

// Numbering starts at 1, so device 0 is ...:01 and device 2 is ...:03.
std::string DeviceMac(int i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:4d:57:00:00:%02x", 1 + i);
    return mac;
}
// The network a simulated device sends: its radio's MAC.
std::string RadioMac(int i) {
    // Same numbering as DeviceMac under a different first byte, so device 2's network is
    // 06:4d:57:00:00:03.
    char mac[18];
    std::snprintf(mac, sizeof mac, "06:4d:57:00:00:%02x", 1 + i);
    return mac;
}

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

class BridgeLab : public ::testing::Test {
  protected:
    BridgeLab() : store_(CSqlManagement::kInMemoryDatabase) {}

    // Starts the simulator, enters the PC side's namespace, builds an engine with 500 ms
    // retransmission and 2 s heartbeat checks, then waits up to 8 s until discovery shows exactly
    // `devices` online.
    void Start(std::vector<std::string> simArgs, int devices) {
        uitest::UseShippedLook();
        ASSERT_TRUE(lab_.ok()) << lab_.error();
        ASSERT_TRUE(lab_.StartSimulator(simArgs)) << lab_.error() << lab_.simulatorOutput();
        // Entered before the engine is made, so the engine's network use happens inside the PC
        // namespace.
        pc_ = std::make_unique<testlab::NetnsScope>(lab_.pcNs());
        ASSERT_TRUE(pc_->ok()) << pc_->error();
        EngineDeps deps;
        deps.store = &store_;
        deps.timing.retransmission_interval = 500;
        deps.timing.heartbeat_check_period = 2000;
        engine_ = std::make_unique<AcTransmitManage>(deps);
        ASSERT_TRUE(engine_->Init(3, 500));
        services_ = PageServices::ForEngine(engine_.get(), &store_);
        // Warnings are collected instead of shown, so tests can require that none arrived.
        services_.Warning = [this](const QString& text) { warnings_.push_back(text); };
        services_.SetAutoRefresh = [](bool) {};
        engine_->UpdateCaptureDeviceList();
        engine_->SendDiscoverBroadcast();
        ASSERT_TRUE(PumpUntil(8000, [&] {
            std::vector<ap_info_stu> list;
            int pages = 0, online = 0;
            // The wait ends only on an exact match, so more devices than expected also keep it
            // waiting.
            store_.QueryApList(1, list, pages, online, 100, 1, true, "");
            return online == devices;
        }));
    }

    // Grid rows are searched from 1 up to GetRowCount; -1 means no row matches.
    int RowOf(const CGridCtrl* g, int col, const std::string& text) {
        for (int r = 1; r <= g->GetRowCount(); ++r)
            if (g->GetItemText(r, col).toStdString() == text) return r;
        return -1;
    }

    // Opens the wizard from the page for device 0, picks device 2's network and saves.
    void BridgeFromThePage(CBridgeDlg& page) {
        page.show();
        page.RefreshPage();
        const int row = RowOf(page.Grid(), CBridgeDlg::COL_MAC, DeviceMac(0));
        ASSERT_GT(row, 0);
        int rows = -1;
        std::vector<std::string> ssids;
        // The page calls m_runWizard instead of running the wizard itself, so this lambda drives
        // the steps and returns the dialog result.
        page.m_runWizard = [&](CBridgeConfigDlg& w) {
            w.show();
            CBridgeSearcgAPDlg* survey = w.SurveyPage();
            // Up to 20 s, since the survey answer arrives in several datagrams.
            EXPECT_TRUE(PumpUntil(20000, [&] { return !survey->IsScanning(); }));
            CGridCtrl* g = survey->Grid();
            rows = g->GetRowCount();
            for (int r = 1; r <= rows; ++r)
                ssids.push_back(g->GetItemText(r, CBridgeSearcgAPDlg::COL_SSID).toStdString());
            const int pick = RowOf(g, CBridgeSearcgAPDlg::COL_MAC, RadioMac(2));
            // Rejected when device 2's network is missing, so the later checks fail instead of the
            // wizard going on.
            if (pick < 0) return int(QDialog::Rejected);
            g->ClickCell(pick, CBridgeSearcgAPDlg::COL_SELECT);
            w.OnNext();
            w.SecurityPage()->KeyEdit()->setText("passphrase");
            w.OnNext();  // the address step keeps the device's own address
            w.OnNext();
            // Three OnNext calls lead from the survey to the finish step; warnings_.size() in the
            // message shows whether a step warned instead of moving on.
            EXPECT_EQ(w.CurrentStep(), CBridgeConfigDlg::STEP_FINISH) << warnings_.size();
            w.OnNext();
            // Waits for the wizard's worker threads before reading its result.
            w.JoinWorkers();
            return w.result();
        };
        // The click runs the lambda above before returning, so rows and ssids are filled by the
        // next line.
        page.Grid()->ClickCell(row, CBridgeDlg::COL_OPERATE);
        // Five networks in three datagrams of two, whole and sorted by name.
        EXPECT_EQ(rows, 5);
        EXPECT_EQ(ssids, (std::vector<std::string>{"merrowin-001", "merrowin-002", "merrowin-003",
                                                   "merrowin-004", "merrowin-005"}));
        // Survey answers the simulator sent; with two networks per datagram, five networks take
        // three datagrams.
        int answers = 0;
        for (const auto& r : lab_.ReadTrace())
            if (r.dir == "tx" && r.type == VALTO_APSearchApRequest) ++answers;
        EXPECT_EQ(answers, 3);
    }

    // An empty string when device 0 has no row.
    QString StatusOnPage(CBridgeDlg& page) {
        const int row = RowOf(page.Grid(), CBridgeDlg::COL_MAC, DeviceMac(0));
        return row > 0 ? page.Grid()->GetItemText(row, CBridgeDlg::COL_STATUS) : QString();
    }

    // Engine first, then the namespace: the reverse of the order Start used.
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

TEST_F(BridgeLab, WizardMakesTheDeviceAStationShownAsBridgeSuccess) {
    // Six devices with a 1 s heartbeat; the @0 arguments aim at device 0, the one bridged.
    Start({"--count", "6", "--heartbeat", "1000", "--fault", "survey_per=2@0", "--set",
           "mode_switch=0@0"},
          6);
    CBridgeDlg page(nullptr, services_);
    BridgeFromThePage(page);
    ASSERT_TRUE(warnings_.empty()) << warnings_[0].toStdString();
    // The page's refresh timer is running after the wizard, so the status appears without a manual
    // refresh.
    EXPECT_TRUE(page.RefreshTimer().isActive());
    ASSERT_TRUE(PumpUntil(6000, [&] { return StatusOnPage(page) == "Bridge success"; }))
        << StatusOnPage(page).toStdString();

    // The device took the order: a station of device 2's network.
    std::vector<testlab::TraceRecord> orders;
    // Orders the simulator received for device 0.
    for (const auto& r : lab_.ReadTrace())
        if (r.dir == "rx" && r.type == VALTO_APBridgeSetRequest && r.mac == DeviceMac(0))
            orders.push_back(r);
    ASSERT_GE(orders.size(), 1u);
    // 328-byte payload: byte 0 is 2, bytes 1 to 6 hold the chosen network's MAC, and bytes 305 to
    // 308 hold the address the next request goes to.
    ASSERT_EQ(orders[0].payload.size(), 328u);
    EXPECT_EQ(orders[0].payload[0], 2);
    EXPECT_EQ(MacBytesToText(std::span<const uint8_t, 6>(orders[0].payload.data() + 1, 6)),
              RadioMac(2));
    // Asks device 0 for its configuration at that address, so the store picks up the new work
    // mode.
    engine_->SendPacketMutilcast(
        IpBytesToText(std::span<const uint8_t, 4>(orders[0].payload.data() + 305, 4)),
        VALTO_APConfigRequest, nullptr, 0, DeviceMac(0), true);
    ap_info_stu r{};
    ASSERT_TRUE(PumpUntil(5000, [&] {
        store_.GetApInfo(DeviceMac(0), r);
        return r.work_mode == 2;
    }));
    // The store keeps no link fields; the report itself names the access point. The trace
    // line is written just after the datagram went out, so it may come a moment later.
    const std::size_t at = offsetof(ap_info_stu, bridge_mac) - kConfigReportOffset;
    const std::size_t mode = offsetof(ap_info_stu, work_mode) - kConfigReportOffset;
    std::vector<uint8_t> report;
    // Result ignored; the ASSERT below fails if no report with mode 2 was found.
    PumpUntil(3000, [&] {
        for (const auto& t : lab_.ReadTrace())
            if (t.dir == "tx" && t.type == VALTO_APConfigRequest && t.mac == DeviceMac(0) &&
                t.payload.size() > at + 6 && t.payload[mode] == 2)
                report = t.payload;
        return !report.empty();
    });
    ASSERT_GE(report.size(), at + 6);
    EXPECT_EQ(MacBytesToText(std::span<const uint8_t, 6>(report.data() + at, 6)), RadioMac(2));
    // The survey entries are gone with the wizard.
    std::vector<config_otherwl_basic> left;
    // The store's survey list must be empty once the wizard has closed.
    store_.GetOtherApList(1, true, left);
    EXPECT_TRUE(left.empty());
}

// Same flow with bridge_fail set on device 0, whose refused order must show as failure on the page
// within 6 s.
TEST_F(BridgeLab, RefusedOrderShowsBridgeFail) {
    Start({"--count", "6", "--heartbeat", "1000", "--fault", "survey_per=2@0", "--fault",
           "bridge_fail@0", "--set", "mode_switch=0@0"},
          6);
    CBridgeDlg page(nullptr, services_);
    BridgeFromThePage(page);
    ASSERT_TRUE(PumpUntil(6000, [&] { return StatusOnPage(page) == "Bridge fail"; }))
        << StatusOnPage(page).toStdString();
}

}  // namespace
