#pragma once
// The firmware file server as a child process of the program that needs it: started directly
// (no shell) on a settings file of this run, known to be up from its own "ready PORT" line, and
// stopped by its process id. Nothing is ever looked up or terminated by program name, so no
// other program on the PC is touched.
//
// Only that line counts: one whole line "ready <port>" on the child's standard output (standard
// error is read apart and only quoted when the start fails), naming the port the settings ask
// for. Anything else (a message that merely contains "ready", such as "Address already in use")
// leaves the server not ready, and no order may go to a device before Listening() says our own
// server listens: a device would otherwise fetch whatever another server on that port serves.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/LocalAdapter.h"

struct FileServerSettings {
    std::string program;  // the FileServer executable
    std::string folder;   // the folder to serve
    std::string file;     // the one file of the order; empty: every file of the folder
    // The installed settings file: Port and Address are taken from it when it has them.
    std::string baseIni;
    // Where this run's settings file is written (removed again when the server stops).
    std::string runIni;
    // Set by tests and tools: they win over the installed settings.
    std::optional<uint16_t> port;
    std::string address;
    // The local addresses of the adapters facing the devices: only requests to these are
    // served (with one, the server listens on it alone). Empty: as the settings say.
    std::vector<std::string> addresses;
};

// The settings of the program in `programFolder` (ending in '/'): service/FileServer and
// service/FileServer.ini, this run's file beside them when that folder is writable, else in the
// user's private data folder (never in shared /tmp).
FileServerSettings DefaultFileServerSettings(const std::string& programFolder);

// The local addresses the devices at `deviceIps` reach the PC on: those of `adapters` in a
// device's subnet, each once, in adapter order. For FileServerSettings::addresses, so that the
// server takes requests on the adapters facing the devices only. The second form asks the system.
std::vector<std::string> AddressesFacing(const std::vector<std::string>& deviceIps,
                                         const std::vector<local_adapter_info>& adapters);
std::vector<std::string> AddressesFacing(const std::vector<std::string>& deviceIps);

// The UDP port the server of `settings` listens on: the one set by a test or tool, else the
// installed settings' Port, else 69.
unsigned FileServerPort(const FileServerSettings& settings);

// Whether `program` may listen on UDP `port`; the real check asks the system.
using CanListenCheck = std::function<bool(const std::string& program, unsigned port)>;
CanListenCheck DefaultCanListenCheck();

// Empty when the server of `settings` may listen on its port; otherwise the text to show the
// user, before any device is told to fetch a file it could not get. The reason goes to the log
// the first time only.
std::string CheckFileServerPort(const FileServerSettings& settings,
                                const CanListenCheck& canListen);

class CFileServerProcess {
  public:
    CFileServerProcess() = default;
    ~CFileServerProcess();
    CFileServerProcess(const CFileServerProcess&) = delete;
    CFileServerProcess& operator=(const CFileServerProcess&) = delete;

    // Writes the run's settings (a new file of the user's alone) and starts the program. Call it from a thread that lives as long
    // as the server may run (the server is told to end when that thread ends). False, with the
    // reason, when the settings cannot be written or the program cannot be started.
    bool Start(const FileServerSettings& settings, std::string* error);

    // Waits up to `timeout` for the ready line. False when the time passes, the program ends
    // first (with what it wrote in `error`), its ready line names another port than the
    // settings ask for, or `stop` is requested. When only the time passed, `error` is
    // kNotReadyYet and a later call may still see the line.
    static constexpr const char* kNotReadyYet = "the file server did not report ready in time";
    bool WaitReady(std::chrono::milliseconds timeout, std::stop_token stop, std::string* error);

    // SIGTERM to the child, SIGKILL when it has not ended within `grace`; reaped either way.
    // Removes the run's settings file. Nothing happens when no child runs.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    bool Running() const { return pid_ > 0; }
    bool Ready() const { return ready_; }
    // Ready, and the server has not ended since: orders may be sent now.
    bool Listening();
    pid_t Pid() const { return pid_; }
    uint16_t Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;  // read end of the child's stdout
    int err_ = -1;  // read end of the child's stderr
    bool ready_ = false;
    uint16_t port_ = 0;
    unsigned askedPort_ = 0;  // 0: the system's pick
    std::string output_;  // stdout not yet split into lines, and lines that were not the ready one
    std::string errors_;  // stderr
    std::string runIni_;
};
