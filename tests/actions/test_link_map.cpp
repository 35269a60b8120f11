// The link map over small device fixtures: which device hangs off which access point, the
// networks no stored device owns, and each finding, with the store's link query in between.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions/LinkMap.h"
#include "store/CSqlManagement.h"

namespace {

// Device n: MAC 02:00:00:00:00:nn, address 10.0.0.nn, its own network 06:00:00:00:00:nn.
struct Dev {
    // Must be unique within one Records call, because a link_to is resolved by searching for a
    // device with that n. It also goes into single bytes of the address and network MAC, so keep
    // it within 0..255.
    int n;
    // Copied to work_mode. In these cases 1 and 5 head cells as access points, 2 is a station, and
    // 7 is a router, which lands among the others.
    int mode = 1;
    // Channel 0 is the automatic one, which the findings never count as shared or stale.
    int channel = 36;
    // Copied to rf_type. On channel 36, 1 gives the 5 GHz band; when the link channel is
    // automatic, 0 stands for the 2.4 GHz radio.
    int rf = 1;
    std::string ssid = "net";
    int link_to = -1;  // the device whose network it links to (-1: none)
    int link_channel = -1;  // -1: the target's channel
    // The sentinel is "\x01" rather than empty, so a case can still ask for an empty link SSID.
    std::string link_ssid = "\x01";  // "\x01": the target's SSID
    // Copied to ap_status; 0 makes a linked-to access point offline for the ap-offline finding.
    int status = 1;
};

// Gives the MAC text of device n. With first set to 0x06 it gives the network MAC as Records
// writes it byte by byte, so Mac(50, 0x06) is "06:00:00:00:00:32".
std::string Mac(int n, int first = 0x02) {
    // Holds the 17 characters of "xx:xx:xx:xx:xx:xx" plus the terminator; an n above 255 prints
    // more digits, which snprintf cuts off.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:00:00:00:00:%02x", first, n);
    return text;
}

// Copies without a terminator and keeps the length in its own byte, so readers take the two
// together, as the store test does. The text must fit the field and stay under 256 bytes.
void SetText(char* field, uint8_t& len, const std::string& text) {
    std::memcpy(field, text.data(), text.size());
    len = uint8_t(text.size());
}

// Turns fixtures into store records in the given order. The zeroed record leaves every unset byte
// at 0, and the bridge fields stay zero for a device without link_to.
std::vector<ap_info_stu> Records(const std::vector<Dev>& devs) {
    std::vector<ap_info_stu> out;
    for (const Dev& d : devs) {
        ap_info_stu r{};
        std::snprintf(r.mac, sizeof r.mac, "%s", Mac(d.n).c_str());
        r.ip[0] = 10;
        r.ip[3] = uint8_t(d.n);
        r.work_mode = uint8_t(d.mode);
        r.channel = uint8_t(d.channel);
        r.rf_type = uint8_t(d.rf);
        r.ssid_mac[0] = 0x06;
        r.ssid_mac[5] = uint8_t(d.n);
        r.ap_status = d.status;
        SetText(r.ssid, r.ssid_len, d.ssid);
        SetText(r.ap_name, r.ap_name_len, "dev" + std::to_string(d.n));
        // A target that is not among the fixtures is an unseen network; its channel falls back to
        // 44 and its SSID to "far".
        if (d.link_to >= 0) {
            const Dev* target = nullptr;
            for (const Dev& t : devs)
                if (t.n == d.link_to) target = &t;
            // 2 marks the record as linked; the store test reads it back as 2.
            r.bridge_work_mode = 2;
            r.bridge_mac[0] = 0x06;
            r.bridge_mac[5] = uint8_t(d.link_to);
            // Device 7 (link_channel 6) gets 6. Device 3, linked to 1, gets 1's channel 36. A
            // missing target without a link_channel gets 44.
            r.bridge_channel = uint8_t(d.link_channel >= 0 ? d.link_channel
                                                           : target ? target->channel : 44);
            // Device 9, linked to 1, gets "north" from its target; device 7, linked to the unseen
            // 50, gets "far".
            SetText(r.bridge_ssid, r.bridge_ssid_len,
                    d.link_ssid != "\x01" ? d.link_ssid : target ? target->ssid : "far");
        }
        out.push_back(r);
    }
    return out;
}

// The names follow map.findings in order, so comparing vectors checks the order as well as the
// codes.
std::vector<std::string> Codes(const LinkMap& map) {
    std::vector<std::string> codes;
    for (const Finding& f : map.findings) codes.push_back(FindingName(f.code));
    return codes;
}

// Access points 1 and 4 head cells, and stations 3 and 9 hang off 1. Stations 7 and 8 share the
// unseen network 50. Router 5 and the unlinked station 6 stand alone.
TEST(LinkMap, StationsHangOffTheirAccessPointUnseenNetworksAreGroupedTheRestStandAlone) {
    // Store order is not address order: the map sorts by address.
    const LinkMap map = BuildLinkMap(Records({
        {.n = 9, .mode = 2, .link_to = 1},
        {.n = 1, .mode = 1, .ssid = "north"},
        {.n = 4, .mode = 5, .channel = 149, .ssid = "east"},
        {.n = 3, .mode = 2, .link_to = 1},
        {.n = 7, .mode = 2, .link_to = 50, .link_channel = 6},  // not on the segment
        {.n = 8, .mode = 2, .rf = 0, .link_to = 50, .link_channel = 0, .link_ssid = "far"},
        {.n = 6, .mode = 2},  // a station with no link
        {.n = 5, .mode = 7},  // a router
    }));
    // The cells are for 1, 4 and the unseen network 50; device_count counts all eight records, the
    // standalone ones included.
    ASSERT_EQ(map.cells.size(), 3u);
    EXPECT_EQ(map.device_count, 8);
    const MapCell& north = map.cells[0];
    EXPECT_TRUE(north.seen);
    EXPECT_EQ(north.ap.mac, Mac(1));
    // A seen cell's network MAC is its access point's own.
    EXPECT_EQ(north.bridge_mac, Mac(1, 0x06));
    ASSERT_EQ(north.stations.size(), 2u);
    // Station 3 comes before 9 although 9 was stored first.
    EXPECT_EQ(north.stations[0].station.mac, Mac(3));
    EXPECT_EQ(north.stations[1].station.mac, Mac(9));
    // A station entry takes its SSID and channel from its link, filled here from north's record;
    // rf 1 on channel 36 gives 5 GHz.
    EXPECT_EQ(north.stations[0].ssid, "north");
    EXPECT_EQ(north.stations[0].channel, 36);
    EXPECT_EQ(north.stations[0].band, RadioBand::Ghz5);
    EXPECT_TRUE(north.stations[0].findings.empty());

    const MapCell& east = map.cells[1];  // a point-to-multipoint device is an access point too
    EXPECT_EQ(east.ap.mac, Mac(4));
    EXPECT_TRUE(east.stations.empty());

    const MapCell& far = map.cells[2];
    // An unseen cell has no access point record, and its SSID comes from its stations' link SSID:
    // "far" for both 7 and 8.
    EXPECT_FALSE(far.seen);
    EXPECT_EQ(far.bridge_mac, Mac(50, 0x06));
    EXPECT_EQ(far.ssid, "far");
    ASSERT_EQ(far.stations.size(), 2u);
    // The band of a link to an unseen network: its channel's, or the radio's when automatic.
    EXPECT_EQ(far.stations[0].band, RadioBand::Ghz24);  // channel 6
    EXPECT_EQ(far.stations[1].band, RadioBand::Ghz24);  // automatic, 2.4 GHz radio
    // CellOf looks up a cell by its network MAC and returns the address of that entry in cells.
    EXPECT_EQ(map.CellOf(Mac(50, 0x06)), &far);

    // The router and the station without a link, in address order.
    ASSERT_EQ(map.others.size(), 2u);
    EXPECT_EQ(map.others[0].mac, Mac(5));
    EXPECT_EQ(map.others[1].mac, Mac(6));
    // Nothing to act on: no device on a shared channel, every link as its access point says.
    EXPECT_TRUE(map.findings.empty()) << ::testing::PrintToString(Codes(map));
}

TEST(LinkMap, Findings) {
    struct Case {
        const char* what;
        std::vector<Dev> devs;
        // Left empty, a case expects no findings and checks no MACs or text.
        std::vector<std::string> codes = {};
        std::vector<std::string> firstMacs = {};  // of the first finding
        std::string firstText = {};
    };
    // A link to a station gives not-an-access-point, and a link to an unseen network has no record
    // to compare against. In the last case, device 3 links to 1 with channel 44 and SSID "x" while
    // 1 has 36 and "net", 1 is offline, and 1 and 2 share 36, which gives four findings.
    const Case cases[] = {
        {"two access points on one channel and band",
         {{.n = 1, .channel = 36}, {.n = 2, .mode = 5, .channel = 36}, {.n = 3, .channel = 40}},
         {"co-channel"},
         {Mac(1), Mac(2)},
         "Access points 02:00:00:00:00:01, 02:00:00:00:00:02 share channel 36 (5 GHz): possible "
         "co-channel interference"},
        {"automatic channels are not shared ones", {{.n = 1, .channel = 0}, {.n = 2, .channel = 0}}},
        {"the same number on the other band",
         {{.n = 1, .channel = 6, .rf = 0}, {.n = 2, .channel = 6, .rf = 1}}},
        {"a station's link channel is stale",
         {{.n = 1, .channel = 36}, {.n = 2, .mode = 2, .link_to = 1, .link_channel = 40}},
         {"stale-channel"},
         {Mac(2), Mac(1)},
         "02:00:00:00:00:02 links on channel 40 but its access point 02:00:00:00:00:01 is on "
         "channel 36: the link will drop after the next reboot"},
        {"an automatic access point channel is no stale one",
         {{.n = 1, .channel = 0}, {.n = 2, .mode = 2, .link_to = 1, .link_channel = 40}}},
        {"a station's link SSID is stale",
         {{.n = 1, .ssid = "new"}, {.n = 2, .mode = 2, .link_to = 1, .link_ssid = "old"}},
         {"stale-ssid"},
         {Mac(2), Mac(1)},
         "02:00:00:00:00:02 links to SSID \"old\" but its access point 02:00:00:00:00:01 has "
         "SSID \"new\": the link will drop after the next reboot"},
        {"SSIDs differ in case", {{.n = 1, .ssid = "Net"}, {.n = 2, .mode = 2, .link_to = 1,
                                                           .link_ssid = "net"}},
         {"stale-ssid"}},
        {"the access point is offline",
         {{.n = 1, .status = 0}, {.n = 2, .mode = 2, .link_to = 1}},
         {"ap-offline"},
         {Mac(2), Mac(1)},
         "02:00:00:00:00:02 links to access point 02:00:00:00:00:01, which is offline"},
        {"the network belongs to a station",
         {{.n = 1, .mode = 2}, {.n = 2, .mode = 2, .link_to = 1}},
         {"not-an-access-point"},
         {Mac(2), Mac(1)}},
        {"an unseen access point has no findings",
         {{.n = 2, .mode = 2, .link_to = 9, .link_channel = 40}}},
        {"everything at once, in address order, co-channel last",
         {{.n = 1, .channel = 36, .status = 0},
          {.n = 2, .channel = 36},
          {.n = 3, .mode = 2, .link_to = 1, .link_channel = 44, .link_ssid = "x"}},
         {"stale-channel", "stale-ssid", "ap-offline", "co-channel"}},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case's description.
        SCOPED_TRACE(c.what);
        const LinkMap map = BuildLinkMap(Records(c.devs));
        EXPECT_EQ(Codes(map), c.codes);
        // Link findings list the station first and its access point second; co-channel lists the
        // access points in address order.
        if (!c.firstMacs.empty()) {
            EXPECT_EQ(map.findings.at(0).macs, c.firstMacs);
        }
        if (!c.firstText.empty()) {
            EXPECT_EQ(FindingText(map.findings.at(0)), c.firstText);
        }
    }
}

// Access points 1 and 2 share channel 36, so both cells carry CoChannel. Station 3 links to 2 on
// channel 40 and is marked StaleChannel, while station 4 takes 2's channel and has no finding.
TEST(LinkMap, FindingsMarkTheirLinkAndAccessPoints) {
    const LinkMap map = BuildLinkMap(Records({{.n = 1, .channel = 36},
                                              {.n = 2, .channel = 36},
                                              {.n = 3, .mode = 2, .link_to = 2, .link_channel = 40},
                                              {.n = 4, .mode = 2, .link_to = 2}}));
    ASSERT_EQ(map.cells.size(), 2u);
    // cells[0] is device 1 and cells[1] is device 2, whose stations are 3 and then 4.
    EXPECT_EQ(map.cells[0].findings, std::vector{FindingCode::CoChannel});
    EXPECT_EQ(map.cells[1].findings, std::vector{FindingCode::CoChannel});
    ASSERT_EQ(map.cells[1].stations.size(), 2u);
    EXPECT_EQ(map.cells[1].stations[0].findings, std::vector{FindingCode::StaleChannel});
    EXPECT_TRUE(map.cells[1].stations[1].findings.empty());
}

TEST(LinkMap, TranslatedFindingKeepsItsValues) {
    // The third list holds the values put into the text. The translator swaps the ApOffline source
    // for a format with two places and returns every other text unchanged.
    const Finding f{FindingCode::ApOffline, {"a", "b"}, {"a", "b"}};
    const Translator tr = [](const std::string& s) {
        return s == FindingSource(FindingCode::ApOffline) ? std::string("%s -> %s offline") : s;
    };
    EXPECT_EQ(FindingText(f, tr), "a -> b offline");
    // A text with fewer places than values leaves the rest out rather than reading past them.
    const Finding shortArgs{FindingCode::StaleChannel, {}, {"x"}};
    // "x" fills only the first place; the first 20 characters end at the '%' of the next place,
    // which stays unfilled.
    EXPECT_EQ(FindingText(shortArgs).substr(0, 20), "x links on channel %");
}

TEST(LinkMap, TheStoreGivesTheLinkFieldsItsOtherQueriesLeaveOut) {
    // An in-memory database, so each run starts empty.
    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    for (const ap_info_stu& r : Records({{.n = 1, .ssid = "north"},
                                         {.n = 2, .mode = 2, .link_to = 1, .link_channel = 40}}))
        ASSERT_TRUE(store.UpdateApInfo(r));
    ap_info_stu plain{};
    // The return value is not checked; only the zero bridge_channel matters here.
    store.GetApInfo(Mac(2), plain);
    EXPECT_EQ(plain.bridge_channel, 0);  // the record queries never carry them

    std::vector<ap_info_stu> list;
    // GetApLinkList returns the link fields that the record query leaves out; device 2 comes
    // second in the list.
    ASSERT_TRUE(store.GetApLinkList(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::string(list[1].mac), Mac(2));
    EXPECT_EQ(list[1].bridge_work_mode, 2);
    EXPECT_EQ(list[1].bridge_channel, 40);
    // "north" came from device 1's SSID through Records, not from the station's own "net".
    EXPECT_EQ(std::string(list[1].bridge_ssid, list[1].bridge_ssid_len), "north");
    EXPECT_EQ(list[1].bridge_mac[0], 0x06);
    EXPECT_EQ(list[1].bridge_mac[5], 1);
    EXPECT_EQ(list[1].ap_status, 1);
    EXPECT_EQ(std::string(list[1].ap_name, list[1].ap_name_len), "dev2");

    // The list goes straight into the map, giving one cell for device 1 that holds station 2,
    // flagged because it links on 40 while 1 is on 36.
    const LinkMap map = BuildLinkMap(list);
    ASSERT_EQ(map.cells.size(), 1u);
    ASSERT_EQ(map.cells[0].stations.size(), 1u);
    EXPECT_EQ(Codes(map), std::vector<std::string>{"stale-channel"});
}

}  // namespace
