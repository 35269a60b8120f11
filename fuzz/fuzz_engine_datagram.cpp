// The engine's receive path: datagrams accepted as the receive threads accept them, then handed
// to the handlers, over an in-memory store and a sender that only counts. A fresh engine per
// input keeps every finding reproducible from its input alone.
//
// Input: records of [port selector][length, 2 bytes little-endian][datagram bytes]. The selector
// picks the receiving port (discovery answers, heartbeats, configuration) and the sender's last
// address byte, so several devices can talk in one input.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/AcTransmitManage.h"
#include "protocol/wire.h"
#include "store/CSqlManagement.h"

namespace {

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

constexpr uint16_t kPorts[3] = {kDiscoverRecvPort, kHeartbeatPort, kConfigPort};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    CountingSender sender;
    OneAdapter adapters;
    NoCapture capture;
    EngineDeps deps;
    deps.store = &store;
    deps.sender = &sender;
    deps.adapters = &adapters;
    deps.capture = &capture;
    deps.queue_capacity = 64;
    AcTransmitManage engine(deps);
    std::vector<local_adapter_info> list;
    engine.GetLocalAdapterList(list);

    size_t at = 0;
    for (int records = 0; records < 64 && at + 3 <= size; ++records) {
        const uint8_t selector = data[at];
        size_t length = data[at + 1] | (size_t{data[at + 2]} << 8);
        at += 3;
        if (length > size - at) length = size - at;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(9999);
        from.sin_addr.s_addr = htonl(0xC6336400u | (2u + (selector >> 2) % 250));  // 198.51.100.x
        uint8_t raw[16];
        static_assert(sizeof from == sizeof raw);
        std::memcpy(raw, &from, sizeof raw);
        engine.AcceptDatagram(kPorts[selector % 3], data + at, length, raw);
        at += length;
        engine.HandleQueued();
    }
    // What a page would do next with what arrived: the ageing and resend passes.
    engine.CheckManageApRetransmission();
    engine.CheckManageApHeartbeat();
    engine.Shutdown();
    // Rows stay in the process-wide store between inputs; clear them so inputs stay independent.
    store.ExecuteSql("DELETE FROM ap_info");
    store.DeleteOtherApInfo();
    return 0;
}
