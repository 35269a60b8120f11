// The list pages' Export: every device the search keeps (not only the page shown), in the
// list's order, as the command line writes its lists, into a file of the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "actions/DeviceListExport.h"
#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTEdit.h"
#include "ui/pages/CRebootDlg.h"
#include "ui/pages/CStatusDlg.h"

namespace {

using storetest::MacText;

// Opens in binary mode so the CRLF line ends reach Lines unchanged; a file that cannot be opened
// gives empty text, which then fails the size checks that follow.
std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits only on CRLF and keeps text before each separator, so "a\r\nb\r\n" gives {"a", "b"} while
// "a\r\nb" gives just {"a"}: a record counts only if it ends in CRLF, and bare LF lines would
// merge into one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // Each found separator ends a line; from = at + 2 steps past both bytes of "\r\n" before the
    // next search.
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    return out;
}

// Masks with 0777 so only the permission bits are compared (type and setuid bits dropped); a
// failed stat gives 0, so a missing file fails the 0600 checks.
unsigned Mode(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Each test gets a fresh in-memory store, a temporary directory, and services whose save dialog
// and warning box are recorders; setting `chosen` empty stands for the user cancelling the save
// dialog.
class ListExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        // An assertion inside SetUp ends the test before any export runs if the temporary
        // directory could not be made.
        ASSERT_TRUE(dir.isValid());
        services.store = store.get();
        services.Warning = [this](const QString& text) { warnings.push_back(text); };
        // Records the filter argument of each call and returns whatever `chosen` holds at that
        // moment, so every test sets `chosen` before calling ExportList.
        services.ChooseSaveFile = [this](const QString&, const QString& filter, const QString&) {
            filters.push_back(filter);
            return chosen;
        };
        // 40 devices: "dev-1" matches dev-1 and dev-10..19, over two pages of 30.
        for (int i = 0; i < 40; ++i) {
            ap_info_stu r = storetest::MakeRecord(MacText(i), "10.0.0." + std::to_string(i + 1),
                                                  "dev-" + std::to_string(i));
            // Every stored device has status 1, which the JSON check reads back as "Online" with
            // status_code 1.
            r.ap_status = 1;
            // dev-12's name gains a comma, quotes and a leading '=' but still begins with "dev-1",
            // so it stays among the search matches and exercises CSV quoting.
            if (i == 12) storetest::SetText(r.ap_name, r.ap_name_len, "dev-12,\"=cmd\"");
            ASSERT_TRUE(store->UpdateApInfo(r));
        }
    }

    QTemporaryDir dir;
    // Built by a member initializer, before SetUp runs, so SetUp can hand its pointer to the
    // services.
    std::unique_ptr<CSqlManagement> store = storetest::MemoryStore();
    PageServices services;
    QString chosen;
    std::vector<QString> warnings, filters;
};

TEST_F(ListExportTest, WritesEveryFilteredDeviceOfEveryPageInTheListsOrderAsCsvAndJson) {
    CRebootDlg page(nullptr, services);
    page.show();
    // Loads the store into the grid before the search box narrows it; the live search then filters
    // at once.
    page.RefreshPage();
    page.SearchBox()->setText(QStringLiteral("dev-1"));  // dev-1, dev-10..19

    chosen = dir.filePath(QStringLiteral("list.csv"));
    ASSERT_TRUE(page.ExportList(DeviceListFormat::Csv));
    const std::vector<std::string> csv = Lines(ReadAll(chosen));
    // Header plus the 11 matches dev-1 and dev-10..dev-19, even though the grid pages at 30.
    ASSERT_EQ(csv.size(), 12u);
    EXPECT_EQ(csv[0],
              "name,type,ip,mac,mode,ssid,channel,security,power,version,transparent_bridge,tdma,"
              "uptime,status,pending");
    // Descending by address, as the list shows it before any header click.
    EXPECT_EQ(csv[1].substr(0, 7), "dev-19,");
    // The MAC is looked for with a comma on each side so it matches only as a whole field.
    EXPECT_NE(csv[1].find("," + MacText(19) + ","), std::string::npos);
    EXPECT_EQ(csv[11].substr(0, 6), "dev-1,");
    // A device's text is data: quoted, and never a formula.
    EXPECT_NE(ReadAll(chosen).find("\"dev-12,\"\"=cmd\"\"\""), std::string::npos);
    EXPECT_EQ(Mode(chosen), 0600u);

    // JSON over an existing file the operator agreed to replace: its wider mode goes with it.
    chosen = dir.filePath(QStringLiteral("list.json"));
    uitest::WriteFile(chosen, "old");
    // The chmod is asserted so that the later 0600 check cannot pass just because the widening
    // failed.
    ASSERT_EQ(::chmod(chosen.toLocal8Bit().constData(), 0644), 0);
    ASSERT_TRUE(page.ExportList(DeviceListFormat::Json));
    // parse throws on malformed text, which fails the test.
    const auto json = nlohmann::json::parse(ReadAll(chosen));
    ASSERT_EQ(json.size(), 11u);
    EXPECT_EQ(json[0]["name"], "dev-19");
    EXPECT_EQ(json[0]["mac"], MacText(19));
    EXPECT_EQ(json[0]["ip"], "10.0.0.20");
    EXPECT_EQ(json[0]["status"], "Online");
    EXPECT_EQ(json[0]["status_code"], 1);
    // Stored devices export pending as false; the Status page test below shows the true case.
    EXPECT_EQ(json[0]["pending"], false);
    EXPECT_EQ(json[10]["name"], "dev-1");
    EXPECT_EQ(Mode(chosen), 0600u);

    // Without a search: all 40, though a page shows 30.
    page.SearchBox()->clear();
    // The grid itself holds only the first page of 30, while the export below writes all 40
    // devices.
    ASSERT_EQ(page.Grid()->GetRowCount(), 30);
    chosen = dir.filePath(QStringLiteral("all.csv"));
    ASSERT_TRUE(page.ExportList(DeviceListFormat::Csv));
    // 41 lines are the header plus all 40 devices.
    EXPECT_EQ(Lines(ReadAll(chosen)).size(), 41u);
    // One entry per ExportList call, in call order, so each format passes its own filter to the
    // save dialog.
    EXPECT_EQ(filters, (std::vector<QString>{"CSV files (*.csv)", "JSON files (*.json)",
                                             "CSV files (*.csv)"}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ListExportTest, TheStatusPageAddsThePendingDevicesItShows) {
    ap_info_stu pending{};
    std::strcpy(pending.mac, "02:00:00:00:01:01");
    pending.ap_type = 1;
    pending.ap_status = kStatusPending;
    storetest::SetIp(pending.ip, "192.0.2.1");
    // The recorder ignores the limit and filter arguments and always returns the single pending
    // device.
    services.GetPendingManageApList = [&](std::vector<ap_info_stu>& list, int, const char*) {
        list = {pending};
    };
    // The page is never shown here, and the export still includes the pending device.
    CStatusDlg page(nullptr, services);
    page.RefreshPage();
    chosen = dir.filePath(QStringLiteral("status.json"));
    ASSERT_TRUE(page.ExportList(DeviceListFormat::Json));
    const auto json = nlohmann::json::parse(ReadAll(chosen));
    // 40 stored devices plus the one pending device, which comes last at index 40.
    ASSERT_EQ(json.size(), 41u);
    EXPECT_EQ(json[40]["mac"], "02:00:00:00:01:01");
    EXPECT_EQ(json[40]["pending"], true);
    // For the pending device the export writes mode as JSON null.
    EXPECT_TRUE(json[40]["mode"].is_null());
}

TEST_F(ListExportTest, MenuOffersBothFormatsAndCancelOrAFailedWriteLeavesNoFile) {
    CRebootDlg page(nullptr, services);
    page.show();
    // Visibility needs the page shown, which is why show() comes first.
    ASSERT_TRUE(page.ExportButton()->isVisible());
    EXPECT_EQ(page.ExportButton()->text(), "Export");
    page.ExportButton()->click();
    // The menu opens from the click's event handling, so the test polls the event loop until it
    // appears (QTest::qWaitFor's default limit is five seconds).
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.ExportMenu()->isVisible(); }));
    const QList<QAction*> actions = page.ExportMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    // The menu is closed so the actions can then be triggered directly.
    page.ExportMenu()->hide();

    chosen.clear();  // cancelled
    actions[0]->trigger();
    // The save dialog was asked exactly once, and its empty answer wrote nothing.
    EXPECT_EQ(filters.size(), 1u);
    // Hidden entries are listed too, so a leftover temporary or partial file would also fail this
    // check.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The parent directory "missing" does not exist, so the write must fail.
    chosen = dir.filePath(QStringLiteral("missing/list.json"));
    actions[1]->trigger();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith("The file could not be written:"))
        << warnings[0].toStdString();
    // The warning names the path that could not be written.
    EXPECT_TRUE(warnings[0].contains("missing/list.json")) << warnings[0].toStdString();
}

}  // namespace
