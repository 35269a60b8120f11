#pragma once
// The command line of merrowin-cli: which command, its devices and its values, as typed.
//
// Parsing only checks the shape of the line (known command, known options, values present,
// numbers that are numbers, MAC texts that are MAC texts). The rules on the values themselves
// (addresses, masks, names) are the same checks the window program runs on Save and are applied
// by the commands, so their messages are the window program's.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class CliCommand {
    None,  // no command given: the general help
    Discover,
    Watch,
    Reboot,
    FactoryReset,
    Rename,
    SetIp,
    SetIpRange,
    SetBridge,
    SetTdma,
    Survey,
    Bridge,
    Show,
    SetWireless,
    SetVlan,
    SetRebootSchedule,
    Apply,
    Upgrade,
    Links,
    Serve,
    Backup,
    Restore,
    Diff,
};

enum class CliFormat { Table, Json, Csv, Dot };

struct CliOptions {
    CliCommand command = CliCommand::None;
    bool help = false;
    bool version = false;
    CliFormat format = CliFormat::Table;
    int seconds = 10;                      // discover: how long to search (with --expect: at most)
    int expect = 0;                        // discover: end once this many devices are stored
    std::vector<std::string> expect_macs;  // discover: end once these devices are stored
    int timeout = 15;                      // actions: how long to search for the named devices
    bool pending = false;
    std::vector<std::string> macs;  // normalised: lower case, colon separated
    // The devices as named: MACs (normalised), IP addresses or exact names, in the order typed.
    // Until they are resolved against the devices found, `macs` holds only the MACs named.
    std::vector<std::string> targets;
    bool by_name = false;  // some target is an address or a name
    std::string name;               // rename
    bool on = false;                // set-bridge / set-tdma
    // set-ip / set-ip-range; absent options are empty texts, as an empty address control.
    std::string ip, first, last, mask, gateway, dns1, dns2;
    // survey / bridge: how long to wait for the device's survey answer.
    int survey_seconds = 30;
    // bridge: the access point to join and what to change of the surveyed values. Absent
    // options keep what the survey entry gives, as the wizard's security step does.
    std::string to;  // BSSID, normalised
    std::optional<std::string> ssid;
    std::optional<int> channel;    // 0: automatic
    std::optional<int> bandwidth;  // bandwidth code
    std::optional<int> security;   // security mode code
    std::optional<int> cipher;     // 0 AES, 1 TKIP, 2 TKIP&AES
    std::string key;
    int wep_auth = 0;   // 0 open, 1 share
    int wep_index = 0;  // default key, 0 to 3 (typed as 1 to 4)
    std::string wep_keys[4];
    bool wep_hex[4] = {false, false, false, false};
    // set-wireless / set-vlan / set-reboot-schedule: the settings in the order typed (set-vlan's
    // --on/--off as --vlan on|off, set-reboot-schedule's --off as --reboot-schedule off).
    std::vector<std::pair<std::string, std::string>> settings;
    bool show_keys = false;  // show
    std::string file;        // apply: the device description; upgrade: the firmware file
    // upgrade: the model name of the devices to upgrade (empty: the first named device's).
    std::string type;
    // Every changing command: check and list what would change, send nothing.
    bool dry_run = false;
    // set-ip and bridge: the address options typed (--ip, --mask, ...); the others keep the
    // device's own values.
    std::vector<std::string> named;
    // set-wireless and bridge: the PSK key comes from this file (its first line).
    std::string key_file;
    // backup: every device found (--all), the file to write (-o) and whether it may replace one.
    bool all = false;
    std::string output;
    bool force = false;
    // restore: also give the devices their saved addresses.
    bool with_address = false;
};

struct CliParseResult {
    bool ok = false;
    CliOptions options;
    std::string error;  // a usage problem naming the option, for standard error (exit code 2)
};

// Parses "COMMAND [options] [arguments]": options as "--name value" or "--name=value" in any
// place, "--" ends the options, --help and --version anywhere. An empty line is a usage error.

CliParseResult ParseCliArgs(const std::vector<std::string>& args);

// "AA-BB-CC-DD-EE-FF", "aa:bb:cc:dd:ee:ff" -> "aa:bb:cc:dd:ee:ff"; nullopt for anything else.
std::optional<std::string> NormaliseMac(std::string_view text);

std::string_view CommandName(CliCommand command);
// The help text of one command, or of the whole tool for CliCommand::None.
std::string CliUsage(CliCommand command);
// The parts of the help: one command's own text (usage line first) and the text common to all.
std::string CliCommandHelp(CliCommand command);
std::string CliCommonHelp();
// Every command, in the order the help lists them.
std::vector<CliCommand> CliCommands();
// The options a command takes, for the completion file and the manual page.
std::vector<std::string> CliCommandOptions(CliCommand command);
// Key values given as "-" are read from `in`, one line each in the order typed, and --key-file
// is read; keys then never sit on the command line. False with the reason when one cannot be
// read.
bool ResolveKeyInputs(CliOptions& options, std::istream& in, std::string& error);
// True for the commands that change devices (they take --dry-run).
bool IsChangingCommand(CliCommand command);

// The tool's name and version, one line.
std::string CliVersionText();
