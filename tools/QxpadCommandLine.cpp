/*
 * Turns qxpad's arguments into a TQxpadCommandLine with QCommandLineParser, and ends the run early
 * for help, version or a wrong command line. The arguments are decoded from the local 8-bit
 * encoding into a QStringList headed by a fixed program name. That list is parsed, and the option
 * values and positional words are encoded back into std::string. The JSON setting is stored before
 * any error is reported, so ReportFailure also prints the error document for command-line errors.
 */
#include "QxpadCommandLine.h"

#include "QxpadJson.h"
#include "ToolExit.h"
#include "discovery/ToolVersion.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// Shown by --help above the options; ExitStatusText is printed after the parser's help text.
constexpr const char *Description =
    "Looks at an attached Velisto signature pad and copies files to and from its file system.\n"
    "Works on the first attached pad that the product supports, or with --serial on the pad with\n"
    "that serial number.\n"
    "\n"
    "Commands:\n"
    "  list           list every attached supported pad, one per line: serial number, vendor:product\n"
    "                 (hexadecimal USB ids), type, firmware version; with no pad nothing is listed\n"
    "                 and the exit status is 1 (no supported pad)\n"
    "  info           print the pad's type, serial number, endpoint count, firmware version,\n"
    "                 minimal brightness and current mode\n"
    "  ls             list the pad's files: name and size in bytes, one file per line\n"
    "  get NAME FILE  copy the pad file NAME to FILE (- for standard output), byte for byte\n"
    "  put FILE NAME  copy FILE to the pad file NAME (at most 20 characters), byte for byte\n"
    "  rm NAME        delete the pad file NAME\n"
    "  doctor         say why no pad can be used: its nodes and this user's access, the udev rule,\n"
    "                 the seat, the lock; exit 0 when a pad can be used\n"
    "On a terminal, get and put show their progress and a summary line on standard error.";

// Every command-line error goes through ReportFailure with ExitUsage (2), so the --json error
// document carries that code too.
int Wrong(const std::string &Text) {
    return ReportFailure(Text + " (see --help)", ExitUsage);
}

} // namespace

std::optional<int> ParseQxpadCommandLine(const std::vector<std::string> &Arguments, TQxpadCommandLine &Line) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version("version",
                                     "Show the version and the USB vendor ids compiled in, and exit.");
    const QCommandLineOption json(
        "json", "Print the result of list, info and ls as one JSON document on standard output, "
                "and a failure as {\"error\": TEXT, \"exit\": CODE}.");
    const QCommandLineOption serial("serial", "Work on the pad with serial number SERIAL.", "SERIAL");
    const QCommandLineOption trace("trace",
                                   "Record every report exchanged with the pad in FILE, a recording that "
                                   "'padsim --replay FILE' plays back.",
                                   "FILE");
    parser.addOptions({help, version, json, serial, trace});
    parser.addPositionalArgument("COMMAND", "list, info, ls, get, put, rm or doctor (see Commands).",
                                 "COMMAND [ARGS...]");
    // The parser treats the first element as the program name, so a fixed one is put before the
    // caller's list, which has none.
    QStringList arguments{"qxpad"};
    for (const std::string &argument : Arguments)
        arguments.append(QFile::decodeName(argument.c_str()));
    const bool parsed = parser.parse(arguments);
    // The JSON output holds for the errors of the command line too.
    Line.Json = parser.isSet(json);
    SetJsonOutput(Line.Json);
    if (!parsed) {
        std::string error = parser.errorText().toStdString();
        // A trailing full stop is dropped because " (see --help)" is appended: a message "X."
        // becomes "X (see --help)".
        if (error.ends_with('.'))
            error.pop_back();
        return Wrong(error);
    }
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toStdString().c_str(), stdout);
        std::fputs(ExitStatusText, stdout);
        return ExitOk;
    }
    if (parser.isSet(version)) {
        std::fputs(ToolVersionText("qxpad").c_str(), stdout);
        return ExitOk;
    }
    // values() holds one entry per occurrence, so a repeated option is refused rather than one
    // value being taken silently.
    if (parser.values(serial).size() > 1)
        return Wrong("--serial given more than once");
    Line.Serial = parser.value(serial).toStdString();
    if (parser.values(trace).size() > 1)
        return Wrong("--trace given more than once");
    Line.Trace = QFile::encodeName(parser.value(trace)).toStdString();
    // An option given with an empty value still counts as set, so it is refused here instead of
    // meaning "no trace".
    if (parser.isSet(trace) && Line.Trace.empty())
        return Wrong("--trace needs a file name");
    if (parser.isSet(serial) && Line.Serial.empty())
        return Wrong("--serial needs a serial number");
    // Every positional word is kept, so Verb[0] is the command and the rest are its arguments;
    // their count is not checked here.
    for (const QString &argument : parser.positionalArguments())
        Line.Verb.push_back(QFile::encodeName(argument).toStdString());
    if (Line.Verb.empty())
        return Wrong("no command given");
    // The file verbs print no document of their own.
    if (Line.Json && (Line.Verb[0] == "get" || Line.Verb[0] == "put" || Line.Verb[0] == "rm"))
        return Wrong("--json goes with list, info and ls");
    // nullopt means the run goes on with Line filled in.
    return std::nullopt;
}
