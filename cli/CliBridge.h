#pragma once
// merrowin-cli survey and bridge, over a started backend and the device's stored record: the
// site survey as the wizard's first step runs it, and the bridge order through the wizard's
// checks with the survey entry's values as defaults.

#include <functional>
#include <ostream>

#include "cli/CliBackend.h"
#include "cli/CliOptions.h"

struct CliBridgeContext {
    const CliOptions& options;
    CCliBackend& backend;
    std::function<bool(int ms)> wait;  // false once a stop was asked for
    std::ostream& out;
    std::ostream& err;
};

// Exit codes as the other commands: 0 done, 1 no (complete) answer or a refused access point
// or "Bridge fail", 2 refused input (the wizard's message), with nothing sent.
int RunSurveyCommand(CliBridgeContext& ctx, const ap_info_stu& device);
int RunBridgeCommand(CliBridgeContext& ctx, const ap_info_stu& device);
