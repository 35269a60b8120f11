#pragma once
// What the datagram targets share: an engine over an in-memory store, a sender that only
// counts, one PC adapter (198.51.100.1/24) and no capture device, and the record format the
// targets read their input in.
//
// Input records: [selector][length, 2 bytes little-endian][bytes]. A length past the end of
// the input is cut to what is left. The selector picks the receiving port, selector % 3
// (discovery answers, heartbeats, configuration), and the sender's address,
// 198.51.100.(2 + (selector >> 2) % 250), so several devices can talk in one input.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/AcTransmitManage.h"
#include "protocol/wire.h"
#include "store/CSqlManagement.h"

namespace fuzz {

class CountingSender : public CDatagramSender {
  public:
    bool Send(const OutgoingDatagram& d) override {
        sent += d.bytes.size();
        return true;
    }
    size_t sent = 0;
};

class OneAdapter : public CAdapterLibrary {
  public:
    local_adapter_record* GetLocalAdapterInfo() override {
        record_ = {};
        local_adapter_info& r = record_.info;
        r.usable = 1;
        std::memcpy(r.mac, "\x02\x00\x00\x00\x00\x01", 6);
        std::strcpy(r.name, "pc0");
        r.address_count = 1;
        std::strcpy(r.addresses[0].ip, "198.51.100.1");
        std::strcpy(r.addresses[0].mask, "255.255.255.0");
        r.further_data[0] = 7;
        return &record_;
    }
    void ClearLocalAdapterInfo() override {}

  private:
    local_adapter_record record_{};
};

class NoCapture : public CCaptureLibrary {
  public:
    bool FindAllDevices(std::vector<std::string>& names) override {
        names = {"pc0"};
        return true;
    }
    bool SendFrame(const std::string&, std::span<const uint8_t>) override { return true; }
};

inline constexpr uint16_t kPorts[3] = {kDiscoverRecvPort, kHeartbeatPort, kConfigPort};

// A fresh engine per input keeps every finding reproducible from its input alone.
struct Engine {
    explicit Engine(CSqlManagement& store) : engine(Deps(store)) {
        std::vector<local_adapter_info> list;
        engine.GetLocalAdapterList(list);
    }
    ~Engine() { engine.Shutdown(); }

    // Hands one datagram to the receive path as a receive thread would, then to the handlers.
    void Deliver(uint16_t port, uint8_t senderLast, const uint8_t* bytes, size_t length) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(9999);
        from.sin_addr.s_addr = htonl(0xC6336400u | senderLast);  // 198.51.100.x
        uint8_t raw[16];
        static_assert(sizeof from == sizeof raw);
        std::memcpy(raw, &from, sizeof raw);
        engine.AcceptDatagram(port, bytes, length, raw);
        engine.HandleQueued();
    }

    CountingSender sender;
    OneAdapter adapters;
    NoCapture capture;
    AcTransmitManage engine;

  private:
    EngineDeps Deps(CSqlManagement& store) {
        EngineDeps deps;
        deps.store = &store;
        deps.sender = &sender;
        deps.adapters = &adapters;
        deps.capture = &capture;
        deps.queue_capacity = 64;
        return deps;
    }
};

struct Record {
    uint8_t selector;
    const uint8_t* bytes;
    size_t length;
    uint16_t Port() const { return kPorts[selector % 3]; }
    uint8_t SenderLast() const { return static_cast<uint8_t>(2u + (selector >> 2) % 250); }
};

// Calls fn(record) for up to `max` records of the input.
template <class Fn>
void ForEachRecord(const uint8_t* data, size_t size, int max, Fn&& fn) {
    size_t at = 0;
    for (int n = 0; n < max && at + 3 <= size; ++n) {
        Record r{data[at], nullptr, size_t{data[at + 1]} | (size_t{data[at + 2]} << 8)};
        at += 3;
        if (r.length > size - at) r.length = size - at;
        r.bytes = data + at;
        at += r.length;
        fn(r);
    }
}

// Empties the process-wide store so inputs stay independent.
inline void ClearStore(CSqlManagement& store) {
    store.ExecuteSql("DELETE FROM ap_info");
    store.DeleteOtherApInfo();
}

}  // namespace fuzz
