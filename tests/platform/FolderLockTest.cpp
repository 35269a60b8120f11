/*
 * Checks CFolderLock, a per-folder lock taken with TryAcquire whose state is kHeld, kInUse,
 * kNotHeld or kFailed. Forked children show that the lock is seen across processes. The tests also
 * show that a path with or without a trailing slash names the same lock, that moving hands
 * ownership over, and that a holder killed by SIGKILL frees the folder with no cleanup.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FolderLock.h"

namespace {

using platform::CFolderLock;
using State = CFolderLock::State;

class FolderLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/merrowin-folderlock-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = std::string(tmpl) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

template <typename F>
int InChild(F body) {
    const pid_t pid = fork();
    // The child leaves through _exit, so the copied gtest state and locals run no destructors;
    // body's return value becomes the exit code.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal yields -1, which never equals the 0 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FolderLockTest, OneHolderPerFolderUntilReleased) {
    CFolderLock first = CFolderLock::TryAcquire(folder);
    ASSERT_EQ(first.GetState(), State::kHeld);
    // Same folder, spelt without the trailing '/': still the same lock.
    EXPECT_EQ(CFolderLock::TryAcquire(folder.substr(0, folder.size() - 1)).GetState(),
              State::kInUse);
    EXPECT_EQ(InChild([&] {
                  return CFolderLock::TryAcquire(folder).GetState() == State::kInUse ? 0 : 1;
              }),
              0);

    CFolderLock moved = std::move(first);
    // The moved-from lock reports kNotHeld, while the folder stays locked through moved, as the
    // next line shows.
    EXPECT_EQ(first.GetState(), State::kNotHeld);
    EXPECT_EQ(CFolderLock::TryAcquire(folder).GetState(), State::kInUse);
    moved.Release();
    EXPECT_EQ(moved.GetState(), State::kNotHeld);
    EXPECT_EQ(InChild([&] { return CFolderLock::TryAcquire(folder).IsHeld() ? 0 : 1; }), 0);
    EXPECT_TRUE(CFolderLock::TryAcquire(folder).IsHeld());
}

TEST_F(FolderLockTest, HolderKilledWithoutCleanUpFreesTheFolder) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        CFolderLock lock = CFolderLock::TryAcquire(folder);
        const char ok = lock.IsHeld() ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // The byte on the pipe tells the parent the lock is taken before it checks; pause then
        // keeps it held until SIGKILL.
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(CFolderLock::TryAcquire(folder).GetState(), State::kInUse);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // No destructor ran in the killed child, yet the folder is free again.
    EXPECT_TRUE(CFolderLock::TryAcquire(folder).IsHeld());
}

TEST_F(FolderLockTest, MissingFolderFails) {
    EXPECT_EQ(CFolderLock::TryAcquire(folder + "no-such/").GetState(), State::kFailed);
}

}  // namespace
