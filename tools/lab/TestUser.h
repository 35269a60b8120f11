#pragma once
// A throwaway ordinary user for tests that need a second, unprivileged local user (root only):
// made with useradd (with a home and a group of its own) and removed again with its home.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testlab {

class TestUser {
  public:
    // `prefix` plus the process id names the user.
    explicit TestUser(const std::string& prefix);
    ~TestUser();
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    bool ok() const { return made_ && uid_ != 0; }
    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::string& home() const { return home_; }

    // The command line that runs `command` as this user, with a clean
    // environment (setpriv --reset-env): HOME, USER, PATH and nothing else. The program is
    // executed by the user alone (no capability of the caller's), so file permissions hold.
    std::vector<std::string> As(const std::vector<std::string>& command) const;

  private:
    std::string name_, home_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

// A process of another user that listens on an abstract Unix socket name (in network namespace
// `ns` when one is named) until the object goes, as a local user squatting on a name would.
class NameSquatter {
  public:
    NameSquatter(const std::string& name, uid_t uid, gid_t gid, const std::string& ns = {});
    ~NameSquatter();
    NameSquatter(const NameSquatter&) = delete;
    NameSquatter& operator=(const NameSquatter&) = delete;
    // True once the name is bound; the process ended normally when `Stop` returns 0.
    bool ok() const { return bound_; }
    int Stop();

  private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool bound_ = false;
};

}  // namespace testlab
