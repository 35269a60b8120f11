/*
 * Reads the [SERVER] section of an ini file into a ServerConfig, checking each value in turn and
 * stopping at the first bad one with a message in error. Directory is required and is joined to
 * the ini's folder when relative. Port, File and Address are optional, and an absent or empty Port
 * or Address leaves the defaults of ServerConfig in place.
 */
#include "tools/fileserver/ServerConfig.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>

#include "common/OperateFileIni.h"
#include "platform/ProgramFolder.h"

namespace fileserver {

// 69 is named on its own because it lies below 1024; 0 passes so that the system may choose a
// port.
bool PortAllowed(unsigned port) { return port == 0 || port == kDefaultPort || port >= 1024; }

std::optional<ServerConfig> LoadServerConfig(const std::string& iniPath, std::string* error) {
    struct stat st {};
    // A missing path or a path that is not a regular file is reported here, before any value is
    // read.
    if (stat(iniPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot read the settings file " + iniPath;
        return std::nullopt;
    }
    const COperateFileIni ini = COperateFileIni::Load(iniPath);
    ServerConfig config;

    config.directory = ini.GetString("SERVER", "Directory", "", PATH_MAX);
    if (config.directory.empty()) {
        *error = "no Directory in section [SERVER] of " + iniPath;
        return std::nullopt;
    }
    // Only a path not beginning with '/' is joined to the ini's folder.
    if (config.directory.front() != '/')
        config.directory = platform::FolderOfPath(iniPath) + config.directory;

    if (const auto port = ini.Find("SERVER", "Port"); port && !port->empty()) {
        unsigned value = 0;
        // from_chars accepts no sign and no leading blank, and the end check refuses trailing
        // text, so " 69" and "69x" both fail; the bound refuses numbers that fit an unsigned but
        // not a port.
        const auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (ec != std::errc() || end != port->data() + port->size() || value > 65535) {
            *error = "Port in " + iniPath + " is not a port number: " + *port;
            return std::nullopt;
        }
        if (!PortAllowed(value)) {
            *error = "Port " + std::to_string(value) + " in " + iniPath +
                     " is not allowed: only 69 or a port from 1024 up";
            return std::nullopt;
        }
        config.port = static_cast<uint16_t>(value);
    }

    config.file = ini.GetString("SERVER", "File", "", PATH_MAX);
    // '/' is the only character refused here; an empty File is allowed.
    if (config.file.find('/') != std::string::npos) {
        *error = "File in " + iniPath + " is not a plain file name: " + config.file;
        return std::nullopt;
    }

    config.address.s_addr = htonl(INADDR_ANY);
    if (const auto address = ini.Find("SERVER", "Address"); address && !address->empty()) {
        size_t from = 0;
        while (from <= address->size()) {
            const size_t comma = std::min(address->find(',', from), address->size());
            const std::string one = address->substr(from, comma - from);
            in_addr a{};
            if (inet_pton(AF_INET, one.c_str(), &a) != 1) {
                *error = "Address in " + iniPath + " is not an IPv4 address: " + *address;
                return std::nullopt;
            }
            config.accepted.push_back(a);
            from = comma + 1;
        }
        // A single address is bound directly and the list is emptied; with two or more, INADDR_ANY
        // stays bound and the list is kept.
        if (config.accepted.size() == 1) {
            config.address = config.accepted.front();
            config.accepted.clear();
        }
    }
    return config;
}

}  // namespace fileserver
