// The Debian package as a user gets it. The package is built by the "deb" target before these
// tests run (test package_build).
//  - Linters: lintian on the package, desktop-file-validate and appstreamcli on its desktop
//    files.
//  - Installed: apt-get installs the package, a fresh unprivileged user runs the installed
//    merrowin-cli inside a lab network against five simulated devices; all five are found,
//    the ARP announcement reaches the device side (the capability the package gives), and
//    nothing is written under /usr. apt-get purge must then leave none of the package's files.
// The install test changes the machine, so it runs only as root and takes its package and its
// user away again, also when a check fails.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/lab/LabFixture.h"
#include "tools/lab/TestUser.h"

namespace {

namespace fs = std::filesystem;

const std::string kDeb = std::string(MERROWIN_DEB_DIR) + "/merrowin_" MERROWIN_VERSION "_amd64.deb";

struct Result {
    int code = -1;
    std::string out;  // standard output and error together
};

// Runs a shell command line on the host (package tools, user tools) and collects its output.
Result Sh(const std::string& command) {
    Result r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool PackageInstalled() {
    return Sh("dpkg-query -W -f='${Status}' merrowin 2>/dev/null | grep -q 'install ok installed'")
               .code == 0;
}

// Unpacks the package's own files into a scratch folder (for the linters of its desktop files).
class Unpacked {
  public:
    Unpacked() {
        char pattern[] = "/tmp/merrowin-deb-XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir_ = pattern;
        if (!dir_.empty()) ok_ = Sh("dpkg-deb -x '" + kDeb + "' '" + dir_ + "'").code == 0;
    }
    ~Unpacked() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    std::string operator/(const std::string& rel) const { return dir_ + "/" + rel; }

  private:
    std::string dir_;
    bool ok_ = false;
};

TEST(Package, LintersFindNothing) {
    ASSERT_TRUE(fs::exists(kDeb)) << kDeb << " not built";
    Unpacked files;
    ASSERT_TRUE(files.ok());
    const std::string desktop = files / "usr/share/applications/org.merrowin.merrowin.desktop";
    const std::string metainfo = files / "usr/share/metainfo/org.merrowin.merrowin.metainfo.xml";
    const struct {
        const char* tool;
        std::string command;
    } checks[] = {
        {"lintian", "lintian --fail-on error,warning,info --display-info '" + kDeb + "'"},
        {"desktop-file-validate", "desktop-file-validate '" + desktop + "'"},
        {"appstreamcli", "appstreamcli validate --no-net --pedantic '" + metainfo + "'"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.tool);
        ASSERT_EQ(Sh(std::string("command -v ") + c.tool).code, 0)
            << c.tool << " missing: scripts/deps installs it";
        const Result r = Sh(c.command);
        EXPECT_EQ(r.code, 0) << r.out;
        // Clean means clean: no warnings or notes either.
        EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("I: "), std::string::npos) << r.out;
    }
}

TEST(Package, HoldsTheLayoutAndTheDesktopFiles) {
    ASSERT_TRUE(fs::exists(kDeb)) << kDeb << " not built";
    Unpacked files;
    ASSERT_TRUE(files.ok());
    for (const char* rel :
         {"usr/lib/merrowin/merrowin", "usr/lib/merrowin/merrowin-cli",
          "usr/lib/merrowin/merrowin-devsim", "usr/lib/merrowin/service/FileServer",
          "usr/lib/merrowin/Setting.ini", "usr/lib/merrowin/Languages/English.lng",
          "usr/lib/merrowin/Languages/Chinese.lng", "usr/lib/merrowin/Skin/Application.ico",
          "usr/share/man/man1/merrowin.1.gz", "usr/share/man/man1/merrowin-cli.1.gz",
          "usr/share/man/man1/merrowin-devsim.1.gz", "usr/lib/merrowin/merrowin-lab",
          "usr/share/man/man8/merrowin-lab.8.gz",
          "usr/share/bash-completion/completions/merrowin-cli",
          "usr/share/icons/hicolor/16x16/apps/merrowin.png",
          "usr/share/icons/hicolor/48x48/apps/merrowin.png",
          "usr/share/icons/hicolor/256x256/apps/merrowin.png", "usr/share/doc/merrowin/copyright",
          "usr/share/doc/merrowin/changelog.gz", "lib/systemd/system/merrowin-agent.service",
          "usr/share/merrowin/prometheus/merrowin-rules.yml"}) {
        EXPECT_TRUE(fs::is_regular_file(files / rel)) << rel;
    }
    for (const char* program : {"merrowin", "merrowin-cli", "merrowin-devsim"}) {
        const std::string link = files / (std::string("usr/bin/") + program);
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/merrowin") / program);
    }
    // The lab helper is root's: on root's PATH only, and runnable.
    const std::string lab = files / "usr/sbin/merrowin-lab";
    ASSERT_TRUE(fs::is_symlink(lab)) << lab;
    EXPECT_EQ(fs::read_symlink(lab), fs::path("../lib/merrowin/merrowin-lab"));
    EXPECT_NE(fs::status(files / "usr/lib/merrowin/merrowin-lab").permissions() &
                  fs::perms::others_exec,
              fs::perms::none);
    // Dependencies come from dpkg-shlibdeps: the libraries the programs link are named.
    const Result depends = Sh("dpkg-deb -f '" + kDeb + "' Depends");
    for (const char* lib : {"libc6", "libqt6widgets6", "libsqlite3-0", "libpcap0.8", "libstdc++6",
                            "libprometheus-cpp-pull1.0"})
        EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;
    // Every program answers --version with its name and the version (the man pages' source).
    // The pages as man shows them: a synopsis, and no word split at a line's end (U+2010).
    for (const char* page : {"man1/merrowin", "man1/merrowin-cli", "man1/merrowin-devsim",
                             "man8/merrowin-lab"}) {
        const std::string path = files / "usr/share/man/" + page + "." + std::string(1, page[3]) + ".gz";
        const Result man = Sh("zcat '" + path + "'");
        EXPECT_NE(man.out.find(MERROWIN_VERSION), std::string::npos) << page << man.out;
        EXPECT_NE(man.out.find(".SH DESCRIPTION"), std::string::npos) << page << man.out;
        const Result shown = Sh("MANWIDTH=80 man -l '" + path + "'");
        if (std::string(page) != "man1/merrowin")  // the window program takes no arguments
            EXPECT_NE(shown.out.find("SYNOPSIS"), std::string::npos) << page << shown.out;
        EXPECT_EQ(shown.out.find("\u2010"), std::string::npos) << page << shown.out;
    }
    const Result cli = Sh("MANWIDTH=80 man -l '" + files / "usr/share/man/man1/merrowin-cli.1.gz'");
    for (const char* part : {"EXAMPLES", "~/.local/state/merrowin/Logs/", "$XDG_RUNTIME_DIR/merrowin/"})
        EXPECT_NE(cli.out.find(part), std::string::npos) << part;
}

// The package, installed for one test and purged again whatever happens.
class InstalledPackage {
  public:
    Result Install() {
        installed_ = true;  // a half-done install is purged too
        return Sh(
            "DEBIAN_FRONTEND=noninteractive apt-get install -y -q "
            "-o DPkg::Lock::Timeout=120 --no-install-recommends '" +
            kDeb + "'");
    }
    Result Purge() {
        installed_ = false;
        return Sh(
            "DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=120 "
            "merrowin");
    }
    ~InstalledPackage() {
        if (installed_) Purge();
    }

  private:
    bool installed_ = false;
};

// Announcements (sender address = target address) of `ip` in a pcap file.
int CountAnnouncements(const std::string& pcap, const uint8_t ip[4]) {
    const std::string bytes = Slurp(pcap);
    int found = 0;
    for (size_t at = 24; at + 16 <= bytes.size();) {
        uint32_t len = 0;
        std::memcpy(&len, bytes.data() + at + 8, 4);  // captured length, little-endian host
        if (at + 16 + len > bytes.size()) break;
        const auto* f = reinterpret_cast<const uint8_t*>(bytes.data() + at + 16);
        if (len >= 42 && f[12] == 0x08 && f[13] == 0x06 && f[21] == 1 &&
            std::memcmp(f + 28, ip, 4) == 0 && std::memcmp(f + 38, ip, 4) == 0)
            ++found;
        at += 16 + len;
    }
    return found;
}

TEST(Package, InstalledProgramWorksForAnOrdinaryUserAndPurgesCleanly) {
    if (geteuid() != 0) GTEST_SKIP() << "installs a package and adds a user: root only";
    ASSERT_TRUE(fs::exists(kDeb)) << kDeb << " not built";
    if (PackageInstalled())
        GTEST_SKIP() << "a merrowin package is installed on this machine; not replacing it";

    InstalledPackage package;
    const Result install = package.Install();
    ASSERT_EQ(install.code, 0) << install.out;
    ASSERT_TRUE(PackageInstalled());
    const Result listed = Sh("dpkg-query -L merrowin");
    ASSERT_EQ(listed.code, 0) << listed.out;

    // The capabilities, not root: one each, on the programs that need them.
    const Result caps =
        Sh("getcap /usr/lib/merrowin/merrowin /usr/lib/merrowin/merrowin-cli "
           "/usr/lib/merrowin/service/FileServer /usr/lib/merrowin/merrowin-devsim");
    EXPECT_NE(caps.out.find("/usr/lib/merrowin/merrowin cap_net_raw=ep"), std::string::npos)
        << caps.out;
    EXPECT_NE(caps.out.find("/usr/lib/merrowin/merrowin-cli cap_net_raw=ep"), std::string::npos)
        << caps.out;
    EXPECT_NE(caps.out.find("FileServer cap_net_bind_service=ep"), std::string::npos) << caps.out;
    EXPECT_EQ(caps.out.find("merrowin-devsim"), std::string::npos) << caps.out;
    struct stat st {};
    ASSERT_EQ(stat("/usr/lib/merrowin/merrowin-cli", &st), 0);
    EXPECT_EQ(st.st_mode & S_ISUID, 0u) << "setuid although file capabilities work";

    // The agent's service as installed: its program and manual page in place, and nothing
    // enabled or started it.
    const Result verify = Sh("systemd-analyze verify /lib/systemd/system/merrowin-agent.service");
    EXPECT_EQ(verify.code, 0) << verify.out;
    EXPECT_FALSE(fs::exists("/etc/systemd/system/multi-user.target.wants/merrowin-agent.service"));

    testlab::TestUser user("mwpkg");
    ASSERT_TRUE(user.ok()) << "useradd failed";

    testlab::Lab lab(5);
    ASSERT_TRUE(lab.ok()) << lab.error();
    ASSERT_TRUE(lab.StartSimulator({"--count", "5"})) << lab.error();
    // One discover run of the installed tool as the user, checked end to end: all five devices,
    // the ARP announcement from the PC's address on the device side, a new log of the user's
    // in the user's state folder that does not complain about the announcement, nothing
    // written under /usr, and the process really the user's (setuid root must be given up).
    int run = 0;
    auto discoverAsUser = [&](const std::string& how) {
        SCOPED_TRACE(how);
        const std::string n = std::to_string(run++);
        const std::string capture = lab.dir() + "/arp" + n + ".pcap";
        const std::string dumpOut = lab.dir() + "/tcpdump" + n + ".txt";
        const pid_t dump = lab.Spawn("dev",
                                     {"/usr/bin/tcpdump", "-i", "dev0", "-U", "--immediate-mode",
                                      "-n", "-w", capture, "arp"},
                                     dumpOut);
        ASSERT_GT(dump, 0);
        for (int i = 0; i < 100 && Slurp(dumpOut).find("listening") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));

        // Whatever changes under /usr from here on was written by the run.
        const std::string stamp = lab.dir() + "/before-run" + n;
        std::ofstream(stamp).put('\n');
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        // The lab's folder is root's; the user's output goes to a file the lab opens for it.
        // The tool also reports the ids it runs with, from /proc.
        const std::string out = lab.dir() + "/discover" + n + ".csv";
        const int code =
            lab.Run("pc",
                    {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid()),
                     "--regid=" + std::to_string(user.gid()), "--init-groups", "--reset-env",
                     "/usr/bin/sh", "-c",
                     // discover ends as soon as all five are there (exit 0 only then); a
                     // watch started after it shows the ids and capabilities the tool runs with.
                     "cd && merrowin-cli discover --expect 5 --seconds 20 --format csv && "
                     "{ merrowin-cli watch >/dev/null & pid=$!; sleep 1; "
                     "grep -E '^(Uid|CapEff):' /proc/$pid/status; kill $pid; wait $pid; }"},
                    out);
        testlab::Lab::Stop(dump);
        const std::string csv = Slurp(out);
        ASSERT_EQ(code, 0) << csv;

        for (int i = 1; i <= 5; ++i) {
            char mac[18];
            std::snprintf(mac, sizeof mac, "02:4d:57:00:00:%02x", i);
            EXPECT_NE(csv.find(mac), std::string::npos) << mac << " missing:\n" << csv;
        }
        const std::string uid = std::to_string(user.uid());
        EXPECT_NE(csv.find("Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid),
                  std::string::npos)
            << csv;
        // The raw socket was opened at start and every capability given up (the announcement
        // below still goes out through that socket).
        EXPECT_NE(csv.find("CapEff:\t0000000000000000"), std::string::npos) << csv;
        const uint8_t pc[4] = {198, 51, 100, 1};
        EXPECT_GE(CountAnnouncements(capture, pc), 1) << Slurp(dumpOut);

        const std::string logs = user.home() + "/.local/state/merrowin/Logs";
        size_t logCount = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(logs, ec)) {
            // The file server's own logs (of the checks below) are not the tool's.
            if (!e.path().filename().string().starts_with("FileServer-")) ++logCount;
            struct stat ls {};
            ASSERT_EQ(stat(e.path().c_str(), &ls), 0);
            EXPECT_EQ(ls.st_uid, user.uid()) << e.path();
            EXPECT_EQ(Slurp(e.path()).find("ARP announcement not sent"), std::string::npos)
                << "the capability did not reach the program";
        }
        // Two tool runs per pass (discover, then watch), each with a log of its own however
        // close together they start; the folder is the user's alone.
        EXPECT_EQ(logCount, static_cast<size_t>(2 * run)) << logs;
        struct stat folder {};
        ASSERT_EQ(stat(logs.c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        const Result written = Sh("find /usr -xdev -newer '" + stamp + "' -print");
        EXPECT_EQ(written.out, "") << "written under /usr during the run";
    };

    discoverAsUser("with file capabilities");


    // The file server is the group merrowin's: an ordinary user outside it cannot run it, so
    // cannot serve the devices a file on port 69; once in the group they can.
    {
        ASSERT_EQ(stat("/usr/lib/merrowin/service/FileServer", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(Sh("getent group merrowin").code, 0);
        const std::string ini = user.home() + "/fs.ini";
        std::ofstream(ini) << "[SERVER]\nDirectory=" << user.home() << "\nPort=69\n";
        const std::string out = lab.dir() + "/server-outside.txt";
        const int outside =
            lab.Run("pc", user.As({"/usr/lib/merrowin/service/FileServer", "--config", ini}),
                    out, 10000);
        EXPECT_NE(outside, 0) << Slurp(out);
        EXPECT_EQ(Slurp(out).find("ready"), std::string::npos) << Slurp(out);

        ASSERT_EQ(Sh("usermod -aG merrowin '" + user.name() + "'").code, 0);
        const std::string inside = lab.dir() + "/server-inside.txt";
        const pid_t server = lab.Spawn(
            "pc", user.As({"/usr/lib/merrowin/service/FileServer", "--config", ini}),
            inside);
        ASSERT_GT(server, 0);
        for (int i = 0; i < 100 && Slurp(inside).find("ready 69\n") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_NE(Slurp(inside).find("ready 69\n"), std::string::npos) << Slurp(inside);
        testlab::Lab::Stop(server);
        ASSERT_EQ(Sh("gpasswd -d '" + user.name() + "' merrowin").code, 0);
    }

    // Where file capabilities cannot be set, the package falls back to setuid root; the tool
    // must then give root up and keep only the one capability.
    const std::string fakeBin = lab.dir() + "/nosetcap";
    fs::create_directories(fakeBin);
    std::ofstream(fakeBin + "/setcap") << "#!/bin/sh\nexit 1\n";
    fs::permissions(fakeBin + "/setcap", fs::perms::owner_all);
    ASSERT_EQ(Sh("setcap -r /usr/lib/merrowin/merrowin -r /usr/lib/merrowin/merrowin-cli "
                 "-r /usr/lib/merrowin/service/FileServer")
                  .code,
              0);
    const Result fallback = Sh("PATH='" + fakeBin + ":/usr/sbin:/usr/bin:/sbin:/bin' " +
                               "/var/lib/dpkg/info/merrowin.postinst configure");
    ASSERT_EQ(fallback.code, 0) << fallback.out;
    EXPECT_NE(fallback.out.find("falling back to setuid"), std::string::npos) << fallback.out;
    ASSERT_EQ(stat("/usr/lib/merrowin/merrowin-cli", &st), 0);
    ASSERT_NE(st.st_mode & S_ISUID, 0u);
    discoverAsUser("setuid root");

    // Trying it without devices from the package alone, as the README says (after the log
    // counts above, since it runs the tool as the user once more): the simulator
    // tells an ordinary user it needs root and how to try; merrowin-lab's help is for anyone;
    // root's "merrowin-lab try" runs the program for the user who called sudo against
    // simulated devices, and leaves no lab behind.
    {
        const std::string as_user = "setpriv --reuid=" + std::to_string(user.uid()) +
                                    " --regid=" + std::to_string(user.gid()) +
                                    " --init-groups --reset-env ";
        const Result sim = Sh("unshare --net " + as_user + "merrowin-devsim --count 1");
        EXPECT_EQ(sim.code, 3) << sim.out;
        EXPECT_NE(sim.out.find("needs root"), std::string::npos) << sim.out;
        EXPECT_NE(sim.out.find("sudo merrowin-lab try"), std::string::npos) << sim.out;
        const Result help = Sh(as_user + "/usr/sbin/merrowin-lab --help");
        EXPECT_EQ(help.code, 0) << help.out;
        EXPECT_NE(help.out.find("Usage: merrowin-lab try"), std::string::npos) << help.out;
        const Result tried =
            Sh("cd / && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin SUDO_UID=" +
               std::to_string(user.uid()) + " SUDO_GID=" + std::to_string(user.gid()) +
               " merrowin-lab try --devices 3 -- sh -c 'id -u; merrowin-cli discover --expect 3 "
               "--seconds 20 --format csv'");
        EXPECT_EQ(tried.code, 0) << tried.out;
        EXPECT_NE(tried.out.find("\n" + std::to_string(user.uid()) + "\n"), std::string::npos)
            << tried.out;
        for (const char* mac : {"02:4d:57:00:00:01", "02:4d:57:00:00:02", "02:4d:57:00:00:03"})
            EXPECT_NE(tried.out.find(mac), std::string::npos) << mac << "\n" << tried.out;
        EXPECT_NE(tried.out.find("is down"), std::string::npos) << tried.out;
        const std::size_t at = tried.out.find(": mwlab");
        ASSERT_NE(at, std::string::npos) << tried.out;
        const std::string name = tried.out.substr(at + 2, tried.out.find(' ', at + 2) - at - 2);
        EXPECT_NE(Sh("ip netns list | grep -q '^" + name + "-'").code, 0) << name << " left";
    }

    // Purge: none of the package's files or folders is left.
    const Result purge = package.Purge();
    ASSERT_EQ(purge.code, 0) << purge.out;
    EXPECT_FALSE(PackageInstalled());
    EXPECT_NE(Sh("dpkg-query -W merrowin").code, 0) << "still known to dpkg after a purge";
    std::istringstream paths(listed.out);
    std::string path;
    // /lib: the agent's unit lives below it (a link to usr/lib on merged-/usr systems).
    std::set<std::string> shared = {"/.", "/usr", "/usr/bin", "/usr/lib", "/usr/share", "/lib"};
    while (std::getline(paths, path)) {
        if (path.empty() || shared.count(path)) continue;
        if (!fs::exists(fs::symlink_status(path))) continue;
        // Folders that other packages own as well (share/man/man1 and the like) stay.
        if (fs::is_directory(fs::symlink_status(path)) &&
            Sh("dpkg-query -S '" + path + "'").code == 0)
            continue;
        ADD_FAILURE() << path << " left behind";
    }
    EXPECT_FALSE(fs::exists("/usr/lib/merrowin"));
    EXPECT_NE(Sh("getent group merrowin").code, 0) << "the group outlived the purge";
    EXPECT_EQ(Sh("dpkg-statoverride --list /usr/lib/merrowin/service/FileServer").code, 1);
}

}  // namespace
