#pragma once
// Named settings (the command line's set-wireless, set-vlan and set-reboot-schedule options,
// and the settings `apply` copies from a saved device) turned into calls on the settings
// models. The pages open exactly as the device reported them; each setting goes through the
// model's own setter, so the choices offered, the locks and the dependent lists are the
// window's. What is not named keeps the device's value, and a Save that would still change a
// field nobody named is refused with the field, its value and the choices.

#include <string>
#include <utility>
#include <vector>

#include "actions/DeviceConfig.h"

// Option name (with its dashes) and value. The command line's --on/--off of set-vlan arrive as
// --vlan on|off, set-reboot-schedule's --off as --reboot-schedule off.
using ConfigSetting = std::pair<std::string, std::string>;
using ConfigSettings = std::vector<ConfigSetting>;

struct EditResult {
    CheckResult check;                 // message: an English source text (a lookup key)
    std::string detail;                // what was refused and what is allowed; never a key's value
    std::vector<std::string> skipped;  // VLAN options the device's type has no field for
    // Radio choices left at a value the device's lists no longer offer: refused as soon as the
    // wireless settings would be sent, since the window would send another value there.
    std::string unoffered;
    explicit operator bool() const { return check.ok; }
};

// Option names each command takes.
bool IsWirelessSetting(const std::string& option);
bool IsVlanSetting(const std::string& option);
bool IsRebootSetting(const std::string& option);

// Lays the settings over the pages as the device reported them (`in` is filled here). A VLAN
// option for a field the type lacks is refused, or with `skip_missing_fields` (a description
// of another type's device) left out and listed.
EditResult EditConfigInputs(const ap_info_stu& record, const ConfigSettings& settings,
                            ConfigInputs& in, bool skip_missing_fields = false);

// Refuses a collected Save that changes a field none of the settings names (a value the
// device's lists no longer offer, or a list rebuilt by another choice).
EditResult CheckOnlyNamedChanges(const ap_info_stu& record, const PendingConfig& pending,
                                 const ConfigSettings& settings);

// The refusal for `unoffered` of an edit whose wireless settings would be sent.
EditResult RefuseUnoffered(const std::string& unoffered);

// True when a configuration report (`reported`) shows every change `pending` sent.
bool ConfigShownBy(const PendingConfig& pending, const ap_info_stu& reported);

// The device's choices of a list as the options write them, for help and messages.
std::string ChoiceList(const std::vector<Choice>& choices);
