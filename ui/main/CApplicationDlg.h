#pragma once
// The main window: caption-less and skinned, with the help, minimise and close buttons, the
// navigation panel on the left and the page container. Minimising hides it to the tray icon
// (or, where the desktop has no tray, minimises it normally so it can always come back).

#include <QIcon>
#include <QPixmap>
#include <QUrl>
#include <array>

#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTDialog.h"

class CMenuDlg;
class CChildDlg;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class CDeviceNotifier;

class CApplicationDlg : public CTDialog {
    Q_OBJECT
  public:
    static constexpr int ID_HELP_PRODUCT = 32774;
    static constexpr int ID_HELP_SUPPORT = 32775;
    static constexpr int ID_HELP_CONTACT = 32779;
    static constexpr int ID_HELP_HELP = 57670;
    static constexpr int ID_TRAY_SHOW = 32781;
    static constexpr int ID_TRAY_EXIT = 32782;
    static constexpr int IDM_ABOUTBOX = 16;

    explicit CApplicationDlg(QWidget* parent = nullptr);
    ~CApplicationDlg() override;

    // Shows the window and runs until it ends (close button or the tray's "Exit"); hiding to
    // the tray does not end it.
    int RunModal();
    // The pages not shown first are made once the window has been drawn, or at the latest
    // this long after it was shown (a window the desktop keeps covered is never drawn).
    static constexpr int kRemainingPagesLatestMs = 1000;

    CMenuDlg* MenuPanel() const { return m_pMenuDlg; }
    CChildDlg* Container() const { return m_pChildDlg; }
    CTButtonPicture* CloseButton() const { return m_pClose; }
    CTButtonPicture* MinButton() const { return m_pMin; }
    CTButtonPicture* HelpButton() const { return m_pHelp; }
    QSystemTrayIcon* TrayIcon() const { return m_pTray; }
    // The program's name and what it is, on the banner, in the interface's language.
    QLabel* TitleLabel() const { return m_pTitle; }
    QLabel* SubtitleLabel() const { return m_pSubtitle; }
    bool HasTray() const { return m_pTray != nullptr; }
    // The tray notifications of devices going and coming back; null without them.
    CDeviceNotifier* Notifier() const { return m_pNotifier; }

    void OnMinimize();
    void OnClose();
    void OnHelp();
    // A help menu or tray menu command, by id.
    void OnCommand(int id);
    // The help menu (131) and the tray menu (132), built and translated for showing.
    QMenu* BuildHelpMenu();
    QMenu* BuildTrayMenu();
    // The link a help menu command opens (the language file holds the four links).
    static QString HelpLink(int id);
    // The address opened for it: a link without a scheme names a file in the program folder.
    static QUrl HelpUrl(int id);
    void ShowAbout();
    // The tray icon's activation (QSystemTrayIcon::ActivationReason): a click or double-click
    // brings the window back in front.
    void OnTrayActivated(int reason);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowFromTray(bool toFront);

    CTButtonPicture* m_pMin = nullptr;
    CTButtonPicture* m_pClose = nullptr;
    CTButtonPicture* m_pHelp = nullptr;
    std::array<QPixmap, 4> m_helpBitmaps;
    QIcon m_icon;
    QSystemTrayIcon* m_pTray = nullptr;
    CDeviceNotifier* m_pNotifier = nullptr;  // with a tray, unless Setting.ini turns it off
    QMenu* m_pTrayMenu = nullptr;
    CMenuDlg* m_pMenuDlg = nullptr;
    CChildDlg* m_pChildDlg = nullptr;
    QLabel* m_pTitle = nullptr;
    QLabel* m_pSubtitle = nullptr;
    bool m_bDrawn = false;
};
