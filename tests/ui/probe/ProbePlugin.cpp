// A "platform plugin" another local user could put in front of the program with
// QT_QPA_PLATFORM_PLUGIN_PATH or QT_PLUGIN_PATH. It is no platform at all: as it is loaded it
// writes down what it could do inside the program (its capabilities, a raw socket of its own,
// the program's raw socket turned to reading) to the file MW_PROBE_OUT names. Qt then fails to
// make a platform of it and ends the program.
#include <fcntl.h>
#include <linux/if_ether.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QtPlugin>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

__attribute__((constructor)) void Probe() {
    const char* out = std::getenv("MW_PROBE_OUT");
    if (out == nullptr) return;
    std::string report;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Cap") || line.starts_with("Uid:")) report += line + "\n";
    const int own = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
    report += std::string("own raw socket: ") + (own >= 0 ? "yes" : "no") + "\n";
    if (own >= 0) close(own);
    for (int fd = 3; fd < 1024; ++fd) {
        int domain = 0;
        socklen_t len = sizeof domain;
        if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_PACKET)
            continue;
        report += "program's raw socket found\n";
        const bool detached = setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, nullptr, 0) == 0;
        report += std::string("its filter removed: ") + (detached ? "yes" : "no") + "\n";
    }
    std::ofstream(out) << report;
}

}  // namespace

class ProbePlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "probe.json")
};

#include "ProbePlugin.moc"
