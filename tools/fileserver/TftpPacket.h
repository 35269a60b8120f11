#pragma once
// The file server's packets: parsing what clients send and building what the server answers,
// and the option negotiation. Pure functions over byte buffers, no sockets and no files, so
// the whole codec can be driven by unit tests and fuzzers.
//
// Layouts (integers in network order):
//   RRQ/WRQ  | opcode 1/2 | file name \0 | mode \0 | [option \0 value \0]...
//   DATA     | opcode 3   | block       | 0..blksize bytes
//   ACK      | opcode 4   | block
//   ERROR    | opcode 5   | error code  | message \0
//   OACK     | opcode 6   | [option \0 value \0]...

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fileserver {

enum class TftpOpcode : uint16_t {
    kReadRequest = 1,
    kWriteRequest = 2,
    kData = 3,
    kAck = 4,
    kError = 5,
    kOptionAck = 6,
};

enum class TftpErrorCode : uint16_t {
    kNotDefined = 0,
    kFileNotFound = 1,
    kAccessViolation = 2,
    kDiskFull = 3,
    kIllegalOperation = 4,
    kUnknownTransferId = 5,
    kFileExists = 6,
    kNoSuchUser = 7,
    kOptionRefused = 8,
};

enum class TftpMode { kOctet, kNetascii, kMail, kUnknown };

inline constexpr size_t kTftpHeaderSize = 4;  // opcode and block (or error code)
inline constexpr uint16_t kDefaultBlockSize = 512;
inline constexpr uint16_t kMinBlockSize = 8;
inline constexpr uint16_t kMaxBlockSize = 65464;
inline constexpr int kMinTimeoutSeconds = 1;
inline constexpr int kMaxTimeoutSeconds = 255;
// The largest request a client can send in one datagram; anything longer is cut by the socket.
inline constexpr size_t kMaxRequestSize = 65507;

using TftpOptions = std::vector<std::pair<std::string, std::string>>;

// A read or write request. Option names keep the client's spelling; values are as sent.
struct TftpRequest {
    TftpOpcode opcode = TftpOpcode::kReadRequest;
    std::string file;
    std::string modeText;
    TftpMode mode = TftpMode::kUnknown;
    TftpOptions options;
};

enum class TftpParseError {
    kNone,
    kTooShort,
    kNotARequest,  // the opcode is not RRQ or WRQ
    kUnterminatedFileName,
    kEmptyFileName,
    kUnterminatedMode,
};

// The opcode of any packet, or nothing for one shorter than two bytes.
std::optional<uint16_t> PeekOpcode(std::span<const uint8_t> packet);

// Parses a read or write request. A trailing option without its terminated value is ignored,
// as are bytes after the last complete pair.
std::optional<TftpRequest> ParseRequest(std::span<const uint8_t> packet,
                                        TftpParseError* why = nullptr);

// The options of an OACK packet (the client's side of the negotiation); nothing for anything
// else. Options are read as in a request.
std::optional<TftpOptions> ParseOptionAck(std::span<const uint8_t> packet);

// The block number of an ACK packet of exactly four bytes or more; nothing for anything else.
std::optional<uint16_t> ParseAck(std::span<const uint8_t> packet);

struct TftpError {
    uint16_t code = 0;
    std::string message;  // up to the first NUL, or the rest of the packet without one
};
std::optional<TftpError> ParseError(std::span<const uint8_t> packet);

// "octet", "netascii", "mail" in any case; anything else is kUnknown.
TftpMode ModeFromText(std::string_view text);

// Writes the DATA header for `block` into the first four bytes of `out`.
void WriteDataHeader(std::span<uint8_t, kTftpHeaderSize> out, uint16_t block);
std::vector<uint8_t> BuildData(uint16_t block, std::span<const uint8_t> payload);
std::vector<uint8_t> BuildAck(uint16_t block);
std::vector<uint8_t> BuildError(TftpErrorCode code, std::string_view message);
std::vector<uint8_t> BuildOptionAck(const TftpOptions& options);
std::vector<uint8_t> BuildRequest(const TftpRequest& request);

// The value of the first option of that name (matched without regard to case).
std::optional<std::string> FindOption(const TftpOptions& options, std::string_view name);

// What the server agreed to for one transfer, and the OACK that tells the client.
struct TftpNegotiation {
    uint16_t blockSize = kDefaultBlockSize;
    int timeoutSeconds = 0;  // 0: the client asked for none; the server's default applies
    TftpOptions accepted;    // in the client's order; empty: answer with DATA, not OACK
};

// Negotiates blksize (8..65464, larger requests are lowered to 65464), timeout (1..255 s,
// exact) and tsize (the client sends 0 on a read; the answer is `transferSize`, omitted when
// unknown or 0). Option names match without regard to case; the first of a repeated option
// counts; values out of range, malformed values and unknown options are left out.
TftpNegotiation Negotiate(const TftpOptions& requested, std::optional<uint64_t> transferSize);

// Netascii: each LF goes out as CR LF and each CR as CR NUL. The size a text of these bytes
// has on the wire.
uint64_t NetasciiSize(std::span<const uint8_t> bytes);

// Converts a stream to netascii piece by piece: the CR LF or CR NUL pair of one byte may be
// split across two output blocks, so the converter remembers a pending second byte.
class NetasciiEncoder {
  public:
    // Writes a second byte left over from the previous call, then converts from `in` into
    // `out` until either runs out; returns {bytes read, bytes written}.
    std::pair<size_t, size_t> Encode(std::span<const uint8_t> in, std::span<uint8_t> out);
    // A second byte is still waiting for room in the next block.
    bool HasPending() const { return pending_ >= 0; }

  private:
    int pending_ = -1;
};

}  // namespace fileserver
