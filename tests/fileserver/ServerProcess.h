#pragma once
// Helpers for running the real FileServer program on loopback: start it and wait for its
// "ready <port>" line, stop it by its PID, run a TFTP client program with a time bound, and a
// raw UDP client for the exchanges no client program can be made to do.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fstest {

// The FileServer executable of this build and the log folder it writes to.
std::string ServerPath();
std::string LogFolder();

class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server with these arguments and waits (bounded) for "ready <port>". False
    // when it exits first or says nothing in time; the exit status is then in exitStatus().
    bool Start(const std::vector<std::string>& args, std::string* error);
    // SIGTERM, then SIGKILL once `graceMs` have passed; the exit code (128 + signal when
    // killed), or -1 when nothing ran.
    int Stop(int graceMs = 3000);
    // Waits for the process to end by itself; its exit code or -1 on timeout.
    int Wait(int timeoutMs);

    pid_t pid() const { return pid_; }
    uint16_t port() const { return port_; }
    std::string Output() const;  // what it wrote to stdout and stderr so far
    // The text of this run's log file (empty when there is none).
    std::string LogText() const;

  private:
    pid_t pid_ = -1;
    pid_t startedPid_ = -1;  // kept after the process ends, to find its log
    uint16_t port_ = 0;
    std::string outPath_;
};

struct ClientRun {
    int exitCode = -1;  // -1: did not end in time and was killed
    std::string output;
};
// Runs argv (no shell) with stdout and stderr captured, killing it after `timeoutMs`.
ClientRun RunClient(const std::vector<std::string>& argv, int timeoutMs);

// Starts several clients at once and waits for them all.
std::vector<ClientRun> RunClientsTogether(const std::vector<std::vector<std::string>>& argvs,
                                          int timeoutMs);

struct Datagram {
    std::vector<uint8_t> bytes;
    uint16_t fromPort = 0;
};

// A UDP socket on 127.0.0.1 speaking raw TFTP packets.
class RawClient {
  public:
    RawClient();
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool ok() const { return fd_ >= 0; }
    void Send(uint16_t port, const std::vector<uint8_t>& bytes) const;
    // The next datagram within `timeoutMs`, or nothing.
    std::optional<Datagram> Receive(int timeoutMs) const;

  private:
    int fd_ = -1;
};

// The whole content of a file (empty when unreadable).
std::string ReadFile(const std::string& path);

}  // namespace fstest
