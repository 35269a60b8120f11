/*
 * Serves the files of one folder over TFTP, for reading only. Start opens the folder, creates the
 * stop eventfd and binds the nonblocking request socket. Run then polls that socket and the
 * caller's wake descriptor and hands each request to OnRequest, which either sends a refusal or
 * starts a thread running RunTransfer. A transfer thread touches only its own Slot's finished
 * flag; Reap, called on the server thread, joins and removes the slots whose flag is set. Stopping
 * writes the stop eventfd that every transfer watches, then joins every thread.
 */
#include "tools/fileserver/FileServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/Log.h"

namespace fileserver {

namespace {

const char* ModeText(TftpMode m) { return m == TftpMode::kNetascii ? "netascii" : "octet"; }

std::string OptionsText(const TftpOptions& options) {
    std::string text;
    for (const auto& [name, value] : options) {
        if (!text.empty()) text += ' ';
        text += Printable(name, 32) + '=' + Printable(value, 32);
    }
    return text.empty() ? "none" : text;
}

}  // namespace

// Runs on the transfer's own thread. finished is set only after the log line, so Reap never joins
// while the thread still uses its Slot. The Slot keeps its address because slots_ holds it through
// a unique_ptr.
void FileServer::RunTransfer(Slot* slot, std::string client, std::string file,
                             TransferSetup setup) {
    const auto started = std::chrono::steady_clock::now();
    TftpTransfer transfer(std::move(setup));
    const TransferResult r = transfer.Run();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    WRITE_LOG(r.end == TransferResult::End::kDone ? kLogInfo : kLogError,
              "transfer end: %s \"%s\": %s%s%s, %llu bytes in %llu blocks, %llu resends, %lld ms",
              client.c_str(), file.c_str(), TransferResult::EndText(r.end),
              r.detail.empty() ? "" : ": ", Printable(r.detail).c_str(),
              static_cast<unsigned long long>(r.bytes), static_cast<unsigned long long>(r.blocks),
              static_cast<unsigned long long>(r.resends), static_cast<long long>(ms));
    slot->finished = true;
}

// Takes at most max bytes, shows bytes below 0x20 and 0x7f as '?', and adds "..." when the text is
// cut: Printable("a\nb", 2) gives "a?...".
std::string Printable(std::string_view text, size_t max) {
    std::string out;
    for (const char c : text.substr(0, max)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (text.size() > max) out += "...";
    return out;
}

std::string EndpointText(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ':' + std::to_string(ntohs(a.sin_port));
}

FileServer::FileServer(ServerConfig config, TransferLimits limits)
    : config_(std::move(config)), limits_(limits) {}

// Tells every running transfer to stop through the eventfd, then joins all their threads, so that
// no thread outlives the Slots it points into.
FileServer::~FileServer() {
    if (stop_.Valid()) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = write(stop_.Get(), &one, sizeof one);
    }
    Reap(true);
}

bool FileServer::Start(std::string* error) {
    if (!folder_.Open(config_.directory, error)) return false;
    // Every transfer gets this descriptor in its setup and watches it. Writing to it is how Run
    // and the destructor end the transfers.
    stop_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_.Valid()) {
        *error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    listen_ = UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listen_.Valid()) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // The address each request was sent to: the transfer answers from that same address.
    const int on = 1;
    setsockopt(listen_.Get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr = config_.address;
    me.sin_port = htons(config_.port);
    if (bind(listen_.Get(), reinterpret_cast<const sockaddr*>(&me), sizeof me) != 0) {
        const int err = errno;
        *error = "cannot listen on UDP " + EndpointText(me) + ": " + std::strerror(err);
        if (err == EACCES && config_.port < 1024)
            *error += " (ports below 1024 need root or the CAP_NET_BIND_SERVICE capability)";
        return false;
    }
    // When the settings give port 0, the system picks the port; getsockname reads it back for
    // Port().
    socklen_t len = sizeof me;
    getsockname(listen_.Get(), reinterpret_cast<sockaddr*>(&me), &len);
    port_ = ntohs(me.sin_port);
    WRITE_LOG_INFO("file server listening on %s, serving %s%s%s", EndpointText(me).c_str(),
                   folder_.RealPath().c_str(), config_.file.empty() ? "" : "/",
                   Printable(config_.file).c_str());
    return true;
}

void FileServer::Run(int wakeFd) {
    std::vector<uint8_t> buf(kMaxRequestSize + 1);
    for (;;) {
        pollfd fds[2] = {{listen_.Get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // Wakes now and then to collect the threads of finished transfers.
        const int ready = poll(fds, 2, 500);
        // Joins finished transfers on every wake, including the 500 ms timeouts when no packet
        // arrives.
        Reap(false);
        // EINTR from a signal just loops again. Any other poll error ends serving and goes on to
        // the shutdown below.
        if (ready < 0 && errno != EINTR) {
            WRITE_LOG_ERROR("poll: %s", std::strerror(errno));
            break;
        }
        if (ready <= 0) continue;
        // Any event on the wake descriptor, readable or error, ends serving even if requests are
        // still waiting.
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;

        // Take every request waiting, so a burst of devices is served without extra wakes.
        for (int i = 0; i < 64; ++i) {
            sockaddr_in from{};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
            iovec iov{buf.data(), buf.size()};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof from;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = recvmsg(listen_.Get(), &msg, MSG_DONTWAIT);
            // EAGAIN once the queue is empty, or any other error, ends the burst. Taking at most
            // 64 per wake means the wake descriptor is checked again between long bursts.
            if (n < 0) break;
            // Without an IP_PKTINFO message, the configured address is used as the local address.
            in_addr local = config_.address;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    local = info.ipi_spec_dst;
                }
            }
            // A datagram longer than the buffer was cut: no request is that long.
            if (msg.msg_flags & MSG_TRUNC) continue;
            // Only the addresses facing the devices take requests; the rest get no answer.
            if (!config_.accepted.empty() &&
                std::none_of(config_.accepted.begin(), config_.accepted.end(),
                             [&](const in_addr& a) { return a.s_addr == local.s_addr; })) {
                // This check is skipped when the accepted list is empty, so then every local
                // address takes requests.
                WRITE_LOG_ERROR("request from %s to an address not served ignored",
                                EndpointText(from).c_str());
                continue;
            }
            OnRequest(buf.data(), static_cast<size_t>(n), from, local);
        }
    }
    WRITE_LOG_INFO("file server stopping, %zu transfers running", slots_.size());
    // The stop eventfd is written before Reap(true). Reap joins running threads too, and they end
    // only once told.
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = write(stop_.Get(), &one, sizeof one);
    Reap(true);
    WRITE_LOG_INFO("file server stopped");
}

// With all false, only finished slots are joined and removed. With all true, every thread is
// joined, which waits for each transfer to end, so the stop eventfd must be written first.
void FileServer::Reap(bool all) {
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (all || (*it)->finished) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

// Checks run in this order, and the first failure is refused with an ERROR packet and a log line:
// parse, write request, mode, repeated request, per-client limit, total limit, single-file
// setting, then opening the file in the folder. Only when all of them pass does a transfer thread
// start.
void FileServer::OnRequest(const uint8_t* data, size_t size, const sockaddr_in& from,
                           in_addr local) {
    const std::string client = EndpointText(from);
    const std::span<const uint8_t> packet(data, size);
    auto refuse = [&](TftpErrorCode code, std::string_view message, const std::string& why) {
        WRITE_LOG_ERROR("request from %s refused: %s", client.c_str(), why.c_str());
        SendRefusal(from, local, code, message);
    };

    TftpParseError why = TftpParseError::kNone;
    const auto request = ParseRequest(packet, &why);
    if (!request) {
        const auto opcode = PeekOpcode(packet);
        // Never answer an ERROR with an ERROR: two servers could bounce them forever.
        if (opcode == static_cast<uint16_t>(TftpOpcode::kError)) return;
        refuse(TftpErrorCode::kIllegalOperation, "Illegal TFTP operation",
               "malformed request (" + std::to_string(static_cast<int>(why)) + ", opcode " +
                   (opcode ? std::to_string(*opcode) : std::string("none")) + ")");
        return;
    }
    const std::string file = Printable(request->file);
    if (request->opcode == TftpOpcode::kWriteRequest) {
        refuse(TftpErrorCode::kAccessViolation, "Access violation: this server is read-only",
               "write request for \"" + file + "\"");
        return;
    }
    if (request->mode != TftpMode::kOctet && request->mode != TftpMode::kNetascii) {
        refuse(TftpErrorCode::kIllegalOperation, "Unsupported transfer mode",
               "mode \"" + Printable(request->modeText, 32) + "\" for \"" + file + "\"");
        return;
    }
    // A client that resends its request before our first answer reached it: the transfer
    // already running answers it.
    for (const auto& slot : slots_) {
        if (!slot->finished && slot->client.sin_addr.s_addr == from.sin_addr.s_addr &&
            slot->client.sin_port == from.sin_port) {
            WRITE_LOG_INFO("repeated request from %s for \"%s\" ignored", client.c_str(),
                           file.c_str());
            return;
        }
    }
    size_t fromClient = 0;
    // E.g. with 16 unfinished transfers to one address, its 17th request is refused as busy.
    // Different ports of the same address count together.
    for (const auto& slot : slots_)
        if (!slot->finished && slot->client.sin_addr.s_addr == from.sin_addr.s_addr) ++fromClient;
    if (fromClient >= kMaxTransfersPerClient) {
        char ip[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        refuse(TftpErrorCode::kNotDefined, "Server busy, try again later",
               "too many transfers for " + std::string(ip) + " (" + std::to_string(fromClient) +
                   ") for \"" + file + "\"");
        return;
    }
    // Counts every slot, including finished ones, until the next Reap removes them.
    if (slots_.size() >= kMaxTransfers) {
        refuse(TftpErrorCode::kNotDefined, "Server busy, try again later",
               "too many transfers for \"" + file + "\"");
        return;
    }
    // Told the one file of the order, the server serves nothing else of its folder.
    if (!config_.file.empty() && request->file != config_.file) {
        refuse(TftpErrorCode::kFileNotFound, "File not found",
               "\"" + file + "\": not the file this server was started for");
        return;
    }
    ServedFolder::OpenedFile opened = folder_.OpenFile(request->file);
    if (opened.refusal != ServedFolder::Refusal::kNone) {
        // A kNotFound refusal answers File not found; any other refusal answers Access violation.
        const bool missing = opened.refusal == ServedFolder::Refusal::kNotFound;
        refuse(missing ? TftpErrorCode::kFileNotFound : TftpErrorCode::kAccessViolation,
               missing ? "File not found" : "Access violation",
               "\"" + file + "\": " + ServedFolder::RefusalText(opened.refusal));
        return;
    }

    TransferSetup setup;
    setup.client = from;
    setup.local = local;
    setup.file = request->file;
    setup.mode = request->mode;
    setup.options = request->options;
    setup.fd = std::move(opened.fd);
    setup.fileSize = opened.size;
    setup.limits = limits_;
    // The transfer gets the shared stop eventfd by number only. The FileServer keeps it open until
    // its destructor has joined all threads.
    setup.stopFd = stop_.Get();
    WRITE_LOG_INFO("transfer start: %s reads \"%s\" (%llu bytes), mode %s, options %s",
                   client.c_str(), file.c_str(), static_cast<unsigned long long>(opened.size),
                   ModeText(request->mode), OptionsText(request->options).c_str());

    // The Slot is made before the thread, so the thread gets a pointer that stays valid. It enters
    // slots_ only once the thread has started.
    auto slot = std::make_unique<Slot>();
    slot->client = from;
    Slot* raw = slot.get();
    try {
        slot->thread = std::thread(RunTransfer, raw, client, file, std::move(setup));
    } catch (const std::system_error& e) {
        refuse(TftpErrorCode::kNotDefined, "Server busy, try again later",
               "no thread for \"" + file + "\": " + e.what());
        return;
    }
    slots_.push_back(std::move(slot));
}

}  // namespace fileserver
