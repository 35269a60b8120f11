/*
 * Writes a file that only its owner can read, in one of two ways. A new file is created
 * exclusively with mode 0600. A replacement is written to a temporary file beside the target and
 * then renamed over it. WriteAll loops on write until every byte is out and then fsyncs, so a
 * Written result means the content has reached the disk. Reason pairs the path with the current
 * errno text.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

bool WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero counts as failure, so the loop cannot spin forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

std::string Reason(const std::string& path) { return path + ": " + std::strerror(errno); }

}  // namespace

PrivateFileResult WritePrivateFile(const std::string& path, const std::string& content,
                                   bool replace, std::string& error) {
    if (!replace) {
        // O_EXCL makes any existing entry at the path fail with EEXIST, including a link, and that
        // is reported as Exists rather than Failed.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0) {
            if (errno == EEXIST) return PrivateFileResult::Exists;
            error = Reason(path);
            return PrivateFileResult::Failed;
        }
        const bool ok = WriteAll(fd, content);
        // The reason is taken before close, so errno still comes from the failed write or fsync.
        if (!ok) error = Reason(path);
        ::close(fd);
        if (!ok) {
            ::unlink(path.c_str());
            return PrivateFileResult::Failed;
        }
        return PrivateFileResult::Written;
    }
    // Beside the target, so the rename stays on one file system.
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    // mkostemp needs a C string ending in the six X characters; the result looks like
    // "path.aB3xQz".
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // with the NUL
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        error = Reason(path);
        return PrivateFileResult::Failed;
    }
    const bool ok = WriteAll(fd, content);
    if (!ok) error = Reason(path);
    ::close(fd);
    if (!ok || ::rename(temp.data(), path.c_str()) != 0) {
        // A failed write has already set the error, so only a failed rename sets it here.
        if (ok) error = Reason(path);
        ::unlink(temp.data());
        return PrivateFileResult::Failed;
    }
    return PrivateFileResult::Written;
}
