/*
 * Builds the program's frameless main window. It holds the title buttons, the banner texts, an
 * optional tray icon with its menu and device notifier, the menu panel and the page container
 * beside it. RunModal shows the window and runs a private event loop until the dialog finishes, so
 * the application's life is that loop. The help menu, the tray menu and the system menu each store
 * a command id in their actions' data, and every choice goes through OnCommand. Once the window is
 * shown, the pages not yet made are built after the first paint or after a timer.
 */
#include "ui/main/CApplicationDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "platform/Log.h"
#include "store/CSqlManagement.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/SkinImage.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CAboutDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/CDeviceNotifier.h"
#include "ui/main/CMenuDlg.h"

namespace {

// Converts a skin path kept as std::string for the Qt calls.
QString Path(const std::string& p) { return QString::fromStdString(p); }

// Hands over all four state images in the order the skin array keeps them.
void SetImages(CTButtonPicture* button, const ButtonImages& images) {
    button->SetStateImages(Path(images[0]), Path(images[1]), Path(images[2]), Path(images[3]));
}

// Menu bitmaps are drawn on white; white is their transparent colour.
QPixmap MenuBitmap(const std::string& path) {
    // A picture that fails to load comes back null and unmasked; BuildHelpMenu then leaves that
    // entry without an icon.
    QPixmap pixmap = LoadSkinPixmap(Path(path));
    if (!pixmap.isNull()) pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    return pixmap;
}

// The tray tooltip is cut to this many characters with left(); shorter texts stay whole.
constexpr int kTrayTipChars = 127;

// The banner's texts: drawn by the window (the background picture leaves their place free) so
// that they follow the language and stay sharp at any scale.
QLabel* BannerLabel(QWidget* parent, const QString& text, QRect at, int pixels, bool bold,
                    const QColor& colour) {
    auto* label = new QLabel(text, parent);
    // Plain text, so a translation containing markup characters is shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setGeometry(at);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A click on the banner still drags the window.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

CApplicationDlg::CApplicationDlg(QWidget* parent) : CTDialog(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Merrowin"));
    // The window is wider by kPageExtraWidth, and each title button is shifted right by the same
    // amount, so the buttons keep their place at the right edge.
    setFixedSize(DuSize(704, 415) + QSize(kPageExtraWidth, 0));
    m_icon = QIcon(Path(theApp.m_skin.application_icon));

    // Created before the panel and the container, so these buttons are raised again at the end of
    // the constructor.
    m_pMin = new CTButtonPicture(this);
    m_pMin->setObjectName(QStringLiteral("button1002"));
    m_pMin->setGeometry(DuRect(666, 2, 17, 10).translated(kPageExtraWidth, 0));
    m_pClose = new CTButtonPicture(this);
    m_pClose->setObjectName(QStringLiteral("button1000"));
    m_pClose->setGeometry(DuRect(684, 2, 17, 10).translated(kPageExtraWidth, 0));
    m_pHelp = new CTButtonPicture(this);
    m_pHelp->setObjectName(QStringLiteral("button1001"));
    m_pHelp->setGeometry(DuRect(647, 2, 17, 10).translated(kPageExtraWidth, 0));
    connect(m_pMin, &QAbstractButton::clicked, this, &CApplicationDlg::OnMinimize);
    connect(m_pClose, &QAbstractButton::clicked, this, &CApplicationDlg::OnClose);
    connect(m_pHelp, &QAbstractButton::clicked, this, &CApplicationDlg::OnHelp);

    // Initialisation, in order.
    setWindowIcon(m_icon);
    TranslateDialog(this);
    m_bFill = true;
    m_fillColor = ToQColor(theApp.m_settings.ChildBkColor);
    SetBackgroundImage(Path(theApp.m_skin.main_bk));
    m_bDrag = true;
    m_bEscapeCloses = false;  // Escape never ends the program

    // Banner places are given in pixels, not through DuRect.
    m_pTitle = BannerLabel(this, TrText("Merrowin"), QRect(84, 14, 460, 34), 26, true,
                           QColor(0x2F, 0x34, 0x37));
    m_pSubtitle = BannerLabel(this, TrText("Outdoor wireless device manager"),
                              QRect(86, 46, 460, 20), 12, false, QColor(0x6E, 0x6E, 0x6E));

    m_pMin->setToolTip(TrText("Min"));
    m_pClose->setToolTip(TrText("Close"));
    m_pHelp->setToolTip(TrText("Info"));

    SetImages(m_pMin, theApp.m_skin.main_min);
    SetImages(m_pClose, theApp.m_skin.main_close);
    SetImages(m_pHelp, theApp.m_skin.main_help);

    // The index order matches the entries in BuildHelpMenu: product, support, contact, help.
    m_helpBitmaps = {MenuBitmap(theApp.m_skin.help_product), MenuBitmap(theApp.m_skin.help_support),
                     MenuBitmap(theApp.m_skin.help_contact), MenuBitmap(theApp.m_skin.help_help)};

    // Without a tray there is no tray icon, menu or notifier, and OnMinimize minimises instead of
    // hiding.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_pTray = new QSystemTrayIcon(m_icon, this);
        m_pTray->setToolTip(TrText("Merrowin").left(kTrayTipChars));
        connect(m_pTray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { OnTrayActivated(reason); });
        // The tray owns its menu, so that the desktop opens it where it wants it (a tray that
        // speaks StatusNotifierItem draws the menu itself, at its own place).
        m_pTrayMenu = BuildTrayMenu();
        // BuildTrayMenu marks its menus to delete themselves on close; this one is kept by the
        // tray and reused, so the flag is turned off here only.
        m_pTrayMenu->setAttribute(Qt::WA_DeleteOnClose, false);
        m_pTray->setContextMenu(m_pTrayMenu);
        m_pTray->show();
        // The notifier starts only when tray notices are enabled in the settings and the store was
        // opened.
        if (theApp.m_settings.TrayNotify != 0 && theApp.m_pSql != nullptr) {
            CSqlManagement* store = theApp.m_pSql;
            m_pNotifier = new CDeviceNotifier(
                m_pTray,
                [store] {
                    std::vector<ap_info_stu> list;
                    int pages = 0, online = 0;
                    // Only the list is returned; the counts written to pages and online are
                    // discarded.
                    store->QueryApList(1, list, pages, online, 1 << 20, 1, true, "");
                    return list;
                },
                this);
        }
    }

    // Centred on the primary screen's available area; with no primary screen the window stays
    // where Qt placed it.
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    if (!m_pMenuDlg) {
        // The panel sits at the left edge, 158 pixels down; the container is placed at the panel's
        // width, 86 pixels down, so they lie side by side.
        m_pMenuDlg = new CMenuDlg(this);
        m_pMenuDlg->move(0, 158);
        m_pMenuDlg->show();
    }
    if (!m_pChildDlg) {
        m_pChildDlg = new CChildDlg(this);
        m_pChildDlg->move(m_pMenuDlg->width(), 86);
        m_pChildDlg->show();
    }
    // Linked only once both exist, so the panel can switch the pages the container shows.
    m_pMenuDlg->SetContainer(m_pChildDlg);
    // Ctrl+F and F5 act on the page shown, wherever the focus is in the window.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] {
        // When no page exists for the current id, the shortcut does nothing.
        if (CPageDlg* page = m_pChildDlg->Page(m_pChildDlg->CurrentPageId())) page->FocusSearch();
    });
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this,
            [this] { m_pChildDlg->RefreshPage(m_pChildDlg->CurrentPageId()); });

    // The title buttons stay above the panel and the container.
    m_pMin->raise();
    m_pClose->raise();
    m_pHelp->raise();
}

CApplicationDlg::~CApplicationDlg() {
    // Hides the tray icon as the window goes away.
    if (m_pTray) m_pTray->hide();
}

int CApplicationDlg::RunModal() {
    QEventLoop loop;
    // finished is emitted by done(), which OnClose calls, and that ends this loop.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    WRITE_LOG_INFO("main window shown");
    // Whichever comes first, this timer or the first paint, asks the container to build the
    // remaining pages; both paths make the call.
    QTimer::singleShot(kRemainingPagesLatestMs, m_pChildDlg, &CChildDlg::MakeRemainingPages);
    loop.exec();
    return result();
}

void CApplicationDlg::paintEvent(QPaintEvent* event) {
    CTDialog::paintEvent(event);
    // Only the first paint of the window schedules the page building.
    if (m_bDrawn) return;
    m_bDrawn = true;
    // Runs once this first paint of the whole window has reached the screen.
    QTimer::singleShot(0, this, [this] {
        WRITE_LOG_INFO("main window drawn");
        m_pChildDlg->MakeRemainingPages();
    });
}

void CApplicationDlg::OnMinimize() {
    // Hiding is used only while a visible tray icon can bring the window back.
    if (m_pTray && m_pTray->isVisible()) {
        hide();
    } else {
        // No tray to come back from: a plain minimise keeps the window reachable.
        showMinimized();
    }
}

// The close button, the tray's Exit entry and an exit signal all end the window here, with
// Accepted.
void CApplicationDlg::OnClose() { done(QDialog::Accepted); }

QMenu* CApplicationDlg::BuildHelpMenu() {
    auto* menu = new QMenu(this);
    // Deletes itself when closed, so each OnHelp builds a fresh menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const struct {
        int id;
        const char* text;
    } items[4] = {{ID_HELP_PRODUCT, "Product"},
                  {ID_HELP_SUPPORT, "Support"},
                  {ID_HELP_CONTACT, "Contact Us"},
                  {ID_HELP_HELP, "Help"}};
    for (int i = 0; i < 4; ++i) {
        // Source texts are added first; TranslateMenu replaces them, and the action order still
        // matches items and m_helpBitmaps.
        QAction* action = menu->addAction(QString::fromLatin1(items[i].text));
        action->setData(items[i].id);
    }
    TranslateMenu(menu);
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < 4; ++i)
        if (!m_helpBitmaps[i].isNull()) actions[i]->setIcon(QIcon(m_helpBitmaps[i]));
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { OnCommand(action->data().toInt()); });
    return menu;
}

QMenu* CApplicationDlg::BuildTrayMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The ids go into each action's data, and triggered passes them to OnCommand.
    menu->addAction(QStringLiteral("Show Utility"))->setData(ID_TRAY_SHOW);
    menu->addAction(QStringLiteral("Exit"))->setData(ID_TRAY_EXIT);
    TranslateMenu(menu);
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { OnCommand(action->data().toInt()); });
    return menu;
}

void CApplicationDlg::OnHelp() {
    QMenu* menu = BuildHelpMenu();
    raise();
    activateWindow();
    // Opened just below and left of the pointer, offset by (-6, 30).
    menu->popup(QCursor::pos() + QPoint(-6, 30));
}

// Links are translation entries, so each language can give its own; an unknown id gives an empty
// link.
QString CApplicationDlg::HelpLink(int id) {
    switch (id) {
        case ID_HELP_PRODUCT:
            return TrText("Product_url");
        case ID_HELP_SUPPORT:
            return TrText("Support_url");
        case ID_HELP_CONTACT:
            return TrText("Contact_url");
        case ID_HELP_HELP:
            return TrText("Help_url");
        default:
            return QString();
    }
}

// A relative link is read as a file under the program folder, which ends in '/', and keeps its
// fragment: "help/index.html#net" opens index.html in the folder's help subfolder at #net. An
// absolute link is returned as it is.
QUrl CApplicationDlg::HelpUrl(int id) {
    const QString link = HelpLink(id);
    QUrl url(link);
    if (url.isRelative() && !link.isEmpty()) {
        QUrl file =
            QUrl::fromLocalFile(QString::fromStdString(theApp.m_strProgramFolder) + url.path());
        file.setFragment(url.fragment());
        return file;
    }
    return url;
}

void CApplicationDlg::OnCommand(int id) {
    switch (id) {
        case ID_HELP_PRODUCT:
        case ID_HELP_SUPPORT:
        case ID_HELP_CONTACT:
        case ID_HELP_HELP:
            // A link that cannot be opened fails quietly.
            QDesktopServices::openUrl(HelpUrl(id));
            break;
        case ID_TRAY_SHOW:
            ShowFromTray(false);
            break;
        case ID_TRAY_EXIT:
            OnClose();
            break;
        default:
            // Any of the 16 ids from IDM_ABOUTBOX on opens the About box; other ids are ignored.
            if (id >= IDM_ABOUTBOX && id <= IDM_ABOUTBOX + 15) ShowAbout();
            break;
    }
}

void CApplicationDlg::ShowAbout() {
    // Modal: the main window waits until the About box is closed.
    CAboutDlg about(this);
    about.exec();
}

void CApplicationDlg::ShowFromTray(bool toFront) {
    // showNormal brings the window back from hidden or minimised. Only a click on the tray icon
    // also raises and activates it; the menu's Show entry does not.
    showNormal();
    if (toFront) {
        raise();
        activateWindow();
    }
}

void CApplicationDlg::OnTrayActivated(int reason) {
    // StatusNotifierItem trays report a click as one activation and never as a double-click.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        ShowFromTray(true);
    } else if (reason == QSystemTrayIcon::Context) {
        // With the constructor's menu in place the tray opens it itself; a menu is built here only
        // when the tray has none, and it deletes itself when closed.
        if (m_pTray && m_pTray->contextMenu()) return;  // the tray shows its own menu
        QMenu* menu = BuildTrayMenu();
        raise();
        activateWindow();
        menu->popup(QCursor::pos());
    }
}

// The window has no caption, so its system menu (with the About entry) opens from a
// right-click on the background or from Alt+Space.
void CApplicationDlg::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click on a child widget keeps that widget's handling; only the bare background opens
    // the system menu.
    if (childAt(event->pos()) != nullptr && childAt(event->pos()) != this) {
        CTDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("About Merrowin..."))->setData(IDM_ABOUTBOX);
    TranslateMenu(&menu);
    // exec blocks until an entry is chosen; dismissing the menu returns null and runs nothing.
    if (QAction* chosen = menu.exec(event->globalPos())) OnCommand(chosen->data().toInt());
}

void CApplicationDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::AltModifier)) {
        // Alt+Space fakes a keyboard context event at (4, 4), so the system menu opens near the
        // window's top-left corner through the same path as a right-click.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                    mapToGlobal(QPoint(4, 4)));
        contextMenuEvent(&menuEvent);
        return;
    }
    CTDialog::keyPressEvent(event);
}
