// merrowin: the window program. Everything lives in the ui library; this only starts it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Privileges.h"
#include "platform/SessionBus.h"
#include "platform/WritableFolders.h"
#include "ui/main/CApplicationApp.h"

namespace {

// Qt looks into the session's runtime folder as it starts (for a Wayland display's socket) and
// says so on standard error where the session has none: a root shell, su, a service, CI. The
// program already keeps a private stand-in for that folder; hand the same one to Qt, so both
// use one private folder and the start stays quiet.
void ProvideRuntimeFolder() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given) return;
    const platform::WriteEnvironment env = platform::CurrentWriteEnvironment();
    std::string folder = platform::ChooseDataFolder(std::string(), false, env);
    if (folder.empty() || !platform::MakePrivateFolder(folder, env.uid)) return;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

// Looked at before the runtime folder is provided: a stand-in folder of the program's own never
// holds the session's bus.
void DeclareMissingSessionBus() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (platform::SessionBusMissing(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                    runtime ? runtime : ""))
        setenv("DBUS_SESSION_BUS_ADDRESS", platform::kNoSessionBus, 1);
}

}  // namespace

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
    DeclareMissingSessionBus();
    ProvideRuntimeFolder();
    return theApp.Run(argc, argv);
}
