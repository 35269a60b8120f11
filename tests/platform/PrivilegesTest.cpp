#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/Privileges.h"

namespace {

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and returns its exit code (the checks below change the ids of
// the process, which a test program must not do to itself).
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool CanOpenRawSocket() {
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
    a.sin_port = htons(69);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

TEST(Privileges, SetuidRunBecomesTheUserWithOneCapability) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to stand in for a setuid-root start";
    // A setuid-root start: real user nobody, effective and saved user root.
    const int code = InChild([] {
        if (setresgid(kNobody, 0, 0) != 0 || setresuid(kNobody, 0, 0) != 0) return 10;
        std::string why;
        if (!platform::KeepOnlyCapability(CAP_NET_RAW, &why)) return 11;
        if (getuid() != kNobody || geteuid() != kNobody || getgid() != kNobody) return 12;
        if (getegid() != kNobody) return 13;
        if (!platform::HasEffectiveCapability(CAP_NET_RAW)) return 14;
        if (platform::HasEffectiveCapability(CAP_NET_BIND_SERVICE)) return 15;
        if (platform::HasEffectiveCapability(CAP_SYS_ADMIN)) return 16;
        if (!CanOpenRawSocket()) return 17;
        if (CanBindLowPort()) return 18;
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
                  return geteuid() == 0 && platform::HasEffectiveCapability(CAP_SYS_ADMIN) ? 0 : 2;
              }),
              0);
    // An ordinary user gains nothing.
    EXPECT_EQ(InChild([] {
                  if (setresgid(kNobody, kNobody, kNobody) != 0) return 10;
                  if (setresuid(kNobody, kNobody, kNobody) != 0) return 11;
                  std::string why;
                  if (!platform::KeepOnlyCapability(CAP_NET_RAW, &why)) return 1;
                  if (platform::HasEffectiveCapability(CAP_NET_RAW)) return 2;
                  return CanOpenRawSocket() ? 3 : 0;
              }),
              0);
}

}  // namespace
