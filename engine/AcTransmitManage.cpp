// Engine lifecycle: construction, the eight threads, the receive queues and shutdown.
#include "engine/AcTransmitManage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <unordered_map>

#include "engine/PcapCapture.h"
#include "engine/SocketSender.h"
#include "platform/Log.h"
#include "store/CSqlManagement.h"

namespace {

constexpr uint64_t kDropLogEvery = 1000;

// Packs the six sender MAC bytes of the header into the low 48 bits, first byte highest, so
// 00:11:22:33:44:55 gives 0x001122334455 and each device gets one distinct key.
uint64_t SenderMacKey(const ap_packet_info& packet) {
    uint64_t key = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        key = (key << 8) | packet.packet[offsetof(datagram_header, mac) + i];
    }
    return key;
}

// Heartbeats of one device that queued up behind each other: only its newest counts, as it
// would have after all of them (life, address, version and running time are the newest one's).
// A device beats every few seconds, so this happens only under a backlog; handling every copy
// of a flooding device would fill the bounded queue and drop the other devices' heartbeats.
void KeepNewestHeartbeatOfEachDevice(std::deque<ap_packet_info>& batch) {
    // With fewer than two records there is nothing to compare, so the map is not even built.
    if (batch.size() < 2) {
        return;
    }
    std::unordered_map<uint64_t, std::size_t> newest;
    newest.reserve(batch.size());
    // A later index overwrites an earlier one, so each key ends up holding the position of its
    // sender's last record: for senders A, B, A the map gets A→2 and B→1.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        newest[SenderMacKey(batch[i])] = i;
    }
    // When every sender appears once, the batch is left as it is and no copy is made.
    if (newest.size() == batch.size()) {
        return;
    }
    // The second pass keeps only the record at each sender's newest position and keeps the arrival
    // order: for A, B, A the result is B then the second A.
    std::deque<ap_packet_info> kept;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (newest[SenderMacKey(batch[i])] == i) {
            kept.push_back(batch[i]);
        }
    }
    batch.swap(kept);
}

}  // namespace

// A function-local static is built once, on first call, with default deps, and destroyed at
// process exit, which runs the destructor's Shutdown.
AcTransmitManage* AcTransmitManage::GetInstance() {
    static AcTransmitManage instance;
    return &instance;
}

// Each null dependency is replaced by an instance held in an own_ pointer, and all code uses the
// raw pointer. The sender is built over the engine's own discover-send and heartbeat sockets, so
// it sends through whatever sockets_ currently holds.
AcTransmitManage::AcTransmitManage(EngineDeps deps)
    : store_(deps.store != nullptr ? deps.store : CSqlManagement::GetInstance()),
      adapters_(deps.adapters),
      capture_(deps.capture),
      sender_(deps.sender),
      timing_(deps.timing),
      discover_queue_(deps.queue_capacity),
      heartbeat_queue_(deps.queue_capacity),
      config_queue_(deps.queue_capacity) {
    if (adapters_ == nullptr) {
        own_adapters_ = std::make_unique<CSystemAdapterLibrary>();
        adapters_ = own_adapters_.get();
    }
    if (capture_ == nullptr) {
        own_capture_ = std::make_unique<CPcapCapture>();
        capture_ = own_capture_.get();
    }
    if (sender_ == nullptr) {
        own_sender_ =
            std::make_unique<CSocketSender>(sockets_.DiscoverSend(), sockets_.Heartbeat());
        sender_ = own_sender_.get();
    }
    // The adapter records come from the platform layer, linked in: there is no library to
    // load, so the "handle" is that of the adapter source.
    WRITE_LOG_INFO("LoadLibrary dll %lu",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(adapters_)));
}

// Shutdown returns at once when it has already run, so an explicit earlier call and this one do
// not repeat the release notices.
AcTransmitManage::~AcTransmitManage() { Shutdown(); }

bool AcTransmitManage::AcCreateSocket(int& sock, uint16_t port, bool broadcast, int send_buffer,
                                      int receive_buffer, bool multicast, const char* local_ip,
                                      const char* group_ip) {
    return CEngineSockets::CreateSocket(sock, port, broadcast, send_buffer, receive_buffer,
                                        multicast, local_ip, group_ip);
}

// Runs under thread_lock_, so it cannot overlap Shutdown. stopping_ is cleared only after
// StopThreads has joined the old threads, because the new threads would return at once while it
// stayed set.
bool AcTransmitManage::Init(int retransmission_max, int retransmission_interval) {
    std::lock_guard<std::mutex> guard(thread_lock_);
    // A second Init replaces the threads and sockets of the first: stop those first.
    StopThreads();
    CloseSockets();
    stopping_ = false;
    shut_down_ = false;

    // Stored before any thread starts, so the first resend pass already uses the new interval.
    timing_.retransmission_max = retransmission_max;
    timing_.retransmission_interval = retransmission_interval;

    // A socket failure returns before any thread exists.
    if (!sockets_.CreateAll()) {
        return false;
    }

    struct ThreadPlan {
        std::thread* slot;
        const char* fail_text;
        std::function<void()> body;
    };
    const ThreadPlan threads[] = {
        {&thread_recv_discover, "create thread_recv_discover fail",
         [this] { RecvThreadFunc(ReceiveChannel::Discover); }},
        {&thread_recv_heartbeat, "create thread_recv_heartbeat fail",
         [this] { RecvThreadFunc(ReceiveChannel::Heartbeat); }},
        {&thread_recv_config, "create thread_recv_config fail",
         [this] { RecvThreadFunc(ReceiveChannel::Config); }},
        {&thread_manage_discover, "create thread_manage_discover fail",
         [this] { ManageThreadFunc(Channel::Discover); }},
        {&thread_manage_heartbeat, "create thread_manage_heartbeat fail",
         [this] { ManageThreadFunc(Channel::Heartbeat); }},
        {&thread_manage_config, "create thread_manage_config fail",
         [this] { ManageThreadFunc(Channel::Config); }},
        {&thread_check_heartbeat, "create thread_check_heartbeat fail",
         [this] { CheckHeartbeatThreadFunc(); }},
        {&thread_retransmission, "create thread_retransmission fail",
         [this] { RetransmissionThreadFunc(); }},
    };
    // std::thread throws system_error when a thread cannot be started. Threads started before the
    // failing one keep running until the next Init or Shutdown joins them.
    running_ = true;
    for (const ThreadPlan& t : threads) {
        try {
            *t.slot = std::thread(t.body);
        } catch (const std::system_error&) {
            WRITE_LOG_ERROR("%s", t.fail_text);
            return false;
        }
    }

    // The list itself is discarded: the call is made because it refreshes the local address list
    // that the sends choose their source from.
    std::vector<local_adapter_info> adapters;
    GetLocalAdapterList(adapters);
    return true;
}

// Config and any value outside the enum both map to the config queue.
CPacketQueue& AcTransmitManage::QueueOf(Channel channel) {
    switch (channel) {
        case Channel::Discover:
            return discover_queue_;
        case Channel::Heartbeat:
            return heartbeat_queue_;
        case Channel::Config:
        default:
            return config_queue_;
    }
}

// Only discovery requests are queued from the discovery port and only heartbeats from the
// heartbeat port. The config port takes any message type, and any other port is dropped.
bool AcTransmitManage::AcceptDatagram(uint16_t port, const uint8_t* bytes, std::size_t length,
                                      const uint8_t from[16]) {
    const auto header = ParseHeader(std::span<const uint8_t>(bytes, length));
    if (!header) {
        return false;
    }
    Channel channel;
    if (port == kDiscoverRecvPort) {
        if (header->msg_type != VALTO_APDiscoverRequest) return false;
        channel = Channel::Discover;
    } else if (port == kHeartbeatPort) {
        if (header->msg_type != VALTO_APHeartbeat) return false;
        channel = Channel::Heartbeat;
    } else if (port == kConfigPort) {
        channel = Channel::Config;
    } else {
        return false;
    }
    ap_packet_info record;
    std::memcpy(record.from, from, sizeof record.from);
    // Zero-filling first makes every byte past the received length read as zero in the handlers.
    std::memset(record.packet, 0, sizeof record.packet);
    std::memcpy(record.packet, bytes, length);
    // The handlers trust data_len: never let it claim more than what arrived.
    const uint16_t arrived = static_cast<uint16_t>(length - kHeaderSize);
    // For example, a header claiming 100 payload bytes with only 60 after it gets data_len
    // rewritten to 60 in the queued copy. The received bytes are not changed.
    if (header->data_len > arrived) {
        WriteLe16(record.packet + offsetof(datagram_header, data_len), arrived);
    }
    // Push reports the queue's running drop count. Logging when it is 1 modulo kDropLogEvery
    // writes one line at drops 1, 1001, 2001 and so on.
    uint64_t dropped = 0;
    if (!QueueOf(channel).Push(record, dropped)) {
        if (dropped % kDropLogEvery == 1) {
            WRITE_LOG_ERROR("queue of port %u full: %llu datagrams dropped so far", port,
                            static_cast<unsigned long long>(dropped));
        }
        return false;
    }
    // GetQueueStats reads slots 0, 1 and 2 as discover, heartbeat and config, so this indexing
    // depends on the channel values having that order.
    accepted_[static_cast<int>(channel)].fetch_add(1, std::memory_order_relaxed);
    return true;
}

void AcTransmitManage::RecvThreadFunc(ReceiveChannel channel) {
    // The loop gets the stop flag and hands each datagram to AcceptDatagram. A refused datagram is
    // simply left behind, since drops are already counted by the queue.
    sockets_.ReceiveLoop(
        channel, stopping_,
        [this](uint16_t port, const uint8_t* bytes, std::size_t length, const uint8_t from[16]) {
            AcceptDatagram(port, bytes, length, from);
        });
}

void AcTransmitManage::ManageThreadFunc(Channel channel) {
    CPacketQueue& queue = QueueOf(channel);
    std::deque<ap_packet_info> batch;
    while (true) {
        // The whole backlog is taken in one step. StopThreads signals the queue so this wait
        // returns, and the flag check then ends the thread before anything is handled.
        queue.WaitAndTakeAll(batch);
        if (stopping_) {
            return;
        }
        if (channel == Channel::Heartbeat) {
            KeepNewestHeartbeatOfEachDevice(batch);
        }
        if (channel == Channel::Config) {
            WriteLog(kLogInfo, "void AcTransmitManage::ManageThreadConfig()", __LINE__,
                     "manage ap config");
        }
        for (const ap_packet_info& packet : batch) {
            // Checked again for each record, so a long batch does not delay shutdown.
            if (stopping_) {
                return;
            }
            HandleOne(channel, packet);
        }
        batch.clear();
    }
}

// Every record handed over is counted, whatever the handler does with it.
void AcTransmitManage::HandleOne(Channel channel, const ap_packet_info& packet) {
    switch (channel) {
        case Channel::Discover:
            ManageDiscoverPacket(packet);
            break;
        case Channel::Heartbeat:
            ManageHeartbeatPacket(packet);
            break;
        case Channel::Config:
            ManageConfigPacket(packet);
            break;
    }
    handled_.fetch_add(1, std::memory_order_relaxed);
}

// Drains each queue once on the calling thread, in the order discovery, heartbeat, config. The
// count includes only the heartbeats left after each device's older copies are removed.
std::size_t AcTransmitManage::HandleQueued() {
    std::size_t n = 0;
    std::deque<ap_packet_info> batch;
    for (Channel c : {Channel::Discover, Channel::Heartbeat, Channel::Config}) {
        QueueOf(c).TakeAll(batch);
        if (c == Channel::Heartbeat) {
            KeepNewestHeartbeatOfEachDevice(batch);
        }
        for (const ap_packet_info& packet : batch) {
            HandleOne(c, packet);
            ++n;
        }
    }
    return n;
}

bool AcTransmitManage::SleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(sleep_lock_);
    // stopping_ is set under sleep_lock_ in StopThreads, so the notify cannot fall between this
    // predicate check and the wait. A stop ends the sleep early instead of after the full period.
    sleep_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
    return !stopping_;
}

void AcTransmitManage::CheckHeartbeatThreadFunc() {
    while (SleepUnlessStopping(timing_.heartbeat_check_period)) {
        CheckManageApHeartbeat();
    }
}

void AcTransmitManage::RetransmissionThreadFunc() {
    while (SleepUnlessStopping(timing_.retransmission_interval)) {
        CheckManageApRetransmission();
    }
}

// The steps go in this order: set the flag, wake the sleepers, signal the queues for the manage
// threads, shut receiving for the receive threads, then join. A join before any of these wake-ups
// could wait forever on a blocked thread.
void AcTransmitManage::StopThreads() {
    {
        std::lock_guard<std::mutex> lock(sleep_lock_);
        stopping_ = true;
    }
    sleep_cv_.notify_all();
    discover_queue_.Signal();
    heartbeat_queue_.Signal();
    config_queue_.Signal();
    sockets_.ShutdownReceive();
    for (std::thread* t : {&thread_recv_discover, &thread_recv_heartbeat, &thread_recv_config,
                           &thread_manage_discover, &thread_manage_heartbeat, &thread_manage_config,
                           &thread_check_heartbeat, &thread_retransmission}) {
        // Slots that were never started or were already joined are skipped, so a call before any
        // Init, or a second call, joins nothing.
        if (t->joinable()) {
            t->join();
        }
    }
    running_ = false;
}

void AcTransmitManage::CloseSockets() {
    // Under the lock every send holds: a page worker's send never meets a closed (or reused)
    // descriptor.
    addresses_.Serialised([this] { sockets_.CloseAll(); });
}

// The threads are stopped first so no handler changes the table while it is read. The sockets are
// closed only after the release notices have gone out through them.
void AcTransmitManage::Shutdown() {
    std::lock_guard<std::mutex> guard(thread_lock_);
    if (shut_down_) {
        return;
    }
    shut_down_ = true;
    StopThreads();
    // Every tracked device learns that it is released; nothing else of the engine runs now.
    for (const auto& [ip, mac] : table_.AllAddresses()) {
        // Sent with no payload and with retransmit false, so no resend entry is made for a device
        // that is being released.
        SendPacketMutilcast(ip, VALTO_APReleaseRequest, nullptr, 0, mac, false);
    }
    CloseSockets();
    // Cleared last, after the retransmission thread has been joined, so no resend pass runs
    // against the emptied list.
    retransmissions_.Clear();
}

AcTransmitManage::QueueStats AcTransmitManage::GetQueueStats() const {
    QueueStats s;
    s.discover = discover_queue_.Size();
    s.heartbeat = heartbeat_queue_.Size();
    s.config = config_queue_.Size();
    // Each figure is read separately, so while the threads run the totals can be slightly out of
    // step with one another.
    s.dropped = discover_queue_.Dropped() + heartbeat_queue_.Dropped() + config_queue_.Dropped();
    s.handled = handled_.load();
    s.accepted_discover = accepted_[0].load();
    s.accepted_heartbeat = accepted_[1].load();
    s.accepted_config = accepted_[2].load();
    return s;
}
