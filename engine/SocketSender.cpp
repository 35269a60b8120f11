#include "engine/SocketSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/PacketInfo.h"

bool CSocketSender::Send(const OutgoingDatagram& datagram) {
    const int fd =
        datagram.socket == SendSocket::DiscoverSend ? discover_send_.load() : heartbeat_.load();
    if (fd < 0) {
        return false;
    }
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(datagram.dest_port);
    if (inet_pton(AF_INET, datagram.dest_ip.c_str(), &dest.sin_addr) != 1) {
        return false;
    }
    in_addr source{};
    const bool from_source =
        !datagram.source_ip.empty() && inet_pton(AF_INET, datagram.source_ip.c_str(), &source) == 1;
    // Source address and, for the multicast group, the outgoing interface: both per datagram,
    // so one socket serves every local address.
    return platform::SendFromAddress(fd, dest, datagram.bytes, from_source ? &source : nullptr,
                                     datagram.source_ifindex) > 0;
}
