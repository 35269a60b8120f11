/*
 * Checks the logging code. It covers the formatters LogFileName and LogLinePrefix, and CLogFile,
 * which opens a file in a Logs subfolder of a program folder and writes whole CRLF-ended lines. It
 * also covers the rotation and repeat-summarising limits set through LogLimits, PruneLogFolder's
 * trimming, and the process-wide OpenLogFile with the WRITE_LOG_* macros. Forked children stand in
 * for separate runs or a SIGKILL, and timestamps are fixed by hand where a file name depends on
 * them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "tests/app/TempFolder.h"

namespace {

// tm_year counts from 1900 and tm_mon from 0, so MakeTime(2024, 1, ...) stores 124 and 0; a fixed
// time keeps expected names independent of the clock.
std::tm MakeTime(int year, int mon, int day, int hour, int min, int sec) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

TEST(LogFormat, FileNameIsFourteenDigits) {
    EXPECT_EQ(LogFileName(MakeTime(2024, 1, 31, 15, 30, 2)), "20240131153002.log");
    // Every field is zero-padded: 2009-9-5 4:03:07 becomes 20090905040307.
    EXPECT_EQ(LogFileName(MakeTime(2009, 9, 5, 4, 3, 7)), "20090905040307.log");
}

TEST(LogFormat, RunFileNameHasMillisecondsAndTheProcessId) {
    // Milliseconds are padded to three digits and the pid follows a dash: 7 ms and pid 4412 give
    // 20240131153002007-4412.log.
    EXPECT_EQ(LogFileName(MakeTime(2024, 1, 31, 15, 30, 2), 7, 4412), "20240131153002007-4412.log");
    EXPECT_EQ(LogFileName(MakeTime(2009, 9, 5, 4, 3, 7), 999, 1), "20090905040307999-1.log");
}

TEST(LogFormat, PrefixLayoutAndLevels) {
    const std::tm t = MakeTime(2024, 1, 31, 15, 30, 2);
    // The millisecond field is padded to four digits, so 42 shows as 0042.
    EXPECT_EQ(LogLinePrefix(t, 42, kLogError, 4412, "S", 45),
              "[2024-01-31 15:30:02:0042][ERROR][ThreadID: 4412][S:45]");
    // Every level but 1 is info.
    for (int level : {0, 2, -1, 7})
        EXPECT_EQ(LogLinePrefix(t, 999, level, 1, "f", 1),
                  "[2024-01-31 15:30:02:0999][INFO][ThreadID: 1][f:1]")
            << level;
}

TEST(LogFile, CreatesMissingFoldersAndWritesWholeLines) {
    TempFolder tmp;
    const std::string program = tmp.Path() + "a/b/";  // neither exists yet
    CLogFile log;
    ASSERT_TRUE(log.Open(program, MakeTime(2024, 1, 31, 15, 30, 2)));
    EXPECT_EQ(log.Path(), program + "Logs/20240131153002.log");

    EXPECT_TRUE(
        log.Write(kLogError, "bool CApplicationApp::InitInstance()", 45, "init socker error"));
    // A 5120-character message shows a line is not cut at any smaller buffer size.
    const std::string big(5 * 1024, 'x');
    EXPECT_TRUE(log.Write(kLogInfo, "f", 7, "%s|%d", big.c_str(), 12));

    const std::string text = ReadWholeFile(log.Path());
    // The regex must match the whole file: exactly two lines, each ending in CRLF, with nothing
    // between them.
    const std::regex lines(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:0\d{3}\]\[ERROR\]\[ThreadID: (\d+)\])"
        R"(\[bool CApplicationApp::InitInstance\(\):45\]init socker error\r\n)"
        R"(\[[^\]]+\]\[INFO\]\[ThreadID: \d+\]\[f:7\]x{5120}\|12\r\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, lines)) << text.substr(0, 200);
    // The thread id printed is gettid of the writing thread.
    EXPECT_EQ(m[1].str(), std::to_string(gettid()));
}

TEST(LogFile, SecondRunInTheSameSecondGetsNoLog) {
    TempFolder tmp;
    const std::tm start = MakeTime(2024, 1, 31, 15, 30, 2);
    CLogFile first;
    ASSERT_TRUE(first.Open(tmp.Path(), start));
    ASSERT_TRUE(first.Write(kLogInfo, "f", 1, "first run"));
    const std::string before = ReadWholeFile(first.Path());

    CLogFile second;
    // The same start time names the same file, so the second Open refuses instead of appending,
    // and the first file is left as it was.
    EXPECT_FALSE(second.Open(tmp.Path(), start));
    EXPECT_FALSE(second.IsOpen());
    // Write on a log that never opened returns false.
    EXPECT_FALSE(second.Write(kLogInfo, "f", 2, "lost"));
    EXPECT_EQ(ReadWholeFile(first.Path()), before);
}

TEST(LogFile, NamedFileBesideTheRunLog) {
    TempFolder tmp;
    const std::tm start = MakeTime(2024, 1, 31, 15, 30, 2);
    CLogFile run, helper, again, nested;
    ASSERT_TRUE(run.Open(tmp.Path(), start));
    ASSERT_TRUE(helper.Open(tmp.Path(), std::string("Helper-1.log")));
    EXPECT_EQ(helper.Path(), tmp.Path() + "Logs/Helper-1.log");
    ASSERT_TRUE(helper.Write(kLogInfo, "f", 1, "helper line"));
    EXPECT_NE(ReadWholeFile(helper.Path()).find("helper line"), std::string::npos);
    EXPECT_FALSE(again.Open(tmp.Path(), std::string("Helper-1.log")));  // never reused
    // A name that climbs out of Logs is refused, and no file appears beside Logs.
    EXPECT_FALSE(nested.Open(tmp.Path(), std::string("../escape.log")));
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "escape.log"));
}

TEST(LogFile, LogsNameTakenByAFileGivesNoLog) {
    TempFolder tmp;
    // A regular file named Logs blocks the folder; Open fails and leaves the file's content
    // intact.
    tmp.Write("Logs", "not a folder");
    CLogFile log;
    EXPECT_FALSE(log.Open(tmp.Path(), MakeTime(2024, 1, 1, 0, 0, 0)));
    EXPECT_EQ(ReadWholeFile(tmp.Path() + "Logs"), "not a folder");
}

TEST(LogFile, LinesOfManyThreadsNeverMix) {
    TempFolder tmp;
    CLogFile log;
    ASSERT_TRUE(log.Open(tmp.Path(), MakeTime(2024, 1, 1, 0, 0, 0)));
    constexpr int kThreads = 4, kLines = 200;
    const std::string body(3000, 'y');  // longer than a pipe-atomic write
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // t runs 0 to 3, one digit, which is what [w:\d] below matches.
            for (int i = 0; i < kLines; ++i) log.Write(kLogInfo, "w", t, "%d:%s", i, body.c_str());
        });
    for (auto& th : threads) th.join();

    const std::string text = ReadWholeFile(log.Path());
    // Any interleaved write would break the y{3000} run, so each line must match on its own.
    const std::regex one(R"(\[[^\]]+\]\[INFO\]\[ThreadID: \d+\]\[w:\d\]\d+:y{3000})");
    size_t count = 0, pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        ASSERT_TRUE(std::regex_match(text.substr(pos, end - pos), one)) << "line " << count;
        pos = end + 2;
        ++count;
    }
    // All 4 × 200 = 800 lines arrive, none lost or merged.
    EXPECT_EQ(count, size_t{kThreads * kLines});
}

// A line is in the file the moment WriteLog returns: a process killed right after keeps it.
TEST(LogFile, LineSurvivesTheProcessBeingKilled) {
    TempFolder tmp;
    // The two passes start at seconds 0 and 1, so their names differ; a repeated start time would
    // make the second Open fail.
    for (const bool sync : {false, true}) {
        CLogFile log;
        ASSERT_TRUE(log.Open(tmp.Path(), MakeTime(2024, 1, 1, 0, 0, sync ? 1 : 0)));
        log.SetSyncToDisk(sync);
        const pid_t pid = fork();
        if (pid == 0) {
            log.Write(kLogError, "f", 1, "last words");
            // SIGKILL runs no exit handlers or destructors, so only what Write already put in the
            // file can survive, with syncing off as well as on.
            kill(getpid(), SIGKILL);  // no exit handlers, no destructors
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_TRUE(ReadWholeFile(log.Path()).ends_with("[f:1]last words\r\n")) << sync;
    }
}

// Logs and their folder hold device names, addresses and what the user did: the user's alone.
TEST(LogFile, FolderAndFileAreTheUsersAlone) {
    TempFolder tmp;
    // Under umask 022 a plain create would leave group and other read bits. Expecting 0600 and
    // 0700 shows Open narrows the modes itself.
    const mode_t old = umask(022);
    CLogFile log;
    ASSERT_TRUE(log.Open(tmp.Path() + "p/", MakeTime(2024, 1, 1, 0, 0, 0)));
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(log.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((tmp.Path() + "p/Logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Runs started in the same second (scripts calling merrowin-cli in a loop) each get a log.
TEST(ProcessLog, RunsStartedTogetherEachGetTheirOwnFile) {
    TempFolder tmp;
    constexpr int kRuns = 4;
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        const pid_t pid = fork();
        // OpenLogFile runs only in the forked children, so the parent's process-wide log stays
        // unopened for MacroBeforeAndAfterOpen. Exit code 1 marks a run that failed to open or
        // write.
        if (pid == 0) _exit(OpenLogFile(tmp.Path()) && WRITE_LOG_INFO("run %d", i) ? 0 : 1);
        runs.push_back(pid);
    }
    for (const pid_t pid : runs) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run without a log";
    }
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path() + "Logs")) {
        ++files;
        // 17 digits (14 plus milliseconds), then the pid, so runs in the same millisecond still
        // differ.
        EXPECT_TRUE(std::regex_match(e.path().filename().string(),
                                     std::regex(R"(\d{17}-\d+\.log)")))
            << e.path();
    }
    EXPECT_EQ(files, size_t{kRuns});
}

// A busy run keeps at most its file and one rotation of it.
TEST(LogFile, FullFileIsRotatedOnce) {
    TempFolder tmp;
    CLogFile log;
    ASSERT_TRUE(log.Open(tmp.Path(), MakeTime(2024, 1, 1, 0, 0, 0)));
    LogLimits limits;
    limits.file_bytes = 4096;
    log.SetLimits(limits);
    // 500 lines far exceed 4096 bytes, so the file rotates many times, yet only one .1 file may
    // remain.
    for (int i = 0; i < 500; ++i) log.Write(kLogInfo, "f", 1, "line %04d %s", i, "padding");
    const std::string current = ReadWholeFile(log.Path());
    const std::string rotated = ReadWholeFile(log.Path() + ".1");
    EXPECT_LE(current.size(), 4096u);
    // Over 3000 bytes shows the rotated file was close to full when set aside.
    EXPECT_GT(rotated.size(), 3000u);
    EXPECT_LE(rotated.size(), 4096u);
    EXPECT_NE(current.find("line 0499 padding\r\n"), std::string::npos);
    EXPECT_EQ(current.find("line 0000 "), std::string::npos);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.Path() + "Logs"))
        ++files;
    EXPECT_EQ(files, 2u);
    // Each rotated line is whole.
    EXPECT_TRUE(rotated.starts_with("[")) << rotated.substr(0, 80);
    EXPECT_TRUE(rotated.ends_with("padding\r\n"));
}

// Acknowledgements of a thousand devices: a line repeated word for word is written once per
// interval, then summarised.
TEST(LogFile, RepeatedLinesAreSummarisedPerInterval) {
    TempFolder tmp;
    CLogFile log;
    ASSERT_TRUE(log.Open(tmp.Path(), MakeTime(2024, 1, 1, 0, 0, 0)));
    LogLimits limits;
    limits.repeat_interval = std::chrono::milliseconds(300);
    // Burst 1 with a 300 ms interval: the first copy is written and the next 999 are held back.
    limits.repeat_burst = 1;
    log.SetLimits(limits);
    for (int i = 0; i < 1000; ++i) log.Write(kLogInfo, "ack", 9, "heartbeat ack ip:%s", "10.0.0.1");
    // Different text is a line of its own, not a repeat.
    log.Write(kLogInfo, "ack", 9, "heartbeat ack ip:%s", "10.0.0.2");
    std::string text = ReadWholeFile(log.Path());
    auto count = [](const std::string& t, const std::string& what) {
        size_t n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(text, "heartbeat ack ip:10.0.0.1"), 1u) << text.substr(0, 400);
    EXPECT_EQ(count(text, "heartbeat ack ip:10.0.0.2"), 1u);

    // The next interval: the line goes out again, after the summary of the last one.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    log.Write(kLogInfo, "ack", 9, "heartbeat ack ip:%s", "10.0.0.1");
    text = ReadWholeFile(log.Path());
    const std::regex summary(
        R"(\[[^\]]+\]\[INFO\]\[ThreadID: \d+\]\[ack:9\]heartbeat ack ip:10\.0\.0\.1 \(repeated 999 more times in \d+ ms\)\r\n)");
    EXPECT_TRUE(std::regex_search(text, summary)) << text;
    EXPECT_EQ(count(text, "heartbeat ack ip:10.0.0.1\r\n"), 2u) << text;
    EXPECT_EQ(count(text, "repeated"), 1u) << "a line said once has no summary";
    // Held-back repeats are told when the file closes.
    log.Write(kLogInfo, "ack", 9, "heartbeat ack ip:%s", "10.0.0.1");
    // The line at 524 opened a new interval and this one is held, so the flush reports 1.
    log.FlushRepeats();
    EXPECT_EQ(count(ReadWholeFile(log.Path()), "(repeated 1 more times"), 1u);
}

// A few repeats pass as they are (a command sending the same order to three devices logs three
// lines); only beyond them are lines held back.
TEST(LogFile, AFewRepeatsPassBeforeTheyAreHeldBack) {
    TempFolder tmp;
    CLogFile log;
    ASSERT_TRUE(log.Open(tmp.Path(), MakeTime(2024, 1, 1, 0, 0, 0)));
    for (int i = 0; i < 10; ++i) log.Write(kLogInfo, "send", 3, "order sent");
    log.FlushRepeats();
    const std::string text = ReadWholeFile(log.Path());
    size_t plain = 0;
    for (size_t at = text.find("]order sent\r\n"); at != std::string::npos;
         at = text.find("]order sent\r\n", at + 1))
        ++plain;
    EXPECT_EQ(plain, LogLimits{}.repeat_burst);
    // Together these checks fix the default burst: 10 lines give 3 plain and 7 held.
    EXPECT_NE(text.find("order sent (repeated 7 more times in "), std::string::npos) << text;
}

// At start the folder is cut to its age and size limits, oldest first; other files stay.
TEST(LogFolder, PrunedByAgeThenTotalSize) {
    TempFolder tmp;
    const std::string logs = tmp.Path() + "Logs/";
    std::filesystem::create_directories(logs);
    const auto now = std::filesystem::file_time_type::clock::now();
    const struct {
        const char* name;
        size_t size;
        int hoursOld;
        bool stays;
    } files[] = {
        {"20240101000000000-1.log", 100, 24 * 40, false},   // too old
        {"20240101000000000-1.log.1", 100, 24 * 40, false}, // its rotation, too old
        {"20240201000000000-2.log", 1000, 48, false},       // oldest beyond the size
        {"FileServer-20240201000000000-3.log", 1000, 30, false},
        {"20240202000000000-4.log", 1000, 20, true},
        {"20240202000000000-5.log.1", 1000, 10, true},
        {"20240203000000000-6.log", 500, 1, true},
        {"notes.txt", 100000, 24 * 400, true},  // not a log
    };
    for (const auto& f : files) {
        std::ofstream(logs + f.name) << std::string(f.size, 'x');
        // Each file's age is set by backdating its modification time from now.
        std::filesystem::last_write_time(logs + f.name, now - std::chrono::hours(f.hoursOld));
    }
    LogLimits limits;
    // Age first removes the two 40-day files, leaving 4500 bytes of logs. Oldest first then drops
    // the 48-hour file (3500) and the 30-hour one (2500 ≤ 2600). notes.txt is not a log, so its
    // 100000 bytes neither count nor go.
    limits.folder_bytes = 2600;
    limits.max_age = std::chrono::hours(24 * 14);
    PruneLogFolder(logs, limits, std::chrono::system_clock::now());
    for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(logs + f.name), f.stays) << f.name;
}

// The process-wide log: nothing is written before it is opened, then the macro supplies the
// caller's signature and line.
TEST(ProcessLog, MacroBeforeAndAfterOpen) {
    // Returns false, and the text never reaches any file.
    EXPECT_FALSE(WRITE_LOG_INFO("before open"));
    TempFolder tmp;
    ASSERT_TRUE(OpenLogFile(tmp.Path()));
    // The line number of the macro call on the next line, checked below.
    const int line = __LINE__ + 1;
    EXPECT_TRUE(WRITE_LOG_ERROR("value %d", 5));
    EXPECT_FALSE(OpenLogFile(tmp.Path())) << "the log is opened once per process";

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path() + "Logs"))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string text = ReadWholeFile(files[0].string());
    EXPECT_NE(text.find("[ERROR]"), std::string::npos);
    // The signature written is that of the calling test body.
    EXPECT_NE(text.find("MacroBeforeAndAfterOpen"), std::string::npos) << text;
    EXPECT_NE(text.find(":" + std::to_string(line) + "]value 5\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("before open"), std::string::npos);
}

}  // namespace
