#pragma once
// The file server's settings, from its ini file:
//
//   [SERVER]
//   Directory=/path/to/folder   the folder to serve (required; relative to the ini's folder)
//   File=fw.bin                 optional; the one file of the folder that is served
//   Port=69                     optional; 69, or 1024 and above; 0 lets the system pick one
//   Address=192.0.2.1           optional; the local IPv4 address(es) requests are taken on,
//                               comma-separated (default: all)

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fileserver {

inline constexpr uint16_t kDefaultPort = 69;

struct ServerConfig {
    std::string directory;
    std::string file;  // empty: every regular file directly in the folder
    uint16_t port = kDefaultPort;
    in_addr address{};  // the one address bound; INADDR_ANY unless exactly one is set
    std::vector<in_addr> accepted;  // with several addresses: requests only to these
};

// Whether the server may be told to listen on `port`: the TFTP port 69 or an unprivileged one
// (and 0, the system's pick), so that its capability never binds another service's port.
bool PortAllowed(unsigned port);

// Reads the settings from `iniPath`. Nothing (and the reason in `error`) when the file has no
// Directory or a value is malformed.
std::optional<ServerConfig> LoadServerConfig(const std::string& iniPath, std::string* error);

}  // namespace fileserver
