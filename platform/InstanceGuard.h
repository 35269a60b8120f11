#pragma once
// Single-instance guard: at most one holder of a name per network namespace.
//
// The guard is an abstract Unix-domain socket bound to the name. The kernel frees it the moment
// the holding process ends, however it ends, so a crashed copy never blocks the next start, and
// there is no file to clean up. Abstract names are scoped to the network namespace, which is
// also the scope of the UDP ports the program binds, so two copies that would fight over the
// same ports always see each other. The socket is close-on-exec: programs started by the
// holder (the file server) do not keep the name alive.
//
// The name is taken per user: any local user can bind any abstract name, and one who took a
// shared name first would keep every other user's copy from starting. So the socket's name holds
// the real user id and a slot number, the socket is a listening stream socket whose holder's user
// id can be asked (SO_PEERCRED), and a slot held by another user (one who put our user id in a
// name on purpose) is passed over for the next.
//
// The window program and the command-line tool both take kProgramInstanceName, so each refuses
// to run beside the other.

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kProgramInstanceName = "Valto_Corvane";

// The abstract socket name of `name` for user `uid` in `slot` (0 first).
std::string InstanceGuardAddress(std::string_view name, unsigned uid, int slot);

class CInstanceGuard {
  public:
    enum class State {
        kNotHeld,         // never acquired, moved from, or released
        kHeld,            // this process holds the name
        kAlreadyRunning,  // another process holds it
        kFailed,          // the guard could not be made (no socket, name too long)
    };

    // Tries to take the name; the guard holds it until it is destroyed or Release()d.
    static CInstanceGuard TryAcquire(std::string_view name);

    CInstanceGuard() = default;
    CInstanceGuard(CInstanceGuard&& other) noexcept;
    CInstanceGuard& operator=(CInstanceGuard&& other) noexcept;
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;
    ~CInstanceGuard();

    State GetState() const { return state_; }
    bool IsHeld() const { return state_ == State::kHeld; }
    explicit operator bool() const { return IsHeld(); }

    void Release();

  private:
    int fd_ = -1;
    State state_ = State::kNotHeld;
};

}  // namespace platform
