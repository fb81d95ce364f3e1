// The progress of qxpad get and put on a terminal: the transfer's line on standard error while it
// runs, and one summary line when it is done. Nothing when standard error is not a terminal.
#pragma once

#include "core/TerminalProgress.h"

#include <cstddef>
#include <optional>
#include <string>

class TTransferLine {
public:
    // What: the verb and pad file ("put LOGO.IMG"); Name: the pad file.
    TTransferLine(std::string What, const std::string &Name);
    // The summary line: "qxpad: put LOGO.IMG: 12.0 KiB in 0.8 s (15.0 KiB/s)".
    void Done(std::size_t Bytes);

private:
    std::string FWhat;
    std::optional<TTerminalProgress> FLine;
};
