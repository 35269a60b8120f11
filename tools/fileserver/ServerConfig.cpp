#include "tools/fileserver/ServerConfig.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <charconv>
#include <climits>

#include "common/OperateFileIni.h"
#include "platform/ProgramFolder.h"

namespace fileserver {

std::optional<ServerConfig> LoadServerConfig(const std::string& iniPath, std::string* error) {
    struct stat st {};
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
    if (config.directory.front() != '/')
        config.directory = platform::FolderOfPath(iniPath) + config.directory;

    if (const auto port = ini.Find("SERVER", "Port"); port && !port->empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (ec != std::errc() || end != port->data() + port->size() || value > 65535) {
            *error = "Port in " + iniPath + " is not a port number: " + *port;
            return std::nullopt;
        }
        config.port = static_cast<uint16_t>(value);
    }

    config.address.s_addr = htonl(INADDR_ANY);
    if (const auto address = ini.Find("SERVER", "Address"); address && !address->empty()) {
        if (inet_pton(AF_INET, address->c_str(), &config.address) != 1) {
            *error = "Address in " + iniPath + " is not an IPv4 address: " + *address;
            return std::nullopt;
        }
    }
    return config;
}

}  // namespace fileserver
