#include "platform/InstanceGuard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr int kSlots = 8;

bool MakeAddress(const std::string& name, sockaddr_un* addr, socklen_t* len) {
    *addr = {};
    addr->sun_family = AF_UNIX;
    // Abstract address: a leading NUL, then the name (not NUL-terminated).
    if (name.size() > sizeof addr->sun_path - 1) return false;
    std::memcpy(addr->sun_path + 1, name.data(), name.size());
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// The user id of the process listening on the address, or -1 when that cannot be told.
long HolderUid(const sockaddr_un& addr, socklen_t len) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    long uid = -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
        ucred cred{};
        socklen_t size = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0) uid = cred.uid;
    }
    close(fd);
    return uid;
}

}  // namespace

std::string InstanceGuardAddress(std::string_view name, unsigned uid, int slot) {
    return std::string(name) + "." + std::to_string(uid) + "." + std::to_string(slot);
}

CInstanceGuard CInstanceGuard::TryAcquire(std::string_view name) {
    CInstanceGuard guard;
    guard.state_ = State::kFailed;
    if (name.empty()) return guard;
    const uid_t me = getuid();
    // Every copy of this user walks the same slots in the same order: the first slot held by
    // this user means a copy runs; a slot another user holds is passed over.
    for (int slot = 0; slot < kSlots; ++slot) {
        sockaddr_un addr{};
        socklen_t len = 0;
        if (!MakeAddress(InstanceGuardAddress(name, me, slot), &addr, &len)) return guard;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return guard;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0 && listen(fd, 64) == 0) {
            guard.fd_ = fd;
            guard.state_ = State::kHeld;
            return guard;
        }
        const int err = errno;
        close(fd);
        if (err != EADDRINUSE) return guard;
        const long holder = HolderUid(addr, len);
        // Unknown (a full queue, say) counts as a copy of ours: never two copies at once.
        if (holder < 0 || holder == static_cast<long>(me)) {
            guard.state_ = State::kAlreadyRunning;
            return guard;
        }
    }
    return guard;  // every slot taken by others
}

CInstanceGuard::CInstanceGuard(CInstanceGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::kNotHeld)) {}

CInstanceGuard& CInstanceGuard::operator=(CInstanceGuard&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::kNotHeld);
    }
    return *this;
}

CInstanceGuard::~CInstanceGuard() { Release(); }

void CInstanceGuard::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (state_ == State::kHeld) state_ = State::kNotHeld;
}

}  // namespace platform
