// The run's log: one file per run, <program folder>/Logs/<yyyymmddhhmmssmmm>-<pid>.log (to the
// millisecond, with the process id, so runs that start together each get their own), one line per
// record. The folder is the user's alone (0700) and so is each file (0600).
//
// Bounded: a file that reaches LogLimits::file_bytes is renamed once to "<name>.1" (replacing an
// earlier one) and a new file started, so a run never holds more than twice that; when a run opens
// its log, files older than max_age go and then the oldest until the folder holds at most
// folder_bytes; and a line repeated word for word (the same place, level and text) is written a
// few times per repeat_interval, then one line says how often it came again meanwhile (a thousand
// devices' heartbeat acknowledgements would otherwise fill gigabytes a day). Each line is handed to the kernel with a single write as soon as it is formatted (no
// buffering in the process), so the file is complete up to the last line even when the process
// is killed or crashes. Forcing every line onto the disk as well (fdatasync) is available but
// off: it costs milliseconds per line and would stall every logging thread behind the disk.
//
// How to log from any layer (engine, store, ui, cli, tools):
//
//     #include "platform/Log.h"
//     WRITE_LOG_INFO("search start, %d adapters", count);
//     WRITE_LOG_ERROR("socket bind fail");
//     WRITE_LOG(level, "...", ...);          // level 1 = error, anything else = info
//
// The macros pass __PRETTY_FUNCTION__ and __LINE__ as the function text and line number; they
// are printf-style over narrow (UTF-8) text, and the compiler checks the arguments. Convert
// wide texts before passing them. Calling them before OpenLogFile (or in a test program that
// never opens a log) is harmless: the line is discarded and WriteLog returns false.
//
// Line layout, with nothing between the pieces and CR LF at the end:
//     [2024-01-31 15:30:02:0042][ERROR][ThreadID: 4412][<function>:45]init socker error
//
// Thread safety: any thread may call WriteLog at any time; each line is formatted in the
// caller's own buffer and only the append is serialised, so lines never mix.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

inline constexpr int kLogInfo = 0;
inline constexpr int kLogError = 1;

// Opens the process-wide log under the executable's folder, or the user's state folder when that
// is not writable (platform/WritableFolders.h), after pruning the folder. Called once, first
// thing at start-up. False when the Logs folder or the file cannot be created; the run then has
// no log.
bool OpenLogFile();
// The same under another program folder (with trailing '/'); for tools and tests.
bool OpenLogFile(const std::string& program_folder);
// The same with a file name of the caller's choosing, for a helper program that shares the
// Logs folder with the main program and must not take the name of the main program's run.
bool OpenLogFile(const std::string& program_folder, const std::string& file_name);

// How big and old the logs may grow.
struct LogLimits {
    uint64_t file_bytes = 16ull << 20;    // one file (and its one rotation)
    uint64_t folder_bytes = 256ull << 20;  // the whole Logs folder, pruned when a run starts
    std::chrono::seconds max_age{std::chrono::hours(24 * 14)};
    // A line repeated word for word goes out repeat_burst times per interval; the further
    // repeats are counted and summarised in one line at the interval's end.
    std::chrono::milliseconds repeat_interval{std::chrono::minutes(5)};
    uint64_t repeat_burst = 3;
    size_t repeat_table = 4096;  // lines tracked at once; further ones always pass
};

// Removes the log files (names ending ".log" or ".log.1") in `logs_folder` that are older than
// `limits.max_age` at `now`, then the oldest until the rest fit `limits.folder_bytes`. The file
// named `keep` (a path) stays whatever its age.
void PruneLogFolder(const std::string& logs_folder, const LogLimits& limits,
                    std::chrono::system_clock::time_point now, const std::string& keep = {});

// Appends one line to the process-wide log. False when there is no log file.
bool WriteLog(int level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Also force each line of the process-wide log onto the disk (off by default).
void SetLogSyncToDisk(bool on);
// Other bounds for the process-wide log (a zero repeat_interval writes every repeat).
void SetLogLimits(const LogLimits& limits);

#define WRITE_LOG(level, ...) WriteLog((level), __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define WRITE_LOG_INFO(...) WRITE_LOG(kLogInfo, __VA_ARGS__)
#define WRITE_LOG_ERROR(...) WRITE_LOG(kLogError, __VA_ARGS__)

// One log file. The process-wide log above is one of these that is never closed; tests make
// their own.
class CLogFile {
  public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Creates <program_folder>Logs/ (and any missing parent) and a new file named after
    // `start` (local time). Fails when the file exists already; never truncates one.
    bool Open(const std::string& program_folder, const std::tm& start);
    // The same with the file named `file_name`.
    bool Open(const std::string& program_folder, const std::string& file_name);
    bool IsOpen() const;
    const std::string& Path() const { return path_; }

    bool Write(int level, const char* function, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    bool WriteV(int level, const char* function, int line, const char* format, va_list args);

    // Also force each line onto the disk before Write returns; off by default.
    void SetSyncToDisk(bool on) { sync_ = on; }
    void SetLimits(const LogLimits& limits);
    // Writes the summary of every line held back as a repeat (done at each interval's end by the
    // next line, and when the file closes).
    void FlushRepeats();

  private:
    struct Repeat {
        std::chrono::steady_clock::time_point first;
        uint64_t written = 0;  // written since `first`
        uint64_t count = 0;    // held back since `first`
        int level = 0;
        std::string function;
        int line = 0;
        std::string message;
    };
    bool Append(const std::string& text);  // append_lock_ held
    void FlushRepeatsLocked(std::chrono::steady_clock::time_point now, bool all);

    std::mutex append_lock_;   // serialises the append, the rotation and the repeat table
    std::atomic<int> fd_{-1};  // set by Open; replaced by a rotation under append_lock_
    std::atomic<bool> sync_{false};
    std::string path_;
    LogLimits limits_;
    uint64_t size_ = 0;  // bytes in the current file
    std::chrono::steady_clock::time_point last_scan_;  // of the repeat table for ended intervals
    std::unordered_map<std::string, Repeat> repeats_;  // keyed by level, place and text
};

// The file name for a run started at `start`: fourteen digits and ".log".
std::string LogFileName(const std::tm& start);
// The run log's name: seventeen digits (to the millisecond), '-', the process id and ".log".
std::string LogFileName(const std::tm& start, int milliseconds, pid_t pid);

// The part of a line before the message, for the given local time and milliseconds.
std::string LogLinePrefix(const std::tm& time, int milliseconds, int level, unsigned thread_id,
                          const char* function, int line);
