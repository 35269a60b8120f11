/*
 * Makes throwaway local users and processes for tests run as root. TestUser adds a user with
 * useradd, reads its ids and home from the password database and deletes it when destroyed; As
 * wraps a command in setpriv. NameSquatter forks a child that takes another user's ids and holds
 * an abstract Unix socket name, kept in step with the parent over two pipes until Stop closes one.
 */
#include "tools/lab/TestUser.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/lab/LabFixture.h"

namespace testlab {

// With prefix "lab" in process 4321 the name is "lab4321".
TestUser::TestUser(const std::string& prefix) : name_(prefix + std::to_string(getpid())) {
    const std::string add =
        "useradd --create-home --user-group --shell /bin/sh '" + name_ + "' >/dev/null 2>&1";
    made_ = std::system(add.c_str()) == 0;
    // When useradd or the lookup fails, uid_ stays 0 and ok() is false.
    if (const passwd* pw = made_ ? getpwnam(name_.c_str()) : nullptr) {
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        home_ = pw->pw_dir;
    }
}

TestUser::~TestUser() {
    if (made_ && std::system(("userdel --remove '" + name_ + "' >/dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "userdel %s failed\n", name_.c_str());
}

std::vector<std::string> TestUser::As(const std::vector<std::string>& command) const {
    // setpriv may still hold root's capabilities when it executes the program (it keeps them
    // to apply its own options); a shell in between executes it as the plain user.
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                                     "--regid=" + std::to_string(gid_), "--init-groups",
                                     "--reset-env", "/bin/sh", "-c", "exec \"$@\"", "sh"};
    // "sh" becomes $0, so the command's words arrive as "$@" unchanged: As({"id", "-u"}) ends in
    // "sh", "id", "-u".
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

NameSquatter::NameSquatter(const std::string& name, uid_t uid, gid_t gid, const std::string& ns) {
    int ready[2], done[2];
    if (pipe(ready) != 0) return;
    if (pipe(done) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    // The namespace is entered before the ids drop, and the group before the user, since setresgid
    // needs privileges that setresuid gives up. Exit codes 10 to 15 name the failed step and come
    // back from Stop.
    if (pid_ == 0) {
        close(ready[0]);
        close(done[1]);
        std::unique_ptr<NetnsScope> scope;
        if (!ns.empty()) {
            scope = std::make_unique<NetnsScope>(ns);
            if (!scope->ok()) _exit(10);
        }
        if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(11);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path[0] stays zero from the initialiser, which makes the name abstract; the address
        // length counts that byte plus the name, with no terminator.
        if (name.size() > sizeof addr.sun_path - 1) _exit(12);
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr),
                 socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
            listen(fd, 8) != 0)
            _exit(13);
        if (write(ready[1], "b", 1) != 1) _exit(14);
        char c;
        if (read(done[0], &c, 1) < 0) _exit(15);
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    done_ = done[1];
    char c = 0;
    // read returns 0 instead of 1 when the child exits before writing, because the parent closed
    // its own copy of the write end above.
    bound_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
}

int NameSquatter::Stop() {
    // Also -1 once stopped, so the destructor after Stop does nothing.
    if (pid_ <= 0) return -1;
    if (done_ >= 0) close(done_);  // the child reads its end of file and leaves
    done_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

NameSquatter::~NameSquatter() { Stop(); }

}  // namespace testlab
