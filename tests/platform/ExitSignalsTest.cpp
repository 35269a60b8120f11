/*
 * Checks that an installed CExitSignals turns SIGTERM and SIGINT into values read back through
 * TakeSignal instead of ending the process. It also checks that only one instance can be installed
 * at a time, and that leaving scope uninstalls it, bringing back the default ending and freeing
 * the slot.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ExitSignals.h"

namespace {

using platform::CExitSignals;

TEST(ExitSignals, SignalsArriveOnThePipeInsteadOfEndingTheProcess) {
    CExitSignals signals;
    ASSERT_TRUE(signals.Install());
    // The refused temporary is destroyed at once without disturbing the installed instance, as the
    // raises below show.
    EXPECT_FALSE(CExitSignals().Install()) << "one instance at a time";
    EXPECT_EQ(signals.TakeSignal(), 0) << "nothing waiting yet";
    for (int sig : {SIGTERM, SIGINT}) {
        ASSERT_EQ(raise(sig), 0);
        // In a single-threaded process raise returns after the handler has run, so the signal is
        // already waiting here.
        EXPECT_EQ(signals.TakeSignal(), sig);
    }
    EXPECT_EQ(signals.TakeSignal(), 0);
}

TEST(ExitSignals, UninstallRestoresTheDefaultEnding) {
    // In a child: after Uninstall, SIGTERM ends the process as before.
    const pid_t pid = fork();
    // In the child, exit codes 1 and 2 mark failed steps and 3 a surviving SIGTERM, so the
    // parent's message names the step.
    if (pid == 0) {
        {
            CExitSignals signals;
            if (!signals.Install()) _exit(1);
            raise(SIGTERM);
            if (signals.TakeSignal() != SIGTERM) _exit(2);
        }
        raise(SIGTERM);
        _exit(3);  // not reached when the default disposition is back
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    CExitSignals again;
    EXPECT_TRUE(again.Install()) << "the slot is free after the last one uninstalled";
}

}  // namespace
