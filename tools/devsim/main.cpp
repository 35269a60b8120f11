// merrowin-devsim: many simulated devices in one process, for tests and for trying Merrowin
// without hardware. It only runs inside a network namespace made for it (merrowin-lab, which
// is scripts/lab installed).
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "tools/devsim/SimConfig.h"
#include "tools/devsim/SimLoop.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("merrowin-devsim " MERROWIN_VERSION);
        return 0;
    }
    devsim::SimConfig config;
    std::string error;
    bool help = false;
    if (!devsim::ParseSimArgs(argc, argv, config, error, help)) {
        std::fprintf(help ? stdout : stderr, "%s%s",
                     help ? "" : "merrowin-devsim: ", error.c_str());
        if (!help && (error.empty() || error.back() != '\n')) std::fputc('\n', stderr);
        return help ? 0 : 2;
    }
    if (devsim::InMachineNamespace()) {
        // Only root can make a lab (network namespaces), so say that first to everyone else.
        std::fprintf(stderr, "%s",
                     geteuid() != 0
                         ? "merrowin-devsim: needs root: it runs only inside a lab network (two "
                           "network namespaces), and only root can make one. Try it, as root:\n"
                           "  sudo merrowin-lab try -- merrowin-cli discover\n"
                         : "merrowin-devsim: refusing to run in the machine's own network "
                           "namespace: its broadcasts would reach real networks. Run it in a "
                           "lab:\n"
                           "  merrowin-lab try -- merrowin-cli discover\n"
                           "or by hand: merrowin-lab up NAME; merrowin-lab dev NAME "
                           "merrowin-devsim --count 20\n");
        return 3;
    }
    devsim::SimLoop loop(config);
    if (!loop.Open(error)) {
        std::fprintf(stderr, "merrowin-devsim: %s\n", error.c_str());
        return 1;
    }
    return loop.Run();
}
