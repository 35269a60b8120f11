#pragma once
// The upgrade dialog: the user picks one type among the picked devices and a .bin file; on
// Upgrade the file's folder is served by the file server, the devices of that type are ordered
// to fetch the file and told to flash it, and the dialog follows both phases on its bar before
// it closes itself. The rules and the phases are the shared upgrade action's; this window asks,
// shows, and runs its four timers.

#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "actions/FileServerProcess.h"
#include "actions/FirmwareUpgrade.h"
#include "ui/controls/CTDialog.h"
#include "ui/pages/PageServices.h"
#include "ui/pages/PageWorker.h"

class CTButtonPicture;
class CTPicture;
class CTStatic;
class QComboBox;
class QLineEdit;
class QProgressBar;

class CUpgradeConfigDlg : public CTDialog {
    Q_OBJECT
  public:
    // The pieces of the desktop the dialog uses, replaceable in tests.
    struct Hooks {
        // The file-open dialog with the .bin filter: the chosen path, empty on Cancel.
        std::function<QString(QWidget* parent, const QString& filter)> ChooseFile;
        // The file server settings for serving `folder`.
        std::function<FileServerSettings(const std::string& folder)> ServerSettings;
        // Why the file server cannot listen on its port, as a text for the user; empty when it
        // can. Asked before anything is sent.
        std::function<std::string()> ServerPortProblem;
        // How long the worker waits for the server's ready line before it sends anyway.
        int serverReadyMs = 6000;
    };
    static Hooks DefaultHooks();

    CUpgradeConfigDlg(std::vector<UpgradeTarget> targets, PageServices services, Hooks hooks,
                      QWidget* parent = nullptr);
    ~CUpgradeConfigDlg() override;

    // Where the status timer's statuses go (the page's status column).
    void SetStatusShown(std::function<void(const std::string& mac, int status)> shown) {
        m_statusShown = std::move(shown);
    }

    void OnScan();
    void OnUpgrade();
    void OnClose();

    // --- for the page and tests ---
    QComboBox* TypeList() const { return m_pType; }
    QLineEdit* PathField() const { return m_pPath; }
    CTButtonPicture* ScanButton() const { return m_pScan; }
    CTButtonPicture* UpgradeButton() const { return m_pUpgrade; }
    CTButtonPicture* CloseButton() const { return m_pClose; }
    CTStatic* ProgressCaption() const { return m_pProgressCaption; }
    QProgressBar* Bar() const { return m_pBar; }
    CFirmwareUpgrade* Run() const { return m_run.get(); }
    const CFileServerProcess& Server() const { return m_server; }
    QTimer& Timer(int timerId);
    // Waits for the worker that waits for the server and sends the orders.
    void JoinWorker() { m_worker.Join(); }
    // The server could not be started or did not get ready (empty when it did).
    const QString& ServerProblem() const { return m_serverProblem; }

  protected:
    void done(int result) override;

  private:
    void OnPhaseStarted(CFirmwareUpgrade::Phase phase, int range, const char* caption);
    void OnOrdersSent(const QString& serverProblem);
    void OnEnded(CFirmwareUpgrade::End why);
    void StopEverything();

    std::vector<UpgradeTarget> m_targets;
    PageServices m_services;
    Hooks m_hooks;
    std::unique_ptr<CFirmwareUpgrade> m_run;
    std::array<QTimer, 4> m_timers;
    CFileServerProcess m_server;
    CPageWorker m_worker;
    std::string m_fileName, m_folder;
    QString m_serverProblem;
    std::function<void(const std::string&, int)> m_statusShown;

    CTStatic* m_pTitleBand;
    CTStatic* m_pTitle;
    CTButtonPicture* m_pClose;
    CTStatic* m_pTypeLabel;
    QComboBox* m_pType;
    CTStatic* m_pFileLabel;
    QLineEdit* m_pPath;
    CTButtonPicture* m_pScan;
    CTPicture* m_pLine;
    CTButtonPicture* m_pUpgrade;
    CTStatic* m_pProgressCaption;
    QProgressBar* m_pBar;
};
