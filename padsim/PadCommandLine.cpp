/*
 * Turns padsim's arguments into a TPadCommandLine: everything after "--" is the command, and the
 * options before it go through a QCommandLineParser built from the PadOptions table. Number,
 * Firmware, UsbId or SerialNumber then checks and converts each value, which goes into the line or
 * its pad options. Faults are read through the FaultSpecs table of member pointers, and no-access
 * goes into the line rather than the pad's faults. Each bad argument throws EPadUsage with a
 * lower-case message without a final stop.
 */
#include "padsim/PadCommandLine.h"

#include "discovery/PadVendorIds.h"
#include "padsim/PadAccessFault.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Accepts only a whole decimal text from Min to Max, and T is deduced from Min and Max. from_chars
// refuses '+', spaces, values that overflow T and, for an unsigned T, '-'. For example, "12x"
// stops at 'x' and fails the end check, and "0" with Min 1 fails the range.
template <typename T> T Number(const std::string &Text, T Min, T Max, const std::string &What) {
    T value{};
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (Text.empty() || ec != std::errc{} || end != Text.data() + Text.size() || value < Min || value > Max)
        throw EPadUsage(What + " must be a number from " + std::to_string(Min) + " to " +
                        std::to_string(Max) + ", not '" + Text + "'");
    return value;
}

// Parts 0 to 2 must each be followed by a dot and part 3 must not. So "5.0.0" fails at part 2 (no
// dot found), and "1.2.3.4.5" fails at part 3 (a dot found).
std::array<std::uint32_t, 4> Firmware(const std::string &Text) {
    std::array<std::uint32_t, 4> parts{};
    std::size_t from = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto dot = Text.find('.', from);
        if ((i < 3) == (dot == std::string::npos))
            throw EPadUsage("--firmware must be MAJOR.MINOR.PATCH.REVISION, not '" + Text + "'");
        // An empty part, as in "5..0.1", fails in Number; at part 3 dot is npos, so substr takes
        // the rest of the text.
        parts[i] =
            Number<std::uint32_t>(Text.substr(from, dot - from), 0, std::numeric_limits<std::uint32_t>::max(),
                                  "each part of --firmware");
        from = dot + 1;
    }
    return parts;
}

// A USB id: hexadecimal with or without "0x" (as lsusb shows it), or for a vendor id one of the
// configured names VID_A to VID_D.
std::uint16_t UsbId(const std::string &Text, const std::string &What, bool Vendor) {
    // The names are tried before any hex parsing, and only for vendor ids.
    if (Vendor) {
        const std::pair<const char *, std::int32_t> names[] = {
            {"VID_A", VID_A}, {"VID_B", VID_B}, {"VID_C", VID_C}, {"VID_D", VID_D}};
        for (const auto &[name, value] : names)
            if (Text == name)
                return static_cast<std::uint16_t>(value);
    }
    // The prefix counts only when digits follow it, so a bare "0x" is parsed as the digits "0x"
    // and fails at the 'x'.
    const bool prefixed = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
    const std::string digits = prefixed ? Text.substr(2) : Text;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Four digits at most keep the value within 16 bits before the cast; from_chars takes either
    // case, so "1C02" and "0x1c02" give the same id.
    if (digits.empty() || digits.size() > 4 || ec != std::errc{} || end != digits.data() + digits.size())
        throw EPadUsage(What + " must be a hexadecimal id from 0 to ffff" +
                        (Vendor ? std::string(" or one of VID_A to VID_D") : std::string()) + ", not '" +
                        Text + "'");
    return static_cast<std::uint16_t>(value);
}

// A USB serial number: 1 to 64 printable ASCII characters.
std::string SerialNumber(const std::string &Text, const std::string &What) {
    // The set is every ASCII character from space to '~', so tabs, control characters and bytes
    // above 127 (such as UTF-8) are refused.
    if (Text.empty() || Text.size() > 64 ||
        Text.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                               "abcdefghijklmnopqrstuvwxyz{|}~") != std::string::npos)
        throw EPadUsage(What + " must be 1 to 64 printable ASCII characters");
    return Text;
}

} // namespace

namespace {

// A fault with a value sets an int field within the value's range, or adds a count to a counted
// fault (each one given is kept); one without sets a flag.
struct TFaultSpec {
    const char *Name;
    // Each row of FaultSpecs sets exactly one of Count, Flag and Counts, and that choice decides
    // whether the fault takes a value and which field of TPadFaults it reaches.
    int TPadFaults::*Count;
    bool TPadFaults::*Flag;
    // The bounds for the value; rows with a Flag leave them at 0 and never read them.
    int Min;
    int Max;
    // Defaulted so that rows without a counted fault can leave it out.
    TFaultCounts TPadFaults::*Counts = nullptr;
};

// An upper bound limited only by the range of int.
constexpr int AnyCount = std::numeric_limits<int>::max();

// These are the names --fault accepts besides no-access; PadUsageText describes them separately
// and must agree with them.
constexpr TFaultSpec FaultSpecs[] = {
    {"busy", &TPadFaults::Busy, nullptr, 0, 100000},
    {"bad-echo", nullptr, &TPadFaults::BadEcho, 0, 0},
    {"write-fail", nullptr, nullptr, 1, AnyCount, &TPadFaults::WriteFail},
    {"unplug-after", &TPadFaults::UnplugAfter, nullptr, 1, AnyCount},
    {"no-return", nullptr, &TPadFaults::NoReturn, 0, 0},
    {"mode-stuck", nullptr, &TPadFaults::ModeStuck, 0, 0},
    {"ram-fail", nullptr, nullptr, 1, AnyCount, &TPadFaults::RamFail},
    {"ram-fail-from", &TPadFaults::RamFailFrom, nullptr, 1, AnyCount},
    {"chunk-length", &TPadFaults::ChunkLength, nullptr, 59, 65535},
    {"mode-status", &TPadFaults::ModeStatus, nullptr, 1, 255},
    {"list-empty-name", &TPadFaults::ListEmptyName, nullptr, 1, AnyCount},
    {"no-eof", nullptr, &TPadFaults::NoEndOfFile, 0, 0},
    {"bl-status", &TPadFaults::BootLoaderStatus, nullptr, 1, 255},
    {"no-state-answer", nullptr, &TPadFaults::NoStateAnswer, 0, 0},
    {"endless-list", nullptr, &TPadFaults::EndlessListing, 0, 0},
    {"corrupt-write", nullptr, nullptr, 1, AnyCount, &TPadFaults::CorruptWrite},
    {"corrupt-store", nullptr, &TPadFaults::CorruptStore, 0, 0},
};

} // namespace

void ParsePadFault(const std::string &Spec, TPadFaults &Faults) {
    // Without '=', eq is npos and name is the whole spec.
    const auto eq = Spec.find('=');
    const std::string name = Spec.substr(0, eq);
    const auto spec = std::find_if(std::begin(FaultSpecs), std::end(FaultSpecs),
                                   [&](const TFaultSpec &f) { return name == f.Name; });
    if (spec == std::end(FaultSpecs))
        throw EPadUsage("fault '" + Spec + "' is not known");
    // A valued fault needs '=' and a flag must not have one, so "busy" and "bad-echo=1" both fail.
    // The example value is Min, but at least 3: "busy=3", "chunk-length=59".
    const bool valued = spec->Count != nullptr || spec->Counts != nullptr;
    if (valued != (eq != std::string::npos))
        throw EPadUsage(valued ? "fault '" + name + "' needs a value, e.g. " + name + "=" +
                                     std::to_string(std::max(spec->Min, 3))
                               : "fault '" + name + "' takes no value");
    // A counted fault appends, so write-fail=2 and write-fail=5 together strike at two reports; a
    // plain valued fault overwrites an earlier value. Number runs with T = int, deduced from Min
    // and Max.
    if (spec->Counts != nullptr)
        (Faults.*(spec->Counts)).At.push_back(Number(Spec.substr(eq + 1), spec->Min, spec->Max, name));
    else if (valued)
        Faults.*(spec->Count) = Number(Spec.substr(eq + 1), spec->Min, spec->Max, name);
    else
        Faults.*(spec->Flag) = true;
}

// Returns false for any other spec, so the caller passes it on to ParsePadFault. A bare
// "no-access" gives AllOpens, "no-access=0" is refused because counts start at 1, and a later
// no-access overrides an earlier one.
bool ParseAccessFault(const std::string &Spec, int &Opens) {
    if (Spec == "no-access")
        Opens = TPadAccessFault::AllOpens;
    else if (Spec.starts_with("no-access="))
        Opens = Number(Spec.substr(std::strlen("no-access=")), 1, AnyCount, "no-access");
    else
        return false;
    return true;
}

namespace {

// The options of the pad, each with the name of its value ("" for a switch).
struct TPadOption {
    const char *Name;
    // Becomes QCommandLineOption's value name: an empty one makes the option a switch, and
    // takesValue relies on the same test.
    const char *Value;
};
// Order does not matter to parsing; the help the user sees comes from PadUsageText, not from these
// entries.
constexpr TPadOption PadOptions[] = {
    {"dir", "DIR"},
    {"type", "TYPE"},
    {"vid", "ID"},
    {"pid", "ID"},
    {"lenient", ""},
    {"input", "FILE"},
    {"serial", "TEXT"},
    {"second-pad", "SERIAL"},
    {"firmware", "VERSION"},
    {"endpoints", "N"},
    {"min-brightness", "N"},
    {"usb-timing", ""},
    {"reset-delay", "MS"},
    {"capacity", "BYTES"},
    {"arrival-gap", "MS"},
    {"arrival-order", "ORDER"},
    {"fault", "NAME[=VALUE]"},
    {"trace", "FILE"},
    {"replay", "TRACE"},
    {"env-file", "FILE"},
};

// Reverses the QFile::decodeName applied to each argument, so values come back in the local
// file-name encoding.
std::string Text(const QString &Value) {
    return QFile::encodeName(Value).toStdString();
}

} // namespace

TPadCommandLine ParsePadCommandLine(const std::vector<std::string> &Args) {
    TPadCommandLine line;
    auto &o = line.Options;
    // "--" ends the options, so it is never an option's value; the rest is the command.
    const auto end = std::find(Args.begin(), Args.end(), std::string("--"));
    // Without "--" the command stays empty, which is refused at the end unless help was asked for.
    if (end != Args.end())
        line.Command.assign(end + 1, Args.end());
    // Only the arguments before "--" reach the parser, so a command argument that looks like an
    // option is never taken as one.
    const std::vector<std::string> options(Args.begin(), end);

    QCommandLineParser parser;
    // In this mode "-dir X" is read as "--dir X" instead of as the switches d, i and r.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "show the help");
    parser.addOption(help);
    for (const TPadOption &option : PadOptions)
        parser.addOption(QCommandLineOption(option.Name, option.Name, option.Value));
    const auto takesValue = [](const std::string &Argument) {
        return std::any_of(std::begin(PadOptions), std::end(PadOptions), [&](const TPadOption &option) {
            return *option.Value != '\0' && Argument == std::string("--") + option.Name;
        });
    };
    // Because "--" and the command are cut off, a value-taking option written last as "--NAME"
    // would have no value; this gives the message before the parser runs.
    if (!options.empty() && takesValue(options.back()))
        throw EPadUsage(options.back() + " needs a value");
    // QCommandLineParser::parse treats the first element as the program name, so a placeholder
    // goes first.
    QStringList arguments{QStringLiteral("padsim")};
    for (const std::string &argument : options)
        arguments << QFile::decodeName(argument.c_str());
    if (!parser.parse(arguments)) {
        std::string error = parser.errorText().toStdString();
        // The parser's own messages start with a capital and end with a full stop; here they are
        // changed to the style of the other EPadUsage messages.
        if (!error.empty() && error.back() == '.')
            error.pop_back();
        if (!error.empty())
            error.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(error.front())));
        throw EPadUsage(error);
    }
    // Anything before "--" that is not an option, such as a bare word, is refused.
    if (!parser.positionalArguments().isEmpty())
        throw EPadUsage("unknown option '" + Text(parser.positionalArguments().front()) + "'");
    // parser.value gives the last value of a repeated option, so a later --dir wins; only --fault
    // reads all of its values.
    const auto value = [&](const char *Name) { return Text(parser.value(QString::fromLatin1(Name))); };
    const auto given = [&](const char *Name) { return parser.isSet(QString::fromLatin1(Name)); };

    line.Help = parser.isSet(help);
    // An empty value, as in "--dir=", is refused.
    if (given("dir")) {
        o.Directory = value("dir");
        if (o.Directory.empty())
            throw EPadUsage("--dir needs a directory");
    }
    // Recorded so that the ids pick the type at the end only when --type is absent.
    const bool typeGiven = given("type");
    if (typeGiven) {
        // An unknown word gives an empty optional; the word list in the message is written out by
        // hand.
        const auto type = PadTypeFromWord(value("type"));
        if (!type)
            throw EPadUsage("--type must be one of lirra, wenna, zelto, dovan, tamber1, tamber3, orbi, hesk, "
                            "bootloader, not '" +
                            value("type") + "'");
        o.Type = *type;
    }
    if (given("vid"))
        o.VendorId = UsbId(value("vid"), "--vid", true);
    if (given("pid"))
        o.ProductId = UsbId(value("pid"), "--pid", false);
    // Switches are set from presence, so repeating one changes nothing.
    o.Lenient = given("lenient");
    if (given("input")) {
        line.InputFile = value("input");
        if (line.InputFile.empty())
            throw EPadUsage("--input needs a file name");
    }
    if (given("serial"))
        o.Serial = SerialNumber(value("serial"), "--serial");
    if (given("second-pad"))
        line.SecondPadSerial = SerialNumber(value("second-pad"), "--second-pad");
    if (given("firmware"))
        o.Firmware = Firmware(value("firmware"));
    if (given("endpoints"))
        o.Endpoints = Number(value("endpoints"), 1, 15, "--endpoints");
    if (given("min-brightness"))
        o.MinBrightness = Number(value("min-brightness"), 0, 100, "--min-brightness");
    o.UsbTiming = given("usb-timing");
    if (given("reset-delay"))
        o.ResetDelayMs = Number(value("reset-delay"), 0, 600000, "--reset-delay");
    // T is uint64 while the upper bound is the int64 maximum, so the capacity also fits a signed
    // 64-bit count.
    if (given("capacity"))
        o.Capacity = Number<std::uint64_t>(value("capacity"), 1, std::numeric_limits<std::int64_t>::max(),
                                           "--capacity");
    if (given("arrival-gap"))
        line.Arrival.GapMs = Number(value("arrival-gap"), 0, 600000, "--arrival-gap");
    if (given("arrival-order")) {
        const std::string order = value("arrival-order");
        if (order != "reverse" && order != "shuffle")
            throw EPadUsage("--arrival-order must be reverse or shuffle, not '" + order + "'");
        line.Arrival.Order = order == "reverse" ? aoReverse : aoShuffle;
    }
    // Faults apply in the order given: each is tried as no-access first, then as a pad fault.
    for (const QString &each : parser.values(QStringLiteral("fault"))) {
        const std::string fault = Text(each);
        if (!ParseAccessFault(fault, line.NoAccessOpens))
            ParsePadFault(fault, o.Faults);
    }
    if (given("trace")) {
        o.TraceFile = value("trace");
        if (o.TraceFile.empty())
            throw EPadUsage("--trace needs a file name");
    }
    if (given("env-file")) {
        line.EnvironmentFile = value("env-file");
        if (line.EnvironmentFile.empty())
            throw EPadUsage("--env-file needs a file name");
    }
    // optionNames lists the options found, in command-line order and as typed, so the message
    // names the first one other than help, --replay and --env-file. The check runs after the other
    // options have been read, so a bad value of such an option is reported first.
    if (given("replay")) {
        line.ReplayFile = value("replay");
        if (line.ReplayFile.empty())
            throw EPadUsage("--replay needs a file name");
        // The first option that shapes the model, in the order given.
        for (const QString &name : parser.optionNames())
            if (name != QLatin1String("h") && name != QLatin1String("help") &&
                name != QLatin1String("replay") && name != QLatin1String("env-file"))
                throw EPadUsage("--replay plays the recorded pad and takes no other pad option, not '--" +
                                name.toStdString() + "'");
    }
    // With both ids and no --type, the product table picks the type; ids it does not know leave
    // Type unchanged.
    if (!typeGiven && o.VendorId && o.ProductId)
        if (const auto type = PadTypeOfIds(*o.VendorId, *o.ProductId))
            o.Type = *type;
    // The comparison is with the first pad's serial whether or not --serial set it.
    if (!line.SecondPadSerial.empty() && line.SecondPadSerial == o.Serial)
        throw EPadUsage("--second-pad needs a serial number other than the first pad's (" + o.Serial + ")");
    // With --help no command is needed, so the usage can be shown without "--".
    if (!line.Help && line.Command.empty())
        throw EPadUsage("no command given: padsim [OPTIONS] -- COMMAND [ARGS...]");
    return line;
}

// The text is written by hand, so a new option or fault must be added here as well as to
// PadOptions or FaultSpecs.
std::string PadUsageText() {
    return R"(Usage: padsim [--dir DIR] [--type TYPE] [--vid ID] [--pid ID] [--serial TEXT]
              [--firmware MAJOR.MINOR.PATCH.REVISION] [--endpoints N] [--min-brightness N]
              [--usb-timing] [--lenient] [--reset-delay MS] [--capacity BYTES] [--fault NAME[=VALUE]]...
              [--arrival-gap MS] [--arrival-order reverse|shuffle]
              [--input FILE] [--trace FILE] [--second-pad SERIAL] [--env-file FILE]
              -- COMMAND [ARGS...]
       padsim --replay TRACE [--env-file FILE] -- COMMAND [ARGS...]

Emulates a Velisto signature pad as USB HID (hidraw) devices in a umockdev test bed and runs COMMAND
inside it: COMMAND sees the pad through libudev and hidapi like a real one. padsim ends with COMMAND's
exit status (128 + N when COMMAND was killed by signal N; 125 when padsim itself fails, 126 when
COMMAND cannot be run, 127 when it is not found).
While COMMAND runs, SIGUSR1 unplugs the pad and SIGUSR2 plugs it back in. Every plug-in, and every
return after a reset, gets new sysfs paths and new hidraw numbers, as from a real kernel.

The pad is as strict as a real one: commands (feature reports) only on its first interface, output
reports only on its data interfaces, report id 0 only, and every feature and output report 65 bytes
as the host sends them (report id included). Anything else fails with EPIPE, as a stalled transfer.

Options:
  --dir DIR             keep the pad's files in DIR, one file per pad file (created if missing;
                        files already there are the pad's files). Only regular files are pad files:
                        links are never followed and other kinds of file are refused with the pad's
                        own error (open 30, read 4, delete 33). Default: in memory.
  --type TYPE           the pad type: lirra (default), wenna, zelto, dovan, tamber1, tamber3, orbi,
                        hesk or bootloader. The USB ids come from the product table for the type.
  --vid ID, --pid ID    present these USB vendor and product ids instead: hexadecimal (1c02 or
                        0x1c02), or for --vid one of VID_A, VID_B, VID_C, VID_D. Any row of the
                        product table, or ids outside it. With both and no --type, the type is the
                        one the product table gives the ids (lirra when it has none).
  --serial TEXT         the USB serial number (default VP0000001), printable ASCII.
  --firmware MAJOR.MINOR.PATCH.REVISION
                        the firmware version the pad reports (default 5.0.0.1500).
  --endpoints N         the number of HID interfaces that carry data (default 2, at most 15); one
                        more interface named "Interface 2" always follows them.
  --min-brightness N    the lowest brightness the pad accepts, 0 to 100 (default 10).
  --usb-timing          model a full-speed link: each interface completes at most one report per
                        1 ms frame, on a frame clock, interfaces in parallel. A host that keeps an
                        interface busy gets 1000 reports per second on it.
  --lenient             take reports of any size and report id, and commands on any interface.
  --reset-delay MS      how long the pad stays off the bus after a reset (default 2000).
  --capacity BYTES      the bytes the pad's files may take together: a write command (61) that
                        would take them past it is refused with 37 (out of memory) and its block is
                        not stored. Default: no limit.
  --arrival-gap MS      present the interfaces one after another, MS apart, at the first plug-in
                        and at every return (default 0: all at once). The USB device and its
                        interface records come first, at once, as from a kernel; then each
                        interface's hid and hidraw records.
  --arrival-order reverse|shuffle
                        present the interfaces in reverse order, or in an order shuffled anew at
                        every plug-in (never interface order); default: interface order.
  --fault NAME[=VALUE]  switch on a fault; repeat the option for several. Counts are from 1;
                        write-fail, ram-fail and corrupt-write given twice strike twice.
                          busy=N         every polled command answers "in progress" (7) N times
                                         before its real answer
                          bad-echo       answers echo another command code
                          write-fail=N   the Nth output report is not taken (the write fails)
                          unplug-after=N the pad leaves the bus after N output reports, for good
                          no-return      the pad does not come back after a reset
                          mode-stuck     the pad's mode never changes
                          ram-fail=N     the Nth transfer-RAM answer (24) of the pad's life
                                         answers status 4 instead of its chunk, once
                          ram-fail-from=N
                                         every transfer-RAM answer from the Nth on answers 4
                          chunk-length=L every full 58-byte transfer-RAM chunk carries the
                                         length field L (59 to 65535); the data is still 58 bytes
                          mode-status=S  the mode change (1) answers status S, e.g. 9; the mode
                                         still changes (unless mode-stuck)
                          list-empty-name=N
                                         every listing (63) has an entry with an empty name as
                                         its Nth entry (after the last when N is beyond it)
                          no-eof         at the end of a file the read command (62) answers 0
                                         with an empty transfer RAM, never 34
                          bl-status=S    the boot loader answers S instead of 5, to every
                                         command but its reset (its version command too)
                          no-state-answer
                                         the pad-state command (39) is never answered: every
                                         read after it gets a report of zeros
                          endless-list   the listing never ends with 35: new entries follow
                                         the pad's files for ever
                          corrupt-write=N
                                         the data of the Nth output report is stored with one
                                         byte changed, and the pad says nothing of it (once)
                          corrupt-store  every file is stored with its first byte changed, as
                                         by a broken flash
                          no-access[=N]  the first N opens of each of the pad's hidraw nodes
                                         (every open without N) fail with EACCES, as for a
                                         user whom no udev rule gave access, or just after a
                                         plug-in; also for root. Every plug-in's new nodes
                                         count afresh
  --input FILE          send the input reports written to FILE (a regular file, read once, or a
                        FIFO, read as records arrive until padsim ends, from any number of writers
                        in turn). One record per line: [INTERFACE:]HEX, the report's bytes as hex
                        digits (spaces allowed), at most 64 bytes, padded with zeros to 64;
                        INTERFACE is the interface number (default 0). Empty lines and lines
                        starting with # are skipped; a bad line is reported and skipped. In a FIFO
                        a record counts once its line break has arrived.
  --trace FILE          write the pad's identity and one line per report into and out of the pad
                        to FILE.
  --replay TRACE        play the pad of a recording instead of the model: a --trace file, or a
                        recording of the program (LogHIDdata=1 in its ini file, "qxpad --trace").
                        The recorded pad is presented (ids, serial, interfaces); each feature read
                        gets the recorded answer; the host's feature reports must come as recorded,
                        and its output reports as recorded between two of its feature reports (in
                        any order and on any interface: the host's writers share the chunks).
                        A reset command (252) takes the pad off the bus for 2 s, as the model does.
                        Timing and input reports are not played. At the first report that differs
                        padsim prints "replay: line N expected ..., host sent ...", fails every
                        later transfer (EPIPE) and ends with 125 once COMMAND has ended; so does
                        a recorded report that the host never sent. No other pad option applies.
                        COMMAND finds the recording's absolute path in PADSIM_REPLAY: the
                        program's recorder does not write over the recording being played.
  --second-pad SERIAL   present a second pad beside the first, with this USB serial number: the
                        same type, ids, firmware and interfaces, its files in memory, without
                        faults, input or trace. SIGUSR1 and SIGUSR2 unplug and plug the first pad
                        only.
  --env-file FILE       before COMMAND starts, write to FILE the environment that puts another
                        program beside the same pad, one VARIABLE=VALUE line each (UMOCKDEV_DIR,
                        LD_PRELOAD and what a fault adds): "env $(cat FILE) qxpad ls" then sees
                        the pad that COMMAND sees, while COMMAND runs. The file is replaced whole,
                        never seen half-written.
  -h, --help            show this text and exit.
)";
}
