/*
 * Tests the platform privilege helpers on Linux. Each scenario runs as root, and where ids must
 * change it runs inside a forked child so the test program keeps its own ids. KeepOnlyCapability
 * is checked for a setuid-root style start, for plain root and for an ordinary user.
 * ProgramGetsCapability reads file capabilities and setuid bits from a copied program, and
 * ProgramCanListenOn is checked on a low and a high port as user nobody. Every test skips unless
 * the effective user is root.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Privileges.h"

namespace {

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and returns its exit code (the checks below change the ids of
// the process, which a test program must not do to itself).
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so the
    // child ends with nothing but the body's code.
    if (pid == 0) _exit(body());
    int status = 0;
    // -1 stands for a failed fork, a failed wait or a child ended by a signal, so it can never
    // match the 0 a passing body returns.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool CanOpenRawSocket() {
    // A raw socket needs CAP_NET_RAW, so success shows that capability is in effect.
    const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_UDP);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool CanBindLowPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 69 lies below the usual unprivileged port start, so binding needs CAP_NET_BIND_SERVICE
    // unless the network namespace lowers that start.
    a.sin_port = htons(69);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

TEST(Privileges, SetuidRunBecomesTheUserWithOneCapability) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to stand in for a setuid-root start";
    // A setuid-root start: real user nobody, effective and saved user root.
    const int code = InChild([] {
        // Real ids become nobody while the effective and saved ids stay root. Each failing step
        // returns its own code, so the exit code names the check that failed.
        if (setresgid(kNobody, 0, 0) != 0 || setresuid(kNobody, 0, 0) != 0) return 10;
        std::string why;
        if (!platform::KeepOnlyCapability(CAP_NET_RAW, &why)) return 11;
        if (getuid() != kNobody || geteuid() != kNobody || getgid() != kNobody) return 12;
        if (getegid() != kNobody) return 13;
        if (!platform::HasEffectiveCapability(CAP_NET_RAW)) return 14;
        if (platform::HasEffectiveCapability(CAP_NET_BIND_SERVICE)) return 15;
        if (platform::HasEffectiveCapability(CAP_SYS_ADMIN)) return 16;
        if (!CanOpenRawSocket()) return 17;
        // Binding the low port must fail, because only CAP_NET_RAW was kept and
        // CAP_NET_BIND_SERVICE was not.
        if (CanBindLowPort()) return 18;
        // setuid(0) must fail, which shows root cannot be taken back after the call.
        if (setuid(0) == 0) return 19;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(Privileges, OrdinaryAndPlainRootRunsAreLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the cases";
    // Plain root keeps root (the lab scripts run the programs so).
    EXPECT_EQ(InChild([] {
                  std::string why;
                  if (!platform::KeepOnlyCapability(CAP_NET_RAW, &why)) return 1;
                  // All ids are root here, so the call must leave effective root and its other
                  // capabilities in place.
                  return geteuid() == 0 && platform::HasEffectiveCapability(CAP_SYS_ADMIN) ? 0 : 2;
              }),
              0);
    // An ordinary user gains nothing.
    EXPECT_EQ(InChild([] {
                  if (setresgid(kNobody, kNobody, kNobody) != 0) return 10;
                  if (setresuid(kNobody, kNobody, kNobody) != 0) return 11;
                  std::string why;
                  // All three user ids are nobody, so there is nothing to keep: the call still
                  // succeeds, but CAP_NET_RAW stays absent.
                  if (!platform::KeepOnlyCapability(CAP_NET_RAW, &why)) return 1;
                  if (platform::HasEffectiveCapability(CAP_NET_RAW)) return 2;
                  return CanOpenRawSocket() ? 3 : 0;
              }),
              0);
}

}  // namespace

namespace {

TEST(Privileges, FileCapabilitiesAreReadFromTheProgram) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set file capabilities";
    // mkdtemp replaces the trailing XXXXXX in place, so dir then holds the created folder's name.
    char dir[] = "/tmp/merrowin-caps-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chmod(dir, 0755), 0);  // the ordinary user below looks at the program too
    const std::string program = std::string(dir) + "/prog";
    ASSERT_EQ(std::system(("cp /bin/true '" + program + "'").c_str()), 0);
    const struct {
        const char* what;
        const char* setup;  // shell commands on $P before the check
        bool bind;          // gets CAP_NET_BIND_SERVICE
        bool raw;           // gets CAP_NET_RAW
    } cases[] = {
        {"plain file", "true", false, false},
        {"bind service, effective", "setcap cap_net_bind_service+ep \"$P\"", true, false},
        {"raw, effective", "setcap cap_net_raw+ep \"$P\"", false, true},
        {"both", "setcap cap_net_raw,cap_net_bind_service+ep \"$P\"", true, true},
        {"permitted only: not raised at exec", "setcap cap_net_bind_service+p \"$P\"", false,
         false},
        {"setuid root", "chown root \"$P\"; chmod u+s \"$P\"", true, true},
        {"setuid someone else", "chown 65534 \"$P\"; chmod u+s \"$P\"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reset =
            "setcap -r \"$P\" >/dev/null 2>&1; chown 0 \"$P\"; chmod 755 \"$P\"; ";
        // Each case starts from the reset state: no file capabilities, owned by root, mode 755.
        // This way a setuid bit or capability from the case before cannot leak into the next one.
        ASSERT_EQ(std::system(("P='" + program + "'; " + reset + c.setup).c_str()), 0);
        EXPECT_EQ(platform::ProgramGetsCapability(program, CAP_NET_BIND_SERVICE), c.bind);
        EXPECT_EQ(platform::ProgramGetsCapability(program, CAP_NET_RAW), c.raw);
    }
    EXPECT_FALSE(platform::ProgramGetsCapability(std::string(dir) + "/missing", CAP_NET_RAW));

    // As an ordinary user: port 69 only with the capability (unless this network namespace lets
    // anyone have it); a high port always.
    unsigned first = 1024;
    // If the file cannot be opened, first stays 1024, so only holders of the capability may bind
    // port 69.
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> first;
    const bool anyone = first <= 69;
    ASSERT_EQ(std::system(
                  ("P='" + program + "'; setcap -r \"$P\" 2>/dev/null; chmod 755 \"$P\"").c_str()),
              0);
    // Without capabilities, nobody may bind port 69 only when the namespace allows it to anyone,
    // while port 6969 must work either way.
    EXPECT_EQ(InChild([&program, anyone] {
                  if (setresgid(kNobody, kNobody, kNobody) != 0) return 10;
                  if (setresuid(kNobody, kNobody, kNobody) != 0) return 11;
                  if (platform::ProgramCanListenOn(program, 69) != anyone) return 1;
                  if (!platform::ProgramCanListenOn(program, 6969)) return 2;
                  return 0;
              }),
              0);
    // The program now carries cap_net_bind_service+ep, so nobody must be able to use port 69
    // whatever the namespace setting.
    ASSERT_EQ(std::system(("setcap cap_net_bind_service+ep '" + program + "'").c_str()), 0);
    EXPECT_EQ(InChild([&program] {
                  if (setresgid(kNobody, kNobody, kNobody) != 0) return 10;
                  if (setresuid(kNobody, kNobody, kNobody) != 0) return 11;
                  return platform::ProgramCanListenOn(program, 69) ? 0 : 1;
              }),
              0);
    std::filesystem::remove_all(dir);
}

}  // namespace
