// The layering of the source tree, checked: every `#include "folder/..."` of a source folder
// must point at a folder that folder may depend on. The table below is the rule; the README's
// layout table describes the same folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Folder -> the folders its files may include (itself included). Lower layers first.
const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
    static const std::map<std::string, std::set<std::string>> table = {
        {"common", {"common"}},
        {"platform", {"platform"}},
        {"protocol", {"protocol", "common"}},
        {"app", {"app", "common", "platform"}},
        {"store", {"store", "protocol", "common", "platform"}},
        {"engine", {"engine", "store", "protocol", "common", "platform"}},
        {"actions", {"actions", "app", "engine", "store", "protocol", "common", "platform"}},
        {"cli", {"cli", "actions", "app", "engine", "store", "protocol", "common", "platform"}},
        {"ui", {"ui", "actions", "app", "engine", "store", "protocol", "common", "platform"}},
        {"tools/devsim", {"tools/devsim", "tools/lab", "protocol", "common", "platform"}},
        {"tools/lab", {"tools/lab", "protocol", "common", "platform"}},
        {"tools/fileserver", {"tools/fileserver", "protocol", "common", "platform"}},
        {"tools/skingen", {"tools/skingen"}},
        // The screenshot helpers open the real windows over the real engine, as the program does.
        {"tools/screengrab",
         {"tools/screengrab", "ui", "actions", "engine", "store", "app", "protocol", "common",
          "platform"}},
        {"tests",
         {"tests", "tools/devsim", "tools/lab", "tools/fileserver", "tools/skingen",
          "tools/screengrab", "ui", "cli", "actions", "engine", "store", "app", "protocol",
          "common", "platform"}},
        // The targets follow outside bytes up to what shows them (merrowin-cli's views too); the
        // seed tool runs the simulator in a lab.
        {"fuzz",
         {"fuzz", "tools/lab", "tools/fileserver", "cli", "actions", "engine", "store", "app",
          "protocol", "common", "platform"}},
        {"bench",
         {"bench", "tools/lab", "ui", "cli", "actions", "engine", "store", "app", "protocol",
          "common", "platform"}},
    };
    return table;
}

// The table's key a repository path belongs to: its first folder, or the first two below tools/.
std::string FolderKey(const std::string& relative) {
    const std::size_t first = relative.find('/');
    if (first == std::string::npos) return {};
    std::string key = relative.substr(0, first);
    if (key == "tools") {
        const std::size_t second = relative.find('/', first + 1);
        if (second == std::string::npos) return {};
        key = relative.substr(0, second);
    }
    return key;
}

bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

// "file:line: includes "x"" for every include that leaves the folder's allowed set, and one
// line for a folder of the table that is missing.
std::vector<std::string> UpwardIncludes(const fs::path& root) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    for (const auto& [folder, allowed] : AllowedIncludes()) {
        const fs::path dir = root / folder;
        if (!fs::is_directory(dir)) {
            found.push_back(folder + ": folder missing");
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                std::smatch m;
                if (!std::regex_search(line, m, kInclude)) continue;
                const std::string target = FolderKey(m[1].str());
                if (target.empty()) continue;  // a header beside the file
                if (!allowed.count(target)) {
                    found.push_back(file + ":" + std::to_string(number) + ": includes \"" +
                                    m[1].str() + "\"");
                }
            }
        }
    }
    return found;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(Layers, NoSourceFileIncludesAHigherLayer) {
    const std::vector<std::string> found = UpwardIncludes(MERROWIN_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << Join(found);
}

// The checker itself, over a small tree: it must see each planted upward include and the
// missing folder, and pass the allowed ones.
TEST(Layers, CheckerFindsPlantedUpwardIncludes) {
    TempFolder tree;
    ASSERT_FALSE(tree.Path().empty());
    for (const auto& [folder, allowed] : AllowedIncludes()) {
        tree.Write(folder + "/Keep.h", "#pragma once\n");
    }
    struct Case {
        std::string file;
        std::string text;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {"common/A.cpp", "#include \"engine/AcTransmitManage.h\"\n", true},
        {"protocol/B.h", "  #  include \"store/CSqlManagement.h\"\n", true},
        {"store/C.cpp", "#include \"app/Language.h\"\n", true},
        {"engine/D.cpp", "#include \"app/Log.h\"\n", true},
        {"actions/E.cpp", "#include \"ui/pages/CStatusDlg.h\"\n", true},
        {"cli/F.cpp", "#include \"ui/main/CApplicationApp.h\"\n", true},
        {"bench/G.cpp", "#include \"tests/engine/EngineTestUtil.h\"\n", true},
        {"tools/devsim/H.cpp", "#include \"engine/Payloads.h\"\n", true},
        {"engine/I.cpp", "#include \"store/CSqlManagement.h\"\n#include <vector>\n", false},
        {"ui/pages/J.cpp", "#include \"actions/Search.h\"\n#include \"J.h\"\n", false},
        {"tests/K.cpp", "#include \"tools/lab/LabFixture.h\"\n", false},
        {"engine/L.cpp", "// #include \"ui/x.h\" in a comment is no include\n", false},
    };
    for (const Case& c : cases) tree.Write(c.file, c.text);
    fs::remove_all(fs::path(tree.Path()) / "tools/screengrab");

    const std::string report = Join(UpwardIncludes(tree.Path()));
    for (const Case& c : cases) {
        EXPECT_EQ(report.find(c.file + ":") != std::string::npos, c.flagged) << c.file << "\n"
                                                                             << report;
    }
    EXPECT_NE(report.find("tools/screengrab: folder missing"), std::string::npos) << report;
}

}  // namespace
