#pragma once
// How merrowin-cli shows a site survey: one line per network heard, as an aligned table or as
// JSON (numbers as numbers). SSIDs come from devices and are data, escaped or cleaned as in the
// device lists.

#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "protocol/wire.h"

std::string FormatSurvey(const std::vector<config_otherwl_basic>& entries, CliFormat format);
