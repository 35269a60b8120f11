#include "actions/FileServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/OperateFileIni.h"
#include "platform/Log.h"
#include "platform/Privileges.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSection = "SERVER";
// The port the file server listens on when its settings name none.
constexpr unsigned kDefaultPort = 69;

std::string RuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return std::string(xdg) + "/";
    return "/tmp/";
}

// The exit status of a child that has ended, or nothing while it runs.
std::optional<int> Reap(pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr std::string_view kRunPrefix = "FileServer-run-";
constexpr std::string_view kRunSuffix = ".ini";

// Run settings left behind by programs that were killed before they could remove theirs.
void RemoveOrphanedRunFiles(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kRunPrefix) || !name.ends_with(kRunSuffix)) continue;
        const std::string digits =
            name.substr(kRunPrefix.size(), name.size() - kRunPrefix.size() - kRunSuffix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove(entry.path(), ec);
    }
}

}  // namespace

FileServerSettings DefaultFileServerSettings(const std::string& programFolder) {
    FileServerSettings s;
    const std::string service = programFolder + "service/";
    s.program = service + "FileServer";
    s.baseIni = service + "FileServer.ini";
    const std::string runName =
        std::string(kRunPrefix) + std::to_string(getpid()) + std::string(kRunSuffix);
    s.runIni = (access(service.c_str(), W_OK) == 0 ? service : RuntimeFolder()) + runName;
    return s;
}

unsigned FileServerPort(const FileServerSettings& s) {
    if (s.port) return *s.port;
    const std::string port = COperateFileIni::Load(s.baseIni).Find(kSection, "Port").value_or("");
    char* end = nullptr;
    const unsigned long value = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || value > 65535) return kDefaultPort;
    return unsigned(value);
}

CanListenCheck DefaultCanListenCheck() { return platform::ProgramCanListenOn; }

std::string CheckFileServerPort(const FileServerSettings& s, const CanListenCheck& canListen) {
    const unsigned port = FileServerPort(s);
    // Port 0 lets the system pick a free one, which needs no privilege.
    if (port == 0 || !canListen || canListen(s.program, port)) return {};
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        WRITE_LOG_ERROR(
            "file server: %s may not listen on UDP port %u: it has no CAP_NET_BIND_SERVICE and "
            "this process is not root",
            s.program.c_str(), port);
    return "The file server has no permission to use its port, so the devices cannot fetch the "
           "firmware. Install the package, or run as root.";
}

CFileServerProcess::~CFileServerProcess() { Stop(std::chrono::milliseconds(1000)); }

bool CFileServerProcess::Start(const FileServerSettings& s, std::string* error) {
    Stop();
    output_.clear();
    ready_ = false;
    port_ = 0;

    // This run's own settings: the folder, and the port and address the installation chose.
    const COperateFileIni base = COperateFileIni::Load(s.baseIni);
    std::string port = base.Find(kSection, "Port").value_or("");
    std::string address = base.Find(kSection, "Address").value_or("");
    if (s.port) port = std::to_string(*s.port);
    if (!s.address.empty()) address = s.address;
    RemoveOrphanedRunFiles(s.runIni.substr(0, s.runIni.find_last_of('/') + 1));
    unlink(s.runIni.c_str());
    bool written = COperateFileIni::WriteString(s.runIni, kSection, "Directory", s.folder);
    if (written && !port.empty())
        written = COperateFileIni::WriteString(s.runIni, kSection, "Port", port);
    if (written && !address.empty())
        written = COperateFileIni::WriteString(s.runIni, kSection, "Address", address);
    if (!written) {
        *error = "cannot write " + s.runIni;
        unlink(s.runIni.c_str());
        return false;
    }
    runIni_ = s.runIni;

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const std::string workFolder = s.program.substr(0, s.program.find_last_of('/') + 1);
    std::vector<std::string> args = {s.program, "--config", s.runIni};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        // The server must not outlive the program that started it, even when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(pipeFds[1], 1) < 0 || dup2(pipeFds[1], 2) < 0)
            _exit(126);
        syscall(SYS_close_range, 3U, ~0U, 0U);
        // The signals the parent blocks for its own waits must reach the server.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!workFolder.empty() && chdir(workFolder.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    pid_ = pid;
    out_ = pipeFds[0];
    WRITE_LOG_INFO("file server started, pid %d, folder %s", int(pid), s.folder.c_str());
    return true;
}

bool CFileServerProcess::WaitReady(std::chrono::milliseconds timeout, std::stop_token stop,
                                   std::string* error) {
    if (ready_) return true;
    if (pid_ <= 0 || out_ < 0) {
        *error = "the file server is not running";
        return false;
    }
    const auto end = Clock::now() + timeout;
    bool open = true;
    while (!stop.stop_requested()) {
        const auto at = output_.find("ready ");
        if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
            port_ = static_cast<uint16_t>(std::atoi(output_.c_str() + at + 6));
            ready_ = true;
            // Nothing more is read: the server ignores a closed pipe.
            close(out_);
            out_ = -1;
            WRITE_LOG_INFO("file server ready on port %u", unsigned(port_));
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        if (!open) {
            // The program ended: its status tells why.
            if (const auto code = Reap(pid_)) {
                pid_ = -1;
                *error = "the file server ended with status " + std::to_string(*code) +
                         (output_.empty() ? std::string() : ": " + output_);
                while (!error->empty() && error->back() == '\n') error->pop_back();
                WRITE_LOG_ERROR("%s", error->c_str());
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        pollfd p{out_, POLLIN, 0};
        // Short slices, so a stop request is seen soon.
        const int slice = static_cast<int>(std::min<long>(left.count(), 100));
        if (poll(&p, 1, slice) <= 0) continue;
        char buf[512];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n > 0 && output_.size() < 64 * 1024)
            output_.append(buf, static_cast<size_t>(n));
        else if (n == 0)
            open = false;
    }
    *error = stop.stop_requested() ? "stopped" : kNotReadyYet;
    return false;
}

void CFileServerProcess::Stop(std::chrono::milliseconds grace) {
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto end = Clock::now() + grace;
        std::optional<int> code = Reap(pid_);
        while (!code && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            code = Reap(pid_);
        }
        if (!code) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        WRITE_LOG_INFO("file server pid %d stopped", int(pid_));
        pid_ = -1;
    }
    ready_ = false;
    if (!runIni_.empty()) {
        unlink(runIni_.c_str());
        runIni_.clear();
    }
}
