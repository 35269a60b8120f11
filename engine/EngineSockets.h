#pragma once
// The engine's four long-lived sockets and what a receive thread does with one of them.
//
//   socket           bound to          used for
//   discover send    any:9786, bcast   discovery broadcasts out
//   discover recv    any:9785          discovery answers in
//   heartbeat        any:9787          heartbeats in; every datagram to the multicast group out
//   config           any:9788          every other device datagram in
//
// The descriptors are atomics: the receive threads and the socket sender read them at every
// use. CreateAll and CloseAll run while no receive thread does; CloseAll's caller also keeps
// sends out (the engine holds the address list's lock around it).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

enum class ReceiveChannel { Discover = 0, Heartbeat = 1, Config = 2 };

class CEngineSockets {
  public:
    // One received datagram: the port it came in on, its bytes, and the sender's sockaddr_in
    // as 16 raw bytes.
    using Accept = std::function<void(uint16_t port, const uint8_t* bytes, std::size_t length,
                                      const uint8_t from[16])>;

    CEngineSockets() = default;
    ~CEngineSockets() { CloseAll(); }
    CEngineSockets(const CEngineSockets&) = delete;
    CEngineSockets& operator=(const CEngineSockets&) = delete;

    // Creates (or re-creates) one socket: SO_REUSEADDR, optional broadcast and group
    // membership, buffer sizes, bound to (local_ip or any, port). IP_MULTICAST_LOOP and
    // IP_MULTICAST_ALL off. False, with a log line, on any failure.
    static bool CreateSocket(int& sock, uint16_t port, bool broadcast, int send_buffer,
                             int receive_buffer, bool multicast, const char* local_ip,
                             const char* group_ip);

    // The four sockets; false (with a log line) at the first that cannot be made.
    bool CreateAll();
    // Wakes receive threads blocked in recvfrom; sending stays possible.
    void ShutdownReceive();
    void CloseAll();

    // A receive thread's body: receives on the channel's socket until `stopping` is set or the
    // socket is shut down, handing every datagram of an acceptable size to `accept`.
    void ReceiveLoop(ReceiveChannel channel, const std::atomic<bool>& stopping,
                     const Accept& accept);

    static uint16_t PortOf(ReceiveChannel channel);

    const std::atomic<int>& DiscoverSend() const { return discover_send_; }
    const std::atomic<int>& Heartbeat() const { return heartbeat_; }

  private:
    const std::atomic<int>& ReceiveSocket(ReceiveChannel channel) const;

    std::atomic<int> discover_send_{-1};
    std::atomic<int> discover_recv_{-1};
    std::atomic<int> heartbeat_{-1};
    std::atomic<int> config_{-1};
};
