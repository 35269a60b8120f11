#include "ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fstest {

namespace {

using Clock = std::chrono::steady_clock;

std::string TempFile(const char* stem) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    return pattern;
}

pid_t SpawnWithOutput(const std::vector<std::string>& argv, const std::string& outPath) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The exit code of `pid` once it ends within `timeoutMs`, else -1 (still running).
int WaitFor(pid_t pid, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (r < 0) return -1;
        if (Clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::string ServerPath() { return MERROWIN_FILESERVER; }
std::string LogFolder() { return MERROWIN_OUT_DIR "/Logs"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ServerProcess::~ServerProcess() {
    Stop(1000);
    if (!outPath_.empty()) unlink(outPath_.c_str());
}

bool ServerProcess::Start(const std::vector<std::string>& args, std::string* error) {
    outPath_ = TempFile("fileserver-out");
    std::vector<std::string> argv{ServerPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = SpawnWithOutput(argv, outPath_);
    startedPid_ = pid_;
    if (pid_ < 0) {
        *error = "fork failed";
        return false;
    }
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        const std::string out = Output();
        const auto at = out.find("ready ");
        const auto eol = out.find('\n', at == std::string::npos ? 0 : at);
        if (at != std::string::npos && eol != std::string::npos) {
            port_ = static_cast<uint16_t>(std::atoi(out.c_str() + at + 6));
            return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            *error = "exited with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                     ": " + Output();
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *error = "no ready line within 10 s: " + Output();
    return false;
}

int ServerProcess::Wait(int timeoutMs) {
    if (pid_ < 0) return -1;
    const int code = WaitFor(pid_, timeoutMs);
    if (code >= 0) pid_ = -1;
    return code;
}

int ServerProcess::Stop(int graceMs) {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    int code = WaitFor(pid_, graceMs);
    if (code < 0) {
        kill(pid_, SIGKILL);
        code = WaitFor(pid_, 5000);
    }
    pid_ = -1;
    return code;
}

std::string ServerProcess::Output() const { return ReadFile(outPath_); }

std::string ServerProcess::LogText() const {
    // Named FileServer-<time>-<pid>.log; the pid picks this run's file.
    const std::string tail = "-" + std::to_string(startedPid_) + ".log";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("FileServer-") && name.ends_with(tail))
            return ReadFile(entry.path().string());
    }
    return {};
}

ClientRun RunClient(const std::vector<std::string>& argv, int timeoutMs) {
    return RunClientsTogether({argv}, timeoutMs).front();
}

std::vector<ClientRun> RunClientsTogether(const std::vector<std::vector<std::string>>& argvs,
                                          int timeoutMs) {
    std::vector<std::string> outs;
    std::vector<pid_t> pids;
    for (const auto& argv : argvs) {
        outs.push_back(TempFile("fileserver-client"));
        pids.push_back(SpawnWithOutput(argv, outs.back()));
    }
    std::vector<ClientRun> runs(argvs.size());
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (size_t i = 0; i < pids.size(); ++i) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        runs[i].exitCode =
            pids[i] > 0 ? WaitFor(pids[i], static_cast<int>(std::max<long>(left, 0))) : -1;
        if (runs[i].exitCode < 0 && pids[i] > 0) {
            kill(pids[i], SIGKILL);
            WaitFor(pids[i], 5000);
        }
        runs[i].output = ReadFile(outs[i]);
        unlink(outs[i].c_str());
    }
    return runs;
}

RawClient::RawClient() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) close(fd_);
}

void RawClient::Send(uint16_t port, const std::vector<uint8_t>& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<Datagram> RawClient::Receive(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    Datagram d;
    d.bytes.resize(65536);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        recvfrom(fd_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return std::nullopt;
    d.bytes.resize(static_cast<size_t>(n));
    d.fromPort = ntohs(from.sin_port);
    return d;
}

}  // namespace fstest
