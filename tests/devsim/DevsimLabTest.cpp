// The simulator in a lab: the test plays the PC from inside the PC namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/ValueTables.h"
#include "protocol/wire.h"
#include "tools/lab/LabFixture.h"

namespace {

using testlab::PcDatagram;
using testlab::UdpPeer;

constexpr char kPc[] = "198.51.100.1";

// Reads the message type as a little-endian 16-bit value at byte 4 of the header, so the datagram
// needs at least six bytes.
uint16_t TypeOf(const UdpPeer::Datagram& d) { return ReadLe16(d.bytes.data() + 4); }
std::string MacOf(const UdpPeer::Datagram& d) {
    // The device MAC is the six header bytes starting at offset 8.
    return MacBytesToText(std::span<const uint8_t, 6>(d.bytes.data() + 8, 6));
}
std::span<const uint8_t> PayloadOf(const UdpPeer::Datagram& d) {
    // The span views the datagram's own bytes after the header, so it is valid only while that
    // datagram lives.
    return std::span<const uint8_t>(d.bytes).subspan(kHeaderSize);
}

// Each test gets its own lab and simulator, and the PC-side sockets are opened only after entering
// the PC namespace.
class DevsimLab : public ::testing::Test {
  protected:
    // Starts `count` devices (the simulator puts their addresses up itself) and opens the
    // PC's sockets inside the PC namespace.
    void Start(int count, std::vector<std::string> extra = {}) {
        ASSERT_TRUE(lab.ok()) << lab.error();
        std::vector<std::string> args = {"--count", std::to_string(count)};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(lab.StartSimulator(args)) << lab.error();
        // Entering the namespace must come before any Bind below, because a socket belongs to the
        // network namespace it was created in.
        pc = std::make_unique<testlab::NetnsScope>(lab.pcNs());
        ASSERT_TRUE(pc->ok()) << pc->error();
        // The broadcaster sends the probes, discovered receives the answers on the other discover
        // port, and answers collects replies to requests on the config port.
        ASSERT_TRUE(broadcaster.Bind(kPc, kDiscoverSendPort));
        broadcaster.AllowBroadcast();
        ASSERT_TRUE(discovered.Bind(kPc, kDiscoverRecvPort));
        ASSERT_TRUE(answers.Bind(kPc, kConfigPort));
        // Heartbeats come in here, and requests go out from here, as the engine does it.
        ASSERT_TRUE(heartbeats.Bind(kPc, kHeartbeatPort));
        heartbeats.MulticastFrom(kPc);
    }
    std::vector<UdpPeer::Datagram> Discover(size_t expect, int windowMs = 2000) {
        // A probe goes to the subnet broadcast with an empty MAC and no multicast flag, so it
        // addresses no device in particular.
        EXPECT_TRUE(broadcaster.SendTo("198.51.100.255", kDiscoverSendPort,
                                       PcDatagram(VALTO_APDiscoverRequest, "", false)));
        // Returns whatever arrived within the window, which may be fewer than expect; the reboot
        // test relies on this.
        return discovered.ReceiveAll(windowMs, expect);
    }
    void Ask(uint16_t type, const std::string& mac, const std::vector<uint8_t>& payload = {}) {
        // Requests are multicast to the group carrying the target MAC and the multicast flag, so
        // the MAC selects the device that acts on them.
        ASSERT_TRUE(heartbeats.SendTo(kMulticastGroup, kHeartbeatPort,
                                      PcDatagram(type, mac, true, payload)));
    }
    std::optional<UdpPeer::Datagram> Answer(uint16_t type, int timeoutMs = 2000) {
        // Polls in 100 ms slices until the deadline. Datagrams of other types are read and
        // discarded, so they cannot satisfy this wait, and they are also lost to any later call.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            auto d = answers.Receive(100);
            if (d && TypeOf(*d) == type) return d;
        }
        return std::nullopt;
    }
    // Device i's MAC ends in 1+i as two hex digits: Mac(0) ends in 01 and Mac(9) ends in 0a. The
    // simulator's numbering must match this for the sorted comparisons below to hold.
    static std::string Mac(int i) {
        char b[18];
        std::snprintf(b, sizeof b, "02:4d:57:00:00:%02x", 1 + i);
        return b;
    }
    // Device i has host part 3+i in the PC's subnet, so device 0 is .3.
    static std::string DeviceIp(int i) { return "198.51.100." + std::to_string(3 + i); }

    testlab::Lab lab;
    std::unique_ptr<testlab::NetnsScope> pc;
    UdpPeer broadcaster, discovered, answers, heartbeats;
};

TEST_F(DevsimLab, ProbeFindsDevicesAnsweringFromTheirOwnAddresses) {
    // Heartbeats every 500 ms make sure one arrives within the 3 s wait further down.
    Start(6, {"--heartbeat", "500"});
    auto found = Discover(6);
    ASSERT_EQ(6u, found.size()) << lab.simulatorOutput();
    // Answers arrive in any order, and sorting by MAC lines found[i] up with device i.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return MacOf(a) < MacOf(b); });
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DeviceIp(i), found[i].fromIp);
        EXPECT_EQ(VALTO_APDiscoverRequest, TypeOf(found[i]));
        // A discovery answer carries a 112-byte payload after the header.
        EXPECT_EQ(kHeaderSize + 112, found[i].bytes.size());
        EXPECT_EQ(Mac(i), MacOf(found[i]));
    }
    // Only the first three devices get the acknowledgement followed by the configuration request;
    // the other three stay unacknowledged.
    for (int i = 0; i < 3; ++i) {
        Ask(VALTO_APDiscoverRequest, Mac(i));
        Ask(VALTO_APConfigRequest, Mac(i));
    }
    std::set<std::string> reported;
    for (int i = 0; i < 3; ++i) {
        // Reports are taken in arrival order, so each of the three may come from any of devices 0
        // to 2.
        const auto r = Answer(VALTO_APConfigRequest);
        ASSERT_TRUE(r) << "config report " << i;
        EXPECT_EQ(kHeaderSize + kConfigReportSize, r->bytes.size());
        const ap_info_stu rec = [&] {
            ap_info_stu x{};
            CopyConfigReport(x, PayloadOf(*r));
            return x;
        }();
        // The address a device puts in its record must equal the source address of the datagram
        // carrying it.
        EXPECT_EQ(r->fromIp, IpBytesToText(rec.ip)) << "reported address is the source";
        reported.insert(MacOf(*r));
    }
    EXPECT_EQ((std::set<std::string>{Mac(0), Mac(1), Mac(2)}), reported);
    const auto hb = heartbeats.Receive(3000);
    ASSERT_TRUE(hb) << "heartbeat";
    EXPECT_EQ(VALTO_APHeartbeat, TypeOf(*hb));
    // A heartbeat from any of devices 3 to 5 would fail this, since those were never acknowledged.
    EXPECT_TRUE(reported.count(MacOf(*hb))) << "only acknowledged devices beat";
    EXPECT_EQ(kHeaderSize + 112, hb->bytes.size());

    // The trace has the PC's request to device 0 byte for byte.
    const auto expected = PcDatagram(VALTO_APConfigRequest, Mac(0), true);
    // A line is written once its datagram is out, so it may trail the datagram a little.
    auto sentBy = [](const std::vector<testlab::TraceRecord>& t) {
        // Counts the simulator's transmissions in the trace.
        return static_cast<size_t>(
            std::count_if(t.begin(), t.end(), [](const auto& r) { return r.dir == "tx"; }));
    };
    auto trace = lab.ReadTrace();
    // Retries at most 50 times at 20 ms, about one second, until there are at least 10 tx lines: 6
    // probe answers, 3 reports and 1 heartbeat.
    for (int i = 0; i < 50 && sentBy(trace) < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        trace = lab.ReadTrace();
    }
    const auto it = std::find_if(trace.begin(), trace.end(), [&](const testlab::TraceRecord& t) {
        return t.dir == "rx" && t.type == VALTO_APConfigRequest && t.mac == Mac(0);
    });
    ASSERT_NE(it, trace.end());
    // The recorded length is the whole datagram as PcDatagram built it, header included.
    EXPECT_EQ(expected.size(), it->len);
    EXPECT_EQ(1u, it->mcastFlag);
    // Both ends use port 9787, the port the heartbeats socket was bound to and sent from.
    EXPECT_EQ(std::string(kPc) + ":9787", it->from);
    EXPECT_EQ(std::string(kMulticastGroup) + ":9787", it->to);
    EXPECT_GE(sentBy(trace), 6u + 3u + 1u) << "answers, reports and a heartbeat";
}

TEST_F(DevsimLab, IpChangeMovesTheDevice) {
    Start(2);
    ip_block b{};
    b.ip_mode = 1;
    // The set request carries the new address and mask as the four bytes that IpTextToBytes gives.
    const IpBytes ip = IpTextToBytes("198.51.100.200"), mask = IpTextToBytes("255.255.255.0");
    std::copy(ip.begin(), ip.end(), b.ip);
    std::copy(mask.begin(), mask.end(), b.ip_mask);
    b.ip_flag = 1;
    const auto w = WireBytes(b);
    Ask(VALTO_APIpSetRequest, Mac(0), {w.begin(), w.end()});
    const auto a = Answer(VALTO_APIpSetRequest);
    ASSERT_TRUE(a);
    // The move takes effect only after this answer, and the next request's report shows it.
    EXPECT_EQ(DeviceIp(0), a->fromIp) << "answered from the old address";
    Ask(VALTO_APConfigRequest, Mac(0));
    const auto r = Answer(VALTO_APConfigRequest);
    ASSERT_TRUE(r);
    EXPECT_EQ("198.51.100.200", r->fromIp);
    // A fresh probe finds device 0 at its new address and device 1 unchanged.
    const auto found = Discover(2);
    std::set<std::string> from;
    for (const auto& d : found) from.insert(d.fromIp);
    EXPECT_EQ((std::set<std::string>{"198.51.100.200", DeviceIp(1)}), from);
    // The address itself moved on the device side.
    const std::string out = lab.dir() + "/addr";
    // Runs ip inside the device namespace with its output written to a file; exit status 0 is
    // required before the file is read.
    ASSERT_EQ(0, lab.Run("dev", {"/usr/sbin/ip", "-o", "-4", "addr", "show", "dev", "dev0"}, out));
    std::ifstream in(out);
    const std::string addrs((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(addrs.find("inet 198.51.100.200/24"), std::string::npos) << addrs;
    // The old address must be gone, not just joined by the new one.
    EXPECT_EQ(addrs.find("inet " + DeviceIp(0) + "/24"), std::string::npos) << addrs;
}

TEST_F(DevsimLab, RebootGoesSilentAndComesBack) {
    Start(2, {"--reboot-time", "1500"});
    Ask(VALTO_APRebootRequest, Mac(1));
    const auto a = Answer(VALTO_APRebootRequest);
    ASSERT_TRUE(a);
    // The reboot answer is a single payload byte, which must be 0.
    ASSERT_EQ(1u, PayloadOf(*a).size());
    EXPECT_EQ(0, PayloadOf(*a)[0]);
    // A 700 ms window falls inside the 1500 ms reboot, so only device 0 answers.
    auto found = Discover(2, 700);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(Mac(0), MacOf(found[0]));
    // The 700 ms window plus 1200 ms of sleep puts the next probe about 1.9 s after the request,
    // past the 1500 ms reboot, so device 1 answers again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    found = Discover(2);
    ASSERT_EQ(2u, found.size());
    for (const auto& d : found) {
        if (MacOf(d) != Mac(1)) continue;
        // An up_time of at most 2 shows that the device restarted its count rather than keeping
        // it.
        EXPECT_LE(LoadWire<ap_brief_info>(PayloadOf(d)).up_time, 2u) << "a fresh start";
    }
}

TEST_F(DevsimLab, SurveyOfMoreThan32NetworksSpansDatagrams) {
    // With 40 devices, device 0's survey lists the other 39, which are too many for one answer, so
    // the survey is split over two datagrams.
    Start(40);
    Ask(VALTO_APSearchApRequest, Mac(0));
    std::vector<UdpPeer::Datagram> parts;
    // Collects answers until two are in, or until one 1500 ms wait comes back empty.
    while (auto d = Answer(VALTO_APSearchApRequest, 1500)) {
        parts.push_back(*d);
        if (parts.size() == 2) break;
    }
    ASSERT_EQ(2u, parts.size());
    size_t entries = 0;
    std::set<int> ids;
    for (const auto& p : parts) {
        EXPECT_EQ(DeviceIp(0), p.fromIp);
        // Each part states the number of parts, its own index and its entry count.
        const auto a = LoadWire<site_survey_answer>(PayloadOf(p));
        EXPECT_EQ(2, a.packet_count);
        ids.insert(a.packet_id);
        // Each part is a 3-byte lead-in followed by 44 bytes per entry; for example, 7 entries
        // make 3 + 308 = 311 payload bytes.
        EXPECT_EQ(kHeaderSize + 3 + 44u * a.icount, p.bytes.size());
        entries += a.icount;
    }
    EXPECT_EQ((std::set<int>{0, 1}), ids);
    EXPECT_EQ(39u, entries);
}

// A TFTP responder for one file, standing in for the PC's file server.
class TinyTftp {
  public:
    // Binds first and then starts the serving thread. A failed bind shows only through ok(), and
    // the thread runs anyway.
    TinyTftp(const std::string& ip, uint16_t port, std::string name, std::string content)
        : name_(std::move(name)), content_(std::move(content)) {
        ok_ = sock_.Bind(ip, port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The loop checks stop_ between its receive and ack waits, so joining can take up to one 500
    // ms ack wait.
    ~TinyTftp() {
        stop_ = true;
        thread_.join();
    }
    bool ok() const { return ok_; }
    // Counts read requests whatever file they name; the test thread reads it while the server
    // thread writes it.
    std::atomic<int> requests{0};

  private:
    void Serve() {
        while (!stop_) {
            auto rq = sock_.Receive(100);
            // Serves only read requests, which have opcode 1 in byte 1; shorter datagrams and
            // other opcodes are skipped.
            if (!rq || rq->bytes.size() < 4 || rq->bytes[1] != 1) continue;
            ++requests;
            // The file name is the zero-terminated text after the opcode; the mode that follows it
            // is ignored.
            const std::string file(reinterpret_cast<const char*>(rq->bytes.data() + 2));
            // A transfer socket of its own, as TFTP servers do.
            UdpPeer t;
            // Replies from the address the request came to, on a new port; if that address is
            // unknown it binds to any address.
            t.Bind(rq->toIp.empty() ? "0.0.0.0" : rq->toIp, 0);
            if (file != name_) {
                // An error datagram with opcode 5, code 1, the text and a terminating zero is sent
                // once and never retried.
                std::vector<uint8_t> err = {0, 5, 0, 1};
                for (char c : std::string("File not found")) err.push_back(c);
                err.push_back(0);
                t.SendTo(rq->fromIp, rq->fromPort, err);
                continue;
            }
            for (size_t block = 1;; ++block) {
                // Block n starts at byte (n-1)*512. For the 1700-byte file, blocks 1 to 3 carry
                // 512 bytes and block 4 carries 164, which ends the transfer. A size that is a
                // multiple of 512 gets a final empty block, because the inner min clamps the
                // offset to the size.
                const size_t off = (block - 1) * 512;
                const size_t n =
                    std::min<size_t>(512, content_.size() - std::min(off, content_.size()));
                std::vector<uint8_t> data(4 + n);
                WriteBe16(data.data(), 3);
                WriteBe16(data.data() + 2, static_cast<uint16_t>(block));
                std::memcpy(data.data() + 4, content_.data() + off, n);
                bool acked = false;
                // Each block is sent up to five times, and each try waits 500 ms for an opcode-4
                // ack of the same block number, compared modulo 65536.
                for (int tries = 0; tries < 5 && !acked && !stop_; ++tries) {
                    t.SendTo(rq->fromIp, rq->fromPort, data);
                    auto ack = t.Receive(500);
                    acked = ack && ack->bytes.size() >= 4 && ack->bytes[1] == 4 &&
                            ReadBe16(ack->bytes.data() + 2) == (block & 0xffff);
                }
                // A short block ends the transfer, and so does a block that is never acknowledged.
                if (!acked || n < 512) break;
            }
        }
    }
    UdpPeer sock_;
    std::string name_, content_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(DevsimLab, UpgradeFetchesOverTftpAndComesBackWithTheNewVersion) {
    // The simulator fetches from port 6969 on the PC, and short flash and reboot times keep the
    // test quick.
    Start(1, {"--tftp-port", "6969", "--flash-time", "300", "--reboot-time", "500"});
    const std::string content(1700, 'x');  // four blocks, the last one short
    TinyTftp server(kPc, 6969, "fw-9.9.9.bin", content);
    ASSERT_TRUE(server.ok());
    // The missing file comes first and must give status 1; the real file must then give status 0.
    for (const auto& [file, size, expect] : {std::tuple{std::string("missing.bin"), 1700u, 1},
                                             std::tuple{std::string("fw-9.9.9.bin"), 1700u, 0}}) {
        SCOPED_TRACE(file);
        upgrade_order o{};
        std::memcpy(o.file_name, file.data(), file.size());
        o.file_name_len = static_cast<uint8_t>(file.size());
        o.file_size = size;
        const auto w = WireBytes(o);
        Ask(VALTO_APUpgradeRequest, Mac(0), {w.begin(), w.end()});
        // The order is acknowledged at once, and its status follows separately when the fetch
        // ends.
        ASSERT_TRUE(Answer(VALTO_APUpgradeRequest));
        const auto status = Answer(VALTO_APUpgradeStatus, 4000);
        ASSERT_TRUE(status) << lab.simulatorOutput();
        EXPECT_EQ(expect, PayloadOf(*status)[0]);
    }
    Ask(VALTO_APUpgradeStartRequest, Mac(0));
    ASSERT_TRUE(Answer(VALTO_APUpgradeStartRequest));
    const auto done = Answer(VALTO_APUpgradeStatus, 3000);
    ASSERT_TRUE(done);
    // Starting the upgrade after a good fetch must report status 2 once it finishes.
    EXPECT_EQ(2, PayloadOf(*done)[0]) << "upgrade success";
    // 700 ms covers the 500 ms reboot that follows the success status.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Ask(VALTO_APConfigRequest, Mac(0));
    const auto r = Answer(VALTO_APConfigRequest);
    ASSERT_TRUE(r);
    ap_info_stu rec{};
    CopyConfigReport(rec, PayloadOf(*r));
    // The device's new version is the file name without its extension.
    EXPECT_EQ("fw-9.9.9", std::string(rec.version, rec.version_len));
    // There is one fetch per order, the missing file and the real one; starting the upgrade
    // fetches nothing more.
    EXPECT_EQ(2, server.requests.load());
}

TEST(DevsimSafety, RefusesToRunOutsideALabNamespace) {
    testlab::Lab scratch;  // for its helpers; the run below is in a fresh, unnamed namespace
    const std::string out = scratch.dir() + "/refuse.out";
    // unshare --net gives the simulator a fresh, empty namespace, where it must refuse to run and
    // exit with 3.
    const int rc = scratch.Run(
        "", {"/usr/bin/unshare", "--net", testlab::Lab::SimulatorPath(), "--count", "1"}, out);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(3, rc) << text;
    EXPECT_NE(text.find("refusing to run"), std::string::npos) << text;

    // Someone without root cannot make a lab at all: told so, and how to try one.
    const std::string user_out = scratch.dir() + "/refuse-user.out";
    // setpriv drops to user and group 65534 with no supplementary groups, and the run must give
    // the same exit status with a message about root.
    const int user_rc = scratch.Run("",
                                    {"/usr/bin/unshare", "--net", "/usr/bin/setpriv",
                                     "--reuid=65534", "--regid=65534", "--clear-groups",
                                     testlab::Lab::SimulatorPath(), "--count", "1"},
                                    user_out);
    std::ifstream user_in(user_out);
    const std::string user_text((std::istreambuf_iterator<char>(user_in)), {});
    EXPECT_EQ(3, user_rc) << user_text;
    EXPECT_NE(user_text.find("merrowin-devsim: needs root"), std::string::npos) << user_text;
    EXPECT_NE(user_text.find("sudo merrowin-lab try"), std::string::npos) << user_text;
}

}  // namespace
