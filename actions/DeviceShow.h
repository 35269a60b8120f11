#pragma once
// One device's whole configuration for people and scripts (`merrowin-cli show`), and the way
// back: the settings a saved description copies to other devices (`merrowin-cli apply`).
//
// Numbers are numbers; every code comes with its English text. Keys and RADIUS secrets are
// left out unless asked for.

#include <string>

#include "actions/ConfigEdit.h"
#include "protocol/wire.h"

// A JSON object (one line per field, indented).
std::string DeviceConfigJson(const ap_info_stu& record, bool show_keys);
// "field: value" lines grouped by section.
std::string DeviceConfigTable(const ap_info_stu& record, bool show_keys);

struct SettingsFromFile {
    bool ok = false;
    std::string error;  // why the text is no usable description
    ConfigSettings settings;
};
// The radio, security, VLAN and scheduled-reboot settings of a description made by
// DeviceConfigJson; never the address, name or identity. Security modes with keys need the keys
// in the description.
SettingsFromFile SettingsFromJson(const std::string& json_text);
