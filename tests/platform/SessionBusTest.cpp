#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SessionBus.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "merrowin-bus-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// A listening Unix socket at `path`, as a session bus daemon leaves one.
bool MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);  // the socket file stays
    return ok;
}

TEST(SessionBusTest, MissingOnlyWithoutAddressAndWithoutTheUsersBusSocket) {
    Scratch withBus, withFile, empty;
    ASSERT_FALSE(withBus.path.empty());
    ASSERT_TRUE(MakeSocket(withBus.path + "/bus"));
    std::ofstream(withFile.path + "/bus") << "not a socket";

    const struct {
        const char* address;
        std::string runtime;
        bool missing;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "", false},
        {"unix:path=/run/user/1000/bus", empty.path, false},
        {nullptr, withBus.path, false},
        {"", withBus.path, false},
        {nullptr, "", true},
        {"", "", true},
        {nullptr, empty.path, true},
        {nullptr, withFile.path, true},
        {nullptr, empty.path + "/gone", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SessionBusMissing(c.address, c.runtime), c.missing)
            << (c.address ? c.address : "(unset)") << " / " << c.runtime;
}

}  // namespace
