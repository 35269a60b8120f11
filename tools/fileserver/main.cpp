// FileServer: the read-only TFTP server from which devices fetch their firmware. The window and
// merrowin-cli start it as a child process, wait for its "ready <port>" line and stop it by
// its process id with SIGTERM.

#include <linux/capability.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "platform/Privileges.h"
#include "platform/ProgramFolder.h"
#include "platform/WritableFolders.h"
#include "tools/fileserver/FileServer.h"
#include "tools/fileserver/ServerConfig.h"

namespace {

constexpr int kExitBadUsage = 2;
constexpr int kExitBadConfig = 1;
constexpr int kExitCannotServe = 3;

void PrintHelp(FILE* out) {
    std::fputs(
        "Usage: FileServer [--config FILE]\n"
        "\n"
        "Serves the regular files of one folder, read-only, over TFTP (octet and netascii;\n"
        "options blksize, tsize and timeout).\n"
        "\n"
        "  --config FILE   the settings file (default: FileServer.ini beside this program,\n"
        "                  or in the user's runtime folder when the program is installed)\n"
        "  --help          show this text\n"
        "\n"
        "Settings, section [SERVER]: Directory (the folder to serve, required), File (the one file\n"
        "of the folder to serve; default every file), Port (69, the default, or 1024 and above;\n"
        "0 picks a free port), Address (the local IPv4 address to listen on, or several\n"
        "separated by commas that alone take requests; default all).\n"
        "\n"
        "Prints \"ready PORT\" once it listens and has given up every capability; SIGTERM or\n"
        "SIGINT stops it. Each transfer is logged to a file of its own in the main program's\n"
        "Logs folder.\n"
        "Exit status: 0 stopped by a signal, 1 bad settings, 2 bad usage, 3 cannot serve.\n",
        out);
}

// The main program's folder: this program lives in its "service" folder.
std::string MainProgramFolder() {
    std::string folder = platform::GetProgramFolder();
    constexpr std::string_view kService = "/service/";
    if (folder.size() > kService.size() && folder.ends_with(kService))
        folder.resize(folder.size() - kService.size() + 1);
    return folder;
}

// Logs go beside the main program's own logs, wherever those are written.
std::string LogProgramFolder() { return platform::WritableLogParent(MainProgramFolder()); }

// The default settings file: beside this program, unless the program folder is read-only (an
// installed package); then the main program writes it into the user's data folder.
std::string DefaultConfigPath() {
    const std::string main = MainProgramFolder();
    if (platform::IsProgramFolderWritable(main))
        return platform::GetProgramFolder() + "FileServer.ini";
    return platform::WritableDataFolder(main) + "FileServer.ini";
}

}  // namespace

int main(int argc, char** argv) {
    // Installed setuid root where file capabilities are missing: port 69 is all that needs
    // privilege.
    {
        std::string why;
        if (!platform::KeepOnlyCapability(CAP_NET_BIND_SERVICE, &why)) {
            std::fprintf(stderr, "FileServer: cannot give up root: %s\n", why.c_str());
            return kExitCannotServe;
        }
    }
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp(stdout);
            return 0;
        }
        if (arg == "--config" && i + 1 < argc) {
            configPath = argv[++i];
        } else if (arg.starts_with("--config=")) {
            configPath = std::string(arg.substr(9));
        } else {
            std::fprintf(stderr, "FileServer: unknown argument '%s'\n", argv[i]);
            PrintHelp(stderr);
            return kExitBadUsage;
        }
    }
    if (configPath.empty()) configPath = DefaultConfigPath();

    std::string error;
    const auto config = fileserver::LoadServerConfig(configPath, &error);
    if (!config) {
        std::fprintf(stderr, "FileServer: %s\n", error.c_str());
        return kExitBadConfig;
    }

    // The signals are taken from a descriptor in the serving loop; every thread started
    // afterwards inherits the block, so none of them is interrupted by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "FileServer: signalfd: %s\n", std::strerror(errno));
        return kExitCannotServe;
    }

    // A name of its own beside the main program's logs.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm now{};
    localtime_r(&ts.tv_sec, &now);
    const std::string logName =
        "FileServer-" + LogFileName(now, static_cast<int>(ts.tv_nsec / 1000000), getpid());
    if (!OpenLogFile(LogProgramFolder(), logName))
        std::fprintf(stderr, "FileServer: no log file in %sLogs/\n", LogProgramFolder().c_str());

    fileserver::FileServer server(*config);
    if (!server.Start(&error)) {
        WRITE_LOG_ERROR("file server cannot start: %s", error.c_str());
        std::fprintf(stderr, "FileServer: %s\n", error.c_str());
        return kExitCannotServe;
    }
    // The port is bound: nothing further needs privilege, and a fault in the request handling
    // must not come with any.
    if (!platform::DropAllCapabilities(&error)) {
        WRITE_LOG_ERROR("file server cannot give up its capabilities: %s", error.c_str());
        std::fprintf(stderr, "FileServer: cannot give up its capabilities: %s\n", error.c_str());
        return kExitCannotServe;
    }
    std::printf("ready %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);

    server.Run(signals);
    close(signals);
    return 0;
}
