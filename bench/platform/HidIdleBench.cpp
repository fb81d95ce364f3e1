// What idle claimed endpoints cost: claims the first two HID endpoints that are not "Interface 2",
// gives them a data handler, lets them idle and prints the CPU share and the voluntary context
// switches (each one a wake-up from sleep) per second, of this process and of its parent. Run it
// as `padsim -- bench_hid_idle [SECONDS]`: the parent is then the emulator serving the endpoints.
#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/hid/HidDeviceController.h"

namespace {

struct TProcessCounters {
    double CpuSeconds = 0;
    long long VoluntarySwitches = 0;
};

// CPU time from /proc/PID/stat (all threads), voluntary switches summed over /proc/PID/task/*.
TProcessCounters ReadCounters(pid_t pid) {
    TProcessCounters counters;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields 3..13 come before utime (14) and stime (15).
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        fields >> utime >> stime;
        counters.CpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(base + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                counters.VoluntarySwitches += std::atoll(line.c_str() + 24);
    }
    return counters;
}

void Print(const char *who, const TProcessCounters &before, const TProcessCounters &after, double seconds) {
    std::printf("%-8s CPU %5.2f %%  wake-ups %7.1f /s\n", who,
                100.0 * (after.CpuSeconds - before.CpuSeconds) / seconds,
                static_cast<double>(after.VoluntarySwitches - before.VoluntarySwitches) / seconds);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    THidDeviceController controller;
    controller.SetOnDeviceChange([] {});
    int claimed = 0;
    for (THidDevice *device : controller.Devices())
        if (claimed < 2 && device->ProductName() != "Interface 2" && device->CheckOut())
            ++claimed;
    controller.SetOnDeviceData([](THidDevice &, std::uint8_t, std::span<const std::uint8_t>) {});
    std::printf("claimed endpoints: %d, idle for %d s\n", claimed, seconds);

    // A second to settle, then the measured idle time.
    TProcessCounters selfBefore, parentBefore;
    std::chrono::steady_clock::time_point start;
    QTimer::singleShot(1000, [&] {
        selfBefore = ReadCounters(getpid());
        parentBefore = ReadCounters(getppid());
        start = std::chrono::steady_clock::now();
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Print("client", selfBefore, ReadCounters(getpid()), elapsed);
    Print("parent", parentBefore, ReadCounters(getppid()), elapsed);
    return claimed == 2 ? 0 : 1;
}
