/*
 * Writes the process's timestamped log lines to a private file in the program folder's Logs/
 * subfolder. Open makes the folder with mode 0700 and creates a new file exclusively. WriteV
 * formats the prefix and message, then under append_lock_ either counts a repeated line or passes
 * it to Append. Append swaps the file for a single ".1" copy once a line would push it past the
 * size limit. FlushRepeatsLocked writes one summary for each ended repeat interval, and
 * PruneLogFolder removes the oldest logs by age and total size before each open.
 */
#include "platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/WritableFolders.h"

namespace {

// The process-wide log lives until the process ends: static objects destroyed at exit (the
// engine, the store) still log from their destructors.
CLogFile& ProcessLog() {
    // Allocated and never deleted, so it outlives every static destructor; held-back repeats are
    // flushed through atexit instead.
    static CLogFile* log = new CLogFile;
    return *log;
}

std::tm LocalNow(int* milliseconds) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    // tv_nsec stays below one billion, so milliseconds is within 0..999.
    if (milliseconds) *milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    return tm;
}

}  // namespace

// tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
std::string LogFileName(const std::tm& start) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d.log", start.tm_year + 1900,
                  start.tm_mon + 1, start.tm_mday, start.tm_hour, start.tm_min, start.tm_sec);
    return name;
}

std::string LogFileName(const std::tm& start, int milliseconds, pid_t pid) {
    char name[64];
    // Milliseconds and the process id keep apart the names of two runs started in the same second.
    // With O_EXCL in Open, a clash would fail rather than share a file.
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d%03d-%ld.log", start.tm_year + 1900,
                  start.tm_mon + 1, start.tm_mday, start.tm_hour, start.tm_min, start.tm_sec,
                  milliseconds, static_cast<long>(pid));
    return name;
}

std::string LogLinePrefix(const std::tm& t, int milliseconds, int level, unsigned thread_id,
                          const char* function, int line) {
    char stamp[96];
    // Milliseconds print as four digits, so 7 gives 0007. Any level other than kLogError is tagged
    // INFO.
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d:%04d]%s[ThreadID: %u]",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  milliseconds, level == kLogError ? "[ERROR]" : "[INFO]", thread_id);
    std::string prefix = stamp;
    prefix += '[';
    prefix += function ? function : "";
    prefix += ':';
    prefix += std::to_string(line);
    prefix += ']';
    return prefix;
}

CLogFile::~CLogFile() {
    // Held-back counts are written while the descriptor is still open. The exchange leaves -1, so
    // later writes return false.
    FlushRepeats();
    const int fd = fd_.exchange(-1);
    if (fd >= 0) close(fd);
}

void CLogFile::SetLimits(const LogLimits& limits) {
    std::lock_guard<std::mutex> hold(append_lock_);
    limits_ = limits;
}

bool CLogFile::IsOpen() const { return fd_ >= 0; }

bool CLogFile::Open(const std::string& program_folder, const std::tm& start) {
    return Open(program_folder, LogFileName(start));
}

bool CLogFile::Open(const std::string& program_folder, const std::string& file_name) {
    // Refuses a second open and any name containing '/', so the file lands directly in Logs/.
    if (fd_ >= 0 || file_name.empty() || file_name.find('/') != std::string::npos) return false;
    // Logs/ is joined by plain concatenation, so program_folder needs a trailing '/'.
    const std::string folder = program_folder + "Logs/";
    std::error_code ec;
    std::filesystem::create_directories(program_folder, ec);  // a non-folder in the way fails below
    // The logs name the user's devices and what was done to them: the user's alone.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat, not stat, so a symbolic link named Logs is refused rather than followed.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A folder we own with group or other bits set is narrowed to 0700; a folder owned by another
    // user is not changed.
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) chmod(folder.c_str(), 0700);
    const std::string path = folder + file_name;
    // Create-new: a file of another run is never touched.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // path_, size_ and fd_ are set under append_lock_, the lock Append's callers hold while
    // reading them.
    std::lock_guard<std::mutex> hold(append_lock_);
    path_ = path;
    size_ = 0;
    fd_ = fd;
    return true;
}

bool CLogFile::WriteV(int level, const char* function, int line, const char* format, va_list args) {
    int ms = 0;
    const std::tm now = LocalNow(&ms);
    std::string text =
        LogLinePrefix(now, ms, level, static_cast<unsigned>(gettid()), function, line);
    const size_t message_at = text.size();
    if (format) {
        va_list sized;
        va_copy(sized, args);
        // A first pass with a null buffer only measures, on a copy because a va_list is used up.
        // For example, "%d items" with 12 gives n = 8; the string grows by 9 for vsnprintf's
        // terminator, then shrinks by one.
        const int n = std::vsnprintf(nullptr, 0, format, sized);
        va_end(sized);
        if (n > 0) {
            text.resize(message_at + static_cast<size_t>(n) + 1);
            std::vsnprintf(text.data() + message_at, static_cast<size_t>(n) + 1, format, args);
            text.resize(message_at + static_cast<size_t>(n));
        }
    }
    // Formatting runs before this check and outside the lock, so a closed log returns false only
    // after that work.
    if (fd_.load() < 0) return false;

    const auto now_steady = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(append_lock_);
    // Ended intervals are summarised and erased first (a scan at most once a second), so a later
    // repeat starts a fresh interval.
    FlushRepeatsLocked(now_steady, false);
    // A line said word for word before (same level and place) within the interval is counted,
    // not written; the first one of each interval goes out.
    if (limits_.repeat_interval.count() > 0) {
        const char* place = function ? function : "";
        // The key joins level, function, line and message with newlines. The timestamp prefix is
        // left out, so identical messages match.
        std::string key = std::to_string(level) + '\n' + place + '\n' + std::to_string(line) +
                          '\n' + text.substr(message_at);
        const auto found = repeats_.find(key);
        // Up to repeat_burst copies are written per interval; later ones only raise count for the
        // summary.
        if (found != repeats_.end() && found->second.written >= limits_.repeat_burst) {
            ++found->second.count;
            return true;
        }
        if (found != repeats_.end()) {
            ++found->second.written;
        } else if (repeats_.size() < limits_.repeat_table) {
            Repeat r;
            r.first = now_steady;
            r.written = 1;
            r.level = level;
            r.function = place;
            r.line = line;
            r.message = text.substr(message_at);
            repeats_.emplace(std::move(key), std::move(r));
        }
    }
    text += "\r\n";
    return Append(text);
}

bool CLogFile::Append(const std::string& text) {
    int fd = fd_.load();
    if (fd < 0) return false;
    // Full: the file becomes the one rotation and a new one starts under the same name.
    if (limits_.file_bytes > 0 && size_ > 0 && size_ + text.size() > limits_.file_bytes) {
        const std::string rotated = path_ + ".1";
        // rename replaces any earlier .1 file, so at most one rotation exists.
        if (std::rename(path_.c_str(), rotated.c_str()) == 0) {
            const int fresh = open(path_.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                                   0600);
            // Only a fresh file that opened replaces the descriptor and resets size_.
            if (fresh >= 0) {
                close(fd);
                fd = fresh;
                fd_ = fresh;
                size_ = 0;
            }
        }
    }
    // One write per line (O_APPEND puts it at the end); only an interrupted or short write is
    // continued, a failure is ignored and the next line is attempted normally.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    // size_ counts only the bytes actually written, a partial write included.
    size_ += done;
    // With sync_ on, each line is flushed by fdatasync before Append returns.
    if (sync_) fdatasync(fd);
    return true;
}

void CLogFile::FlushRepeats() {
    std::lock_guard<std::mutex> hold(append_lock_);
    FlushRepeatsLocked(std::chrono::steady_clock::now(), true);
}

void CLogFile::FlushRepeatsLocked(std::chrono::steady_clock::time_point now, bool all) {
    // Intervals are minutes long: looking for ended ones once a second is soon enough.
    if (!all && now - last_scan_ < std::chrono::seconds(1) &&
        limits_.repeat_interval >= std::chrono::seconds(1))
        return;
    last_scan_ = now;
    for (auto it = repeats_.begin(); it != repeats_.end();) {
        const Repeat& r = it->second;
        // Unless all is set, only entries whose interval since first has run out are flushed; the
        // rest stay in the table.
        if (!all && now - r.first < limits_.repeat_interval) {
            ++it;
            continue;
        }
        // An entry with no held-back copies is erased without a summary. For example, with a burst
        // of 1, a line said 5 times is written once, then "(repeated 4 more times in N ms)".
        if (r.count > 0 && fd_.load() >= 0) {
            int ms = 0;
            const std::tm stamp = LocalNow(&ms);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - r.first).count();
            const std::string summary =
                LogLinePrefix(stamp, ms, r.level, static_cast<unsigned>(gettid()),
                              r.function.c_str(), r.line) +
                r.message + " (repeated " + std::to_string(r.count) + " more times in " +
                std::to_string(took) + " ms)\r\n";
            // Called with append_lock_ already held, so it goes straight to Append; WriteV would
            // lock again.
            Append(summary);
        }
        it = repeats_.erase(it);
    }
}

bool CLogFile::Write(int level, const char* function, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = WriteV(level, function, line, format, args);
    va_end(args);
    return ok;
}

void PruneLogFolder(const std::string& logs_folder, const LogLimits& limits,
                    std::chrono::system_clock::time_point now, const std::string& keep) {
    namespace fs = std::filesystem;
    struct Entry {
        fs::path path;
        uint64_t size;
        std::chrono::system_clock::time_point written;
    };
    std::vector<Entry> logs;
    std::error_code ec;
    // With the error_code overload, a missing folder gives an empty loop instead of an exception.
    for (const auto& e : fs::directory_iterator(logs_folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!name.ends_with(".log") && !name.ends_with(".log.1")) continue;
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // keep spares one file, compared by path.
        if (!keep.empty() && e.path() == fs::path(keep)) continue;
        const auto written = std::chrono::system_clock::time_point(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        logs.push_back({e.path(), static_cast<uint64_t>(st.st_size), written});
    }
    // Oldest first, so deletion starts with the oldest files.
    std::sort(logs.begin(), logs.end(),
              [](const Entry& a, const Entry& b) { return a.written < b.written; });
    uint64_t total = 0;
    for (const Entry& e : logs) total += e.size;
    for (const Entry& e : logs) {
        const bool old = now - e.written > limits.max_age;
        // Stops at the first file that is young enough while the total is within folder_bytes. For
        // example, three 40 MB files under a 100 MB limit: the oldest goes, 80 MB remain, and the
        // loop stops.
        if (!old && total <= limits.folder_bytes) break;
        // A failed removal leaves total unchanged, so the next file is tried.
        if (fs::remove(e.path, ec)) total -= e.size;
    }
}

namespace {

// Held-back repeats are told before the process ends normally.
void FlushProcessLogAtExit() { ProcessLog().FlushRepeats(); }

bool OpenProcessLog(const std::string& program_folder, const std::string& file_name) {
    // Pruning runs before the new file exists and uses default limits, not any set through
    // SetLogLimits.
    PruneLogFolder(program_folder + "Logs/", LogLimits{}, std::chrono::system_clock::now());
    if (!ProcessLog().Open(program_folder, file_name)) return false;
    // The function-local static registers the exit flush once, only after the first successful
    // open.
    static const bool registered = std::atexit(FlushProcessLogAtExit) == 0;
    (void)registered;
    return true;
}

}  // namespace

bool OpenLogFile(const std::string& program_folder) {
    int ms = 0;
    const std::tm start = LocalNow(&ms);
    // The start time with milliseconds, plus the pid, names the file, so each run gets its own.
    return OpenProcessLog(program_folder, LogFileName(start, ms, getpid()));
}

bool OpenLogFile(const std::string& program_folder, const std::string& file_name) {
    return OpenProcessLog(program_folder, file_name);
}

void SetLogSyncToDisk(bool on) { ProcessLog().SetSyncToDisk(on); }

void SetLogLimits(const LogLimits& limits) { ProcessLog().SetLimits(limits); }

bool OpenLogFile() { return OpenLogFile(platform::WritableLogParent()); }

bool WriteLog(int level, const char* function, int line, const char* format, ...) {
    CLogFile& log = ProcessLog();
    // An unopened log returns false before the arguments are formatted.
    if (!log.IsOpen()) return false;
    va_list args;
    va_start(args, format);
    const bool ok = log.WriteV(level, function, line, format, args);
    va_end(args);
    return ok;
}
