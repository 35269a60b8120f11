/*
 * Checks CInstanceGuard, a named single-instance guard. TryAcquire gives kHeld to the first holder
 * and kAlreadyRunning to later callers in this or another process. The name comes free after
 * Release, after the holder is moved out and released, or after the holder dies. Further tests
 * check that programs spawned by the holder do not keep the name, and that empty or 200-character
 * names give kFailed. When run as root, a test also checks that another user holding the name, or
 * squatting on its first address, blocks only that user.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/InstanceGuard.h"
#include "tools/lab/TestUser.h"

// Declared so posix_spawnp can hand this process's environment to the spawned program.
extern char** environ;

namespace {

using platform::CInstanceGuard;
using State = CInstanceGuard::State;

// A name no other test or running program uses.
std::string UniqueName(const char* what) {
    // The pid suffix keeps concurrent test runs apart: "same" in process 4412 gives
    // "merrowin-test-same-4412".
    return "merrowin-test-" + std::string(what) + "-" + std::to_string(getpid());
}

// Runs `body` in a forked child and returns its exit code.
template <typename F>
int InChild(F body) {
    const pid_t pid = fork();
    // _exit skips destructors, so a child's forked copy of a held guard never runs its release
    // code.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceGuard, SecondHolderInThisProcessIsRefusedUntilRelease) {
    const std::string name = UniqueName("same");
    CInstanceGuard first = CInstanceGuard::TryAcquire(name);
    ASSERT_EQ(first.GetState(), State::kHeld);
    EXPECT_EQ(CInstanceGuard::TryAcquire(name).GetState(), State::kAlreadyRunning);
    // A different name is guarded on its own, even while the first is held.
    EXPECT_TRUE(CInstanceGuard::TryAcquire(name + "-other").IsHeld()) << "names are separate";

    CInstanceGuard moved = std::move(first);
    // The moved-from guard is not held, but the name stays taken through moved, so the next
    // acquire is still refused.
    EXPECT_FALSE(first.IsHeld());
    EXPECT_EQ(CInstanceGuard::TryAcquire(name).GetState(), State::kAlreadyRunning);
    moved.Release();
    EXPECT_EQ(moved.GetState(), State::kNotHeld);
    EXPECT_TRUE(CInstanceGuard::TryAcquire(name).IsHeld());
}

TEST(InstanceGuard, OtherProcessIsRefusedWhileHeld) {
    const std::string name = UniqueName("child");
    CInstanceGuard held = CInstanceGuard::TryAcquire(name);
    ASSERT_TRUE(held.IsHeld());
    EXPECT_EQ(InChild([&] {
                  return CInstanceGuard::TryAcquire(name).GetState() == State::kAlreadyRunning ? 0
                                                                                               : 1;
              }),
              0);
    held.Release();
    // After Release a fresh process can take the name.
    EXPECT_EQ(InChild([&] { return CInstanceGuard::TryAcquire(name).IsHeld() ? 0 : 1; }), 0);
}

TEST(InstanceGuard, HolderThatDiesWithoutCleanUpFreesTheName) {
    const std::string name = UniqueName("crash");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        CInstanceGuard g = CInstanceGuard::TryAcquire(name);
        const char ok = g.IsHeld() ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();  // killed below, never releases on its own
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');
    // While the child lives, this process is refused.
    EXPECT_EQ(CInstanceGuard::TryAcquire(name).GetState(), State::kAlreadyRunning);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The child was killed without releasing, yet the name is free once it has been reaped.
    EXPECT_TRUE(CInstanceGuard::TryAcquire(name).IsHeld());
}

// A program the holder starts (the file server) must not keep the name alive.
TEST(InstanceGuard, ProgramsStartedByTheHolderDoNotInheritIt) {
    const std::string name = UniqueName("exec");
    CInstanceGuard held = CInstanceGuard::TryAcquire(name);
    ASSERT_TRUE(held.IsHeld());
    pid_t pid = 0;
    char arg0[] = "sleep", arg1[] = "5";
    char* argv[] = {arg0, arg1, nullptr};
    // posix_spawnp looks up sleep on PATH. The 5-second sleep outlives the acquire two lines down,
    // so a guard inherited by it would show up as kAlreadyRunning.
    ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    held.Release();
    EXPECT_TRUE(CInstanceGuard::TryAcquire(name).IsHeld());
    // Killed so the test does not wait out the sleep.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(InstanceGuard, UnusableNamesFail) {
    EXPECT_EQ(CInstanceGuard::TryAcquire("").GetState(), State::kFailed);
    // A 200-character name is rejected as well as an empty one.
    EXPECT_EQ(CInstanceGuard::TryAcquire(std::string(200, 'n')).GetState(), State::kFailed);
}

// Another local user binding the name first must not keep this user's program from starting;
// the same user is still kept to one copy.
TEST(InstanceGuard, AnotherUserHoldingTheNameBlocksOnlyThemselves) {
    // setresuid and setresgid to another id need root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const std::string name = UniqueName("users");
    // kOther serves as both the uid and the gid of the second user.
    constexpr uid_t kOther = 65534;
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t other = fork();
    if (other == 0) {
        // The gid is changed first; once the uid is no longer root the process could not change
        // its gid.
        if (setresgid(kOther, kOther, kOther) != 0 || setresuid(kOther, kOther, kOther) != 0)
            _exit(10);
        CInstanceGuard mine = CInstanceGuard::TryAcquire(name);
        const char held = mine.IsHeld() ? 'h' : 'n';
        // Exit codes 10 to 12 name the failing child step; the parent expects 0 below.
        if (write(ready[1], &held, 1) != 1) _exit(11);
        char c;
        // Blocking on done keeps the other user's guard held until the parent has finished its
        // checks.
        if (read(done[0], &c, 1) < 0) _exit(12);
        _exit(0);
    }
    ASSERT_GT(other, 0);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    // 'h' shows the other user took the name first.
    EXPECT_EQ(held, 'h');
    // The other user also squats on the very address this user's guard tries first.
    testlab::NameSquatter squatter(platform::InstanceGuardAddress(name, 0, 0), kOther, kOther);
    ASSERT_TRUE(squatter.ok());
    {
        CInstanceGuard mine = CInstanceGuard::TryAcquire(name);
        EXPECT_TRUE(mine.IsHeld());
        // Inside the same user, a second copy is still refused despite the other user's hold.
        EXPECT_EQ(CInstanceGuard::TryAcquire(name).GetState(), State::kAlreadyRunning)
            << "this user's second copy must still be refused";
    }
    EXPECT_EQ(squatter.Stop(), 0);
    EXPECT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent never closed its pipe ends earlier, so all four are closed here.
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
