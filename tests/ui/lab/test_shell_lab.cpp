// The window program itself, started offscreen inside private lab networks from a private
// program folder: SIGTERM ends it through its shutdown (release notices reach the devices and
// data.mdb goes), and a second copy from the same folder in another namespace does not run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "protocol/wire.h"
#include "tools/lab/LabFixture.h"

namespace {

namespace fs = std::filesystem;

// Polls `done` every 50 ms for at most `ms`.
template <class Fn>
bool WaitFor(int ms, Fn done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Waits for a child; its exit code, 128 + signal, or -1 when it has not ended in time.
int WaitExit(pid_t pid, int ms) {
    int result = -1;
    WaitFor(ms, [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    });
    return result;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ShellLab : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lab.ok()) << lab.error();
        // A program folder of its own: the executable alone is enough to run.
        folder = lab.dir() + "/program/";
        fs::create_directories(folder);
        fs::copy_file(MERROWIN_EXE, folder + "merrowin");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // As in a root shell, su or CI: a session without a runtime folder.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = runtime;
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        if (!savedRuntime.empty()) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    }

    pid_t StartWindow(testlab::Lab& where, const std::string& out) {
        return where.Spawn("pc", {folder + "merrowin"}, out);
    }
    bool DatabaseExists() const { return fs::exists(folder + "data.mdb"); }

    // The window searches only on a button press; a discovery broadcast sent from the PC side
    // makes the devices answer to the program's discovery port all the same. True once all
    // `devices` were asked for their configuration.
    bool TakeUpDevices(size_t devices) {
        auto configured = [&] {
            std::set<std::string> macs;
            for (const auto& r : lab.ReadTrace())
                if (r.dir == "rx" && r.type == VALTO_APConfigRequest) macs.insert(r.mac);
            return macs.size() == devices;
        };
        testlab::NetnsScope pc(lab.pcNs());
        if (!pc.ok()) return false;
        testlab::UdpPeer broadcaster;
        broadcaster.AllowBroadcast();
        for (int round = 0; round < 5 && !configured(); ++round) {
            if (!broadcaster.SendTo("198.51.100.255", kDiscoverSendPort,
                                    testlab::PcDatagram(VALTO_APDiscoverRequest, "", false)))
                return false;
            WaitFor(3000, configured);
        }
        return configured();
    }

    // The devices that got a release notice, waiting up to 3 s for `devices` of them.
    size_t Released(size_t devices) {
        std::set<std::string> released;
        WaitFor(3000, [&] {
            for (const auto& r : lab.ReadTrace())
                if (r.dir == "rx" && r.type == VALTO_APReleaseRequest) released.insert(r.mac);
            return released.size() == devices;
        });
        return released.size();
    }

    testlab::Lab lab;
    std::string folder;
    std::string savedRuntime;
};

TEST_F(ShellLab, SigtermEndsTheWindowProgramThroughItsShutdown) {
    constexpr int kDevices = 3;
    ASSERT_TRUE(lab.StartSimulator({"--count", std::to_string(kDevices)}))
        << lab.error() << lab.simulatorOutput();
    const std::string out = lab.dir() + "/merrowin.out";
    const pid_t pid = StartWindow(lab, out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor(30000, [&] { return DatabaseExists(); })) << ReadText(out);

    ASSERT_TRUE(TakeUpDevices(kDevices)) << "the program did not take up the devices\n"
                                         << ReadText(out);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, 30000), 0) << ReadText(out);
    // Nothing about files without a name or a missing runtime folder, from start to end.
    const std::string said = ReadText(out);
    EXPECT_EQ(said.find("QFSFileEngine"), std::string::npos) << said;
    EXPECT_EQ(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
    EXPECT_FALSE(DatabaseExists());
    EXPECT_EQ(Released(kDevices), static_cast<size_t>(kDevices));
}

TEST_F(ShellLab, SecondCopyFromTheSameFolderInAnotherNamespaceDoesNotRun) {
    testlab::Lab other;
    ASSERT_TRUE(other.ok()) << other.error();
    const std::string out1 = lab.dir() + "/first.out", out2 = lab.dir() + "/second.out";
    const pid_t first = StartWindow(lab, out1);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor(30000, [&] { return DatabaseExists(); })) << ReadText(out1);
    struct stat before {};
    ASSERT_EQ(stat((folder + "data.mdb").c_str(), &before), 0);

    // Its own namespace: the per-namespace guard lets it through, the folder's must not.
    const pid_t second = StartWindow(other, out2);
    ASSERT_GT(second, 0);
    const int secondExit = WaitExit(second, 30000);
    if (secondExit < 0) testlab::Lab::Stop(second);
    EXPECT_EQ(secondExit, 0) << "the second copy kept running\n" << ReadText(out2);

    struct stat after {};
    ASSERT_EQ(stat((folder + "data.mdb").c_str(), &after), 0) << "the first copy's data.mdb went";
    EXPECT_EQ(after.st_ino, before.st_ino) << "data.mdb was made anew";
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy ended";

    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(WaitExit(first, 30000), 0) << ReadText(out1);
}

// Logging out or an X server that ends takes the display away under the running window: the
// program ends through the same shutdown as its close button (release notices, data.mdb
// removed), not with a crash.
TEST_F(ShellLab, LosingTheDisplayEndsThroughTheNormalShutdown) {
    constexpr int kDevices = 2;
    ASSERT_TRUE(lab.StartSimulator({"--count", std::to_string(kDevices)}))
        << lab.error() << lab.simulatorOutput();
    const std::string xOut = lab.dir() + "/xvfb.out";
    const pid_t x = lab.Spawn("pc", {"Xvfb", "-displayfd", "1", "-nolisten", "tcp"}, xOut);
    ASSERT_GT(x, 0);
    std::string display;
    WaitFor(10000, [&] {
        display = ReadText(xOut);
        return display.find('\n') != std::string::npos;
    });
    display = display.substr(0, display.find('\n'));
    ASSERT_FALSE(display.empty()) << ReadText(xOut);

    const std::string out = lab.dir() + "/merrowin-x.out";
    const pid_t pid = lab.Spawn(
        "pc", {"/usr/bin/env", "QT_QPA_PLATFORM=xcb", "DISPLAY=:" + display, folder + "merrowin"},
        out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor(30000, [&] { return DatabaseExists(); })) << ReadText(out);
    ASSERT_TRUE(TakeUpDevices(kDevices)) << ReadText(out);

    testlab::Lab::Stop(x, 100);  // the display goes
    const int code = WaitExit(pid, 30000);
    if (code < 0) testlab::Lab::Stop(pid);
    EXPECT_GE(code, 0) << "still running\n" << ReadText(out);
    EXPECT_LT(code, 128) << "ended by a signal\n" << ReadText(out);
    EXPECT_FALSE(DatabaseExists());
    EXPECT_EQ(Released(kDevices), static_cast<size_t>(kDevices)) << ReadText(out);
}

}  // namespace
