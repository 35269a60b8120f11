#pragma once
// How merrowin-cli shows devices: the list columns of the Status page as texts, and the three
// output formats (an aligned table, JSON, CSV) plus the one-line events of `watch`.
//
// Names and SSIDs come from devices and are data: JSON and CSV carry them exactly (escaped as
// each format requires), the table replaces control characters so a device cannot drive the
// operator's terminal.

#include <string>
#include <string_view>
#include <vector>

#include "cli/CliOptions.h"
#include "common/ValueTables.h"
#include "protocol/wire.h"

// One device as the lists show it: the texts, and the codes and numbers behind them.
struct DeviceRow {
    std::string name, type, ip, mac, mode, ssid, channel, security, power, version,
        transparent_bridge, tdma, uptime, status;
    bool pending = false;
    // False for a pending record whose discovery answer carried no SSID: mode, channel,
    // security, power, switches and uptime are unknown (JSON null).
    bool has_report = true;
    bool has_power = true;  // a pending record carries no power or security
    int type_code = 0, status_code = 0, mode_code = 0, security_code = 0, channel_code = 0,
        power_dbm = 0;
    int transparent_code = -1, tdma_code = -1;  // -1: the device has no such switch (N/A)
    std::uint32_t uptime_seconds = 0;
};

// The CSV header in column order, "pending" last.
const std::vector<std::string_view>& DeviceRowKeys();

// A stored record, or a pending one (ap_status 10): a pending device's name, mode, SSID,
// channel, bridge, TDMA and uptime are shown only when its discovery answer carried an SSID,
// as the Status page does, and its status reads "Pending".
// Display texts go through `tr`: the chosen language for the table, EnglishTranslator() for
// machine output (none in tests).
DeviceRow MakeDeviceRow(const ap_info_stu& record, const Translator& tr = {});

std::string JsonString(std::string_view text);  // quoted and escaped; ill-formed UTF-8 -> U+FFFD
// Control characters (and ill-formed UTF-8) replaced by '?' for a terminal.
std::string TerminalText(std::string_view text);
// Terminal columns the text takes (East Asian wide characters two).
std::size_t DisplayWidth(std::string_view text);

std::string FormatDeviceTable(const std::vector<DeviceRow>& rows);
// An array, one object per line: each text with its code or number beside it, for example
// "status":"Online","status_code":1, "channel":0,"channel_text":"Auto".
std::string FormatDeviceJson(const std::vector<DeviceRow>& rows);
std::string FormatDeviceCsv(const std::vector<DeviceRow>& rows);  // header row first
std::string FormatDevices(const std::vector<DeviceRow>& rows, CliFormat format);

// ---- watch ----
enum class DeviceEventKind { Stored, Status, Address, Name, Version, Gone };

struct DeviceEvent {
    DeviceEventKind kind;
    DeviceRow row;  // the device as it is now (as it was last seen, for Gone)
    DeviceRow old;  // the device as it was before (Status, Address, Name, Version)
};

// Events between two listings of the store, keyed by MAC: new devices (in the order of `now`);
// per device a status, address, name and version change in that order; then devices no longer
// there (in the order of `before`).
std::vector<DeviceEvent> DiffDevices(const std::vector<DeviceRow>& before,
                                     const std::vector<DeviceRow>& now);

// One line without its line feed; `time` (an ISO 8601 time stamp) is put in front.
std::string FormatEvent(const DeviceEvent& event, CliFormat format, std::string_view time);
