// libFuzzer target for the file server's packet codec: every parser on any bytes, and the
// properties the server relies on.
//   - a parsed request rebuilt and parsed again gives the same request;
//   - negotiation never agrees to a block size or timeout outside the allowed ranges;
//   - netascii conversion, fed in pieces and written into blocks of any size, gives the same
//     bytes as in one go, of the size NetasciiSize predicts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/fileserver/TftpPacket.h"

using namespace fileserver;

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string Encode(std::span<const uint8_t> in, size_t piece, size_t block) {
    NetasciiEncoder enc;
    std::string out;
    std::vector<uint8_t> buf(block);
    size_t pos = 0;
    // Every call makes progress, so 2 * size + 2 calls always suffice.
    for (size_t rounds = 0; rounds < 2 * in.size() + 4; ++rounds) {
        const size_t n = std::min(piece, in.size() - pos);
        const auto [used, made] = enc.Encode(in.subspan(pos, n), buf);
        pos += used;
        out.append(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(made));
        if (pos == in.size() && !enc.HasPending()) return out;
    }
    Check(false);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    PeekOpcode(bytes);
    ParseAck(bytes);
    ParseError(bytes);
    ParseOptionAck(bytes);

    if (const auto request = ParseRequest(bytes)) {
        Check(!request->file.empty());
        const auto again = ParseRequest(BuildRequest(*request));
        Check(again.has_value());
        Check(again->opcode == request->opcode && again->file == request->file &&
              again->modeText == request->modeText && again->options == request->options);
        const uint64_t fileSize = size ? data[0] * 1000003ull : 0;
        const TftpNegotiation n = Negotiate(request->options, fileSize);
        Check(n.blockSize >= kMinBlockSize && n.blockSize <= kMaxBlockSize);
        Check(n.timeoutSeconds == 0 ||
              (n.timeoutSeconds >= kMinTimeoutSeconds && n.timeoutSeconds <= kMaxTimeoutSeconds));
        Check(n.accepted.size() <= 3);
        const auto oack = ParseOptionAck(BuildOptionAck(n.accepted));
        Check(oack && *oack == n.accepted);
    }

    if (size > 2) {
        const size_t piece = data[0] % 7 + 1, block = data[1] % 13 + 1;
        const auto text = bytes.subspan(2);
        const std::string whole = Encode(text, text.size() + 1, text.size() * 2 + 2);
        Check(whole.size() == NetasciiSize(text));
        Check(Encode(text, piece, block) == whole);
    }
    return 0;
}
