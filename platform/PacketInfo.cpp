/*
 * Sends and receives UDP datagrams with IP_PKTINFO control data. SendFromAddress builds a
 * one-buffer sendmsg message and, when a source is given, attaches one packet-info record naming
 * the source address and interface. ReceivedDestination walks the control records that recvmsg
 * filled in to find the local destination address. The two functions are independent of each
 * other.
 */
#include "platform/PacketInfo.h"

#include <cerrno>
#include <cstring>

namespace platform {

ssize_t SendFromAddress(int fd, const sockaddr_in& to, std::span<const uint8_t> bytes,
                        const in_addr* source, unsigned ifindex) {
    // The message header takes a non-const address, so the destination is copied; the const_cast
    // on the bytes has the same cause, since sendmsg only reads them.
    sockaddr_in dest = to;
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_name = &dest;
    msg.msg_namelen = sizeof dest;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Sized and aligned for exactly one in_pktinfo record, and attached only when a source is
    // given; otherwise the kernel picks the source.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (source != nullptr) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* cm = CMSG_FIRSTHDR(&msg);
        cm->cmsg_level = IPPROTO_IP;
        cm->cmsg_type = IP_PKTINFO;
        cm->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(ifindex);
        info.ipi_spec_dst = *source;
        // memcpy rather than a cast, because CMSG_DATA need not be aligned for in_pktinfo.
        std::memcpy(CMSG_DATA(cm), &info, sizeof info);
    }
    ssize_t n;
    do {
        n = sendmsg(fd, &msg, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

std::optional<in_addr> ReceivedDestination(msghdr& msg) {
    std::optional<in_addr> found;
    // When several packet-info records are present the last one wins; with none, the result is
    // empty.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            found = info.ipi_addr;
        }
    }
    return found;
}

}  // namespace platform
