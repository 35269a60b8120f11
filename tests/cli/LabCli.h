#pragma once
// Running merrowin-cli inside a lab's PC namespace, standard output and error apart.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lab/LabFixture.h"

namespace labcli {

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CliRun {
    int code;
    std::string out, err;
};

// `run` numbers the output files of one test.
inline CliRun Run(testlab::Lab& lab, int run, const std::vector<std::string>& args) {
    const std::string n = std::to_string(run);
    const std::string out = lab.dir() + "/cli" + n + ".out";
    const std::string err = lab.dir() + "/cli" + n + ".err";
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>\"" + err + "\"", "sh",
                                     MERROWIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    const int code = lab.Run("pc", argv, out);
    return {code, Slurp(out), Slurp(err)};
}

}  // namespace labcli
