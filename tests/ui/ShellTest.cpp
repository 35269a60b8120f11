// The main window, the navigation panel and the page container.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "app/Language.h"
#include "platform/ProgramFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/PageTurn.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationDlg.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/CMenuDlg.h"
#include "ui/pages/CManagementDlg.h"
#include "ui/pages/PageIds.h"

namespace {

// A page that counts what the container asks of it.
class CountingPage : public CPageDlg {
  public:
    CountingPage(QWidget* parent, int id) : CPageDlg(parent, id) {}
    // Counts every refresh the container asks for, so a test can tell the deferred refresh from an
    // immediate one and can see repeated refreshes of the same page.
    void RefreshPage() override { ++refreshes; }
    // Keeps each page-turn value in arrival order; an empty list means the container never passed
    // a turn to this page.
    void OnPageTurn(int value) override { turns.push_back(value); }
    int refreshes = 0;
    std::vector<int> turns;
};

// Builds a navigation panel and a page container on one host widget, with a factory that makes a
// CountingPage for every id, so no real page logic runs.
class ContainerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        host.resize(1100, 700);
        menu = new CMenuDlg(&host);
        // The container calls this factory with the page id and itself as parent only when a page
        // is first needed, which is what PageMade reports later.
        container = new CChildDlg(&host, [](int id, QWidget* parent) -> CPageDlg* {
            return new CountingPage(parent, id);
        });
        // Wired before any test clicks, so a menu click reaches this container.
        menu->SetContainer(container);
        // Placed right of the menu at the same vertical offset the main window uses, as the layout
        // test checks on Container()->pos().
        container->move(menu->width(), 86);
    }
    // The cast holds only because the factory makes nothing but CountingPage; Page(id) also makes
    // a page that does not exist yet, so calling it has a side effect.
    CountingPage* Page(int id) { return static_cast<CountingPage*>(container->Page(id)); }
    int Refreshes(int id) { return Page(id)->refreshes; }
    // Lets the 100 ms page refresh run out.
    void LetPageRefreshRun() {
        // Waits up to one second for the single-shot refresh timer to stop; if it is still active
        // the test fails here instead of reading a stale count.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !container->PageRefreshTimer().isActive(); }, 1000));
    }

    // Owns the menu and the container through Qt parenting, so the raw pointers below are never
    // deleted by hand.
    QWidget host;
    CMenuDlg* menu = nullptr;
    CChildDlg* container = nullptr;
};

TEST_F(ContainerTest, StartsOnTheStatusPageAndRefreshesItOnce) {
    // Checked before any event loop runs: the Status page is current and the container has already
    // registered itself in theApp.
    EXPECT_EQ(container->CurrentPageId(), IDD_STATUS_PAGE);
    EXPECT_EQ(theApp.m_hChildWnd.data(), container);
    for (int id : kPageIdsByIndex)
        EXPECT_EQ(Page(id)->isVisibleTo(container), id == IDD_STATUS_PAGE);
    EXPECT_EQ(Refreshes(IDD_STATUS_PAGE), 0);  // not at once, 100 ms later
    LetPageRefreshRun();
    EXPECT_EQ(Refreshes(IDD_STATUS_PAGE), 1);
    // The repeating auto-refresh timer is already running at 30000 ms by the time the first
    // deferred refresh has run.
    EXPECT_TRUE(container->AutoRefreshTimer().isActive());
    EXPECT_EQ(container->AutoRefreshTimer().interval(), 30000);
}

// Pages are made on demand: Page(id) makes and sizes a page without showing it, ShowPage makes and
// shows one, and MakeRemainingPages fills in the rest without changing which page is shown.
TEST_F(ContainerTest, OnlyTheStatusPageIsMadeAtOnceAndAnyOtherWhenFirstAskedFor) {
    for (int id : kPageIdsByIndex) EXPECT_EQ(container->PageMade(id), id == IDD_STATUS_PAGE);
    CountingPage* management = Page(IDD_MANAGEMENT_PAGE);
    ASSERT_NE(management, nullptr);
    EXPECT_TRUE(container->PageMade(IDD_MANAGEMENT_PAGE));
    EXPECT_EQ(management->parentWidget(), container);
    EXPECT_FALSE(management->isVisibleTo(container));  // made, but Status stays the one shown
    EXPECT_EQ(management->size(), Page(IDD_STATUS_PAGE)->size());
    EXPECT_EQ(Page(IDD_MANAGEMENT_PAGE), management);  // made once
    // Id 0 is not in kPageIdsByIndex, so nothing is made and null comes back.
    EXPECT_EQ(container->Page(0), nullptr);

    // Shown before it was made: made there and then, and shown.
    container->ShowPage(IDD_BRIDGE_PAGE);
    ASSERT_TRUE(container->PageMade(IDD_BRIDGE_PAGE));
    EXPECT_TRUE(Page(IDD_BRIDGE_PAGE)->isVisibleTo(container));
    EXPECT_FALSE(Page(IDD_STATUS_PAGE)->isVisibleTo(container));

    // Both pages made so far must survive this untouched, as the final identity check on the
    // management page confirms.
    container->MakeRemainingPages();
    for (int id : kPageIdsByIndex) {
        EXPECT_TRUE(container->PageMade(id));
        EXPECT_EQ(Page(id)->isVisibleTo(container), id == IDD_BRIDGE_PAGE) << id;
    }
    EXPECT_EQ(Page(IDD_MANAGEMENT_PAGE), management);
}

// A click switches the page and the selection at once but defers the refresh; clicking the button
// of the page already shown still schedules one more refresh.
TEST_F(ContainerTest, NavigationShowsThePageAndRefreshesItOnceAlsoWhenChosenAgain) {
    LetPageRefreshRun();
    QTest::mouseClick(menu->Button(2), Qt::LeftButton);  // "Device management"
    EXPECT_EQ(container->CurrentPageId(), IDD_MANAGEMENT_PAGE);
    for (int id : kPageIdsByIndex)
        EXPECT_EQ(Page(id)->isVisibleTo(container), id == IDD_MANAGEMENT_PAGE);
    // Exactly one of the nine buttons is selected, the one just clicked.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(menu->Button(i)->IsSelected(), i == 2);
    EXPECT_EQ(Refreshes(IDD_MANAGEMENT_PAGE), 0);
    LetPageRefreshRun();
    EXPECT_EQ(Refreshes(IDD_MANAGEMENT_PAGE), 1);

    // Choosing the current page again takes its count from 1 to 2 while Status stays at 1, so only
    // the page on show is refreshed.
    QTest::mouseClick(menu->Button(2), Qt::LeftButton);
    LetPageRefreshRun();
    EXPECT_EQ(Refreshes(IDD_MANAGEMENT_PAGE), 2);
    EXPECT_EQ(Refreshes(IDD_STATUS_PAGE), 1);

    // Each button shows its own page (Upgrade and Restore swap places in the array; the Device
    // map comes second).
    const int expected[9] = {133, 156, 134, 135, 136, 137, 138, 155, 139};
    // Button i must show page expected[i]; for example button 1 shows 156 and button 7 shows 155,
    // so button order does not follow the ids.
    for (int i = 0; i < 9; ++i) {
        QTest::mouseClick(menu->Button(i), Qt::LeftButton);
        EXPECT_EQ(container->CurrentPageId(), expected[i]);
        EXPECT_TRUE(Page(expected[i])->isVisibleTo(container));
    }
}

// The timer handler is called directly so the 30 s interval need not pass; each case first shows
// its page and lets that page's deferred refresh finish, so only the timer's refresh is counted.
TEST_F(ContainerTest, AutomaticRefreshSkipsRebootRestoreUpgradeAndAClearedFlag) {
    LetPageRefreshRun();
    const struct {
        int page;
        bool refreshed;
    } cases[] = {{133, true},  {134, true},  {135, true}, {136, false},
                 {137, false}, {138, false}, {156, true}, {155, false}};
    for (const auto& c : cases) {
        container->ShowPage(c.page);
        LetPageRefreshRun();
        const int before = Refreshes(c.page);
        // By the table, this refreshes pages 133, 134, 135 and 156 and leaves 136, 137, 138 and
        // 155 alone.
        container->OnTimer(CChildDlg::TIMER_AUTO_REFRESH);
        EXPECT_EQ(Refreshes(c.page) - before, c.refreshed ? 1 : 0) << "page " << c.page;
    }

    container->ShowPage(IDD_STATUS_PAGE);
    LetPageRefreshRun();
    // Clearing the flag silences only the timer path; choosing a page from the menu below still
    // refreshes.
    container->SetAutoRefresh(false);
    const int before = Refreshes(IDD_STATUS_PAGE);
    container->OnTimer(CChildDlg::TIMER_AUTO_REFRESH);
    EXPECT_EQ(Refreshes(IDD_STATUS_PAGE), before);
    // Choosing a page still refreshes it.
    QTest::mouseClick(menu->Button(0), Qt::LeftButton);
    LetPageRefreshRun();
    EXPECT_EQ(Refreshes(IDD_STATUS_PAGE), before + 1);
}

// Each list page gets the value id - 130 (page 133 gets 3), so every record shows it received its
// own value once and nothing meant for another page.
TEST_F(ContainerTest, PageTurnReachesListPagesOnly) {
    for (int id : {133, 134, 135, 136, 137, 138}) SendPageTurn(container, id, id - 130);
    for (int id : {133, 134, 135, 136, 137, 138})
        EXPECT_EQ(Page(id)->turns, std::vector<int>{id - 130});
    // Pages 139, 155 and 156 must ignore turns; ids 140 and 0 are sent as well, and the test only
    // needs those sends not to fail.
    for (int id : {139, 155, 156, 140, 0}) SendPageTurn(container, id, 2);
    EXPECT_TRUE(Page(139)->turns.empty());
    EXPECT_TRUE(Page(155)->turns.empty());
    EXPECT_TRUE(Page(156)->turns.empty());
    // The two pages without lists are never refreshed either.
    container->ShowPage(IDD_SYSTEM_TOOL_PAGE);
    LetPageRefreshRun();
    container->OnTimer(CChildDlg::TIMER_AUTO_REFRESH);
    // Count stays 0 after the earlier ShowPage as well, not only after the timer call.
    EXPECT_EQ(Refreshes(IDD_SYSTEM_TOOL_PAGE), 0);
}

// The version label shows theApp.m_strVersion in the settings' number colour, and buttons carry a
// pressed-state picture.
TEST_F(ContainerTest, NavigationButtonsAreCentredWithTheVersionBelow) {
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(menu->Button(i)->Alignment(), CTButtonPicture::kAlignCenter);
    EXPECT_EQ(menu->VersionLabel()->text().toStdString(), theApp.m_strVersion);
    EXPECT_EQ(menu->VersionLabel()->TextColor(), ToQColor(theApp.m_settings.StaticTextNumberColor));
    EXPECT_FALSE(menu->Button(0)->StateImage(CTButtonPicture::Pressed).isNull());
}

// ---- the main window ----

class MainWindowTest : public ::testing::Test {
  protected:
    // Every main-window test loads the language from the source folder, so TrText below gives the
    // same translations the window used.
    void SetUp() override {
        uitest::UseShippedLook();
        LoadLanguage(uitest::SourceFolder());
    }
};

// One window is checked for size, frameless flag, panel placement, translated tooltips and
// registration of its container in theApp.
TEST_F(MainWindowTest, LayoutButtonsAndTips) {
    CApplicationDlg dlg;
    // The layout's size, wider by what the device lists need; the title buttons keep their
    // distance from the right edge.
    EXPECT_EQ(dlg.size(), QSize(1056 + kPageExtraWidth, 674));
    // The gap from the close button's right edge to the window's right edge stays 1056 minus the
    // dialog-unit rect's right edge, so the extra page width goes in to the left of the title
    // buttons.
    EXPECT_EQ(dlg.width() - dlg.CloseButton()->geometry().right(),
              1056 - DuRect(684, 2, 17, 10).right());
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.MenuPanel()->pos(), QPoint(0, 158));
    EXPECT_EQ(dlg.Container()->pos(), QPoint(dlg.MenuPanel()->width(), 86));
    EXPECT_EQ(dlg.MinButton()->toolTip(), TrText("Min"));
    EXPECT_EQ(dlg.CloseButton()->toolTip(), TrText("Close"));
    EXPECT_EQ(dlg.HelpButton()->toolTip(), TrText("Info"));
    EXPECT_FALSE(dlg.windowIcon().isNull());
    EXPECT_TRUE(dlg.HasBackgroundImage());
    EXPECT_TRUE(dlg.m_bDrag);
    EXPECT_EQ(theApp.m_hChildWnd.data(), dlg.Container());
}

// The window comes up with the Status page alone; the others follow once it has been drawn.
TEST_F(MainWindowTest, RemainingPagesAreMadeOnceTheWindowHasBeenDrawn) {
    CApplicationDlg dlg;
    CChildDlg* container = dlg.Container();
    // Right after construction only the Status page exists.
    for (int id : kPageIdsByIndex) EXPECT_EQ(container->PageMade(id), id == IDD_STATUS_PAGE);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Well before the latest moment the window would have them made anyway.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int id : kPageIdsByIndex)
                if (!container->PageMade(id)) return false;
            return true;
        },
        CApplicationDlg::kRemainingPagesLatestMs / 2));
    EXPECT_EQ(container->CurrentPageId(), IDD_STATUS_PAGE);
    for (int id : kPageIdsByIndex)
        EXPECT_EQ(container->Page(id)->isVisible(), id == IDD_STATUS_PAGE) << id;
    // The Device map finds the Management page, which owns the configuration dialog.
    EXPECT_NE(qobject_cast<CManagementDlg*>(container->Page(IDD_MANAGEMENT_PAGE)), nullptr);
}

// RunModal runs its own loop, so the key presses and the click are queued with a zero-delay single
// shot and run inside it; Escape and Return must leave the dialog open, while the close button
// ends it as Accepted.
TEST_F(MainWindowTest, EnterAndEscapeKeepItOpenAndCloseEndsIt) {
    CApplicationDlg dlg;
    int result = -1;
    QTimer::singleShot(0, &dlg, [&] {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    });
    result = dlg.RunModal();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

// Without a tray, minimising must leave the window visible and minimised instead of hiding it.
TEST_F(MainWindowTest, MinimiseWithoutATrayKeepsTheWindowReachable) {
    CApplicationDlg dlg;
    dlg.show();
    // Fails rather than skips on a desktop that has a tray.
    ASSERT_FALSE(dlg.HasTray()) << "this test expects a desktop without a tray";
    dlg.OnMinimize();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.isMinimized());
}

// The window is hidden first and the tray exit command comes 20 ms later, inside the modal loop;
// RunModal must still return Accepted.
TEST_F(MainWindowTest, TrayExitEndsTheWindowLikeClose) {
    CApplicationDlg dlg;
    QTimer::singleShot(0, &dlg, [&] {
        dlg.hide();  // hidden to the tray: the window keeps running
        QTimer::singleShot(20, &dlg, [&] { dlg.OnCommand(CApplicationDlg::ID_TRAY_EXIT); });
    });
    EXPECT_EQ(dlg.RunModal(), QDialog::Accepted);
}

TEST_F(MainWindowTest, TrayClickOrDoubleClickBringsTheHiddenWindowBack) {
    // Trays that speak StatusNotifierItem report a click as a single activation only.
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        bool shown;
    } cases[] = {
        {QSystemTrayIcon::Trigger, true},
        {QSystemTrayIcon::DoubleClick, true},
        {QSystemTrayIcon::MiddleClick, false},
        {QSystemTrayIcon::Unknown, false},
    };
    // One dialog serves every case; each case shows, minimises and hides it again, so every reason
    // starts from the same hidden state.
    CApplicationDlg dlg;
    for (const auto& c : cases) {
        dlg.show();
        dlg.OnMinimize();
        dlg.hide();  // as minimising does where the desktop has a tray
        ASSERT_FALSE(dlg.isVisible());
        dlg.OnTrayActivated(c.reason);
        EXPECT_EQ(dlg.isVisible(), c.shown) << "reason " << int(c.reason);
        // A window brought back must also be restored from the minimised state.
        if (c.shown) EXPECT_FALSE(dlg.isMinimized()) << "reason " << int(c.reason);
    }
}

// The help menu must hold exactly four actions in this order, each with its command id in data()
// and an icon; the tray menu holds exactly two.
TEST_F(MainWindowTest, HelpMenuHasItsFourTranslatedItemsWithPictures) {
    CApplicationDlg dlg;
    QMenu* menu = dlg.BuildHelpMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    const char* texts[4] = {"Product", "Support", "Contact Us", "Help"};
    const int ids[4] = {32774, 32775, 32779, 57670};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->text(), TrText(texts[i]));
        EXPECT_EQ(actions[i]->data().toInt(), ids[i]);
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
    QMenu* tray = dlg.BuildTrayMenu();
    ASSERT_EQ(tray->actions().size(), 2);
    EXPECT_EQ(tray->actions()[0]->text(), TrText("Show Utility"));
    EXPECT_EQ(tray->actions()[1]->text(), TrText("Exit"));
}

// Sets a program folder, checks that each help id resolves through the language file to the local
// README with a non-empty fragment, then puts the platform folder back.
TEST_F(MainWindowTest, HelpLinksComeFromTheLanguageFile) {
    // The shipped English file points the four links at sections of the README beside the
    // program.
    theApp.m_strProgramFolder = "/opt/merrowin/";
    const char* keys[4] = {"Product_url", "Support_url", "Contact_url", "Help_url"};
    const int ids[4] = {CApplicationDlg::ID_HELP_PRODUCT, CApplicationDlg::ID_HELP_SUPPORT,
                        CApplicationDlg::ID_HELP_CONTACT, CApplicationDlg::ID_HELP_HELP};
    for (int i = 0; i < 4; ++i) {
        const QString link = CApplicationDlg::HelpLink(ids[i]);
        // A link equal to its own key is treated as a missing entry in the language file.
        EXPECT_NE(link, QString::fromLatin1(keys[i])) << "no entry for " << keys[i];
        const QUrl url = CApplicationDlg::HelpUrl(ids[i]);
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        EXPECT_EQ(url.toLocalFile(), "/opt/merrowin/README.md");
        EXPECT_FALSE(url.fragment().isEmpty());
    }
    // The expectations above are EXPECT rather than ASSERT, so this restore is still reached when
    // one of them fails.
    theApp.m_strProgramFolder = platform::GetProgramFolder();
}

}  // namespace
