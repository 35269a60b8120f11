/*
 * Decides where logs and data are written and creates the private data folder.
 * CurrentWriteEnvironment gathers the environment once. IsProgramFolderWritable decides whether
 * files stay beside the program. The pure ChooseLogParent and ChooseDataFolder map those inputs to
 * a folder. WritableDataFolder then creates its choice with MakePrivateFolder; if that fails it
 * tries the fixed /tmp name, and last a fresh mkdtemp folder.
 */
#include "platform/WritableFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/ProgramFolder.h"

namespace platform {
namespace {

constexpr const char* kAppFolder = "merrowin/";

std::string WithSlash(std::string folder) {
    // An empty folder stays empty, meaning paths relative to the current folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string FallbackDataFolder(unsigned uid) {
    return "/tmp/merrowin-" + std::to_string(uid) + "/";
}

// A fresh private folder under /tmp, for when the fixed fallback name is taken by another user.
std::string MakeTemporaryFolder(unsigned uid) {
    std::string pattern = "/tmp/merrowin-" + std::to_string(uid) + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and rewrites the X characters in place; the result
    // is empty on failure.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern + "/";
}

}  // namespace

WriteEnvironment CurrentWriteEnvironment() {
    WriteEnvironment env;
    env.state_home = Getenv("XDG_STATE_HOME");
    env.runtime_dir = Getenv("XDG_RUNTIME_DIR");
    env.home = Getenv("HOME");
    env.uid = getuid();
    if (!IsAbsolute(env.home)) {
        // su and some service managers leave HOME out: the password database still knows it.
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        // When the lookup fails, home keeps what the environment gave, and ChooseLogParent later
        // ignores it if it is not absolute.
        if (getpwuid_r(env.uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr)
            env.home = found->pw_dir;
    }
    return env;
}

bool IsProgramFolderWritable(const std::string& program_folder) {
    if (program_folder.empty()) return true;  // relative paths, as the callers did before
    std::error_code ec;
    // Resolving links and ".." makes a path such as /opt/../usr/lib/merrowin count as under /usr;
    // on error the path as given is checked instead.
    const std::filesystem::path real = std::filesystem::weakly_canonical(program_folder, ec);
    const std::string text =
        WithSlash((ec ? std::filesystem::path(program_folder) : real).string());
    // The trailing slash keeps a folder such as /usrdata from matching.
    if (text == "/usr/" || text.starts_with("/usr/")) return false;
    // access checks the real user, so a setuid-root run is judged by the user who started it.
    return access(program_folder.c_str(), W_OK) == 0;
}

std::string ChooseLogParent(const std::string& program_folder, bool writable,
                            const WriteEnvironment& env) {
    if (writable) return program_folder;
    // Relative values are to be ignored, as if unset.
    if (IsAbsolute(env.state_home)) return WithSlash(env.state_home) + kAppFolder;
    if (IsAbsolute(env.home)) return WithSlash(env.home) + ".local/state/" + kAppFolder;
    // For example, with XDG_STATE_HOME unset and no absolute HOME, the logs go under
    // $XDG_RUNTIME_DIR/merrowin/ or /tmp/merrowin-<uid>/.
    return ChooseDataFolder(program_folder, false, env);  // no home: beside the data
}

std::string ChooseDataFolder(const std::string& program_folder, bool writable,
                             const WriteEnvironment& env) {
    if (writable) return program_folder;
    if (IsAbsolute(env.runtime_dir)) return WithSlash(env.runtime_dir) + kAppFolder;
    return FallbackDataFolder(env.uid);
}

bool MakePrivateFolder(const std::string& folder, unsigned uid) {
    if (!IsAbsolute(folder)) return false;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::error_code ec;
    // Errors here are ignored; mkdir below fails if a parent is still missing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat rejects a link at the path instead of following it. A folder owned by another user
    // also fails here, which makes WritableDataFolder move on.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string WritableLogParent() { return WritableLogParent(GetProgramFolder()); }

std::string WritableLogParent(const std::string& program_folder) {
    return ChooseLogParent(program_folder, IsProgramFolderWritable(program_folder),
                           CurrentWriteEnvironment());
}

std::string WritableDataFolder() { return WritableDataFolder(GetProgramFolder()); }

std::string WritableDataFolder(const std::string& program_folder) {
    // A writable program folder is returned as is, with no private folder made.
    if (IsProgramFolderWritable(program_folder)) return program_folder;
    const WriteEnvironment env = CurrentWriteEnvironment();
    const std::string chosen = ChooseDataFolder(program_folder, false, env);
    if (MakePrivateFolder(chosen, env.uid)) return chosen;
    const std::string fallback = FallbackDataFolder(env.uid);
    // The retry is skipped when the first choice already was the /tmp name.
    if (chosen != fallback && MakePrivateFolder(fallback, env.uid)) return fallback;
    // This is empty when mkdtemp fails too.
    return MakeTemporaryFolder(env.uid);
}

}  // namespace platform
