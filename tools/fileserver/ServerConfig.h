#pragma once
// The file server's settings, from its ini file:
//
//   [SERVER]
//   Directory=/path/to/folder   the folder to serve (required; relative to the ini's folder)
//   Port=69                     optional; 0 lets the system pick a free port
//   Address=127.0.0.1           optional; the local IPv4 address to listen on (default: all)

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace fileserver {

inline constexpr uint16_t kDefaultPort = 69;

struct ServerConfig {
    std::string directory;
    uint16_t port = kDefaultPort;
    in_addr address{};  // INADDR_ANY unless set
};

// Reads the settings from `iniPath`. Nothing (and the reason in `error`) when the file has no
// Directory or a value is malformed.
std::optional<ServerConfig> LoadServerConfig(const std::string& iniPath, std::string* error);

}  // namespace fileserver
