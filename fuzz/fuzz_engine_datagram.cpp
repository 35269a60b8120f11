// The engine's receive path: datagrams accepted as the receive threads accept them, then handed
// to the handlers, over an in-memory store and a sender that only counts.
//
// Input: records as in FuzzEngine.h, up to 64, each one whole datagram.
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    {
        fuzz::Engine fe(store);
        fuzz::ForEachRecord(data, size, 64, [&](const fuzz::Record& r) {
            fe.Deliver(r.Port(), r.SenderLast(), r.bytes, r.length);
        });
        // What a page would do next with what arrived: the ageing and resend passes.
        fe.engine.CheckManageApRetransmission();
        fe.engine.CheckManageApHeartbeat();
    }
    fuzz::ClearStore(store);
    return 0;
}
