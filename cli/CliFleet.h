#pragma once
// How `merrowin-cli diff` shows what differs now from a backup: a table in the chosen language
// (each device, then its fields "field: backup -> now"), or JSON in English. Keys only as
// "changed".

#include <string>
#include <vector>

#include "actions/FleetSettings.h"

std::string FormatFleetDiffTable(const std::vector<FleetDiffEntry>& entries);
std::string FormatFleetDiffJson(const std::vector<FleetDiffEntry>& entries);
