// Start-up order, the second copy, and a start with none of the program's files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/FolderLock.h"
#include "platform/InstanceGuard.h"
#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/main/CApplicationDlg.h"
#include "ui/main/CMenuDlg.h"

namespace {

// Each test gets a fresh temporary program folder and a unique instance name, and swaps the engine
// start for a probe that records which settings reached it and whether the window already existed.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        // Static, so the counter keeps growing across tests in one process and every test's
        // instance name differs from every earlier one.
        static int run = 0;
        theApp.m_strProgramFolder = folder;
        theApp.m_strInstanceName =
            "Valto_Corvane-test-" + std::to_string(getpid()) + "-" + std::to_string(++run);
        // Start-up calls this in place of the real engine; it captures the settings and skin
        // values as they stand at that moment.
        theApp.m_startEngine = [this](CApplicationApp& app) {
            ++engineCalls;
            engineSawMax = app.m_settings.retransmission_max;
            engineSawInterval = app.m_settings.retransmission_interval;
            engineSawHelpPicture = app.m_skin.install_help;
            windowBeforeEngine = FindMainWindow() != nullptr;
        };
        // Whether this process already has its log (then start-up cannot open another).
        logAlreadyOpen = WRITE_LOG_INFO(
            "start-up test %s", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Restores the real folder, instance name and engine start, so later tests run against the
    // normal program.
    void TearDown() override {
        theApp.m_strProgramFolder = platform::GetProgramFolder();
        theApp.m_strInstanceName = std::string(platform::kProgramInstanceName);
        theApp.m_startEngine = StartEngineAndStore;
    }

    // Only a visible CApplicationDlg counts, so a window that is built but not yet shown, or
    // already closed, gives null.
    static CApplicationDlg* FindMainWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CApplicationDlg*>(w); dlg && dlg->isVisible()) return dlg;
        return nullptr;
    }

    // Runs start-up; closes the main window as soon as it shows (or does `atWindow` instead)
    // and notes what it showed.
    bool RunStartup(std::function<void(CApplicationDlg*)> atWindow = {}) {
        // Polls every 10 ms from within the event loop that InitInstance runs, since the window
        // opens and closes inside that call.
        QTimer poll;
        int tries = 0;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (++tries > 500) {  // five seconds at most
                poll.stop();
                return;
            }
            CApplicationDlg* dlg = FindMainWindow();
            if (!dlg) return;
            // Stopped before acting, so the window is handled once even if closing it takes
            // further events.
            poll.stop();
            windowShown = true;
            engineCallsAtWindow = engineCalls;
            firstButtonCaption = dlg->MenuPanel()->Button(0)->text();
            if (atWindow) {
                atWindow(dlg);
            } else {
                dlg->OnClose();
            }
        });
        poll.start();
        int argc = 1;
        char name[] = "merrowin";
        char* argv[] = {name, nullptr};
        const bool result = theApp.InitInstance(argc, argv);
        // Stopped here as well for the case where no window showed within the 500 tries.
        poll.stop();
        // Runs after every start-up, including one that ended early, so the engine is shut down
        // each time.
        theApp.ExitInstance();
        return result;
    }

    // True once any .log file exists under Logs in the temporary folder.
    bool LogFileWritten() const {
        return !QDir(dir.filePath("Logs")).entryList({"*.log"}, QDir::Files).isEmpty();
    }

    QTemporaryDir dir;
    std::string folder;
    bool logAlreadyOpen = false;
    int engineCalls = 0;
    int engineSawMax = -1;
    int engineSawInterval = -1;
    std::string engineSawHelpPicture;
    bool windowBeforeEngine = false;
    bool windowShown = false;
    int engineCallsAtWindow = -1;
    QString firstButtonCaption;
};

// An empty folder with no language, skin or settings file must still bring up the window with
// defaults.
TEST_F(StartupTest, WithoutAnyOfItsFilesTheWindowStillOpens) {
    EXPECT_FALSE(RunStartup());  // start-up always ends false
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(engineCalls, 1);
    EXPECT_EQ(engineCallsAtWindow, 1);  // engine and store before the window
    EXPECT_FALSE(windowBeforeEngine);
    EXPECT_EQ(engineSawMax, 3);  // the defaults reach the engine
    EXPECT_EQ(engineSawInterval, 2000);
    EXPECT_EQ(engineSawHelpPicture, folder + "Skin/help_other.jpg");
    EXPECT_EQ(firstButtonCaption, "Device status");  // untranslated
    // Default grid row height when no settings file exists.
    EXPECT_EQ(theApp.m_nGridRowHeight, 48);
    // A log this process opened earlier is kept, so no file would appear in this folder.
    if (!logAlreadyOpen) {
        EXPECT_TRUE(LogFileWritten());
    }
}

// A guard already held under the same instance name makes start-up quit before the engine and the
// window, yet only after its log is open.
TEST_F(StartupTest, SecondCopyEndsSilentlyAfterOpeningItsLog) {
    auto first = platform::CInstanceGuard::TryAcquire(theApp.m_strInstanceName);
    ASSERT_TRUE(first.IsHeld());
    EXPECT_FALSE(RunStartup());
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(engineCalls, 0);
    EXPECT_TRUE(first.IsHeld());  // the running copy is untouched
    if (logAlreadyOpen) GTEST_SKIP() << "this process opened its log earlier";
    EXPECT_TRUE(LogFileWritten());
}

// Writes a language list, a translated first menu caption and a settings file, then sets LANG to a
// Chinese locale so start-up picks that language.
TEST_F(StartupTest, LanguageComesBeforeTheSkinAndSettingsBeforeTheEngine) {
    uitest::WriteFile(dir.filePath("Languages/Language.ini"), "[LCID]\n2052=Chinese\n");
    uitest::WriteFile(dir.filePath("Languages/Chinese.lng"),
                      "[ProgramOutStr]\ndevice status=\xE8\xAE\xBE\xE5\xA4\x87\xE7\x8A\xB6"
                      "\xE6\x80\x81\n");
    uitest::WriteFile(dir.filePath("Setting.ini"),
                      "[Setting]\nretransmission_max=7\nretransmission_interval=1500\n");
    // The three locale variables are saved and put back so later tests see the same environment;
    // LC_ALL and LC_MESSAGES are cleared because either would take precedence over LANG.
    const char* saved[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> before[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = getenv(saved[i])) before[i] = v;
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "zh_CN.UTF-8", 1);

    RunStartup();

    for (int i = 0; i < 3; ++i) {
        if (before[i])
            setenv(saved[i], before[i]->c_str(), 1);
        else
            unsetenv(saved[i]);
    }
    EXPECT_TRUE(windowShown);
    // Values from Setting.ini reach the engine, and the help picture follows the chosen language,
    // so the language was known before the skin was read.
    EXPECT_EQ(engineSawMax, 7);
    EXPECT_EQ(engineSawInterval, 1500);
    EXPECT_EQ(engineSawHelpPicture, folder + "Skin/help_chinese.jpg");
    EXPECT_EQ(firstButtonCaption,
              QString::fromUtf8("\xE8\xAE\xBE\xE5\xA4\x87\xE7\x8A\xB6\xE6\x80\x81"));
}

// An engine over fakes with one tracked device, started in place of the real one.
class StartupWithEngineTest : public StartupTest {
  protected:
    // Swaps the probe for a real engine over a fake sender, fake adapters and fake capture,
    // already tracking one device, so shutdown shows up as the notices it sends.
    void SetUp() override {
        StartupTest::SetUp();
        adapters.adapters.push_back(
            {"pc0", {0x02, 0, 0, 0, 0, 0x01}, {{"198.51.100.1", "255.255.255.0"}}, 7});
        MakeEngine();
        // Lends the prepared engine to the app instead of starting one; the fixture's unique_ptr
        // keeps ownership.
        theApp.m_startEngine = [this](CApplicationApp& app) {
            ++engineCalls;
            app.m_pTransmit = engine.get();
        };
    }

    // A fresh engine (Shutdown runs once per engine) that tracks kMac.
    void MakeEngine() {
        EngineDeps deps;
        deps.store = &store;
        deps.sender = &sender;
        deps.adapters = &adapters;
        deps.capture = &capture;
        engine = std::make_unique<AcTransmitManage>(deps);
        std::vector<local_adapter_info> list;
        engine->GetLocalAdapterList(list);
        engine->ManageDiscoverPacket(
            enginetest::DevicePacket("198.51.100.7", VALTO_APDiscoverRequest, kMac,
                                     WireBytes(enginetest::Brief("V1.0", 5))));
        // Discards what the engine sent while taking on the device, so ReleaseNotices counts only
        // what shutdown sends.
        sender.Take();
    }

    // Release notices the engine has sent so far.
    int ReleaseNotices() {
        // Take empties the sender, so each call counts only notices sent since the previous call.
        int n = 0;
        for (const auto& d : sender.Take())
            if (d.type() == VALTO_APReleaseRequest && d.mac() == kMac) ++n;
        return n;
    }

    static constexpr const char* kMac = "02:4d:57:00:00:07";
    CSqlManagement store{CSqlManagement::kInMemoryDatabase};
    enginetest::FakeSender sender;
    enginetest::FakeAdapters adapters;
    enginetest::FakeCapture capture;
    std::unique_ptr<AcTransmitManage> engine;
};

// Exactly one release notice for the tracked device, and the app's engine pointer is null after
// exit.
TEST_F(StartupWithEngineTest, ShutdownStopsTheEngineBeforeTheProcessEnds) {
    RunStartup();
    ASSERT_TRUE(windowShown);
    // Sent during ExitInstance, while the engine object itself is still alive.
    EXPECT_EQ(ReleaseNotices(), 1);
    EXPECT_EQ(theApp.m_pTransmit, nullptr);
}

TEST_F(StartupWithEngineTest, ExitSignalsEndTheWindowThroughTheNormalShutdown) {
    struct Case {
        const char* what;
        int sig;
        bool dialogOpen;  // a message box's own loop runs when the signal comes
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, false}, Case{"SIGINT", SIGINT, false},
                          Case{"SIGTERM over a dialog", SIGTERM, true}}) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, since the previous case has already shut its engine down.
        MakeEngine();
        windowShown = false;
        bool safetyClosedBox = false;
        RunStartup([&](CApplicationDlg* dlg) {
            // Should the signal not close the window, the test still ends (and fails below).
            QTimer::singleShot(5000, dlg, [dlg] { dlg->OnClose(); });
            // Queued to run once atWindow returns or, in the dialog case, once box.exec is
            // running, so the signal arrives while a nested loop is active.
            QTimer::singleShot(0, [&] { raise(c.sig); });
            if (!c.dialogOpen) return;
            QMessageBox box(QMessageBox::Information, "t", "t");
            // Closes the box after 5 s only if the signal did not; setting safetyClosedBox then
            // fails the test.
            QTimer::singleShot(5000, &box, [&] {
                safetyClosedBox = true;
                box.reject();
            });
            box.exec();
        });
        ASSERT_TRUE(windowShown);
        // The app records which signal ended it.
        EXPECT_EQ(theApp.ExitSignal(), c.sig);
        EXPECT_FALSE(safetyClosedBox) << "the signal did not end the dialog";
        EXPECT_EQ(FindMainWindow(), nullptr);
        EXPECT_EQ(ReleaseNotices(), 1);
    }
}

// A lock held on the same folder stops start-up before the engine and the window, even though the
// instance name is unique to this test.
TEST_F(StartupTest, CopyFromTheSameFolderEndsWithoutEngineOrWindow) {
    // Another copy (in another network namespace, say) holds this program folder.
    auto other = platform::CFolderLock::TryAcquire(folder);
    ASSERT_TRUE(other.IsHeld());
    EXPECT_FALSE(RunStartup());
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(engineCalls, 0);
    EXPECT_TRUE(other.IsHeld());
}

}  // namespace
