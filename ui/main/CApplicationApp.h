#pragma once
// The application object: one for the whole process. Its start-up brings the shell up in a
// fixed order and runs the main window; the main window's loop is the program's life.
//
//   1 log  2 sockets  3-4 the window framework  5 single instance (per network namespace and
//   per program folder)  6 language  7 settings  8 skin  9 COM  10-12 engine (which builds the
//   store), Init, store  13 main window
//
// SIGINT and SIGTERM close the main window as its close button does, and an exit() from inside
// the window's loop (Qt's, when the display goes away) runs the engine's shutdown and removes
// data.mdb before the process ends, so every way of ending the program runs the same shutdown: the engine stops in ExitInstance (its threads end and
// release notices go out) while everything it uses still lives; the store, a process-wide
// singleton, is destroyed at process exit and removes data.mdb then.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/OperateSystemInfo.h"
#include "app/Settings.h"
#include "app/SkinPaths.h"
#include "platform/ExitSignals.h"
#include "platform/FolderLock.h"
#include "platform/InstanceGuard.h"

class AcTransmitManage;
class CSqlManagement;
class CApplicationDlg;
class CChildDlg;
class QApplication;
class QSocketNotifier;

class CApplicationApp {
  public:
    CApplicationApp();
    ~CApplicationApp();
    CApplicationApp(const CApplicationApp&) = delete;
    CApplicationApp& operator=(const CApplicationApp&) = delete;

    // Start-up; false always (there is no loop of the framework's own after the main window).
    bool InitInstance(int& argc, char** argv);
    // Shutdown of what start-up brought up; the exit code.
    int ExitInstance();
    // InitInstance, then ExitInstance.
    int Run(int argc, char** argv);

    // Settings (colours, fonts, engine parameters) and derived fields.
    AppSettings m_settings;
    SkinPaths m_skin;
    int m_nGridRowHeight = 0;
    // The executable's folder with a trailing '/'; every file is found relative to it.
    std::string m_strProgramFolder;
    // "V" and the four-part version.
    std::string m_strVersion;
    // The page container, set when it initialises; pages address the container through it.
    QPointer<QWidget> m_hChildWnd;
    COperateSystemInfo m_osInfo;
    AcTransmitManage* m_pTransmit = nullptr;
    CSqlManagement* m_pSql = nullptr;

    // The single-instance name; a second copy holding it ends silently.
    std::string m_strInstanceName;
    // Steps 10 to 12. Tests replace it so that no engine (and no socket) is started.
    std::function<void(CApplicationApp&)> m_startEngine;

    bool MainWindowShown() const { return m_bMainWindowShown; }
    // The signal that asked the program to end (SIGINT or SIGTERM), 0 when none did.
    int ExitSignal() const { return m_nExitSignal; }
    // True while the main window's loop runs.
    bool InWindowLoop() const { return m_bInWindowLoop; }
    // The engine's shutdown (release notices) and the removal of the store's file, for an end
    // that cannot return through the window loop (the display went away).
    void ShutdownEngineAndStore();

  private:
    bool InitSockets();
    void ReleaseSockets();
    void WatchExitSignals();
    void OnExitSignal();

    std::unique_ptr<QApplication> m_qtApp;
    // Reads the system's font list while the main thread starts the engine and loads pictures.
    std::thread m_fontWarmUp;
    platform::CInstanceGuard m_instance;
    platform::CFolderLock m_folderLock;
    platform::CExitSignals m_exitSignals;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
    CApplicationDlg* m_pMainDlg = nullptr;
    int m_nExitSignal = 0;
    bool m_bSockets = false;
    bool m_bMainWindowShown = false;
    bool m_bInWindowLoop = false;
};

extern CApplicationApp theApp;

// Brings up the engine (whose first use builds the store), initialises it with the
// retransmission settings and stores both pointers in the application object.
void StartEngineAndStore(CApplicationApp& app);

inline QColor ToQColor(ColorRef c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }
