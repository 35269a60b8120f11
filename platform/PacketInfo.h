#pragma once
// IP_PKTINFO both ways, for programs that serve many local addresses from one socket: sending
// a datagram from a chosen source address (and interface), and reading which local address a
// received datagram was sent to.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// sendmsg of one datagram to `to`, from `source` (null: the kernel's pick) through interface
// `ifindex` (0: by the routing table; for a multicast group it picks the outgoing interface).
// Retries when interrupted; otherwise sendmsg's result, -1 with errno set on failure.
ssize_t SendFromAddress(int fd, const sockaddr_in& to, std::span<const uint8_t> bytes,
                        const in_addr* source, unsigned ifindex = 0);

// The local address a datagram received with recvmsg was sent to, when the socket has
// IP_PKTINFO on and the control data carries it.
std::optional<in_addr> ReceivedDestination(msghdr& msg);

}  // namespace platform
