// The file server's packet codec and option negotiation, without sockets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fileserver/TftpPacket.h"

using namespace fileserver;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(TftpPacket, ParsesRequestsAndRejectsMalformedOnes) {
    struct Case {
        const char* name;
        std::string packet;
        TftpParseError error;
        TftpOpcode opcode;
        std::string file, mode;
        TftpOptions options;
    };
    using std::string_literals::operator""s;
    const Case cases[] = {
        {"plain read",
         "\0\1fw.bin\0octet\0"s,
         TftpParseError::kNone,
         TftpOpcode::kReadRequest,
         "fw.bin",
         "octet",
         {}},
        {"write",
         "\0\2new.bin\0NetASCII\0"s,
         TftpParseError::kNone,
         TftpOpcode::kWriteRequest,
         "new.bin",
         "NetASCII",
         {}},
        {"options kept in order and spelling",
         "\0\1f\0octet\0BLKSIZE\0001468\0tsize\0000\0"s,
         TftpParseError::kNone,
         TftpOpcode::kReadRequest,
         "f",
         "octet",
         {{"BLKSIZE", "1468"}, {"tsize", "0"}}},
        {"option without its value is dropped",
         "\0\1f\0octet\0blksize\0001468\0tsize\0"s,
         TftpParseError::kNone,
         TftpOpcode::kReadRequest,
         "f",
         "octet",
         {{"blksize", "1468"}}},
        {"padding NULs end the options",
         "\0\1f\0octet\0\0\0\0\0"s,
         TftpParseError::kNone,
         TftpOpcode::kReadRequest,
         "f",
         "octet",
         {}},
        {"unterminated option value is dropped",
         "\0\1f\0octet\0blksize\0001468"s,
         TftpParseError::kNone,
         TftpOpcode::kReadRequest,
         "f",
         "octet",
         {}},
        {"one byte", "\0"s, TftpParseError::kTooShort, {}, "", "", {}},
        {"an ACK", "\0\4\0\1"s, TftpParseError::kNotARequest, {}, "", "", {}},
        {"opcode zero", "\0\0f\0octet\0"s, TftpParseError::kNotARequest, {}, "", "", {}},
        {"no NUL after the name",
         "\0\1fw.bin"s,
         TftpParseError::kUnterminatedFileName,
         {},
         "",
         "",
         {}},
        {"empty name", "\0\1\0octet\0"s, TftpParseError::kEmptyFileName, {}, "", "", {}},
        {"no NUL after the mode",
         "\0\1f\0octet"s,
         TftpParseError::kUnterminatedMode,
         {},
         "",
         "",
         {}},
        {"no mode at all", "\0\1f\0"s, TftpParseError::kUnterminatedMode, {}, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TftpParseError why = TftpParseError::kNone;
        const auto r = ParseRequest(Bytes(c.packet), &why);
        EXPECT_EQ(why, c.error);
        ASSERT_EQ(r.has_value(), c.error == TftpParseError::kNone);
        if (!r) continue;
        EXPECT_EQ(r->opcode, c.opcode);
        EXPECT_EQ(r->file, c.file);
        EXPECT_EQ(r->modeText, c.mode);
        EXPECT_EQ(r->options, c.options);
    }
}

TEST(TftpPacket, ModesMatchWithoutCase) {
    EXPECT_EQ(ModeFromText("OCTET"), TftpMode::kOctet);
    EXPECT_EQ(ModeFromText("netascii"), TftpMode::kNetascii);
    EXPECT_EQ(ModeFromText("Mail"), TftpMode::kMail);
    EXPECT_EQ(ModeFromText("binary"), TftpMode::kUnknown);
    EXPECT_EQ(ModeFromText(""), TftpMode::kUnknown);
}

TEST(TftpPacket, BuildsTheWireLayouts) {
    using std::string_literals::operator""s;
    EXPECT_EQ(BuildData(0x0102, Bytes("abc")), Bytes("\0\3\1\2abc"s));
    EXPECT_EQ(BuildData(65535, {}), Bytes("\0\3\xff\xff"s));
    EXPECT_EQ(BuildAck(513), Bytes("\0\4\2\1"s));
    EXPECT_EQ(BuildError(TftpErrorCode::kAccessViolation, "No"), Bytes("\0\5\0\2No\0"s));
    // A NUL inside a message would end it early at the client: cut there.
    EXPECT_EQ(BuildError(TftpErrorCode::kFileNotFound, "a\0b"s), Bytes("\0\5\0\1a\0"s));
    EXPECT_EQ(BuildOptionAck({{"blksize", "1468"}, {"tsize", "0"}}),
              Bytes("\0\6blksize\0001468\0tsize\0000\0"s));
    EXPECT_EQ(BuildOptionAck({}), Bytes("\0\6"s));
    EXPECT_EQ(ParseOptionAck(BuildOptionAck({{"tsize", "9"}, {"timeout", "2"}})),
              (TftpOptions{{"tsize", "9"}, {"timeout", "2"}}));
    EXPECT_FALSE(ParseOptionAck(BuildAck(0)));

    TftpRequest request;
    request.opcode = TftpOpcode::kWriteRequest;
    request.file = "x.bin";
    request.modeText = "octet";
    request.options = {{"timeout", "3"}};
    const auto parsed = ParseRequest(BuildRequest(request));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->opcode, request.opcode);
    EXPECT_EQ(parsed->file, request.file);
    EXPECT_EQ(parsed->options, request.options);
}

TEST(TftpPacket, ParsesAcksAndErrors) {
    using std::string_literals::operator""s;
    EXPECT_EQ(ParseAck(Bytes("\0\4\xff\xfe"s)), 0xfffe);
    EXPECT_EQ(ParseAck(Bytes("\0\4\0\7junk"s)), 7);  // trailing bytes are tolerated
    EXPECT_FALSE(ParseAck(Bytes("\0\4\0"s)));
    EXPECT_FALSE(ParseAck(Bytes("\0\3\0\1"s)));

    const auto e = ParseError(Bytes("\0\5\0\x08refused\0tail"s));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 8);
    EXPECT_EQ(e->message, "refused");
    const auto unterminated = ParseError(Bytes("\0\5\0\1gone"s));
    ASSERT_TRUE(unterminated);
    EXPECT_EQ(unterminated->message, "gone");
    EXPECT_FALSE(ParseError(Bytes("\0\5\0"s)));
}

TEST(TftpPacket, NegotiatesOptions) {
    struct Case {
        const char* name;
        TftpOptions requested;
        std::optional<uint64_t> size;
        uint16_t blockSize;
        int timeout;
        TftpOptions accepted;
    };
    const Case cases[] = {
        {"none", {}, 100, 512, 0, {}},
        {"all three, client's order and spelling",
         {{"TSize", "0"}, {"blksize", "1468"}, {"Timeout", "3"}},
         40u << 20,
         1468,
         3,
         {{"TSize", "41943040"}, {"blksize", "1468"}, {"Timeout", "3"}}},
        {"smallest block", {{"blksize", "8"}}, 0, 8, 0, {{"blksize", "8"}}},
        {"block below 8 ignored", {{"blksize", "7"}}, 0, 512, 0, {}},
        {"block above the limit lowered",
         {{"blksize", "65465"}},
         0,
         65464,
         0,
         {{"blksize", "65464"}}},
        {"huge block lowered", {{"blksize", "99999999999"}}, 0, 65464, 0, {{"blksize", "65464"}}},
        {"block not a number", {{"blksize", "1k"}}, 0, 512, 0, {}},
        {"block with a sign", {{"blksize", "+600"}}, 0, 512, 0, {}},
        {"timeout bounds", {{"timeout", "255"}}, 0, 512, 255, {{"timeout", "255"}}},
        {"timeout zero ignored", {{"timeout", "0"}}, 0, 512, 0, {}},
        {"timeout too long ignored", {{"timeout", "256"}}, 0, 512, 0, {}},
        {"size unknown: tsize left out", {{"tsize", "0"}}, std::nullopt, 512, 0, {}},
        {"empty file: size left out", {{"tsize", "0"}}, 0, 512, 0, {}},
        {"one-byte file", {{"tsize", "0"}}, 1, 512, 0, {{"tsize", "1"}}},
        {"first of a repeated option counts",
         {{"blksize", "1024"}, {"BLKSIZE", "2048"}},
         0,
         1024,
         0,
         {{"blksize", "1024"}}},
        {"repeated invalid option stays refused",
         {{"blksize", "x"}, {"blksize", "1024"}},
         0,
         512,
         0,
         {}},
        {"unknown options dropped", {{"windowsize", "4"}, {"multicast", ""}}, 0, 512, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TftpNegotiation n = Negotiate(c.requested, c.size);
        EXPECT_EQ(n.blockSize, c.blockSize);
        EXPECT_EQ(n.timeoutSeconds, c.timeout);
        EXPECT_EQ(n.accepted, c.accepted);
    }
    EXPECT_EQ(FindOption({{"a", "1"}, {"TSIZE", "2"}, {"tsize", "3"}}, "tsize"), "2");
    EXPECT_FALSE(FindOption({{"a", "1"}}, "tsize"));
}

TEST(TftpPacket, NetasciiSplitsPairsAcrossBlocks) {
    const std::string text = "a\nb\r\nc\rd\n\n";
    using std::string_literals::operator""s;
    const std::string wire = "a\r\nb\r\0\r\nc\r\0d\r\n\r\n"s;
    const auto in = Bytes(text);
    EXPECT_EQ(NetasciiSize(in), wire.size());
    // Every block size, so that every pair is split at least once.
    for (size_t block = 1; block <= wire.size() + 1; ++block) {
        SCOPED_TRACE(block);
        NetasciiEncoder enc;
        std::string out;
        size_t pos = 0;
        for (int rounds = 0; rounds < 100; ++rounds) {
            std::vector<uint8_t> buf(block);
            // Feed the input in pieces of three to split it on the reading side too.
            const size_t piece = std::min<size_t>(3, in.size() - pos);
            const auto [used, made] =
                enc.Encode(std::span<const uint8_t>(in).subspan(pos, piece), buf);
            pos += used;
            out.append(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(made));
            if (pos == in.size() && !enc.HasPending()) break;
        }
        EXPECT_EQ(out, wire);
    }
}
