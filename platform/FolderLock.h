#pragma once
// Program-folder guard: at most one running copy per program folder.
//
// The per-namespace instance guard (InstanceGuard.h) keeps two copies off the same UDP ports, but
// two copies started from one folder in different network namespaces would still share that
// folder's files: each removes the other's data.mdb at start and exit. This guard is an flock on a
// file in the folder, which every namespace sees. The kernel drops the lock when the holder ends,
// however it ends; the file itself stays and is harmless. The descriptor is close-on-exec, so
// programs the holder starts do not keep the lock.

#include <string>

namespace platform {

// The lock file's name inside the program folder.
inline constexpr const char* kFolderLockFileName = "merrowin.lock";

class CFolderLock {
  public:
    enum class State {
        kNotHeld,  // never acquired, moved from, or released
        kHeld,     // this process (this lock object) holds the folder
        kInUse,    // another holder has it
        kFailed,   // the lock file could not be opened (folder missing or read-only)
    };

    // Tries to take the folder (path with or without a trailing '/').
    static CFolderLock TryAcquire(const std::string& folder);

    CFolderLock() = default;
    CFolderLock(CFolderLock&& other) noexcept;
    CFolderLock& operator=(CFolderLock&& other) noexcept;
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;
    ~CFolderLock();

    State GetState() const { return state_; }
    bool IsHeld() const { return state_ == State::kHeld; }

    void Release();

  private:
    int fd_ = -1;
    State state_ = State::kNotHeld;
};

}  // namespace platform
