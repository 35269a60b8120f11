/*
 * Generates the manual page and the bash completion script from the command tables the parser
 * uses. CliManPage escapes help texts into roff and lays out the name, synopsis, description, one
 * section per command, options, files, examples and related pages. CliCompletionScript gathers the
 * command names, each command's options, the fixed value lists, the flag and file options and the
 * kind of first argument, and splices them into shell functions that the completion function
 * queries.
 */
#include "cli/docs/CliDocs.h"

#include <sstream>
#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace {

// One line of plain text as roff: backslashes and dashes escaped, a leading dot or quote kept
// literal.
std::string Roff(const std::string& line) {
    std::string out;
    // Backslash becomes \e and a dash becomes \-: ".a-b" ends up as "\&.a\-b" after the check
    // below.
    for (const char c : line) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // Only the first character is checked; a dot or quote there would start a roff request, and \&
    // turns it into text.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// A block of help text kept as written (usage lines and lists are laid out by hand).
std::string Block(const std::string& text) {
    // .nf and .fi switch filling off and back on, so each line stays as written.
    std::string out = ".nf\n";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += Roff(line) + "\n";
    return out + ".fi\n";
}

// The help's description: the lines before the list of commands.
std::string Description() {
    // Drops the usage's first line and keeps the text up to the "commands:" heading; without that
    // heading, find gives npos and the rest of the text is kept.
    const std::string usage = CliUsage(CliCommand::None);
    const std::size_t first = usage.find('\n') + 1;
    return usage.substr(first, usage.find("commands:") - first);
}

struct Example {
    const char* what;
    const char* line;
};

// A line may hold several commands separated by newlines; Block keeps them on separate lines.
constexpr Example kExamples[] = {
    {"List the devices on the segment, waiting five seconds for answers:",
     "merrowin-cli discover --seconds 5"},
    {"The same as CSV for a spreadsheet, ending as soon as 20 devices answered:",
     "merrowin-cli discover --expect 20 --seconds 30 --format csv > devices.csv"},
    {"Rename a device, then look at what a new address would change without sending it:",
     "merrowin-cli rename 02:4d:57:00:00:01 'Roof north'\n"
     "merrowin-cli set-ip 02:4d:57:00:00:01 --ip 192.168.1.20 --dry-run"},
    {"Give three devices consecutive addresses:",
     "merrowin-cli set-ip-range 02:4d:57:00:00:01 02:4d:57:00:00:02 02:4d:57:00:00:03 \\\n"
     "    --first 192.168.1.21 --last 192.168.1.40 --mask 255.255.255.0"},
    {"Change the radio; the key comes from standard input, never from the command line:",
     "merrowin-cli set-wireless 02:4d:57:00:00:01 --country US --mode 11ac --bandwidth 40 \\\n"
     "    --channel 149 --security wpa2-psk --key - < key.txt"},
    {"Restart a device every Monday and Thursday at half past three:",
     "merrowin-cli set-reboot-schedule 02:4d:57:00:00:01 --at 03:30 --days mon,thu"},
    {"Copy one device's radio, security, VLAN and reboot settings to two others:",
     "merrowin-cli show 02:4d:57:00:00:01 --format json --show-keys > roof.json\n"
     "merrowin-cli apply roof.json 02:4d:57:00:00:02 02:4d:57:00:00:03"},
    {"Upgrade the firmware of two devices:",
     "merrowin-cli upgrade firmware.bin 02:4d:57:00:00:01 02:4d:57:00:00:02"},
    {"Draw the wireless links:", "merrowin-cli links --format dot | dot -Tsvg > links.svg"},
    {"Try it all without devices, in a private lab network with 20 simulated ones (as root):",
     "sudo merrowin-lab try -- merrowin-cli discover"},
};

}  // namespace

std::string CliManPage() {
    std::string version = CliVersionText();
    // The version text's last character is dropped before the text is quoted on the .TH line.
    version.pop_back();
    std::string out =
        ".TH MERROWIN\\-CLI 1 \"\" \"" + Roff(version) +
        "\" \"User Commands\"\n"
        // Names, options and addresses must not be split at a line's end.
        ".nh\n.ad l\n"
        ".SH NAME\nmerrowin\\-cli \\- find and configure the wireless devices on this network "
        "segment\n"
        ".SH SYNOPSIS\n.B merrowin\\-cli\n.I COMMAND\n[\\fIoptions\\fR] [\\fIarguments\\fR]\n"
        ".br\n.B merrowin\\-cli\n[\\fICOMMAND\\fR] \\-\\-help | \\-\\-version\n"
        ".SH DESCRIPTION\n" +
        Block(Description());
    out += ".SH COMMANDS\n";
    // One .SS subsection per command: its name, its summary ended by a period, then the help for
    // the command and its values as a literal block.
    for (const CliCommand c : CliCommands()) {
        out += ".SS " + Roff(std::string(CommandName(c))) + "\n" +
               Roff(std::string(CommandSummary(c))) + ".\n" +
               Block(CliCommandHelp(c) + CliValueHelp(c));
    }
    out += ".SH OPTIONS, OUTPUT AND EXIT STATUS\n" + Block(CliCommonHelp());
    out +=
        ".SH FILES\n"
        ".TP\n.I ~/.local/state/merrowin/Logs/\n"
        "One log per run, named by its start time and process id (\\fI$XDG_STATE_HOME\\fR"
        "/merrowin/Logs/ where that is set). The folder is the user's alone (mode 0700).\n"
        ".TP\n.I ~/.local/state/merrowin/agent.db\n"
        "The devices \\fBserve\\fR has seen (unless \\-\\-state\\-dir or "
        "\\fI$STATE_DIRECTORY\\fR names another folder).\n"
        ".TP\n.I $XDG_RUNTIME_DIR/merrowin/\n"
        "The settings of the file server while \\fBupgrade\\fR runs it (a private "
        "\\fI/tmp/merrowin\\-UID/\\fR where there is no runtime folder).\n"
        ".TP\n.I /usr/lib/merrowin/Setting.ini\n"
        "How often and how long requests are sent again.\n"
        ".TP\n.I /usr/lib/merrowin/Languages/\n"
        "The messages in English and Chinese (Chinese under a zh_CN locale).\n"
        ".TP\n.I /usr/lib/merrowin/service/FileServer\n"
        "The firmware file server \\fBupgrade\\fR starts; only root and the members of the "
        "group merrowin may run it.\n"
        ".PP\nRun from a folder it may write (a build tree), the tool keeps its Logs/ beside "
        "itself instead.\n";
    out += ".SH EXAMPLES\n";
    // Each example is a paragraph of its description followed by its command lines kept as
    // written.
    for (const Example& e : kExamples) out += ".PP\n" + Roff(e.what) + "\n" + Block(e.line);
    out += ".SH SEE ALSO\n.BR merrowin (1),\n.BR merrowin\\-devsim (1),\n.BR merrowin\\-lab (8)\n";
    return out;
}

std::string CliCompletionScript() {
    // flags starts as one space so every entry is wrapped in spaces, and the script can test
    // membership with *" opt "*.
    std::string commands, options, values, first_args, flags = " ", files;
    for (const CliCommand c : CliCommands()) {
        const std::string name(CommandName(c));
        commands += name + " ";
        std::string list;
        for (const auto& o : CliCommandOptions(c)) {
            list += o + " ";
            // An option goes into flags once, however many commands take it; files works the same
            // way.
            if (!CliOptionTakesValue(o) && flags.find(" " + o + " ") == std::string::npos)
                flags += o + " ";
            if (CliOptionTakesFile(o) && files.find(" " + o + " ") == std::string::npos)
                files += " " + o + " ";
            const std::vector<std::string> v = CliOptionValues(c, o);
            if (v.empty()) continue;
            // Each fixed value list becomes a case arm keyed by "command option" that prints one
            // value per line.
            values += "        \"" + name + " " + o + "\") printf '%s\\n'";
            for (const auto& value : v) values += " '" + value + "'";
            values += " ;;\n";
        }
        // Drops the space after the last option.
        list.pop_back();
        options += "        " + name + ") echo \"" + list + "\" ;;\n";
        // Only the File and OnOff kinds get a case arm; other commands complete no first argument.
        if (CommandFirstArg(c) == CliFirstArg::File)
            first_args += "        " + name + ") echo file ;;\n";
        if (CommandFirstArg(c) == CliFirstArg::OnOff)
            first_args += "        " + name + ") echo on-off ;;\n";
    }
    // In the script, the current word is an option value when the previous word is an option that
    // is not a flag, or when = splits --opt=value; file options complete file names, and other
    // options filter the fixed values and quote them with printf %q. Only the first plain argument
    // gets file or on-off completion.
    return "# bash completion for merrowin-cli (generated from its option and value lists)\n"
           "_merrowin_cli_options() {\n"
           "    case $1 in\n" +
           options +
           "    esac\n"
           "}\n"
           "# The values of options with a fixed list, one a line.\n"
           "_merrowin_cli_values() {\n"
           "    case \"$1 $2\" in\n" +
           values +
           "    esac\n"
           "}\n"
           "_merrowin_cli_first_arg() {\n"
           "    case $1 in\n" +
           first_args +
           "    esac\n"
           "}\n"
           "_merrowin_cli_flags='" +
           flags +
           "'\n"
           "_merrowin_cli_files='" +
           files +
           "'\n"
           "_merrowin_cli() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local cmd=${COMP_WORDS[1]} opt= pre= i w v n=0 ended=\n"
           "    COMPREPLY=()\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        COMPREPLY=($(compgen -W \"" +
           commands +
           "--help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # The option whose value is typed: --opt value, --opt=value as one word, or as\n"
           "    # three words where = breaks words (COMP_WORDBREAKS).\n"
           "    if [[ $cur == --*=* ]]; then\n"
           "        opt=${cur%%=*} pre=${cur%%=*}= cur=${cur#*=}\n"
           "    elif [[ $cur == = && $prev == --* ]]; then\n"
           "        opt=$prev cur=\n"
           "    elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD-2]} == --* ]]; then\n"
           "        opt=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    elif [[ $prev == --?* && $prev != *=* && $_merrowin_cli_flags != *\" $prev \"* ]]; "
           "then\n"
           "        opt=$prev\n"
           "    elif [[ $prev == -o ]]; then\n"  // the parser's short name of --output
           "        opt=--output\n"
           "    fi\n"
           "    if [[ -n $opt ]]; then\n"
           "        if [[ $_merrowin_cli_files == *\" $opt \"* ]]; then\n"
           "            compopt -o filenames 2>/dev/null\n"
           "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "            return\n"
           "        fi\n"
           "        local IFS=$'\\n'\n"
           "        for v in $(_merrowin_cli_values \"$cmd\" \"$opt\"); do\n"
           "            [[ $v == \"$cur\"* ]] && COMPREPLY+=(\"$pre$(printf '%q' \"$v\")\")\n"
           "        done\n"
           "        return\n"
           "    fi\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$(_merrowin_cli_options \"$cmd\")\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # Which argument this is: options and their values do not count.\n"
           "    for ((i = 2; i < COMP_CWORD; i++)); do\n"
           "        w=${COMP_WORDS[i]}\n"
           "        if [[ -z $ended ]]; then\n"
           "            if [[ $w == -- ]]; then ended=1; continue; fi\n"
           "            if [[ $w == = || $w == -o ]]; then ((i++)); continue; fi\n"
           "            if [[ $w == --* ]]; then\n"
           "                if [[ $w != *=* && $_merrowin_cli_flags != *\" $w \"* &&\n"
           "                      ${COMP_WORDS[i+1]} != = ]]; then ((i++)); fi\n"
           "                continue\n"
           "            fi\n"
           "        fi\n"
           "        ((n++))\n"
           "    done\n"
           "    ((n == 0)) || return\n"
           "    case $(_merrowin_cli_first_arg \"$cmd\") in\n"
           "        file)\n"
           "            compopt -o filenames 2>/dev/null\n"
           "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;\n"
           "        on-off) COMPREPLY=($(compgen -W 'on off' -- \"$cur\")) ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _merrowin_cli merrowin-cli\n";
}
