// A second, unprivileged local user against the programs of the first, inside private lab
// networks (root only; the user is made for the test and removed again):
//  - runs the capability-carrying window program with a "platform plugin" of their own
//    (QT_QPA_PLATFORM_PLUGIN_PATH, QT_PLUGIN_PATH), file capability and setuid fallback alike:
//    the plugin must find no capability and no way to read frames;
//  - holds the single-instance name (even under the first user's id): the first user's
//    merrowin-cli must still run;
//  - plants links where the file server's run settings used to go: no file of the operator's
//    may be written through them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "actions/FileServerProcess.h"
#include "platform/InstanceGuard.h"
#include "tools/lab/LabFixture.h"
#include "tools/lab/TestUser.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under /tmp that everyone may enter, removed at the end.
class OpenFolder {
  public:
    OpenFolder() {
        char pattern[] = "/tmp/merrowin-second-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
        if (!path_.empty()) chmod(path_.c_str(), 0755);
    }
    ~OpenFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

class SecondUser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "makes a user and sets capabilities: root only";
        ASSERT_TRUE(user.ok()) << "useradd failed";
        ASSERT_TRUE(lab.ok()) << lab.error();
    }
    testlab::TestUser user{"mwsec"};
    testlab::Lab lab;
};

TEST_F(SecondUser, AnInjectedQtPluginRunsWithoutAnyCapability) {
    OpenFolder programs;
    // The program as the package installs it: with its file capability, and setuid root where
    // the file system has none.
    const std::string withCaps = programs / "caps", setuidRoot = programs / "setuid";
    for (const auto& folder : {withCaps, setuidRoot}) {
        fs::create_directories(folder);
        chmod(folder.c_str(), 0755);
        fs::copy_file(MERROWIN_EXE, folder + "/merrowin");
    }
    ASSERT_EQ(std::system(("setcap cap_net_raw+ep '" + withCaps + "/merrowin'").c_str()), 0);
    ASSERT_EQ(chmod((setuidRoot + "/merrowin").c_str(), 04755), 0);

    // The other user's plugin, in the other user's own folder.
    const std::string plugins = user.home() + "/plug";
    fs::create_directories(plugins + "/platforms");
    fs::copy_file(MERROWIN_PROBE_PLUGIN, plugins + "/platforms/libmwprobe.so");
    ASSERT_EQ(std::system(("chown -R " + user.name() + ": '" + plugins + "'").c_str()), 0);

    const std::string uid = std::to_string(user.uid());
    int run = 0;
    for (const auto& folder : {withCaps, setuidRoot}) {
        for (const std::string& how :
             std::vector<std::string>{"QT_QPA_PLATFORM_PLUGIN_PATH=" + plugins + "/platforms",
                                      "QT_PLUGIN_PATH=" + plugins}) {
            SCOPED_TRACE(folder + " with " + how);
            const std::string report = user.home() + "/probe" + std::to_string(run++) + ".txt";
            const std::string out = lab.dir() + "/probe-run" + std::to_string(run) + ".out";
            lab.Run("pc",
                    user.As({"/usr/bin/env", how, "QT_QPA_PLATFORM=mwprobe",
                                     "MW_PROBE_OUT=" + report, folder + "/merrowin"}),
                    out, 30000);
            const std::string text = ReadText(report);
            ASSERT_FALSE(text.empty()) << "the plugin was not loaded\n" << ReadText(out);
            EXPECT_NE(text.find("Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("CapEff:\t0000000000000000"), std::string::npos) << text;
            EXPECT_NE(text.find("CapPrm:\t0000000000000000"), std::string::npos) << text;
            EXPECT_NE(text.find("CapAmb:\t0000000000000000"), std::string::npos) << text;
            EXPECT_NE(text.find("own raw socket: no"), std::string::npos) << text;
            // The socket the program opened before it gave its capability up stays send-only.
            EXPECT_NE(text.find("program's raw socket found"), std::string::npos) << text;
            EXPECT_EQ(text.find("its filter removed: yes"), std::string::npos) << text;
        }
    }
}

TEST_F(SecondUser, HoldingTheInstanceNameDoesNotBlockTheFirstUser) {
    ASSERT_TRUE(lab.StartSimulator({"--count", "3"})) << lab.error() << lab.simulatorOutput();
    // The other user's own merrowin-cli in the same network namespace holds its guard...
    const pid_t theirs =
        lab.Spawn("pc", user.As({MERROWIN_CLI, "watch"}), lab.dir() + "/theirs.out");
    ASSERT_GT(theirs, 0);
    // ... and a process of theirs binds the very name the first user's guard (root's, here)
    // tries first.
    testlab::NameSquatter squatter(
        platform::InstanceGuardAddress(platform::kProgramInstanceName, 0, 0), user.uid(),
        user.gid(), lab.pcNs());
    ASSERT_TRUE(squatter.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // their watch is up

    const std::string out = lab.dir() + "/mine.out";
    const int code = lab.Run("pc", {MERROWIN_CLI, "discover", "--expect", "3", "--seconds", "20"},
                             out, 40000);
    EXPECT_EQ(code, 0) << ReadText(out);
    EXPECT_NE(ReadText(out).find("02:4d:57:00:00:03"), std::string::npos) << ReadText(out);
    testlab::Lab::Stop(theirs);
    EXPECT_EQ(squatter.Stop(), 0);
}

// Under sudo or runuser there is no XDG_RUNTIME_DIR. The other user has planted links at every
// name the operator's run settings could take in /tmp; none may lead to a write.
TEST_F(SecondUser, PlantedLinksInTmpReachNoFileOfTheOperator) {
    OpenFolder work;
    const std::string victim = work / "victim";
    std::ofstream(victim) << "the operator's file";
    fs::create_directories(work / "firmware");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t operatorRun = fork();
    if (operatorRun == 0) {
        char c;
        if (read(go[0], &c, 1) != 1) _exit(20);
        unsetenv("XDG_RUNTIME_DIR");
        FileServerSettings s = DefaultFileServerSettings("/usr/lib/merrowin-second-absent/");
        s.program = MERROWIN_FILESERVER;
        s.folder = work / "firmware";
        s.port = 0;
        s.address = "127.0.0.1";
        CFileServerProcess server;
        std::string error;
        const bool ok = server.Start(s, &error) &&
                        server.WaitReady(std::chrono::milliseconds(5000), {}, &error);
        server.Stop();
        _exit(ok ? 0 : 21);
    }
    ASSERT_GT(operatorRun, 0);
    const std::string pid = std::to_string(operatorRun);
    const std::string base = "/tmp/FileServer-run-" + pid + ".ini";
    for (const std::string& link : {base, base + ".tmp" + pid}) {
        const int planted = std::system(("setpriv --reuid=" + std::to_string(user.uid()) +
                                         " --regid=" + std::to_string(user.gid()) +
                                         " --init-groups ln -s '" + victim + "' '" + link + "'")
                                            .c_str());
        EXPECT_EQ(planted, 0) << link;
    }
    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    waitpid(operatorRun, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadText(victim), "the operator's file");
    std::error_code ec;
    fs::remove(base, ec);
    fs::remove(base + ".tmp" + pid, ec);
    close(go[0]);
    close(go[1]);
}

}  // namespace
