#pragma once
// Changing a device's configuration by named settings instead of controls: the command line's
// set-wireless, set-vlan and set-reboot-schedule options, and the settings `apply` copies from a
// saved device. The settings are laid over the pages as they open on the device (so everything
// not named keeps the device's value) and then go through the same Save as the dialog.
//
// The dialog can only offer what the channel plan and the device's work mode allow; here the
// same limits are checks: a choice the plan does not offer, or a control the work mode fixes,
// is refused with what would be allowed.

#include <string>
#include <utility>
#include <vector>

#include "actions/DeviceConfig.h"

// Option name (with its dashes) and value. The command line's --on/--off of set-vlan arrive as
// --vlan on|off, set-reboot-schedule's --off as --reboot-schedule off.
using ConfigSetting = std::pair<std::string, std::string>;
using ConfigSettings = std::vector<ConfigSetting>;

struct EditResult {
    CheckResult check;   // message: an English source text (a lookup key)
    std::string detail;  // what was refused and what is allowed; never a key's value
    explicit operator bool() const { return check.ok; }
};

// Option names each command takes.
bool IsWirelessSetting(const std::string& option);
bool IsVlanSetting(const std::string& option);
bool IsRebootSetting(const std::string& option);

// Lays the settings over `in` (filled from `record`), then checks the radio choices against
// the channel plan and the work mode.
EditResult EditConfigInputs(const ap_info_stu& record, const ConfigSettings& settings,
                            ConfigInputs& in);

// True when a configuration report (`reported`) shows every change `pending` sent.
bool ConfigShownBy(const PendingConfig& pending, const ap_info_stu& reported);

// Texts of the choices, as the options take them.
std::string NetworkModeName(int rf_type, int ap_type, int code);
std::string SecurityOptionName(int secure_mode);
