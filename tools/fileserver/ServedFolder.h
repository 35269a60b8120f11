#pragma once
// The one folder the file server serves. A requested name is served only when it names a
// regular file directly inside the folder: no "." or "..", no path separators (so no absolute
// paths and no subfolders), no symbolic link that resolves to anything outside the folder or
// below it, no device, pipe, socket or folder. The final open goes through the folder's own
// descriptor and never follows a link, so a link swapped in after the check is refused too.

#include <cstdint>
#include <string>
#include <string_view>

namespace fileserver {

// An open file descriptor, closed when the owner goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();

  private:
    int fd_ = -1;
};

class ServedFolder {
  public:
    enum class Refusal {
        kNone,
        kBadName,     // empty, ".", "..", or containing '/' or '\'
        kNotFound,    // nothing of that name (or a link to nothing)
        kOutside,     // a link that leaves the folder or points into a subfolder
        kNotRegular,  // a folder, device, pipe or socket
        kNoAccess,    // exists but cannot be opened for reading
    };

    struct OpenedFile {
        Refusal refusal = Refusal::kNone;
        UniqueFd fd;
        uint64_t size = 0;
    };

    // Opens the folder to serve. False (with the reason in `error`) when it is not a folder
    // that can be opened.
    bool Open(const std::string& path, std::string* error);
    const std::string& RealPath() const { return real_; }

    // Opens `name` for reading, or says why not.
    OpenedFile OpenFile(std::string_view name) const;

    static const char* RefusalText(Refusal r);

  private:
    UniqueFd dir_;
    std::string real_;  // the folder's resolved absolute path, without a trailing '/'
};

}  // namespace fileserver
