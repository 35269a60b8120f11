// The Status page's Set IP with a real engine against the device simulator, inside a private
// lab network: the range's requests reach the devices in row order and, within the dialog's
// 15 seconds of rediscovery, the devices are listed under their new addresses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "common/ValueTables.h"
#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/lab/LabFixture.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/dialogs/CConfigPage.h"
#include "ui/dialogs/CIpsetMutilDlg.h"
#include "ui/pages/CStatusDlg.h"

namespace {

// Checks `done` before each round of events and once more after the deadline, so a condition that
// becomes true during the last round still counts. Each round handles events for at most 20 ms,
// then sleeps 5 ms so the loop does not spin.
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

// Reads only the first page of up to 100 devices; the page and online counts are discarded, and
// callers use only the list.
std::vector<ap_info_stu> Stored(CSqlManagement& store) {
    std::vector<ap_info_stu> list;
    int pages = 0, online = 0;
    store.QueryApList(1, list, pages, online, 100, 1, true, "");
    return list;
}

TEST(MultiDeviceLab, SetIpReachesTheDevicesInRowOrderAndTheyReturnUnderTheNewAddresses) {
    uitest::UseShippedLook();
    testlab::Lab lab;
    ASSERT_TRUE(lab.ok()) << lab.error();
    ASSERT_TRUE(lab.StartSimulator({"--count", "3", "--heartbeat", "1000"}))
        << lab.error() << lab.simulatorOutput();
    testlab::NetnsScope pc(lab.pcNs());
    ASSERT_TRUE(pc.ok()) << pc.error();
    // An in-memory store, so each run starts with no devices; the engine writes the discovered
    // devices into it.
    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    EngineDeps deps;
    deps.store = &store;
    deps.timing.retransmission_interval = 500;
    deps.timing.heartbeat_check_period = 2000;
    auto engine = std::make_unique<AcTransmitManage>(deps);
    ASSERT_TRUE(engine->Init(3, 500));
    // The device list is refreshed before the broadcast, in the same order the Search button uses.
    engine->UpdateCaptureDeviceList();
    engine->SendDiscoverBroadcast();
    // Waits up to 8 s until all three simulated devices are stored.
    ASSERT_TRUE(PumpUntil(8000, [&] { return Stored(store).size() == 3; }));

    PageServices services = PageServices::ForEngine(engine.get(), &store);
    std::vector<QString> messages;
    services.Warning = [&](const QString& text) { messages.push_back(text); };
    services.ShowMessage = [&](MessageKind, const QString& text) { messages.push_back(text); };
    services.SetAutoRefresh = [](bool) {};
    services.EnableNavigation = [](bool) {};
    // The page's services are replaced so warnings and messages go into `messages` instead of
    // dialogs; auto refresh and navigation calls do nothing.
    CStatusDlg page(nullptr, services);
    page.show();
    page.RefreshPage();
    // Grid rows start at 1; row 0 is the header, and clicking its check cell ticks every row.
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    // Records the MAC of each row in order, so row i can be matched with `given[i]` later.
    std::vector<std::string> rowMacs;
    for (int row = 1; row <= 3; ++row)
        rowMacs.push_back(page.Grid()->GetItemText(row, CStatusDlg::COL_MAC).toStdString());
    page.Grid()->ClickCell(0, CStatusDlg::COL_CHECK);  // ticks every row

    // A range inside the lab's subnet, longer than the selection.
    const std::vector<std::string> given = {"198.51.100.201", "198.51.100.202", "198.51.100.203"};
    QElapsedTimer clock;
    qint64 savedAt = -1, allBackAt = -1;
    std::vector<std::string> seenAt;
    // The page hands its dialog to this hook instead of running it, so the test can fill in the
    // fields and press Save itself.
    page.Services().RunDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CIpsetMutilDlg&>(d);
        dlg.AddressEdit(CIpsetMutilDlg::FIRST)->setText(QString::fromStdString(given[0]));
        // The range runs to .210, longer than the three ticked rows, so only its first addresses
        // are used: row 1 gets .201, row 2 .202 and row 3 .203.
        dlg.AddressEdit(CIpsetMutilDlg::LAST)->setText("198.51.100.210");
        dlg.AddressEdit(CIpsetMutilDlg::GATEWAY)->setText("");
        dlg.AddressEdit(CIpsetMutilDlg::DNS1)->setText("");
        dlg.AddressEdit(CIpsetMutilDlg::DNS2)->setText("");
        clock.start();
        dlg.SaveButton()->click();
        // If Save refused the input, the dialog is not running and the first collected message
        // gives the reason.
        ASSERT_TRUE(dlg.IsRunning()) << (messages.empty() ? "" : messages[0].toStdString());
        // An assertion inside this lambda only returns from the lambda, so `savedAt` is set only
        // after it passes and is checked again outside.
        savedAt = 0;
        // The dialog's own timer runs the 15 seconds; the devices must be back before it ends.
        PumpUntil(20000, [&] {
            if (allBackAt < 0) {
                int back = 0;
                for (std::size_t i = 0; i < rowMacs.size(); ++i) {
                    ap_info_stu r{};
                    store.GetApInfo(rowMacs[i], r);
                    // A row counts only when the store shows both its new address and the online
                    // status.
                    if (IpBytesToText(r.ip) == given[i] && r.ap_status == kStatusOnline) ++back;
                }
                if (back == 3) allBackAt = clock.elapsed();
            }
            return dlg.result() == QDialog::Accepted;
        });
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    };
    page.SetIpButton()->click();
    // Waits for the page's worker thread before the results are read.
    page.JoinIpWorker();
    ASSERT_EQ(savedAt, 0);
    EXPECT_GE(allBackAt, 0) << "the devices did not come back under their new addresses";
    // Allows 500 ms past the dialog's 15 seconds.
    EXPECT_LE(allBackAt, 15500);
    RecordProperty("back_after_ms", int(allBackAt));

    // The simulator saw the three requests in row order, each with its address and flag 1.
    std::vector<testlab::TraceRecord> rx;
    for (auto& t : lab.ReadTrace())
        if (t.dir == "rx" && t.type == VALTO_APIpSetRequest) rx.push_back(t);
    std::vector<std::string> order;
    for (auto& t : rx)
        if (order.empty() || order.back() != t.mac) order.push_back(t.mac);
    EXPECT_EQ(order, rowMacs);
    for (std::size_t i = 0; i < rowMacs.size(); ++i) {
        // Only the first request to each device is checked.
        auto it = std::find_if(rx.begin(), rx.end(), [&](auto& t) { return t.mac == rowMacs[i]; });
        ASSERT_NE(it, rx.end());
        // Byte 0 must be 1, bytes 1 to 4 hold the address, and byte 21 is the flag.
        ASSERT_EQ(it->payload.size(), 22u);
        EXPECT_EQ(it->payload[0], 1);
        EXPECT_EQ(IpBytesToText(std::span<const uint8_t, 4>(&it->payload[1], 4)), given[i]);
        EXPECT_EQ(it->payload[21], 1);
    }

    // The list shows them under their new addresses.
    page.RefreshPage();
    std::vector<std::string> shown;
    for (int row = 1; row <= page.Grid()->GetRowCount(); ++row)
        shown.push_back(page.Grid()->GetItemText(row, CStatusDlg::COL_IP).toStdString());
    // The refreshed grid may list the rows in another order; `given` is already sorted.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, given);
    engine.reset();
}

}  // namespace
