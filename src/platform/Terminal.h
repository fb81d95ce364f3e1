// What the process's standard error is: a terminal that can take a line rewritten in place, and
// whether colour may be used on it.
#pragma once

// Standard error is a terminal (not a pipe, a file or /dev/null).
bool StandardErrorIsTerminal();
// Colour is wanted: standard error is a terminal, NO_COLOR is unset or empty, and TERM is not "dumb".
bool StandardErrorTakesColour();
