#pragma once
// Sending settings plans to several devices: what a restore plans for a device, what a copy
// takes from a saved device, the order of the sends and the wait after them. The window's
// preview and anything else that sends a FleetPlan go through here.

#include <stop_token>

#include "actions/DeviceConfig.h"
#include "actions/FleetSettings.h"

// Putting `target`'s own saved settings back (matched by MAC), its addresses only with
// `with_address`. A device the backup does not hold refuses: it has nothing to put back.
SettingsPlan PlanRestore(const ap_info_stu& target, const FleetBackup& backup, bool with_address,
                         const IpListSource& stored_ips, const IpListSource& own_ips);

// Copying a saved device's settings to others: its radio, security, VLAN and reboot settings,
// never its name or addresses (as from a live device).
SettingsSource CopySourceFromBackup(const FleetDevice& device);

// Each plan that changes something, in order, through the configuration sender. Nothing at all
// when one of them refuses. Stops between requests and between devices when asked to.
void RunFleetSender(const FleetPlan& plan, const ConfigTransport& transport,
                    std::stop_token stop = {});

// The waiting dialog after the plans were sent: the longest any one device needs, with
// rediscovery when any one needs it.
ConfigWait WaitAfterFleetSave(const FleetPlan& plan);
