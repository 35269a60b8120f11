#pragma once
// The server: one socket on the configured port takes the requests; each accepted read runs as
// a TftpTransfer on its own thread and socket. Refused requests (writes, bad names, files that
// are not served, malformed packets) get an ERROR packet from a fresh socket. Every transfer
// and every refusal is logged.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "tools/fileserver/ServedFolder.h"
#include "tools/fileserver/ServerConfig.h"
#include "tools/fileserver/TftpTransfer.h"

namespace fileserver {

class FileServer {
  public:
    // More requests than this at once are turned away until a transfer ends.
    static constexpr size_t kMaxTransfers = 128;
    // And more than this from one client address (a device fetches one file at a time), so one
    // client that never acknowledges cannot hold every transfer.
    static constexpr size_t kMaxTransfersPerClient = 16;

    explicit FileServer(ServerConfig config, TransferLimits limits = {});
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // Opens the folder and binds the port. False with the reason in `error`.
    bool Start(std::string* error);
    // The bound port (the system's pick when the settings said 0).
    uint16_t Port() const { return port_; }

    // Serves until `wakeFd` becomes readable (a signalfd, or any descriptor the caller
    // controls), then stops every transfer and waits for their threads.
    void Run(int wakeFd);

  private:
    struct Slot {
        std::thread thread;
        std::atomic<bool> finished{false};
        sockaddr_in client{};
    };

    static void RunTransfer(Slot* slot, std::string client, std::string file, TransferSetup setup);
    void OnRequest(const uint8_t* data, size_t size, const sockaddr_in& from, in_addr local);
    void Reap(bool all);

    ServerConfig config_;
    TransferLimits limits_;
    ServedFolder folder_;
    UniqueFd listen_;
    UniqueFd stop_;  // an eventfd every transfer watches; written once to stop them all
    uint16_t port_ = 0;
    std::list<std::unique_ptr<Slot>> slots_;
};

// A request's texts as they may go into a log line: control bytes shown as '?', cut short.
std::string Printable(std::string_view text, size_t max = 200);
std::string EndpointText(const sockaddr_in& a);

}  // namespace fileserver
