#pragma once
// A device list as other programs read it: one row of texts, with the codes and numbers behind
// them, per device, written as JSON or CSV. merrowin-cli's device lists and the window's Export
// write exactly this, so a file saved from the window reads like the command line's output.
//
// Names and SSIDs come from devices and are data: JSON and CSV carry them exactly (escaped as
// each format requires). No control character (C0 or C1) from a device reaches whoever looks
// at the output: CSV shows each as '?', JSON escapes them (\u001b, \u009b). CSV fields that
// begin with = + - @ get a leading apostrophe inside a quoted field, so a spreadsheet shows them
// as text and never evaluates them.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/ValueTables.h"
#include "protocol/wire.h"

using ExportJson = nlohmann::ordered_json;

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
// The row's fourteen texts in column order (name .. status).
std::vector<const std::string*> DeviceRowTexts(const DeviceRow& row);

// A stored record, or a pending one (ap_status 10): a pending device's name, mode, SSID,
// channel, bridge, TDMA and uptime are shown only when its discovery answer carried an SSID,
// as the Status page does, and its status reads "Pending".
// Display texts go through `tr`: the chosen language for a table, EnglishTranslator() for
// machine output (none in tests).
DeviceRow MakeDeviceRow(const ap_info_stu& record, const Translator& tr = {});

// One device's JSON object: each text with its code or number beside it, for example
// "status":"Online","status_code":1, "channel":0,"channel_text":"Auto".
ExportJson DeviceRowJson(const DeviceRow& row);

// One line of JSON; ill-formed UTF-8 in device texts becomes U+FFFD, C1 controls are escaped.
std::string JsonLine(const ExportJson& value);
// Control characters (and ill-formed UTF-8) replaced by '?' for a terminal.
std::string TerminalText(std::string_view text);
// One CSV field: control characters as '?' and ill-formed UTF-8 as U+FFFD, quoted when it holds
// , or ", or when it is a formula lead-in (then with the apostrophe in front).
std::string CsvField(std::string_view text);
// Fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// An array, one object per line.
std::string FormatDeviceJson(const std::vector<DeviceRow>& rows);
std::string FormatDeviceCsv(const std::vector<DeviceRow>& rows);  // header row first

enum class DeviceListFormat { Csv, Json };
// Records as machine output: English texts, whatever the chosen language.
std::string ExportDeviceList(const std::vector<ap_info_stu>& records, DeviceListFormat format);
