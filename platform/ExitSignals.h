#pragma once
// SIGINT and SIGTERM as bytes on a pipe (the self-pipe pattern), so that an event loop can end
// the program through its normal exit path instead of the signal's default of ending the
// process on the spot. The handler only writes the signal number to the pipe, which is safe in
// a signal handler; the loop watches ReadFd() and calls TakeSignal() when it is readable.
//
// One instance may be installed at a time (the handler reaches the pipe through a global).
// Uninstall (also run by the destructor) restores the dispositions found at Install.

#include <signal.h>

namespace platform {

class CExitSignals {
  public:
    CExitSignals() = default;
    ~CExitSignals();
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

    // Makes the pipe and installs the handlers. False (nothing installed) when the pipe cannot
    // be made or another instance is installed.
    bool Install();
    void Uninstall();
    bool IsInstalled() const { return read_fd_ >= 0; }

    // The pipe's read end (non-blocking); -1 when not installed.
    int ReadFd() const { return read_fd_; }
    // The next signal received (SIGINT or SIGTERM), or 0 when none is waiting.
    int TakeSignal();

  private:
    int read_fd_ = -1;
    int write_fd_ = -1;
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

}  // namespace platform
