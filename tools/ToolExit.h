// The exit codes of the shell tools (qxpad and qximg) and the tables their --help prints, each with
// the codes that tool returns.
#pragma once

constexpr int ExitOk = 0;
constexpr int ExitNoPad = 1;
constexpr int ExitUsage = 2;
constexpr int ExitLocalFile = 3;
constexpr int ExitStopped = 4;
constexpr int ExitPadFailed = 5;

constexpr const char *ExitStatusText =
    "\nExit status:\n"
    "  0  done\n"
    "  1  no supported pad (or none with the serial number asked for)\n"
    "  2  wrong command line\n"
    "  3  a local file cannot be read, decoded or written\n"
    "  4  stopped by a signal; the pad file being written is finished first\n"
    "  5  the pad refused or failed\n"
    "One line on standard error says what went wrong.\n";

constexpr const char *QximgExitStatusText = "\nExit status:\n"
                                            "  0  done\n"
                                            "  2  wrong command line\n"
                                            "  3  a local file cannot be read, decoded or written\n"
                                            "One line on standard error says what went wrong.\n";
