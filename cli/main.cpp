// merrowin-cli: the command-line front end over the same engine, store and checks as the
// window program.
#include <linux/capability.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/CliSystem.h"
#include "platform/Privileges.h"

int main(int argc, char** argv) {
    // Installed setuid root where file capabilities are missing: keep only what the raw ARP
    // frame needs and run as the user.
    std::string why;
    if (!platform::KeepOnlyCapability(CAP_NET_RAW, &why)) {
        std::cerr << "merrowin-cli: cannot give up root: " << why << "\n";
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
