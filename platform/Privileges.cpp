/*
 * Reads and changes the Linux capability sets through the raw capget and capset calls: version-3
 * headers, two 32-bit words per set, and pid 0 for the calling thread. It also inspects a program
 * file's setuid bit and its capability attribute. StartWithoutCapabilities needs its steps in a
 * fixed order. First, KeepOnlyCapability turns a setuid-root start back into the real user holding
 * only CAP_NET_RAW. Next, the raw frame socket is opened while that capability is held. Last,
 * DropAllCapabilities empties every set.
 */
#include "platform/Privileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/FrameSocket.h"

namespace platform {
namespace {

// Capabilities 0 to 31 live in data[0] and 32 and up in data[1].
bool GetCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

std::string Failed(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

bool DropAllCapabilities(std::string* why, bool noNewPrivileges) {
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    // All-zero sets clear the effective, permitted and inheritable sets in one call.
    __user_cap_data_struct none[2]{};
    if (!SetCaps(none)) {
        if (why) *why = Failed("capset");
        return false;
    }
    if (noNewPrivileges && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        if (why) *why = Failed("prctl(PR_SET_NO_NEW_PRIVS)");
        return false;
    }
    // The sets are read back, so that a capset that succeeded but left bits behind still returns
    // false.
    __user_cap_data_struct now[2]{};
    if (!GetCaps(now) || now[0].permitted || now[1].permitted || now[0].effective ||
        now[1].effective) {
        if (why) *why = "capabilities still held";
        return false;
    }
    return true;
}

bool HasEffectiveCapability(int capability) {
    if (capability < 0 || capability > CAP_LAST_CAP) return false;
    __user_cap_data_struct data[2]{};
    if (!GetCaps(data)) return false;
    // For example, capability 33 is checked as bit 1 of data[1].effective.
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool ProgramGetsCapability(const std::string& program, int capability) {
    if (capability < 0 || capability > CAP_LAST_CAP) return false;
    struct stat st {};
    if (stat(program.c_str(), &st) != 0) return false;
    // A setuid file owned by root runs with every capability, so any capability counts.
    if (st.st_uid == 0 && (st.st_mode & S_ISUID) != 0) return true;
    // The file capability attribute: a little-endian magic word with the effective flag, then
    // (permitted, inheritable) pairs of 32-bit words, lowest capabilities first.
    uint8_t raw[sizeof(vfs_ns_cap_data)] = {};
    const ssize_t n = getxattr(program.c_str(), "security.capability", raw, sizeof raw);
    // An attribute shorter than the revision-1 size, or none at all, grants nothing.
    if (n < static_cast<ssize_t>(XATTR_CAPS_SZ_1)) return false;
    auto le32 = [&raw](size_t at) {
        return uint32_t(raw[at]) | uint32_t(raw[at + 1]) << 8 | uint32_t(raw[at + 2]) << 16 |
               uint32_t(raw[at + 3]) << 24;
    };
    const uint32_t magic = le32(0);
    // Without the effective flag, the permitted bits are not raised into the effective set at
    // exec, so the program would not get the capability.
    if ((magic & VFS_CAP_FLAGS_EFFECTIVE) == 0) return false;
    const uint32_t revision = magic & VFS_CAP_REVISION_MASK;
    // Revision 1 carries one pair of words; revisions 2 and 3 carry two.
    const int words = revision == VFS_CAP_REVISION_1 ? 1 : 2;
    if (revision != VFS_CAP_REVISION_1 && revision != VFS_CAP_REVISION_2 &&
        revision != VFS_CAP_REVISION_3)
        return false;
    const int word = capability / 32;
    // For example, capability 40 is in word 1: it needs at least 20 bytes and reads the permitted
    // word at offset 12.
    if (word >= words || n < static_cast<ssize_t>(4 + 8 * (word + 1))) return false;
    return (le32(4 + 8 * word) & (1u << (capability % 32))) != 0;
}

bool ProgramCanListenOn(const std::string& program, unsigned port) {
    unsigned first = 1024;
    // When the file cannot be opened, first keeps 1024.
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> first;
    if (port >= first) return true;
    if (geteuid() == 0) return true;
    return ProgramGetsCapability(program, CAP_NET_BIND_SERVICE);
}

bool KeepOnlyCapability(int capability, std::string* why) {
    const uid_t ruid = getuid();
    const gid_t rgid = getgid();
    // Effective user root with a non-root real user is the only case handled; every other case
    // returns true unchanged.
    if (geteuid() != 0 || ruid == 0) return true;  // not a setuid-root run
    if (capability < 0 || capability > CAP_LAST_CAP) {
        if (why) *why = "unknown capability";
        return false;
    }
    // The permitted set survives the change of user only with this flag.
    if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) {
        if (why) *why = Failed("prctl(PR_SET_KEEPCAPS)");
        return false;
    }
    // Groups are changed first, because once root's user id is gone setresgid would be refused.
    if (setresgid(rgid, rgid, rgid) != 0 || setresuid(ruid, ruid, ruid) != 0) {
        if (why) *why = Failed("setresuid");
        return false;
    }
    // The flag is cleared again, so that later changes of user id do not carry capabilities
    // across.
    prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
    __user_cap_data_struct data[2]{};
    const unsigned word = static_cast<unsigned>(capability) / 32;
    const unsigned bit = 1u << (static_cast<unsigned>(capability) % 32);
    data[word].permitted = bit;
    data[word].effective = bit;
    if (!SetCaps(data)) {
        if (why) *why = Failed("capset");
        return false;
    }
    // Root must really be gone: getting it back has to fail.
    if (setuid(0) == 0 || geteuid() == 0) {
        if (why) *why = "root could be regained";
        return false;
    }
    return true;
}

bool StartWithoutCapabilities(std::string* why, std::string* socketProblem) {
    if (!KeepOnlyCapability(CAP_NET_RAW, why)) return false;
    // A plain root run came back from KeepOnlyCapability untouched and keeps everything.
    if (getuid() == 0 && geteuid() == 0) return true;  // root is root: nothing to give up
    // A failed socket does not stop the start; its reason goes to socketProblem.
    OpenFrameSocket(socketProblem);
    // Nothing but the socket needed the capability; the file server gets its own from its file.
    return DropAllCapabilities(why, false);
}

}  // namespace platform
