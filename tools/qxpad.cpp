// qxpad: looks at the attached Velisto pad through the product's own pad code. "qxpad info" finds
// the first supported pad and prints its identity, firmware, minimal brightness and current mode.
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "pad/HidGlobals.h"
#include "pad/Hidutilitys.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDeviceController.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitNoPad = 1;
constexpr int ExitUsage = 2;

class TCorePump final : public TEventPump {
public:
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    bool Terminating() const override { return FTerminating; }
    void RequestTerminate() override { FTerminating = true; }

private:
    bool FTerminating = false;
};

bool SameText(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Collects the endpoints of the first supported pad the controller reports, in its order (a pad's
// interfaces in ascending number, so endpoint 0 carries the commands): every device of the product
// table but "Interface 2", as long as it belongs to the same USB device as the first one.
void CollectFirstPad(THidDeviceController &Controller) {
    Controller.SetOnArrival([](THidDevice &device) {
        if (SameText(device.ProductName(), ExcludedInterfaceName))
            return;
        const THidAttributes &ids = device.Attributes();
        if (PadTypeFromIds(ids.VendorID, ids.ProductID) == ptUnknown)
            return;
        if (!HidEndPoints->empty()) {
            const THidDevice &first = *HidEndPoints->front();
            if (first.Attributes().VendorID != ids.VendorID ||
                first.Attributes().ProductID != ids.ProductID ||
                first.SerialNumber() != device.SerialNumber())
                return;
        }
        if (!device.CheckOut())
            return;
        HidEndPoints->push_back(&device);
        device.SetOnUnplug([](THidDevice &gone) {
            if (HidEndPoints)
                std::erase(*HidEndPoints, &gone);
            gone.CheckIn();
        });
    });
    Controller.SetOnDeviceChange([] {});
}

std::string Known(bool known, const std::string &text) {
    return known ? text : std::string("unknown");
}

int Info() {
    THidDeviceController controller;
    CollectFirstPad(controller);
    if (HidEndPoints->empty()) {
        std::fprintf(stderr, "qxpad: no supported pad found\n");
        return ExitNoPad;
    }
    // What the pad reports is read first, so that the lines below come out together.
    const std::string name = GetPadName();
    const std::string serial = GetPadSerial();
    const std::size_t endpoints = HidEndPoints->size();
    TFirmwareInfo firmware;
    firmware.major = -1;
    cmdGetVersionInfo(firmware);
    std::uint8_t minBrightness = 0;
    const bool minKnown = cmdMinimalBrightness(minBrightness) == 0;
    const std::uint8_t mode = CmdGetPadState(12);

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

void PrintUsage(std::FILE *to) {
    std::fprintf(to, "Usage: qxpad info\n"
                     "Looks at the first attached Velisto pad that the product supports.\n"
                     "  info        print the pad's type, serial number, endpoint count, firmware version,\n"
                     "              minimal brightness and current mode\n"
                     "  -h, --help  show this text and exit\n"
                     "Exit status: 0 done, 1 no supported pad, 2 wrong command line.\n");
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        PrintUsage(stdout);
        return ExitOk;
    }
    if (args.size() != 1 || args[0] != "info") {
        std::fprintf(stderr, "qxpad: %s\n", args.empty() ? "no command given" : "unknown command line");
        PrintUsage(stderr);
        return ExitUsage;
    }
    int qtArgc = 1;
    char name[] = "qxpad";
    char *qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    TCorePump pump;
    SetEventPump(&pump);
    InitHidGlobals();
    const int status = Info();
    FinalizeHidGlobals();
    SetEventPump(nullptr);
    return status;
}
