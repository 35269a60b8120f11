/*
 * Turns SIGINT and SIGTERM into bytes on a non-blocking pipe: the handler writes the signal number
 * to the write end, published through a global so only one instance can be installed at a time,
 * and TakeSignal reads one byte, returning 0 when not installed or nothing is waiting. Uninstall
 * restores the earlier handlers before closing the pipe, and the destructor calls it.
 */
#include "platform/ExitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<int> g_write_fd{-1};

void OnExitSignal(int sig) {
    // Saving and restoring errno keeps the interrupted code from seeing a failed write's error.
    const int saved = errno;
    const int fd = g_write_fd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        // A full pipe already holds a request to end; losing this one changes nothing.
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

CExitSignals::~CExitSignals() { Uninstall(); }

bool CExitSignals::Install() {
    if (IsInstalled() || g_write_fd.load() >= 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    g_write_fd.store(write_fd_);
    struct sigaction sa {};
    sa.sa_handler = OnExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // other threads' system calls carry on undisturbed
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
    return true;
}

void CExitSignals::Uninstall() {
    if (!IsInstalled()) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    g_write_fd.store(-1);
    close(write_fd_);
    close(read_fd_);
    read_fd_ = write_fd_ = -1;
}

int CExitSignals::TakeSignal() {
    if (!IsInstalled()) return 0;
    unsigned char byte = 0;
    ssize_t n;
    do {
        n = read(read_fd_, &byte, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? byte : 0;
}

}  // namespace platform
