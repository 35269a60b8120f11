#include "platform/FrameSocket.h"

#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
int g_fd = -1;
bool g_tried = false;
std::string g_why;

int MakeSendOnlySocket(std::string* why) {
    // Protocol 0: the socket is not bound to any frame type and receives nothing by itself.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string("AF_PACKET socket: ") + std::strerror(errno);
        return -1;
    }
    // Drop every frame, and lock that, in case anything in the process rebinds the socket.
    sock_filter dropAll[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    sock_fprog program{1, dropAll};
    const int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &one, sizeof one) != 0) {
        *why = std::string("locking the socket's filter: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool OpenFrameSocket(std::string* why) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_tried) {
        g_tried = true;
        g_fd = MakeSendOnlySocket(&g_why);
    }
    if (g_fd < 0 && why) *why = g_why;
    return g_fd >= 0;
}

bool SendRawFrame(const std::string& device, std::span<const uint8_t> frame, std::string* why) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_fd < 0) {
            // Not opened at start (a test, a root run): try now, and again next time.
            std::string reason;
            g_fd = MakeSendOnlySocket(&reason);
            if (g_fd < 0) {
                if (why) *why = reason;
                return false;
            }
        }
        fd = g_fd;
    }
    const unsigned index = if_nametoindex(device.c_str());
    if (index == 0 || frame.size() < 14) {
        if (why) *why = "no interface " + device;
        return false;
    }
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);  // the frame's destination
    if (sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != static_cast<ssize_t>(frame.size())) {
        if (why) *why = std::string("sendto: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace platform
