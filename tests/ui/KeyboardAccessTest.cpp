// The window from the keyboard and for screen readers: the shortcuts, Escape, the Tab order and
// the accessible names of every page and dialog; and the skin's sharper pictures for scaled
// screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/Language.h"
#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTDialog.h"
#include "ui/controls/CTEdit.h"
#include "ui/controls/KeyboardAccess.h"
#include "ui/controls/SkinImage.h"
#include "ui/dialogs/CCopySettingsDlg.h"
#include "ui/dialogs/CIPSetDlg.h"
#include "ui/dialogs/CTimeRebootDlg.h"
#include "ui/dialogs/CVlanDlg.h"
#include "ui/dialogs/CWirelessSetDlg.h"
#include "ui/dialogs/bridge/CBridgeFinishDlg.h"
#include "ui/dialogs/bridge/CBridgeIPSetDlg.h"
#include "ui/dialogs/bridge/CBridgeSecureDlg.h"
#include "ui/dialogs/bridge/CBridgeWepDlg.h"
#include "ui/main/CAboutDlg.h"
#include "ui/main/CApplicationDlg.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/CWaitDlg.h"
#include "ui/pages/CListPageDlg.h"
#include "ui/pages/CStatusDlg.h"
#include "ui/pages/PageIds.h"

namespace {

// Each test gets its own fixture object, so `store` is a fresh in-memory store every time; SetUp
// puts the shipped look and the language found in the source folder in place before any window is
// built.
class KeyboardAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        LoadLanguage(uitest::SourceFolder());
    }
    // Tests that hand `store.get()` to the global `theApp.m_pSql` would leave it pointing at a
    // store the fixture destroys right after, so the pointer is cleared here.
    void TearDown() override { theApp.m_pSql = nullptr; }

    std::unique_ptr<CSqlManagement> store = storetest::MemoryStore();

    void AddDevice(int n) {
        ASSERT_TRUE(store->UpdateApInfo(storetest::MakeRecord(
            storetest::MacText(n), "10.0.0." + std::to_string(n), "dev" + std::to_string(n))));
    }
    // Key clicks and `focusWidget()` checks depend on the window being active. So this waits until
    // the window system reports it active, and it fails the test if that times out.
    static void Activate(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

// Both list pages are run through the same steps. Ctrl+F and F5 are each sent to a widget that is
// not their target: Ctrl+F goes to the grid, and F5 goes to the search box.
TEST_F(KeyboardAccessTest, CtrlFAndF5ActOnTheShownPageWhereverTheFocusIs) {
    theApp.m_pSql = store.get();
    CApplicationDlg dlg;
    Activate(dlg);
    CChildDlg* container = dlg.Container();
    for (int id : {IDD_STATUS_PAGE, IDD_MANAGEMENT_PAGE}) {
        SCOPED_TRACE(id);
        container->ShowPage(id);
        auto* page = static_cast<CListPageDlg*>(container->Page(id));
        // The row count is read after the page's refresh timer has gone quiet, so a refresh still
        // pending cannot change `before` behind the test's back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !container->PageRefreshTimer().isActive(); }));
        page->Grid()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), page->Grid());

        page->SearchBox()->setText(QStringLiteral("dev"));
        QTest::keyClick(page->Grid(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), page->SearchBox());
        EXPECT_EQ(page->SearchBox()->selectedText(), QStringLiteral("dev"));  // typing replaces
        // The box is emptied so that the reload after F5 shows every row and the count can be
        // compared as before + 1.
        page->SearchBox()->clear();

        const int before = page->Grid()->GetRowCount();
        // `before + 1` gives the new device a number that is not used on the page yet. For
        // example, with 1 row the device gets 10.0.0.2.
        AddDevice(before + 1);
        QTest::keyClick(page->SearchBox(), Qt::Key_F5);
        EXPECT_EQ(page->Grid()->GetRowCount(), before + 1);
    }
}

TEST_F(KeyboardAccessTest, EnterOnARowDoesWhatItsOperateCellDoes) {
    AddDevice(7);
    AddDevice(8);
    PageServices services;
    services.store = store.get();
    std::vector<QString> opened;
    // URLs are recorded instead of being opened, so the test can count how many times Enter acts.
    services.OpenUrl = [&](const QString& url) { opened.push_back(url); };
    CStatusDlg page(nullptr, services);
    Activate(page);
    page.RefreshPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    page.Grid()->setFocus();
    page.Grid()->setCurrentCell(1, CStatusDlg::COL_IP);  // the second row (rows count from 1)
    QTest::keyClick(page.Grid(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    // `GetItemText` counts the header as row 0, so the view's current row 1 is its row 2.
    EXPECT_EQ(opened[0], "http://" + page.Grid()->GetItemText(2, CStatusDlg::COL_IP));
    // Without a current row Enter does nothing.
    page.Grid()->setCurrentCell(-1, -1);
    // Key_Enter is the keypad key; Key_Return, above, is the main one. Both keys are covered.
    QTest::keyClick(page.Grid(), Qt::Key_Enter);
    EXPECT_EQ(opened.size(), 1u);
}

// Return must not accept a plain `CTDialog`, which stays visible. Escape rejects it.
TEST_F(KeyboardAccessTest, EscapeClosesADialogButNeitherAPageNorTheMainWindow) {
    CTDialog dialog;
    Activate(dialog);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // A page passes Escape on to its window and stays as it is.
    CTDialog host;
    // The second argument makes this dialog a page of `host`. Qt parenting gives `host` ownership,
    // so the test does not delete it.
    auto* page = new CTDialog(&host, true);
    Activate(host);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(host.isVisible());
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->result(), 0);

    CApplicationDlg main;
    Activate(main);
    QTest::keyClick(&main, Qt::Key_Escape);
    EXPECT_TRUE(main.isVisible());
}

// Controls made in an order unlike their places: Tab follows the places, and inputs are named
// after the label in front of them (or above them).
TEST_F(KeyboardAccessTest, TabFollowsRowsLeftToRightAndInputsTakeTheirLabels) {
    CTDialog dialog;
    dialog.resize(400, 200);
    // The lambda sets a widget's geometry and hands the widget back, so each control is created
    // and placed in one line.
    auto place = [&](QWidget* w, QRect r) {
        w->setGeometry(r);
        return w;
    };
    QWidget* ok = place(new QCheckBox(QStringLiteral("Enabled"), &dialog), {200, 120, 80, 20});
    QWidget* name = place(new CTEdit(&dialog), {100, 10, 120, 20});
    QWidget* below = place(new QComboBox(&dialog), {10, 80, 120, 20});
    // The control tops are 10 and 12 and their heights overlap, so the two controls count as one
    // row, ordered by x: 100 before 300.
    QWidget* right = place(new CTEdit(&dialog), {300, 12, 80, 18});  // a little lower, same row
    place(new QLabel(QStringLiteral("Device name"), &dialog), {10, 12, 85, 16});
    place(new QLabel(QStringLiteral("Mode"), &dialog), {10, 60, 85, 16});
    place(new QLabel(QStringLiteral("Key"), &dialog), {230, 12, 60, 16});
    auto* picture = new CTButtonPicture(&dialog);
    picture->setGeometry(10, 120, 20, 20);
    picture->setToolTip(QStringLiteral("Close"));
    // An empty slot is enough to give this picture a listener, and that alone keeps it focusable
    // and in the Tab chain.
    QObject::connect(picture, &QAbstractButton::clicked, [] {});
    // Only a picture: nothing listens to it, so Tab passes it by.
    auto* still = new CTButtonPicture(&dialog);
    still->setGeometry(40, 120, 20, 20);
    dialog.show();

    // The expected order goes by row and then by x: name (y 10), right (y 12), below (y 80), then
    // picture (x 10) and ok (x 200), both at y 120.
    const std::vector<QWidget*> expected = {name, right, below, picture, ok};
    EXPECT_EQ(TabChain(&dialog), expected);
    EXPECT_EQ(still->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(AccessibleNameOf(name), QStringLiteral("Device name"));
    EXPECT_EQ(AccessibleNameOf(right), QStringLiteral("Key"));
    EXPECT_EQ(AccessibleNameOf(below), QStringLiteral("Mode"));
    EXPECT_EQ(AccessibleNameOf(picture), QStringLiteral("Close"));
    // A caption is the name; a name given by the program stays.
    picture->setText(QStringLiteral("Save"));
    picture->setAccessibleName(QString());
    EXPECT_EQ(AccessibleNameOf(picture), QStringLiteral("Save"));
    static_cast<QLineEdit*>(name)->setAccessibleName(QStringLiteral("Own"));
    // Naming runs again after the program has set a name itself; the name the program set must
    // survive the second pass.
    NameControlsFromLabels(&dialog);
    EXPECT_EQ(AccessibleNameOf(name), QStringLiteral("Own"));
}

// Every control Tab reaches in every page and dialog has a name, and Tab never jumps back
// up to an earlier row.
// Returns how many controls it looked at.
size_t ExpectNamedAndInReadingOrder(QWidget* root, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<QWidget*> shown;
    for (QWidget* w : TabChain(root)) {
        // Controls hidden relative to `root`, such as those on pages not shown, are neither
        // checked nor counted.
        if (!w->isVisibleTo(root)) continue;
        shown.push_back(w);
        EXPECT_FALSE(AccessibleNameOf(w).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " at "
            << w->mapTo(root, QPoint()).x() << "," << w->mapTo(root, QPoint()).y();
    }
    // A control fails only if its bottom is at or above the top of the one before it. For example,
    // a previous top of 100 and a bottom of 90 fails, while two controls on the same row pass.
    for (size_t i = 1; i < shown.size(); ++i) {
        const QRect a(shown[i - 1]->mapTo(root, QPoint()), shown[i - 1]->size());
        const QRect b(shown[i]->mapTo(root, QPoint()), shown[i]->size());
        EXPECT_GT(b.bottom(), a.top()) << shown[i]->metaObject()->className() << " after "
                                       << shown[i - 1]->metaObject()->className();
    }
    return shown.size();
}

// The pages share one main window, which `ShowPage` switches between. Events are processed after
// each switch so that geometry is current before positions are compared.
TEST_F(KeyboardAccessTest, EveryPageAndDialogNamesEveryControlTabReaches) {
    theApp.m_pSql = store.get();
    AddDevice(1);
    size_t seen = 0;
    {
        CApplicationDlg main;
        main.show();
        for (int id : kPageIdsByIndex) {
            main.Container()->ShowPage(id);
            QApplication::processEvents();
            seen += ExpectNamedAndInReadingOrder(&main, "page " + std::to_string(id));
        }
    }
    // One record feeds every dialog that edits a device.
    ap_info_stu record = storetest::MakeRecord(storetest::MacText(1), "10.0.0.1", "dev1");
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> dialogs = {
        {"about", [] { return new CAboutDlg(nullptr); }},
        {"wait", [] { return new CWaitDlg(15, false, 3); }},
        {"ip", [&] { return new CIPSetDlg(record, nullptr); }},
        {"vlan", [&] { return new CVlanDlg(record, nullptr); }},
        {"reboot", [&] { return new CTimeRebootDlg(record, nullptr); }},
        {"wireless", [&] { return new CWirelessSetDlg(record, nullptr); }},
        {"bridge address", [] { return new CBridgeIPSetDlg(nullptr); }},
        {"bridge security", [] { return new CBridgeSecureDlg(nullptr); }},
        {"bridge wep", [] { return new CBridgeWepDlg(nullptr); }},
        {"bridge finish", [] { return new CBridgeFinishDlg(nullptr); }},
        {"copy settings", [&] { return new CCopySettingsDlg({record}, {record}, {}); }},
        {"restore settings",
         [&] { return new CCopySettingsDlg({record}, FleetBackup{}, "/b/fleet.json", {}); }},
    };
    for (const auto& [name, make] : dialogs) {
        // Each dialog is deleted when the next loop pass begins, before the next one is made.
        std::unique_ptr<QWidget> dialog(make());
        dialog->show();
        QApplication::processEvents();
        seen += ExpectNamedAndInReadingOrder(dialog.get(), name);
    }
    // An empty Tab chain passes every check in the walk, so the total must show that controls were
    // actually reached.
    EXPECT_GT(seen, 50u) << "the walk reached hardly any control";
}

}  // namespace

// ---- pictures on scaled screens ----

namespace {

// `SkinFileFor` returns the @2x twin for any scale above 1 (1.5 and 2.0 here) when that twin
// exists. It returns the file unchanged at scale 1 or when no twin exists, and it returns an empty
// path as empty.
TEST(SkinImageTest, ScaledScreensReadTheTwinWhereThereIsOne) {
    QTemporaryDir dir;
    const QString plain = uitest::WriteImage(dir, "btn.bmp", QSize(10, 4), Qt::red);
    const QString twin = uitest::WriteImage(dir, "btn@2x.bmp", QSize(20, 8), Qt::red);
    const QString alone = uitest::WriteImage(dir, "line.bmp", QSize(10, 1), Qt::red);
    EXPECT_EQ(SkinFileFor(plain, 1.0), plain);
    EXPECT_EQ(SkinFileFor(plain, 2.0), twin);
    EXPECT_EQ(SkinFileFor(plain, 1.5), twin);
    EXPECT_EQ(SkinFileFor(alone, 2.0), alone);
    // Here the dot belongs to the folder, and the file itself has no extension; the path comes
    // back unchanged.
    EXPECT_EQ(SkinFileFor(dir.filePath("a.b/noext"), 2.0), dir.filePath("a.b/noext"));
    EXPECT_EQ(SkinFileFor(QString(), 2.0), QString());
    // Sized pictures take the asked room at this screen's scale.
    const QPixmap sized = LoadSkinPixmap(plain, QSize(50, 16));
    // The pixmap keeps the requested size in logical units, whatever the screen's scale.
    EXPECT_EQ(sized.deviceIndependentSize().toSize(), QSize(50, 16));
    EXPECT_TRUE(LoadSkinPixmap(QString()).isNull());
}

}  // namespace
