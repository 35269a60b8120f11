/*
 * Encodes and decodes the server's packets over plain byte spans and vectors. Parsers check the
 * two-byte opcode, then walk NUL-terminated strings with TakeText, which never reads past the
 * span. Builders append big-endian fields and NUL-terminated strings to a fresh vector. Negotiate
 * turns a client's option list into the values a transfer uses and the pairs echoed in an OACK.
 * NetasciiEncoder converts bytes to netascii across block boundaries, carrying at most one pending
 * byte between calls.
 */
#include "tools/fileserver/TftpPacket.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "protocol/ByteOrder.h"

namespace fileserver {

namespace {

// Only A to Z are folded, independent of locale, so mode and option names compare the same
// everywhere.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// The NUL-terminated text starting at `pos`; advances `pos` past the NUL. Nothing when the
// packet ends before a NUL.
std::optional<std::string> TakeText(std::span<const uint8_t> packet, size_t& pos) {
    // pos may equal the packet size: begin is then the end, find returns end, and the result is
    // nothing.
    const auto begin = packet.begin() + static_cast<std::ptrdiff_t>(pos);
    const auto nul = std::find(begin, packet.end(), uint8_t{0});
    if (nul == packet.end()) return std::nullopt;
    std::string text(begin, nul);
    // Moves one past the NUL, e.g. from 0 in "fw\0octet\0" the text is "fw" and pos becomes 3.
    pos = static_cast<size_t>(nul - packet.begin()) + 1;
    return text;
}

// A decimal number of plain digits only (no sign, no blanks), as the options are written.
std::optional<uint64_t> ParseNumber(std::string_view text) {
    // Every 19-digit number fits in uint64_t. Longer text is refused outright, even twenty '0's.
    // from_chars takes no '+' or '-', and the end check refuses trailing characters.
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// High byte first, the network order of every layout here.
void Append16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The caller keeps NULs out of text, as BuildError does, since the receiver stops at the first
// one.
void AppendText(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

// Returns the raw number, including values outside TftpOpcode; callers do the comparing.
std::optional<uint16_t> PeekOpcode(std::span<const uint8_t> packet) {
    if (packet.size() < 2) return std::nullopt;
    return ReadBe16(packet.data());
}

TftpMode ModeFromText(std::string_view text) {
    if (EqualsNoCase(text, "octet")) return TftpMode::kOctet;
    if (EqualsNoCase(text, "netascii")) return TftpMode::kNetascii;
    if (EqualsNoCase(text, "mail")) return TftpMode::kMail;
    return TftpMode::kUnknown;
}

namespace {

// Option pairs from `pos` to the end; a pair cut short ends them, as does an empty name (some
// clients pad their packets with NULs).
TftpOptions TakeOptions(std::span<const uint8_t> packet, size_t pos) {
    TftpOptions options;
    // Repeated names are all kept in order; Negotiate and FindOption apply the first-one-counts
    // rule.
    while (pos < packet.size()) {
        auto name = TakeText(packet, pos);
        if (!name) break;
        auto value = TakeText(packet, pos);
        // An empty name stops the loop, so NUL padding after the last pair adds no option with an
        // empty name.
        if (!value || name->empty()) break;
        options.emplace_back(std::move(*name), std::move(*value));
    }
    return options;
}

}  // namespace

std::optional<TftpOptions> ParseOptionAck(std::span<const uint8_t> packet) {
    // A packet under two bytes gives nothing from PeekOpcode, which compares unequal, so it is
    // refused here too.
    if (PeekOpcode(packet) != static_cast<uint16_t>(TftpOpcode::kOptionAck)) return std::nullopt;
    return TakeOptions(packet, 2);
}

std::optional<TftpRequest> ParseRequest(std::span<const uint8_t> packet, TftpParseError* why) {
    auto fail = [why](TftpParseError e) -> std::optional<TftpRequest> {
        if (why) *why = e;
        return std::nullopt;
    };
    // why may be null. It is reset first so that a successful parse reports kNone.
    if (why) *why = TftpParseError::kNone;
    const auto opcode = PeekOpcode(packet);
    if (!opcode) return fail(TftpParseError::kTooShort);
    if (*opcode != static_cast<uint16_t>(TftpOpcode::kReadRequest) &&
        *opcode != static_cast<uint16_t>(TftpOpcode::kWriteRequest))
        return fail(TftpParseError::kNotARequest);

    TftpRequest request;
    request.opcode = static_cast<TftpOpcode>(*opcode);
    size_t pos = 2;
    auto file = TakeText(packet, pos);
    if (!file) return fail(TftpParseError::kUnterminatedFileName);
    // Only the file name must have text; an empty mode is accepted. E.g. bytes 00 01 'f' 'w' 00 00
    // parse with modeText "" and mode kUnknown.
    if (file->empty()) return fail(TftpParseError::kEmptyFileName);
    auto mode = TakeText(packet, pos);
    if (!mode) return fail(TftpParseError::kUnterminatedMode);
    request.file = std::move(*file);
    request.modeText = std::move(*mode);
    // An unknown mode still parses; the caller decides what to do with kUnknown.
    request.mode = ModeFromText(request.modeText);

    request.options = TakeOptions(packet, pos);
    return request;
}

std::optional<uint16_t> ParseAck(std::span<const uint8_t> packet) {
    // Bytes after the block number are ignored.
    if (packet.size() < kTftpHeaderSize) return std::nullopt;
    if (ReadBe16(packet.data()) != static_cast<uint16_t>(TftpOpcode::kAck)) return std::nullopt;
    return ReadBe16(packet.data() + 2);
}

std::optional<TftpError> ParseError(std::span<const uint8_t> packet) {
    if (packet.size() < kTftpHeaderSize) return std::nullopt;
    if (ReadBe16(packet.data()) != static_cast<uint16_t>(TftpOpcode::kError)) return std::nullopt;
    TftpError error;
    error.code = ReadBe16(packet.data() + 2);
    // For a bare four-byte ERROR the subspan is empty, and so is the message.
    const auto text = packet.subspan(kTftpHeaderSize);
    const auto nul = std::find(text.begin(), text.end(), uint8_t{0});
    error.message.assign(text.begin(), nul);
    return error;
}

void WriteDataHeader(std::span<uint8_t, kTftpHeaderSize> out, uint16_t block) {
    WriteBe16(out.data(), static_cast<uint16_t>(TftpOpcode::kData));
    WriteBe16(out.data() + 2, block);
}

std::vector<uint8_t> BuildData(uint16_t block, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out(kTftpHeaderSize + payload.size());
    // out always holds at least four bytes, so the fixed-size view of its start is valid even for
    // an empty payload.
    WriteDataHeader(std::span<uint8_t, kTftpHeaderSize>(out.data(), kTftpHeaderSize), block);
    std::copy(payload.begin(), payload.end(), out.begin() + kTftpHeaderSize);
    return out;
}

std::vector<uint8_t> BuildAck(uint16_t block) {
    std::vector<uint8_t> out;
    Append16(out, static_cast<uint16_t>(TftpOpcode::kAck));
    Append16(out, block);
    return out;
}

std::vector<uint8_t> BuildError(TftpErrorCode code, std::string_view message) {
    std::vector<uint8_t> out;
    Append16(out, static_cast<uint16_t>(TftpOpcode::kError));
    Append16(out, static_cast<uint16_t>(code));
    // A NUL inside the message would end it early on the client's side.
    AppendText(out, message.substr(0, message.find('\0')));
    return out;
}

// An empty list gives a bare two-byte OACK.
std::vector<uint8_t> BuildOptionAck(const TftpOptions& options) {
    std::vector<uint8_t> out;
    Append16(out, static_cast<uint16_t>(TftpOpcode::kOptionAck));
    for (const auto& [name, value] : options) {
        AppendText(out, name);
        AppendText(out, value);
    }
    return out;
}

// modeText is written as spelled, not the parsed mode, so an unknown mode goes out unchanged.
std::vector<uint8_t> BuildRequest(const TftpRequest& request) {
    std::vector<uint8_t> out;
    Append16(out, static_cast<uint16_t>(request.opcode));
    AppendText(out, request.file);
    AppendText(out, request.modeText);
    for (const auto& [name, value] : request.options) {
        AppendText(out, name);
        AppendText(out, value);
    }
    return out;
}

// The first match wins, the same rule Negotiate applies to repeats.
std::optional<std::string> FindOption(const TftpOptions& options, std::string_view name) {
    for (const auto& [key, value] : options)
        if (EqualsNoCase(key, name)) return value;
    return std::nullopt;
}

TftpNegotiation Negotiate(const TftpOptions& requested, std::optional<uint64_t> transferSize) {
    TftpNegotiation result;
    bool seenBlockSize = false, seenTimeout = false, seenSize = false;
    for (const auto& [name, value] : requested) {
        // A value that does not parse still marks its name as seen. E.g. "blksize" "abc" followed
        // by "blksize" "1024" leaves the block size at 512.
        const auto number = ParseNumber(value);
        if (EqualsNoCase(name, "blksize")) {
            if (seenBlockSize) continue;
            seenBlockSize = true;
            if (!number || *number < kMinBlockSize) continue;
            // E.g. 100000 becomes 65464 and 4 is left out. The echo carries the lowered number and
            // the client's spelling of the name, so the client learns the size actually used.
            result.blockSize = static_cast<uint16_t>(std::min<uint64_t>(*number, kMaxBlockSize));
            result.accepted.emplace_back(name, std::to_string(result.blockSize));
        } else if (EqualsNoCase(name, "timeout")) {
            if (seenTimeout) continue;
            seenTimeout = true;
            // The timeout is taken exactly or not at all: 0 or 300 leave timeoutSeconds at 0.
            if (!number || *number < kMinTimeoutSeconds || *number > kMaxTimeoutSeconds) continue;
            result.timeoutSeconds = static_cast<int>(*number);
            result.accepted.emplace_back(name, std::to_string(result.timeoutSeconds));
        } else if (EqualsNoCase(name, "tsize")) {
            if (seenSize) continue;
            seenSize = true;
            // An empty file's size is left out: some clients take "tsize 0" in an OACK for an
            // error, and the empty first block tells them the size anyway.
            if (!number || !transferSize || *transferSize == 0) continue;
            result.accepted.emplace_back(name, std::to_string(*transferSize));
        }
    }
    return result;
}

// Each LF or CR becomes two bytes, e.g. "a\r\nb" (4 bytes) counts as 6.
uint64_t NetasciiSize(std::span<const uint8_t> bytes) {
    uint64_t size = bytes.size();
    for (const uint8_t b : bytes) size += (b == '\n' || b == '\r') ? 1 : 0;
    return size;
}

std::pair<size_t, size_t> NetasciiEncoder::Encode(std::span<const uint8_t> in,
                                                  std::span<uint8_t> out) {
    size_t read = 0, written = 0;
    // The pending byte goes first so that the pair stays in order across blocks.
    if (pending_ >= 0 && written < out.size()) {
        out[written++] = static_cast<uint8_t>(pending_);
        pending_ = -1;
    }
    // The loop stops once a byte is pending, leaving the rest of in unread. E.g. with one byte of
    // room and in "\n", CR is written and LF is held back, returning {1, 1}; the next call writes
    // LF first.
    while (pending_ < 0 && read < in.size() && written < out.size()) {
        const uint8_t b = in[read++];
        if (b == '\n' || b == '\r') {
            out[written++] = '\r';
            // A lone CR goes out as CR NUL so that the receiver can tell it from a line end.
            const uint8_t second = b == '\n' ? '\n' : '\0';
            if (written < out.size()) {
                out[written++] = second;
            } else {
                pending_ = second;
            }
        } else {
            out[written++] = b;
        }
    }
    return {read, written};
}

}  // namespace fileserver
