// qxpad: looks at the attached Velisto pad through the product's own pad code. "qxpad info" finds
// the first supported pad (or with --serial the pad with that serial number) and prints its identity,
// firmware, minimal brightness and current mode; "ls", "get", "put" and "rm" list, copy and delete the
// files of its file system, byte for byte. With --json, info and ls print one JSON document.
#include "QxpadAccess.h"
#include "QxpadDoctor.h"
#include "core/PadTransaction.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "discovery/PadCollector.h"
#include "pad/HidGlobals.h"
#include "pad/HidRecorder.h"
#include "pad/HidWritter.h"
#include "pad/Hidutilitys.h"
#include "pad/PadEndpoints.h"
#include "platform/EventPump.h"

#include "QxpadCommandLine.h"
#include "QxpadJson.h"
#include "QxpadProgress.h"
#include "ToolExit.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

class TCorePump final : public TEventPump {
public:
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    bool Terminating() const override { return FTerminating; }
    void RequestTerminate() override { FTerminating = true; }

private:
    bool FTerminating = false;
};

bool SameText(const std::string &a, const std::string &b) {
    return SameTextAscii(a, b);
}

// The serial number --serial asks for (empty: any pad), and the serial numbers of the supported
// pads seen, in the order they came.
std::string WantedSerial;
std::vector<std::string> SerialsSeen;

void NoteSerialSeen(const std::string &Serial) {
    if (std::find(SerialsSeen.begin(), SerialsSeen.end(), Serial) == SerialsSeen.end())
        SerialsSeen.push_back(Serial);
}

// What qxpad says of a search: the serial numbers of the supported pads seen, and the nodes that
// cannot be claimed once their claim has failed twice (a node can be listed a moment before it may
// be opened).
class TQxpadSearch final : public TPadSearchObserver {
public:
    void DeviceArrived(const THidDevice &device) override {
        if (SameText(device.ProductName(), ExcludedInterfaceName))
            return;
        const THidAttributes &ids = device.Attributes();
        if (PadTypeFromIds(ids.VendorID, ids.ProductID) != ptUnknown)
            NoteSerialSeen(device.SerialNumber());
    }
    void ClaimFailed(const THidDevice &device, bool Again) override {
        if (Again)
            PrintClaimFailure(device);
    }
};

// Collects the first supported pad (with --serial the pad with that serial number) as the batch run
// does: the collector waits until every interface of the pad is there. False (with the line on
// standard error) when there is none.
bool FindFirstPad(TPadCollector &Collector) {
    static TQxpadSearch search;
    Collector.SetObserver(&search);
    if (WantedSerial.empty())
        Collector.FindPadHandle(false, true);
    else
        Collector.FindPadHandle(WantedSerial, true);
    if (!HidEndPoints->empty())
        return true;
    if (WantedSerial.empty()) {
        ReportFailure("no supported pad found", ExitNoPad);
        return false;
    }
    std::string seen;
    for (const std::string &serial : SerialsSeen)
        seen += (seen.empty() ? "" : ", ") + (serial.empty() ? std::string("(none)") : serial);
    ReportFailure("no supported pad with serial number " + WantedSerial +
                      "; serial numbers seen: " + (seen.empty() ? std::string("none") : seen),
                  ExitNoPad);
    return false;
}

template <typename T> std::string Known(const std::optional<T> &Value) {
    if (!Value)
        return "unknown";
    if constexpr (std::is_same_v<T, std::string>)
        return *Value;
    else
        return std::to_string(*Value);
}

int Info() {
    TPadCollector collector;
    if (!FindFirstPad(collector))
        return ExitNoPad;
    // What the pad reports is read first, so that the lines below come out together. A refusal
    // the pad answers makes its line "unknown"; a query lost in the channel ends the verb, and
    // the queries after it are not sent.
    const std::string name = GetPadName();
    const std::string serial = GetPadSerial();
    // The endpoints of the pad the commands go to (a default search also takes a second pad's).
    const auto endpoints = static_cast<std::size_t>(
        std::count_if(HidEndPoints->begin(), HidEndPoints->end(), [](const THidDevice *device) {
            return EndpointsOfSamePad(*HidEndPoints->front(), *device);
        }));
    const auto answered = [](const std::function<void()> &Ask) {
        ClearFirstRefusal();
        Ask();
        return FirstRefusal().Status != PadChannelFailure;
    };
    TFirmwareInfo firmware;
    firmware.major = -1;
    std::uint8_t minBrightness = 0;
    bool minKnown = false;
    std::uint8_t mode = PadChannelFailure;
    if (!answered([&] { cmdGetVersionInfo(firmware); }) ||
        !answered([&] { minKnown = cmdMinimalBrightness(minBrightness) == 0; }) ||
        !answered([&] { mode = CmdGetPadState(AnswerPadStateMode); })) {
        TPadFailure lost;
        lost.Answer = PadChannelFailure;
        std::fprintf(stderr, "qxpad: info: %s\n", PadFailureText(lost).c_str());
        return ExitPadFailed;
    }

    TQxpadInfo info;
    info.Type = name;
    info.Serial = serial;
    info.Endpoints = static_cast<int>(endpoints);
    if (firmware.major != -1) {
        info.Firmware = std::to_string(firmware.major) + "." + std::to_string(firmware.minor) + "." +
                        std::to_string(firmware.patch) + "." + std::to_string(firmware.revision);
        if (!firmware.manufacture.empty())
            info.Manufacturer = firmware.manufacture;
    }
    if (minKnown)
        info.MinimalBrightness = minBrightness;
    if (mode != PadChannelFailure)
        info.Mode = mode;
    if (JsonOutput()) {
        std::fputs(InfoJson(info).c_str(), stdout);
        return ExitOk;
    }
    std::printf("Type: %s\n", info.Type.c_str());
    std::printf("Serial: %s\n", info.Serial.c_str());
    std::printf("Endpoints: %d\n", info.Endpoints);
    std::printf("Firmware: %s%s\n", Known(info.Firmware).c_str(),
                info.Manufacturer ? (" (" + *info.Manufacturer + ")").c_str() : "");
    std::printf("Minimal brightness: %s\n", Known(info.MinimalBrightness).c_str());
    std::printf("Mode: %s\n", Known(info.Mode).c_str());
    return ExitOk;
}

// Says on standard error what failed in one line: "qxpad: rm NAME: [33]RETVAL_DELETE_FAILED". What
// is the verb's own description; the file mode's steps name themselves.
int PadFailure(const std::string &What, const TPadFailure &Failure) {
    const std::string what = Failure.Step == pstFileMode   ? std::string("switching to mode 7")
                             : Failure.Step == pstModeBack ? std::string("switching back to mode 1")
                                                           : What;
    return ReportFailure(what + ": " + PadFailureText(Failure), ExitPadFailed);
}

int List() {
    TPadCollector collector;
    if (!FindFirstPad(collector))
        return ExitNoPad;
    std::vector<TFileDescriptor> files;
    if (const TPadFailure failure = ListPadFiles(files))
        return PadFailure("ls", failure);
    if (JsonOutput()) {
        std::fputs(ListJson(files).c_str(), stdout);
        return ExitOk;
    }
    for (const TFileDescriptor &entry : files)
        std::printf("%s\t%d\n", entry.FName.c_str(), entry.Size);
    return ExitOk;
}

// Writes all of Bytes to the descriptor; false with errno set when a write fails.
bool WriteAll(int Fd, const std::string &Bytes) {
    std::size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = write(Fd, Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the bytes to Path. "-" is standard output. An absent or regular Path (a link to a regular
// file: the file it names) is replaced through a new file beside it and a rename, so that a failed
// write leaves it as it was; anything else (a FIFO, a device, /dev/stdout) is written into as it is.
bool WriteWholeFile(const std::string &Path, const std::string &Bytes, std::string &Error) {
    const auto fail = [&Error](int fd) {
        Error = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    };
    struct stat st {};
    const bool exists = Path != "-" && stat(Path.c_str(), &st) == 0;
    if (Path == "-" || (exists && !S_ISREG(st.st_mode))) {
        const int fd = Path == "-" ? dup(STDOUT_FILENO) : open(Path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || !WriteAll(fd, Bytes))
            return fail(fd);
        return close(fd) == 0 || fail(-1);
    }
    std::string target = Path;
    if (exists) {
        char *resolved = realpath(Path.c_str(), nullptr);
        if (resolved == nullptr)
            return fail(-1);
        target = resolved;
        std::free(resolved);
    }
    std::string part = target + ".partXXXXXX";
    const int fd = mkostemp(part.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(-1);
    bool ok = (!exists || fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, Bytes);
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(part.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(part.c_str());
        Error = std::strerror(error);
    }
    return ok;
}

// A pad file name is a single name: the pad code would take only the part after a '/'.
bool PadNameUsable(const std::string &Name) {
    if (Name.find('/') == std::string::npos)
        return true;
    std::fprintf(stderr, "qxpad: %s: a pad file name cannot hold '/'\n", Name.c_str());
    return false;
}

int Get(const std::string &Name, const std::string &Path) {
    if (!PadNameUsable(Name))
        return ExitUsage;
    TPadCollector collector;
    if (!FindFirstPad(collector))
        return ExitNoPad;
    std::string data;
    TTransferLine line("get " + Name, Name);
    if (const TPadFailure failure = ReadPadFile(Name, data))
        return PadFailure("get " + Name, failure);
    std::string error;
    if (!WriteWholeFile(Path, data, error))
        return ReportFailure("cannot write " + Path + ": " + error, ExitLocalFile);
    line.Done(data.size());
    return ExitOk;
}

int Put(const std::string &Path, const std::string &Name) {
    if (!PadNameUsable(Name))
        return ExitUsage;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(Path, ec)) {
        std::fprintf(stderr, "qxpad: cannot read %s: %s\n", Path.c_str(),
                     ec ? ec.message().c_str() : "not a regular file");
        return ExitLocalFile;
    }
    const auto size = std::filesystem::file_size(Path, ec);
    // The pad counts file sizes in 32 bits.
    if (!ec && size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) {
        std::fprintf(stderr, "qxpad: cannot put %s: too large for the pad\n", Path.c_str());
        return ExitLocalFile;
    }
    std::ifstream in(Path, std::ios::binary);
    std::string bytes(ec ? 0 : size, '\0');
    if (ec || !in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        std::fprintf(stderr, "qxpad: cannot read %s: %s\n", Path.c_str(),
                     ec ? ec.message().c_str() : std::strerror(errno));
        return ExitLocalFile;
    }
    TPadCollector collector;
    if (!FindFirstPad(collector))
        return ExitNoPad;
    const std::size_t written = bytes.size();
    TTransferLine line("put " + Name, Name);
    if (const TPadFailure failure = WritePadFile(Name, std::move(bytes)))
        return PadFailure("put " + Name, failure);
    line.Done(written);
    return ExitOk;
}

int Remove(const std::string &Name) {
    if (!PadNameUsable(Name))
        return ExitUsage;
    TPadCollector collector;
    if (!FindFirstPad(collector))
        return ExitNoPad;
    if (const TPadFailure failure = DeletePadFile(Name))
        return PadFailure("rm " + Name, failure);
    return ExitOk;
}

// The verb the command line asks for, or nothing.
std::function<int()> VerbOf(const std::vector<std::string> &args) {
    const std::string verb = args.empty() ? std::string() : args[0];
    if (verb == "info" && args.size() == 1)
        return Info;
    if (verb == "ls" && args.size() == 1)
        return List;
    if (verb == "get" && args.size() == 3)
        return [args] { return Get(args[1], args[2]); };
    if (verb == "put" && args.size() == 3)
        return [args] { return Put(args[1], args[2]); };
    if (verb == "rm" && args.size() == 2)
        return [args] { return Remove(args[1]); };
    return nullptr;
}

// Why the command line names no verb qxpad runs: the word it refused, or what the verb takes.
std::string RefusedCommandText(const std::vector<std::string> &args) {
    static const std::pair<const char *, const char *> Verbs[] = {
        {"info", "no arguments"}, {"ls", "no arguments"}, {"doctor", "no arguments"},
        {"get", "NAME FILE"},     {"put", "FILE NAME"},   {"rm", "NAME"}};
    if (args.empty())
        return "no command given (see --help)";
    for (const auto &[verb, takes] : Verbs)
        if (args[0] == verb)
            return std::string(verb) + " takes " + takes + " (see --help)";
    return "unknown command \"" + args[0] + "\" (see --help)";
}

} // namespace

int main(int argc, char **argv) {
    // Qt gets the program's name only: the command line is parsed below.
    int qtArgc = 1;
    char name[] = "qxpad";
    char *qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    TQxpadCommandLine line;
    if (const std::optional<int> end = ParseQxpadCommandLine({argv + 1, argv + argc}, line))
        return *end;
    const std::vector<std::string> &args = line.Verb;
    WantedSerial = line.Serial;
    if (args.size() == 1 && args[0] == "doctor")
        return RunQxpadDoctor();
    const std::function<int()> verb = VerbOf(args);
    if (!verb)
        return ReportFailure(RefusedCommandText(args), ExitUsage);
    // QXpicLoader and qxpad never work on the pad at the same time.
    const std::unique_ptr<TSingleInstanceLock> lock = TakePadLock();
    if (!lock)
        return ExitNoPad;
    std::string traceError;
    if (!line.Trace.empty() && !StartHidRecording(line.Trace, traceError))
        return ReportFailure(traceError, ExitLocalFile);
    TCorePump pump;
    SetEventPump(&pump);
    InitHidGlobals();
    // Every verb says what failed in one line of its own.
    AppLogging.ErrorsToStdErr = false;
    const int status = verb();
    AppLogging.ErrorsToStdErr = true;
    FinalizeHidGlobals();
    StopHidRecording();
    SetEventPump(nullptr);
    return status;
}
