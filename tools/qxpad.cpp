// qxpad: looks at the attached Velisto pad through the product's own pad code. "qxpad info" finds
// the first supported pad and prints its identity, firmware, minimal brightness and current mode;
// "ls", "get", "put" and "rm" list, copy and delete the files of its file system, byte for byte.
#include "QxpadAccess.h"
#include "QxpadDoctor.h"
#include "core/PadTransaction.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "pad/HidGlobals.h"
#include "pad/Hidutilitys.h"
#include "pad/PadEndpoints.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDeviceController.h"

#include <QCoreApplication>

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
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitNoPad = 1;
constexpr int ExitUsage = 2;
constexpr int ExitLocalFile = 3;
constexpr int ExitPadFailed = 5;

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

// Collects the endpoints of the first supported pad the controller reports, in its order (a pad's
// interfaces in ascending number, so endpoint 0 carries the commands): every device of the product
// table but "Interface 2", as long as it is an endpoint of the same pad as the first one. A node
// that cannot be claimed is named on standard error while SayFailedClaims holds.
void CollectFirstPad(THidDeviceController &Controller, const std::shared_ptr<bool> &SayFailedClaims) {
    Controller.SetOnArrival([SayFailedClaims](THidDevice &device) {
        if (SameText(device.ProductName(), ExcludedInterfaceName))
            return;
        const THidAttributes &ids = device.Attributes();
        if (PadTypeFromIds(ids.VendorID, ids.ProductID) == ptUnknown)
            return;
        if (!HidEndPoints->empty() && !EndpointsOfSamePad(*HidEndPoints->front(), device))
            return;
        if (!device.CheckOut()) {
            if (*SayFailedClaims)
                PrintClaimFailure(device);
            return;
        }
        AddPadEndpoint(device);
        device.SetOnUnplug([](THidDevice &gone) {
            RemovePadEndpoint(gone);
            gone.CheckIn();
        });
    });
    Controller.SetOnDeviceChange([] {});
}

// Collects the first supported pad; false (with the line on standard error) when there is none.
bool FindFirstPad(THidDeviceController &Controller) {
    const auto sayFailedClaims = std::make_shared<bool>(false);
    CollectFirstPad(Controller, sayFailedClaims);
    // A node can be listed a moment before it may be opened: a failed claim is tried once more, and
    // named when it fails again.
    *sayFailedClaims = true;
    if (HidEndPoints->empty())
        Controller.OfferFailedClaimsAgain();
    if (!HidEndPoints->empty())
        return true;
    std::fprintf(stderr, "qxpad: no supported pad found\n");
    return false;
}

std::string Known(bool known, const std::string &text) {
    return known ? text : std::string("unknown");
}

int Info() {
    THidDeviceController controller;
    if (!FindFirstPad(controller))
        return ExitNoPad;
    // What the pad reports is read first, so that the lines below come out together. A refusal
    // the pad answers makes its line "unknown"; a query lost in the channel ends the verb, and
    // the queries after it are not sent.
    const std::string name = GetPadName();
    const std::string serial = GetPadSerial();
    const std::size_t endpoints = HidEndPoints->size();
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

    const bool versionKnown = firmware.major != -1;
    std::string version = std::to_string(firmware.major) + "." + std::to_string(firmware.minor) + "." +
                          std::to_string(firmware.patch) + "." + std::to_string(firmware.revision);
    if (!firmware.manufacture.empty())
        version += " (" + firmware.manufacture + ")";
    std::printf("Type: %s\n", name.c_str());
    std::printf("Serial: %s\n", serial.c_str());
    std::printf("Endpoints: %zu\n", endpoints);
    std::printf("Firmware: %s\n", Known(versionKnown, version).c_str());
    std::printf("Minimal brightness: %s\n", Known(minKnown, std::to_string(minBrightness)).c_str());
    std::printf("Mode: %s\n", Known(mode != PadChannelFailure, std::to_string(mode)).c_str());
    return ExitOk;
}

// Says on standard error what failed in one line: "qxpad: rm NAME: [33]RETVAL_DELETE_FAILED". What
// is the verb's own description; the file mode's steps name themselves.
int PadFailure(const std::string &What, const TPadFailure &Failure) {
    const std::string what = Failure.Step == pstFileMode   ? std::string("switching to mode 7")
                             : Failure.Step == pstModeBack ? std::string("switching back to mode 1")
                                                           : What;
    std::fprintf(stderr, "qxpad: %s: %s\n", what.c_str(), PadFailureText(Failure).c_str());
    return ExitPadFailed;
}

int List() {
    THidDeviceController controller;
    if (!FindFirstPad(controller))
        return ExitNoPad;
    std::vector<TFileDescriptor> files;
    if (const TPadFailure failure = ListPadFiles(files))
        return PadFailure("ls", failure);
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
    THidDeviceController controller;
    if (!FindFirstPad(controller))
        return ExitNoPad;
    std::string data;
    if (const TPadFailure failure = ReadPadFile(Name, data))
        return PadFailure("get " + Name, failure);
    std::string error;
    if (!WriteWholeFile(Path, data, error)) {
        std::fprintf(stderr, "qxpad: cannot write %s: %s\n", Path.c_str(), error.c_str());
        return ExitLocalFile;
    }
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
    THidDeviceController controller;
    if (!FindFirstPad(controller))
        return ExitNoPad;
    if (const TPadFailure failure = WritePadFile(Name, std::move(bytes)))
        return PadFailure("put " + Name, failure);
    return ExitOk;
}

int Remove(const std::string &Name) {
    if (!PadNameUsable(Name))
        return ExitUsage;
    THidDeviceController controller;
    if (!FindFirstPad(controller))
        return ExitNoPad;
    if (const TPadFailure failure = DeletePadFile(Name))
        return PadFailure("rm " + Name, failure);
    return ExitOk;
}

void PrintUsage(std::FILE *to) {
    std::fprintf(to,
                 "Usage: qxpad info | ls | get NAME FILE | put FILE NAME | rm NAME | doctor\n"
                 "Works on the first attached Velisto pad that the product supports.\n"
                 "  info           print the pad's type, serial number, endpoint count, firmware version,\n"
                 "                 minimal brightness and current mode\n"
                 "  ls             list the pad's files: name and size in bytes, one file per line\n"
                 "  get NAME FILE  copy the pad file NAME to FILE (- for standard output), byte for byte\n"
                 "  put FILE NAME  copy FILE to the pad file NAME (at most 20 characters), byte for byte\n"
                 "  rm NAME        delete the pad file NAME\n"
                 "  doctor         say why no pad can be used: its nodes and this user's access,\n"
                 "                 the udev rule, the seat, the lock; exit 0 when a pad can be used\n"
                 "  -h, --help     show this text and exit\n"
                 "Exit status: 0 done, 1 no supported pad, 2 wrong command line, 3 a local file cannot be\n"
                 "read or written, 5 the pad refused or failed (one line on standard error says why).\n");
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

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        PrintUsage(stdout);
        return ExitOk;
    }
    if (args.size() == 1 && args[0] == "doctor")
        return RunQxpadDoctor();
    const std::function<int()> verb = VerbOf(args);
    if (!verb) {
        std::fprintf(stderr, "qxpad: %s\n", args.empty() ? "no command given" : "unknown command line");
        PrintUsage(stderr);
        return ExitUsage;
    }
    // QXpicLoader and qxpad never work on the pad at the same time.
    const std::unique_ptr<TSingleInstanceLock> lock = TakePadLock();
    if (!lock)
        return ExitNoPad;
    int qtArgc = 1;
    char name[] = "qxpad";
    char *qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    TCorePump pump;
    SetEventPump(&pump);
    InitHidGlobals();
    // Every verb says what failed in one line of its own.
    AppLogging.ErrorsToStdErr = false;
    const int status = verb();
    AppLogging.ErrorsToStdErr = true;
    FinalizeHidGlobals();
    SetEventPump(nullptr);
    return status;
}
