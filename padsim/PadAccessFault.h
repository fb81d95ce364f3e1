// The "no-access" fault: the command that padsim runs is refused opens of the pad's hidraw nodes
// (EACCES), by padsim's own preload library put before umockdev's, so that the refusal also holds
// for root, whom file modes do not stop.
#pragma once

#include <string>
#include <vector>

class TPadAccessFault {
public:
    // Opens: how many opens of each node fail (from the first); AllOpens: every one. Creates the
    // directory where the command's processes count their opens; throws std::runtime_error when it
    // or the preload library cannot be found or made.
    static constexpr int AllOpens = -1;
    explicit TPadAccessFault(int Opens);
    ~TPadAccessFault();
    TPadAccessFault(const TPadAccessFault &) = delete;
    TPadAccessFault &operator=(const TPadAccessFault &) = delete;

    // The preload library, to go first in the command's LD_PRELOAD.
    const std::string &Library() const { return FLibrary; }
    // The variables that tell the library what to refuse ("NAME=VALUE").
    std::vector<std::string> Environment() const;

private:
    int FOpens;
    std::string FLibrary;
    std::string FCountDir;
};

// The library's file: beside the running executable (a build tree), else in ../lib/<multiarch>/padsim
// from it (an installed padsim; ../lib/padsim without multiarch); empty when neither exists.
std::string PadPreloadLibrary();
