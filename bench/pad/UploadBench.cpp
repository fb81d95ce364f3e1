// Payload bytes per second of the upload (HidCollectionWriteImgStream) of a 600 KB file through
// padsim --usb-timing over 1, 2 and 3 endpoints, against the link's capacity: 58 data bytes per
// report, 1000 reports per second per endpoint. Started on its own, the program runs itself under
// padsim.
//
//   bench_pad_upload [RUNS]   (default 1 run per endpoint count; the best run is shown)
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "pad/HidGlobals.h"
#include "pad/HidWritter.h"
#include "pad/Hidutilitys.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDeviceController.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Measures the pad upload's payload rate over 1, 2 and 3 endpoints. When UMOCKDEV_DIR is unset,
// main starts the program again under padsim. Inside padsim, RunInsidePadsim pumps Qt events,
// collects the pad's endpoints and switches the pad to mode 7. It then runs Upload RUNS times for
// each endpoint count and prints the best rates. Upload hooks a TBlockTimes into the global
// progress view to time the blocks, and takes the whole rate from the clock around the call.
constexpr int MaxEndpoints = 3;
constexpr std::size_t UploadSize = 600 * 1024;
// At 58 bytes per report and 1000 reports per second, one endpoint carries 58000 B/s and 3
// endpoints carry 174000 B/s. The 614400-byte upload therefore takes at least about 10.6 s on one
// endpoint.
constexpr double CapacityPerEndpoint = 58.0 * 1000.0;

class TCorePump final : public TEventPump {
public:
    // Lets Qt deliver device events whenever the HID code waits on the pump; the benchmark never
    // asks to stop.
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    bool Terminating() const override { return false; }
    void RequestTerminate() override {}
};

// The progress bar moves once per committed block: when the first and the last block were done.
class TBlockTimes final : public TLogProgressView {
public:
    void SetMaximum(int) override {}
    // The first positive position and its time mark the first committed block, and each later
    // position overwrites the last one. Transfer therefore leaves out the first block and the work
    // before it and after the last block.
    void SetPosition(int Position) override {
        if (Position <= 0)
            return;
        if (FFirstBytes == 0) {
            FFirstBytes = Position;
            FFirst = TClock::now();
        }
        FLastBytes = Position;
        FLast = TClock::now();
    }
    int Position() const override { return FLastBytes; }

    int FFirstBytes = 0;
    int FLastBytes = 0;
    TClock::time_point FFirst;
    TClock::time_point FLast;
};

struct TResult {
    double Whole = 0;    // bytes per second from the open to the close
    double Transfer = 0; // bytes per second from the first block's commit to the last one's
};

TResult Upload(const std::string &data) {
    TBlockTimes times;
    // times lives on this stack, so the global must be cleared again before returning.
    AppLogging.LogProgBar = &times;
    const auto start = TClock::now();
    const auto result = HidCollectionWriteImgStream(std::make_unique<std::stringstream>(data), "Bench.img");
    const auto end = TClock::now();
    AppLogging.LogProgBar = nullptr;
    // A successful upload returns the number of bytes written; any other result ends the program
    // with the pad's last error text.
    if (result != static_cast<std::int32_t>(data.size())) {
        std::fprintf(stderr, "bench_pad_upload: the upload failed (%d): %s\n", result,
                     SharedPadState.LastErrorText.c_str());
        std::exit(1);
    }
    TResult r;
    r.Whole = static_cast<double>(data.size()) / std::chrono::duration<double>(end - start).count();
    r.Transfer = static_cast<double>(times.FLastBytes - times.FFirstBytes) /
                 std::chrono::duration<double>(times.FLast - times.FFirst).count();
    return r;
}

int RunInsidePadsim(int runs) {
    int argc = 1;
    char name[] = "bench_pad_upload";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TCorePump pump;
    SetEventPump(&pump);
    InitHidGlobals();
    std::vector<THidDevice *> endpoints;
    {
        // The controller sits in its own block so that it is destroyed before FinalizeHidGlobals.
        THidDeviceController controller;
        controller.SetOnArrival([&](THidDevice &device) {
            if (device.ProductName() != ExcludedInterfaceName && device.CheckOut())
                endpoints.push_back(&device);
        });
        controller.SetOnDeviceChange([] {});
        // Checked right after the callbacks are set, so only endpoints reported during these calls
        // are counted.
        if (endpoints.size() < MaxEndpoints) {
            std::fprintf(stderr, "bench_pad_upload: the pad shows %zu endpoints, not %d\n", endpoints.size(),
                         MaxEndpoints);
            return 1;
        }
        const auto useEndpoints = [&](std::size_t Count) {
            ClearPadEndpoints();
            for (std::size_t i = 0; i < Count; ++i)
                AddPadEndpoint(*endpoints[i]);
        };
        useEndpoints(endpoints.size());
        // The mode change is sent over all endpoints before any timing, and mode 1 is restored the
        // same way at the end.
        if (CmdPadChangeMode(7, 0, true) != 0) {
            std::fprintf(stderr, "bench_pad_upload: the pad does not switch to mode 7\n");
            return 1;
        }
        std::string data(UploadSize, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 2654435761u >> 13);
        std::printf("upload of %zu bytes through padsim --usb-timing, best of %d run%s\n", UploadSize, runs,
                    runs > 1 ? "s" : "");
        std::printf("%-10s %14s %14s %14s %10s\n", "endpoints", "capacity B/s", "upload B/s", "blocks B/s",
                    "of cap.");
        for (int n = 1; n <= MaxEndpoints; ++n) {
            useEndpoints(static_cast<std::size_t>(n));
            TResult best;
            for (int run = 0; run < runs; ++run) {
                const TResult r = Upload(data);
                // Each rate keeps its own best, so Whole and Transfer may come from different
                // runs.
                best.Whole = std::max(best.Whole, r.Whole);
                best.Transfer = std::max(best.Transfer, r.Transfer);
            }
            const double capacity = CapacityPerEndpoint * n;
            // The last column is Whole against capacity; for example, 40000 B/s on one endpoint
            // gives 40000 / 58000 = 69.0%.
            std::printf("%-10d %14.0f %14.0f %14.0f %9.1f%%\n", n, capacity, best.Whole, best.Transfer,
                        100.0 * best.Whole / capacity);
        }
        useEndpoints(endpoints.size());
        CmdPadChangeMode(1, 0, true);
        ClearPadEndpoints();
    }
    FinalizeHidGlobals();
    SetEventPump(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
    // A RUNS value that atoi cannot read becomes 0 and ends the program here with the usage text.
    if (runs < 1 || argc > 2) {
        std::fprintf(stderr, "usage: bench_pad_upload [RUNS]\n");
        return 2;
    }
    if (!std::getenv("UMOCKDEV_DIR")) {
        std::string exe(4096, '\0');
        // readlink does not end the path with a null byte, so the string is cut to the length it
        // returns, or to empty on failure.
        const auto n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
        exe.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::string runsText = std::to_string(runs);
        // execl returns only when padsim cannot be started; otherwise this process becomes padsim,
        // which runs the program again with the same RUNS.
        execl(QX_PADSIM_PROGRAM, "padsim", "--usb-timing", "--endpoints", "3", "--", exe.c_str(),
              runsText.c_str(), static_cast<char *>(nullptr));
        std::perror("bench_pad_upload: cannot run padsim");
        return 1;
    }
    return RunInsidePadsim(runs);
}
