// Multi-device sends over a recording link: the address walk as the devices receive it, the
// switch requests, the log lines that count them, and the rediscovery ticks of the wait after
// an address change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "actions/MultiDevice.h"
#include "actions/Rediscovery.h"
#include "common/ValueTables.h"
#include "platform/Log.h"
#include "tests/app/TempFolder.h"

namespace {

// Everything the engine was asked, in order: "announce MAC IP NEWIP", "send IP MAC TYPE", ...
class OrderLink : public CDeviceLink {
  public:
    // One text per engine call, in call order; a send's type is the message number in decimal,
    // built the same way as kIpSet.
    std::vector<std::string> events;
    // A copy of each Send's bytes, matching the send events index for index.
    std::vector<std::vector<uint8_t>> payloads;
    // Starts true and stays true only while every Send asks for retransmission, so a run with no
    // sends still passes.
    bool all_retransmitted = true;

    void UpdateCaptureDeviceList() override { events.push_back("capture"); }
    void ReleasePendingManageAp() override { events.push_back("release"); }
    void DeletePendingManageAp() override { events.push_back("delete"); }
    void DeleteUnmanagedApInfo() override { events.push_back("purge"); }
    void SendDiscoverBroadcast() override { events.push_back("broadcast"); }
    // Always reports success, so the counts the senders return are never cut short by this link.
    bool Send(const std::string& ip, uint16_t msg_type, std::span<const uint8_t> data,
              const std::string& mac, bool retransmit) override {
        events.push_back("send " + ip + " " + mac + " " + std::to_string(msg_type));
        payloads.emplace_back(data.begin(), data.end());
        all_retransmitted = all_retransmitted && retransmit;
        return true;
    }
    void UpdateManageApIp(const std::string& mac, const std::string& ip,
                          const std::string& new_ip) override {
        events.push_back("announce " + mac + " " + ip + " " + new_ip);
    }
};

// The process-wide log, opened once in a folder of its own; each test reads what it added.
class LogReader {
  public:
    // The folder, the log file and the limits are set up once per process through statics; each
    // reader only notes the file size at construction.
    LogReader() {
        static TempFolder folder;
        // If opening fails, the path stays empty and ok() is false, which the address walk test
        // asserts.
        static const bool opened = OpenLogFile(folder.Path());
        // Every line as it was written: the cases repeat the same messages on purpose.
        static const bool everyLine = [] {
            LogLimits limits;
            // A zero interval, set once before any case logs, so repeated messages are written as
            // separate lines.
            limits.repeat_interval = std::chrono::milliseconds(0);
            SetLogLimits(limits);
            return true;
        }();
        (void)everyLine;
        static std::string path;
        // The file is found in the folder's Logs subfolder by the first reader that sees the log
        // open, and every later reader reuses that path.
        if (opened && path.empty()) {
            for (const auto& e : std::filesystem::directory_iterator(folder.Path() + "Logs"))
                path = e.path().string();
        }
        path_ = path;
        // Messages starts reading at this offset, so a case sees only the lines written after its
        // reader was made.
        start_ = Size();
    }
    bool ok() const { return !path_.empty(); }
    // The messages (the text after the line's prefix) written since construction.
    std::vector<std::string> Messages() const {
        // Binary mode keeps a '\r' line ending, which the loop strips by hand.
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // [time][level][thread][function:line]message
            static const std::regex prefix(R"(^(\[[^\]]*\]){3}\[.*?:\d+\])");
            out.push_back(std::regex_replace(line, prefix, ""));
        }
        return out;
    }

  private:
    // The error_code overload returns 0 for a file not yet created instead of throwing.
    std::size_t Size() const {
        std::error_code ec;
        const auto n = std::filesystem::file_size(path_, ec);
        return ec ? 0 : static_cast<std::size_t>(n);
    }
    std::string path_;
    std::size_t start_ = 0;
};

// Device i is at 198.51.100.(10+i) with a MAC ending in "0i", so an n above 10 no longer gives two
// hex digits.
std::vector<SelectedDevice> Devices(int n) {
    std::vector<SelectedDevice> out;
    for (int i = 0; i < n; ++i)
        out.push_back(
            {"198.51.100." + std::to_string(10 + i), "02:00:00:00:00:0" + std::to_string(i)});
    return out;
}

// The IP-set message number as text, to match the send events.
const std::string kIpSet = std::to_string(VALTO_APIpSetRequest);

// Each case uses a fresh log reader and link, then checks the returned count, the call order,
// every payload and the log lines.
TEST(MultiDeviceSend, AddressWalkReachesTheDevicesInOrderAndCountsTheRequests) {
    struct Case {
        const char* what;
        IpRangeInput input;
        int devices;
        std::vector<std::string> given;  // addresses, in device order
        bool count_line;
    };
    const std::vector<Case> cases = {
        {"/16 skips .255 and .0",
         {"192.168.1.254", "192.168.2.3", "255.255.0.0", "192.168.0.1", "8.8.8.8", "8.8.4.4"},
         3,
         {"192.168.1.254", "192.168.2.1", "192.168.2.2"},
         true},
        {"range shorter than the selection",
         {"10.0.0.5", "10.0.0.7", "255.255.255.0", "", "", ""},
         5,
         {"10.0.0.5", "10.0.0.6", "10.0.0.7"},
         true},
        {"two usable addresses for three devices",
         {"10.0.0.254", "10.0.1.1", "255.255.0.0", "", "", ""},
         3,
         {"10.0.0.254", "10.0.1.1"},
         true},
        {"one device takes the first address, the last is not looked at",
         {"10.0.0.9", "", "255.255.255.0", "10.0.0.1", "", ""},
         1,
         {"10.0.0.9"},
         false},
    };
    for (const Case& c : cases) {
        LogReader log;
        ASSERT_TRUE(log.ok());
        OrderLink link;
        const auto devices = Devices(c.devices);
        // The return value is the number of devices that were given an address.
        EXPECT_EQ(SendIpRange(link, c.input, devices), int(c.given.size())) << c.what;

        std::vector<std::string> expected;
        // Each device is announced with its old and new address before the request goes to its old
        // address.
        for (std::size_t i = 0; i < c.given.size(); ++i) {
            const auto& d = devices[i];
            expected.push_back("announce " + d.mac + " " + d.ip + " " + c.given[i]);
            expected.push_back("send " + d.ip + " " + d.mac + " " + kIpSet);
        }
        EXPECT_EQ(link.events, expected) << c.what;
        EXPECT_TRUE(link.all_retransmitted);

        // Each request: static mode, the device's address, the common settings, flag 1.
        const IpBytes mask = IpTextToBytes(c.input.mask), gw = IpTextToBytes(c.input.gateway),
                      d1 = IpTextToBytes(c.input.dns1), d2 = IpTextToBytes(c.input.dns2);
        for (std::size_t i = 0; i < link.payloads.size(); ++i) {
            const IpBytes ip = IpTextToBytes(c.given[i]);
            // Four bytes each of address, mask, gateway, DNS 1 and DNS 2 follow the leading 1, for
            // 22 bytes in all.
            std::vector<uint8_t> want = {1};
            for (const IpBytes* b : {&ip, &mask, &gw, &d1, &d2})
                want.insert(want.end(), b->begin(), b->end());
            want.push_back(1);
            EXPECT_EQ(link.payloads[i], want) << c.what << " #" << i;
        }

        // These texts must match the logged messages character for character; the count line is
        // expected only in the cases marked count_line.
        std::vector<std::string> lines(c.given.size(), "SendPacketMutilcast VALTO_APIpSetRequest");
        if (c.count_line)
            lines.push_back("SendPacketMutilcast VALTO_APIpSetReques sendCount:" +
                            std::to_string(c.given.size()));
        EXPECT_EQ(log.Messages(), lines) << c.what;
    }
}

TEST(MultiDeviceSend, AStoppedWalkSendsNothingMore) {
    // The token is stopped before either call, so both senders return 0 and the link records no
    // call.
    std::stop_source stop;
    stop.request_stop();
    OrderLink link;
    EXPECT_EQ(SendIpRange(link, {"10.0.0.5", "10.0.0.9", "255.255.255.0", "", "", ""}, Devices(3),
                          stop.get_token()),
              0);
    EXPECT_EQ(SendSwitch(link, DeviceSwitch::Tdma, SwitchPayload(DeviceSwitch::Tdma, true),
                         Devices(2), stop.get_token()),
              0);
    EXPECT_TRUE(link.events.empty());
    OrderLink none;
    // An empty selection sends nothing either, even without a token.
    EXPECT_EQ(SendIpRange(none, {"10.0.0.5", "10.0.0.9", "255.255.255.0", "", "", ""}, {}), 0);
    EXPECT_TRUE(none.events.empty());
}

TEST(MultiDeviceSend, SwitchGoesToEveryDeviceInOrderWithItsLogLine) {
    struct Case {
        DeviceSwitch which;
        bool on;
        uint16_t type;
        // The index of the on/off flag in the 14-byte block: 0 for the transparent bridge, 1 for
        // TDMA.
        std::size_t byte;
        const char* line;
    };
    const Case cases[] = {
        {DeviceSwitch::TransparentBridge, true, VALTO_APTransparentBridgeRequest, 0,
         "SendPacketMutilcast VALTO_APTransparentBridgeRequest data_len:14, count:3)"},
        {DeviceSwitch::Tdma, true, VALTO_APTdMaenRequest, 1,
         "SendPacketMutilcast VALTO_APTdMaenRequest data_len:14, count:3"},
        {DeviceSwitch::Tdma, false, VALTO_APTdMaenRequest, 1,
         "SendPacketMutilcast VALTO_APTdMaenRequest data_len:14, count:3"},
    };
    for (const Case& c : cases) {
        LogReader log;
        OrderLink link;
        const auto devices = Devices(3);
        const Payload block = SwitchPayload(c.which, c.on);
        // Every device gets the same block, and the return value counts the three sends.
        EXPECT_EQ(SendSwitch(link, c.which, block, devices), 3);
        std::vector<std::string> expected;
        for (const auto& d : devices)
            expected.push_back("send " + d.ip + " " + d.mac + " " + std::to_string(c.type));
        EXPECT_EQ(link.events, expected);
        EXPECT_TRUE(link.all_retransmitted);
        // All other bytes are zero, so the off case expects an all-zero block.
        std::vector<uint8_t> want(14, 0);
        want[c.byte] = c.on ? 1 : 0;
        for (const auto& p : link.payloads) EXPECT_EQ(p, want);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.line});
    }
}

TEST(MultiDeviceInput, RangeChecksOnlyForSeveralDevicesAndStartingTexts) {
    struct Case {
        IpRangeInput input;
        int devices;
        const char* message;  // "" passes
    };
    const Case cases[] = {
        {{"10.0.0.5", "10.0.0.5", "255.255.255.0", "", "", ""}, 2, "The ip address is invalid!"},
        {{"10.0.0.5", "10.0.0.5", "255.255.255.0", "", "", ""}, 1, ""},
        {{"10.0.0.5", "", "255.255.255.0", "", "", ""}, 1, ""},
        {{"10.0.0.5", "", "255.255.255.0", "", "", ""}, 2, "The ip address is invalid!"},
        {{"10.0.0.5", "10.0.0.9", "255.255.255.0", "10.0.0.9", "", ""},
         2,
         "The ip address and gateway address cannot be the same!"},
        {{"10.0.0.5", "10.0.1.9", "255.255.255.0", "10.0.0.1", "", ""},
         2,
         "Ip address and gateway address is not in the same subnet!"},
        {{"10.0.0.5", "10.0.1.9", "255.255.0.0", "10.0.0.1", "", ""}, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckIpRange(c.input, c.devices).message, c.message)
            << c.input.first << " - " << c.input.last << ", " << c.devices;
    }

    ip_block b{};
    b.ip_mode = 0;
    const uint8_t bytes[5][4] = {{10, 0, 0, 7}, {255, 255, 0, 0}, {10, 0, 0, 1}, {8, 8, 8, 8}, {}};
    std::memcpy(b.ip, bytes[0], 4);
    std::memcpy(b.ip_mask, bytes[1], 4);
    std::memcpy(b.ip_gateway, bytes[2], 4);
    std::memcpy(b.ip_dns1, bytes[3], 4);
    const IpRangeInput in = IpRangeFromBlock(b);
    EXPECT_EQ(in.first, "10.0.0.7");
    EXPECT_EQ(in.last, "");
    EXPECT_EQ(in.mask, "255.255.0.0");
    EXPECT_EQ(in.gateway, "10.0.0.1");
    EXPECT_EQ(in.dns1, "8.8.8.8");
    EXPECT_EQ(in.dns2, "0.0.0.0");
}

// There are two ticks a second, and the bar shows the tick number. Rounds fall six ticks apart and
// end on the last tick: 15 s with 3 rounds gives 18, 24 and 30, and 60 s with 5 rounds gives 96 to
// 120.
TEST(RediscoveryProgress, RoundsFallOnTheirTicksAndTheLastTickEndsTheWait) {
    struct Case {
        int seconds;
        bool rediscover;
        int rounds;
        std::vector<int> broadcasts;
    };
    const Case cases[] = {
        {15, true, 3, {18, 24, 30}},
        {60, true, 3, {108, 114, 120}},
        {60, true, 5, {96, 102, 108, 114, 120}},
        {15, false, 3, {}},
        {15, true, 0, {}},
    };
    for (const Case& c : cases) {
        CRediscoveryProgress progress(c.seconds, c.rediscover, c.rounds);
        std::vector<std::string> calls;
        int tick = 0, ended = -1;
        std::vector<int> bars;
        // Capped at 1000 ticks so that a wait which never reports done still ends the case; ended
        // keeps the first tick that reports done.
        for (tick = 1; tick <= 1000 && ended < 0; ++tick) {
            // Both callbacks capture tick by reference, so each records the tick during which it
            // ran.
            const auto step =
                progress.Tick([&] { calls.push_back("release@" + std::to_string(tick)); },
                              [&] { calls.push_back("broadcast@" + std::to_string(tick)); });
            bars.push_back(step.bar);
            if (step.done) ended = tick;
        }
        EXPECT_EQ(ended, c.seconds * 2);
        std::vector<int> want_bars;
        for (int t = 1; t <= c.seconds * 2; ++t) want_bars.push_back(t);
        EXPECT_EQ(bars, want_bars);
        std::vector<std::string> expected;
        // A release comes once, at the first broadcast's tick and before that broadcast; with no
        // broadcasts there is no release either.
        if (!c.broadcasts.empty()) expected.push_back("release@" + std::to_string(c.broadcasts[0]));
        for (int t : c.broadcasts) expected.push_back("broadcast@" + std::to_string(t));
        EXPECT_EQ(calls, expected) << c.seconds << " s, " << c.rounds << " rounds";
        // With rediscovery every round is used up; without it the count stays as given.
        EXPECT_EQ(progress.RoundsLeft(), c.rediscover ? 0 : c.rounds);
    }
}

}  // namespace
