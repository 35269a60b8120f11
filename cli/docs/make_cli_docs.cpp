// Writes merrowin-cli's manual page and bash completion (cli/docs/CliDocs.h). Run by the build:
//   make_cli_docs MANPAGE COMPLETION
#include <fstream>
#include <iostream>
#include <string>

#include "cli/docs/CliDocs.h"

namespace {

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
    return Write(argv[1], CliManPage()) && Write(argv[2], CliCompletionScript()) ? 0 : 1;
}
