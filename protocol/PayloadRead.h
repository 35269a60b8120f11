#pragma once
// Reading fields out of a received payload that may be shorter than its record: bytes past the
// end read as zero, never past the buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "protocol/ByteOrder.h"

// Payload byte 0, which reads 0 for an empty payload.
inline uint8_t FirstByte(std::span<const uint8_t> payload) {
    return payload.empty() ? 0 : payload[0];
}

// Copies up to `n` payload bytes from `offset` into `out` (zero where the payload ends).
inline void CopyPayload(std::span<const uint8_t> payload, std::size_t offset, void* out,
                        std::size_t n) {
    std::memset(out, 0, n);
    if (offset < payload.size()) {
        std::memcpy(out, payload.data() + offset, std::min(n, payload.size() - offset));
    }
}

// The little-endian 32-bit value at `offset`.
inline uint32_t PayloadLe32(std::span<const uint8_t> payload, std::size_t offset) {
    uint8_t b[4];
    CopyPayload(payload, offset, b, 4);
    return ReadLe32(b);
}
