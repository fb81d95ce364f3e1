/*
 * Shows a transfer's progress line and summary when standard error is a terminal. Otherwise FLine
 * stays empty, and Done prints nothing.
 */
#include "QxpadProgress.h"

#include "platform/Terminal.h"

#include <cmath>
#include <cstdio>
#include <utility>

TTransferLine::TTransferLine(std::string What, const std::string &Name) : FWhat(std::move(What)) {
    if (!StandardErrorIsTerminal())
        return;
    FLine.emplace("qxpad", stderr, StandardErrorTakesColour());
    FLine->Install();
    FLine->BeginFile(Name);
}

void TTransferLine::Done(std::size_t Bytes) {
    if (!FLine)
        return;
    const double seconds = FLine->Elapsed();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    std::string text = FWhat + ": " + ByteSizeText(static_cast<std::int64_t>(Bytes)) + " in " + time;
    // A zero elapsed time skips the rate, which would divide by zero. For example, 12288 bytes in
    // 0.8 s add a rate of 15360 bytes per second.
    if (seconds > 0)
        text += " (" + ByteSizeText(std::llround(static_cast<double>(Bytes) / seconds)) + "/s)";
    FLine->Summary(text, true);
}
