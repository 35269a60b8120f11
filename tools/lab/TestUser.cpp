#include "tools/lab/TestUser.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testlab {

TestUser::TestUser(const std::string& prefix) : name_(prefix + std::to_string(getpid())) {
    const std::string add =
        "useradd --create-home --user-group --shell /bin/sh '" + name_ + "' >/dev/null 2>&1";
    made_ = std::system(add.c_str()) == 0;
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
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

}  // namespace testlab
