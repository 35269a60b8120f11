// The Upgrade page and its dialog with a real engine against the device simulator, inside a
// private lab network: the devices of the chosen type fetch the file over TFTP from the file
// server the dialog starts, report success, and come back with the new version; the device of
// the other type is left alone. The phases run in real time (over two minutes).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/lab/LabFixture.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/dialogs/upgrade/CUpgradeConfigDlg.h"
#include "ui/pages/CUpgradeDlg.h"

namespace {

const char* const kMacs[] = {"02:4d:57:00:00:01", "02:4d:57:00:00:02", "02:4d:57:00:00:03"};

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

TEST(UpgradeLab, DialogUpgradesTheChosenTypeAndTheDevicesComeBackWithTheNewVersion) {
    uitest::UseShippedLook();
    testlab::Lab lab(3);
    ASSERT_TRUE(lab.ok()) << lab.error();
    ASSERT_TRUE(lab.StartSimulator({"--count", "3", "--set", "type=14@0-1", "--set", "type=6@2",
                                    "--flash-time", "2000", "--reboot-time", "3000", "--heartbeat",
                                    "1000"}))
        << lab.error() << lab.simulatorOutput();
    const std::string file = lab.dir() + "/AP-9.9.9.bin";
    std::ofstream(file, std::ios::binary) << std::string(512 * 64, '\x33');  // whole blocks

    testlab::NetnsScope pc(lab.pcNs());
    ASSERT_TRUE(pc.ok()) << pc.error();
    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    EngineDeps deps;
    deps.store = &store;
    deps.timing.retransmission_interval = 500;
    // Devices that go quiet to reboot leave the table soon and are found again by the
    // dialog's rediscoveries.
    deps.timing.heartbeat_check_period = 2000;
    auto engine = std::make_unique<AcTransmitManage>(deps);
    ASSERT_TRUE(engine->Init(3, 500));
    PageServices services = PageServices::ForEngine(engine.get(), &store);
    std::vector<QString> warnings;
    services.Warning = [&](const QString& text) { warnings.push_back(text); };
    services.Confirm = [](const QString&) { return true; };
    services.SetAutoRefresh = [](bool) {};

    engine->UpdateCaptureDeviceList();
    engine->SendDiscoverBroadcast();
    ASSERT_TRUE(PumpUntil(8000, [&] {
        std::vector<ap_info_stu> list;
        int pages = 0, online = 0;
        store.QueryApList(1, list, pages, online, 100, 1, true, "");
        return online == 3;
    }));

    CUpgradeDlg page(nullptr, services);
    page.show();
    page.RefreshPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    page.Grid()->ClickCell(0, 0);

    std::map<std::string, std::set<int>> seen;
    bool closed = false;
    page.SetDialogRunner([&](CUpgradeDlg& p, const std::vector<UpgradeTarget>& targets) {
        CUpgradeConfigDlg::Hooks hooks;
        hooks.ChooseFile = [&](QWidget*, const QString&) { return QString::fromStdString(file); };
        hooks.ServerSettings = [&](const std::string& folder) {
            FileServerSettings s;  // the devices' port, 69
            s.program = MERROWIN_FILESERVER;
            s.folder = folder;
            s.runIni = lab.dir() + "/FileServer-run.ini";
            return s;
        };
        CUpgradeConfigDlg dlg(targets, p.Services(), hooks);
        dlg.SetStatusShown([&](const std::string& mac, int status) {
            seen[mac].insert(status);
            p.ShowDeviceStatus(mac, status);
        });
        dlg.show();
        // Rows by address, largest first: the type-6 device leads, so its type is offered first.
        ASSERT_EQ(dlg.TypeList()->count(), 2);
        ASSERT_EQ(dlg.TypeList()->itemData(0).toInt(), 6);
        dlg.TypeList()->setCurrentIndex(1);
        dlg.ScanButton()->click();
        dlg.UpgradeButton()->click();
        closed = PumpUntil(170000, [&] { return !dlg.isVisible(); });
        EXPECT_TRUE(dlg.ServerProblem().isEmpty()) << dlg.ServerProblem().toStdString();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    });
    page.UpgradeButton()->click();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(warnings.empty());
    for (int i : {0, 1}) {
        EXPECT_TRUE(seen[kMacs[i]].count(6)) << i;  // fetched: waiting
        EXPECT_TRUE(seen[kMacs[i]].count(8)) << i;  // flashed
    }
    EXPECT_EQ(seen[kMacs[2]], std::set<int>{1});  // never touched

    // The page's refresh a second later shows the new version of the two, found again.
    ASSERT_TRUE(PumpUntil(10000, [&] {
        int upgraded = 0;
        for (int r = 1; r <= page.Grid()->GetRowCount(); ++r)
            upgraded += page.Grid()->GetItemText(r, CUpgradeDlg::COL_VERSION) == "AP-9.9.9";
        return upgraded == 2;
    }));
    for (int r = 1; r <= page.Grid()->GetRowCount(); ++r) {
        const bool other = page.Grid()->GetItemText(r, CUpgradeDlg::COL_MAC) == kMacs[2];
        EXPECT_EQ(page.Grid()->GetItemText(r, CUpgradeDlg::COL_VERSION) == "AP-9.9.9", !other);
        EXPECT_EQ(page.Grid()->GetItemText(r, CUpgradeDlg::COL_STATUS), "Online");
    }
    int orders[3] = {0, 0, 0};
    for (const auto& r : lab.ReadTrace())
        for (int i = 0; i < 3; ++i)
            orders[i] += r.dir == "rx" && r.mac == kMacs[i] && r.type == VALTO_APUpgradeRequest;
    EXPECT_GE(orders[0], 1);
    EXPECT_GE(orders[1], 1);
    EXPECT_EQ(orders[2], 0);
    engine.reset();
}

}  // namespace
