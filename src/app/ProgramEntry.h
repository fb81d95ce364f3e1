// The process frame of QXpicLoader: the single-instance lock, the units' start-up and shut-down in
// a fixed order, the choice of run mode, and the run status as exit code with its final log line.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One run of the program after start-up: Arguments are the command-line arguments without the
// program name; an empty list is the interactive run, any argument the batch run.
using TRunMode = std::function<void(const std::vector<std::string> &Arguments)>;

int RunQXpicLoader(int argc, char **argv, const TRunMode &Run);
