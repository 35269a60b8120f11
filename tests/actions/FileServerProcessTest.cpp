// The file server as the upgrade runs it: the real program on loopback, started directly, known
// to be up from its ready line, serving the chosen folder, and stopped by its process id.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "actions/FileServerProcess.h"
#include "common/OperateFileIni.h"

namespace {

using namespace std::chrono_literals;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fsproc-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The first data block of `name` by a plain TFTP read request on loopback; empty on no answer.
std::string FirstBlock(uint16_t port, const std::string& name) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::string rrq("\0\1", 2);
    rrq += name + '\0' + "octet" + '\0';
    sendto(fd, rrq.data(), rrq.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    std::string out;
    if (poll(&p, 1, 3000) == 1) {
        char buf[600];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n >= 4 && buf[1] == 3) out.assign(buf + 4, size_t(n - 4));
    }
    close(fd);
    return out;
}

FileServerSettings Settings(const TempFolder& work, const std::string& folder) {
    FileServerSettings s;
    s.program = MERROWIN_FILESERVER;
    s.folder = folder;
    s.baseIni = work.Path("FileServer.ini");
    s.runIni = work.Path("run.ini");
    return s;
}

TEST(FileServerProcess, ServesTheFolderUntilStoppedByItsPid) {
    TempFolder work, firmware;
    std::ofstream(firmware.Path("fw.bin")) << "firmware image";
    // The installation's settings give the port and address; the run adds the folder.
    ASSERT_TRUE(COperateFileIni::WriteString(work.Path("FileServer.ini"), "SERVER", "Port", "0"));
    ASSERT_TRUE(COperateFileIni::WriteString(work.Path("FileServer.ini"), "SERVER", "Address",
                                             "127.0.0.1"));

    CFileServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(Settings(work, firmware.path() + "/"), &error)) << error;
    ASSERT_TRUE(server.WaitReady(5000ms, {}, &error)) << error;
    EXPECT_GT(server.Port(), 0);
    const pid_t pid = server.Pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(COperateFileIni::Load(work.Path("run.ini")).Find("SERVER", "Directory"),
              firmware.path() + "/");
    EXPECT_EQ(FirstBlock(server.Port(), "fw.bin"), "firmware image");

    server.Stop();
    EXPECT_FALSE(server.Running());
    EXPECT_TRUE(Gone(pid));  // ended and reaped: no zombie left
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_FALSE(std::filesystem::exists(work.Path("run.ini")));
}

TEST(FileServerProcess, RunSettingsOfProgramsThatDiedAreRemovedAtTheNextStart) {
    TempFolder work;
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string orphan = work.Path("FileServer-run-" + std::to_string(gone) + ".ini");
    const std::string alive = work.Path("FileServer-run-" + std::to_string(getppid()) + ".ini");
    const std::string other = work.Path("FileServer.ini");
    for (const auto& p : {orphan, alive, other}) std::ofstream(p) << "[SERVER]\n";

    FileServerSettings s = Settings(work, work.path());
    s.runIni = work.Path("FileServer-run-" + std::to_string(getpid()) + ".ini");
    s.port = 0;
    s.address = "127.0.0.1";
    CFileServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(s, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(alive));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(s.runIni));
    server.Stop();
    EXPECT_FALSE(std::filesystem::exists(s.runIni));
}

TEST(FileServerProcess, StartFailuresAreReportedWithTheServersOwnWords) {
    TempFolder work;
    FileServerSettings s = Settings(work, work.Path("no-such-folder"));
    s.port = 0;
    s.address = "127.0.0.1";
    CFileServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(s, &error)) << error;
    const pid_t pid = server.Pid();
    EXPECT_FALSE(server.WaitReady(5000ms, {}, &error));
    EXPECT_NE(error.find("ended with status"), std::string::npos) << error;
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_FALSE(server.Running());
    EXPECT_TRUE(Gone(pid));

    s.program = work.Path("missing-program");
    ASSERT_TRUE(server.Start(s, &error));
    EXPECT_FALSE(server.WaitReady(5000ms, {}, &error));
    EXPECT_NE(error.find("status 127"), std::string::npos) << error;
}

TEST(FileServerProcess, AProgramThatNeverGetsReadyIsGivenUpAndKilledByPid) {
    TempFolder work;
    // A stand-in that talks but never says "ready".
    const std::string program = work.Path("never-ready");
    std::ofstream(program) << "#!/bin/sh\nwhile :; do echo starting; sleep 0.05; done\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    FileServerSettings s = Settings(work, work.path());
    s.program = program;
    CFileServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(s, &error)) << error;
    const pid_t pid = server.Pid();
    EXPECT_FALSE(server.WaitReady(300ms, {}, &error));
    EXPECT_NE(error.find("did not report ready"), std::string::npos);

    // A stop request ends the wait early.
    std::stop_source stop;
    std::thread asker([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.WaitReady(60s, stop.get_token(), &error));
    asker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);

    EXPECT_TRUE(server.Running());
    server.Stop(200ms);
    EXPECT_TRUE(Gone(pid));
}

// A local user's server on the same port makes ours fail with "Address already in use": that
// text (on either stream) must never pass for the ready line, nor may a ready line on stderr.
TEST(FileServerProcess, OnlyAWholeReadyLineOnStandardOutputCounts) {
    TempFolder work;
    const struct {
        const char* script;
        bool ready;
        uint16_t port;
    } cases[] = {
        {"echo 'cannot listen on UDP 0.0.0.0:69: Address already in use' >&2; sleep 5", false, 0},
        {"echo 'port 69 already in use'; sleep 5", false, 0},
        {"echo 'ready 6969' >&2; sleep 5", false, 0},
        {"echo 'ready 0'; sleep 5", false, 0},
        {"echo 'ready 6969x'; sleep 5", false, 0},
        {"echo 'ready 99999'; sleep 5", false, 0},
        {"echo ' ready 6969'; sleep 5", false, 0},
        {"printf 'ready 6969'; sleep 5", false, 0},  // no line end yet
        {"echo 'Address already in use' >&2; exit 3", false, 0},
        {"echo starting; echo 'ready 6969'; sleep 5", true, 6969},
        {"echo 'noise' >&2; echo 'ready 1024'; sleep 5", true, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string program = work.Path("stand-in");
        std::filesystem::remove(program);
        std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        FileServerSettings s = Settings(work, work.path());
        s.program = program;
        s.port = 0;  // any port the server reports
        CFileServerProcess server;
        std::string error;
        ASSERT_TRUE(server.Start(s, &error)) << error;
        EXPECT_EQ(server.WaitReady(700ms, {}, &error), c.ready) << error;
        EXPECT_EQ(server.Listening(), c.ready);
        EXPECT_EQ(server.Ready(), c.ready);
        EXPECT_EQ(server.Port(), c.port);
        if (!c.ready) {
            EXPECT_FALSE(error.empty());
        }
        server.Stop(200ms);
    }
}

// The port the settings ask for is the port the ready line must name.
TEST(FileServerProcess, AReadyLineForAnotherPortThanAskedIsRefused) {
    TempFolder work;
    const std::string program = work.Path("stand-in");
    std::ofstream(program) << "#!/bin/sh\necho 'ready 7000'\nsleep 5\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    FileServerSettings s = Settings(work, work.path());
    s.program = program;
    s.port = 6969;
    CFileServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(s, &error)) << error;
    EXPECT_FALSE(server.WaitReady(700ms, {}, &error));
    EXPECT_NE(error.find("7000"), std::string::npos) << error;
    server.Stop(200ms);
}

// The run's settings are made as a new private file and never through a name another user could
// have planted (a link to a file of the operator's).
TEST(FileServerProcess, RunSettingsNeverFollowAPlantedLink) {
    TempFolder work, firmware;
    const std::string victim = work.Path("victim");
    std::ofstream(victim) << "the operator's file";
    FileServerSettings s = Settings(work, firmware.path());
    s.port = 0;
    s.address = "127.0.0.1";
    // Links at the run file's own name and at every temporary name beside it.
    std::filesystem::create_symlink(victim, s.runIni);
    std::filesystem::create_symlink(victim, s.runIni + ".tmp" + std::to_string(getpid()));
    CFileServerProcess server;
    std::string error;
    const bool started = server.Start(s, &error);
    if (started) {
        EXPECT_TRUE(server.WaitReady(5000ms, {}, &error)) << error;
        struct stat st {};
        ASSERT_EQ(lstat(s.runIni.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    server.Stop(1000ms);
    std::ifstream in(victim);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the operator's file");
}

// Under sudo or runuser there is no XDG_RUNTIME_DIR: the run file still goes to the user's
// private folder, never to shared /tmp under a name made of the process id.
TEST(FileServerProcess, RunSettingsOfAnInstalledProgramStayPrivate) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    unsetenv("XDG_RUNTIME_DIR");
    const FileServerSettings s = DefaultFileServerSettings("/usr/lib/merrowin-test-absent/");
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    const std::string folder = s.runIni.substr(0, s.runIni.find_last_of('/'));
    EXPECT_NE(folder, "/tmp") << s.runIni;
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 077, 0u) << folder << " open to others";
}

// The server is to take requests on the adapters facing the devices only.
TEST(FileServerProcess, AddressesFacingTheDevices) {
    auto adapter = [](std::vector<std::pair<const char*, const char*>> addresses) {
        local_adapter_info a{};
        for (const auto& [ip, mask] : addresses) {
            local_address_info& e = a.addresses[a.address_count++];
            std::snprintf(e.ip, sizeof e.ip, "%s", ip);
            std::snprintf(e.mask, sizeof e.mask, "%s", mask);
        }
        return a;
    };
    const std::vector<local_adapter_info> adapters = {
        adapter({{"198.51.100.1", "255.255.255.0"}, {"10.0.0.1", "255.0.0.0"}}),
        adapter({{"203.0.113.1", "255.255.255.0"}}),
        adapter({{"198.51.100.9", "255.255.255.0"}, {"0.0.0.0", "0.0.0.0"}}),
    };
    EXPECT_EQ(AddressesFacing({"198.51.100.20", "10.9.9.9", "198.51.100.21"}, adapters),
              (std::vector<std::string>{"198.51.100.1", "10.0.0.1", "198.51.100.9"}));
    EXPECT_EQ(AddressesFacing({"203.0.113.77"}, adapters),
              (std::vector<std::string>{"203.0.113.1"}));
    EXPECT_TRUE(AddressesFacing({"192.0.2.1", "not an address"}, adapters).empty());
}

}  // namespace
