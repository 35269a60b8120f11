#pragma once
// merrowin-cli's manual page and bash completion, written from the help texts, option lists and
// value lists the tool itself uses, so the three never disagree.
#include <string>

// The manual page, roff.
std::string CliManPage();
// The bash completion script: commands, each command's options, the values of options with a
// fixed list (also as --option=value), and file names where a command's first argument is one.
std::string CliCompletionScript();
