// merrowin-cli links against the simulator's cells topology, inside a private lab network:
// every case of the link map as the real engine and store see it.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/TempFolder.h"
#include "tools/lab/LabFixture.h"

namespace {

std::string Mac(int device) {
    char text[18];
    std::snprintf(text, sizeof text, "02:4d:57:00:00:%02x", device + 1);
    return text;
}

TEST(CliLinksLab, JsonShowsTheSimulatorsCellsAndEveryFinding) {
    constexpr int kDevices = 12;
    testlab::Lab lab(kDevices);
    ASSERT_TRUE(lab.ok()) << lab.error();
    ASSERT_TRUE(lab.StartSimulator({"--count", std::to_string(kDevices), "--topology", "cells"}))
        << lab.error();
    const std::string out = lab.dir() + "/links.json";
    const std::string err = lab.dir() + "/links.err";
    const int code = lab.Run("pc",
                             {"/bin/sh", "-c", "exec \"$@\" 2>\"" + err + "\"", "sh", MERROWIN_CLI,
                              "links", "--expect", std::to_string(kDevices), "--seconds", "20",
                              "--format", "json"},
                             out);
    ASSERT_EQ(code, 0) << ReadWholeFile(err);
    const nlohmann::json j = nlohmann::json::parse(ReadWholeFile(out));
    EXPECT_EQ(j["devices"], kDevices);

    // Cells 0 and 1: an access point and four stations each (device 10 is a router, 11 the
    // station of an access point that is not simulated).
    ASSERT_EQ(j["access_points"].size(), 2u) << j.dump(1);
    for (int cell = 0; cell < 2; ++cell) {
        const auto& ap = j["access_points"][cell];
        EXPECT_EQ(ap["mac"], Mac(cell * 5));
        ASSERT_EQ(ap["stations"].size(), 4u) << cell;
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(ap["stations"][s]["mac"], Mac(cell * 5 + 1 + s));
            EXPECT_EQ(ap["stations"][s]["online"], true);
        }
        EXPECT_EQ(ap["findings"], nlohmann::json::array({"co-channel"}));
    }
    ASSERT_EQ(j["unseen_access_points"].size(), 1u);
    EXPECT_EQ(j["unseen_access_points"][0]["bridge_mac"], "06:4d:57:ff:ff:fe");
    EXPECT_EQ(j["unseen_access_points"][0]["ssid"], "far-tower");
    EXPECT_EQ(j["unseen_access_points"][0]["stations"][0]["mac"], Mac(11));
    ASSERT_EQ(j["unlinked"].size(), 1u);
    EXPECT_EQ(j["unlinked"][0]["mac"], Mac(10));

    std::vector<std::string> codes;
    for (const auto& f : j["findings"]) codes.push_back(f["code"]);
    EXPECT_EQ(codes, (std::vector<std::string>{"stale-channel", "stale-ssid", "co-channel"}));
    EXPECT_EQ(j["findings"][0]["devices"][0], Mac(2));
    EXPECT_EQ(j["findings"][1]["devices"][0], Mac(8));
}

}  // namespace
