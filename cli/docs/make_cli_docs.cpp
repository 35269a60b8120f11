// Writes merrowin-cli's manual page and bash completion from the help texts and option lists
// the tool itself uses, so the three never disagree. Run by the build:
//   make_cli_docs MANPAGE COMPLETION
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/CliOptions.h"

namespace {

// One line of plain text as roff: backslashes escaped, a leading dot or quote kept literal.
std::string Roff(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// A block of help text kept as written (usage lines are laid out by hand).
std::string Block(const std::string& text) {
    std::string out = ".nf\n";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += Roff(line) + "\n";
    return out + ".fi\n";
}

std::string ManPage() {
    std::string out =
        ".TH MERROWIN\\-CLI 1 \"\" \"" +
        Roff(CliVersionText().substr(0, CliVersionText().size() - 1)) +
        "\" \"User Commands\"\n"
        ".SH NAME\nmerrowin\\-cli \\- find and configure the wireless devices on this network "
        "segment\n"
        ".SH SYNOPSIS\n.B merrowin\\-cli\n.I COMMAND\n[\\fIoptions\\fR] [\\fIarguments\\fR]\n"
        ".br\n.B merrowin\\-cli\n\\-\\-help | \\-\\-version\n"
        ".SH DESCRIPTION\n";
    out +=
        Block(CliUsage(CliCommand::None).substr(0, CliUsage(CliCommand::None).find("commands:")));
    out += ".SH COMMANDS\n";
    for (const CliCommand c : CliCommands()) {
        out += ".SS " + Roff(std::string(CommandName(c))) + "\n" + Block(CliCommandHelp(c));
    }
    out += ".SH EXIT STATUS AND OUTPUT\n" + Block(CliCommonHelp());
    out +=
        ".SH FILES\n.TP\n.I Languages/\nthe language files beside the program\n.TP\n"
        ".I Logs/\nthe run's log\n";
    return out;
}

std::string Completion() {
    std::string commands;
    for (const CliCommand c : CliCommands()) commands += std::string(CommandName(c)) + " ";
    std::string out =
        "# bash completion for merrowin-cli (generated from its option lists)\n"
        "_merrowin_cli() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} opts=\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        COMPREPLY=($(compgen -W \"" +
        commands +
        "--help --version\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case $prev in\n"
        "        --format)\n"
        "            local formats=\"table json csv\"\n"
        "            [[ ${COMP_WORDS[1]} == links ]] && formats=\"table json dot\"\n"
        "            COMPREPLY=($(compgen -W \"$formats\" -- \"$cur\")); return ;;\n"
        "        --security) COMPREPLY=($(compgen -W \"none wep wpa-psk wpa2-psk mixed wpa wpa2\" "
        "-- \"$cur\")); return ;;\n"
        "        --cipher) COMPREPLY=($(compgen -W \"aes tkip tkip+aes\" -- \"$cur\")); return ;;\n"
        "        --wep-auth) COMPREPLY=($(compgen -W \"open share\" -- \"$cur\")); return ;;\n"
        "    esac\n"
        "    case ${COMP_WORDS[1]} in\n";
    for (const CliCommand c : CliCommands()) {
        std::string opts;
        for (const auto& o : CliCommandOptions(c)) opts += o + " ";
        out += "        " + std::string(CommandName(c)) + ") opts=\"" + opts + "\" ;;\n";
    }
    out +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
        "    elif [[ ${COMP_WORDS[1]} == apply && $COMP_CWORD -eq 2 ]]; then\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -F _merrowin_cli merrowin-cli\n";
    return out;
}

bool Write(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_cli_docs MANPAGE COMPLETION\n";
        return 2;
    }
    return Write(argv[1], ManPage()) && Write(argv[2], Completion()) ? 0 : 1;
}
