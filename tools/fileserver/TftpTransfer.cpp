/*
 * Serves one file to one client over a socket of its own. Run binds a fresh port, negotiates
 * options, sends an OACK when any option was agreed, then sends DATA blocks one at a time. Each
 * block goes through SendAndAwait, which resends on timeout until the matching ACK, a client
 * error, a stray packet, the stop descriptor or the limits end the wait. NextBlock fills each
 * block from the file, converting through encoder_ and the text_ buffer in netascii mode. Run sets
 * the shared members (sock_, inbox_, firstAckBy_, timeoutMs_) before either helper uses them.
 */
#include "tools/fileserver/TftpTransfer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace fileserver {

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 gives each transfer its own new port. On a failed bind the socket is closed and an
// invalid holder is returned.
UniqueFd MakeSocket(in_addr local) {
    UniqueFd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.Valid()) return sock;
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr = local;
    me.sin_port = 0;  // a fresh port: the transfer id
    if (bind(sock.Get(), reinterpret_cast<const sockaddr*>(&me), sizeof me) != 0) sock.Reset();
    return sock;
}

// Both sides are IPv4 here, and fields are compared in network order as stored.
bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

void SendTo(int sock, const sockaddr_in& to, const uint8_t* data, size_t size) {
    // A lost datagram is the protocol's business: the timeout resends it.
    while (sendto(sock, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 &&
           errno == EINTR) {
    }
}

void SendTo(int sock, const sockaddr_in& to, const std::vector<uint8_t>& packet) {
    SendTo(sock, to, packet.data(), packet.size());
}

// The size of the file as netascii, read through without moving the file offset.
std::optional<uint64_t> NetasciiFileSize(int fd) {
    // pread leaves the file offset alone, so NextBlock later reads from where the offset already
    // was.
    std::vector<uint8_t> buf(1 << 16);
    uint64_t size = 0;
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        // On a read error the size is unknown, and Negotiate then leaves tsize out.
        if (n < 0) return std::nullopt;
        if (n == 0) return size;
        size += NetasciiSize(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)));
        at += n;
    }
}

}  // namespace

const char* TransferResult::EndText(End e) {
    switch (e) {
        case End::kDone:
            return "done";
        case End::kTimedOut:
            return "client stopped answering";
        case End::kClientError:
            return "client sent an error";
        case End::kBadPacket:
            return "unexpected packet from the client";
        case End::kReadError:
            return "file read error";
        case End::kStopped:
            return "server stopping";
        case End::kNoSocket:
            return "no socket";
    }
    return "?";
}

void SendRefusal(const sockaddr_in& client, in_addr local, TftpErrorCode code,
                 std::string_view message) {
    // A short-lived socket on a fresh port sends the error and is closed on return.
    const UniqueFd sock = MakeSocket(local);
    if (sock.Valid()) SendTo(sock.Get(), client, BuildError(code, message));
}

ssize_t TftpTransfer::NextBlock(uint8_t* out, size_t size) {
    size_t filled = 0;
    if (s_.mode != TftpMode::kNetascii) {
        // read may return less than asked, so the loop fills the whole block unless the file ends.
        // A short result therefore means end of file, which Run takes as the last block.
        while (filled < size) {
            const ssize_t n = read(s_.fd.Get(), out + filled, size - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            filled += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(filled);
    }
    while (filled < size) {
        // Refills only when all of text_ has been used and the end has not yet been seen.
        if (textPos_ == text_.size() && !eof_) {
            text_.resize(1 << 16);
            ssize_t n;
            do {
                n = read(s_.fd.Get(), text_.data(), text_.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) return -1;
            text_.resize(static_cast<size_t>(n));
            textPos_ = 0;
            // After a zero-byte read text_ is empty, so the loop only drains a pending byte from
            // then on.
            eof_ = n == 0;
        }
        const auto [used, made] = encoder_.Encode(std::span<const uint8_t>(text_).subspan(textPos_),
                                                  std::span<uint8_t>(out + filled, size - filled));
        textPos_ += used;
        filled += made;
        // Stops only when input is done and nothing is pending. E.g. with blksize 512 and 511
        // plain bytes followed by '\n', CR fills the last byte and LF starts the next block.
        if (eof_ && textPos_ == text_.size() && !encoder_.HasPending()) break;
    }
    return static_cast<ssize_t>(filled);
}

TftpTransfer::Wait TftpTransfer::SendAndAwait(const uint8_t* packet, size_t size, uint16_t block,
                                              TransferResult& r) {
    // maxSends counts the first send too, while resends counts only the repeats.
    for (int sends = 0; sends < s_.limits.maxSends; ++sends) {
        if (sends > 0) ++r.resends;
        // Until the first ACK, every wait is capped by firstAckBy_. Once that moment passes, the
        // loop gives up as timed out even if sends remain.
        if (!acked_ && Clock::now() >= firstAckBy_) break;
        SendTo(sock_.Get(), s_.client, packet, size);
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
        if (!acked_) deadline = std::min(deadline, firstAckBy_);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) break;
            pollfd fds[2] = {{sock_.Get(), POLLIN, 0}, {s_.stopFd, POLLIN, 0}};
            // The extra millisecond makes up for truncating left, so poll wakes at or after the
            // deadline rather than just before it.
            const int ready = poll(fds, s_.stopFd >= 0 ? 2 : 1, static_cast<int>(left) + 1);
            // Any poll failure other than EINTR is treated as a stop.
            if (ready < 0 && errno != EINTR) return Wait::kStopped;
            if (ready <= 0) continue;
            if (s_.stopFd >= 0 && (fds[1].revents & POLLIN)) return Wait::kStopped;
            if (!(fds[0].revents & POLLIN)) continue;

            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // MSG_DONTWAIT keeps recvfrom from blocking if the datagram is gone by now.
            const ssize_t n = recvfrom(sock_.Get(), inbox_.data(), inbox_.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) continue;
            const std::span<const uint8_t> got(inbox_.data(), static_cast<size_t>(n));
            if (!SameEndpoint(from, s_.client)) {
                // Someone else's packet: tell them, and carry on with our client.
                if (PeekOpcode(got) != static_cast<uint16_t>(TftpOpcode::kError))
                    SendTo(sock_.Get(), from,
                           BuildError(TftpErrorCode::kUnknownTransferId, "Unknown transfer ID"));
                continue;
            }
            if (const auto ack = ParseAck(got)) {
                // The OACK waits for block 0. Ignoring other ACKs means a duplicate ACK never
                // draws a duplicate block.
                if (*ack == block) {
                    acked_ = true;
                    return Wait::kAcked;
                }
                continue;  // a late or repeated ACK: the timeout alone decides on resending
            }
            if (const auto error = ParseError(got)) {
                r.detail = "code " + std::to_string(error->code) + " \"" + error->message + "\"";
                return Wait::kClientError;
            }
            // Anything else from the client, such as a repeated request from the same port, ends
            // the transfer with error 4.
            SendTo(sock_.Get(), s_.client,
                   BuildError(TftpErrorCode::kIllegalOperation, "Illegal TFTP operation"));
            return Wait::kBadPacket;
        }
    }
    return Wait::kTimedOut;
}

TransferResult TftpTransfer::Run() {
    TransferResult r;
    sock_ = MakeSocket(s_.local);
    if (!sock_.Valid()) {
        r.end = TransferResult::End::kNoSocket;
        r.detail = std::strerror(errno);
        return r;
    }
    inbox_.resize(kMaxRequestSize + 1);
    // Set once per run, this is the overall deadline for the client's first ACK.
    firstAckBy_ = Clock::now() + std::chrono::milliseconds(s_.limits.firstAckMs);

    // In octet mode the file size is the transfer size. Netascii sizes differ and are counted only
    // when asked for.
    std::optional<uint64_t> transferSize = s_.fileSize;
    if (s_.mode == TftpMode::kNetascii) {
        // Counting the converted size reads the whole file: only when the client asks.
        const bool sizeAsked = FindOption(s_.options, "tsize").has_value();
        transferSize = sizeAsked ? NetasciiFileSize(s_.fd.Get()) : std::nullopt;
    }
    const TftpNegotiation agreed = Negotiate(s_.options, transferSize);
    // E.g. timeout 5 gives 5000 ms; without the option, limits.timeoutMs applies.
    timeoutMs_ = agreed.timeoutSeconds > 0 ? agreed.timeoutSeconds * 1000 : s_.limits.timeoutMs;

    // Maps the wait outcome to an end and returns r with the counts reached so far.
    auto finish = [&r](Wait w) {
        switch (w) {
            case Wait::kAcked:
                r.end = TransferResult::End::kDone;
                break;
            case Wait::kTimedOut:
                r.end = TransferResult::End::kTimedOut;
                break;
            case Wait::kClientError:
                r.end = TransferResult::End::kClientError;
                break;
            case Wait::kBadPacket:
                r.end = TransferResult::End::kBadPacket;
                break;
            case Wait::kStopped:
                r.end = TransferResult::End::kStopped;
                break;
        }
        return r;
    };
    auto stopped = [&] {
        // Tell the client at once rather than let it wait out its retries.
        SendTo(sock_.Get(), s_.client,
               BuildError(TftpErrorCode::kNotDefined, "Server shutting down"));
        return finish(Wait::kStopped);
    };

    // With no option agreed, block 1 goes out directly; with an OACK, block 0 must be acknowledged
    // first.
    if (!agreed.accepted.empty()) {
        const auto oack = BuildOptionAck(agreed.accepted);
        const Wait w = SendAndAwait(oack.data(), oack.size(), 0, r);
        if (w == Wait::kStopped) return stopped();
        if (w != Wait::kAcked) return finish(w);
    }

    // The buffer is reused for every block, and its header is rewritten each time.
    std::vector<uint8_t> packet(kTftpHeaderSize + agreed.blockSize);
    // Block numbers count on past 65535 from 0 again, so files of any size go through.
    for (uint64_t n = 1;; ++n) {
        const ssize_t len = NextBlock(packet.data() + kTftpHeaderSize, agreed.blockSize);
        if (len < 0) {
            r.end = TransferResult::End::kReadError;
            r.detail = std::strerror(errno);
            SendTo(sock_.Get(), s_.client,
                   BuildError(TftpErrorCode::kNotDefined, "Error reading the file"));
            return r;
        }
        // The file was cut while it was served: the client must not take what it has for the
        // whole file.
        if (s_.mode == TftpMode::kOctet && static_cast<size_t>(len) < agreed.blockSize &&
            r.bytes + static_cast<uint64_t>(len) < s_.fileSize) {
            r.end = TransferResult::End::kReadError;
            r.detail = "the file ended after " + std::to_string(r.bytes + uint64_t(len)) + " of " +
                       std::to_string(s_.fileSize) + " bytes";
            SendTo(sock_.Get(), s_.client,
                   BuildError(TftpErrorCode::kNotDefined, "File changed while being read"));
            return r;
        }
        const auto wire = static_cast<uint16_t>(n);
        WriteDataHeader(std::span<uint8_t, kTftpHeaderSize>(packet.data(), kTftpHeaderSize), wire);
        const Wait w =
            SendAndAwait(packet.data(), kTftpHeaderSize + static_cast<size_t>(len), wire, r);
        if (w == Wait::kStopped) return stopped();
        if (w != Wait::kAcked) return finish(w);
        // bytes counts the payload as sent, so it includes netascii conversion.
        r.bytes += static_cast<uint64_t>(len);
        r.blocks = n;
        // A short block, including an empty one, is the last. A 1024-byte file with blksize 512
        // therefore ends with an empty block 3.
        if (static_cast<size_t>(len) < agreed.blockSize) return finish(Wait::kAcked);
    }
}

}  // namespace fileserver
