// The shared actions over a recording link: the search sequence, the rename request, the
// reboot order and the multi-device plans, without a window or a network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/MultiDevice.h"
#include "actions/RebootOrder.h"
#include "actions/Rename.h"
#include "actions/Search.h"

namespace {

// Each void call on RecordingLink appends a tag to `calls`, and Send copies its bytes into `sent`
// and reports success. Tests can then check the order of the calls and the exact payloads without
// a network.
class RecordingLink : public CDeviceLink {
  public:
    std::vector<std::string> calls;
    struct Sent {
        std::string ip;
        uint16_t type;
        std::vector<uint8_t> data;
        std::string mac;
        bool retransmit;
    };
    std::vector<Sent> sent;

    void UpdateCaptureDeviceList() override { calls.push_back("capture"); }
    void ReleasePendingManageAp() override { calls.push_back("release"); }
    void DeletePendingManageAp() override { calls.push_back("delete"); }
    void DeleteUnmanagedApInfo() override { calls.push_back("purge"); }
    void SendDiscoverBroadcast() override { calls.push_back("broadcast"); }
    bool Send(const std::string& ip, uint16_t msg_type, std::span<const uint8_t> data,
              const std::string& mac, bool retransmit) override {
        sent.push_back({ip, msg_type, {data.begin(), data.end()}, mac, retransmit});
        return true;
    }
    void UpdateManageApIp(const std::string& mac, const std::string& ip,
                          const std::string& new_ip) override {
        calls.push_back("announce " + mac + " " + ip + " " + new_ip);
    }
};

// StartSearch makes the five calls in this order. Over 0 to kSearchSeconds, IsBroadcastTick is
// true only at multiples of 3 from 3 to 30, not at 0, when StartSearch has already broadcast.
TEST(SearchAction, StartsWithTheFullSequenceThenBroadcastsEveryThirdSecond) {
    RecordingLink link;
    StartSearch(link);
    EXPECT_EQ(link.calls,
              (std::vector<std::string>{"capture", "release", "delete", "purge", "broadcast"}));
    std::vector<int> ticks;
    for (int t = 0; t <= kSearchSeconds; ++t) {
        if (IsBroadcastTick(t)) ticks.push_back(t);
    }
    EXPECT_EQ(ticks, (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30}));
}

TEST(RenameAction, SendsTheCutNameAsAResentNameSetRequest) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const std::string eleven_chinese =
        "\xe5\xa4\xa9\xe5\xa4\xa9\xe5\xa4\xa9\xe5\xa4\xa9\xe5\xa4\xa9"
        "\xe5\xa4\xa9\xe5\xa4\xa9\xe5\xa4\xa9\xe5\xa4\xa9"
        "\xe5\xa4\xa9\xe5\xa4\xa9";  // 11 characters, 33 bytes
    // The second case cuts 40 one-byte characters to 32 bytes. The third keeps 30 of 33 bytes,
    // because taking 32 would split a character.
    const std::vector<Case> cases = {
        {"Roof", "Roof"},
        {std::string(40, 'a'), std::string(32, 'a')},
        // A three-byte character never split: ten of eleven fit in 32 bytes.
        {eleven_chinese, eleven_chinese.substr(0, 30)},
    };
    for (const Case& c : cases) {
        RecordingLink link;
        EXPECT_EQ(CutDeviceName(c.name), c.kept) << c.name;
        // SendRename is given the full name, yet the payload must match the cut one, so the cut
        // happens inside SendRename.
        ASSERT_TRUE(SendRename(link, "10.0.0.5", "02:00:00:00:00:05", c.name));
        ASSERT_EQ(link.sent.size(), 1u);
        const auto& s = link.sent[0];
        EXPECT_EQ(s.type, VALTO_APNameSetRequest);
        EXPECT_EQ(s.ip, "10.0.0.5");
        EXPECT_EQ(s.mac, "02:00:00:00:00:05");
        EXPECT_TRUE(s.retransmit);
        const Payload expected = RenamePayload(c.kept);
        EXPECT_EQ(s.data, std::vector<uint8_t>(expected.begin(), expected.end())) << c.name;
    }
}

// The callbacks give the count, whether index i is linked, the send of i, and a pause. Linked
// indexes are sent first in index order, then one 200 ms pause, then the rest. The pause comes
// even when nothing is linked or the list is empty.
TEST(RebootOrder, LinkedAccessPointsFirstThenThePauseThenTheRest) {
    struct Case {
        std::vector<bool> linked;
        std::vector<std::string> expected;  // sends and the pause, in order
    };
    const std::vector<Case> cases = {
        {{false, true, false}, {"1", "pause 200", "0", "2"}},
        // A lone station waits too.
        {{false}, {"pause 200", "0"}},
        {{true, true}, {"0", "1", "pause 200"}},
        {{}, {"pause 200"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        const bool done = SendLinkedAccessPointsFirst(
            c.linked.size(), [&](std::size_t i) { return bool(c.linked[i]); },
            [&](std::size_t i) {
                log.push_back(std::to_string(i));
                return true;
            },
            [&](int ms) {
                log.push_back("pause " + std::to_string(ms));
                return true;
            });
        EXPECT_TRUE(done);
        EXPECT_EQ(log, c.expected);
    }
    // A cancelled pause sends nothing more.
    std::vector<std::string> log;
    // When the pause returns false, the function returns false after the linked index 2 was sent
    // and before any unlinked one.
    EXPECT_FALSE(SendLinkedAccessPointsFirst(
        3, [](std::size_t i) { return i == 2; },
        [&](std::size_t i) {
            log.push_back(std::to_string(i));
            return true;
        },
        [](int) { return false; }));
    EXPECT_EQ(log, std::vector<std::string>{"2"});
}

TEST(MultiDeviceAction, RangeWalkSkipsNetworkAndBroadcastAndStopsAtTheEnd) {
    const IpRangeInput input{"10.0.0.254", "10.0.1.2", "255.255.0.0", "10.0.0.1", "", ""};
    const std::vector<std::string> macs = {"m1", "m2", "m3", "m4", "m5"};
    const auto plan = PlanIpRange(input, macs, false);
    std::vector<std::string> got;
    for (const auto& a : plan) got.push_back(a.mac + "=" + a.ip);
    EXPECT_EQ(got, (std::vector<std::string>{"m1=10.0.0.254", "m2=10.0.1.1", "m3=10.0.1.2"}));

    // With the last argument true and no end address, the single MAC gets the start address
    // unchanged.
    const auto single = PlanIpRange({"10.0.0.9", "", "255.255.255.0", "", "", ""}, {"m1"}, true);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].ip, "10.0.0.9");
}

}  // namespace
