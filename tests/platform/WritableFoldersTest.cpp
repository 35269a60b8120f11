/*
 * Tests where the program puts its logs and data. The pure choice functions take a
 * WriteEnvironment and prefer the program folder when it is writable. IsProgramFolderWritable,
 * MakePrivateFolder and the Writable functions are then checked on real folders under the system
 * temp directory, with XDG variables overridden for one test. Scratch and EnvOverride undo their
 * changes in their destructors, so tests do not see each other's folders or variables.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/WritableFolders.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder (trailing '/') removed afterwards.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "merrowin-wf-XXXXXX").string();
        // On failure path stays empty, and each test asserts it is set before using it.
        if (mkdtemp(pattern.data())) path = pattern + "/";
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Sets an environment variable for one test and puts the old value back.
struct EnvOverride {
    std::string name;
    std::string old;
    bool had;
    EnvOverride(const char* n, const std::string& value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        // The third argument 1 overwrites any value already set.
        setenv(n, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    // Masks to the nine permission bits, so a check against 0700 fails on any group or others
    // access.
    return st.st_mode & 0777;
}

TEST(WritableFolders, ChoiceFollowsWritabilityAndEnvironment) {
    const struct {
        const char* what;
        bool writable;
        platform::WriteEnvironment env;
        const char* logs;
        const char* data;
    } cases[] = {
        {"writable folder keeps everything beside the program",
         true,
         {"/s", "/r", "/home/a", 1000},
         "/opt/m/",
         "/opt/m/"},
        {"XDG folders",
         false,
         {"/s", "/run/user/1000", "/home/a", 1000},
         "/s/merrowin/",
         "/run/user/1000/merrowin/"},
        {"trailing slashes are not doubled",
         false,
         {"/s/", "/r/", "/home/a", 7},
         "/s/merrowin/",
         "/r/merrowin/"},
        {"unset: home's state folder, private /tmp folder",
         false,
         {"", "", "/home/a", 1000},
         "/home/a/.local/state/merrowin/",
         "/tmp/merrowin-1000/"},
        {"relative values are ignored",
         false,
         {"state", "run", "/home/b/", 1001},
         "/home/b/.local/state/merrowin/",
         "/tmp/merrowin-1001/"},
        {"no home at all: logs beside the data",
         false,
         {"", "", "", 5},
         "/tmp/merrowin-5/",
         "/tmp/merrowin-5/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Example: with state and runtime unset, home /home/a and uid 1000, logs go to
        // /home/a/.local/state/merrowin/ and data to /tmp/merrowin-1000/. With no home either,
        // both use /tmp/merrowin-5/ for uid 5.
        EXPECT_EQ(platform::ChooseLogParent("/opt/m/", c.writable, c.env), c.logs);
        EXPECT_EQ(platform::ChooseDataFolder("/opt/m/", c.writable, c.env), c.data);
    }
}

TEST(WritableFolders, SystemFoldersAreNeverWritableButOwnFoldersAre) {
    Scratch s;
    ASSERT_FALSE(s.path.empty());
    EXPECT_TRUE(platform::IsProgramFolderWritable(s.path));
    EXPECT_TRUE(platform::IsProgramFolderWritable(""));  // relative paths, as before
    // Even root (the test run) must not write under /usr, also when reached through a link.
    EXPECT_FALSE(platform::IsProgramFolderWritable("/usr/"));
    EXPECT_FALSE(platform::IsProgramFolderWritable("/usr/lib/"));
    // A link inside a writable folder that leads into /usr/share must be judged by where it leads.
    ASSERT_EQ(symlink("/usr/share", (s.path + "link").c_str()), 0);
    EXPECT_FALSE(platform::IsProgramFolderWritable(s.path + "link/"));
    EXPECT_FALSE(platform::IsProgramFolderWritable("/no/such/folder/"));
}

TEST(WritableFolders, PrivateFolderIsMadeNarrowedOrRefused) {
    Scratch s;
    ASSERT_FALSE(s.path.empty());
    const unsigned me = getuid();

    // Made with its missing parents, closed to everyone else.
    const std::string fresh = s.path + "a/b/merrowin/";
    // Parents a and b are created as well; only the last folder's mode is checked here.
    ASSERT_TRUE(platform::MakePrivateFolder(fresh, me));
    EXPECT_EQ(ModeOf(s.path + "a/b/merrowin"), 0700u);
    EXPECT_TRUE(platform::MakePrivateFolder(fresh, me));  // again: still fine

    // An own folder left open is narrowed.
    const std::string open = s.path + "open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // chmod after mkdir because the 0777 given to mkdir is narrowed by the umask.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    EXPECT_TRUE(platform::MakePrivateFolder(open, me));
    EXPECT_EQ(ModeOf(open), 0700u);

    // Someone else's folder, a link to a folder, a file, a relative path: refused.
    EXPECT_FALSE(platform::MakePrivateFolder(fresh, me + 1));
    ASSERT_EQ(symlink(fresh.c_str(), (s.path + "link").c_str()), 0);
    // The link leads to a real folder made above, so the refusal comes from the link itself, not
    // from a missing target.
    EXPECT_FALSE(platform::MakePrivateFolder(s.path + "link/", me));
    {
        FILE* f = std::fopen((s.path + "file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_FALSE(platform::MakePrivateFolder(s.path + "file", me));
    EXPECT_FALSE(platform::MakePrivateFolder("relative/merrowin/", me));
}

TEST(WritableFolders, InstalledProgramWritesToTheUsersFolders) {
    Scratch s;
    ASSERT_FALSE(s.path.empty());
    EnvOverride runtime("XDG_RUNTIME_DIR", s.path + "run");
    EnvOverride state("XDG_STATE_HOME", s.path + "state");
    // The runtime folder is made 0700, as a session's would be.
    ASSERT_EQ(mkdir((s.path + "run").c_str(), 0700), 0);

    // /usr/lib/merrowin/ is never writable, so both folders come from the overridden variables.
    EXPECT_EQ(platform::WritableLogParent("/usr/lib/merrowin/"), s.path + "state/merrowin/");
    const std::string data = platform::WritableDataFolder("/usr/lib/merrowin/");
    EXPECT_EQ(data, s.path + "run/merrowin/");
    // WritableDataFolder also creates the data folder, closed to everyone else.
    EXPECT_EQ(ModeOf(s.path + "run/merrowin"), 0700u);

    // A writable program folder keeps its files beside itself, whatever the environment says.
    EXPECT_EQ(platform::WritableDataFolder(s.path), s.path);
    EXPECT_EQ(platform::WritableLogParent(s.path), s.path);
}

TEST(WritableFolders, UnusableRuntimeFolderFallsBackToAPrivateFolder) {
    Scratch s;
    ASSERT_FALSE(s.path.empty());
    // "merrowin" in the runtime folder is a link someone planted: never followed.
    ASSERT_EQ(symlink(s.path.c_str(), (s.path + "merrowin").c_str()), 0);
    EnvOverride runtime("XDG_RUNTIME_DIR", s.path);

    // fixed is the expected fallback. If it already exists, it belongs to the user running the
    // test and must survive.
    const std::string fixed = "/tmp/merrowin-" + std::to_string(getuid()) + "/";
    const bool existed = fs::exists(fixed);
    const std::string data = platform::WritableDataFolder("/usr/lib/merrowin/");
    EXPECT_NE(data, s.path + "merrowin/");
    // Only the prefix is required, so a variant of the fixed name passes too.
    ASSERT_TRUE(data.starts_with("/tmp/merrowin-" + std::to_string(getuid()))) << data;
    struct stat st {};
    ASSERT_EQ(lstat(data.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::error_code ec;
    // Removes only what this test made: the fixed folder if it did not exist before, or any other
    // folder chosen.
    if (!existed || data != fixed) fs::remove(data, ec);
}

}  // namespace
