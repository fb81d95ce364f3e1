/*
 * Decides from isatty and the NO_COLOR and TERM variables whether standard error is a terminal
 * that may take colour.
 */
#include "platform/Terminal.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool StandardErrorTakesColour() {
    const char *noColour = std::getenv("NO_COLOR");
    // A NO_COLOR that is set but empty does not turn colour off.
    if (noColour != nullptr && *noColour != '\0')
        return false;
    const char *term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0)
        return false;
    return StandardErrorIsTerminal();
}
