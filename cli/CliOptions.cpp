/*
 * Turns the merrowin-cli command line into CliOptions, and builds every help text and option list
 * from one table of commands (kCommands) together with Accepts. ParseCliArgs hands the words to
 * ParseLine. ParseLine finds the command, then walks the options: each is checked with Accepts,
 * gets its value after = or from the next word, and is stored either in its own field or as a raw
 * setting. It then sorts the positional words into file, on/off, devices and name, and checks the
 * combinations each command needs. The help functions read the same table and Accepts, so the
 * footer paragraphs appear only for options a command takes. ResolveKeyInputs works on an already
 * parsed CliOptions and fills in keys given as - or through --key-file.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <istream>
#include <utility>

#include "actions/ConfigEdit.h"
#include "actions/DeviceConfig.h"
#include "actions/DeviceRef.h"
#include "cli/CliOutput.h"
#include "cli/CliServe.h"
#include "common/ChannelPlan.h"
#include "protocol/Payloads.h"

namespace {

// "command: " and the message in the chosen language.
std::string Message(const std::string& cmd, std::string_view source,
                    std::initializer_list<std::string_view> args = {}) {
    // The source text and args go to CliMessage, and the command name goes in front untranslated,
    // so a refusal reads like "bridge: " followed by the message.
    return cmd + ": " + CliMessage(source, args);
}

// What a command's help says beyond its own text; lines a command has no use for stay out.
enum CommandTraits : unsigned {
    // The bits are combined with |. For example, reboot's row has all three (value 7) and
    // discover's has none (0). ParseLine, CliCommandFooter and IsChangingCommand test them with &.
    kDevices = 1,  // names devices (MAC...): the MAC forms apply
    kChanges = 2,  // changes devices: takes --dry-run
    kResults = 4,  // prints one result per named device
};

// Declared ahead because ParseCliArgs, which lies outside this anonymous namespace, calls it
// before its definition further down.
CliParseResult ParseLine(const std::vector<std::string>& args);

// One row per command. Everything the parser and the help need to know about a command, besides
// the options Accepts lists for it, comes from this row.
struct CommandInfo {
    CliCommand command;
    std::string_view name;
    std::string_view summary;  // one line for the list of commands
    std::string_view formats;  // the --format values, default first; empty: no --format
    CliFirstArg first_arg;     // what the first argument is, for completion
    // A combination of CommandTraits bits. It decides whether positionals are devices, whether
    // --dry-run is taken, and which footer paragraphs are added.
    unsigned traits;
    // Printed as it stands by CliCommandHelp and as the first part of CliUsage. It ends in a
    // newline, so the footer can follow it directly.
    std::string_view usage;
};

// These paragraphs each end in a newline and are appended whole by CliCommandFooter and CliUsage,
// each one only when the command's traits or accepted options make it apply.
constexpr std::string_view kExitHelp =
    "Exit codes: 0 all done; 1 a device did not answer or was not found;\n"
    "2 bad input; 3 could not start (another instance running, no network,\n"
    "no permission); 130 interrupted (Ctrl-C or SIGTERM).\n";
constexpr std::string_view kMacHelp =
    "A device is named by its MAC (six pairs of hex digits joined by : or -, either\n"
    "case: 02:4d:57:00:00:01, 02-4D-57-00-00-01), its IP address or its exact name.\n";
constexpr std::string_view kOptionFormHelp =
    "Options may also be written --name=value; -- ends the options.\n";
constexpr std::string_view kResultsHelp =
    "An action prints one result per device: mac, ip, result (done, unchanged,\n"
    "not found, no answer, failed, skipped, interrupted) and detail.\n";
constexpr std::string_view kCsvHelp =
    "CSV fields starting with = + - @, tab or CR get a leading apostrophe, so\n"
    "spreadsheets show them as text.\n";
constexpr std::string_view kDryRunHelp =
    "--dry-run: finds the devices, runs every check and lists what would change\n"
    "(result \"would change\"), and sends nothing.\n";
constexpr std::string_view kKeyHelp =
    "A key option given as - (--key -, --radius-key -, --wep-key1 -) reads the key\n"
    "from one line of standard input, so it never shows in the process list.\n";

// Options that take no value.
constexpr std::string_view kFlagOptions[] = {
    "--pending", "--show-keys", "--on",  "--off",         "--dry-run",
    "--all",     "--force",     "--help", "--with-address", "--version"};
// The days of --days, as the reboot schedule names them.
constexpr const char* kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
// The security modes a station takes (bridge --security) and their codes.
constexpr std::pair<std::string_view, int> kBridgeSecurity[] = {
    {"none", 0}, {"wep", 1}, {"wpa-psk", 2}, {"wpa2-psk", 3}, {"mixed", 4}};

// The row order is the order of the command list in CliUsage and in CliCommands. The count in the
// type must match the number of rows; more rows than 22 do not compile.
const std::array<CommandInfo, 22> kCommands = {{
    {CliCommand::Discover, "discover", "lists the devices on this segment", "table json csv",
     CliFirstArg::None, 0,
     "usage: merrowin-cli discover [--seconds N] [--format table|json|csv] [--pending]\n"
     "         [--expect N] [--expect-mac MAC...]\n"
     "Searches for N seconds (default 10), broadcasting every 3 seconds, then lists every\n"
     "device found. --pending also lists devices whose configuration has not arrived yet.\n"
     "--expect N ends as soon as N devices are stored, --expect-mac as soon as the named ones\n"
     "are (several MACs, or the option repeated); if --seconds runs out first the exit code\n"
     "is 1 and standard error says how many are missing.\n"},
    {CliCommand::Watch, "watch", "prints each change of the device list as it happens",
     "table json", CliFirstArg::None, 0,
     "usage: merrowin-cli watch [--format table|json]\n"
     "Keeps searching and prints one line per event (a device stored; a change of its status,\n"
     "address, name or version; a device gone), each with an ISO 8601 time stamp, until\n"
     "interrupted with Ctrl-C or SIGTERM (exit code 0).\n"},
    {CliCommand::Reboot, "reboot", "restarts devices", "table json csv", CliFirstArg::Device,
     kDevices | kChanges | kResults,
     "usage: merrowin-cli reboot MAC... [--dry-run] [--timeout S] [--format F]\n"
     "Restarts the named devices after finding them (search up to S seconds, default 15).\n"},
    {CliCommand::FactoryReset, "factory-reset", "resets devices to their factory settings",
     "table json csv", CliFirstArg::Device, kDevices | kChanges | kResults,
     "usage: merrowin-cli factory-reset MAC... [--dry-run] [--timeout S] [--format F]\n"
     "Resets the named devices to their factory settings.\n"},
    {CliCommand::Rename, "rename", "gives a device a new name", "table json csv",
     CliFirstArg::Device, kDevices | kChanges | kResults,
     "usage: merrowin-cli rename MAC NAME [--dry-run] [--timeout S] [--format F]\n"
     "Gives one device a new name (its location).\n"},
    {CliCommand::SetIp, "set-ip", "sets a device's static address", "table json csv",
     CliFirstArg::Device, kDevices | kChanges | kResults,
     "usage: merrowin-cli set-ip MAC [--ip A] [--mask M] [--gateway G] [--dns1 D] [--dns2 D]\n"
     "                          [--dry-run] [--timeout S] [--format F]\n"
     "Gives one device a static address. What is not given keeps the device's own value; an\n"
     "address another device or this PC has is refused.\n"},
    {CliCommand::SetIpRange, "set-ip-range", "gives devices addresses from a range",
     "table json csv", CliFirstArg::Device, kDevices | kChanges | kResults,
     "usage: merrowin-cli set-ip-range MAC... --first A --last B --mask M [--gateway G]\n"
     "                                [--dns1 D] [--dns2 D] [--dry-run] [--timeout S] [--format "
     "F]\n"
     "Gives the devices, in the order named, the addresses from A to B, skipping those\n"
     "ending in .0 or .255. Devices left over when the range runs out are not changed.\n"},
    {CliCommand::SetBridge, "set-bridge", "switches the transparent bridge on or off",
     "table json csv", CliFirstArg::OnOff, kDevices | kChanges | kResults,
     "usage: merrowin-cli set-bridge on|off MAC... [--dry-run] [--timeout S] [--format F]\n"
     "Switches the transparent bridge of the named devices.\n"},
    {CliCommand::SetTdma, "set-tdma", "switches TDMA on or off", "table json csv",
     CliFirstArg::OnOff, kDevices | kChanges | kResults,
     "usage: merrowin-cli set-tdma on|off MAC... [--dry-run] [--timeout S] [--format F]\n"
     "Switches the TDMA mode of the named devices.\n"},
    {CliCommand::Survey, "survey", "lists the wireless networks a device hears", "table json",
     CliFirstArg::Device, kDevices,
     "usage: merrowin-cli survey MAC [--seconds N] [--format table|json] [--timeout S]\n"
     "Has the device list the wireless networks it hears (waiting up to N seconds for its\n"
     "answer, default 30): SSID, channel, BSSID, security and signal in dBm, strongest first.\n"},
    {CliCommand::Bridge, "bridge", "makes a device a station of an access point", "table json csv",
     CliFirstArg::Device, kDevices | kChanges | kResults,
     "usage: merrowin-cli bridge MAC --to BSSID [--ip A] [--mask M] [--gateway G] [--dns1 D]\n"
     "         [--dns2 D] [--ssid S] [--channel N|auto] [--bandwidth B] [--dry-run]\n"
     "         [--security none|wep|wpa-psk|wpa2-psk|mixed] [--cipher aes|tkip|tkip+aes]\n"
     "         [--key K|-] [--key-file F] [--wep-auth open|share] [--wep-index 1-4]\n"
     "         [--wep-key1..4 K] [--wep-format1..4 ascii|hex] [--seconds N] [--timeout S]\n"
     "         [--format F]\n"
     "Makes the device a station of the access point BSSID. The device surveys first; an\n"
     "access point it does not hear is refused. SSID, channel and security default to what\n"
     "the survey reports, the addresses to the device's own. Prints \"Bridge success\" or\n"
     "\"Bridge fail\" as the device answers. Ctrl-C before the order is sent sends nothing.\n"},
    {CliCommand::Show, "show", "shows a device's whole configuration", "table json",
     CliFirstArg::Device, kDevices,
     "usage: merrowin-cli show MAC [--format table|json] [--show-keys] [--timeout S]\n"
     "Shows the device's whole configuration. Keys and RADIUS secrets only with --show-keys.\n"},
    {CliCommand::SetWireless, "set-wireless", "changes a device's radio and wireless security",
     "table json csv", CliFirstArg::Device, kDevices | kChanges | kResults,
     "usage: merrowin-cli set-wireless MAC [--ssid S] [--hide-ssid on|off] [--country C]\n"
     "         [--mode M] [--bandwidth B] [--channel N|auto] [--extension N] [--power DBM]\n"
     "         [--dfs on|off] [--security none|wep|wpa-psk|wpa2-psk|mixed|wpa|wpa2]\n"
     "         [--cipher aes|tkip|tkip+aes] [--key K|-] [--key-file F] [--key-interval S]\n"
     "         [--wep-auth open|share] [--wep-index 1-4] [--wep-key1..4 K]\n"
     "         [--wep-format1..4 ascii|hex] [--radius-ip A] [--radius-port P]\n"
     "         [--radius-key K|-] [--radius-key-interval S] [--dry-run] [--timeout S]\n"
     "         [--format F]\n"
     "Changes the device's radio and wireless network; what is not given stays. A choice the\n"
     "channel plan does not offer the device is refused with the valid ones, and so is a\n"
     "change that would move a setting you did not name (name it to change it).\n"},
    {CliCommand::SetVlan, "set-vlan", "switches a device's VLANs and sets their ids",
     "table json csv", CliFirstArg::Device, kDevices | kChanges | kResults,
     "usage: merrowin-cli set-vlan MAC (--off | --on [--manage N] [--wlan N] [--pvid N]\n"
     "         [--lan N] [--lan2 N] [--lan3 N] [--lan4 N]) [--dry-run] [--timeout S]\n"
     "         [--format F]\n"
     "Switches the device's VLANs and sets the ids its type has; an id the type lacks, a\n"
     "device without VLANs or one whose work mode fixes them is refused.\n"},
    {CliCommand::SetRebootSchedule, "set-reboot-schedule",
     "makes a device restart itself on a schedule", "table json csv", CliFirstArg::Device,
     kDevices | kChanges | kResults,
     "usage: merrowin-cli set-reboot-schedule MAC (--off | --at HH:MM\n"
     "         --days mon,tue,...|everyday) [--dry-run] [--timeout S] [--format F]\n"
     "Makes the device restart itself at a time of day on the chosen days, or not.\n"},
    {CliCommand::Apply, "apply", "copies a saved device's settings to devices", "table json csv",
     CliFirstArg::File, kDevices | kChanges | kResults,
     "usage: merrowin-cli apply FILE MAC... [--dry-run] [--timeout S] [--format F]\n"
     "Copies the radio, security, VLAN and reboot settings of a description made with\n"
     "'show MAC --format json --show-keys' to the named devices (never address, name or\n"
     "identity). Every device is checked first; if one would refuse, nothing is sent.\n"},
    {CliCommand::Upgrade, "upgrade", "upgrades the firmware of devices of one type", "table json",
     CliFirstArg::File, kDevices | kChanges,
     "usage: merrowin-cli upgrade FILE.bin MAC... [--type MODEL] [--format table|json]\n"
     "                           [--dry-run] [--timeout S]\n"
     "Upgrades the firmware of up to 10 devices of one type (MODEL, default the type of the\n"
     "first device named) from FILE.bin, served by the file server for as long as it takes;\n"
     "devices of other types are left alone. Shows both phases (fetching, then flashing) and\n"
     "searches for the devices again at the end. Exit code 0 only when every device of the\n"
     "type reports \"Upgrade success\" and is found again.\n"},
    {CliCommand::Links, "links", "shows the wireless links between the devices", "table json dot",
     CliFirstArg::None, 0,
     "usage: merrowin-cli links [--seconds N] [--expect N] [--format table|json|dot]\n"
     "Searches for N seconds (default 10; with --expect N as soon as N devices are stored)\n"
     "and shows the wireless links: each access point with the devices linked to it, links\n"
     "to access points not on this segment, devices without a link, and the findings to act\n"
     "on (access points sharing a channel, links whose channel or SSID no longer matches\n"
     "their access point, links to an offline access point). --format dot writes a Graphviz\n"
     "graph: merrowin-cli links --format dot | dot -Tsvg > links.svg\n"},
    {CliCommand::Serve, "serve", "watches the segment for Prometheus (metrics over HTTP)", "",
     CliFirstArg::None, 0, kServeUsage},
    {CliCommand::Backup, "backup", "saves the devices' whole settings to a file", "table json csv",
     CliFirstArg::Device, kDevices | kResults,
     "usage: merrowin-cli backup (DEVICE... | --all) -o FILE [--force] [--seconds N]\n"
     "         [--timeout S] [--format F]\n"
     "Saves the whole settings of the devices (radio, security with its keys, VLANs, reboot\n"
     "schedule, name and addresses), with their model and firmware version, to one JSON\n"
     "file, readable only by you (mode 0600). --all saves every device found in N seconds\n"
     "(default 10). An existing FILE is replaced only with --force.\n"},
    {CliCommand::Restore, "restore", "puts the settings of a backup back on the devices",
     "table json csv", CliFirstArg::File, kDevices | kChanges | kResults,
     "usage: merrowin-cli restore FILE [DEVICE...] [--with-address] [--dry-run] [--timeout S]\n"
     "         [--format F]\n"
     "Puts the settings saved by backup back on the devices, matched by MAC (all the devices\n"
     "in FILE, or only those named): radio, security, VLANs, reboot schedule and name, and\n"
     "the addresses only with --with-address. Every device is checked first; if one would\n"
     "refuse, nothing is sent to any.\n"},
    {CliCommand::Diff, "diff", "lists what differs now from a backup", "table json",
     CliFirstArg::File, 0,
     "usage: merrowin-cli diff FILE [--format table|json] [--timeout S]\n"
     "Searches for the devices saved in FILE and lists, per device, the settings that differ\n"
     "now from the backup, the devices missing and the devices found that FILE does not\n"
     "hold. Keys are compared, never shown. Exit code 0 when nothing differs, 1 otherwise.\n"},
}};

// Exact, case-sensitive match on the command word. nullptr means an unknown word, which ParseLine
// reports as an unknown command and ParseCliArgs leaves without a command.
const CommandInfo* FindCommand(std::string_view name) {
    for (const auto& c : kCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Parses a whole decimal text into out only when it lies in [min, max]; on any refusal out keeps
// its old value. For example, "30" with 1..600 gives 30, while "0", "601", " 5", "+5" and "" are
// all refused.
bool ParseCount(std::string_view text, int min, int max, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text. "10s" parses as 10, but end then points at 's'. A number
    // too large for int gives result_out_of_range and is refused as well.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

// "--wep-key3" -> 2 for prefix "--wep-key"; -1 for anything else.
int WepKeyNumber(std::string_view option, std::string_view prefix) {
    // Exactly one character must follow the prefix, so "--wep-key", "--wep-key10" and "--wep-key5"
    // all give -1, and "--wep-format1" gives 0 for the prefix "--wep-format".
    if (option.size() != prefix.size() + 1 || option.substr(0, prefix.size()) != prefix) return -1;
    const char n = option.back();
    return n >= '1' && n <= '4' ? n - '1' : -1;
}

// Which options a command takes besides --help.
bool Accepts(CliCommand command, std::string_view option) {
    // Every command that acts on devices prints its results in any format.
    if (option == "--format") return !CliFormats(command).empty();
    // The three checks before the switch apply to every command. --format is taken exactly when
    // the row lists formats, so serve, whose row lists none, refuses it. --dry-run follows the
    // kChanges bit. --key-file is taken only by set-wireless and bridge.
    if (option == "--dry-run") return IsChangingCommand(command);
    if (option == "--key-file")
        return command == CliCommand::SetWireless || command == CliCommand::Bridge;
    // The four address options shared by set-ip, set-ip-range and bridge. --ip, --first and --last
    // are added command by command below.
    const bool address =
        option == "--mask" || option == "--gateway" || option == "--dns1" || option == "--dns2";
    // An option not named for a command gives false, which ParseLine reports as an unknown option.
    // CliCommandOptions and CliOptionValues filter through here too, so a new option must be added
    // both here and to kAll in CliCommandOptions.
    switch (command) {
        case CliCommand::Discover:
            return option == "--seconds" || option == "--format" || option == "--pending" ||
                   option == "--expect" || option == "--expect-mac";
        case CliCommand::Watch:
            return option == "--format";
        case CliCommand::Links:
            return option == "--seconds" || option == "--expect";
        case CliCommand::SetIp:
            return option == "--timeout" || option == "--ip" || address;
        case CliCommand::SetIpRange:
            return option == "--timeout" || option == "--first" || option == "--last" || address;
        case CliCommand::Show:
            return option == "--timeout" || option == "--format" || option == "--show-keys";
        case CliCommand::SetWireless:
            // The set of wireless option names comes from IsWirelessSetting. ParseLine stores
            // these options as raw settings pairs, not fields.
            return option == "--timeout" || IsWirelessSetting(std::string(option));
        case CliCommand::SetVlan:
            // "--vlan" itself is excluded because ParseLine writes that name for --on and --off.
            // Typed directly, it would slip past the once-only check on those flags.
            return option == "--timeout" || option == "--on" || option == "--off" ||
                   (IsVlanSetting(std::string(option)) && option != "--vlan");
        case CliCommand::SetRebootSchedule:
            // Only --off is taken here, not --on. The reboot schedule is switched on by giving
            // --at and --days.
            return option == "--timeout" || option == "--off" || option == "--at" ||
                   option == "--days";
        case CliCommand::Upgrade:
            return option == "--timeout" || option == "--type" || option == "--format";
        case CliCommand::Reboot:
        case CliCommand::FactoryReset:
        case CliCommand::Rename:
        case CliCommand::SetBridge:
        case CliCommand::SetTdma:
        case CliCommand::Apply:
            return option == "--timeout";
        case CliCommand::Survey:
            return option == "--seconds" || option == "--format" || option == "--timeout";
        case CliCommand::Bridge:
            // Bridge's value options, apart from --seconds, --timeout and the address ones, go to
            // ParseBridgeOption and fill dedicated fields rather than settings.
            return option == "--seconds" || option == "--timeout" || option == "--ip" || address ||
                   option == "--to" || option == "--ssid" || option == "--channel" ||
                   option == "--bandwidth" || option == "--security" || option == "--cipher" ||
                   option == "--key" || option == "--wep-auth" || option == "--wep-index" ||
                   WepKeyNumber(option, "--wep-key") >= 0 ||
                   WepKeyNumber(option, "--wep-format") >= 0;
        case CliCommand::Serve:
            return IsServeOption(option);
        case CliCommand::Backup:
            return option == "--timeout" || option == "--seconds" || option == "--all" ||
                   option == "--output" || option == "--force";
        case CliCommand::Restore:
            return option == "--timeout" || option == "--with-address";
        case CliCommand::Diff:
            return option == "--timeout";
        case CliCommand::None:
            return false;
    }
    return false;
}

// The bridge command's value options; false with a message for a value it does not know.
bool ParseBridgeOption(CliOptions& o, const std::string& option, const std::string& value,
                       std::string& error) {
    // Called only for options Accepts allows for bridge that ParseLine has not already handled
    // itself, such as --seconds, --timeout or the addresses. An option matched by none of the
    // branches falls through and returns true.
    const std::string cmd = "bridge";
    if (option == "--to") {
        // The BSSID is kept in NormaliseMac's form, so "02-4D-57-00-00-01" and "02:4d:57:00:00:01"
        // are stored the same way.
        const auto mac = NormaliseMac(value);
        if (!mac) {
            error = Message(cmd, "--to: not a MAC address: %s", {value});
            return false;
        }
        o.to = *mac;
    } else if (option == "--ssid") {
        o.ssid = value;
    } else if (option == "--channel") {
        int ch = 0;
        // "auto" skips ParseCount, so ch stays 0 and auto is stored as channel 0. Any other value
        // must be a whole number from 1 to 255.
        if (value != "auto" && !ParseCount(value, 1, 255, ch)) {
            error = Message(cmd, "--channel takes a channel number or auto");
            return false;
        }
        o.channel = ch;
    } else if (option == "--bandwidth") {
        // Both sides are compared in lowercase, and "mhz" may be left off. If GetBandwidthText
        // gives "40MHz", then "40", "40mhz" and "40MHz" all select that code. A later code that
        // also matches replaces an earlier one.
        for (int code = 0; code < 8; ++code) {
            std::string text = GetBandwidthText(code);
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string typed = value;
            for (char& c : typed)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (typed == text || typed + "mhz" == text) o.bandwidth = code;
        }
        if (!o.bandwidth) {
            error = Message(cmd, "--bandwidth: unknown bandwidth %s", {value});
            return false;
        }
    } else if (option == "--security") {
        // Names are matched exactly and case-sensitively: "wpa2-psk" gives 3, while "WPA2-PSK"
        // matches no name and is refused by the check after the loop.
        for (const auto& [name, code] : kBridgeSecurity)
            if (value == name) o.security = code;
        if (!o.security) {
            error = Message(cmd, "--security: unknown security %s", {value});
            return false;
        }
    } else if (option == "--cipher") {
        // The cipher is stored as a code: aes 0, tkip 1, tkip+aes 2. Anything else, including a
        // different letter case, is refused.
        if (value == "aes") {
            o.cipher = 0;
        } else if (value == "tkip") {
            o.cipher = 1;
        } else if (value == "tkip+aes") {
            o.cipher = 2;
        } else {
            error = Message(cmd, "--cipher: unknown cipher %s", {value});
            return false;
        }
    } else if (option == "--key") {
        o.key = value;
    } else if (option == "--wep-auth") {
        if (value != "open" && value != "share") {
            error = Message(cmd, "--wep-auth takes open or share");
            return false;
        }
        // share is stored as 1 and open as 0; no other word gets this far.
        o.wep_auth = value == "share" ? 1 : 0;
    } else if (option == "--wep-index") {
        int n = 0;
        if (!ParseCount(value, 1, 4, n)) {
            error = Message(cmd, "--wep-index takes 1 to 4");
            return false;
        }
        // Stored counting from zero, so --wep-index 3 becomes 2.
        o.wep_index = n - 1;
    } else if (const int k = WepKeyNumber(option, "--wep-key"); k >= 0) {
        // --wep-key2 fills wep_keys[1]. A value of - is left as it is, for ResolveKeyInputs to
        // replace with a line from standard input.
        o.wep_keys[k] = value;
    } else if (const int f = WepKeyNumber(option, "--wep-format"); f >= 0) {
        if (value != "ascii" && value != "hex") {
            error = Message(cmd, "%s takes ascii or hex", {option});
            return false;
        }
        // Kept per key slot: --wep-format4 hex sets wep_hex[3] to true, and ascii sets it to
        // false.
        o.wep_hex[f] = value == "hex";
    }
    return true;
}

// Maps an address option to the CliOptions string it fills. nullptr means it is not an address
// option, and ParseLine's branch chain moves on to the next test. Values are stored as typed and
// are not checked here.
std::string* AddressField(CliOptions& o, std::string_view option) {
    if (option == "--ip") return &o.ip;
    if (option == "--first") return &o.first;
    if (option == "--last") return &o.last;
    if (option == "--mask") return &o.mask;
    if (option == "--gateway") return &o.gateway;
    if (option == "--dns1") return &o.dns1;
    if (option == "--dns2") return &o.dns2;
    return nullptr;
}

// A mistyped MAC ("02:4d:57:00:00", "02:4d:57:00:00:0g") is refused as such rather than looked
// up as a device name.
bool LooksLikeMac(std::string_view text) {
    // Two tests. mac_shape catches a 17-character text with separators at positions 2 and 5 even
    // when a digit is wrong, such as "02:4d:57:00:00:0g". hex_and_seps catches only hex digits
    // with at least three separators, such as "02:4d:57:00:00" (four separators). A name like
    // "roof-ap" passes neither test and is looked up as a device name.
    const auto seps = std::count_if(text.begin(), text.end(), [](char c) { return c == ':' || c == '-'; });
    const bool mac_shape = text.size() == 17 && text.find_first_not_of(":-", 2) != 2 &&
                           (text[2] == ':' || text[2] == '-') && (text[5] == ':' || text[5] == '-');
    const bool hex_and_seps = seps >= 3 && text.find_first_not_of("0123456789abcdefABCDEF:-") ==
                                               std::string_view::npos;
    return mac_shape || hex_and_seps;
}

// The result carries none of the options parsed so far, the command included. That is why
// ParseCliArgs looks the command up again on failure.
CliParseResult Fail(std::string message) {
    CliParseResult r;
    r.error = std::move(message);
    return r;
}

// Looks up the row by enum value rather than by name. It gives nullptr for a command not in the
// table, such as CliCommand::None, which the help functions treat as the whole tool.
const CommandInfo* Info(CliCommand command) {
    for (const auto& c : kCommands)
        if (c.command == command) return &c;
    return nullptr;
}

// Splits on single spaces and drops empty pieces. "table json csv" gives three words, while "" and
// "  " give none, so a row with empty formats offers no --format. When no space is left, find
// gives npos, min turns it into the size, and at moves past the end.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The network modes of a band: the union of the lists the types of that band offer.
constexpr std::pair<int, int> k24GHzModeTypes[] = {{0, 0}};
constexpr std::pair<int, int> k5GHzModeTypes[] = {{1, 0}, {1, 13}};

// The union of the modes of each (rf_type, ap_type) pair, in the order first seen. A text already
// collected is skipped by a linear search, so duplicates across types appear once.
template <std::size_t N>
std::vector<std::string> NetworkModeNames(const std::pair<int, int> (&types)[N]) {
    std::vector<std::string> names;
    for (const auto& [rf_type, ap_type] : types)
        for (const Choice& c : BuildNetworkModeChoices(rf_type, ap_type))
            if (std::find(names.begin(), names.end(), c.text) == names.end())
                names.push_back(c.text);
    return names;
}

// Every bandwidth as the options take it: "auto", then the widths in MHz, narrow first.
std::vector<std::string> BandwidthNames() {
    std::vector<std::pair<int, std::string>> widths;
    // The loop stops at the first code whose text is empty, so only the codes before the first gap
    // are listed.
    for (int code = 0; !GetBandwidthText(code).empty(); ++code) {
        std::string text = GetBandwidthText(code);
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (text.size() > 3 && text.compare(text.size() - 3, 3, "mhz") == 0)
            text.resize(text.size() - 3);
        int mhz = 0;
        // A text with no leading digits leaves mhz at 0 and sorts first. "40MHz" becomes "40",
        // then 40. The sort orders by width and then by text.
        std::from_chars(text.data(), text.data() + text.size(), mhz);
        widths.emplace_back(mhz, text);
    }
    std::sort(widths.begin(), widths.end());
    std::vector<std::string> names;
    for (const auto& w : widths) names.push_back(w.second);
    return names;
}

// `head` and the words after it in lines of at most 80 columns, continued indented.
std::string Wrapped(const std::string& head, const std::vector<std::string>& words) {
    // Each word is added with one space before it. When line, space and word together would pass
    // 80 columns, the line is flushed and the next one starts with two spaces, so continuation
    // words begin in column 3. A word longer than 80 still goes alone on its line, unbroken.
    std::string text, line = head;
    for (const std::string& word : words) {
        if (line.size() + 1 + word.size() > 80) {
            text += line + "\n";
            line = "  ";
        }
        line += " " + word;
    }
    return text + line + "\n";
}

// The items as a list: "a, b, c" + end, as words.
void AddList(std::vector<std::string>& words, const std::vector<std::string>& items,
             const std::string& end) {
    // Each item but the last gets a comma, and the last gets end. {"a","b","c"} with "." gives
    // "a," "b," "c.", and an empty list adds nothing.
    for (std::size_t i = 0; i < items.size(); ++i)
        words.push_back(items[i] + (i + 1 < items.size() ? "," : end));
}

// The same splitting as Words, used to turn the prose parts of the value help into words that
// Wrapped can fold together with the lists.
std::vector<std::string> Split(std::string_view text) { return Words(text); }

// The values of the command's options that take a fixed list, one paragraph each.
std::string ValueHelp(CliCommand command) {
    // Each paragraph appears only when Accepts says the command takes that option. Bridge gets the
    // --bandwidth paragraph and set-reboot-schedule gets --days, while commands with none of these
    // options get an empty string.
    std::string text;
    if (Accepts(command, "--mode")) {
        std::vector<std::string> words;
        AddList(words, NetworkModeNames(k24GHzModeTypes), "");
        words.emplace_back("(2.4 GHz);");
        AddList(words, NetworkModeNames(k5GHzModeTypes), "");
        // The band note is split into words so it wraps together with the mode list, not as one
        // unbreakable word.
        for (const auto& w : Split("(5 GHz); the device's band and type decide which it offers."))
            words.push_back(w);
        text += Wrapped("--mode M:", words);
    }
    if (Accepts(command, "--bandwidth")) {
        std::vector<std::string> words;
        AddList(words, BandwidthNames(), "");
        for (const auto& w :
             Split("(MHz; 20MHz is taken too); the device's type and mode decide which it offers."))
            words.push_back(w);
        text += Wrapped("--bandwidth B:", words);
    }
    if (Accepts(command, "--country")) {
        std::vector<std::string> rows;
        for (int row = 0; row < kCountryCount; ++row) {
            const std::string code = GetCountryCodeText(row), name = GetCountryName(row);
            // A row shows the code alone when the name equals the code, and "code (name)"
            // otherwise.
            rows.push_back(code == name ? code : code + " (" + name + ")");
        }
        std::vector<std::string> words = Split("a code or a name, in either case:");
        AddList(words, rows, ".");
        text += Wrapped("--country C:", words);
    }
    if (Accepts(command, "--days")) {
        std::vector<std::string> words;
        AddList(words, {std::begin(kDayNames), std::end(kDayNames)}, "");
        // AddList left "sun" without a comma (end was ""), so one is added before "or everyday".
        words.back() += ",";
        for (const auto& w : Split("or everyday; several joined by commas (mon,wed,fri)."))
            words.push_back(w);
        text += Wrapped("--days D:", words);
    }
    std::string on_off;
    for (const char* option : {"--hide-ssid", "--dfs"})
        if (Accepts(command, option)) on_off += (on_off.empty() ? "" : ", ") + std::string(option);
    if (!on_off.empty()) text += on_off + ": on or off.\n";
    return text;
}

}  // namespace

// NormalisedMac reports a text that is not a MAC with an empty result, and this turns that into
// nullopt so callers can test it like a bool.
std::optional<std::string> NormaliseMac(std::string_view text) {
    std::string mac = NormalisedMac(text);
    if (mac.empty()) return std::nullopt;
    return mac;
}

// Gives an empty view for a command not in the table, such as CliCommand::None.
std::string_view CommandName(CliCommand command) {
    for (const auto& c : kCommands) {
        if (c.command == command) return c.name;
    }
    return "";
}

// Only the usage lines. CliUsage adds the footer for --help.
std::string CliCommandHelp(CliCommand command) {
    const CommandInfo* c = Info(command);
    return c != nullptr ? std::string(c->usage) : std::string();
}

std::string_view CommandSummary(CliCommand command) {
    const CommandInfo* c = Info(command);
    return c != nullptr ? c->summary : std::string_view();
}

CliFirstArg CommandFirstArg(CliCommand command) {
    const CommandInfo* c = Info(command);
    return c != nullptr ? c->first_arg : CliFirstArg::None;
}

// Listed in the row's order, so the first entry is the default. Empty for serve, whose row lists
// no formats.
std::vector<std::string> CliFormats(CliCommand command) {
    const CommandInfo* c = Info(command);
    return c != nullptr ? Words(c->formats) : std::vector<std::string>();
}

// Any option not in kFlagOptions counts as taking a value, unknown ones included. ParseLine asks
// Accepts first, so unknown names never get this far during parsing.
bool CliOptionTakesValue(std::string_view option) {
    for (const std::string_view flag : kFlagOptions)
        if (option == flag) return false;
    return true;
}

// The three options whose values are paths on this PC, whatever the command.
bool CliOptionTakesFile(std::string_view option) {
    return option == "--key-file" || option == "--state-dir" || option == "--output";
}

// The fixed values an option takes for a command. It is empty for free values such as names,
// addresses or numbers, for options the command does not take, and for CliCommand::None.
std::vector<std::string> CliOptionValues(CliCommand command, std::string_view option) {
    if (command == CliCommand::None || !Accepts(command, option)) return {};
    if (option == "--format") return CliFormats(command);
    if (option == "--mode") {
        std::vector<std::string> modes = NetworkModeNames(k24GHzModeTypes);
        for (const auto& m : NetworkModeNames(k5GHzModeTypes)) modes.push_back(m);
        return modes;
    }
    if (option == "--bandwidth") return BandwidthNames();
    if (option == "--country") {
        std::vector<std::string> values;
        for (int row = 0; row < kCountryCount; ++row) values.push_back(GetCountryCodeText(row));
        // Country codes come first, then the names that differ from their codes, matching the
        // parser's "a code or a name" in the help.
        for (int row = 0; row < kCountryCount; ++row)
            if (GetCountryName(row) != GetCountryCodeText(row))
                values.push_back(GetCountryName(row));
        return values;
    }
    if (option == "--days") {
        std::vector<std::string> days(std::begin(kDayNames), std::end(kDayNames));
        days.emplace_back("everyday");
        return days;
    }
    if (option == "--hide-ssid" || option == "--dfs") return {"on", "off"};
    if (option == "--security") {
        std::vector<std::string> modes;
        // Bridge offers only the station modes of kBridgeSecurity. Other commands offer
        // SecurityOptionName for each code from kSecureNone through kSecureWpa2, inclusive.
        if (command == CliCommand::Bridge) {
            for (const auto& [name, code] : kBridgeSecurity) modes.emplace_back(name);
        } else {
            for (int code = kSecureNone; code <= kSecureWpa2; ++code)
                modes.push_back(SecurityOptionName(code));
        }
        return modes;
    }
    if (option == "--cipher") return {"aes", "tkip", "tkip+aes"};
    if (option == "--wep-auth") return {"open", "share"};
    if (option == "--wep-index") return {"1", "2", "3", "4"};
    if (WepKeyNumber(option, "--wep-format") >= 0) return {"ascii", "hex"};
    // Only "auto" is fixed; channel numbers are not listed.
    if (option == "--channel") return {"auto"};
    return {};
}

// With no row (CliCommand::None), it gives every paragraph for the whole tool. Otherwise it gives
// only those that apply to the command, each chosen by traits, formats or Accepts.
std::string CliCommandFooter(CliCommand command) {
    const CommandInfo* c = Info(command);
    if (c == nullptr) {
        // The whole tool: every line, as the manual page's closing section.
        return std::string(kMacHelp) + std::string(kResultsHelp) +
               "--format F: table (default, in the chosen language); json, csv and dot where a\n"
               "command lists them (English texts, the same in every locale).\n" +
               std::string(kCsvHelp) + std::string(kDryRunHelp) + std::string(kKeyHelp) +
               std::string(kOptionFormHelp) + std::string(kExitHelp);
    }
    std::string text = ValueHelp(command);
    // Discover has no kDevices bit but takes --expect-mac, so it also gets the MAC forms.
    if ((c->traits & kDevices) || Accepts(command, "--expect-mac")) text += kMacHelp;
    const std::vector<std::string> formats = CliFormats(command);
    if (!formats.empty()) {
        // For {table, json, csv} this builds "table (default, in the chosen language), json or csv
        // (English texts, the same in every locale).". For {table, json} it builds "table
        // (default, in the chosen language) or json (...)".
        std::vector<std::string> words = {formats.front(), "(default, in the chosen language)"};
        for (std::size_t i = 1; i < formats.size(); ++i) {
            words.back() += i + 1 == formats.size() ? "" : ",";
            if (i + 1 == formats.size()) words.emplace_back("or");
            words.push_back(formats[i]);
        }
        for (const auto& w : Split("(English texts, the same in every locale)."))
            words.push_back(w);
        text += Wrapped("--format F:", words);
    }
    if (c->traits & kResults) text += kResultsHelp;
    // The CSV paragraph appears only when csv is one of the offered formats.
    if (std::find(formats.begin(), formats.end(), "csv") != formats.end()) text += kCsvHelp;
    if (Accepts(command, "--dry-run")) text += kDryRunHelp;
    if (Accepts(command, "--key")) text += kKeyHelp;
    text += kOptionFormHelp;
    text += kExitHelp;
    return text;
}

// The footer for the whole tool, the same text CliCommandFooter gives for CliCommand::None.
std::string CliCommonHelp() { return CliCommandFooter(CliCommand::None); }

std::string CliValueHelp(CliCommand command) { return ValueHelp(command); }

// For a known command: its usage followed by its footer. Otherwise: the list of every command,
// with summaries aligned in one column.
std::string CliUsage(CliCommand command) {
    if (const CommandInfo* c = Info(command))
        return std::string(c->usage) + CliCommandFooter(command);
    std::string text =
        "usage: merrowin-cli COMMAND [options] [arguments]\n"
        "Finds and configures the devices on this PC's network segment.\n"
        "commands:\n";
    // The column is the longest name plus two spaces. "set-reboot-schedule" has 19 characters, so
    // every summary starts 2 + 19 + 2 = 23 columns in.
    std::size_t width = 0;
    for (const auto& c : kCommands) width = std::max(width, c.name.size());
    for (const auto& c : kCommands) {
        text += "  " + std::string(c.name) + std::string(width + 2 - c.name.size(), ' ') +
                std::string(c.summary) + "\n";
    }
    text += "'merrowin-cli COMMAND --help' shows a command's options and the values they take.\n";
    text += kMacHelp;
    text += kOptionFormHelp;
    text += kExitHelp;
    return text;
}

// Points to the general help when no command was recognised, and to the command's own help
// otherwise.
std::string CliTryHelp(CliCommand command) {
    if (command == CliCommand::None) return CliMessage("Try 'merrowin-cli --help'.");
    return CliMessage("Try 'merrowin-cli %s --help'.", {CommandName(command)});
}

CliParseResult ParseCliArgs(const std::vector<std::string>& args) {
    // ParseLine's refusals come from Fail, which drops the command, so it is set again here from
    // the first word.
    CliParseResult result = ParseLine(args);
    // A refused line still says which command it was, so the error can point to its help.
    if (!result.ok && !args.empty())
        if (const CommandInfo* info = FindCommand(args[0])) result.options.command = info->command;
    return result;
}

namespace {

CliParseResult ParseLine(const std::vector<std::string>& args) {
    CliParseResult result;
    CliOptions& o = result.options;
    // No words at all: a refusal with no command, so CliTryHelp points to the general help.
    if (args.empty()) return Fail(CliMessage("no command given"));
    // Help or version as the first word succeeds at once, without a command.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        o.help = true;
        result.ok = true;
        return result;
    }
    if (args[0] == "--version") {
        o.version = true;
        result.ok = true;
        return result;
    }
    const CommandInfo* info = FindCommand(args[0]);
    if (info == nullptr) return Fail(CliMessage("unknown command: %s", {args[0]}));
    o.command = info->command;
    const std::string cmd(info->name);

    std::vector<std::string> positional;
    bool options_ended = false;
    // Words after the command are either options, which are handled and stored in this loop, or
    // positionals, which are collected in order and sorted out after the loop.
    for (std::size_t i = 1; i < args.size(); ++i) {
        // "-o" becomes "--output" before the dash test, so "-o FILE" works as the one short form.
        // Any other word not starting with "--" is positional.
        std::string option = args[i] == "-o" ? "--output" : args[i];
        if (options_ended || option.size() < 2 || option.compare(0, 2, "--") != 0) {
            positional.push_back(option);
            continue;
        }
        // After "--", every word is positional, even one starting with "--".
        if (option == "--") {
            options_ended = true;
            continue;
        }
        // --help or --version anywhere succeeds at once and ignores the words after it. Options
        // before it have already been checked, so a bad one earlier still fails.
        if (option == "--help" || option == "-h") {
            o.help = true;
            result.ok = true;
            return result;
        }
        if (option == "--version") {
            o.version = true;
            result.ok = true;
            return result;
        }
        std::optional<std::string> value;
        // Split at the first '=': "--ssid=a=b" gives option "--ssid" and value "a=b", while
        // "--ssid=" gives an empty value rather than a missing one.
        if (const auto eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
        }
        // Checked before the value is used, so an option the command does not take is refused even
        // when it comes with a value.
        if (!Accepts(o.command, option)) return Fail(Message(cmd, "unknown option %s", {option}));
        if (!CliOptionTakesValue(option)) {
            if (value) return Fail(Message(cmd, "%s takes no value", {option}));
            if (option == "--all") o.all = true;
            if (option == "--force") o.force = true;
            if (option == "--with-address") o.with_address = true;
            if (option == "--pending") o.pending = true;
            if (option == "--dry-run") o.dry_run = true;
            if (option == "--show-keys") o.show_keys = true;
            // Both flags become one setting: "--vlan" for set-vlan and "--reboot-schedule"
            // otherwise. A second --on or --off, either one, is refused, so "--on --off" cannot
            // both stand.
            if (option == "--on" || option == "--off") {
                const std::string name =
                    o.command == CliCommand::SetVlan ? "--vlan" : "--reboot-schedule";
                for (const auto& s : o.settings)
                    if (s.first == name)
                        return Fail(Message(cmd, "give either --on or --off, once"));
                o.settings.emplace_back(name, option == "--on" ? "on" : "off");
            }
            continue;
        }
        // A value taken from the next word is taken verbatim, even when it starts with "--":
        // "--ssid --dry-run" sets the SSID to "--dry-run".
        if (!value) {
            if (i + 1 >= args.size()) return Fail(Message(cmd, "%s needs a value", {option}));
            value = args[++i];
        }
        // Survey and bridge keep their own wait, 1 to 600 seconds, in survey_seconds. Every other
        // command's --seconds goes to seconds, 1 to 86400.
        if (option == "--seconds" &&
            (o.command == CliCommand::Survey || o.command == CliCommand::Bridge)) {
            if (!ParseCount(*value, 1, 600, o.survey_seconds)) {
                return Fail(
                    Message(cmd, "--seconds takes a number of seconds from 1 to %s", {"600"}));
            }
        } else if (option == "--seconds") {
            if (!ParseCount(*value, 1, 86400, o.seconds)) {
                return Fail(
                    Message(cmd, "--seconds takes a number of seconds from 1 to %s", {"86400"}));
            }
        } else if (option == "--timeout") {
            if (!ParseCount(*value, 1, 3600, o.timeout)) {
                return Fail(
                    Message(cmd, "--timeout takes a number of seconds from 1 to %s", {"3600"}));
            }
        } else if (option == "--format") {
            static const std::pair<std::string_view, CliFormat> kFormats[] = {
                {"table", CliFormat::Table},
                {"json", CliFormat::Json},
                {"csv", CliFormat::Csv},
                {"dot", CliFormat::Dot}};
            const std::vector<std::string> offered = CliFormats(o.command);
            const auto known = std::find_if(std::begin(kFormats), std::end(kFormats),
                                            [&](const auto& f) { return f.first == *value; });
            // The value must be both a known format and one the command offers. For example,
            // "links --format csv" is refused with "valid: table, json, dot".
            if (known == std::end(kFormats) ||
                std::find(offered.begin(), offered.end(), *value) == offered.end()) {
                std::string valid;
                for (const auto& f : offered) valid += (valid.empty() ? "" : ", ") + f;
                return Fail(
                    Message(cmd, "--format: unknown format %s (valid: %s)", {*value, valid}));
            }
            o.format = known->second;
        } else if (option == "--expect") {
            if (!ParseCount(*value, 1, 100000, o.expect)) {
                return Fail(
                    Message(cmd, "--expect takes a number of devices from 1 to %s", {"100000"}));
            }
        } else if (option == "--expect-mac") {
            // A list (commas) or the option repeated; further MACs may follow as arguments.
            std::string_view rest = *value;
            // "a,b" takes "a", then "b". A trailing comma leaves rest empty and ends the loop. A
            // MAC already listed is not added twice, and the order of first mention is kept.
            while (!rest.empty()) {
                const auto comma = rest.find(',');
                const std::string_view one = rest.substr(0, comma);
                const auto mac = NormaliseMac(one);
                if (!mac) return Fail(Message(cmd, "--expect-mac: not a MAC address: %s", {one}));
                if (std::find(o.expect_macs.begin(), o.expect_macs.end(), *mac) ==
                    o.expect_macs.end())
                    o.expect_macs.push_back(*mac);
                rest =
                    comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        } else if (option == "--type") {
            o.type = *value;
        } else if (option == "--key-file") {
            o.key_file = *value;
        } else if (option == "--output") {
            o.output = *value;
        } else if (std::string* field = AddressField(o, option)) {
            *field = *value;
            if (std::find(o.named.begin(), o.named.end(), option) == o.named.end())
                o.named.push_back(option);
        } else if (o.command == CliCommand::Bridge) {
            std::string error;
            if (!ParseBridgeOption(o, option, *value, error)) return Fail(error);
        } else {
            o.settings.emplace_back(option, *value);
        }
    }

    // Positional arguments: [FILE | on|off] DEVICE... [NAME]
    const bool takes_macs = (info->traits & kDevices) != 0;
    // The index of the first positional that names a device. It is moved past a file or an on/off
    // word below.
    std::size_t next = 0;  // the first device
    // For apply, restore and diff, an empty list gets its own message first, and restore with a
    // MAC in first place is redirected to factory-reset.
    if (info->first_arg == CliFirstArg::File) {
        if (o.command == CliCommand::Apply && positional.empty()) {
            return Fail(Message(cmd, "needs a FILE and at least one MAC"));
        }
        if ((o.command == CliCommand::Restore || o.command == CliCommand::Diff) &&
            positional.empty()) {
            return Fail(Message(cmd, "needs the backup FILE"));
        }
        // restore once meant the factory reset: a MAC there is pointed to its new name.
        if (o.command == CliCommand::Restore && NormaliseMac(positional[0])) {
            constexpr std::string_view kOldRestore =
                "first argument must be a backup file; the factory reset is 'merrowin-cli "
                "factory-reset MAC'";
            return Fail(Message(cmd, kOldRestore));
        }
        // A missing file, or a first word that is a MAC, is refused, with wording of its own for
        // upgrade's firmware file.
        if (positional.empty() || NormaliseMac(positional[0])) {
            return Fail(Message(cmd, o.command == CliCommand::Upgrade
                                         ? "first argument must be the firmware file"
                                         : "first argument must be a file"));
        }
        o.file = positional[0];
        next = 1;
    }
    // discover takes further MACs after --expect-mac, and no other argument.
    const bool expect_list = o.command == CliCommand::Discover && !o.expect_macs.empty();
    // Commands without devices refuse leftover words. "links 02:4d:57:00:00:01" is refused, and so
    // is a second word after diff's FILE.
    if (!takes_macs && !expect_list && positional.size() > next) {
        return Fail(Message(cmd, "takes no arguments, but was given %s", {positional[next]}));
    }
    // set-bridge and set-tdma need on or off first. That word sets o.on and is not taken as a
    // device.
    if (info->first_arg == CliFirstArg::OnOff) {
        if (positional.empty() || (positional[0] != "on" && positional[0] != "off")) {
            return Fail(Message(cmd, "first argument must be on or off"));
        }
        o.on = positional[0] == "on";
        next = 1;
    }
    // Rename needs exactly two positionals, the device and the new name, so the device loop stops
    // before the name.
    std::size_t mac_end = positional.size();
    if (o.command == CliCommand::Rename) {
        if (positional.size() != 2) return Fail(Message(cmd, "needs exactly one MAC and one NAME"));
        o.name = positional[1];
        mac_end = 1;
    }
    // A device is named by its MAC, its IP address or its exact name; the last two are looked
    // up once the devices are found.
    for (std::size_t i = next; i < mac_end && takes_macs; ++i) {
        // Duplicate targets are dropped by their text. Two spellings that NormaliseMac turns into
        // the same text count once. by_name is set as soon as one target is not a MAC.
        const auto mac = NormaliseMac(positional[i]);
        const std::string target = mac ? *mac : positional[i];
        if (target.empty()) return Fail(Message(cmd, "a device name can not be empty"));
        if (!mac && LooksLikeMac(target))
            return Fail(Message(cmd, "not a MAC address: %s", {target}));
        if (std::find(o.targets.begin(), o.targets.end(), target) != o.targets.end()) continue;
        o.targets.push_back(target);
        if (mac)
            o.macs.push_back(*mac);
        else
            o.by_name = true;
    }
    // Every positional here must be a MAC. They join expect_macs without duplicates, and the list
    // is then cleared so nothing takes them for devices.
    if (expect_list) {
        // MACs after --expect-mac join its list.
        for (const auto& text : positional) {
            const auto mac = NormaliseMac(text);
            if (!mac) return Fail(Message(cmd, "--expect-mac: not a MAC address: %s", {text}));
            if (std::find(o.expect_macs.begin(), o.expect_macs.end(), *mac) ==
                o.expect_macs.end())
                o.expect_macs.push_back(*mac);
        }
        positional.clear();
    }
    // Refused when o.all and a non-empty target list are both true or both false. For example,
    // "--all" with no devices passes (true vs false), while "--all 02:..." and no devices at all
    // are both refused.
    if (o.command == CliCommand::Backup) {
        if (o.all == !o.targets.empty())
            return Fail(Message(cmd, "name the devices or give --all, not both"));
        if (o.output.empty()) return Fail(Message(cmd, "-o FILE is required"));
    } else if (takes_macs && o.command != CliCommand::Restore && o.targets.empty()) {
        return Fail(Message(cmd, "name at least one device by its MAC, IP address or name"));
    }
    // These commands act on one device. set-ip gets a hint toward set-ip-range for several.
    const bool one_device = o.command == CliCommand::SetIp || o.command == CliCommand::Survey ||
                            o.command == CliCommand::Bridge || o.command == CliCommand::Show ||
                            o.command == CliCommand::SetWireless ||
                            o.command == CliCommand::SetVlan ||
                            o.command == CliCommand::SetRebootSchedule;
    if (one_device && o.targets.size() != 1) {
        if (o.command != CliCommand::SetIp) return Fail(Message(cmd, "names exactly one device"));
        return Fail(Message(cmd, "names exactly one device; use set-ip-range for several"));
    }
    auto has = [&](const char* name) {
        for (const auto& s : o.settings)
            if (s.first == name) return true;
        return false;
    };
    // set-vlan needs --on or --off. --off must be the only setting, while --on may come with or
    // without ids.
    if (o.command == CliCommand::SetVlan) {
        if (!has("--vlan")) return Fail(Message(cmd, "needs --on or --off"));
        bool off = false;
        for (const auto& s : o.settings) off = off || (s.first == "--vlan" && s.second == "off");
        if (off && o.settings.size() > 1) return Fail(Message(cmd, "--off takes no ids"));
    }
    // --on is not accepted here, so a "--reboot-schedule" setting can only mean off. It must stand
    // alone, or --at and --days must come together.
    if (o.command == CliCommand::SetRebootSchedule) {
        const bool off = has("--reboot-schedule");
        const bool at = has("--at"), days = has("--days");
        if (!((off && !at && !days) || (!off && at && days)))
            return Fail(Message(cmd, "needs --off, or --at HH:MM with --days"));
    }
    // named holds only the address options, so set-ip with none of them has nothing to change.
    if (o.command == CliCommand::SetIp && o.named.empty()) {
        return Fail(Message(cmd, "needs at least one of --ip, --mask, --gateway, --dns1, --dns2"));
    }
    // o.to is filled only by a valid --to, so this means --to was not given.
    if (o.command == CliCommand::Bridge && o.to.empty()) {
        return Fail(Message(cmd, "--to BSSID is required"));
    }
    // --first and --mask are always needed. --last may be left out only when at most one device
    // was named by its MAC.
    if (o.command == CliCommand::SetIpRange &&
        (o.first.empty() || o.mask.empty() || (o.last.empty() && o.macs.size() > 1))) {
        return Fail(Message(cmd, "--first, --last and --mask are required"));
    }
    // The only place a command line becomes ok, after every check above has passed.
    result.ok = true;
    return result;
}

}  // namespace

// In table order, the same order CliUsage lists the commands.
std::vector<CliCommand> CliCommands() {
    std::vector<CliCommand> list;
    for (const auto& c : kCommands) list.push_back(c.command);
    return list;
}

std::vector<std::string> CliCommandOptions(CliCommand command) {
    // Every option name the parser knows; a command's are those it accepts.
    static const char* const kAll[] = {"--seconds",      "--format",
                                       "--pending",      "--expect",
                                       "--expect-mac",   "--timeout",
                                       "--ip",           "--first",
                                       "--last",         "--mask",
                                       "--gateway",      "--dns1",
                                       "--dns2",         "--show-keys",
                                       "--on",           "--off",
                                       "--at",           "--days",
                                       "--to",           "--ssid",
                                       "--channel",      "--bandwidth",
                                       "--security",     "--cipher",
                                       "--key",          "--wep-auth",
                                       "--wep-index",    "--wep-key1",
                                       "--wep-key2",     "--wep-key3",
                                       "--wep-key4",     "--wep-format1",
                                       "--wep-format2",  "--wep-format3",
                                       "--wep-format4",  "--hide-ssid",
                                       "--country",      "--mode",
                                       "--extension",    "--power",
                                       "--dfs",          "--key-interval",
                                       "--radius-ip",    "--radius-port",
                                       "--radius-key",   "--radius-key-interval",
                                       "--manage",       "--wlan",
                                       "--pvid",         "--lan",
                                       "--lan2",         "--lan3",
                                       "--lan4",         "--type",
                                       "--dry-run",      "--key-file",
                                       "--listen",       "--search-every",
                                       "--forget-after", "--state-dir",
                                       "--all",          "--output",
                                       "--force",        "--with-address"};
    // The list follows kAll's order and keeps only what Accepts allows. --help and --version are
    // always added, because ParseLine takes them for every command.
    std::vector<std::string> list;
    for (const char* option : kAll)
        if (Accepts(command, option)) list.emplace_back(option);
    list.emplace_back("--help");
    list.emplace_back("--version");
    return list;
}

// True for rows with the kChanges bit. Accepts uses this to allow --dry-run, so the bit alone
// decides it.
bool IsChangingCommand(CliCommand command) {
    const CommandInfo* c = Info(command);
    return c != nullptr && (c->traits & kChanges) != 0;
}

// Reads the inputs in a fixed order: the key file first, then the settings given as - in
// command-line order, then bridge's --key, then its WEP keys 1 to 4. Each - takes the next line of
// standard input, so "--key - --radius-key -" reads the key from the first line and the RADIUS key
// from the second.
bool ResolveKeyInputs(CliOptions& o, std::istream& in, std::string& error) {
    auto read_line = [&](const std::string& option, std::string& value) {
        if (!std::getline(in, value)) {
            error = CliMessage("%s -: no line to read on standard input", {option});
            return false;
        }
        // A trailing CR is dropped, so a line ending in CR LF gives the same key as one ending in
        // LF. An empty line is accepted as an empty key; only end of input fails.
        if (!value.empty() && value.back() == '\r') value.pop_back();
        return true;
    };
    auto is_key = [](const std::string& option) {
        // The prefix test covers "--wep-key1" to "--wep-key4" and leaves "--wep-format" out.
        return option == "--key" || option == "--radius-key" || option.rfind("--wep-key", 0) == 0;
    };
    // Only the first line of the file is used. For bridge it replaces o.key, so a "--key -" given
    // with it reads nothing. For set-wireless it is appended as a further "--key" setting, after
    // any given on the command line.
    if (!o.key_file.empty()) {
        std::ifstream file(o.key_file);
        std::string key;
        if (!file || !std::getline(file, key)) {
            error = CliMessage("cannot read %s", {o.key_file});
            return false;
        }
        if (!key.empty() && key.back() == '\r') key.pop_back();
        if (o.command == CliCommand::Bridge)
            o.key = key;
        else
            o.settings.emplace_back("--key", key);
    }
    for (auto& [option, value] : o.settings)
        if (is_key(option) && value == "-" && !read_line(option, value)) return false;
    if (o.key == "-" && !read_line("--key", o.key)) return false;
    for (int i = 0; i < 4; ++i)
        if (o.wep_keys[i] == "-" && !read_line("--wep-key" + std::to_string(i + 1), o.wep_keys[i]))
            return false;
    return true;
}

// The tool's name and version on one line, as --version prints them.
std::string CliVersionText() { return std::string("merrowin-cli ") + MERROWIN_VERSION + "\n"; }
