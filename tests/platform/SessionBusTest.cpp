/*
 * Checks SessionBusMissing. It reports a missing session bus only when no bus address is set (null
 * or empty) and the runtime folder holds no socket named bus. Each case pairs an address with a
 * runtime folder.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/SessionBus.h"
#include "tests/app/TempFolder.h"

namespace {

// A Unix socket file at `path`, as a session bus daemon leaves one.
bool MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // strncpy copies at most one byte less than sun_path holds, so the zeroed last byte keeps the
    // name terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);  // the socket file stays
    return ok;
}

TEST(SessionBusTest, MissingOnlyWithoutAddressAndWithoutTheUsersBusSocket) {
    TempFolder withBus, withFile, empty;
    ASSERT_FALSE(withBus.Path().empty());
    ASSERT_TRUE(MakeSocket(withBus.Path() + "bus"));
    // A regular file under the bus name must not count as a bus.
    withFile.Write("bus", "not a socket");

    const struct {
        const char* address;
        std::string runtime;
        bool missing;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "", false},
        {"unix:path=/run/user/1000/bus", empty.Path(), false},
        {nullptr, withBus.Path(), false},
        {"", withBus.Path(), false},
        {nullptr, "", true},
        {"", "", true},
        {nullptr, empty.Path(), true},
        {nullptr, withFile.Path(), true},
        {nullptr, empty.Path() + "/gone", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SessionBusMissing(c.address, c.runtime), c.missing)
            << (c.address ? c.address : "(unset)") << " / " << c.runtime;
}

}  // namespace
