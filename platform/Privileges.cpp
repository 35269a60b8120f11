#include "platform/Privileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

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

bool HasEffectiveCapability(int capability) {
    if (capability < 0 || capability > CAP_LAST_CAP) return false;
    __user_cap_data_struct data[2]{};
    if (!GetCaps(data)) return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool KeepOnlyCapability(int capability, std::string* why) {
    const uid_t ruid = getuid();
    const gid_t rgid = getgid();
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
    if (setresgid(rgid, rgid, rgid) != 0 || setresuid(ruid, ruid, ruid) != 0) {
        if (why) *why = Failed("setresuid");
        return false;
    }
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

}  // namespace platform
