/*
 * Ties an exclusive, non-blocking flock on the folder's lock file to a movable object's lifetime.
 * TryAcquire records the outcome in state_ and keeps the descriptor only when the lock is held;
 * Release or the destructor closes it, which drops the lock.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

CFolderLock CFolderLock::TryAcquire(const std::string& folder) {
    CFolderLock lock;
    lock.state_ = State::kFailed;
    std::string path = folder;
    // An empty folder leaves the bare file name, which open resolves against the working
    // directory.
    if (!path.empty() && path.back() != '/') path += '/';
    path += kFolderLockFileName;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return lock;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EWOULDBLOCK means another descriptor holds the lock; any other error counts as a
        // failure.
        lock.state_ = errno == EWOULDBLOCK ? State::kInUse : State::kFailed;
        close(fd);
        return lock;
    }
    lock.fd_ = fd;
    lock.state_ = State::kHeld;
    return lock;
}

CFolderLock::CFolderLock(CFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::kNotHeld)) {}

CFolderLock& CFolderLock::operator=(CFolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::kNotHeld);
    }
    return *this;
}

CFolderLock::~CFolderLock() { Release(); }

void CFolderLock::Release() {
    if (fd_ >= 0) close(fd_);  // closing the only descriptor drops the flock
    fd_ = -1;
    if (state_ == State::kHeld) state_ = State::kNotHeld;
}

}  // namespace platform
