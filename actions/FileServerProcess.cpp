/*
 * Runs an external file server as a child process so devices can fetch firmware from it. Start
 * writes a private settings file for the run and launches the server with its output on pipes.
 * WaitReady reads those pipes until the server reports its port, Listening then only checks that
 * the child is still alive, and Stop ends the child and removes the run file; Start and the
 * destructor both call Stop. The free functions choose the settings paths and the port, find local
 * addresses that share a subnet with the devices, and check whether the server may run and bind
 * its port.
 */
#include "actions/FileServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/WritableFolders.h"

namespace {

using Clock = std::chrono::steady_clock;
// The section used both in the installed settings file and in the run file handed to the server.
constexpr const char* kSection = "SERVER";
// The port the file server listens on when its settings name none.
constexpr unsigned kDefaultPort = 69;

// The exit status of a child that has ended, or nothing while it runs.
std::optional<int> Reap(pid_t pid) {
    int status = 0;
    // WNOHANG returns 0 while the child runs; a child killed by a signal reports 128 plus its
    // number, so SIGTERM gives 143.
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
        // Names with anything but digits between prefix and suffix are not run files and are left
        // alone.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        // Signal 0 only tests whether the process exists; the file is removed only when ESRCH says
        // no process has that id, so a file whose id now belongs to another process stays.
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
    // The process id in the name keeps programs running at the same time from writing one
    // another's run file.
    const std::string runName =
        std::string(kRunPrefix) + std::to_string(getpid()) + std::string(kRunSuffix);
    // Beside the program only where the program keeps its other files; otherwise in the user's
    // private data folder (0700), never in shared /tmp where another user could plant the name.
    const bool beside = platform::IsProgramFolderWritable(programFolder) &&
                        access(service.c_str(), W_OK) == 0;
    s.runIni = (beside ? service : platform::WritableDataFolder(programFolder)) + runName;
    return s;
}

std::vector<std::string> AddressesFacing(const std::vector<std::string>& deviceIps,
                                         const std::vector<local_adapter_info>& adapters) {
    auto number = [](const char* text, uint32_t* out) {
        in_addr a{};
        if (inet_pton(AF_INET, text, &a) != 1) return false;
        *out = ntohl(a.s_addr);
        return true;
    };
    std::vector<std::string> out;
    for (const local_adapter_info& adapter : adapters) {
        // At most ten addresses per adapter are read, and a negative count reads none.
        const int count = std::clamp(adapter.address_count, 0, 10);
        for (int i = 0; i < count; ++i) {
            const local_address_info& a = adapter.addresses[i];
            const std::string ip(a.ip, strnlen(a.ip, sizeof a.ip));
            const std::string maskText(a.mask, strnlen(a.mask, sizeof a.mask));
            uint32_t local = 0, mask = 0;
            // Unparsable addresses and a zero mask are skipped, since a zero mask would make every
            // device match.
            if (!number(ip.c_str(), &local) || !number(maskText.c_str(), &mask) || mask == 0)
                continue;
            const bool faces = std::any_of(deviceIps.begin(), deviceIps.end(), [&](const auto& d) {
                uint32_t device = 0;
                return number(d.c_str(), &device) && (device & mask) == (local & mask);
            });
            // An address seen on several adapters is listed once, in first-seen order.
            if (faces && std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
        }
    }
    return out;
}

std::vector<std::string> AddressesFacing(const std::vector<std::string>& deviceIps) {
    return AddressesFacing(deviceIps, platform::ListLocalAdapters());
}

unsigned FileServerPort(const FileServerSettings& s) {
    // An explicit port wins. Otherwise the installed settings' Port is used, and an empty,
    // non-numeric or over-65535 value gives 69.
    if (s.port) return *s.port;
    const std::string port = COperateFileIni::Load(s.baseIni).Find(kSection, "Port").value_or("");
    char* end = nullptr;
    const unsigned long value = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || value > 65535) return kDefaultPort;
    return unsigned(value);
}

CanListenCheck DefaultCanListenCheck() { return platform::ProgramCanListenOn; }

std::string CheckFileServerPort(const FileServerSettings& s, const CanListenCheck& canListen) {
    // The installed server is for the members of one group only.
    if (access(s.program.c_str(), F_OK) == 0 && access(s.program.c_str(), X_OK) != 0) {
        WRITE_LOG_ERROR("file server: %s may not be run by this user (group merrowin)",
                        s.program.c_str());
        return "Only members of the group merrowin may run the file server. Ask the administrator "
               "to add you to it, then log in again.";
    }
    const unsigned port = FileServerPort(s);
    // Port 0 lets the system pick a free one, which needs no privilege.
    if (port == 0 || !canListen || canListen(s.program, port)) return {};
    // Shared by all calls, so the missing-privilege log line appears once per process, while the
    // message is returned every time.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        WRITE_LOG_ERROR(
            "file server: %s may not listen on UDP port %u: it has no CAP_NET_BIND_SERVICE and "
            "this process is not root",
            s.program.c_str(), port);
    return "The file server has no permission to use its port, so the devices cannot fetch the "
           "firmware. Install the package, or run as root.";
}

// Destruction gives the server one second to end after SIGTERM before it is killed.
CFileServerProcess::~CFileServerProcess() { Stop(std::chrono::milliseconds(1000)); }

bool CFileServerProcess::Start(const FileServerSettings& s, std::string* error) {
    // Stopping first ends any earlier server and removes its run file before the state is reset.
    Stop();
    output_.clear();
    errors_.clear();
    ready_ = false;
    port_ = 0;

    // This run's own settings: the folder, and the port and address the installation chose.
    const COperateFileIni base = COperateFileIni::Load(s.baseIni);
    std::string port = base.Find(kSection, "Port").value_or("");
    std::string address = base.Find(kSection, "Address").value_or("");
    if (s.port) port = std::to_string(*s.port);
    if (!s.address.empty()) address = s.address;
    if (!s.addresses.empty()) {
        address.clear();
        for (const std::string& a : s.addresses) address += (address.empty() ? "" : ",") + a;
    }
    {
        char* end = nullptr;
        const unsigned long asked = std::strtoul(port.c_str(), &end, 10);
        // askedPort_ is what WaitReady checks the ready line against; a value that does not parse
        // falls back to 69, as in FileServerPort.
        askedPort_ = port.empty() || *end != '\0' || asked > 65535 ? kDefaultPort
                                                                  : unsigned(asked);
    }
    std::string text = "[SERVER]\nDirectory=" + s.folder + "\n";
    if (!s.file.empty()) text += "File=" + s.file + "\n";
    if (!port.empty()) text += "Port=" + port + "\n";
    if (!address.empty()) text += "Address=" + address + "\n";
    // Each value must stay on its own line. The text must hold exactly one newline per line
    // written: two for the header and Directory, plus one per optional key, and no CR. A folder
    // holding a newline is therefore refused before anything is written.
    if (std::count(text.begin(), text.end(), '\n') != 2 + !s.file.empty() + !port.empty() +
                                                          !address.empty() ||
        text.find('\r') != std::string::npos) {
        *error = "a line break in the file server's settings: " + s.folder;
        return false;
    }
    RemoveOrphanedRunFiles(s.runIni.substr(0, s.runIni.find_last_of('/') + 1));
    // A new file, the user's alone; a name that exists (a link, say) is removed, never followed.
    unlink(s.runIni.c_str());
    const int runFd = open(s.runIni.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600);
    bool written = runFd >= 0;
    // Writes until every byte is out and retries on EINTR; a zero-length write counts as failure.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(runFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += size_t(n);
    }
    // A failed close also counts as a failed write, and the partial file is then removed.
    if (runFd >= 0 && close(runFd) != 0) written = false;
    if (!written) {
        *error = "cannot write " + s.runIni + ": " + std::strerror(errno);
        if (runFd >= 0) unlink(s.runIni.c_str());
        return false;
    }
    // Recorded only once the file exists, so Stop removes it even when a later step fails.
    runIni_ = s.runIni;

    int pipeFds[2], errFds[2];
    // Both pipes close on exec; the child's dup2 copies onto descriptors 1 and 2 do not, so only
    // those ends reach the server.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(errFds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const std::string workFolder = s.program.substr(0, s.program.find_last_of('/') + 1);
    // argv points into args, so args must live until execv; both are built before fork because
    // allocating in the child is not async-signal-safe.
    std::vector<std::string> args = {s.program, "--config", s.runIni};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        for (const int fd : {pipeFds[0], pipeFds[1], errFds[0], errFds[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // The server must not outlive the program that started it, even when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect no signal would ever come, so the child
        // gives up. Status 126 marks a setup failure and 127 a failed exec.
        if (getppid() != parent) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(pipeFds[1], 1) < 0 || dup2(errFds[1], 2) < 0)
            _exit(126);
        // Closes every descriptor from 3 upward, so none of the parent's descriptors reach the
        // server.
        syscall(SYS_close_range, 3U, ~0U, 0U);
        // The signals the parent blocks for its own waits must reach the server.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!workFolder.empty() && chdir(workFolder.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write ends so its reads see end of file once the server exits.
    close(pipeFds[1]);
    close(errFds[1]);
    pid_ = pid;
    out_ = pipeFds[0];
    err_ = errFds[0];
    WRITE_LOG_INFO("file server started, pid %d, folder %s", int(pid), s.folder.c_str());
    return true;
}

namespace {

// The port of a ready line ("ready 6969", nothing before or after), or nothing.
std::optional<uint16_t> ReadyLinePort(std::string_view line) {
    // "ready 6969" gives 6969; "ready 0", "ready 70000", "ready 6969\r" and any text before or
    // after give nothing.
    constexpr std::string_view kReady = "ready ";
    if (!line.starts_with(kReady)) return std::nullopt;
    const std::string_view digits = line.substr(kReady.size());
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const unsigned long port = std::strtoul(std::string(digits).c_str(), nullptr, 10);
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

// Appends what `fd` has to `into` (bounded); false at its end.
bool ReadSome(int fd, std::string& into) {
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    // Beyond 64 KiB, data is still read, which keeps the pipe drained, but it is dropped.
    if (n > 0 && into.size() < 64 * 1024) into.append(buf, static_cast<size_t>(n));
    // False only at end of file or on an error other than EINTR or EAGAIN, so an interrupted read
    // counts as still open.
    return n != 0 && !(n < 0 && errno != EINTR && errno != EAGAIN);
}

}  // namespace

bool CFileServerProcess::WaitReady(std::chrono::milliseconds timeout, std::stop_token stop,
                                   std::string* error) {
    // A server already found ready stays ready, and its port is not checked again.
    if (ready_) return true;
    if (pid_ <= 0 || out_ < 0) {
        *error = "the file server is not running";
        return false;
    }
    const auto end = Clock::now() + timeout;
    bool outOpen = true, errOpen = err_ >= 0;
    std::string said;  // stdout lines that were not the ready line
    auto fail = [&](std::string why) {
        *error = std::move(why);
        WRITE_LOG_ERROR("%s", error->c_str());
        return false;
    };
    auto quoted = [&] {
        std::string text = errors_ + said + output_;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text.empty() ? std::string() : ": " + text;
    };
    while (!stop.stop_requested()) {
        // Whole lines only: a line still being written is not judged yet.
        for (size_t nl; (nl = output_.find('\n')) != std::string::npos;) {
            const std::string line = output_.substr(0, nl);
            output_.erase(0, nl + 1);
            const auto port = ReadyLinePort(line);
            if (!port) {
                said += line + "\n";
                continue;
            }
            // An asked port of 0 accepts any reported port; otherwise a mismatch, such as 6969
            // reported when 69 was asked, is a failure.
            if (askedPort_ != 0 && *port != askedPort_)
                return fail("the file server reported port " + std::to_string(*port) +
                            ", not the port " + std::to_string(askedPort_) + " it was given");
            port_ = *port;
            ready_ = true;
            // Nothing more is read: the server ignores a closed pipe.
            close(out_);
            out_ = -1;
            if (err_ >= 0) close(err_);
            err_ = -1;
            WRITE_LOG_INFO("file server ready on port %u", unsigned(port_));
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        if (!outOpen) {
            // The program ended (or closed its output): its status tells why.
            if (const auto code = Reap(pid_)) {
                pid_ = -1;
                if (errOpen) {
                    while (ReadSome(err_, errors_)) {
                    }
                }
                return fail("the file server ended with status " + std::to_string(*code) +
                            quoted());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A descriptor of -1 makes poll ignore that entry, so a closed error pipe is skipped.
        pollfd p[2] = {{out_, POLLIN, 0}, {errOpen ? err_ : -1, POLLIN, 0}};
        // Short slices, so a stop request is seen soon.
        const int slice = static_cast<int>(std::min<long>(left.count(), 100));
        if (poll(p, 2, slice) <= 0) continue;
        // stderr is read before stdout. A hangup also sets revents, and the read that then returns
        // end of file marks that pipe closed.
        if (p[1].revents) errOpen = ReadSome(err_, errors_);
        if (p[0].revents) outOpen = ReadSome(out_, output_);
    }
    if (stop.stop_requested()) {
        *error = "stopped";
        return false;
    }
    // Only the time has passed: a later call may still see the line.
    *error = kNotReadyYet;
    // The pipes and the child are kept, so a later call continues where this one stopped.
    if (const std::string so_far = quoted(); !so_far.empty())
        WRITE_LOG_INFO("file server not ready yet%s", so_far.c_str());
    return false;
}

bool CFileServerProcess::Listening() {
    if (!ready_ || pid_ <= 0) return false;
    // Reaping here also notices a server that died after it became ready.
    if (const auto code = Reap(pid_)) {
        WRITE_LOG_ERROR("file server pid %d ended with status %d", int(pid_), *code);
        pid_ = -1;
        ready_ = false;
        return false;
    }
    return true;
}

void CFileServerProcess::Stop(std::chrono::milliseconds grace) {
    // The pipes are closed before signalling, so nothing is read during shutdown.
    for (int* fd : {&out_, &err_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (pid_ > 0) {
        // SIGTERM first, polled every 10 ms for the grace period; then SIGKILL and a blocking
        // wait, so the child is always reaped.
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
    // The run file is removed whether or not a child was running.
    if (!runIni_.empty()) {
        unlink(runIni_.c_str());
        runIni_.clear();
    }
}
