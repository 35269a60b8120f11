#pragma once
// Renaming a device: the name is cut to what the device keeps, encoded for the device and sent
// as a name-set request that the engine resends until answered.

#include <string>

#include "actions/DeviceLink.h"
#include "common/Validation.h"
#include "protocol/Payloads.h"

// The name's rule for a device of `ap_type`: not empty, then the strict or loose rule.
CheckResult CheckRenameInput(const std::string& name, int ap_type);

// The name as the device will keep it: at most 32 bytes of UTF-8, no character split.
std::string CutDeviceName(const std::string& name);

// The name-set payload for `name` (cut first).
Payload RenamePayload(const std::string& name);

// Sends the rename; true when the request went out.
bool SendRename(CDeviceLink& link, const std::string& ip, const std::string& mac,
                const std::string& name);
