#include "padsim/PadCommandLine.h"

#include <charconv>
#include <limits>

namespace {

template <typename T> T Number(const std::string &Text, T Min, T Max, const std::string &What) {
    T value{};
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (Text.empty() || ec != std::errc{} || end != Text.data() + Text.size() || value < Min || value > Max)
        throw EPadUsage(What + " must be a number from " + std::to_string(Min) + " to " +
                        std::to_string(Max) + ", not '" + Text + "'");
    return value;
}

std::array<std::uint32_t, 4> Firmware(const std::string &Text) {
    std::array<std::uint32_t, 4> parts{};
    std::size_t from = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto dot = Text.find('.', from);
        if ((i < 3) == (dot == std::string::npos))
            throw EPadUsage("--firmware must be MAJOR.MINOR.PATCH.REVISION, not '" + Text + "'");
        parts[i] =
            Number<std::uint32_t>(Text.substr(from, dot - from), 0, std::numeric_limits<std::uint32_t>::max(),
                                  "each part of --firmware");
        from = dot + 1;
    }
    return parts;
}

} // namespace

void ParsePadFault(const std::string &Spec, TPadFaults &Faults) {
    const auto eq = Spec.find('=');
    const std::string name = Spec.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string{} : Spec.substr(eq + 1);
    const bool counted = name == "busy" || name == "write-fail" || name == "unplug-after";
    if (counted != (eq != std::string::npos))
        throw EPadUsage(counted ? "fault '" + name + "' needs a count, e.g. " + name + "=3"
                                : "fault '" + Spec + "' is not known");
    if (name == "busy")
        Faults.Busy = Number(value, 0, 100000, "busy");
    else if (name == "write-fail")
        Faults.WriteFail = Number(value, 1, std::numeric_limits<int>::max(), "write-fail");
    else if (name == "unplug-after")
        Faults.UnplugAfter = Number(value, 1, std::numeric_limits<int>::max(), "unplug-after");
    else if (name == "bad-echo")
        Faults.BadEcho = true;
    else if (name == "no-return")
        Faults.NoReturn = true;
    else if (name == "mode-stuck")
        Faults.ModeStuck = true;
    else
        throw EPadUsage("fault '" + Spec + "' is not known");
}

TPadCommandLine ParsePadCommandLine(const std::vector<std::string> &Args) {
    TPadCommandLine line;
    auto &o = line.Options;
    std::size_t i = 0;
    const auto value = [&](const std::string &option) -> std::string {
        if (i + 1 >= Args.size())
            throw EPadUsage(option + " needs a value");
        return Args[++i];
    };
    for (; i < Args.size(); ++i) {
        const std::string &a = Args[i];
        if (a == "--") {
            line.Command.assign(Args.begin() + static_cast<std::ptrdiff_t>(i) + 1, Args.end());
            break;
        }
        if (a == "--help" || a == "-h") {
            line.Help = true;
        } else if (a == "--dir") {
            o.Directory = value(a);
            if (o.Directory.empty())
                throw EPadUsage("--dir needs a directory");
        } else if (a == "--type") {
            const auto type = PadTypeFromWord(value(a));
            if (!type)
                throw EPadUsage(
                    "--type must be one of lirra, wenna, zelto, dovan, tamber1, tamber3, orbi, hesk, "
                    "bootloader, not '" +
                    Args[i] + "'");
            o.Type = *type;
        } else if (a == "--serial") {
            o.Serial = value(a);
            if (o.Serial.empty() || o.Serial.size() > 64 ||
                o.Serial.find_first_not_of(
                    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                    "abcdefghijklmnopqrstuvwxyz{|}~") != std::string::npos)
                throw EPadUsage("--serial must be 1 to 64 printable ASCII characters");
        } else if (a == "--firmware") {
            o.Firmware = Firmware(value(a));
        } else if (a == "--endpoints") {
            o.Endpoints = Number(value(a), 1, 15, a);
        } else if (a == "--min-brightness") {
            o.MinBrightness = Number(value(a), 0, 100, a);
        } else if (a == "--usb-timing") {
            o.UsbTiming = true;
        } else if (a == "--reset-delay") {
            o.ResetDelayMs = Number(value(a), 0, 600000, a);
        } else if (a == "--fault") {
            ParsePadFault(value(a), o.Faults);
        } else if (a == "--trace") {
            o.TraceFile = value(a);
            if (o.TraceFile.empty())
                throw EPadUsage("--trace needs a file name");
        } else {
            throw EPadUsage("unknown option '" + a + "'");
        }
    }
    if (!line.Help && line.Command.empty())
        throw EPadUsage("no command given: padsim [OPTIONS] -- COMMAND [ARGS...]");
    return line;
}

std::string PadUsageText() {
    return R"(Usage: padsim [--dir DIR] [--type TYPE] [--serial TEXT] [--firmware MAJOR.MINOR.PATCH.REVISION]
              [--endpoints N] [--min-brightness N] [--usb-timing] [--reset-delay MS]
              [--fault SPEC]... [--trace FILE] -- COMMAND [ARGS...]

Emulates a Velisto signature pad as USB HID (hidraw) devices in a umockdev test bed and runs COMMAND
inside it: COMMAND sees the pad through libudev and hidapi like a real one. padsim ends with COMMAND's
exit status (128 + N when COMMAND was killed by signal N; 125 when padsim itself fails, 126 when
COMMAND cannot be run, 127 when it is not found).
While COMMAND runs, SIGUSR1 unplugs the pad and SIGUSR2 plugs it back in.

Options:
  --dir DIR             keep the pad's files in DIR, one file per pad file (created if missing;
                        files already there are the pad's files). Default: in memory.
  --type TYPE           the pad type: lirra (default), wenna, zelto, dovan, tamber1, tamber3, orbi,
                        hesk or bootloader. The USB ids come from the product table for the type.
  --serial TEXT         the USB serial number (default VP0000001), printable ASCII.
  --firmware MAJOR.MINOR.PATCH.REVISION
                        the firmware version the pad reports (default 5.0.0.1500).
  --endpoints N         the number of HID interfaces that carry data (default 2, at most 15); one
                        more interface named "Interface 2" always follows them.
  --min-brightness N    the lowest brightness the pad accepts, 0 to 100 (default 10).
  --usb-timing          every report takes what a full-speed USB HID device needs (1 ms per report
                        per interface, interfaces in parallel).
  --reset-delay MS      how long the pad stays off the bus after a reset (default 2000).
  --fault SPEC          switch on a fault; repeat the option for several:
                          busy=N         every polled command answers "in progress" (7) N times
                                         before its real answer
                          bad-echo       answers echo another command code
                          write-fail=N   the Nth output report is not taken
                          unplug-after=N the pad leaves the bus after N output reports, for good
                          no-return      the pad does not come back after a reset
                          mode-stuck     the pad's mode never changes
  --trace FILE          write one line per report into and out of the pad to FILE.
  -h, --help            show this text and exit.
)";
}
