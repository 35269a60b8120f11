/*
 * Resolves the served folder once to an absolute path and keeps a descriptor on it, then checks
 * each requested name against that path before opening it through the descriptor. OpenFile reads
 * real_ and dir_, so Open must have succeeded first. A name is resolved with realpath, its parent
 * is compared with real_, and the last open is made relative to dir_ without following links. The
 * file is made blocking again once fstat shows it is regular, and RefusalText turns each refusal
 * into text.
 */
#include "tools/fileserver/ServedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fileserver {

// Closes only a non-negative descriptor, then marks the holder empty, so a second Reset or the
// destructor never closes the same number again.
void UniqueFd::Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

namespace {

std::string RealPathOf(const std::string& path, int* error) {
    // realpath with a null buffer allocates its result with malloc; the unique_ptr hands it to
    // free on every return path.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    // errno is copied out at once, before another call can change it. Callers treat an empty
    // result as failure, since a resolved absolute path is at least "/".
    if (!resolved) {
        *error = errno;
        return {};
    }
    *error = 0;
    return resolved.get();
}

}  // namespace

bool ServedFolder::Open(const std::string& path, std::string* error) {
    int err = 0;
    // Gives the canonical path that OpenFile compares parents against, e.g. "/srv/./tftp/" becomes
    // "/srv/tftp".
    real_ = RealPathOf(path, &err);
    if (real_.empty()) {
        *error = path + ": " + std::strerror(err);
        return false;
    }
    // O_DIRECTORY makes the open fail when the resolved path is a plain file, so false covers that
    // case as well as a missing path.
    dir_ = UniqueFd(open(real_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_.Valid()) {
        *error = real_ + ": " + std::strerror(errno);
        return false;
    }
    // Only the root "/" keeps its slash; OpenFile's parent for an entry directly under it is
    // likewise "/".
    if (real_.size() > 1 && real_.back() == '/') real_.pop_back();
    return true;
}

ServedFolder::OpenedFile ServedFolder::OpenFile(std::string_view name) const {
    OpenedFile out;
    // With no separator allowed, the joined path below has exactly one component after real_.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string_view::npos) {
        out.refusal = Refusal::kBadName;
        return out;
    }
    // Where the name leads once every link is followed; it must still be directly inside.
    int err = 0;
    const std::string target = RealPathOf(real_ + "/" + std::string(name), &err);
    if (target.empty()) {
        // realpath reports ENOENT for a dangling link too, so a link to nothing counts as not
        // found.
        out.refusal = (err == ENOENT || err == ENOTDIR) ? Refusal::kNotFound : Refusal::kNoAccess;
        return out;
    }
    // E.g. real_ "/srv/tftp" and "fw" linking to "/srv/tftp/sub/x": the parent "/srv/tftp/sub"
    // differs, so kOutside. A link to "/srv/tftp/fw.bin" passes, and the leaf "fw.bin" is what
    // gets opened.
    const auto slash = target.rfind('/');
    const std::string parent = slash == 0 ? "/" : target.substr(0, slash);
    const std::string leaf = target.substr(slash + 1);
    // An empty leaf happens only when the target is "/" itself, e.g. a link to the root inside a
    // served root.
    if (parent != real_ || leaf.empty()) {
        out.refusal = Refusal::kOutside;
        return out;
    }
    // Non-blocking so that opening a pipe never waits for a writer; the type check follows.
    const int fd =
        openat(dir_.Get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW gives ELOOP when the leaf is itself a symbolic link, such as one put in place
        // after realpath ran.
        out.refusal = errno == ENOENT  ? Refusal::kNotFound
                      : errno == ELOOP ? Refusal::kOutside
                                       : Refusal::kNoAccess;
        return out;
    }
    // From here the descriptor belongs to file, so each refusal below closes it on return.
    UniqueFd file(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        out.refusal = Refusal::kNoAccess;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.refusal = Refusal::kNotRegular;
        return out;
    }
    // Clears the non-blocking flag so that later reads of the regular file wait for data as usual.
    fcntl(fd, F_SETFL, 0);
    out.fd = std::move(file);
    // The size comes from the same descriptor that is handed out, so it describes the file
    // actually opened.
    out.size = static_cast<uint64_t>(st.st_size);
    return out;
}

const char* ServedFolder::RefusalText(Refusal r) {
    switch (r) {
        case Refusal::kNone:
            return "served";
        case Refusal::kBadName:
            return "not a plain file name";
        case Refusal::kNotFound:
            return "no such file";
        case Refusal::kOutside:
            return "link leaving the folder";
        case Refusal::kNotRegular:
            return "not a regular file";
        case Refusal::kNoAccess:
            return "cannot be read";
    }
    // Reached only for a value outside the enumerators, e.g. one produced by a cast.
    return "refused";
}

}  // namespace fileserver
