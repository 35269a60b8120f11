#pragma once
// How every merrowin-cli command writes what it has to say. A new command follows these by
// calling the helpers below and never formats on its own:
//
//  * Options: ParseCliArgs (CliOptions.h) takes "--name value" and "--name=value"; "--" ends the
//    options; a usage error names the option and exits 2 (kCliExitBadInput). --format takes
//    table|json (and csv where a list is printed). --help and --version work everywhere.
//  * Machine output (json, csv) never depends on the locale: value texts are the English texts,
//    and JSON carries the numeric code beside each ("status":"Online","status_code":1). Numbers
//    are JSON numbers. Time stamps are ISO 8601 with milliseconds and the UTC offset.
//  * The table and every message (standard error) follow the chosen language: CliMessage.
//  * Actions print one DeviceResult per named device through FormatResults; the exit code is
//    0 when every device is done, 1 when one is missing or did not answer, 2 for refused
//    input, 3 when the tool cannot start, 130 when interrupted.
//  * CSV fields that begin with = + - @ get a leading apostrophe inside a quoted field, so a
//    spreadsheet shows them as text and never evaluates them.
//  * No control character (C0 or C1) from a device reaches a terminal: the table, the watch
//    lines and CSV show each as '?', JSON escapes them (\u001b, \u009b).

#include <chrono>
#include <initializer_list>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "actions/DeviceListExport.h"
#include "cli/CliOptions.h"

using CliJson = ExportJson;

// "2026-12-12T16:35:08.123+00:00" in the machine's time zone.
std::string IsoTimestamp(std::chrono::system_clock::time_point when);

// A message in the chosen language: `source` (English) looked up, then each "%s" replaced by
// the next argument in order.
std::string CliMessage(std::string_view source, std::initializer_list<std::string_view> args = {});

// Standard error as every command writes to it: each line that does not already begin with the
// tool's name, and is not indented as the continuation of the line above, gets "merrowin-cli: "
// in front, so a message read in a script's log says whose it
// is. Lines are passed on whole (a partial line waits for its end, or for the destructor).
class CliErrorStream : public std::ostream {
  public:
    explicit CliErrorStream(std::ostream& to);
    ~CliErrorStream() override;

  private:
    class Buffer : public std::streambuf {
      public:
        explicit Buffer(std::ostream& to) : to_(to) {}
        void Flush();

      protected:
        int_type overflow(int_type c) override;
        int sync() override;

      private:
        std::ostream& to_;
        std::string line_;
    };
    Buffer buffer_;
};

// A message about one device: "MAC: text" (the text alone for an empty MAC).
std::string DeviceMessage(std::string_view mac, std::string_view text);

// An action's outcome for one named device.
enum class ResultKind {
    Done,
    Unchanged,
    NotFound,
    NoAnswer,
    Failed,
    Skipped,
    Interrupted,
    WouldChange,  // --dry-run: checked, not sent
};
struct DeviceResult {
    std::string mac;
    std::string ip;  // empty when the device was not found
    ResultKind kind = ResultKind::Done;
    std::string detail;  // English, e.g. "Restarting", "ip 192.0.2.7", "changed: channel"
    std::string shown;   // the detail in the chosen language for the table; empty: as detail
};
// "done", "unchanged", "not found", "no answer", "failed" (the device refused), "skipped",
// "interrupted", "would change".
std::string_view ResultName(ResultKind kind);
// Table: "MAC  IP  detail" per device, the texts in the chosen language. JSON: an array of
// {"mac","ip","result","detail"} (ip null when not found). CSV: header mac,ip,result,detail.
std::string FormatResults(const std::vector<DeviceResult>& results, CliFormat format);
// --dry-run: what a device would get, nothing sent.
DeviceResult WouldChangeResult(std::string mac, std::string ip, const std::string& what);
