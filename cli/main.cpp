// merrowin-cli: the command-line front end over the same engine, store and checks as the
// window program.
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/CliSystem.h"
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
    CSystemHost host;
    return RunCli(args, host, std::cout, std::cerr);
}
