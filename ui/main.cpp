// merrowin: the window program. Everything lives in the ui library; this only starts it.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Privileges.h"
#include "ui/main/CApplicationApp.h"

int main(int argc, char** argv) {
    // Only the raw ARP frame needs privilege (CAP_NET_RAW, or setuid root where file
    // capabilities are missing): its socket is opened now and every capability given up before
    // any Qt code runs, so no plugin, style or input method Qt loads later runs with one.
    std::string why, noSocket;
    if (!platform::StartWithoutCapabilities(&why, &noSocket)) {
        std::fprintf(stderr, "merrowin: cannot give up privilege: %s\n", why.c_str());
        return 1;
    }
    // Answered before anything starts, so that these work without a display or a network.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("merrowin " MERROWIN_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(
            "Usage: merrowin\n"
            "\n"
            "Finds every outdoor wireless bridge, access point and station on the PC's Ethernet\n"
            "segment, shows them in live lists and configures one or many at once.\n"
            "\n"
            "  --help      show this text\n"
            "  --version   show the version\n"
            "\n"
            "Logs go to Logs/ beside the program when its folder is writable, else to\n"
            "$XDG_STATE_HOME/merrowin/Logs/ (default ~/.local/state/merrowin/Logs/).\n"
            "The scripting front end is merrowin-cli.\n",
            stdout);
        return 0;
    }
    return theApp.Run(argc, argv);
}
