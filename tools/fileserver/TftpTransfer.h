#pragma once
// One read transfer, on its own socket (its own transfer id), run to the end by one thread:
// the OACK when options were agreed, then DATA blocks in lock-step with the client's ACKs.
// A block is resent only when its time runs out, never because of a duplicate ACK, so a
// delayed ACK cannot double the traffic from then on. The transfer gives up after a bounded
// number of sends of the same packet, when the client sends an ERROR, or when the server
// stops.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/fileserver/ServedFolder.h"
#include "tools/fileserver/TftpPacket.h"

namespace fileserver {

struct TransferLimits {
    int timeoutMs = 1000;  // per packet, unless the client agreed another timeout
    int maxSends = 6;      // sends of one packet (the first and the resends) before giving up
    // The client's first acknowledgement (of the OACK or the first block) must come within this
    // however long a timeout it asked for, so a silent client frees its transfer soon.
    int firstAckMs = 15000;
};

struct TransferSetup {
    sockaddr_in client{};
    in_addr local{};  // the address the request was sent to; the answers come from it
    std::string file;
    TftpMode mode = TftpMode::kOctet;
    TftpOptions options;  // as requested
    UniqueFd fd;
    uint64_t fileSize = 0;
    TransferLimits limits;
    int stopFd = -1;  // readable once the server stops
};

struct TransferResult {
    enum class End { kDone, kTimedOut, kClientError, kBadPacket, kReadError, kStopped, kNoSocket };
    End end = End::kDone;
    uint64_t bytes = 0;   // payload bytes the client acknowledged
    uint64_t blocks = 0;  // DATA blocks the client acknowledged
    uint64_t resends = 0;
    std::string detail;  // the client's error, a system error text
    static const char* EndText(End e);
};

class TftpTransfer {
  public:
    explicit TftpTransfer(TransferSetup setup) : s_(std::move(setup)) {}
    TransferResult Run();

  private:
    enum class Wait { kAcked, kTimedOut, kClientError, kBadPacket, kStopped };
    Wait SendAndAwait(const uint8_t* packet, size_t size, uint16_t block, TransferResult& r);
    // The next block's payload into `out`; its length, or -1 on a read error.
    ssize_t NextBlock(uint8_t* out, size_t size);

    TransferSetup s_;
    UniqueFd sock_;
    bool acked_ = false;  // the client has acknowledged something
    std::chrono::steady_clock::time_point firstAckBy_;
    int timeoutMs_ = 1000;
    std::vector<uint8_t> inbox_;  // one received datagram
    // Netascii: bytes read from the file and not yet converted.
    NetasciiEncoder encoder_;
    std::vector<uint8_t> text_;
    size_t textPos_ = 0;
    bool eof_ = false;
};

// Sends one ERROR packet to `client` from a fresh socket on `local`, as the answer to a
// refused request.
void SendRefusal(const sockaddr_in& client, in_addr local, TftpErrorCode code,
                 std::string_view message);

}  // namespace fileserver
