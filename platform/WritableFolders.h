#pragma once
// Where the program writes. Run from a folder it may write (the build tree, an unpacked copy),
// everything stays beside the executable as it always has: Logs/, data.mdb and
// service/FileServer.ini. Installed by the package into /usr/lib/merrowin/, that folder belongs to
// the system, so the writes go to the user's own folders instead:
//   logs:                 $XDG_STATE_HOME/merrowin/Logs/   (default ~/.local/state)
//   data.mdb, ini files:  $XDG_RUNTIME_DIR/merrowin/       (per user, private, cleared at logout)
// Without a usable runtime folder, a private folder /tmp/merrowin-<uid>/ (mode 0700, owned by the
// user) stands in, so two users on one PC never share a data.mdb.
//
// A folder under /usr counts as not writable even for root: /usr holds the system's read-only
// files, and a root run of the installed program must not leave files there either.

#include <optional>
#include <string>

namespace platform {

// What decides the folders, gathered once so that the rules can be tested without touching the
// real environment.
struct WriteEnvironment {
    std::string state_home;   // $XDG_STATE_HOME as given (may be empty or relative)
    std::string runtime_dir;  // $XDG_RUNTIME_DIR as given
    std::string home;         // $HOME, else the password database's home folder
    unsigned uid = 0;
};

WriteEnvironment CurrentWriteEnvironment();

// True when the program may keep its files beside itself: the folder is writable by the real
// user and is not under /usr.
bool IsProgramFolderWritable(const std::string& program_folder);

// The folder (with trailing '/') under which the log folder "Logs/" is made; without a state
// home or a home folder, the data folder. Pure: creates nothing.
std::string ChooseLogParent(const std::string& program_folder, bool writable,
                            const WriteEnvironment& env);

// The folder (with trailing '/') of data.mdb and of the ini files the program writes. Pure:
// creates nothing; the fixed /tmp fallback is returned when the runtime folder is unusable.
std::string ChooseDataFolder(const std::string& program_folder, bool writable,
                             const WriteEnvironment& env);

// Makes `folder` (trailing '/' allowed) as a private folder of `uid`: created with mode 0700
// (parents as needed), and accepted only when it is a real folder (not a link), owned by `uid`
// and closed to group and others. An existing folder of the user with wider rights is narrowed.
bool MakePrivateFolder(const std::string& folder, unsigned uid);

// The real thing, for the running process and its program folder (default: the executable's).
// The data folder is created private; when the /tmp fallback is taken by someone else, a fresh
// private temporary folder is used instead. The data folder is empty only when nothing at all
// can be made.
std::string WritableLogParent();
std::string WritableLogParent(const std::string& program_folder);
std::string WritableDataFolder();
std::string WritableDataFolder(const std::string& program_folder);

}  // namespace platform
