// The command line of merrowin-cli: what is accepted, what each option sets, and what is refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/docs/CliDocs.h"

namespace {

// Wrapper so each test can pass a braced list of words; the vector is taken by value and handed to
// ParseCliArgs, whose result carries ok, the error text and the parsed options.
CliParseResult Parse(std::vector<std::string> args) { return ParseCliArgs(args); }

// Checks the defaults discover gets with no options (10 seconds, table format, no pending list),
// then checks that they are overridden by a separated value, a value joined with =, and a bare
// flag.
TEST(CliOptions, DiscoverDefaultsAndOptions) {
    auto r = Parse({"discover"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(CliCommand::Discover, r.options.command);
    EXPECT_EQ(10, r.options.seconds);
    EXPECT_EQ(CliFormat::Table, r.options.format);
    EXPECT_FALSE(r.options.pending);

    // Both spellings on one line: --seconds takes the next word as its value, while --format=csv
    // carries its value inside the same word.
    r = Parse({"discover", "--seconds", "4", "--format=csv", "--pending"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(4, r.options.seconds);
    EXPECT_EQ(CliFormat::Csv, r.options.format);
    EXPECT_TRUE(r.options.pending);
}

// The MACs of an action are kept in the order first seen, lower-cased and colon-joined, and a
// repeat is dropped.
TEST(CliOptions, ActionsTakeMacsInOrderNormalisedAndOnce) {
    auto r = Parse({"reboot", "02:4D:57:00:00:02", "02-4d-57-00-00-01", "02:4d:57:00:00:02",
                    "--timeout", "5"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(CliCommand::Reboot, r.options.command);
    // The first and third MACs name the same device once normalised, because only their letter
    // case differs, and the second uses dashes; so two entries remain and kMac2, named first,
    // leads.
    EXPECT_EQ((std::vector<std::string>{"02:4d:57:00:00:02", "02:4d:57:00:00:01"}), r.options.macs);
    EXPECT_EQ(5, r.options.timeout);

    // For set-bridge and set-tdma the on or off word comes before the MAC; "off" leaves options.on
    // false and "on" sets it.
    r = Parse({"set-bridge", "off", "02:4d:57:00:00:01"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.options.on);
    r = Parse({"set-tdma", "on", "02:4d:57:00:00:01"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.options.on);

    // rename takes exactly one MAC and then one NAME; the space inside the single argument stays
    // part of the name.
    r = Parse({"rename", "02:4d:57:00:00:01", "Roof north"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ("Roof north", r.options.name);

    // The addresses of set-ip-range are kept as the text given; the range here runs across a
    // change in the third octet.
    r = Parse({"set-ip-range", "02:4d:57:00:00:01", "02:4d:57:00:00:02", "--first", "192.168.1.254",
               "--last", "192.168.2.3", "--mask", "255.255.0.0", "--dns1", "8.8.8.8"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ("192.168.1.254", r.options.first);
    EXPECT_EQ("192.168.2.3", r.options.last);
    EXPECT_EQ("255.255.0.0", r.options.mask);
    EXPECT_EQ("8.8.8.8", r.options.dns1);
    // --gateway was not given, so it keeps its empty default rather than any value derived from
    // the other addresses.
    EXPECT_EQ("", r.options.gateway);
}

// --help alone succeeds with no command; given after a command it keeps that command, so the usage
// for that command can be shown.
TEST(CliOptions, HelpForTheToolAndForEachCommand) {
    auto r = Parse({"--help"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.options.help);
    EXPECT_EQ(CliCommand::None, r.options.command);
    // --help wins over anything else on the line, even an incomplete one.
    r = Parse({"set-ip", "--help"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.options.help);
    EXPECT_EQ(CliCommand::SetIp, r.options.command);
    // CliUsage for one command includes that command's options (set-ip lists --gateway), and
    // CliUsage(None) is the help for the whole tool, which names every command.
    EXPECT_NE(std::string::npos, CliUsage(CliCommand::SetIp).find("--gateway"));
    EXPECT_NE(std::string::npos, CliUsage(CliCommand::None).find("set-ip-range"));
}

// One refused command line and a fragment that must appear in the parser's error message.
struct BadLine {
    std::vector<std::string> args;
    const char* error_part;
};

// Parameterised suite: each BadLine from the list below runs as its own test case.
class CliOptionsRefused : public ::testing::TestWithParam<BadLine> {};

// A refusal must carry a message; find allows the message to hold more than the fragment, and
// streaming r.error shows the whole text when the check fails.
TEST_P(CliOptionsRefused, WithAMessage) {
    const auto r = Parse(GetParam().args);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.error.find(GetParam().error_part)) << r.error;
}

// Notable refusals: watch takes neither csv nor --pending, show refuses csv, reboot refuses
// --expect, a MAC written after "--" is still checked as a MAC, and set-ip-range with two devices
// needs --last.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliOptionsRefused,
    ::testing::Values(BadLine{{"frobnicate"}, "unknown command"},
                      BadLine{{"discover", "--seconds", "0"}, "--seconds"},
                      BadLine{{"discover", "--seconds", "5x"}, "--seconds"},
                      BadLine{{"discover", "--seconds"}, "needs a value"},
                      BadLine{{"discover", "--format", "xml"}, "unknown format"},
                      BadLine{{"watch", "--format", "csv"}, "unknown format"},
                      BadLine{{"watch", "--pending"}, "unknown option"},
                      BadLine{{"discover", "extra-arg"},
                              "discover: takes no arguments, but was given extra-arg"},
                      BadLine{{"reboot"}, "at least one device"},
                      BadLine{{"reboot", "02:4d:57:00:00"}, "not a MAC"},
                      BadLine{{"reboot", "02:4d:57:00:00:0g"}, "not a MAC"},
                      BadLine{{"reboot", "02:4d-57:00:00:01"}, "not a MAC"},
                      BadLine{{"reboot", "02:4d:57:00:00:01", "--ip", "1.2.3.4"}, "unknown option"},
                      BadLine{{"rename", "02:4d:57:00:00:01"}, "one MAC and one NAME"},
                      BadLine{{"set-bridge", "02:4d:57:00:00:01"}, "on or off"},
                      BadLine{{"set-ip", "02:4d:57:00:00:01"}, "at least one of --ip"},
                      BadLine{{"set-ip", "02:4d:57:00:00:01", "02:4d:57:00:00:02", "--ip",
                               "10.0.0.1", "--mask", "255.0.0.0"},
                              "exactly one device"},
                      BadLine{{"set-ip-range", "02:4d:57:00:00:01", "02:4d:57:00:00:02", "--first",
                               "10.0.0.1", "--mask", "255.0.0.0"},
                              "--last"},
                      BadLine{{"reboot", "02:4d:57:00:00:01", "--timeout", "-1"}, "--timeout"},
                      BadLine{{}, "no command"}, BadLine{{"discover", "--expect", "0"}, "--expect"},
                      BadLine{{"discover", "--expect", "many"}, "--expect"},
                      BadLine{{"discover", "--expect-mac", "02:4d:57:00:00:01,nope"},
                              "--expect-mac: not a MAC address: nope"},
                      BadLine{{"reboot", "02:4d:57:00:00:01", "--expect", "3"}, "--expect"},
                      BadLine{{"show", "02:4d:57:00:00:01", "--format", "csv"}, "--format"},
                      BadLine{{"reboot", "--", "02:4d:57:00"}, "not a MAC address: 02:4d:57:00"},
                      BadLine{{"restore", "02:4d:57:00:00:01"}, "factory-reset MAC"},
                      BadLine{{"reboot", "02:4d:57:00:00:01", "--format=yaml"},
                              "--format: unknown format yaml"}));

// --version makes the parse succeed even after other options; the version text must start with the
// program name followed by a space.
TEST(CliOptions, VersionEndOfOptionsExpectAndFormats) {
    auto r = Parse({"discover", "--seconds", "5", "--version"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.options.version);
    EXPECT_EQ(0u, CliVersionText().find("merrowin-cli "));

    // After "--" a word that looks like an option is an argument: here a device's new name.
    r = Parse({"rename", "02:4d:57:00:00:01", "--timeout=4", "--", "--roof--"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ("--roof--", r.options.name);
    EXPECT_EQ(4, r.options.timeout);

    // Large values are accepted: 1000 for --expect and 60 for --seconds, while the refusal table
    // shows that 0 is refused for both.
    r = Parse({"discover", "--expect", "1000", "--seconds", "60"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(1000, r.options.expect);
    EXPECT_EQ(60, r.options.seconds);

    // The MACs of --expect-mac: a list, the option repeated, or arguments after it; once each.
    r = Parse({"discover", "--expect-mac", "02:4D:57:00:00:01,02-4d-57-00-00-02", "--expect-mac",
               "02:4d:57:00:00:01", "02:4d:57:00:00:03"});
    ASSERT_TRUE(r.ok) << r.error;
    // The upper-case first MAC and the dashed second one are normalised; the later repeat of :01
    // is dropped, and :03, given as a plain argument after the option, joins the list.
    EXPECT_EQ(
        (std::vector<std::string>{"02:4d:57:00:00:01", "02:4d:57:00:00:02", "02:4d:57:00:00:03"}),
        r.options.expect_macs);

    // Every action prints its results in every machine format.
    for (const char* cmd : {"reboot", "factory-reset", "set-bridge", "set-tdma", "apply"}) {
        // Builds a short valid line for each action: set-bridge and set-tdma need "on" before the
        // MAC, apply needs its description file first, and then come the MAC and --format json.
        std::vector<std::string> line = {cmd};
        if (std::string(cmd) == "set-bridge" || std::string(cmd) == "set-tdma")
            line.push_back("on");
        if (std::string(cmd) == "apply") line.push_back("desc.json");
        line.insert(line.end(), {"02:4d:57:00:00:01", "--format", "json"});
        r = Parse(line);
        ASSERT_TRUE(r.ok) << cmd << ": " << r.error;
        EXPECT_EQ(CliFormat::Json, r.options.format) << cmd;
        // Only the last word, the value of --format, is swapped, so the same line is parsed again
        // with the other machine format.
        line.back() = "csv";
        EXPECT_EQ(CliFormat::Csv, Parse(line).options.format) << cmd;
    }
}

// NormaliseMac returns an optional: upper-case and dashed forms both become lower-case with
// colons, while a trailing colon, no separators at all, or a leading space give no value.
TEST(CliOptions, NormaliseMac) {
    EXPECT_EQ("0a:1b:2c:3d:4e:5f", NormaliseMac("0A:1B:2C:3D:4E:5F").value_or(""));
    EXPECT_EQ("0a:1b:2c:3d:4e:5f", NormaliseMac("0a-1b-2c-3d-4e-5f").value_or(""));
    EXPECT_FALSE(NormaliseMac("0a:1b:2c:3d:4e:5f:"));
    EXPECT_FALSE(NormaliseMac("0a1b2c3d4e5f"));
    EXPECT_FALSE(NormaliseMac(" a:1b:2c:3d:4e:5f"));
}

}  // namespace

namespace {

// The completion file and the manual page are written from CliCommandOptions and the help
// texts: every option a command's usage lines show must be one it lists, and accepts.
TEST(CliOptions, UsageLinesCompletionListAndParserAgree) {
    // Matches long options in help text: two dashes, a lower-case letter, then lower-case letters,
    // digits or dashes, so "--dns1" and "--dry-run" match but a bare "--" does not.
    static const std::regex option("--[a-z][a-z0-9-]*");
    // For every command, each option its usage lines show must appear in CliCommandOptions.
    for (const CliCommand command : CliCommands()) {
        const std::string name(CommandName(command));
        const std::vector<std::string> listed = CliCommandOptions(command);
        std::istringstream lines(CliCommandHelp(command));
        std::size_t usage_options = 0;
        for (std::string line; std::getline(lines, line);) {
            // The usage block is the lines at the top that start with "usage:" or with a space;
            // the first line that starts otherwise ends the scan, so options named in the text
            // below it are not checked here.
            if (line.rfind("usage:", 0) != 0 && line.rfind(" ", 0) != 0) break;
            for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m) {
                const std::string o = m->str();
                ++usage_options;
                EXPECT_NE(std::find(listed.begin(), listed.end(), o), listed.end())
                    << name << " " << o;
            }
        }
        // Each command's usage must show at least one option, so an empty or misread usage block
        // cannot pass without checking anything.
        EXPECT_GT(usage_options, 0u) << name;
        // Every command that prints devices or results takes --format; serve prints neither.
        if (command == CliCommand::Serve) continue;
        // Every command except serve must list --format among its options.
        EXPECT_NE(std::find(listed.begin(), listed.end(), "--format"), listed.end()) << name;
    }
}

}  // namespace

namespace {

// Substring test used by the help checks below.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A command's help carries only the lines that apply to it, each footer line in 80 columns.
TEST(CliOptions, EachCommandsHelpShowsOnlyTheLinesThatApply) {
    // Each check pairs a fact from the command tables with a phrase in the help: csv among the
    // formats with the csv mention and its CSV fields, a changing command with --dry-run, --key
    // with the key-reading note, any format with a --format F: line, and a MAC or DEVICE argument
    // with the device-naming note.
    for (const CliCommand c : CliCommands()) {
        const std::string name(CommandName(c));
        const std::string help = CliUsage(c);
        const std::vector<std::string> formats = CliFormats(c);
        const std::vector<std::string> options = CliCommandOptions(c);
        auto takes = [&](const char* o) {
            return std::find(options.begin(), options.end(), o) != options.end();
        };
        const bool csv = std::find(formats.begin(), formats.end(), "csv") != formats.end();
        EXPECT_EQ(csv, Has(help, "csv")) << name;
        EXPECT_EQ(csv, Has(help, "CSV fields")) << name;
        EXPECT_EQ(IsChangingCommand(c), Has(help, "--dry-run")) << name;
        EXPECT_EQ(IsChangingCommand(c), takes("--dry-run")) << name;
        EXPECT_EQ(takes("--key"), Has(help, "reads the key")) << name;
        EXPECT_EQ(!formats.empty(), Has(help, "--format F:")) << name;
        EXPECT_EQ(Has(CliCommandHelp(c), " MAC") || Has(CliCommandHelp(c), "DEVICE"),
                  Has(help, "A device is named by its MAC (six pairs of hex digits"))
            << name;
        // Every command's help must carry the exit codes section and the --name=value note.
        EXPECT_TRUE(Has(help, "Exit codes:") && Has(help, "--name=value")) << name;
        std::istringstream lines(CliCommandFooter(c));
        // Each footer line is measured in bytes by size(), which matches the column count only for
        // single-byte text.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    }
    // These three commands must not mention csv anywhere in their help.
    for (const CliCommand c : {CliCommand::Watch, CliCommand::Survey, CliCommand::Show})
        EXPECT_FALSE(Has(CliUsage(c), "csv")) << CommandName(c);
    // The wireless help must spell out the value lists for mode, the country examples, the on or
    // off switches and the bandwidths.
    const std::string wireless = CliUsage(CliCommand::SetWireless);
    for (const char* part : {"--mode M: 11b, 11g, 11b/g, 11b/g/n (2.4 GHz); 11a, 11n, 11a/n, 11ac",
                             "US (United States)", "AUT (Austria)", "--hide-ssid, --dfs: on or off",
                             "--bandwidth B: auto, 10, 20, 30, 40, 50, 60, 80 (MHz"})
        EXPECT_TRUE(Has(wireless, part)) << part << "\n" << wireless;
    EXPECT_TRUE(Has(CliUsage(CliCommand::Bridge), "--bandwidth B: auto, 10, 20"));
    EXPECT_TRUE(Has(CliUsage(CliCommand::SetRebootSchedule),
                    "--days D: mon, tue, wed, thu, fri, sat, sun, or everyday"));
    EXPECT_FALSE(Has(CliUsage(CliCommand::Serve), "MAC"));
    // The tool's help: every command with its one-line description.
    const std::string all = CliUsage(CliCommand::None);
    // Finds each command in the tool's help as a newline, two spaces, the name and a space, so a
    // name that begins another (set-ip within set-ip-range) does not match the wrong line.
    for (const CliCommand c : CliCommands()) {
        const std::string name = "\n  " + std::string(CommandName(c)) + " ";
        const std::size_t at = all.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        // Takes the text from just after the newline up to the next newline; if the entry is the
        // last line with no newline after it, find returns npos and substr takes the rest of the
        // text.
        const std::string line = all.substr(at + 1, all.find('\n', at + 1) - at - 1);
        // The line must end with a space followed by the command's summary, and that summary must
        // not be empty.
        EXPECT_TRUE(line.ends_with(" " + std::string(CommandSummary(c)))) << line;
        EXPECT_FALSE(CommandSummary(c).empty());
    }
}

// The shortest line each command accepts, to try one option on.
std::vector<std::string> MinimalLine(CliCommand c) {
    // One fixed MAC serves as the device of every minimal line.
    const std::string mac = "02:4d:57:00:00:01";
    // Commands with more required arguments get them here; set-ip-range with one device is
    // accepted without --last, while the refusal table shows that two devices without --last are
    // refused.
    switch (c) {
        case CliCommand::SetBridge:
        case CliCommand::SetTdma:
            return {std::string(CommandName(c)), "on", mac};
        case CliCommand::Rename:
            return {"rename", mac, "Roof"};
        case CliCommand::SetIp:
            return {"set-ip", mac, "--ip", "10.0.0.2"};
        case CliCommand::SetIpRange:
            return {"set-ip-range", mac, "--first", "10.0.0.2", "--mask", "255.0.0.0"};
        case CliCommand::Bridge:
            return {"bridge", mac, "--to", "02:4d:57:00:00:09"};
        case CliCommand::SetVlan:
            return {"set-vlan", mac, "--off"};
        case CliCommand::SetRebootSchedule:
            return {"set-reboot-schedule", mac, "--off"};
        case CliCommand::Apply:
            return {"apply", "desc.json", mac};
        case CliCommand::Upgrade:
            return {"upgrade", "fw.bin", mac};
        case CliCommand::Backup:
            return {"backup", mac, "-o", "saved.json"};
        case CliCommand::Restore:
        case CliCommand::Diff:
            return {std::string(CommandName(c)), "saved.json"};
        // Every other command takes either no argument or a single MAC, as CommandFirstArg
        // decides.
        default:
            if (CommandFirstArg(c) == CliFirstArg::None) return {std::string(CommandName(c))};
            return {std::string(CommandName(c)), mac};
    }
}

// What help and completion offer is what the parser takes: each --format exactly, and every
// value of the options the parser itself checks.
TEST(CliOptions, ListedValuesAreTheOnesTheParserTakes) {
    for (const CliCommand c : CliCommands()) {
        // Each minimal line must parse on its own, so a later failure can only come from the
        // option added to it.
        ASSERT_TRUE(Parse(MinimalLine(c)).ok) << Parse(MinimalLine(c)).error;
        const std::vector<std::string> formats = CliFormats(c);
        // Tries five format names, including some a command does not list, and requires the line
        // to parse exactly when the name is among the command's formats.
        for (const char* f : {"table", "json", "csv", "dot", "xml"}) {
            std::vector<std::string> line = MinimalLine(c);
            line.push_back(std::string("--format=") + f);
            const bool listed = std::find(formats.begin(), formats.end(), f) != formats.end();
            EXPECT_EQ(listed, Parse(line).ok) << CommandName(c) << " " << f;
            // When the format is listed, the values offered for --format must equal CliFormats;
            // when it is not, both sides are empty vectors and the check holds trivially.
            EXPECT_EQ(listed ? formats : std::vector<std::string>{},
                      listed ? CliOptionValues(c, "--format") : std::vector<std::string>{});
        }
    }
    // For each of bridge's value-list options, every offered value is fed back to the parser and
    // must be accepted; the list must not be empty, or the loop would check nothing.
    for (const char* option :
         {"--security", "--cipher", "--bandwidth", "--wep-auth", "--wep-index", "--wep-format2"}) {
        const auto values = CliOptionValues(CliCommand::Bridge, option);
        EXPECT_FALSE(values.empty()) << option;
        for (const auto& v : values) {
            std::vector<std::string> line = MinimalLine(CliCommand::Bridge);
            line.insert(line.end(), {option, v});
            EXPECT_TRUE(Parse(line).ok) << option << " " << v << ": " << Parse(line).error;
        }
    }
    // The lists the settings models check at run time: every code and every name of the
    // channel plan's countries, the days, on/off; none for an option the command lacks.
    const auto countries = CliOptionValues(CliCommand::SetWireless, "--country");
    // Both the codes and the full names of countries appear in the list, as well as "Test".
    for (const char* v : {"US", "United States", "AUT", "Austria", "Test"})
        EXPECT_NE(std::find(countries.begin(), countries.end(), v), countries.end()) << v;
    EXPECT_EQ(
        (std::vector<std::string>{"mon", "tue", "wed", "thu", "fri", "sat", "sun", "everyday"}),
        CliOptionValues(CliCommand::SetRebootSchedule, "--days"));
    EXPECT_EQ((std::vector<std::string>{"on", "off"}),
              CliOptionValues(CliCommand::SetWireless, "--dfs"));
    // bridge takes no --country, so none of its values are offered; set-wireless offers more
    // security modes than bridge does.
    EXPECT_TRUE(CliOptionValues(CliCommand::Bridge, "--country").empty());
    EXPECT_TRUE(CliOptionValues(CliCommand::SetWireless, "--security").size() >
                CliOptionValues(CliCommand::Bridge, "--security").size());
}

// The generated completion, run by bash as it completes a word.
class CliCompletion : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's of the writable array in place; dir_ keeps the resulting path
        // for the files and for TearDown.
        char dir[] = "/tmp/cli-completion-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        // Writes the generated completion script and one file, firmware.bin, which the file-name
        // cases expect to be offered.
        std::ofstream(dir_ + "/completion") << CliCompletionScript();
        std::ofstream(dir_ + "/firmware.bin") << "x";
    }
    // Removes the directory and everything in it after each test.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // COMPREPLY for the words typed, the last one being completed.
    std::vector<std::string> Complete(const std::vector<std::string>& words) {
        // bash gets the script path as $0 and the words as the remaining arguments, so COMP_WORDS
        // is the program name followed by the words typed and COMP_CWORD indexes the last one; the
        // replies are printed one per line.
        std::string command =
            "bash -c 'source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _merrowin_cli; "
            "printf \"%s\\n\" \"${COMPREPLY[@]}\"' " +
            Quote(dir_ + "/completion") + " merrowin-cli";
        // Each word is single-quoted for the shell that popen runs, so spaces and an empty last
        // word stay separate arguments.
        for (const auto& w : words) command += " " + Quote(w);
        std::vector<std::string> reply;
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) return reply;
        char buf[512];
        // Reads up to 511 bytes at a time, strips the newline and skips empty lines; printf with
        // an empty COMPREPLY prints one empty line, so no reply becomes an empty vector.
        while (fgets(buf, sizeof buf, p) != nullptr) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (!line.empty()) reply.push_back(line);
        }
        // pclose returns the shell's exit status; anything other than 0 means bash or the sourced
        // script failed.
        EXPECT_EQ(pclose(p), 0);
        return reply;
    }
    // Wraps the text in single quotes and turns each inner quote into '\'' (close the quote, an
    // escaped quote, open again), the POSIX shell way to quote any text.
    static std::string Quote(const std::string& s) {
        std::string out = "'";
        for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    std::string dir_;
};

TEST_F(CliCompletion, OffersEachCommandsValuesFilesAndOptions) {
    using V = std::vector<std::string>;
    const std::string mac = "02:4d:57:00:00:01";
    const std::string fw = dir_ + "/firmware.bin";
    // Each case gives the words typed, the last one being completed, and the exact replies in
    // order: format values per command with = as its own word or inside one, country names with
    // escaped spaces, value prefixes, files only where a file argument stands, option prefixes,
    // and command names.
    const struct {
        V words;
        V reply;
    } cases[] = {
        {{"watch", "--format", ""}, {"table", "json"}},
        {{"links", "--format", "=", ""}, {"table", "json", "dot"}},  // = as its own word
        {{"reboot", mac, "--format=j"}, {"--format=json"}},          // = inside the word
        {{"set-wireless", mac, "--country=United"},
         {"--country=United\\ Arab\\ Emirates", "--country=United\\ States"}},
        {{"set-wireless", mac, "--mode", "11a"}, {"11a", "11a/n", "11ac"}},
        {{"set-wireless", mac, "--bandwidth", "a"}, {"auto"}},
        {{"set-wireless", mac, "--hide-ssid", ""}, {"on", "off"}},
        {{"set-reboot-schedule", mac, "--days", "s"}, {"sat", "sun"}},
        {{"set-bridge", ""}, {"on", "off"}},
        {{"upgrade", dir_ + "/fir"}, {fw}},
        {{"apply", "--timeout", "5", dir_ + "/fir"}, {fw}},
        {{"apply", "--timeout=5", dir_ + "/fir"}, {fw}},
        {{"apply", fw, dir_ + "/fir"}, {}},  // the second argument is a device
        {{"reboot", "--dry-run", dir_ + "/fir"}, {}},
        {{"set-wireless", mac, "--key-file", dir_ + "/fir"}, {fw}},
        {{"show", mac, "--show"}, {"--show-keys"}},
        {{"backup", mac, "-o", dir_ + "/fir"}, {fw}},
        {{"restore", dir_ + "/fir"}, {fw}},
        {{"diff", fw, dir_ + "/fir"}, {}},
        {{"show", mac, "--dr"}, {}},
        {{"factory"}, {"factory-reset"}},
    };
    // The words joined with spaces label a failing case.
    for (const auto& c : cases) {
        std::string typed;
        for (const auto& w : c.words) typed += w + " ";
        EXPECT_EQ(c.reply, Complete(c.words)) << typed;
    }
}

}  // namespace
