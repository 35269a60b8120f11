// backup, diff and restore against the simulator inside a private lab network: a backup of
// three devices, two of them changed, the difference names exactly those fields, a restore puts
// them back and the difference is then empty.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lab/LabFixture.h"

namespace {

const std::vector<std::string> kDevs = {"02:4d:57:00:00:01", "02:4d:57:00:00:02",
                                        "02:4d:57:00:00:03"};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CliRun {
    int code;
    std::string out, err;
};

class CliFleetLab : public ::testing::Test {
  protected:
    void SetUp() override {
        lab_ = std::make_unique<testlab::Lab>(3);
        ASSERT_TRUE(lab_->ok()) << lab_->error();
        ASSERT_TRUE(lab_->StartSimulator({"--count", "3"})) << lab_->error();
    }
    CliRun Cli(const std::vector<std::string>& args) {
        const std::string n = std::to_string(runs_++);
        const std::string out = lab_->dir() + "/cli" + n + ".out";
        const std::string err = lab_->dir() + "/cli" + n + ".err";
        // The shell wrapper sends the CLI's stderr to its own file, while Run captures stdout into
        // the out file. "sh" fills $0, so MERROWIN_CLI and the arguments become "$@". Because of
        // exec, the shell's exit code is the CLI's own.
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>\"" + err + "\"", "sh",
                                         MERROWIN_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        const int code = lab_->Run("pc", argv, out);
        return {code, Slurp(out), Slurp(err)};
    }
    // mac -> the fields diff lists for it ("=" + state for a device without changes).
    std::map<std::string, std::vector<std::string>> Diff(const std::string& file, int& code) {
        const CliRun r = Cli({"diff", file, "--format", "json", "--timeout", "10"});
        code = r.code;
        std::map<std::string, std::vector<std::string>> fields;
        // Parsing without exceptions turns malformed output into a discarded value. That value
        // fails is_array, so a broken run yields an empty map and a failed expectation instead of
        // a thrown error.
        const auto j = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_TRUE(j.is_array()) << r.out << r.err;
        if (!j.is_array()) return fields;
        for (const auto& d : j) {
            auto& list = fields[d["mac"].get<std::string>()];
            // A device with no changes still gets one entry, such as "=same", so every backed-up
            // device shows up in the map.
            if (d["changes"].empty()) list.push_back("=" + d["state"].get<std::string>());
            for (const auto& c : d["changes"]) {
                list.push_back(c["field"].get<std::string>());
                // Keys are compared, never shown.
                if (c["field"].get<std::string>().ends_with("key"))
                    EXPECT_FALSE(c.contains("backup") || c.contains("now")) << c.dump();
            }
        }
        return fields;
    }

    std::unique_ptr<testlab::Lab> lab_;
    int runs_ = 0;
};

TEST_F(CliFleetLab, BackupDiffRestoreAndTheDifferenceIsGone) {
    const std::string file = lab_->dir() + "/fleet.json";
    CliRun r = Cli({"backup", kDevs[0], kDevs[1], kDevs[2], "-o", file, "--timeout", "10"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The backup holds keys, so only the owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Never over an existing file without --force.
    EXPECT_EQ(Cli({"backup", "--all", "-o", file}).code, 2);

    // Two devices changed: one by address, one by name.
    r = Cli({"set-wireless", "198.51.100.3", "--ssid", "Moved", "--key", "new-passphrase-1"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    r = Cli({"rename", kDevs[1], "Hilltop"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;

    int code = 0;
    auto diff = Diff(file, code);
    // The diff exits with 1 while any device differs from the backup, and with 0 once none does.
    EXPECT_EQ(code, 1);
    const std::string changed_by_ip = "02:4d:57:00:00:01";  // 198.51.100.3 in the lab
    // The field order is part of the check: ssid is expected before key.
    EXPECT_EQ(diff[changed_by_ip], (std::vector<std::string>{"wireless.ssid", "wireless.key"}));
    EXPECT_EQ(diff[kDevs[1]], (std::vector<std::string>{"name"}));
    EXPECT_EQ(diff[kDevs[2]], (std::vector<std::string>{"=same"}));

    // A dry run must exit 0 and report what it would change. The real restore follows, and the
    // final diff confirms it put the fields back.
    r = Cli({"restore", file, "--dry-run", "--timeout", "10"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("would change"), std::string::npos) << r.out;
    r = Cli({"restore", file, "--timeout", "10"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;

    diff = Diff(file, code);
    EXPECT_EQ(code, 0);
    // After the restore, each of the three devices, including the two that were changed, must
    // compare as "=same".
    for (const auto& mac : kDevs) EXPECT_EQ(diff[mac], (std::vector<std::string>{"=same"})) << mac;
}

}  // namespace
