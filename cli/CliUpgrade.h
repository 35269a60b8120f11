#pragma once
// merrowin-cli upgrade: the upgrade dialog's run from the command line, through the same
// upgrade action: the same refusals, the file server as a child process, both phases on the
// action's one-second timers, then a search until the upgraded devices are found again.

#include <ostream>
#include <string>

#include "cli/CliBackend.h"
#include "cli/CliOptions.h"

// The checks that need no device (selection size, the file path, the file server's right to
// its port); the refusal as an English message text, empty when the command may start. A
// refusal for lack of permission is not bad input: the command could not start (exit 3).
struct UpgradeRefusal {
    std::string text;
    std::string subject;  // what it is about (the file), when not the command as a whole
    bool no_permission = false;
};
UpgradeRefusal CheckUpgradeCommand(const CliOptions& options);

// The run over a started engine; the exit code.
int RunUpgrade(const CliOptions& options, CCliHost& host, CCliBackend& backend, std::ostream& out,
               std::ostream& err);
