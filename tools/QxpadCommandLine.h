// qxpad's command line: the options (--json, --serial, --trace, --help, --version) and the verb with its
// arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TQxpadCommandLine {
    std::vector<std::string> Verb; // the verb and its arguments
    bool Json = false;
    std::string Serial; // empty: the first supported pad
    std::string Trace;  // --trace: the file every report exchanged with the pad is recorded in
};

// Parses Arguments (without the program name). Returns the exit code when the run ends here: help
// and version print and end with 0; a wrong command line says why on standard error (and, with
// --json, on standard output) and ends with 2. Whether the verb and its arguments fit is the
// caller's to judge.
std::optional<int> ParseQxpadCommandLine(const std::vector<std::string> &Arguments, TQxpadCommandLine &Line);
