// qxpad: looks at the attached Velisto pad through the product's own pad code. "qxpad info" finds
// the first supported pad (or with --serial the pad with that serial number) and prints its identity,
// firmware, minimal brightness and current mode; "ls", "get", "put" and "rm" list, copy and delete the
// files of its file system, byte for byte; "list" names every supported pad attached. With --json,
// list, info and ls print one JSON document.
#include "QxpadAccess.h"
#include "QxpadDoctor.h"
#include "core/PadTransaction.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "discovery/PadCollector.h"
#include "gfx/FileIo.h"
#include "pad/HidGlobals.h"
#include "pad/HidRecorder.h"
#include "pad/HidWritter.h"
#include "pad/Hidutilitys.h"
#include "pad/PadEndpoints.h"
#include "platform/EventPump.h"
#include "platform/TextUnits.h"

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
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop qxpad between two pad commands. They are blocked from the
// start (before Qt makes any thread) and read from a signalfd when the pump is asked, so no pad
// command is ever cut by an interrupted system call.
class TStopSignals {
public:
    TStopSignals() {
        sigemptyset(&FSet);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&FSet, signal);
        pthread_sigmask(SIG_BLOCK, &FSet, nullptr);
        FFd = signalfd(-1, &FSet, SFD_NONBLOCK | SFD_CLOEXEC);
        // Without the descriptor the signals act as they always do.
        if (FFd < 0)
            pthread_sigmask(SIG_UNBLOCK, &FSet, nullptr);
    }
    ~TStopSignals() {
        if (FFd >= 0)
            close(FFd);
    }
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

    // The first stop signal received, 0 while none came.
    int Received() {
        signalfd_siginfo info{};
        if (FSignal == 0 && FFd >= 0 && read(FFd, &info, sizeof info) == sizeof info)
            FSignal = static_cast<int>(info.ssi_signo);
        return FSignal;
    }
    std::string Name() { return std::string("SIG") + sigabbrev_np(Received()); }

private:
    sigset_t FSet{};
    int FFd = -1;
    int FSignal = 0;
};

TStopSignals &StopSignals() {
    static TStopSignals stops;
    return stops;
}

// While one is alive a stop signal is kept back: the pad file being written or deleted is finished
// (its blocks, the commit and the close) and the pad goes back to mode 1 before qxpad stops.
int StopsHeld = 0;

class THoldStops {
public:
    THoldStops() { ++StopsHeld; }
    ~THoldStops() { --StopsHeld; }
    THoldStops(const THoldStops &) = delete;
    THoldStops &operator=(const THoldStops &) = delete;
};

class TCorePump final : public TEventPump {
public:
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    bool Terminating() const override {
        return FTerminating || (StopsHeld == 0 && StopSignals().Received() != 0);
    }
    void RequestTerminate() override { FTerminating = true; }

private:
    bool FTerminating = false;
};

// The one line of a run a stop signal ended: what the verb did and what became of its file.
int Stopped(const std::string &What, const std::string &Became) {
    return ReportFailure(What + ": stopped by " + StopSignals().Name() + "; " + Became, ExitStopped);
}

// The serial number --serial asks for (empty: any pad).
std::string WantedSerial;

// What qxpad says of a search: the nodes that cannot be claimed once their claim has failed twice
// (a node can be listed a moment before it may be opened).
class TQxpadSearch final : public TPadSearchObserver {
public:
    void ClaimFailed(const THidDevice &device, bool Again) override {
        if (Again)
            PrintClaimFailure(device);
    }
};

int NoPadFound(const TPadCollector &Collector);

// Collects the first supported pad (with --serial the pad with that serial number) as the batch run
// does: the collector waits until every interface of the pad is there. 0 when it is there, else the
// exit status, its line on standard error said. What: the verb, for the line of a stop signal.
int FindFirstPad(TPadCollector &Collector, const std::string &What) {
    static TQxpadSearch search;
    Collector.SetObserver(&search);
    if (WantedSerial.empty())
        Collector.FindPadHandle(false, true);
    else
        Collector.FindPadHandle(WantedSerial, true);
    if (StopSignals().Received() != 0)
        return Stopped(What, "nothing was sent to the pad");
    if (!HidEndPoints->empty())
        return ExitOk;
    return NoPadFound(Collector);
}

// The line of a search that found no pad: with --serial it names the serial numbers seen.
int NoPadFound(const TPadCollector &Collector) {
    if (WantedSerial.empty())
        return ReportFailure("no supported pad found", ExitNoPad);
    return ReportFailure("no supported pad with serial number " + WantedSerial +
                             "; serial numbers seen: " + SerialsSeenText(Collector.PadsSeen()),
                         ExitNoPad);
}

template <typename T> std::string Known(const std::optional<T> &Value) {
    if (!Value)
        return "unknown";
    if constexpr (std::is_same_v<T, std::string>)
        return *Value;
    else
        return std::to_string(*Value);
}

std::string FirmwareText(const TFirmwareInfo &Firmware) {
    return std::to_string(Firmware.major) + "." + std::to_string(Firmware.minor) + "." +
           std::to_string(Firmware.patch) + "." + std::to_string(Firmware.revision);
}

int Info() {
    TPadCollector collector;
    if (const int end = FindFirstPad(collector, "info"))
        return end;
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
        info.Firmware = FirmwareText(firmware);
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
// is the verb's own description; the file mode's steps name themselves, and a text that names the
// file follows the verb alone ("qxpad: put: the pad is full: NAME (N bytes) does not fit").
int PadFailure(const std::string &What, const TPadFailure &Failure) {
    const std::string text = PadFailureText(Failure);
    const bool named = !Failure.File.empty() && PadFailureLine(Failure) == text;
    const std::string what = Failure.Step == pstFileMode   ? std::string("switching to mode 7")
                             : Failure.Step == pstModeBack ? std::string("switching back to mode 1")
                             : named                       ? What.substr(0, What.find(' '))
                                                           : What;
    return ReportFailure(what + ": " + text, ExitPadFailed);
}

// Every supported pad attached (with --serial only that one): a search sees them all, then each is
// collected by its serial number and asked for its firmware.
int ListPads() {
    TPadCollector collector;
    static TQxpadSearch search;
    collector.SetObserver(&search);
    collector.FindPadHandle(false, true);
    std::vector<TQxpadPad> pads;
    for (const TSeenPad &seen : collector.PadsSeen()) {
        if (StopSignals().Received() != 0)
            return Stopped("list", "nothing was sent to the pad");
        if (!WantedSerial.empty() && seen.Serial != WantedSerial)
            continue;
        TQxpadPad pad{seen.Serial, seen.VendorID, seen.ProductID,
                      PadTypeNames.at(PadTypeFromIds(seen.VendorID, seen.ProductID)), std::nullopt};
        collector.FindPadHandle(seen.Serial, true);
        if (!HidEndPoints->empty()) {
            TFirmwareInfo firmware;
            firmware.major = -1;
            cmdGetVersionInfo(firmware);
            if (firmware.major != -1)
                pad.Firmware = FirmwareText(firmware);
        }
        pads.push_back(pad);
    }
    if (StopSignals().Received() != 0)
        return Stopped("list", "nothing was sent to the pad");
    if (JsonOutput())
        std::fputs(PadsJson(pads).c_str(), stdout);
    else
        for (const TQxpadPad &pad : pads)
            std::printf("%s\t%s\t%s\t%s\n", TerminalText(pad.Serial).c_str(),
                        UsbIdsText(pad.VendorID, pad.ProductID).c_str(), pad.Type.c_str(),
                        Known(pad.Firmware).c_str());
    if (!pads.empty())
        return ExitOk;
    // The empty document is already out: only the line on standard error follows.
    SetJsonOutput(false);
    return NoPadFound(collector);
}

int List() {
    TPadCollector collector;
    if (const int end = FindFirstPad(collector, "ls"))
        return end;
    std::vector<TFileDescriptor> files;
    const TPadFailure failure = ListPadFiles(files);
    if (StopSignals().Received() != 0)
        return Stopped("ls", "nothing was listed");
    if (failure)
        return PadFailure("ls", failure);
    if (JsonOutput()) {
        std::fputs(ListJson(files).c_str(), stdout);
        return ExitOk;
    }
    for (const TFileDescriptor &entry : files)
        std::printf("%s\t%d\n", TerminalText(entry.FName).c_str(), entry.Size);
    return ExitOk;
}

// Writes the bytes to Path. "-" is standard output; any other Path is written as a picture file is
// (GfxReplaceFileBytes): an absent or regular file through a synced new file beside it and a rename,
// anything else (a FIFO, a device, /dev/stdout) into itself.
bool WriteWholeFile(const std::string &Path, const std::string &Bytes, std::string &Error) {
    if (Path != "-") {
        const TGfxWriteFailure failure = GfxReplaceFileBytes(
            Path, std::span(reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size()));
        if (failure)
            Error = std::strerror(failure.Error);
        return !failure;
    }
    if (std::fwrite(Bytes.data(), 1, Bytes.size(), stdout) == Bytes.size() && std::fflush(stdout) == 0)
        return true;
    Error = std::strerror(errno);
    return false;
}

// A pad file name is a single name (the pad code would take only the part after a '/') of at most
// the pad's 20 characters: nothing is sent for another.
bool PadNameUsable(const std::string &Name) {
    std::string wrong;
    if (Name.find('/') != std::string::npos)
        wrong = "a pad file name cannot hold '/'";
    else if (Utf8ToUtf16(Name).size() > PadNameMaxChars)
        wrong = "the pad file name is longer than " + std::to_string(PadNameMaxChars) + " characters";
    if (wrong.empty())
        return true;
    std::fprintf(stderr, "qxpad: %s: %s\n", TerminalText(Name).c_str(), wrong.c_str());
    return false;
}

int Get(const std::string &Name, const std::string &Path) {
    if (!PadNameUsable(Name))
        return ExitUsage;
    TPadCollector collector;
    if (const int end = FindFirstPad(collector, "get " + Name))
        return end;
    std::string data;
    TTransferLine line("get " + Name, Name);
    const TPadFailure failure = ReadPadFile(Name, data);
    if (failure && StopSignals().Received() != 0)
        return Stopped("get " + Name, "nothing was written to " + Path);
    if (failure)
        return PadFailure("get " + Name, failure);
    std::string error;
    if (!WriteWholeFile(Path, data, error))
        return ReportFailure("cannot write " + Path + ": " + error, ExitLocalFile);
    line.Done(data.size());
    if (StopSignals().Received() != 0)
        return Stopped("get " + Name, Path + " is written whole (" + std::to_string(data.size()) + " bytes)");
    return ExitOk;
}

int Put(const std::string &Path, const std::string &Name) {
    if (!PadNameUsable(Name))
        return ExitUsage;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(Path, ec)) {
        std::fprintf(stderr, "qxpad: cannot read %s: %s\n", TerminalText(Path).c_str(),
                     ec ? ec.message().c_str() : "not a regular file");
        return ExitLocalFile;
    }
    const auto size = std::filesystem::file_size(Path, ec);
    // The pad counts file sizes in 32 bits.
    if (!ec && size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) {
        std::fprintf(stderr, "qxpad: cannot put %s: too large for the pad\n", TerminalText(Path).c_str());
        return ExitLocalFile;
    }
    std::ifstream in(Path, std::ios::binary);
    std::string bytes(ec ? 0 : size, '\0');
    if (ec || !in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        std::fprintf(stderr, "qxpad: cannot read %s: %s\n", TerminalText(Path).c_str(),
                     ec ? ec.message().c_str() : std::strerror(errno));
        return ExitLocalFile;
    }
    TPadCollector collector;
    if (const int end = FindFirstPad(collector, "put " + Name))
        return end;
    const std::size_t written = bytes.size();
    TTransferLine line("put " + Name, Name);
    TPadFailure failure;
    {
        const THoldStops hold;
        failure = WritePadFile(Name, std::move(bytes));
    }
    if (failure)
        return PadFailure("put " + Name, failure);
    line.Done(written);
    if (StopSignals().Received() != 0)
        return Stopped("put " + Name, Name + " is written whole (" + std::to_string(written) +
                                          " bytes) and the pad is back in mode 1");
    return ExitOk;
}

int Remove(const std::string &Name) {
    if (!PadNameUsable(Name))
        return ExitUsage;
    TPadCollector collector;
    if (const int end = FindFirstPad(collector, "rm " + Name))
        return end;
    TPadFailure failure;
    {
        const THoldStops hold;
        failure = DeletePadFile(Name);
    }
    if (failure)
        return PadFailure("rm " + Name, failure);
    if (StopSignals().Received() != 0)
        return Stopped("rm " + Name, Name + " is deleted and the pad is back in mode 1");
    return ExitOk;
}

// The verb the command line asks for, or nothing.
std::function<int()> VerbOf(const std::vector<std::string> &args) {
    const std::string verb = args.empty() ? std::string() : args[0];
    if (verb == "list" && args.size() == 1)
        return ListPads;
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
    static const std::pair<const char *, const char *> Verbs[] = {{"list", "no arguments"},
                                                                  {"info", "no arguments"},
                                                                  {"ls", "no arguments"},
                                                                  {"doctor", "no arguments"},
                                                                  {"get", "NAME FILE"},
                                                                  {"put", "FILE NAME"},
                                                                  {"rm", "NAME"}};
    if (args.empty())
        return "no command given (see --help)";
    for (const auto &[verb, takes] : Verbs)
        if (args[0] == verb)
            return std::string(verb) + " takes " + takes + " (see --help)";
    return "unknown command \"" + args[0] + "\" (see --help)";
}

} // namespace

int main(int argc, char **argv) {
    StopSignals();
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
    // The doctor's findings are sentences for a person: --json is refused rather than answered in text.
    if (args.size() == 1 && args[0] == "doctor")
        return line.Json
                   ? ReportFailure("doctor has no --json form; run qxpad doctor (see --help)", ExitUsage)
                   : RunQxpadDoctor();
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
    int status = verb();
    if (status == ExitOk && StopSignals().Received() != 0)
        status = Stopped(args[0], "its output is complete");
    AppLogging.ErrorsToStdErr = true;
    FinalizeHidGlobals();
    StopHidRecording();
    SetEventPump(nullptr);
    return status;
}
