// The engine's sockets: creation, the receive loop, shutdown and closing.
#include "engine/EngineSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"
#include "protocol/wire.h"

namespace {

constexpr int kSmallBuffer = 1048576;   // 1 MiB
constexpr int kLargeBuffer = 10485760;  // 10 MiB

}  // namespace

bool CEngineSockets::CreateSocket(int& sock, uint16_t port, bool broadcast, int send_buffer,
                                  int receive_buffer, bool multicast, const char* local_ip,
                                  const char* group_ip) {
    // Closing the old descriptor and setting -1 before anything else means a failed re-creation
    // leaves the caller holding -1, never a closed descriptor.
    if (sock >= 0) {
        close(sock);
        sock = -1;
    }
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WRITE_LOG_ERROR("socket fail");
        return false;
    }
    // Every failure after socket() goes through this or an explicit close, so fd is never leaked;
    // sock is only written on success.
    auto fail = [&](const char* text) {
        WRITE_LOG_ERROR("%s", text);
        close(fd);
        return false;
    };
    const int on = 1;
    const int off = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        return fail("socket setsockopt SO_REUSEADDR fail");
    }
    if (broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        return fail("socket setsockopt SO_BROADCAST fail");
    }
    // With no local_ip, or an empty one, the socket binds to every interface; unparseable text
    // fails before any option that depends on it.
    in_addr local{};
    local.s_addr = htonl(INADDR_ANY);
    if (local_ip != nullptr && *local_ip != '\0' && inet_pton(AF_INET, local_ip, &local) != 1) {
        return fail("socket bind fail");
    }
    if (multicast) {
        ip_mreq mreq{};
        // Joining a group needs a group_ip that parses; a null one fails creation.
        if (group_ip == nullptr || inet_pton(AF_INET, group_ip, &mreq.imr_multiaddr) != 1) {
            return fail("socket setsockopt IP_ADD_MEMBERSHIP fail");
        }
        // The membership uses the bind address as interface; INADDR_ANY lets the kernel choose it.
        mreq.imr_interface = local;
        if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
            return fail("socket setsockopt IP_ADD_MEMBERSHIP fail");
        }
    }
    // Our own datagrams to the group must not come back to us.
    const unsigned char loop = 0;
    // Set on every socket, multicast or not.
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
        return fail("socket setsockopt IP_MULTICAST_LOOP fail");
    }
    // Receive only the groups this socket joined, not every group any socket joined.
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0) {
        // Only logged: creation goes on without this option.
        WRITE_LOG_ERROR("socket setsockopt IP_MULTICAST_ALL fail");
    }
    // Buffers: the kernel may grant less than asked (rmem_max / wmem_max); root may exceed
    // those limits with the FORCE variants. Log the size granted once per socket.
    auto set_buffer = [&](int option, int force_option, int size, const char* fail_text) {
        if (setsockopt(fd, SOL_SOCKET, option, &size, sizeof size) != 0) {
            WRITE_LOG_ERROR("%s", fail_text);
            return false;
        }
        int granted = 0;
        socklen_t len = sizeof granted;
        getsockopt(fd, SOL_SOCKET, option, &granted, &len);
        // Example: asking for 1048576 is met in full when 2097152 comes back; anything less tries
        // the FORCE option and logs, so a full grant logs nothing.
        if (granted < size * 2) {  // Linux reports twice the size it was given
            // The FORCE result is not checked; the second getsockopt reports whatever size stands.
            setsockopt(fd, SOL_SOCKET, force_option, &size, sizeof size);
            len = sizeof granted;
            getsockopt(fd, SOL_SOCKET, option, &granted, &len);
            WRITE_LOG_INFO("socket port %u %s asked %d granted %d", port,
                           option == SO_SNDBUF ? "SO_SNDBUF" : "SO_RCVBUF", size, granted / 2);
        }
        return true;
    };
    if (!set_buffer(SO_SNDBUF, SO_SNDBUFFORCE, send_buffer, "socket setsockopt SO_SNDBUF fail")) {
        close(fd);
        return false;
    }
    if (!set_buffer(SO_RCVBUF, SO_RCVBUFFORCE, receive_buffer,
                    "socket setsockopt SO_RCVBUF fail")) {
        close(fd);
        return false;
    }
    // Binding comes after the options, since SO_REUSEADDR only affects a bind that follows it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr = local;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return fail("socket bind fail");
    }
    sock = fd;
    return true;
}

// Creates the sockets in table order; on a failure the ones already made stay in their slots until
// CloseAll or the destructor.
bool CEngineSockets::CreateAll() {
    struct SocketPlan {
        std::atomic<int>* slot;
        uint16_t port;
        bool broadcast;
        int buffer;
        const char* fail_text;
    };
    const SocketPlan plans[] = {
        {&discover_send_, kDiscoverSendPort, true, kSmallBuffer,
         "create socket_discover_send fail"},
        {&discover_recv_, kDiscoverRecvPort, false, kSmallBuffer,
         "create socket_discover_recv fail"},
        {&heartbeat_, kHeartbeatPort, false, kSmallBuffer, "create socket_heartbeat fail"},
        {&config_, kConfigPort, false, kLargeBuffer, "create socket_config fail"},
    };
    for (const SocketPlan& p : plans) {
        int fd = -1;
        // Send and receive buffers get the same size, with no multicast and the any address.
        if (!CreateSocket(fd, p.port, p.broadcast, p.buffer, p.buffer, false, nullptr, nullptr)) {
            WRITE_LOG_ERROR("%s", p.fail_text);
            return false;
        }
        p.slot->store(fd);
    }
    return true;
}

// The send socket is skipped, since no receive thread reads it.
void CEngineSockets::ShutdownReceive() {
    for (const std::atomic<int>* s : {&discover_recv_, &heartbeat_, &config_}) {
        const int fd = s->load();
        if (fd >= 0) {
            // SHUT_RD wakes a blocked recvfrom, which ReceiveLoop then reads as the end of the
            // socket.
            shutdown(fd, SHUT_RD);
        }
    }
}

void CEngineSockets::CloseAll() {
    for (std::atomic<int>* s : {&discover_send_, &discover_recv_, &heartbeat_, &config_}) {
        // exchange(-1) closes each descriptor at most once, even when CloseAll runs again from the
        // destructor, and makes a receive loop stop at its next load.
        const int fd = s->exchange(-1);
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The default branch maps any value outside the enum to the config port.
uint16_t CEngineSockets::PortOf(ReceiveChannel channel) {
    switch (channel) {
        case ReceiveChannel::Discover:
            return kDiscoverRecvPort;
        case ReceiveChannel::Heartbeat:
            return kHeartbeatPort;
        case ReceiveChannel::Config:
        default:
            return kConfigPort;
    }
}

const std::atomic<int>& CEngineSockets::ReceiveSocket(ReceiveChannel channel) const {
    switch (channel) {
        case ReceiveChannel::Discover:
            return discover_recv_;
        case ReceiveChannel::Heartbeat:
            return heartbeat_;
        case ReceiveChannel::Config:
        default:
            return config_;
    }
}

// Runs on the calling thread until it returns; the descriptor is reloaded every pass, so a
// CloseAll ends the loop.
void CEngineSockets::ReceiveLoop(ReceiveChannel channel, const std::atomic<bool>& stopping,
                                 const Accept& accept) {
    const std::atomic<int>& slot = ReceiveSocket(channel);
    const uint16_t port = PortOf(channel);
    uint8_t buffer[kMaxDatagramSize];
    while (!stopping) {
        const int fd = slot.load();
        if (fd < 0) {
            return;
        }
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        // MSG_TRUNC gives the real length, so an oversized datagram is seen and dropped
        // instead of being taken as its first 1472 bytes.
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &from_len);
        // Checked again after the wait, so a datagram read while stopping is already set is not
        // handed on.
        if (stopping) {
            return;
        }
        if (n < 0) {
            // EINTR and EAGAIN retry, EBADF (descriptor closed) ends the loop, and any other error
            // skips the datagram.
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == EBADF) return;
            continue;
        }
        // An empty datagram with a real sender has a nonzero from_len and is handed to accept with
        // length zero.
        if (n == 0 && from_len == 0) {
            // A shut-down socket reads as an empty datagram from nobody.
            return;
        }
        // Example: a 2000-byte datagram yields n = 2000, larger than the buffer, and is dropped
        // whole.
        if (static_cast<std::size_t>(n) > kMaxDatagramSize) {
            continue;
        }
        // Zeroed first, so bytes beyond sockaddr_in stay zero if it is shorter than 16.
        uint8_t from_bytes[16] = {};
        std::memcpy(from_bytes, &from, std::min<std::size_t>(sizeof from, sizeof from_bytes));
        // The buffer is reused on the next pass, so accept must copy whatever it keeps.
        accept(port, buffer, static_cast<std::size_t>(n), from_bytes);
    }
}
