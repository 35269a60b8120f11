#include "platform/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool SessionBusMissing(const char* bus_address, const std::string& runtime_dir) {
    if (bus_address && *bus_address) return false;
    if (runtime_dir.empty()) return true;
    // The library's own rule: a socket named "bus" in the runtime folder, owned by the user.
    struct stat st {};
    const std::string socket = runtime_dir + "/bus";
    return !(::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid());
}

}  // namespace platform
