// The Upgrade page and the upgrade dialog over a store the test fills, the engine's calls
// replaced by recorders and the real file server on loopback. Time is driven by calling the
// dialog's timer ticks, so two and a half minutes of upgrade take no real time.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <optional>

#include "common/ValueTables.h"
#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/dialogs/upgrade/CUpgradeConfigDlg.h"
#include "ui/pages/CUpgradeDlg.h"
#include "ui/pages/PageFactory.h"
#include "ui/pages/PageIds.h"

namespace {

using storetest::MacText;
using storetest::MakeRecord;

// One datagram handed to the multicast recorder: destination address and MAC, message type, a copy
// of the payload bytes and the retransmit flag. Tests pick these out by type with SentOfType.
struct Sent {
    std::string ip, mac;
    uint16_t type;
    std::vector<uint8_t> payload;
    bool retransmit;
};

// Fixture for every test below: an in-memory store plus PageServices whose engine calls are
// lambdas that only count or record, so each test can check what the page or dialog asked for.
class UpgradeUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        services_.store = store_.get();
        // Counts each call and always returns an empty list, so the page can only show devices
        // already in the store; the first test checks that the count stays zero.
        services_.GetPendingManageApList = [this](std::vector<ap_info_stu>& list, int,
                                                  const char*) {
            ++pendingQueries_;
            list.clear();
        };
        services_.SendDiscoverBroadcast = [this] { ++broadcasts_; };
        // Appends under sentLock_, which SentOfType also takes, so reads and appends never overlap
        // even when the send comes from another thread. Returning true makes every send count as
        // delivered.
        services_.SendPacketMutilcast = [this](const std::string& ip, uint16_t type,
                                               const uint8_t* data, int len, const std::string& mac,
                                               bool retransmit) {
            std::lock_guard g(sentLock_);
            sent_.push_back({ip, mac, type, std::vector<uint8_t>(data, data + len), retransmit});
            return true;
        };
        services_.Warning = [this](const QString& text) { warnings_.push_back(text); };
        // Records the question and answers with confirmAnswer_, which is true unless a test sets
        // it false to act as Cancel.
        services_.Confirm = [this](const QString& text) {
            confirms_.push_back(text);
            return confirmAnswer_;
        };
        // Keeps every on/off in order; the page test expects {false} while the dialog runs and
        // {false, true} after it.
        services_.SetAutoRefresh = [this](bool on) { autoRefresh_.push_back(on); };
    }

    // Device i: type `type`, address 10.0.0.(i+1).
    void Store(int i, int type) {
        ap_info_stu r =
            MakeRecord(MacText(i), "10.0.0." + std::to_string(i + 1), "dev-" + std::to_string(i));
        r.ap_type = uint16_t(type);
        // An ASSERT inside a void helper returns only from Store, so the calling test goes on
        // running after a failed insert.
        ASSERT_TRUE(store_->UpdateApInfo(r));
    }
    UpgradeTarget Target(int i, int type) {
        return {"10.0.0." + std::to_string(i + 1), MacText(i), type};
    }
    // Returns copies of the recorded datagrams of one message type, in the order they were sent.
    std::vector<Sent> SentOfType(uint16_t type) {
        std::lock_guard g(sentLock_);
        std::vector<Sent> out;
        for (const Sent& s : sent_)
            if (s.type == type) out.push_back(s);
        return out;
    }

    // The dialog's hooks: a chosen path, and the real server on loopback at a free port.
    CUpgradeConfigDlg::Hooks Hooks(const QString& chosen,
                                   std::string program = MERROWIN_FILESERVER) {
        CUpgradeConfigDlg::Hooks h;
        // Records each filter it is offered and returns chosen every time, whatever the filter.
        h.ChooseFile = [this, chosen](QWidget*, const QString& filter) {
            filters_.push_back(filter);
            return chosen;
        };
        // Points the server at loopback with port 0 and a run.ini in the temporary folder. It
        // records each folder it is asked to serve, so an empty servedFolders_ shows that no
        // server was set up.
        h.ServerSettings = [this, program](const std::string& folder) {
            FileServerSettings s;
            s.program = program;
            s.folder = folder;
            s.runIni = work_.filePath("run.ini").toStdString();
            s.port = 0;
            s.address = "127.0.0.1";
            servedFolders_.push_back(folder);
            return s;
        };
        h.serverReadyMs = 5000;
        return h;
    }
    // Writes size bytes of 'f' into the temporary folder and returns the path. That size is what
    // the upgrade order carries, for example 5000 at payload bytes 264 and 265.
    QString Firmware(const char* name, int size) {
        const QString path = work_.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString(), std::ios::binary) << std::string(size_t(size), 'f');
        return path;
    }
    // Lets the worker finish and its queued call reach the dialog.
    static void SettleWorker(CUpgradeConfigDlg& dlg) {
        // JoinWorker must come first: only once the worker has ended is its queued call waiting,
        // and processEvents then delivers it.
        dlg.JoinWorker();
        QCoreApplication::processEvents();
    }

    // store_ is declared before services_, and SetUp stores store_.get() in services_. work_ and
    // the files in it are removed when the fixture is destroyed.
    std::unique_ptr<CSqlManagement> store_ = storetest::MemoryStore();
    PageServices services_;
    QTemporaryDir work_;
    int broadcasts_ = 0;
    int pendingQueries_ = 0;
    std::mutex sentLock_;
    std::vector<Sent> sent_;
    std::vector<QString> warnings_, confirms_, filters_;
    std::vector<std::string> servedFolders_;
    std::vector<bool> autoRefresh_;
    bool confirmAnswer_ = true;
};

// Signal 0 only checks whether the process exists and sends nothing; ESRCH means there is no such
// pid.
bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// ---- the page ----

TEST_F(UpgradeUiTest, PageListsStoredDevicesByAddressWithItsColumns) {
    for (int i = 0; i < 3; ++i) Store(i, 6);
    CUpgradeDlg page(nullptr, services_);
    page.show();
    page.RefreshPage();

    const std::vector<QString> captions = {"",    "Serial",        "Location", "Type",    "IP",
                                           "MAC", "OperationMode", "SSID",     "Version", "Status"};
    const std::vector<int> widths = {30, 60, 120, 80, 132, 132, 106, 140, 140, 80};
    ASSERT_EQ(page.Columns().size(), captions.size());
    for (std::size_t c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(QString::fromUtf8(page.Columns()[c].caption), captions[c]) << c;
        EXPECT_EQ(page.Columns()[c].width, widths[c]) << c;
    }
    // Starts by address, largest first; stored devices only.
    EXPECT_EQ(page.SortColumn(), CUpgradeDlg::COL_IP);
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(page.Grid()->GetItemText(1, CUpgradeDlg::COL_IP), "10.0.0.3");
    EXPECT_EQ(pendingQueries_, 0);
    // Serial and Status do not sort; Version does.
    page.Grid()->ClickCell(0, CUpgradeDlg::COL_STATUS);
    page.Grid()->ClickCell(0, CUpgradeDlg::COL_SERIAL);
    EXPECT_EQ(page.SortColumn(), CUpgradeDlg::COL_IP);
    page.Grid()->ClickCell(0, CUpgradeDlg::COL_VERSION);
    EXPECT_EQ(page.SortColumn(), CUpgradeDlg::COL_VERSION);

    // The dialog's status refresh lands in the device's row.
    page.ShowDeviceStatus(MacText(1), 7);
    for (int r = 1; r <= 3; ++r) {
        const bool mine =
            page.Grid()->GetItemText(r, CUpgradeDlg::COL_MAC) == QString::fromStdString(MacText(1));
        EXPECT_EQ(page.Grid()->GetItemText(r, CUpgradeDlg::COL_STATUS),
                  QString::fromStdString(GetStatusText(mine ? 7 : 1)));
    }

    // The page factory maps IDD_UPGRADE_PAGE to a CUpgradeDlg.
    std::unique_ptr<CPageDlg> made(CreateContainerPage(IDD_UPGRADE_PAGE, nullptr));
    EXPECT_NE(dynamic_cast<CUpgradeDlg*>(made.get()), nullptr);
}

TEST_F(UpgradeUiTest, PageRefusesNoneAndElevenAndHandsOverTheTickedDevices) {
    for (int i = 0; i < 11; ++i) Store(i, i < 2 ? 14 : 6);
    CUpgradeDlg page(nullptr, services_);
    page.show();
    page.RefreshPage();
    std::vector<std::vector<UpgradeTarget>> opened;
    // Stands in for the modal dialog, so the test can see the targets it is given and check that
    // auto-refresh was turned off before it opened.
    page.SetDialogRunner([&](CUpgradeDlg&, const std::vector<UpgradeTarget>& targets) {
        EXPECT_EQ(autoRefresh_, std::vector<bool>{false});
        opened.push_back(targets);
    });

    // Nothing is ticked yet, so this click gives the first warning; the click after ticking all
    // eleven gives the second.
    page.UpgradeButton()->click();
    page.Grid()->ClickCell(0, 0);  // all eleven
    page.UpgradeButton()->click();
    EXPECT_EQ(warnings_, (std::vector<QString>{"Please select the devices!",
                                               "Maximum selection of 10 devices!"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(broadcasts_, 0);
    // Refused attempts neither broadcast nor start the refresh timer.
    EXPECT_FALSE(page.RefreshTimer().isActive());

    page.Grid()->ClickCell(1, 0);  // untick 10.0.0.11: ten left
    page.UpgradeButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].size(), 10u);
    // Rows by address descending: 10.0.0.10 first, the two type-14 devices last.
    EXPECT_EQ(opened[0][0].ip, "10.0.0.10");
    EXPECT_EQ(opened[0][0].mac, MacText(9));
    EXPECT_EQ(opened[0][0].ap_type, 6);
    EXPECT_EQ(opened[0][9].ip, "10.0.0.1");
    EXPECT_EQ(opened[0][9].ap_type, 14);
    // After the dialog: one broadcast, auto-refresh back on, one refresh a second later.
    EXPECT_EQ(broadcasts_, 1);
    EXPECT_EQ(autoRefresh_, (std::vector<bool>{false, true}));
    EXPECT_TRUE(page.RefreshTimer().isActive());
    EXPECT_TRUE(page.RefreshTimer().isSingleShot());
    EXPECT_EQ(page.RefreshTimer().interval(), 1000);
}

// ---- the dialog ----

TEST_F(UpgradeUiTest, DialogOffersEachTypeOnceAndRefusesBadFilesBeforeAsking) {
    // Types 14, 6, 14 give two list entries in the order first seen, each with its type code as
    // item data, and the first one is selected.
    CUpgradeConfigDlg dlg({Target(0, 14), Target(1, 6), Target(2, 14)}, services_,
                          Hooks(work_.filePath("FIRMWARE.Bin")));
    dlg.show();
    ASSERT_EQ(dlg.TypeList()->count(), 2);
    EXPECT_EQ(dlg.TypeList()->itemText(0), QString::fromStdString(GetApTypeText(14)));
    EXPECT_EQ(dlg.TypeList()->itemData(0).toInt(), 14);
    EXPECT_EQ(dlg.TypeList()->itemData(1).toInt(), 6);
    EXPECT_EQ(dlg.TypeList()->currentIndex(), 0);
    // Before any upgrade starts, the progress bar is hidden and its maximum is 100.
    EXPECT_FALSE(dlg.Bar()->isVisible());
    EXPECT_EQ(dlg.Bar()->maximum(), 100);

    // With an empty path the first warning comes; Scan then fills in FIRMWARE.Bin, a file that is
    // never created, and the next click gives the .bin warning.
    dlg.UpgradeButton()->click();
    dlg.ScanButton()->click();
    ASSERT_EQ(filters_.size(), 1u);
    EXPECT_EQ(filters_[0], "Files (*.bin);;All files (*.*)");
    EXPECT_EQ(dlg.PathField()->text(), work_.filePath("FIRMWARE.Bin"));
    dlg.UpgradeButton()->click();
    EXPECT_EQ(warnings_, (std::vector<QString>{"Please select the upgrade file!",
                                               "Upgrade file is not .bin file!"}));
    // Bad files are refused before the confirmation question is ever asked.
    EXPECT_TRUE(confirms_.empty());

    // A good name, but Cancel: nothing served, nothing sent.
    dlg.PathField()->setText(Firmware("fw.bin", 10));
    confirmAnswer_ = false;
    dlg.UpgradeButton()->click();
    EXPECT_EQ(confirms_, std::vector<QString>{"Are you sure you want to upgrade?"});
    // No run object exists after Cancel, and the Upgrade button is still there to try again.
    EXPECT_EQ(dlg.Run(), nullptr);
    EXPECT_TRUE(servedFolders_.empty());
    EXPECT_TRUE(dlg.UpgradeButton()->isVisible());
}

TEST_F(UpgradeUiTest, DialogRunsBothPhasesOverTheServedFolderAndCloses) {
    // Devices 0 and 2 are type 14 and device 1 is type 6; the selected type is 14, the first in
    // the list.
    for (int i = 0; i < 3; ++i) Store(i, i == 1 ? 6 : 14);
    ASSERT_TRUE(store_->SetApStatus(MacText(2), 9));  // failed last time
    const QString file = Firmware("AP-3.0.bin", 5000);
    CUpgradeConfigDlg dlg({Target(0, 14), Target(1, 6), Target(2, 14)}, services_, Hooks(file));
    // Keeps the latest status reported for each MAC through the dialog's status callback.
    std::map<std::string, int> shown;
    dlg.SetStatusShown([&](const std::string& mac, int status) { shown[mac] = status; });
    dlg.show();
    dlg.ScanButton()->click();
    dlg.UpgradeButton()->click();

    // Phase 1 shows at once; the orders go out once the server is up.
    EXPECT_FALSE(dlg.ScanButton()->isEnabled());
    EXPECT_FALSE(dlg.UpgradeButton()->isVisible());
    EXPECT_TRUE(dlg.Bar()->isVisible());
    // Phase 1 uses a bar maximum of 120 and phase 2 uses 130.
    EXPECT_EQ(dlg.Bar()->maximum(), 120);
    EXPECT_EQ(dlg.ProgressCaption()->text(), "Upgrade file transfer progress");
    EXPECT_TRUE(dlg.Timer(CFirmwareUpgrade::kTransferTimer).isActive());
    EXPECT_TRUE(dlg.Timer(CFirmwareUpgrade::kStatusTimer).isActive());
    SettleWorker(dlg);
    EXPECT_TRUE(dlg.ServerProblem().isEmpty()) << dlg.ServerProblem().toStdString();
    ASSERT_TRUE(dlg.Server().Ready());
    const pid_t server = dlg.Server().Pid();
    // The served folder is the firmware's own folder, with a trailing slash.
    EXPECT_EQ(servedFolders_, std::vector<std::string>{work_.path().toStdString() + "/"});
    EXPECT_TRUE(dlg.Timer(CFirmwareUpgrade::kWaitTimer).isActive());

    const auto orders = SentOfType(VALTO_APUpgradeRequest);
    ASSERT_EQ(orders.size(), 2u);  // the two type-14 devices only
    EXPECT_EQ(orders[0].mac, MacText(0));
    EXPECT_EQ(orders[1].mac, MacText(2));
    // The 268-byte order begins with the NUL-terminated file name and holds the file size
    // little-endian at bytes 264 and 265: 5000 here.
    ASSERT_EQ(orders[0].payload.size(), 268u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(orders[0].payload.data())), "AP-3.0.bin");
    EXPECT_EQ(orders[0].payload[264] | orders[0].payload[265] << 8, 5000);
    EXPECT_EQ(store_->GetApStatus(MacText(2)), 1);  // its failure was reset first

    // Both fetched the file: start requests on the next wait tick, phase 2 on the next
    // transfer tick.
    CFirmwareUpgrade* run = dlg.Run();
    // A transfer tick before any device has fetched the file leaves phase 1 running.
    run->OnTimer(CFirmwareUpgrade::kTransferTimer);
    // Status 6 marks a device as having fetched the file; with both at 6, the wait tick sends one
    // start request to each.
    ASSERT_TRUE(store_->SetApStatus(MacText(0), 6));
    ASSERT_TRUE(store_->SetApStatus(MacText(2), 6));
    run->OnTimer(CFirmwareUpgrade::kWaitTimer);
    EXPECT_EQ(SentOfType(VALTO_APUpgradeStartRequest).size(), 2u);
    EXPECT_EQ(dlg.Bar()->value(), 1);
    // This transfer tick sees every device ready: phase 2 takes over with a new caption and
    // maximum 130, and the flash timer replaces the transfer timer.
    run->OnTimer(CFirmwareUpgrade::kTransferTimer);
    EXPECT_EQ(dlg.ProgressCaption()->text(), "Firmware upgrading progress");
    EXPECT_EQ(dlg.Bar()->maximum(), 130);
    EXPECT_TRUE(dlg.Timer(CFirmwareUpgrade::kFlashTimer).isActive());
    EXPECT_FALSE(dlg.Timer(CFirmwareUpgrade::kTransferTimer).isActive());

    // A status tick reads the store and reports each picked device through the callback, including
    // device 1, which is not being upgraded.
    ASSERT_TRUE(store_->SetApStatus(MacText(0), 8));
    run->OnTimer(CFirmwareUpgrade::kStatusTimer);
    EXPECT_EQ(shown[MacText(0)], 8);
    EXPECT_EQ(shown[MacText(1)], 1);  // picked but of the other type

    // 129 flash ticks keep the dialog open. The 130th, at the bar's maximum, broadcasts once more,
    // accepts the dialog, ends the server process and stops all four timers.
    for (int t = 0; t < 129; ++t) run->OnTimer(CFirmwareUpgrade::kFlashTimer);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(broadcasts_, 2);  // ticks 123 and 126 so far
    run->OnTimer(CFirmwareUpgrade::kFlashTimer);
    EXPECT_EQ(broadcasts_, 3);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(Gone(server));
    for (int id : {1000, 2000, 3000, 4000}) EXPECT_FALSE(dlg.Timer(id).isActive()) << id;
}

// One device whose status is set to 9 after the orders go out, so it counts as failed before phase
// 2 can begin.
TEST_F(UpgradeUiTest, DialogClosesAfterPhaseOneWhenEveryDeviceFailed) {
    Store(0, 6);
    CUpgradeConfigDlg dlg({Target(0, 6)}, services_, Hooks(Firmware("fw.bin", 1)));
    dlg.show();
    dlg.ScanButton()->click();
    dlg.UpgradeButton()->click();
    SettleWorker(dlg);
    const pid_t server = dlg.Server().Pid();
    ASSERT_GT(server, 0);
    ASSERT_TRUE(store_->SetApStatus(MacText(0), 9));
    // A wait tick, then a transfer tick with every device failed, ends the run: the dialog closes,
    // no start request goes out, no flash timer starts, and the server process is ended.
    dlg.Run()->OnTimer(CFirmwareUpgrade::kWaitTimer);
    dlg.Run()->OnTimer(CFirmwareUpgrade::kTransferTimer);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Timer(CFirmwareUpgrade::kFlashTimer).isActive());
    EXPECT_TRUE(SentOfType(VALTO_APUpgradeStartRequest).empty());
    EXPECT_TRUE(Gone(server));
}

TEST_F(UpgradeUiTest, CloseButtonStopsTheServerByPidAndEveryTimer) {
    Store(0, 6);
    CUpgradeConfigDlg dlg({Target(0, 6)}, services_, Hooks(Firmware("fw.bin", 1)));
    dlg.show();
    dlg.ScanButton()->click();
    dlg.UpgradeButton()->click();
    SettleWorker(dlg);
    const pid_t server = dlg.Server().Pid();
    ASSERT_GT(server, 0);
    // Close ends the dialog as Rejected, ends the server through its pid and stops the four
    // timers.
    dlg.CloseButton()->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(Gone(server));
    for (int id : {1000, 2000, 3000, 4000}) EXPECT_FALSE(dlg.Timer(id).isActive()) << id;
}

TEST_F(UpgradeUiTest, AServerThatCannotStartIsNamedAndNoOrderGoes) {
    Store(0, 6);
    // The program path names a file that does not exist in the temporary folder, so the server
    // cannot start.
    CUpgradeConfigDlg dlg({Target(0, 6)}, services_,
                          Hooks(Firmware("fw.bin", 1), work_.filePath("no-server").toStdString()));
    dlg.show();
    dlg.ScanButton()->click();
    dlg.UpgradeButton()->click();
    SettleWorker(dlg);
    // Exactly one warning, with its detail after the first line break.
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_TRUE(warnings_[0].startsWith("The file server could not start!\n"))
        << warnings_[0].toStdString();
    // Whatever answers on the port would hand the devices its file: nothing is ordered, and
    // the dialog ends as Cancel ends it.
    EXPECT_TRUE(SentOfType(VALTO_APUpgradeRequest).empty());
    EXPECT_FALSE(dlg.Timer(CFirmwareUpgrade::kWaitTimer).isActive());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(UpgradeUiTest, AServerWithoutItsPortIsNamedBeforeAnythingIsSent) {
    Store(0, 6);
    // The installed settings give Port=69. The program path is only the name passed to the check;
    // it is never run.
    const std::string base = work_.filePath("FileServer.ini").toStdString();
    std::ofstream(base) << "[SERVER]\nPort=69\n";
    FileServerSettings settings;
    settings.program = "/opt/x/service/FileServer";
    settings.baseIni = base;
    std::vector<std::pair<std::string, unsigned>> asked;
    bool allowed = false;
    // Records each program and port it is asked about and answers with allowed, which the test
    // flips later.
    const CanListenCheck canListen = [&](const std::string& program, unsigned port) {
        asked.emplace_back(program, port);
        return allowed;
    };
    CUpgradeConfigDlg::Hooks hooks = Hooks(Firmware("fw.bin", 1));
    // A non-empty refusal from the port check stops the click with a warning before the question
    // and before anything is served or sent.
    hooks.ServerPortProblem = [&] { return CheckFileServerPort(settings, canListen); };
    CUpgradeConfigDlg dlg({Target(0, 6)}, services_, hooks);
    dlg.show();
    dlg.ScanButton()->click();
    dlg.UpgradeButton()->click();
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_TRUE(warnings_[0].startsWith("The file server has no permission to use its port"))
        << warnings_[0].toStdString();
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, unsigned>>{{settings.program, 69u}}));
    EXPECT_TRUE(confirms_.empty());
    EXPECT_EQ(dlg.Run(), nullptr);
    EXPECT_TRUE(servedFolders_.empty());
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(dlg.UpgradeButton()->isVisible());

    // With the privilege the dialog goes on to its question.
    allowed = true;
    confirmAnswer_ = false;
    dlg.UpgradeButton()->click();
    EXPECT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(confirms_, std::vector<QString>{"Are you sure you want to upgrade?"});
}

TEST_F(UpgradeUiTest, TheCheckedPortIsTheServersOwn) {
    const std::string base = work_.filePath("FileServer.ini").toStdString();
    // The port comes from Port= in the installed settings. A missing, unparsable or out-of-range
    // value falls back to 69, an explicit port in the settings object wins, and Port=0 means there
    // is nothing to check.
    struct Case {
        const char* ini;  // the installed settings' contents
        std::optional<uint16_t> port;
        unsigned expected;  // 0: nothing to check
    } cases[] = {
        {"[SERVER]\nPort=1069\n", std::nullopt, 1069},
        {"[SERVER]\nAddress=10.0.0.1\n", std::nullopt, 69},
        {"[SERVER]\nPort=6x\n", std::nullopt, 69},
        {"[SERVER]\nPort=70000\n", std::nullopt, 69},
        {"[SERVER]\nPort=1069\n", uint16_t(6969), 6969},
        {"[SERVER]\nPort=0\n", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // The settings file is rewritten for each case, so no case sees the one before it.
        std::ofstream(base, std::ios::trunc) << c.ini;
        FileServerSettings s;
        s.program = "FileServer";
        s.baseIni = base;
        s.port = c.port;
        EXPECT_EQ(FileServerPort(s), c.expected) << c.ini;
        std::vector<unsigned> asked;
        // The listen check is asked only for a non-zero port and always refuses here, so a refusal
        // text appears exactly when there is a port to check.
        const std::string refusal = CheckFileServerPort(s, [&](const std::string&, unsigned port) {
            asked.push_back(port);
            return false;
        });
        EXPECT_EQ(asked, c.expected ? std::vector<unsigned>{c.expected} : std::vector<unsigned>{})
            << c.ini;
        EXPECT_EQ(refusal.empty(), c.expected == 0) << c.ini;
    }
}

}  // namespace
