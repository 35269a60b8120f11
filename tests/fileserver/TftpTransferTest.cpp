// One transfer driven directly on loopback, for the limits a whole server run would take minutes
// to show.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tools/fileserver/TftpTransfer.h"

using namespace fileserver;

// A client that asks for a 255-second timeout and then never acknowledges holds its transfer
// for the first-acknowledgement bound only, not for six times 255 seconds.
TEST(TftpTransfer, WaitForTheFirstAcknowledgementIsBounded) {
    const int client = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(client, reinterpret_cast<sockaddr*>(&me), sizeof me), 0);
    socklen_t len = sizeof me;
    getsockname(client, reinterpret_cast<sockaddr*>(&me), &len);

    char path[] = "/tmp/tftp-transfer-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, "data", 4), 4);
    lseek(fd, 0, SEEK_SET);

    for (const bool withOptions : {true, false}) {
        SCOPED_TRACE(withOptions ? "OACK first" : "first DATA block");
        TransferSetup setup;
        setup.client = me;
        setup.local.s_addr = htonl(INADDR_LOOPBACK);
        setup.file = "fw.bin";
        if (withOptions) setup.options = {{"timeout", "255"}};
        setup.fd = UniqueFd(dup(fd));
        setup.fileSize = 4;
        setup.limits.timeoutMs = 200;
        setup.limits.maxSends = 20;
        setup.limits.firstAckMs = 500;
        const auto started = std::chrono::steady_clock::now();
        const TransferResult r = TftpTransfer(std::move(setup)).Run();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.end, TransferResult::End::kTimedOut);
        EXPECT_LT(took, std::chrono::milliseconds(2000));
    }
    close(fd);
    close(client);
}
