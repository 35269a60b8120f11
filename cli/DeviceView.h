#pragma once
// How merrowin-cli shows devices: the list columns of the Status page as texts, and the three
// output formats (an aligned table, JSON, CSV) plus the one-line events of `watch`. The rows,
// JSON and CSV are the window's Export too (actions/DeviceListExport.h).
//
// Names and SSIDs come from devices and are data: JSON and CSV carry them exactly (escaped as
// each format requires), the table replaces control characters so a device cannot drive the
// operator's terminal.

#include <string>
#include <string_view>
#include <vector>

#include "actions/DeviceListExport.h"
#include "cli/CliOptions.h"
#include "common/ValueTables.h"
#include "protocol/wire.h"

std::string JsonString(std::string_view text);  // quoted and escaped; ill-formed UTF-8 -> U+FFFD
// Terminal columns the text takes (East Asian wide characters two).
std::size_t DisplayWidth(std::string_view text);

std::string FormatDeviceTable(const std::vector<DeviceRow>& rows);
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
