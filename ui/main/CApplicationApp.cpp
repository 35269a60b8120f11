#include "ui/main/CApplicationApp.h"

#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/Language.h"
#include "app/ProgramInfo.h"
#include "engine/AcTransmitManage.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "platform/WritableFolders.h"
#include "store/CSqlManagement.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationDlg.h"
#include "ui/main/QtTranslation.h"

CApplicationApp theApp;

namespace {

// Tooltips of the title buttons come up after half a second.
class CShellStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Run by exit(). Qt calls exit() itself from inside the window's loop when the display goes
// away ("The X11 connection broke"): the process would then tear down its objects under the
// running loop and crash. Inside the loop, this does the program's normal shutdown instead (the
// engine's release notices, data.mdb removed) and ends the process with the status asked for,
// before any of that teardown runs.
void EndFromInsideTheLoop(int status, void*) {
    if (!theApp.InWindowLoop()) return;
    WRITE_LOG_ERROR("exit(%d) from inside the window loop (the display is gone?): shutting down",
                    status);
    theApp.ShutdownEngineAndStore();
    WRITE_LOG_INFO("shut down after losing the display");
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

CApplicationApp::CApplicationApp()
    : m_strProgramFolder(platform::GetProgramFolder()),
      m_strVersion(GetVersionText()),
      m_strInstanceName(platform::kProgramInstanceName),
      m_startEngine(StartEngineAndStore) {}

CApplicationApp::~CApplicationApp() {
    // An exit() before ExitInstance (the display lost during start-up) ends up here.
    if (m_fontWarmUp.joinable()) m_fontWarmUp.join();
}

void CApplicationApp::WatchExitSignals() {
    if (!m_exitSignals.Install()) {
        WRITE_LOG_ERROR("exit signals not handled");
        return;
    }
    m_signalNotifier =
        std::make_unique<QSocketNotifier>(m_exitSignals.ReadFd(), QSocketNotifier::Read);
    QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated,
                     [this] { OnExitSignal(); });
}

void CApplicationApp::OnExitSignal() {
    const int sig = m_exitSignals.TakeSignal();
    if (sig == 0) return;
    WRITE_LOG_INFO("signal %d: ending", sig);
    m_nExitSignal = sig;
    // Menus and dialogs run loops of their own inside the main window's; end them first so
    // that the main window's loop can return. Bounded: a widget that refuses to close stays.
    for (int i = 0; i < 16; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget();
                   modal && modal != m_pMainDlg) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        } else {
            break;
        }
    }
    if (m_pMainDlg) m_pMainDlg->OnClose();
}

bool CApplicationApp::InitSockets() {
    // POSIX sockets need no library start-up; the step stays so the order is visible.
    m_bSockets = true;
    return true;
}

void CApplicationApp::ReleaseSockets() { m_bSockets = false; }

bool CApplicationApp::InitInstance(int& argc, char** argv) {
    m_nExitSignal = 0;
    OpenLogFile(platform::WritableLogParent(m_strProgramFolder));

    if (!InitSockets()) {
        WRITE_LOG_ERROR("init socker error");
        return false;
    }

    // The window framework (a test may have made it already).
    if (!QCoreApplication::instance()) {
        m_qtApp = std::make_unique<QApplication>(argc, argv);
        QApplication::setStyle(new CShellStyle);
        // The first text measured would otherwise wait for the whole font list (the font
        // configuration is parsed and every font's entry read); the font database may be used
        // from any thread and makes a later caller wait for what is under way.
        m_fontWarmUp = std::thread([] { QFontDatabase::families(); });
    }
    static const bool exitHooked = on_exit(EndFromInsideTheLoop, nullptr) == 0;
    if (!exitHooked) WRITE_LOG_ERROR("no exit hook: losing the display may end the program hard");
    // The main window hides itself to the tray; only its own end ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    m_instance = platform::CInstanceGuard::TryAcquire(m_strInstanceName);
    if (m_instance.GetState() == platform::CInstanceGuard::State::kAlreadyRunning) {
        return false;  // another copy runs: end silently
    }
    if (!m_instance.IsHeld()) WRITE_LOG_ERROR("single instance guard unavailable");
    // A copy from the same folder in another network namespace would share data.mdb.
    m_folderLock = platform::CFolderLock::TryAcquire(m_strProgramFolder);
    if (m_folderLock.GetState() == platform::CFolderLock::State::kInUse) {
        WRITE_LOG_ERROR("program folder in use by another copy");
        return false;
    }
    if (!m_folderLock.IsHeld()) WRITE_LOG_ERROR("program folder guard unavailable");
    WatchExitSignals();

    LoadLanguage(m_strProgramFolder);
    // Qt's own texts (standard buttons, edit menus) in the language the program shows.
    InstallQtTranslation(GetLanguage().LocaleId(), SystemLocaleName());
    m_settings = ReadSettings(m_strProgramFolder);
    m_nGridRowHeight = m_settings.grid_row_height;
    m_skin = BuildSkinPaths(m_strProgramFolder, GetLanguage().LocaleId());

    if (m_startEngine) m_startEngine(*this);

    // A signal during start-up (a dialog of the store, say) ends the program before its window.
    if (m_nExitSignal == 0) {
        CApplicationDlg dlg;
        m_pMainDlg = &dlg;
        m_bInWindowLoop = true;
        dlg.RunModal();
        m_bInWindowLoop = false;
        m_pMainDlg = nullptr;
    }
    return false;
}

void CApplicationApp::ShutdownEngineAndStore() {
    if (m_pTransmit) {
        m_pTransmit->Shutdown();
        m_pTransmit = nullptr;
    }
    // The store's file goes with it (as at a normal exit, where its destructor removes it).
    if (m_pSql) {
        std::error_code ec;
        std::filesystem::remove(m_pSql->DatabasePath(), ec);
        m_pSql = nullptr;
    }
}

int CApplicationApp::ExitInstance() {
    // The engine's threads use the language, the value tables and the store: stop them (and
    // send the release notices) now, before any of those can go away at process exit.
    if (m_pTransmit) {
        m_pTransmit->Shutdown();
        m_pTransmit = nullptr;
    }
    ReleaseSockets();
    // The process ends next; letting the guards go now also lets a test start the shell again.
    m_signalNotifier.reset();
    m_exitSignals.Uninstall();
    m_folderLock.Release();
    m_instance.Release();
    if (m_fontWarmUp.joinable()) m_fontWarmUp.join();
    m_qtApp.reset();
    return 0;
}

int CApplicationApp::Run(int argc, char** argv) {
    InitInstance(argc, argv);
    return ExitInstance();
}

void StartEngineAndStore(CApplicationApp& app) {
    // The store reports a database it cannot open in a box of its own.
    CSqlManagement::SetMessageSink([](const std::string& message) {
        QMessageBox::warning(nullptr, QString(), QString::fromStdString(message));
    });
    CSqlManagement::SetTranslator(LanguageTranslator());
    // The engine's first use builds the store (so the store outlives the engine at exit).
    app.m_pTransmit = AcTransmitManage::GetInstance();
    // The window opens even when the engine cannot make its sockets; it has logged why.
    app.m_pTransmit->Init(app.m_settings.retransmission_max,
                          app.m_settings.retransmission_interval);
    app.m_pSql = CSqlManagement::GetInstance();
}
