// The real FileServer program on 127.0.0.1 (a high port the system picks), fetched from by
// Debian's TFTP clients (tftp-hpa's tftp, curl) and by a raw UDP client for the exchanges
// those clients never make: lost and repeated ACKs, a stranger's packets, a silent client.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "tools/devsim/TftpFetch.h"
#include "tools/fileserver/TftpPacket.h"

using namespace fstest;
using namespace fileserver;
namespace fs = std::filesystem;

namespace {

constexpr int kClientTimeoutMs = 120000;

std::string RandomBytes(size_t size, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::string out(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t v = gen();
        for (size_t k = 0; k < 8 && i + k < size; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
    }
    return out;
}

// Equal contents, reported by size and first difference instead of printing megabytes.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                         << ", first difference at " << at;
}

uint16_t Opcode(const Datagram& d) { return PeekOpcode(d.bytes).value_or(0); }
// The block number of a DATA packet (or the error code of an ERROR packet).
uint16_t Block(const Datagram& d) {
    return d.bytes.size() >= 4 ? static_cast<uint16_t>((d.bytes[2] << 8) | d.bytes[3]) : 0xffff;
}
std::string Payload(const Datagram& d) {
    return d.bytes.size() > 4 ? std::string(d.bytes.begin() + 4, d.bytes.end()) : std::string();
}
constexpr uint16_t kData = static_cast<uint16_t>(TftpOpcode::kData);
constexpr uint16_t kError = static_cast<uint16_t>(TftpOpcode::kError);
constexpr uint16_t kOack = static_cast<uint16_t>(TftpOpcode::kOptionAck);

}  // namespace

// Files shared by every test of the suite (40 MiB is made once); a fresh server per test.
class FileServerRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "fileserver-run-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root_ = new fs::path(pattern);
        const fs::path files = *root_ / "files";
        fs::create_directories(files / "sub");
        fs::create_directories(*root_ / "got");
        Write(files / "empty.bin", "");
        Write(files / "exact512.bin", RandomBytes(512, 1));
        Write(files / "three.bin", RandomBytes(1300, 2));
        Write(files / "one.bin", RandomBytes(1 << 20, 3));
        Write(files / "four.bin", RandomBytes(4 << 20, 4));
        Write(files / "forty.bin", RandomBytes(40 << 20, 5));
        // Line ends of every kind, with pairs falling on the 512-byte block edges.
        std::string text;
        for (int i = 0; text.size() < 3000; ++i)
            text += std::string(static_cast<size_t>(i % 7), 'x') + (i % 3 ? "\n" : "\r\n") +
                    (i % 5 ? "" : "\r");
        Write(files / "text.txt", text);
        Write(files / "sub" / "inner.bin", "inner");
        Write(*root_ / "secret", "secret");
        fs::create_symlink(*root_ / "secret", files / "out");
        ASSERT_EQ(mkfifo((files / "pipe").c_str(), 0644), 0);
        ASSERT_EQ(mknod((files / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*root_, ec);
        delete root_;
    }

    void SetUp() override {
        Write(*root_ / "fs.ini",
              "[SERVER]\nDirectory=" + Files() + "\nPort=0\nAddress=127.0.0.1\n");
        std::string error;
        ASSERT_TRUE(server_.Start({"--config", (*root_ / "fs.ini").string()}, &error)) << error;
    }

    static void Write(const fs::path& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string Files() { return (*root_ / "files").string(); }
    static std::string FileText(const std::string& name) { return ReadFile(Files() + "/" + name); }
    static std::string Got(const std::string& name) { return (*root_ / "got" / name).string(); }
    std::string Port() const { return std::to_string(server_.port()); }

    std::vector<std::string> TftpGet(const std::string& name, const std::string& local,
                                     const char* mode = "binary") const {
        return {"tftp", "-m", mode, "127.0.0.1", Port(), "-c", "get", name, local};
    }
    std::vector<std::string> CurlGet(const std::string& name, const std::string& local,
                                     const std::vector<std::string>& options) const {
        std::vector<std::string> argv{"curl", "-sS", "--max-time", "100", "-o", local};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("tftp://127.0.0.1:" + Port() + "/" + name);
        return argv;
    }

    // A read request from the raw client; returns the first answer.
    std::optional<Datagram> Request(const RawClient& c, const std::string& name,
                                    const TftpOptions& options = {},
                                    TftpOpcode op = TftpOpcode::kReadRequest,
                                    const std::string& mode = "octet") const {
        TftpRequest r;
        r.opcode = op;
        r.file = name;
        r.modeText = mode;
        r.options = options;
        c.Send(server_.port(), BuildRequest(r));
        return c.Receive(3000);
    }

    static fs::path* root_;
    ServerProcess server_;
};

fs::path* FileServerRun::root_ = nullptr;

TEST_F(FileServerRun, ClientsFetchFilesIntact) {
    struct Case {
        const char* file;
        const char* client;  // "tftp": tftp-hpa, no options; "curl": curl with these options
        std::vector<std::string> curlOptions;
    };
    const std::vector<std::string> noOptions{"--tftp-no-options"};
    const std::vector<std::string> block1468{"--tftp-blksize", "1468"};
    std::vector<Case> cases;
    for (const char* file : {"empty.bin", "exact512.bin", "one.bin", "forty.bin"}) {
        cases.push_back({file, "tftp", {}});
        cases.push_back({file, "curl", noOptions});
        cases.push_back({file, "curl", block1468});
    }
    cases.push_back({"one.bin", "curl", {}});  // curl's own options: tsize, blksize 512, timeout
    cases.push_back({"exact512.bin", "curl", {"--tftp-blksize", "8"}});
    cases.push_back({"forty.bin", "curl", {"--tftp-blksize", "65464"}});

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string label = std::string(c.file) + " by " + c.client;
        for (const auto& o : c.curlOptions) label += " " + o;
        SCOPED_TRACE(label);
        const std::string local = Got("fetch" + std::to_string(i));
        const ClientRun run =
            RunClient(std::string(c.client) == "tftp" ? TftpGet(c.file, local)
                                                      : CurlGet(c.file, local, c.curlOptions),
                      kClientTimeoutMs);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
        EXPECT_TRUE(SameBytes(ReadFile(local), FileText(c.file)));
        fs::remove(local);
    }

    // 40 MiB in 512-byte blocks is 81,920 full blocks and an empty last one: the block
    // number went past 65535 and on from 0.
    server_.Stop();
    const std::string log = server_.LogText();
    EXPECT_NE(log.find("reads \"forty.bin\" (41943040 bytes), mode octet, options none"),
              std::string::npos);
    EXPECT_NE(log.find("\"forty.bin\": done, 41943040 bytes in 81921 blocks"), std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find("options tsize=0 blksize=1468"), std::string::npos);
    EXPECT_NE(log.find("\"forty.bin\": done, 41943040 bytes in 641 blocks"), std::string::npos);
}

TEST_F(FileServerRun, NetasciiRoundTripsLineEnds) {
    const std::string local = Got("text");
    const ClientRun run = RunClient(TftpGet("text.txt", local, "netascii"), kClientTimeoutMs);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadFile(local), FileText("text.txt")));

    // The size offered is the size on the wire, CR LF and CR NUL counted as two bytes.
    RawClient c;
    const auto oack =
        Request(c, "text.txt", {{"tsize", "0"}}, TftpOpcode::kReadRequest, "NETASCII");
    ASSERT_TRUE(oack);
    ASSERT_EQ(Opcode(*oack), kOack);
    const std::string text = FileText("text.txt");
    const auto wireSize = NetasciiSize(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_GT(wireSize, text.size());
    EXPECT_EQ(ParseOptionAck(oack->bytes), (TftpOptions{{"tsize", std::to_string(wireSize)}}));
}

TEST_F(FileServerRun, RefusedRequestsGetAnErrorAndNoData) {
    struct Case {
        std::string name;
        TftpOpcode op;
        std::string mode;
        TftpErrorCode code;
    };
    const Case cases[] = {
        {"../secret", TftpOpcode::kReadRequest, "octet", TftpErrorCode::kAccessViolation},
        {(*root_ / "secret").string(), TftpOpcode::kReadRequest, "octet",
         TftpErrorCode::kAccessViolation},
        {"out", TftpOpcode::kReadRequest, "octet", TftpErrorCode::kAccessViolation},
        {"sub/inner.bin", TftpOpcode::kReadRequest, "octet", TftpErrorCode::kAccessViolation},
        {"sub", TftpOpcode::kReadRequest, "octet", TftpErrorCode::kAccessViolation},
        {"pipe", TftpOpcode::kReadRequest, "octet", TftpErrorCode::kAccessViolation},
        {"null", TftpOpcode::kReadRequest, "octet", TftpErrorCode::kAccessViolation},
        {"missing.bin", TftpOpcode::kReadRequest, "octet", TftpErrorCode::kFileNotFound},
        {"one.bin", TftpOpcode::kReadRequest, "mail", TftpErrorCode::kIllegalOperation},
        {"new.bin", TftpOpcode::kWriteRequest, "octet", TftpErrorCode::kAccessViolation},
        {"one.bin", TftpOpcode::kWriteRequest, "octet", TftpErrorCode::kAccessViolation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.op == TftpOpcode::kWriteRequest ? " (write)" : ""));
        RawClient raw;
        const auto answer = Request(raw, c.name, {{"blksize", "1024"}}, c.op, c.mode);
        ASSERT_TRUE(answer);
        EXPECT_EQ(Opcode(*answer), kError);
        EXPECT_EQ(Block(*answer), static_cast<uint16_t>(c.code));
        EXPECT_FALSE(raw.Receive(300)) << "more than the error";

        // The same through a real client: an error, and nothing read or written.
        const std::string local = Got("refused");
        fs::remove(local);
        if (c.op == TftpOpcode::kReadRequest && c.mode == "octet") {
            const ClientRun run = RunClient(TftpGet(c.name, local), kClientTimeoutMs);
            EXPECT_NE(run.output.find("Error code " + std::to_string(static_cast<int>(c.code))),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(ReadFile(local), "");
        } else if (c.op == TftpOpcode::kWriteRequest) {
            Write(local, "upload");
            const ClientRun run = RunClient({"curl", "-sS", "--max-time", "30", "-T", local,
                                             "tftp://127.0.0.1:" + Port() + "/" + c.name},
                                            kClientTimeoutMs);
            EXPECT_NE(run.exitCode, 0) << run.output;
        }
    }
    EXPECT_FALSE(fs::exists(Files() + "/new.bin"));
    EXPECT_EQ(FileText("one.bin").size(), 1u << 20);

    // curl sends the name as written when asked to: the climb out is refused too.
    const std::string local = Got("climb");
    const ClientRun run = RunClient(
        {"curl", "-sS", "--path-as-is", "-o", local, "tftp://127.0.0.1:" + Port() + "/../secret"},
        kClientTimeoutMs);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(ReadFile(local), "");

    server_.Stop();
    const std::string log = server_.LogText();
    EXPECT_NE(log.find("\"../secret\": not a plain file name"), std::string::npos) << log;
    EXPECT_NE(log.find("\"out\": link leaving the folder"), std::string::npos);
    EXPECT_NE(log.find("\"null\": not a regular file"), std::string::npos);
    EXPECT_NE(log.find("write request for \"new.bin\""), std::string::npos);
}

TEST_F(FileServerRun, MalformedPacketsAnsweredWithoutHarm) {
    RawClient raw;
    const std::vector<std::vector<uint8_t>> packets = {
        {0},                          // too short
        {0, 1, 'f', 'w'},             // name without its NUL
        {0, 1, 0, 'o', 'c', 't', 0},  // empty name
        {0, 4, 0, 1},                 // an ACK to the request port
        {0, 9, 'x', 0},               // unknown opcode
    };
    for (const auto& p : packets) {
        raw.Send(server_.port(), p);
        const auto answer = raw.Receive(3000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(Opcode(*answer), kError);
        EXPECT_EQ(Block(*answer), static_cast<uint16_t>(TftpErrorCode::kIllegalOperation));
    }
    // An ERROR sent to the request port is never answered (no error ping-pong).
    raw.Send(server_.port(), BuildError(TftpErrorCode::kNotDefined, "x"));
    EXPECT_FALSE(raw.Receive(300));
    // And the server still serves.
    const auto data = Request(raw, "exact512.bin");
    ASSERT_TRUE(data);
    EXPECT_EQ(Opcode(*data), kData);
}

TEST_F(FileServerRun, RepeatedAcksAndStrangersDoNotDisturbATransfer) {
    RawClient c;
    // A long timeout: nothing below may be a resend caused by the clock.
    const auto oack = Request(c, "three.bin", {{"blksize", "512"}, {"timeout", "10"}});
    ASSERT_TRUE(oack);
    ASSERT_EQ(Opcode(*oack), kOack);
    const uint16_t tid = oack->fromPort;
    ASSERT_NE(tid, server_.port());

    // ACK 0 twice: block 1 goes out once.
    c.Send(tid, BuildAck(0));
    c.Send(tid, BuildAck(0));
    auto d1 = c.Receive(3000);
    ASSERT_TRUE(d1);
    EXPECT_EQ(Opcode(*d1), kData);
    EXPECT_EQ(Block(*d1), 1);
    EXPECT_EQ(d1->fromPort, tid);
    EXPECT_FALSE(c.Receive(500)) << "a repeated ACK made the server send again";

    // A packet from another port gets "unknown transfer ID" and moves nothing.
    RawClient stranger;
    stranger.Send(tid, BuildAck(1));
    const auto refused = stranger.Receive(3000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(Opcode(*refused), kError);
    EXPECT_EQ(Block(*refused), static_cast<uint16_t>(TftpErrorCode::kUnknownTransferId));
    EXPECT_FALSE(c.Receive(500)) << "the stranger's ACK advanced the transfer";

    std::string content = Payload(*d1);
    c.Send(tid, BuildAck(1));
    c.Send(tid, BuildAck(1));
    c.Send(tid, BuildAck(1));
    auto d2 = c.Receive(3000);
    ASSERT_TRUE(d2);
    EXPECT_EQ(Block(*d2), 2);
    EXPECT_FALSE(c.Receive(500)) << "repeated ACKs doubled block 2";
    content += Payload(*d2);
    c.Send(tid, BuildAck(0));  // a stale ACK is ignored too
    EXPECT_FALSE(c.Receive(300));
    c.Send(tid, BuildAck(2));
    auto d3 = c.Receive(3000);
    ASSERT_TRUE(d3);
    EXPECT_EQ(Block(*d3), 3);
    content += Payload(*d3);
    c.Send(tid, BuildAck(3));
    EXPECT_FALSE(c.Receive(500));
    EXPECT_TRUE(SameBytes(content, FileText("three.bin")));
}

TEST_F(FileServerRun, ResendsOnTimeoutThenGivesUp) {
    RawClient c;
    // No options: the server's own 1 s timeout and its bounded number of sends.
    const auto first = Request(c, "three.bin");
    ASSERT_TRUE(first);
    ASSERT_EQ(Opcode(*first), kData);
    ASSERT_EQ(Block(*first), 1);
    int copies = 1;
    for (int i = 0; i < 20; ++i) {
        const auto again = c.Receive(2500);
        if (!again) break;
        EXPECT_EQ(again->bytes, first->bytes);
        EXPECT_EQ(again->fromPort, first->fromPort);
        ++copies;
    }
    EXPECT_EQ(copies, 6);  // the first send and five resends, then silence

    // An ACK after the transfer gave up finds no one to answer it.
    c.Send(first->fromPort, BuildAck(1));
    const auto late = c.Receive(500);
    EXPECT_TRUE(!late || Opcode(*late) != kData);

    server_.Stop();
    const std::string log = server_.LogText();
    EXPECT_NE(log.find("\"three.bin\": client stopped answering, 0 bytes in 0 blocks, 5 resends"),
              std::string::npos)
        << log;
}

TEST_F(FileServerRun, RepeatedRequestStartsOneTransfer) {
    RawClient c;
    TftpRequest r;
    r.file = "one.bin";
    r.modeText = "octet";
    r.options = {{"timeout", "10"}};  // no resend by the clock within the test's windows
    c.Send(server_.port(), BuildRequest(r));
    c.Send(server_.port(), BuildRequest(r));
    const auto d1 = c.Receive(3000);
    ASSERT_TRUE(d1);
    EXPECT_EQ(Opcode(*d1), kOack);
    EXPECT_FALSE(c.Receive(500)) << "a second transfer answered the repeated request";
    // The client ends it with an error; the server logs that and stops sending.
    c.Send(d1->fromPort, BuildError(TftpErrorCode::kNotDefined, "cancelled"));
    EXPECT_FALSE(c.Receive(1500));
    server_.Stop();
    EXPECT_NE(server_.LogText().find("client sent an error: code 0 \"cancelled\""),
              std::string::npos);
}

TEST_F(FileServerRun, ManyTransfersAtOnce) {
    // Twelve requests answered before any of them is acknowledged: they run side by side,
    // each from its own port.
    constexpr int kClients = 12;
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<Datagram> firsts;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        TftpRequest r;
        r.file = "three.bin";
        r.modeText = "octet";
        clients.back()->Send(server_.port(), BuildRequest(r));
    }
    std::set<uint16_t> tids;
    for (auto& c : clients) {
        auto d = c->Receive(3000);
        ASSERT_TRUE(d);
        ASSERT_EQ(Block(*d), 1);
        tids.insert(d->fromPort);
        firsts.push_back(*d);
    }
    EXPECT_EQ(tids.size(), static_cast<size_t>(kClients));
    for (int i = 0; i < kClients; ++i) {
        std::string content = Payload(firsts[static_cast<size_t>(i)]);
        const uint16_t tid = firsts[static_cast<size_t>(i)].fromPort;
        for (uint16_t block = 1; block < 3; ++block) {
            clients[static_cast<size_t>(i)]->Send(tid, BuildAck(block));
            // Skips resends of earlier blocks: this client may have waited its turn long
            // enough for the server's clock to run out.
            std::optional<Datagram> d;
            for (int k = 0; k < 10; ++k) {
                d = clients[static_cast<size_t>(i)]->Receive(3000);
                if (!d || Block(*d) > block) break;
            }
            ASSERT_TRUE(d);
            ASSERT_EQ(Block(*d), block + 1);
            content += Payload(*d);
        }
        clients[static_cast<size_t>(i)]->Send(tid, BuildAck(3));
        EXPECT_TRUE(SameBytes(content, FileText("three.bin")));
    }

    // Ten real clients together, each with its own block size.
    std::vector<std::vector<std::string>> argvs;
    const char* sizes[] = {"512",  "1024", "1428",  "1468", "2048",
                           "4096", "8192", "16384", "512",  "1468"};
    for (int i = 0; i < 10; ++i)
        argvs.push_back(
            CurlGet("four.bin", Got("together" + std::to_string(i)), {"--tftp-blksize", sizes[i]}));
    argvs[8] = TftpGet("four.bin", Got("together8"));
    const auto runs = RunClientsTogether(argvs, kClientTimeoutMs);
    const std::string want = FileText("four.bin");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[static_cast<size_t>(i)].exitCode, 0) << runs[static_cast<size_t>(i)].output;
        EXPECT_TRUE(SameBytes(ReadFile(Got("together" + std::to_string(i))), want));
    }
}

TEST_F(FileServerRun, StopsCleanlyOnSigtermDuringATransfer) {
    RawClient c;
    // The client would be waited for four minutes; the signal ends the wait.
    const auto oack = Request(c, "one.bin", {{"timeout", "255"}});
    ASSERT_TRUE(oack);
    ASSERT_EQ(Opcode(*oack), kOack);
    EXPECT_EQ(server_.Stop(5000), 0);
    // The client hears of it instead of waiting out its retries.
    const auto notice = c.Receive(1000);
    ASSERT_TRUE(notice);
    EXPECT_EQ(Opcode(*notice), kError);
    EXPECT_EQ(notice->fromPort, oack->fromPort);
    const std::string log = server_.LogText();
    EXPECT_NE(log.find("\"one.bin\": server stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("file server stopped"), std::string::npos);
}

// Start-up: the settings and the command line.
TEST(FileServerStart, RefusesBadSettingsAndUsage) {
    std::string pattern = (fs::temp_directory_path() / "fileserver-start-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path root = pattern;
    fs::create_directories(root / "files");
    std::ofstream(root / "plain") << "x";
    auto ini = [&](const std::string& body) {
        const std::string path = (root / "fs.ini").string();
        std::ofstream(path, std::ios::binary) << body;
        return path;
    };
    const std::string dir = (root / "files").string();

    // Holds a port so that a second listener on it must fail.
    ServerProcess holder;
    std::string error;
    ASSERT_TRUE(holder.Start(
        {"--config", ini("[server]\ndirectory=" + dir + "\nport=0\naddress=127.0.0.1\n")}, &error))
        << error;
    const std::string taken = std::to_string(holder.port());

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string iniBody;  // empty: no ini written
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"help", {"--help"}, "", 0, "Usage: FileServer"},
        {"unknown argument", {"--port", "7"}, "", 2, "unknown argument '--port'"},
        {"missing settings file",
         {"--config", (root / "none.ini").string()},
         "",
         1,
         "cannot read the settings file"},
        {"no Directory", {}, "[SERVER]\nPort=0\n", 1, "no Directory"},
        {"bad port", {}, "[SERVER]\nDirectory=" + dir + "\nPort=70000\n", 1, "not a port number"},
        {"bad address",
         {},
         "[SERVER]\nDirectory=" + dir + "\nPort=0\nAddress=localhost\n",
         1,
         "not an IPv4 address"},
        {"folder missing",
         {},
         "[SERVER]\nDirectory=" + dir + "/gone\nPort=0\nAddress=127.0.0.1\n",
         3,
         "No such file or directory"},
        {"not a folder",
         {},
         "[SERVER]\nDirectory=" + (root / "plain").string() + "\nPort=0\nAddress=127.0.0.1\n",
         3,
         "Not a directory"},
        // Only the TFTP port or an unprivileged one: the capability to bind low ports is never
        // a way into another service's port.
        {"privileged port", {}, "[SERVER]\nDirectory=" + dir + "\nPort=100\n", 1, "Port 100"},
        {"last privileged port", {}, "[SERVER]\nDirectory=" + dir + "\nPort=1023\n", 1,
         "Port 1023"},
        {"port taken",
         {},
         "[SERVER]\nDirectory=" + dir + "\nPort=" + taken + "\nAddress=127.0.0.1\n",
         3,
         "cannot listen on UDP 127.0.0.1:" + taken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{ServerPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        if (!c.iniBody.empty()) {
            argv.push_back("--config");
            argv.push_back(ini(c.iniBody));
        }
        const ClientRun run = RunClient(argv, 10000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(run.output.starts_with("ready ") ||
                     run.output.find("\nready ") != std::string::npos);
    }
    // A relative Directory is taken from the settings file's folder.
    ServerProcess relative;
    ASSERT_TRUE(relative.Start({"--config", ini("[SERVER]\nDirectory=files\nPort=0\n"
                                                "Address=127.0.0.1\n")},
                               &error))
        << error;
    EXPECT_EQ(relative.Stop(), 0);
    EXPECT_NE(relative.LogText().find("serving " + fs::canonical(root / "files").string()),
              std::string::npos);
    EXPECT_EQ(holder.Stop(), 0);
    fs::remove_all(root);
}

// The server keeps no capability once it listens (a root run included).
TEST_F(FileServerRun, NoCapabilityLeftAfterBind) {
    const std::string status = ReadFile("/proc/" + std::to_string(server_.pid()) + "/status");
    const auto at = status.find("CapEff:\t");
    ASSERT_NE(at, std::string::npos) << status;
    EXPECT_EQ(status.substr(at + 8, 16), "0000000000000000") << status.substr(at, 40);
    const auto permitted = status.find("CapPrm:\t");
    ASSERT_NE(permitted, std::string::npos);
    EXPECT_EQ(status.substr(permitted + 8, 16), "0000000000000000");
}

// A file cut short while it is served ends with an error, not a short "done".
TEST_F(FileServerRun, FileEndingBeforeItsSizeEndsInAnError) {
    const std::string name = "shrinks.bin";
    Write(Files() + "/" + name, RandomBytes(3000, 9));
    RawClient c;
    const auto first = Request(c, name);
    ASSERT_TRUE(first);
    ASSERT_EQ(Opcode(*first), kData);
    ASSERT_EQ(Block(*first), 1);
    fs::resize_file(Files() + "/" + name, 600);
    c.Send(first->fromPort, BuildAck(1));
    const auto next = c.Receive(3000);
    ASSERT_TRUE(next);
    EXPECT_EQ(Opcode(*next), kError) << "a short block passed for the file's end";
    server_.Stop();
    fs::remove(Files() + "/" + name);
    EXPECT_EQ(server_.LogText().find("\"shrinks.bin\": done"), std::string::npos)
        << server_.LogText();
}

// A client that asks again and again and never acknowledges holds only a few transfers: the
// other devices are still served.
TEST_F(FileServerRun, OneSilentClientCannotTakeEveryTransfer) {
    std::vector<std::unique_ptr<RawClient>> silent;
    int answered = 0, refused = 0;
    for (int i = 0; i < 24; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        const auto a = Request(*silent.back(), "three.bin", {{"timeout", "255"}});
        ASSERT_TRUE(a);
        if (Opcode(*a) == kError) ++refused;
        else ++answered;
    }
    EXPECT_LE(answered, 16) << "one address holds " << answered << " transfers";
    EXPECT_GE(refused, 8);
    server_.Stop();
    EXPECT_NE(server_.LogText().find("transfers for 127.0.0.1"), std::string::npos)
        << server_.LogText().substr(0, 2000);
}

// Told which file the order names, the server serves that one file and nothing else beside it.
TEST(FileServerStart, ServesOnlyTheFileItIsToldTo) {
    std::string pattern = (fs::temp_directory_path() / "fileserver-one-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path root = pattern;
    std::ofstream(root / "fw.bin") << "firmware";
    std::ofstream(root / ".bash_history") << "secret";
    std::ofstream(root / "fs.ini") << "[SERVER]\nDirectory=" << root.string()
                                   << "\nFile=fw.bin\nPort=0\nAddress=127.0.0.1\n";
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start({"--config", (root / "fs.ini").string()}, &error)) << error;
    for (const char* name : {".bash_history", "fs.ini"}) {
        RawClient c;
        TftpRequest r;
        r.file = name;
        r.modeText = "octet";
        c.Send(server.port(), BuildRequest(r));
        const auto a = c.Receive(3000);
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(Opcode(*a), kError) << name;
    }
    RawClient c;
    TftpRequest r;
    r.file = "fw.bin";
    r.modeText = "octet";
    c.Send(server.port(), BuildRequest(r));
    const auto a = c.Receive(3000);
    ASSERT_TRUE(a);
    EXPECT_EQ(Opcode(*a), kData);
    EXPECT_EQ(Payload(*a), "firmware");
    server.Stop();
    fs::remove_all(root);
}

// Told the addresses facing the devices, the server answers requests to those alone.
TEST(FileServerStart, AnswersOnlyOnTheAddressesItIsGiven) {
    std::string pattern = (fs::temp_directory_path() / "fileserver-addr-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path root = pattern;
    std::ofstream(root / "fw.bin") << "firmware";
    std::ofstream(root / "fs.ini") << "[SERVER]\nDirectory=" << root.string()
                                   << "\nPort=0\nAddress=127.0.0.2,127.0.0.3\n";
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start({"--config", (root / "fs.ini").string()}, &error)) << error;
    TftpRequest r;
    r.file = "fw.bin";
    r.modeText = "octet";
    const std::vector<uint8_t> rrq = BuildRequest(r);
    for (const auto& [to, answered] : {std::pair{"127.0.0.1", false}, std::pair{"127.0.0.3", true}}) {
        SCOPED_TRACE(to);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(server.port());
        inet_pton(AF_INET, to, &a.sin_addr);
        ASSERT_EQ(sendto(fd, rrq.data(), rrq.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
                  static_cast<ssize_t>(rrq.size()));
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, answered ? 3000 : 700), answered ? 1 : 0);
        close(fd);
    }
    server.Stop();
    fs::remove_all(root);
}

// The simulated devices' own TFTP client (the one the lab's upgrades use) against the server.
TEST_F(FileServerRun, SimulatedDeviceClientFetches) {
    for (const char* file : {"empty.bin", "exact512.bin", "forty.bin"}) {
        SCOPED_TRACE(file);
        devsim::TftpFetch fetch;
        const in_addr_t loopback = htonl(INADDR_LOOPBACK);
        const auto now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        ASSERT_TRUE(fetch.Start(loopback, loopback, server_.port(), file, now()));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (fetch.state() == devsim::TftpFetch::State::kRunning &&
               std::chrono::steady_clock::now() < end) {
            pollfd p{fetch.fd(), POLLIN, 0};
            poll(&p, 1, 100);
            if (p.revents & POLLIN) fetch.OnReadable(now());
            fetch.OnTimer(now());
        }
        EXPECT_EQ(fetch.state(), devsim::TftpFetch::State::kDone) << fetch.error();
        EXPECT_EQ(fetch.bytes(), FileText(file).size());
    }
}
