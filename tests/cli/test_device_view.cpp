// How merrowin-cli shows devices: the list texts of a record, and JSON, CSV and table output of
// texts that come from devices (quotes, separators, control characters, Chinese, broken UTF-8).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/DeviceView.h"
#include "common/ValueTables.h"

namespace {

// Copies the bytes without a terminator and stores their count in the length byte, as a device
// record carries its texts. The caller keeps the text within the field and under 256 bytes, since
// the count is cast to uint8_t.
void SetText(char* field, uint8_t& len, const std::string& text) {
    std::memcpy(field, text.data(), text.size());
    len = static_cast<uint8_t>(text.size());
}

// Builds one stored record whose values the tests below read back. 90061 seconds of uptime is
// 86400 + 3600 + 60 + 1, shown as "1 1:1:1"; channel 0 shows as "Auto", secure_mode 3 as
// "WPA2_PSK" and work_mode 1 as "AP".
ap_info_stu Record(const std::string& mac, int type, int status) {
    ap_info_stu r{};
    // Copies the terminating zero too, so the MAC text must be shorter than the field.
    std::memcpy(r.mac, mac.c_str(), mac.size() + 1);
    r.ap_type = static_cast<uint16_t>(type);
    r.ap_status = status;
    r.work_mode = 1;
    r.up_time = 90061;
    // Bytes are kept in text order, so the row reads 198.51.100.3.
    const uint8_t ip[4] = {198, 51, 100, 3};
    std::memcpy(r.ip, ip, 4);
    SetText(r.ap_name, r.ap_name_len, "Roof");
    SetText(r.ssid, r.ssid_len, "link-1");
    SetText(r.version, r.version_len, "V2.3.0");
    r.channel = 0;
    r.secure_mode = 3;
    r.tx_power = 27;
    r.bridge_transparent = 1;
    r.tdmaEn = 0;
    return r;
}

TEST(DeviceView, StoredRecordGivesTheListTexts) {
    // Status 1 maps to "Online" and the row is not pending. Without a translator the display texts
    // are the lookup keys themselves, such as "On2" and "Off2".
    const DeviceRow row = MakeDeviceRow(Record("02:4d:57:00:00:01", 6, 1));
    EXPECT_EQ("Roof", row.name);
    EXPECT_EQ(GetApTypeText(6), row.type);
    EXPECT_EQ("198.51.100.3", row.ip);
    EXPECT_EQ("02:4d:57:00:00:01", row.mac);
    EXPECT_EQ("AP", row.mode);
    EXPECT_EQ("link-1", row.ssid);
    EXPECT_EQ("Auto", row.channel);
    EXPECT_EQ("WPA2_PSK", row.security);
    EXPECT_EQ("27", row.power);
    EXPECT_EQ("V2.3.0", row.version);
    EXPECT_EQ("On2", row.transparent_bridge);
    EXPECT_EQ("Off2", row.tdma);  // type 6 is a TDMA type
    EXPECT_EQ("1 1:1:1", row.uptime);
    EXPECT_EQ("Online", row.status);
    EXPECT_FALSE(row.pending);
}

TEST(DeviceView, DisplayTextsGoThroughTheLanguageLookup) {
    // Maps program texts to displayed ones and returns any unknown key unchanged, so only the
    // three listed keys change.
    const Translator lookup = [](const std::string& key) {
        static const std::map<std::string, std::string> lng = {
            {"On2", "On"}, {"Off2", "Off"}, {"Online", "Up"}};
        const auto it = lng.find(key);
        return it == lng.end() ? key : it->second;
    };
    const DeviceRow row = MakeDeviceRow(Record("02:4d:57:00:00:01", 6, 1), lookup);
    EXPECT_EQ("On", row.transparent_bridge);
    EXPECT_EQ("Off", row.tdma);
    EXPECT_EQ("Up", row.status);
    EXPECT_EQ("Roof", row.name);  // device texts are never looked up
}

TEST(DeviceView, PendingRecordWithoutSsidShowsOnlyWhatDiscoveryTold) {
    // Status 10 with an empty SSID gives a pending row that keeps only address, version and type.
    ap_info_stu r = Record("02:4d:57:00:00:02", 4, 10);
    r.ssid_len = 0;
    const DeviceRow row = MakeDeviceRow(r);
    EXPECT_TRUE(row.pending);
    EXPECT_EQ("Pending", row.status);
    EXPECT_EQ("198.51.100.3", row.ip);
    EXPECT_EQ("V2.3.0", row.version);
    EXPECT_EQ(GetApTypeText(4), row.type);
    EXPECT_EQ("", row.name);
    EXPECT_EQ("", row.mode);
    EXPECT_EQ("", row.channel);
    EXPECT_EQ("", row.uptime);
    EXPECT_EQ("", row.transparent_bridge);

    // The name comes back while the status stays 10, so the blanked fields follow the empty SSID.
    r.ssid_len = 6;
    EXPECT_EQ("Roof", MakeDeviceRow(r).name);
}

TEST(DeviceView, TextFieldsStopAtTheirLengthByteAndTheirWidth) {
    ap_info_stu r = Record("02:4d:57:00:00:03", 1, 1);
    // Fills the whole field with no zero byte, so the reader must stop by length or width.
    std::memset(r.ap_name, 'x', sizeof r.ap_name);
    r.ap_name_len = 200;  // a device claiming more than the field holds
    // A length byte of 200 is clamped to 32 bytes.
    EXPECT_EQ(std::string(32, 'x'), MakeDeviceRow(r).name);
    r.ap_name_len = 3;
    // A shorter length wins, so the set bytes after it are ignored.
    EXPECT_EQ("xxx", MakeDeviceRow(r).name);
}

// One device text and its expected JSON literal, CSV field and terminal text.
struct Escape {
    std::string in;
    std::string json;
    std::string csv;
    std::string terminal;
};

class DeviceTextEscaping : public ::testing::TestWithParam<Escape> {};

// Every input runs through all three encoders, so each row pins one text in each format.
TEST_P(DeviceTextEscaping, EachFormat) {
    const Escape& e = GetParam();
    EXPECT_EQ(e.json, JsonString(e.in));
    EXPECT_EQ(e.csv, CsvField(e.in));
    EXPECT_EQ(e.terminal, TerminalText(e.in));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DeviceTextEscaping,
    ::testing::Values(
        Escape{"plain", "\"plain\"", "plain", "plain"},
        Escape{"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        Escape{"a,b", "\"a,b\"", "\"a,b\"", "a,b"},
        Escape{"back\\slash", "\"back\\\\slash\"", "back\\slash", "back\\slash"},
        Escape{"two\nlines\r", "\"two\\nlines\\r\"", "two?lines?", "two?lines?"},
        Escape{"\x1b[2Jx\x01\x7f", "\"\\u001b[2Jx\\u0001\\u007f\"", "?[2Jx??", "?[2Jx??"},
        // C1 controls (U+0080 to U+009F; U+009B starts a terminal command) are escaped in JSON.
        Escape{"a\xc2\x9b" "2J\xc2\x9d", "\"a\\u009b2J\\u009d\"", "a?2J?", "a?2J?"},
        Escape{"\xe5\xa4\xa9\xe7\xba\xbf tab\t", "\"\xe5\xa4\xa9\xe7\xba\xbf tab\\t\"",
               "\xe5\xa4\xa9\xe7\xba\xbf tab?", "\xe5\xa4\xa9\xe7\xba\xbf tab?"},
        // Broken UTF-8 never reaches JSON or a terminal as it is: each ill-formed run (the
        // stray byte, the cut-off sequence) becomes one U+FFFD, as everywhere in the program.
        Escape{"ab\xff\xe5\xa4", "\"ab\xef\xbf\xbd\xef\xbf\xbd\"", "ab\xef\xbf\xbd\xef\xbf\xbd",
               "ab\xef\xbf\xbd\xef\xbf\xbd"},
        // A spreadsheet evaluates a field that starts a formula; the apostrophe inside the
        // quotes makes it text. Only the first character counts.
        Escape{"=HYPERLINK(\"x\")", "\"=HYPERLINK(\\\"x\\\")\"", "\"'=HYPERLINK(\"\"x\"\")\"",
               "=HYPERLINK(\"x\")"},
        Escape{"+1", "\"+1\"", "\"'+1\"", "+1"}, Escape{"-2+3", "\"-2+3\"", "\"'-2+3\"", "-2+3"},
        Escape{"@SUM(A1)", "\"@SUM(A1)\"", "\"'@SUM(A1)\"", "@SUM(A1)"},
        Escape{"\tx", "\"\\tx\"", "?x", "?x"}, Escape{"\rx", "\"\\rx\"", "?x", "?x"},
        Escape{"a=b-c", "\"a=b-c\"", "a=b-c", "a=b-c"}, Escape{"", "\"\"", "", ""}));

TEST(DeviceView, JsonArrayHasStableKeysAndOneObjectPerDevice) {
    // Quotes in the name check that escaping also holds inside a full object.
    ap_info_stu r = Record("02:4d:57:00:00:01", 6, 1);
    SetText(r.ap_name, r.ap_name_len, "Roof \"A\"");
    // Each text field sits beside its numeric code in a fixed key order. The array holds one
    // object per line and ends with a newline.
    const std::string json = FormatDeviceJson({MakeDeviceRow(r)});
    EXPECT_EQ(
        "[\n  {\"name\":\"Roof \\\"A\\\"\",\"type\":\"" + GetApTypeText(6) +
            "\",\"type_code\":6,\"ip\":\"198.51.100.3\",\"mac\":\"02:4d:57:00:00:01\","
            "\"mode\":\"AP\",\"mode_code\":1,\"ssid\":\"link-1\",\"channel\":0,"
            "\"channel_text\":\"Auto\",\"security\":\"WPA2_PSK\",\"security_code\":3,\"power\":27,"
            "\"version\":\"V2.3.0\",\"transparent_bridge\":\"On2\",\"transparent_bridge_code\":1,"
            "\"tdma\":\"Off2\",\"tdma_code\":0,\"uptime\":\"1 1:1:1\",\"uptime_seconds\":90061,"
            "\"status\":\"Online\",\"status_code\":1,\"pending\":false}\n]\n",
        json);
    // An empty list still gives a valid array.
    EXPECT_EQ("[]\n", FormatDeviceJson({}));
}

TEST(DeviceView, CsvHasAHeaderAndQuotesDeviceTexts) {
    ap_info_stu r = Record("02:4d:57:00:00:01", 6, 1);
    // The comma forces only this field into quotes.
    SetText(r.ap_name, r.ap_name_len, "Roof, east");
    const std::string csv = FormatDeviceCsv({MakeDeviceRow(r)});
    // CRLF line ends. The columns carry none of the numeric codes that JSON adds.
    const std::string header =
        "name,type,ip,mac,mode,ssid,channel,security,power,version,transparent_bridge,tdma,"
        "uptime,status,pending\r\n";
    // The header must start the output, so the remainder must be exactly one data row.
    ASSERT_EQ(0u, csv.find(header));
    // pending is written as "no". The type text is expected unquoted, so GetApTypeText(6) must
    // hold no comma, quote or formula start.
    EXPECT_EQ("\"Roof, east\"," + GetApTypeText(6) +
                  ",198.51.100.3,02:4d:57:00:00:01,AP,link-1,Auto,WPA2_PSK,27,V2.3.0,On2,Off2,"
                  "1 1:1:1,Online,no\r\n",
              csv.substr(header.size()));
}

TEST(DeviceView, TableAlignsWideCharactersAndKeepsControlsOut) {
    ap_info_stu a = Record("02:4d:57:00:00:01", 6, 1);
    ap_info_stu b = Record("02:4d:57:00:00:02", 6, 1);
    SetText(a.ap_name, a.ap_name_len, "\xe5\xa4\xa9\xe7\xba\xbf");  // two wide characters
    // The ESC byte must become '?', leaving seven one-column characters.
    SetText(b.ap_name, b.ap_name_len, "ab\x1b[31m");
    const std::string table = FormatDeviceTable({MakeDeviceRow(a), MakeDeviceRow(b)});
    EXPECT_EQ(std::string::npos, table.find('\x1b'));
    // The Type column starts at the same terminal column on both rows: 4 columns of name in
    // the first (6 bytes), 7 in the second, padded to the widest ("Location", 8) plus 2.
    const auto lines_start = table.find('\n') + 1;
    const std::string first =
        table.substr(lines_start, table.find('\n', lines_start) - lines_start);
    const auto second_start = table.find('\n', lines_start) + 1;
    const std::string second =
        table.substr(second_start, table.find('\n', second_start) - second_start);
    // Four columns of name plus six spaces reach column 10; the second row reaches it with seven
    // columns plus three spaces.
    EXPECT_EQ(0u, first.find("\xe5\xa4\xa9\xe7\xba\xbf      " + GetApTypeText(6)));
    EXPECT_EQ(0u, second.find("ab?[31m   " + GetApTypeText(6)));
}

// Rows are matched by MAC. b and b_restarting share one, a vanishes and c is new.
TEST(DeviceView, DiffFindsStoredStatusAndGone) {
    const DeviceRow a = MakeDeviceRow(Record("02:4d:57:00:00:01", 6, 1));
    const DeviceRow b = MakeDeviceRow(Record("02:4d:57:00:00:02", 6, 1));
    // Status 4 shows as "Restarting".
    DeviceRow b_restarting = MakeDeviceRow(Record("02:4d:57:00:00:02", 6, 4));
    const DeviceRow c = MakeDeviceRow(Record("02:4d:57:00:00:03", 6, 1));

    // Here the events come out as the status change, the new device, then the vanished one; the
    // indexes below rely on that order.
    const auto events = DiffDevices({a, b}, {b_restarting, c});
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(DeviceEventKind::Status, events[0].kind);
    EXPECT_EQ("02:4d:57:00:00:02", events[0].row.mac);
    EXPECT_EQ("Online", events[0].old.status);
    EXPECT_EQ("Restarting", events[0].row.status);
    EXPECT_EQ(DeviceEventKind::Stored, events[1].kind);
    EXPECT_EQ("02:4d:57:00:00:03", events[1].row.mac);
    EXPECT_EQ(DeviceEventKind::Gone, events[2].kind);
    EXPECT_EQ("02:4d:57:00:00:01", events[2].row.mac);

    // Identical lists give no event.
    EXPECT_TRUE(DiffDevices({a, b}, {a, b}).empty());

    // The caller supplies the timestamp text, so output is checked without reading the clock.
    const std::string time = "2024-01-31T15:30:02.045+08:00";
    const std::string line = FormatEvent(events[0], CliFormat::Json, time);
    // A status event carries the old status text and code before the full device object.
    EXPECT_EQ(0u, line.find("{\"time\":\"" + time +
                            "\",\"event\":\"status\","
                            "\"old_status\":\"Online\",\"old_status_code\":1,"
                            "\"device\":{\"name\":\"Roof\""))
        << line;
    // A JSON event holds no newline, so each event is exactly one output line.
    EXPECT_EQ(std::string::npos, line.find('\n'));
    // Table events join time, kind, MAC, address, name and status with two spaces. A gone event
    // shows the last known row.
    EXPECT_EQ(time + "  gone  02:4d:57:00:00:01  198.51.100.3  Roof  Online",
              FormatEvent(events[2], CliFormat::Table, time));
}

TEST(DeviceView, DiffReportsAddressNameAndVersionChangesEachOnce) {
    const DeviceRow before = MakeDeviceRow(Record("02:4d:57:00:00:01", 6, 1));
    ap_info_stu r = Record("02:4d:57:00:00:01", 6, 1);
    r.ip[3] = 9;
    SetText(r.ap_name, r.ap_name_len, "Mast");
    SetText(r.version, r.version_len, "V2.4.0");
    // Three fields change at once and each gives its own event, in the order address, name,
    // version.
    const auto events = DiffDevices({before}, {MakeDeviceRow(r)});
    ASSERT_EQ(3u, events.size());
    const std::string t = "2024-01-31T15:30:02.000+00:00";
    // Shows the new row's address and name, then old and new address joined by " -> ".
    EXPECT_EQ(t + "  address  02:4d:57:00:00:01  198.51.100.9  Mast  198.51.100.3 -> 198.51.100.9",
              FormatEvent(events[0], CliFormat::Table, t));
    EXPECT_NE(std::string::npos, FormatEvent(events[1], CliFormat::Json, t)
                                     .find("\"event\":\"name\",\"old_name\":\"Roof\""));
    EXPECT_NE(std::string::npos, FormatEvent(events[2], CliFormat::Json, t)
                                     .find("\"event\":\"version\",\"old_version\":\"V2.3.0\""));
    // The same row twice, or a text change of the status alone, is no event.
    EXPECT_TRUE(DiffDevices({before}, {before}).empty());
}

// IsoTimestamp formats in the zone named by TZ. The test therefore sets TZ per case and restores
// it afterwards.
TEST(CliOutput, IsoTimestampHasMillisecondsAndTheUtcOffset) {
    using namespace std::chrono;
    // The instant is 15:30:02.045 UTC. Each zone below changes only the clock reading and the
    // offset.
    const sys_time<milliseconds> when = sys_days{2024y / 1 / 31} + 15h + 30min + 2s + 45ms;
    // POSIX TZ signs run opposite to ISO offsets. "CST-8" is +08:00, giving 23:30; "NST+3:30" is
    // -03:30, giving 12:00.
    const struct Zone {
        const char* tz;
        const char* text;
    } zones[] = {{"UTC0", "2024-01-31T15:30:02.045+00:00"},
                 {"CST-8", "2024-01-31T23:30:02.045+08:00"},
                 {"NST+3:30", "2024-01-31T12:00:02.045-03:30"}};
    // setenv may invalidate getenv's pointer, so its text is copied into keep first.
    const char* saved = std::getenv("TZ");
    const std::string keep = saved ? saved : "";
    for (const auto& z : zones) {
        setenv("TZ", z.tz, 1);
        // tzset makes the C library reread TZ; without it the conversion could keep the previous
        // zone.
        tzset();
        EXPECT_EQ(z.text, IsoTimestamp(when)) << z.tz;
    }
    // Restores or removes TZ so later tests see the zone they started with.
    if (saved) {
        setenv("TZ", keep.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
