#pragma once
// The command-line options turned into the shared actions' inputs: the checks (the window
// program's rules and messages) and the request each device gets. Nothing here touches the
// network.

#include <string>
#include <vector>

#include "actions/MultiDevice.h"
#include "actions/Rename.h"
#include "cli/CliOptions.h"
#include "common/Validation.h"
#include "protocol/Payloads.h"
#include "protocol/wire.h"

// The address set of set-ip (the device IP page's rules) or set-ip-range (the several-devices
// rules; range checks only for more than one device). Other commands pass.
CheckResult CheckAddressInput(const CliOptions& options);
// A device's own address set with the addresses the options named (set-ip, bridge) put in.
IpSetTexts WithNamedAddresses(const CliOptions& options, IpSetTexts device);

// set-ip: the one device gets --ip. set-ip-range: the address walk over --first .. --last in
// the order the MACs were named (PlanIpRange).
std::vector<IpAssignment> PlanIpAssignments(const CliOptions& options);

// The switch block of set-bridge / set-tdma.
Payload SwitchPayload(CliCommand command, bool on);

// The request type of an action command (0 for discover and watch).
uint16_t ActionMsgType(CliCommand command);
