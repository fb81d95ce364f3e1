// Output reports per second and interface that a host gets through padsim --usb-timing: hosts that
// write as fast as they can on 1, 2 and 3 interfaces at once, and a host that paces itself to one
// report every 2 ms. Started on its own, the program runs itself under padsim.
//
//   bench_padsim_link [SECONDS] [--untimed]   (default 3 seconds per case; --untimed: without
//                                             --usb-timing, the emulation's own speed)
#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DataInterfaces = 3;

// A transfer-RAM chunk as the upload sends it: report id 0, code 25, offset, 58 bytes.
std::vector<unsigned char> ChunkReport(unsigned offset) {
    std::vector<unsigned char> r(65, 0);
    r[1] = 25;
    r[3] = static_cast<unsigned char>(offset);
    r[4] = static_cast<unsigned char>(offset >> 8);
    r[5] = 58;
    for (int i = 0; i < 58; ++i)
        r[7 + i] = static_cast<unsigned char>(offset + i);
    return r;
}

// The pad's data interfaces in interface order.
std::vector<std::string> DataPaths() {
    std::vector<std::pair<int, std::string>> found;
    hid_device_info *list = hid_enumerate(0, 0);
    for (auto *info = list; info; info = info->next)
        if (info->interface_number >= 0 && info->interface_number < DataInterfaces)
            found.emplace_back(info->interface_number, info->path);
    hid_free_enumeration(list);
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto &f : found)
        paths.push_back(f.second);
    return paths;
}

// Each host thread writes on its own interface until the time is up; Pace 0 means as fast as it
// can, otherwise one report per Pace on the host's own clock.
std::vector<double> Run(const std::vector<std::string> &paths, std::size_t interfaces, double seconds,
                        std::chrono::microseconds pace) {
    std::vector<hid_device *> devices;
    for (std::size_t i = 0; i < interfaces; ++i)
        devices.push_back(hid_open_path(paths[i].c_str()));
    std::vector<long> counts(interfaces, 0);
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> hosts;
    for (std::size_t i = 0; i < interfaces; ++i)
        hosts.emplace_back([&, i] {
            if (!devices[i]) {
                failed = true;
                return;
            }
            auto next = start;
            for (unsigned offset = 0; std::chrono::steady_clock::now() < end; offset = (offset + 58) % 4060) {
                if (pace.count() > 0) {
                    next += pace;
                    std::this_thread::sleep_until(next);
                }
                const auto report = ChunkReport(offset);
                if (hid_write(devices[i], report.data(), report.size()) != 65) {
                    failed = true;
                    return;
                }
                ++counts[i];
            }
        });
    for (auto &h : hosts)
        h.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto *d : devices)
        if (d)
            hid_close(d);
    if (failed) {
        std::fprintf(stderr, "bench_padsim_link: a write failed\n");
        std::exit(1);
    }
    std::vector<double> rates;
    for (const long c : counts)
        rates.push_back(static_cast<double>(c) / elapsed);
    return rates;
}

void Print(const char *what, const std::vector<double> &rates) {
    double sum = 0;
    std::printf("%-36s", what);
    for (const double r : rates) {
        std::printf(" %8.1f", r);
        sum += r;
    }
    std::printf("   (mean %.1f reports/s per interface)\n", sum / static_cast<double>(rates.size()));
}

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const bool timed = !(argc > 2 && std::string(argv[2]) == "--untimed");
    if (!(seconds > 0) || argc > 3 || (argc > 2 && timed)) {
        std::fprintf(stderr, "usage: bench_padsim_link [SECONDS] [--untimed]\n");
        return 2;
    }
    if (!std::getenv("UMOCKDEV_DIR")) {
        const std::string self = "/proc/self/exe";
        std::string exe(4096, '\0');
        const auto n = readlink(self.c_str(), exe.data(), exe.size() - 1);
        exe.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::string secondsText = std::to_string(seconds);
        if (timed)
            execl(QX_PADSIM_PROGRAM, "padsim", "--usb-timing", "--endpoints", "3", "--", exe.c_str(),
                  secondsText.c_str(), static_cast<char *>(nullptr));
        else
            execl(QX_PADSIM_PROGRAM, "padsim", "--endpoints", "3", "--", exe.c_str(), secondsText.c_str(),
                  "--untimed", static_cast<char *>(nullptr));
        std::perror("bench_padsim_link: cannot run padsim");
        return 1;
    }
    if (hid_init() != 0)
        return 1;
    const auto paths = DataPaths();
    if (paths.size() < DataInterfaces) {
        std::fprintf(stderr, "bench_padsim_link: the pad shows %zu data interfaces, not %d\n", paths.size(),
                     DataInterfaces);
        return 1;
    }
    std::printf("padsim%s, output reports per second on each interface, %.1f s per case\n",
                timed ? " --usb-timing" : "", seconds);
    for (std::size_t n = 1; n <= DataInterfaces; ++n) {
        const std::string what =
            "as fast as it can, " + std::to_string(n) + " interface" + (n > 1 ? "s" : "") + ":";
        Print(what.c_str(), Run(paths, n, seconds, std::chrono::microseconds(0)));
    }
    Print("one report per 2 ms, 1 interface:", Run(paths, 1, seconds, std::chrono::microseconds(2000)));
    hid_exit();
    return 0;
}
