// merrowin-cli: the command-line front end over the same engine, store and checks as the
// window program.
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "cli/CliSystem.h"
#include "platform/Log.h"
#include "platform/Privileges.h"

int main(int argc, char** argv) {
    // Only the raw ARP frame needs privilege (CAP_NET_RAW, or setuid root where file
    // capabilities are missing): its socket is opened now, then every capability is given up.
    std::string why, noSocket;
    if (!platform::StartWithoutCapabilities(&why, &noSocket)) {
        std::cerr << "merrowin-cli: cannot give up privilege: " << why << "\n";
        return 1;
    }
    PrepareCliSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "merrowin-cli " MERROWIN_VERSION "\n";
        return 0;
    }
    try {
        CSystemHost host;
        return RunCli(args, host, std::cout, std::cerr);
    } catch (const std::exception& e) {
        // A library's own wording means nothing to the user; it goes to the log.
        WRITE_LOG_ERROR("unexpected error: %s", e.what());
        std::cerr << "merrowin-cli: "
                  << CliMessage("unexpected internal error; the log has the details") << "\n";
        return 1;
    }
}
