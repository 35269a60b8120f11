// merrowin-cli upgrade against the simulator inside a private lab network: the devices of the
// chosen type fetch the file over TFTP from the file server the tool starts, flash it, and come
// back with the new version; a device of another type is left alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ValueTables.h"
#include "protocol/wire.h"
#include "tools/lab/LabFixture.h"

namespace {

const char* const kMacs[] = {"02:4d:57:00:00:01", "02:4d:57:00:00:02", "02:4d:57:00:00:03"};
const char* const kIps[] = {"198.51.100.3", "198.51.100.4", "198.51.100.5"};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CliUpgradeLab, TwoDevicesOfTheTypeFetchFlashAndComeBackWithTheNewVersion) {
    testlab::Lab lab(3);
    ASSERT_TRUE(lab.ok()) << lab.error();
    // Devices 0 and 1 of type 14, device 2 of type 6; short flashing and reboot.
    ASSERT_TRUE(lab.StartSimulator({"--count", "3", "--set", "type=14@0-1", "--set", "type=6@2",
                                    "--flash-time", "2000", "--reboot-time", "3000"}))
        << lab.error();
    // A firmware file of a size that is no multiple of the block size.
    const std::string file = lab.dir() + "/AP-9.9.9.bin";
    std::ofstream(file, std::ios::binary) << std::string(100000 + 17, '\x5a');

    const std::string out = lab.dir() + "/upgrade.out";
    const std::string err = lab.dir() + "/upgrade.err";
    const int code = lab.Run("pc",
                             {"/bin/sh", "-c", "exec \"$@\" 2>\"" + err + "\"", "sh", MERROWIN_CLI,
                              "upgrade", file, kMacs[0], kMacs[2], kMacs[1], "--format", "json"},
                             out, 240000);
    const std::string text = Slurp(out);
    EXPECT_EQ(code, 0) << text << Slurp(err);
    for (int i : {0, 1})
        EXPECT_NE(
            text.find(std::string("{\"event\":\"result\",\"mac\":\"") + kMacs[i] + "\",\"ip\":\"" +
                      kIps[i] + "\",\"result\":\"Upgrade success, version AP-9.9.9\"}"),
            std::string::npos)
            << text;
    EXPECT_NE(text.find(std::string("\"mac\":\"") + kMacs[2] + "\",\"ip\":\"" + kIps[2] +
                        "\",\"result\":\"left alone: type " + GetApTypeText(6)),
              std::string::npos)
        << text;

    // What the devices received: the order and the start request, only for the two.
    int orders[3] = {0, 0, 0}, starts[3] = {0, 0, 0};
    for (const auto& r : lab.ReadTrace()) {
        if (r.dir != "rx") continue;
        for (int i = 0; i < 3; ++i) {
            if (r.mac != kMacs[i]) continue;
            if (r.type == VALTO_APUpgradeRequest) {
                ++orders[i];
                ASSERT_EQ(r.payload.size(), 268u);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.payload.data())),
                          "AP-9.9.9.bin");
            }
            if (r.type == VALTO_APUpgradeStartRequest) ++starts[i];
        }
    }
    EXPECT_GE(orders[0], 1);
    EXPECT_GE(orders[1], 1);
    EXPECT_EQ(orders[2], 0);
    EXPECT_GE(starts[0], 1);
    EXPECT_GE(starts[1], 1);
    EXPECT_EQ(starts[2], 0);
}

}  // namespace
