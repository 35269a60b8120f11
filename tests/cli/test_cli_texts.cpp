// Every message merrowin-cli writes has its Chinese text, with the same places for the values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "common/OperateFileIni.h"

namespace {

// MERROWIN_SOURCE_DIR is joined to the relative paths with no separator, so it must end in one.
std::string SourceRoot() { return MERROWIN_SOURCE_DIR; }

std::size_t Placeholders(const std::string& text) {
    std::size_t n = 0;
    // Counts only "%s", stepping past each match; "a %s b %s" gives 2.
    for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2)) ++n;
    return n;
}

TEST(CliTexts, EveryMessageHasAChineseTextWithItsPlaceholders) {
    const COperateFileIni chinese = COperateFileIni::Load(SourceRoot() + "Languages/Chinese.lng");
    ASSERT_FALSE(chinese.Empty());
    // The literal of each CliMessage(...) and of the parser's Message(cmd, ...).
    static const std::regex call(
        R"re((?:CliMessage|Message)\(\s*(?:cmd,\s*)?"((?:[^"\\]|\\.)*)")re");
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SourceRoot() + "cli")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream file(entry.path());
        std::stringstream code;
        code << file.rdbuf();
        const std::string text = code.str();
        // Each match captures the first string literal of the call with its escapes as written,
        // and that raw text is the key looked up under ProgramOutStr.
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
            const std::string source = (*m)[1];
            ++seen;
            const auto zh = chinese.Find("ProgramOutStr", source);
            ASSERT_TRUE(zh.has_value())
                << "no Chinese text for \"" << source << "\" in " << entry.path().filename();
            EXPECT_EQ(Placeholders(source), Placeholders(*zh)) << source;
        }
    }
    // A floor above zero so a broken pattern or wrong folder fails instead of passing with nothing
    // checked.
    EXPECT_GT(seen, 20u) << "the scan found no messages";
}

}  // namespace
