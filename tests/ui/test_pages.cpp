// The device list pages over a store the test fills, with the engine's calls replaced by
// recorders: listing, paging, sorting, searching, selection, rename, search ticks, and the
// order and pause of the reboot and restore commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "common/ValueTables.h"
#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTEdit.h"
#include "ui/controls/CTMultiPages.h"
#include "ui/controls/CTStatic.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/dialogs/CWirelessSetDlg.h"
#include "ui/main/CChildDlg.h"
#include "ui/pages/CManagementDlg.h"
#include "ui/pages/CRebootDlg.h"
#include "ui/pages/CRestoreDlg.h"
#include "ui/pages/CStatusDlg.h"
#include "ui/pages/PageFactory.h"
#include "ui/pages/PageIds.h"

namespace {

using storetest::MacText;
using storetest::MakeRecord;
using Clock = std::chrono::steady_clock;

std::string IpOf(int n) {
    return "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
}

// What the fake engine saw.
struct Sent {
    std::string ip, mac;
    uint16_t type;
    std::vector<uint8_t> payload;
    bool retransmit;
    Clock::time_point at;
};

// Pages run over a store the test fills; engine calls append to recorders, and the wait, confirm
// and dialog services call the test's hooks in place of blocking.
class PagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        services_.store = store_.get();
        // Walks the first `limit` entries of pending_ (filtered ones still use up the limit) and
        // keeps those whose MAC contains the filter; a null filter keeps all of them.
        services_.GetPendingManageApList = [this](std::vector<ap_info_stu>& list, int limit,
                                                  const char* filter) {
            list.clear();
            for (int i = 0; i < int(pending_.size()) && i < limit; ++i) {
                const ap_info_stu& r = pending_[i];
                if (filter && std::string(r.mac).find(filter) == std::string::npos) continue;
                list.push_back(r);
            }
        };
        services_.SendDiscoverBroadcast = [this] { ++broadcasts_; };
        services_.ReleasePendingManageAp = [this] { calls_.push_back("release"); };
        services_.DeletePendingManageAp = [this] { calls_.push_back("deletePending"); };
        services_.DeleteUnmanagedApInfo = [this] { calls_.push_back("deleteUnmanaged"); };
        services_.UpdateCaptureDeviceList = [this] { calls_.push_back("capture"); };
        // Command and rename workers call this from their own threads, so the list is changed
        // under sentLock_.
        services_.SendPacketMutilcast = [this](const std::string& ip, uint16_t type,
                                               const uint8_t* data, int len, const std::string& mac,
                                               bool retransmit) {
            std::lock_guard g(sentLock_);
            sent_.push_back(
                {ip, mac, type, std::vector<uint8_t>(data, data + len), retransmit, Clock::now()});
            return true;
        };
        services_.OpenUrl = [this](const QString& url) { urls_.push_back(url); };
        services_.Warning = [this](const QString& text) { warnings_.push_back(text); };
        // Returns confirmAnswer_, so a test can answer no to the confirmation.
        services_.Confirm = [this](const QString& text) {
            confirms_.push_back(text);
            return confirmAnswer_;
        };
        // Replaces the blocking wait: records seconds, rediscover as 0 or 1, and rounds, then runs
        // duringWait_ at the point where the wait would be.
        services_.RunWait = [this](int seconds, bool rediscover, int rounds) {
            waits_.push_back({seconds, rediscover ? 1 : 0, rounds});
            if (duringWait_) duringWait_();
        };
        services_.EnableNavigation = [this](bool on) { navigation_ = on; };
        services_.SetAutoRefresh = [this](bool on) { autoRefresh_ = on; };
        services_.UpdateManageApIp = [this](const std::string& mac, const std::string& ip,
                                            const std::string& newIp) {
            calls_.push_back("announce " + mac + " " + ip + " " + newIp);
        };
        // Messages go into warnings_ with their kind dropped, so tests see both kinds in one list.
        services_.ShowMessage = [this](MessageKind, const QString& text) {
            warnings_.push_back(text);
        };
        services_.RunDialog = [this](QDialog& dialog) {
            ++dialogs_;
            autoRefreshInDialog_ = autoRefresh_;
            if (duringDialog_) duringDialog_(dialog);
        };
    }

    // Makes devices from..from+count-1 named dev-i, with tx_power i % 30, so more than 30 devices
    // repeat powers.
    void Store(int count, int from = 0) {
        for (int i = from; i < from + count; ++i) {
            ap_info_stu r = MakeRecord(MacText(i), IpOf(i), "dev-" + std::to_string(i));
            r.tx_power = uint8_t(i % 30);
            ASSERT_TRUE(store_->UpdateApInfo(r));
        }
    }
    // Pending devices live only in pending_, not the store, and reach the page only through
    // GetPendingManageApList; status 10 marks them in the grid checks.
    void Pending(int count) {
        for (int i = 0; i < count; ++i) {
            ap_info_stu r{};
            // Two hex digits, with a leading zero below 16, so the MACs stay the same length.
            std::string mac = "02:00:00:00:01:" + std::string(i < 16 ? "0" : "") +
                              QString::number(i, 16).toStdString();
            // r is zeroed by r{}, so the copied MAC text stays terminated.
            std::memcpy(r.mac, mac.data(), mac.size());
            r.ap_type = 1;
            r.ap_status = 10;
            storetest::SetIp(r.ip, "192.0.2." + std::to_string(i + 1));
            storetest::SetText(r.version, r.version_len, "v9");
            storetest::SetText(r.ap_name, r.ap_name_len, "hidden");
            pending_.push_back(r);
        }
    }

    // Each page is shown, since several checks depend on visibility and real clicks.
    template <class Page>
    std::unique_ptr<Page> Make() {
        auto page = std::make_unique<Page>(nullptr, services_);
        page->show();
        return page;
    }

    static std::vector<QString> Column(const CListPageDlg& page, int col) {
        std::vector<QString> out;
        for (int r = 1; r <= page.Grid()->GetRowCount(); ++r)
            out.push_back(page.Grid()->GetItemText(r, col));
        return out;
    }

    std::unique_ptr<CSqlManagement> store_ = storetest::MemoryStore();
    std::vector<ap_info_stu> pending_;
    PageServices services_;
    int broadcasts_ = 0;
    std::vector<std::string> calls_;
    std::mutex sentLock_;
    std::vector<Sent> sent_;
    std::vector<QString> urls_, warnings_, confirms_;
    bool confirmAnswer_ = true;
    std::vector<std::array<int, 3>> waits_;
    std::function<void()> duringWait_;
    int dialogs_ = 0;
    bool autoRefreshInDialog_ = true;
    std::function<void(QDialog&)> duringDialog_;
    bool navigation_ = true, autoRefresh_ = true;
};

// ---- the shared list behaviour ----

TEST_F(PagesTest, PagingCountsAcrossPagesAndTheLabelCountsEveryMatch) {
    Store(31);
    auto page = Make<CRebootDlg>();
    page->RefreshPage();
    // A page holds 30 rows by default, so 31 devices make two pages.
    EXPECT_EQ(page->Grid()->GetRowCount(), 30);
    EXPECT_EQ(page->Pager()->PageCount(), 2);
    EXPECT_EQ(page->Pager()->CurrentPage(), 1);
    // The label counts every stored device, not just the rows on the page.
    EXPECT_EQ(page->OnlineCountLabel()->text(), "Online device count:31");
    // First look: by address, largest first.
    EXPECT_EQ(page->Grid()->GetItemText(1, CRebootDlg::COL_IP), QString::fromStdString(IpOf(30)));
    EXPECT_EQ(page->Grid()->GetItemText(30, CRebootDlg::COL_IP), QString::fromStdString(IpOf(1)));

    page->OnPageTurn(2);
    ASSERT_EQ(page->Grid()->GetRowCount(), 1);
    // The serial number continues across pages: the one row of page 2 is number 31.
    EXPECT_EQ(page->Grid()->GetItemText(1, CRebootDlg::COL_SERIAL), "31");
    EXPECT_EQ(page->Grid()->GetItemText(1, CRebootDlg::COL_IP), QString::fromStdString(IpOf(0)));
    EXPECT_EQ(page->Pager()->CurrentPage(), 2);
}

TEST_F(PagesTest, EmptyStoreAndClosedQueryShowNothing) {
    auto page = Make<CManagementDlg>();
    page->RefreshPage();
    EXPECT_EQ(page->Grid()->GetRowCount(), 0);
    // With no devices there are zero pages and no pager buttons at all.
    EXPECT_EQ(page->Pager()->PageCount(), 0);
    EXPECT_TRUE(page->Pager()->Buttons().empty());
    EXPECT_EQ(page->OnlineCountLabel()->text(), "Online device count:0");

    // No store at all behaves like a failed query.
    Store(3);
    // Page-local services are changed here, so the page sees no store on its next refresh.
    page->Services().store = nullptr;
    page->RefreshPage();
    EXPECT_EQ(page->Grid()->GetRowCount(), 0);
    // Three devices are stored, yet without a store the page reports none.
    EXPECT_EQ(page->OnlineCount(), 0);
}

TEST_F(PagesTest, PageThatVanishedFallsBackToPageOne) {
    Store(65);
    auto page = Make<CRestoreDlg>();
    page->RefreshPage();
    page->OnPageTurn(3);
    ASSERT_EQ(page->PageNumber(), 3);
    // 65 devices make pages of 30, 30 and 5.
    ASSERT_EQ(page->Grid()->GetRowCount(), 5);
    // Deleting 25 leaves 40, two pages, so page 3 no longer exists.
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(store_->DeleteApInfo(MacText(i)));
    page->RefreshPage();  // 40 left: two pages
    EXPECT_EQ(page->PageNumber(), 1);
    EXPECT_EQ(page->Pager()->CurrentPage(), 1);
    EXPECT_EQ(page->Pager()->PageCount(), 2);
    EXPECT_EQ(page->Grid()->GetRowCount(), 30);
    EXPECT_EQ(page->Grid()->GetItemText(1, CRestoreDlg::COL_SERIAL), "1");
}

TEST_F(PagesTest, HeaderClicksSortAlternatelyFromAscendingAndReturnToPageOne) {
    Store(35);
    auto page = Make<CManagementDlg>();
    page->RefreshPage();
    page->OnPageTurn(2);
    CGridCtrl* grid = page->Grid();
    // The first view sorts by IP, largest first.
    EXPECT_EQ(grid->SortMarkerColumn(), CManagementDlg::COL_IP);
    EXPECT_FALSE(grid->SortMarkerAscending());

    // Clicking IP, already the sort column, still sorts ascending, because the direction
    // alternates with each click.
    grid->ClickCell(0, CManagementDlg::COL_IP);  // first click: ascending
    EXPECT_EQ(page->PageNumber(), 1);
    EXPECT_EQ(grid->GetItemText(1, CManagementDlg::COL_IP), QString::fromStdString(IpOf(0)));
    EXPECT_TRUE(grid->SortMarkerAscending());
    EXPECT_EQ(grid->SortMarkerColumn(), CManagementDlg::COL_IP);

    const int power = CManagementDlg::COL_POWER;
    grid->ClickCell(0, power);  // second click, another column: descending
    EXPECT_EQ(grid->SortMarkerColumn(), power);
    EXPECT_FALSE(grid->SortMarkerAscending());
    // 35 devices give powers 0..29 and 0..4. Descending, rows 1-25 run 29 down to 5, then 4, 4, 3,
    // 3, 2, so row 30 shows "2".
    EXPECT_EQ(grid->GetItemText(1, power), "29");
    EXPECT_EQ(grid->GetItemText(30, power), "2");  // 35 devices: powers 0..29, then 0..4 again

    // A refresh keeps the last click's direction; Serial and Operate headers do nothing.
    const int flag = page->SortFlag();
    for (int col : {int(CManagementDlg::COL_SERIAL), int(CManagementDlg::COL_OPERATE)}) {
        grid->ClickCell(0, col);
        EXPECT_EQ(page->SortFlag(), flag);
        EXPECT_EQ(page->SortColumn(), power);
    }
    // A refresh keeps the descending power order.
    page->RefreshPage();
    EXPECT_EQ(grid->GetItemText(1, power), "29");
}

TEST_F(PagesTest, LiveSearchNarrowsAtEveryKeystrokeOnPageOne) {
    Store(40);
    auto page = Make<CRebootDlg>();
    page->RefreshPage();
    page->OnPageTurn(2);
    // A search both narrows the list and goes back to page 1 from page 2.
    page->SearchBox()->setText("dev-3");  // dev-3, dev-30..39
    EXPECT_EQ(page->PageNumber(), 1);
    // 11 rows: dev-3 and dev-30..dev-39.
    EXPECT_EQ(page->Grid()->GetRowCount(), 11);
    page->SearchBox()->setText("dev-33");
    EXPECT_EQ(page->Grid()->GetRowCount(), 1);
    EXPECT_EQ(page->OnlineCountLabel()->text(), "Online device count:1");
    // Clearing the search restores all 40, again over two pages.
    page->SearchBox()->clear();
    EXPECT_EQ(page->Grid()->GetRowCount(), 30);
    EXPECT_EQ(page->Pager()->PageCount(), 2);

    page->OnPageTurn(2);
    page->PerPageSelector()->setCurrentIndex(3);  // 100 a page: back to page 1
    EXPECT_EQ(page->PageNumber(), 1);
    // All 40 rows fit on one page.
    EXPECT_EQ(page->Grid()->GetRowCount(), 40);
}

TEST_F(PagesTest, CheckBoxesToggleByHeaderAndCellAndARefreshClearsThem) {
    Store(5);
    auto page = Make<CRebootDlg>();
    page->RefreshPage();
    CGridCtrl* grid = page->Grid();
    // Clicking the header's check cell ticks every row.
    grid->ClickCell(0, 0);
    EXPECT_TRUE(page->AllSelected());
    EXPECT_EQ(page->CheckedRows().size(), 5u);
    // This unticks row 2 only.
    grid->ClickCell(2, 0);
    const auto rows = page->CheckedRows();
    ASSERT_EQ(rows.size(), 4u);
    // Rows are devices 4, 3, 2, 1, 0; with row 2 (device 3) unticked, the checked rows are 4, 2,
    // 1, 0 in row order.
    EXPECT_EQ(rows[0].Ip(), IpOf(4));  // row order
    EXPECT_EQ(rows[1].Ip(), IpOf(2));
    EXPECT_EQ(rows[0].ap_type, 1u);
    grid->ClickCell(1, 3);  // another column leaves the box alone
    EXPECT_TRUE(grid->GetCheck(1));
    // A refresh clears every tick, including the header's.
    page->RefreshPage();
    EXPECT_TRUE(page->CheckedRows().empty());
    EXPECT_FALSE(grid->GetCheck(0));
    EXPECT_FALSE(page->AllSelected());
}

TEST_F(PagesTest, DeviceTextsAreShownAsPlainText) {
    ap_info_stu r = MakeRecord(MacText(1), "10.0.0.1", "<b>x</b>");
    ASSERT_TRUE(store_->UpdateApInfo(r));
    auto page = Make<CManagementDlg>();
    page->RefreshPage();
    // ColumnOf maps a field to the page's own column number, and the markup shows literally rather
    // than being interpreted.
    EXPECT_EQ(page->Grid()->GetItemText(1, page->ColumnOf(CListPageDlg::Field::Name)), "<b>x</b>");
}

TEST_F(PagesTest, PagerClickTurnsThePageThroughTheContainer) {
    Store(40);
    // The factory builds only the management page; any other id gets nullptr.
    CChildDlg container(nullptr, [this](int id, QWidget* parent) -> CPageDlg* {
        return id == IDD_MANAGEMENT_PAGE ? new CManagementDlg(parent, services_) : nullptr;
    });
    container.show();
    container.ShowPage(IDD_MANAGEMENT_PAGE);
    // The factory above makes a CManagementDlg for this id, which the static_cast relies on.
    auto* page = static_cast<CManagementDlg*>(container.Page(IDD_MANAGEMENT_PAGE));
    page->RefreshPage();
    CTMultiPages* pager = page->Pager();
    ASSERT_EQ(pager->Buttons().size(), 2u);
    // A real mouse click at the centre of the second pager button, as a user would make it.
    QTest::mouseClick(pager, Qt::LeftButton, {}, pager->Buttons()[1].rect.center());
    EXPECT_EQ(page->PageNumber(), 2);
    // 40 devices leave 10 rows on page 2, numbered from 31.
    EXPECT_EQ(page->Grid()->GetRowCount(), 10);
    EXPECT_EQ(page->Grid()->GetItemText(1, CManagementDlg::COL_SERIAL), "31");
    // The Operate picture of a row on the second page opens the dialog for that row's device.
    page->Grid()->ClickCell(1, CManagementDlg::COL_OPERATE);
    EXPECT_EQ(dialogs_, 1);
    // The dialog targets the device of the clicked row on page 2, not row 1 of page 1.
    EXPECT_EQ(page->ConfigTarget().Ip(),
              page->Grid()->GetItemText(1, CManagementDlg::COL_IP).toStdString());
    EXPECT_EQ(page->ConfigTarget().ap_type, 1u);
}

TEST_F(PagesTest, OperateOpensTheConfigurationDialogAndItsSaveReachesTheRowsDevice) {
    ap_info_stu r = MakeRecord(MacText(7), IpOf(7), "mast");
    r.ap_type = 10;
    r.rf_type = 1;
    r.network_mode = 1;
    r.channel = 36;
    r.country_code = 1;
    r.tx_power = 20;
    r.tx_power_min = 3;
    r.tx_power_max = 27;
    ASSERT_TRUE(store_->UpdateApInfo(r));
    auto page = Make<CManagementDlg>();
    page->RefreshPage();
    duringDialog_ = [](QDialog& dialog) {
        auto& dlg = dynamic_cast<CManagementConfigDlg&>(dialog);
        EXPECT_EQ(dlg.WirelessPage()->SsidEdit()->text(), "net");
        dlg.WirelessPage()->SsidEdit()->setText("Valley");
        // Calls the dialog's save handler directly instead of a button click.
        dlg.OnSave();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    };
    page->Grid()->ClickCell(0, CManagementDlg::COL_OPERATE);  // the header opens nothing
    EXPECT_EQ(dialogs_, 0);
    page->Grid()->ClickCell(1, CManagementDlg::COL_OPERATE);
    ASSERT_EQ(dialogs_, 1);
    // Auto-refresh is off during the dialog and restored after it.
    EXPECT_FALSE(autoRefreshInDialog_);
    EXPECT_TRUE(autoRefresh_);
    // The configuration is sent by a worker; joining it makes sent_ complete.
    page->JoinConfigSender();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].type, VALTO_APWirelessSetRequest);
    EXPECT_EQ(sent_[0].ip, IpOf(7));
    EXPECT_EQ(sent_[0].mac, MacText(7));
    EXPECT_EQ(sent_[0].payload.size(), 328u);
    // A single configuration send is retransmitted and runs no wait.
    EXPECT_TRUE(sent_[0].retransmit);
    EXPECT_TRUE(waits_.empty());
    // One refresh 2 s after the dialog closed: a row deleted meanwhile disappears.
    store_->DeleteApInfo(MacText(7));
    // Waits a little past the 2 s refresh delay so the deferred refresh has run.
    QTest::qWait(2300);
    EXPECT_EQ(page->Grid()->GetRowCount(), 0);
}

// ---- Status page: pending devices ----

struct PendingCase {
    // perPageIndex 0 means 15 rows a page and 1 means 30; page is the page to turn to.
    int stored, pending, perPageIndex, page;
    // Expected rows shown, pending rows among them, pager pages and online count.
    int rows, pendingRows, pages, online;
};

TEST_F(PagesTest, PendingDevicesOnlyFillFreeRowsOfTheLastPage) {
    // 20 stored at 15 a page put 5 stored rows on page 2, leaving space for the 5 pending ones, so
    // 10 rows; at 30 stored with 30 a page the last page is full and no pending rows show.
    const PendingCase cases[] = {
        {20, 5, 1, 1, 25, 5, 1, 20},  // 30 a page: pending ones after the stored ones
        {20, 5, 0, 1, 15, 0, 2, 20},  // 15 a page, page 1: stored only
        {20, 5, 0, 2, 10, 5, 2, 20},  // page 2: 5 stored, then the 5 pending
        {30, 5, 1, 1, 30, 0, 1, 30},  // full last page: no pending shown
        {0, 40, 1, 1, 30, 30, 0, 0},  // no stored: 30 pending, no pages, count 0
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " stored, " << c.pending << " pending, "
                                        << c.perPageIndex << " size index, page " << c.page);
        store_ = storetest::MemoryStore();
        services_.store = store_.get();
        pending_.clear();
        Store(c.stored);
        Pending(c.pending);
        auto page = Make<CStatusDlg>();
        // The page size is set before the turn; the turn itself loads the rows.
        page->PerPageSelector()->setCurrentIndex(c.perPageIndex);
        page->OnPageTurn(c.page);
        CGridCtrl* grid = page->Grid();
        ASSERT_EQ(grid->GetRowCount(), c.rows);
        EXPECT_EQ(page->Pager()->PageCount(), c.pages);
        EXPECT_EQ(page->OnlineCountLabel()->text(),
                  QString("Online device count:%1").arg(c.online));
        int pendingRows = 0;
        for (int r = 1; r <= grid->GetRowCount(); ++r) {
            // The serial cell's item data carries the device status: 10 for the fake pending
            // records, 1 for stored ones.
            const bool isPending = grid->GetItemData(r, CStatusDlg::COL_SERIAL) == 10;
            if (isPending) {
                ++pendingRows;
                EXPECT_GT(r, c.rows - c.pendingRows) << "pending rows come last";
                // Pending rows draw their address in the unlinked colour and have no Operate
                // picture (image -1).
                EXPECT_EQ(grid->GetItemFgColour(r, CStatusDlg::COL_IP),
                          ToQColor(theApp.m_settings.TextUnlineColor));
                EXPECT_EQ(grid->GetItemImage(r, CStatusDlg::COL_OPERATE), -1);
                // No network name: Location stays empty although the record has a name.
                EXPECT_EQ(grid->GetItemText(r, CStatusDlg::COL_NAME), "");
                // Column 9 shows the pending record's version "v9".
                EXPECT_EQ(grid->GetItemText(r, 9), "v9");
            } else {
                EXPECT_EQ(grid->GetItemData(r, CStatusDlg::COL_SERIAL), 1);
                EXPECT_EQ(grid->GetItemImage(r, CStatusDlg::COL_OPERATE), 0);
            }
        }
        EXPECT_EQ(pendingRows, c.pendingRows);
        // With no stored devices the pager has no buttons, though 30 pending rows show.
        if (c.pages == 0) {
            EXPECT_TRUE(page->Pager()->Buttons().empty());
        }
    }
}

TEST_F(PagesTest, OperateOpensTheWebPageOfStoredRowsOnly) {
    Store(1);
    Pending(1);
    auto page = Make<CStatusDlg>();
    page->RefreshPage();
    ASSERT_EQ(page->Grid()->GetRowCount(), 2);
    // Row 2 is the pending device, whose Operate cell opens nothing.
    page->Grid()->ClickCell(2, CStatusDlg::COL_OPERATE);
    EXPECT_TRUE(urls_.empty());
    page->Grid()->ClickCell(1, CStatusDlg::COL_OPERATE);
    ASSERT_EQ(urls_.size(), 1u);
    EXPECT_EQ(urls_[0], QString::fromStdString("http://" + IpOf(0)));
}

// ---- Status page: search ----

TEST_F(PagesTest, SearchBroadcastsTenTimesInThirtyTicksAndStopEndsIt) {
    Store(3);
    auto page = Make<CStatusDlg>();
    page->SearchBox()->setText("dev-1");
    // Starting a search makes these four engine calls in this order, before any tick.
    page->OnSearchButton();
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"capture", "release", "deletePending", "deleteUnmanaged"}));
    EXPECT_TRUE(page->IsSearching());
    EXPECT_EQ(page->SearchButton()->text(), "Stop");
    // The search clears the search box and disables the box, grid, size selector and navigation
    // until it ends.
    EXPECT_TRUE(page->SearchBox()->text().isEmpty());
    EXPECT_FALSE(page->SearchBox()->isEnabled());
    EXPECT_FALSE(page->Grid()->isEnabled());
    EXPECT_FALSE(page->PerPageSelector()->isEnabled());
    EXPECT_FALSE(navigation_);
    EXPECT_FALSE(autoRefresh_);
    EXPECT_TRUE(page->SearchTimer().isActive());
    // Clearing the search box lifts the filter, so all 3 devices show.
    EXPECT_EQ(page->Grid()->GetRowCount(), 3);  // the filter is gone
    // 29 ticks leave the search running; the 30th ends it.
    for (int t = 0; t < 29; ++t) page->OnTimer(CStatusDlg::TIMER_SEARCH);
    EXPECT_TRUE(page->IsSearching());
    page->OnTimer(CStatusDlg::TIMER_SEARCH);
    // The second run shows a broadcast at the start and every third tick, so ten means the start
    // plus ticks 3 to 27, with tick 30 only ending the search.
    EXPECT_EQ(broadcasts_, 10);
    EXPECT_FALSE(page->IsSearching());
    EXPECT_FALSE(page->SearchTimer().isActive());
    EXPECT_EQ(page->SearchButton()->text(), "Search");
    EXPECT_TRUE(page->SearchBox()->isEnabled());
    EXPECT_TRUE(page->Grid()->isEnabled());
    EXPECT_TRUE(navigation_);
    EXPECT_TRUE(autoRefresh_);

    broadcasts_ = 0;
    page->OnSearchButton();
    for (int t = 0; t < 5; ++t) page->OnTimer(CStatusDlg::TIMER_SEARCH);
    // A second press while searching stops it.
    page->OnSearchButton();  // Stop
    EXPECT_FALSE(page->IsSearching());
    EXPECT_EQ(broadcasts_, 2);  // at the start and on tick 3
    // A tick after Stop changes nothing.
    page->OnTimer(CStatusDlg::TIMER_SEARCH);
    EXPECT_EQ(broadcasts_, 2);
    EXPECT_TRUE(page->SearchBox()->isEnabled());
}

TEST_F(PagesTest, MultiDeviceButtonsArePresentAndEnabled) {
    auto page = Make<CStatusDlg>();
    for (CTButtonPicture* b : {page->SetIpButton(), page->SetBridgeButton(), page->TdmaButton()}) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(b->isEnabled());
    }
    // The Set IP button carries its text label.
    EXPECT_EQ(page->SetIpButton()->text(), "Set IP");
}

// ---- Status page: rename ----

class RenameTest : public PagesTest {
  protected:
    // Types `text` into the Location cell of row 1 and ends the edit.
    void Rename(CStatusDlg& page, const QString& text) {
        CGridCtrl* grid = page.Grid();
        // Clicking a Location cell starts an edit in a line editor inside the viewport.
        grid->ClickCell(1, CStatusDlg::COL_NAME);
        ASSERT_TRUE(grid->IsEditing());
        QLineEdit* editor = nullptr;
        // Takes the last visible QLineEdit among the viewport's children as the editor.
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden()) editor = e;
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // Ending the edit is what triggers the name check and the send.
        grid->CommitEdit();
        ASSERT_FALSE(grid->IsEditing());
        // The send happens on a worker, so it is joined before the test inspects sent_.
        page.JoinRenameWorker();
    }
    std::unique_ptr<CStatusDlg> PageWithType(int type) {
        ap_info_stu r = MakeRecord(MacText(7), "10.0.0.7", "old");
        r.ap_type = uint16_t(type);
        EXPECT_TRUE(store_->UpdateApInfo(r));
        auto page = Make<CStatusDlg>();
        page->RefreshPage();
        return page;
    }
};

TEST_F(RenameTest, StrictTypeRefusesABlankLooseTypeSendsTheNameRequest) {
    {
        // Type 17 refuses a name with a space and shows the rule as a warning.
        auto page = PageWithType(17);
        Rename(*page, "roof top");
        ASSERT_EQ(warnings_.size(), 1u);
        EXPECT_EQ(warnings_[0],
                  "Device name maximum allowed 32 bytes, only support combination of Chinese, "
                  "lowercase letters, 0-9 numbers");
        EXPECT_EQ(page->Grid()->GetItemText(1, CStatusDlg::COL_NAME), "old");
        EXPECT_TRUE(sent_.empty());
        // A refused name starts no delayed refresh.
        EXPECT_FALSE(page->RenameTimer().isActive());
    }
    // The second half starts from a new store, so only the type-1 device is listed.
    store_ = storetest::MemoryStore();
    services_.store = store_.get();
    warnings_.clear();
    auto page = PageWithType(1);
    Rename(*page, "roof top");
    EXPECT_TRUE(warnings_.empty());
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].type, VALTO_APNameSetRequest);
    EXPECT_EQ(sent_[0].ip, "10.0.0.7");
    EXPECT_EQ(sent_[0].mac, MacText(7));
    EXPECT_TRUE(sent_[0].retransmit);
    // 33 bytes: the name from byte 0, zero after it, and its byte count 8 in byte 32.
    ASSERT_EQ(sent_[0].payload.size(), 33u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent_[0].payload.data()), 8), "roof top");
    EXPECT_EQ(sent_[0].payload[8], 0);
    EXPECT_EQ(sent_[0].payload[32], 8);
    // An accepted rename starts the timer for the delayed list refresh.
    EXPECT_TRUE(page->RenameTimer().isActive());
}

TEST_F(RenameTest, EditInProgressSurvivesARefreshAndIsSentOnce) {
    // A timer's refresh waits for the edit; a page turn (the user's own action) ends it first.
    const struct {
        const char* what;
        std::function<void(CStatusDlg&)> refresh;
        bool editSurvives;
    } cases[] = {
        {"30-second refresh", [](CStatusDlg& p) { p.RefreshPage(); }, true},
        {"rename refresh", [](CStatusDlg& p) { p.OnTimer(CStatusDlg::TIMER_RENAME_REFRESH); },
         true},
        {"page turn", [](CStatusDlg& p) { p.OnPageTurn(1); }, false},
    };
    for (const auto& c : cases) {
        store_ = storetest::MemoryStore();
        services_.store = store_.get();
        sent_.clear();
        auto page = PageWithType(1);
        CGridCtrl* grid = page->Grid();
        // Opens the editor without ending the edit, so the refresh meets an open edit.
        grid->ClickCell(1, CStatusDlg::COL_NAME);
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden()) editor = e;
        ASSERT_NE(editor, nullptr) << c.what;
        editor->setText("roof");

        c.refresh(*page);
        EXPECT_EQ(grid->IsEditing(), c.editSurvives) << c.what;
        if (c.editSurvives) {
            EXPECT_EQ(editor->text(), "roof") << c.what;
            EXPECT_TRUE(sent_.empty()) << c.what;
            // The edit is ended by hand when it survived the refresh.
            grid->CommitEdit();
        }
        page->JoinRenameWorker();
        ASSERT_EQ(sent_.size(), 1u) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent_[0].payload.data()), 4), "roof");
        // Byte 32 carries the length of "roof", 4.
        EXPECT_EQ(sent_[0].payload[32], 4) << c.what;
        // The refresh that waited runs after the edit, and sends nothing more.
        QApplication::processEvents();
        EXPECT_FALSE(grid->IsEditing()) << c.what;
        EXPECT_EQ(grid->GetRowCount(), 1) << c.what;
        // Joined again so a second rename, had one started, would show up in sent_.
        page->JoinRenameWorker();
        EXPECT_EQ(sent_.size(), 1u) << c.what;
    }
}

TEST_F(RenameTest, SameTextSendsNothingEmptyRestoresLongIsCut) {
    auto page = PageWithType(1);
    // The unchanged name sends nothing; the empty name then puts "old" back and sends nothing
    // either.
    Rename(*page, "old");
    Rename(*page, "");
    EXPECT_EQ(page->Grid()->GetItemText(1, CStatusDlg::COL_NAME), "old");
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(warnings_.empty());

    // Ten Chinese characters are 30 bytes; an eleventh would be refused by the rule, so the
    // cut only matters for names the rule lets through at exactly the budget.
    const QString ten = QString(10, QChar(0x4E2D));
    Rename(*page, ten);
    ASSERT_EQ(sent_.size(), 1u);
    // Byte 32 is the UTF-8 byte count, 30, not the 10 characters.
    EXPECT_EQ(sent_[0].payload[32], 30);  // UTF-8 on the wire
    EXPECT_EQ(page->Grid()->GetItemText(1, CStatusDlg::COL_NAME), ten);

    // Pending rows cannot be edited.
    Pending(1);
    page->RefreshPage();
    page->Grid()->ClickCell(2, CStatusDlg::COL_NAME);
    EXPECT_FALSE(page->Grid()->IsEditing());
}

// ---- Reboot and Restore ----

TEST_F(PagesTest, CommandGoesToLinkedAccessPointFirstAndTheRest200msLater) {
    // Device 1 is an access point with station 2 linked to its radio; device 3 stands alone.
    ap_info_stu ap = MakeRecord(MacText(1), "10.0.0.1", "ap");
    // Setting bytes 0 and 5 gives the access point a radio MAC; the station's bridge_mac equals it
    // and its work_mode is 2, which links the two.
    ap.ssid_mac[0] = 0x06;
    ap.ssid_mac[5] = 0x01;
    ap_info_stu sta = MakeRecord(MacText(2), "10.0.0.2", "sta");
    sta.work_mode = 2;
    std::memcpy(sta.bridge_mac, ap.ssid_mac, 6);
    ap_info_stu lone = MakeRecord(MacText(3), "10.0.0.3", "lone");
    for (const ap_info_stu* r : {&ap, &sta, &lone}) ASSERT_TRUE(store_->UpdateApInfo(*r));

    auto page = Make<CRebootDlg>();
    page->RefreshPage();
    page->Grid()->ClickCell(0, 0);  // all three, rows by address descending: 3, 2, 1
    int statusPolls = 0;
    // Runs inside the wait: the status timer is checked while waiting, the worker is joined so all
    // sends are done, and one poll picks up status 2 for the station.
    duringWait_ = [&] {
        EXPECT_TRUE(page->StatusTimer().isActive());
        page->JoinCommandWorker();
        ASSERT_TRUE(store_->SetApStatus(MacText(2), 2));
        page->OnTimer(CDeviceCommandDlg::TIMER_STATUS);
        ++statusPolls;
    };
    page->ActionButton()->click();

    ASSERT_EQ(confirms_, std::vector<QString>{"Are you sure you want to restart?"});
    ASSERT_EQ(waits_.size(), 1u);
    // Reboot waits 60 s with rediscovery over 3 rounds.
    EXPECT_EQ(waits_[0], (std::array<int, 3>{60, 1, 3}));
    ASSERT_EQ(statusPolls, 1);
    ASSERT_EQ(sent_.size(), 3u);
    // The access point goes first, then the rest in row order: 3, then 2.
    EXPECT_EQ(sent_[0].mac, MacText(1));
    EXPECT_EQ(sent_[1].mac, MacText(3));
    EXPECT_EQ(sent_[2].mac, MacText(2));
    for (const Sent& s : sent_) {
        EXPECT_EQ(s.type, VALTO_APRebootRequest);
        EXPECT_TRUE(s.payload.empty());
        EXPECT_TRUE(s.retransmit);
    }
    // At least 195 ms between the first pass and the rest, giving 5 ms of slack on the 200 ms
    // pause.
    EXPECT_GE(sent_[1].at - sent_[0].at, std::chrono::milliseconds(195));

    // The polled status shows in the status column, in the online colour.
    const int staRow = 2;
    ASSERT_EQ(page->Grid()->GetItemText(staRow, CRebootDlg::COL_MAC),
              QString::fromStdString(MacText(2)));
    EXPECT_EQ(page->Grid()->GetItemText(staRow, CRebootDlg::COL_STATUS),
              QString::fromStdString(GetStatusText(2)));
    EXPECT_EQ(page->Grid()->GetItemFgColour(staRow, CRebootDlg::COL_STATUS),
              ToQColor(theApp.m_settings.TextOnlineColor));
    // After the wait: polling stopped, one broadcast, a refresh a second later.
    EXPECT_FALSE(page->StatusTimer().isActive());
    // After the wait comes one broadcast, and a refresh follows on a 1000 ms timer.
    EXPECT_EQ(broadcasts_, 1);
    EXPECT_TRUE(page->RefreshTimer().isActive());
    EXPECT_EQ(page->RefreshTimer().interval(), 1000);
}

TEST_F(PagesTest, NoSelectionWarnsAndCancelSendsNothing) {
    Store(2);
    auto page = Make<CRestoreDlg>();
    page->RefreshPage();
    // With nothing ticked the action warns and asks no confirmation.
    page->ActionButton()->click();
    EXPECT_EQ(warnings_, std::vector<QString>{"Please select the devices!"});
    EXPECT_TRUE(confirms_.empty());

    confirmAnswer_ = false;
    // Ticks row 1, so the next click reaches the confirmation.
    page->Grid()->ClickCell(1, 0);
    page->ActionButton()->click();
    EXPECT_EQ(confirms_, std::vector<QString>{"Are you sure you want to reset?"});
    // A declined confirmation runs no wait and sends nothing.
    EXPECT_TRUE(waits_.empty());
    // Joined so a send, had one been started, would be in sent_ before the check.
    page->JoinCommandWorker();
    EXPECT_TRUE(sent_.empty());

    confirmAnswer_ = true;
    page->ActionButton()->click();
    page->JoinCommandWorker();
    ASSERT_EQ(waits_.size(), 1u);
    // Restore waits over 5 rounds, against 3 for reboot.
    EXPECT_EQ(waits_[0][2], 5);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].type, VALTO_APRestoreRequest);
}

TEST_F(PagesTest, HeaderClicksThatDoNotSortLeaveTheMarker) {
    Store(3);
    auto status = Make<CStatusDlg>();
    auto management = Make<CManagementDlg>();
    auto reboot = Make<CRebootDlg>();
    auto restore = Make<CRestoreDlg>();
    const struct {
        CListPageDlg* page;
        std::vector<int> columns;
    } cases[] = {
        {status.get(), {CStatusDlg::COL_CHECK, CStatusDlg::COL_SERIAL, CStatusDlg::COL_OPERATE}},
        {management.get(), {CManagementDlg::COL_SERIAL, CManagementDlg::COL_OPERATE}},
        {reboot.get(), {0, 1, reboot->ColumnOf(CListPageDlg::Field::Status)}},
        {restore.get(), {0, 1, restore->ColumnOf(CListPageDlg::Field::Status)}},
    };
    for (const auto& c : cases) {
        c.page->RefreshPage();
        CGridCtrl* grid = c.page->Grid();
        QHeaderView* header = grid->horizontalHeader();
        const int ip = c.page->ColumnOf(CListPageDlg::Field::Ip);
        // Every page starts sorted by IP, largest first.
        ASSERT_EQ(grid->SortMarkerColumn(), ip);
        ASSERT_FALSE(grid->SortMarkerAscending());
        for (int col : c.columns) {
            // A real mouse click on the header section, as the view sees it.
            const QPoint at(header->sectionViewportPosition(col) + 5, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            // The page id and column go into the failure message.
            EXPECT_EQ(grid->SortMarkerColumn(), ip) << c.page->PageId() << " column " << col;
            EXPECT_FALSE(grid->SortMarkerAscending()) << c.page->PageId() << " column " << col;
        }
        // A sorting column still moves it.
        const int mac = c.page->ColumnOf(CListPageDlg::Field::Mac);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(mac) + 5, header->height() / 2));
        // A sorting column moves the marker and starts ascending.
        EXPECT_EQ(grid->SortMarkerColumn(), mac) << c.page->PageId();
        EXPECT_TRUE(grid->SortMarkerAscending()) << c.page->PageId();
    }
}

TEST_F(PagesTest, RestorePowerSortsAndStatusHeaderDoesNot) {
    Store(10);
    auto page = Make<CRestoreDlg>();
    page->RefreshPage();
    // Ten devices have power values 0..9, so an ascending sort by column 10 puts "0" first.
    page->Grid()->ClickCell(0, 10);
    EXPECT_EQ(page->SortColumn(), 10);
    EXPECT_EQ(page->Grid()->GetItemText(1, 10), "0");
    page->Grid()->ClickCell(0, CRestoreDlg::COL_STATUS);
    // The status header leaves the sort column at 10.
    EXPECT_EQ(page->SortColumn(), 10);
}

TEST_F(PagesTest, NewCommandWorkerStopsTheOlderOneAndDestructionJoins) {
    // A worker paused between its passes ends at once when stopped: the second pass never runs.
    Store(1);
    std::atomic<int> sends{0};
    // A copy of the services with a counting sender, used only by the worker below.
    PageServices s = services_;
    s.SendPacketMutilcast = [&](const std::string&, uint16_t, const uint8_t*, int,
                                const std::string&, bool) {
        ++sends;
        return true;
    };
    const auto start = Clock::now();
    {
        CPageWorker worker;
        worker.Start([&](std::stop_token stop) {
            // A lone device goes out in the later pass, after the 200 ms pause.
            CDeviceCommandDlg::SendCommands(stop, {MakeSelectEntry("10.0.0.1", MacText(0), 1)},
                                            VALTO_APRebootRequest, s);
        });
        worker.Start([](std::stop_token) {});  // stops and joins the first
    }
    // Stopped during the pause, the worker sent nothing.
    EXPECT_EQ(sends.load(), 0);
    // Well under 200 ms, so the pause was cut short rather than run out.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(150));
}

}  // namespace

TEST(PageFactoryTest, ContainerGetsTheRealListPages) {
    uitest::UseShippedLook();
    // Each page is made with no parent and owned by its unique_ptr.
    std::unique_ptr<CPageDlg> status(CreateContainerPage(IDD_STATUS_PAGE, nullptr));
    std::unique_ptr<CPageDlg> management(CreateContainerPage(IDD_MANAGEMENT_PAGE, nullptr));
    std::unique_ptr<CPageDlg> reboot(CreateContainerPage(IDD_REBOOT_PAGE, nullptr));
    std::unique_ptr<CPageDlg> restore(CreateContainerPage(IDD_RESTORE_PAGE, nullptr));
    EXPECT_NE(dynamic_cast<CStatusDlg*>(status.get()), nullptr);
    EXPECT_NE(dynamic_cast<CManagementDlg*>(management.get()), nullptr);
    EXPECT_NE(dynamic_cast<CRebootDlg*>(reboot.get()), nullptr);
    EXPECT_NE(dynamic_cast<CRestoreDlg*>(restore.get()), nullptr);
    // The pages report the id they were created for.
    EXPECT_EQ(reboot->PageId(), IDD_REBOOT_PAGE);
    EXPECT_EQ(restore->PageId(), IDD_RESTORE_PAGE);
}
