// A small hidapi client for the padsim tests: reads COUNT input reports from the pad's interface
// INTERFACE and prints each as one line of hex, then exits 0; exits 1 when they do not all come
// within 20 seconds or the interface cannot be opened.
//
//   padsim_read_input INTERFACE COUNT
#include <hidapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    const int wanted = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    if (hid_init() != 0)
        return 1;
    std::string path;
    hid_device_info *list = hid_enumerate(0, 0);
    for (auto *info = list; info; info = info->next)
        if (info->interface_number == wanted)
            path = info->path;
    hid_free_enumeration(list);
    hid_device *device = path.empty() ? nullptr : hid_open_path(path.c_str());
    if (!device || hid_set_nonblocking(device, 1) != 0)
        return 1;
    // Non-blocking reads: the emulated node announces nothing to poll().
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int got = 0;
    while (got < count && std::chrono::steady_clock::now() < deadline) {
        unsigned char report[64];
        const int n = hid_read(device, report, sizeof report);
        if (n < 0)
            break;
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        for (int i = 0; i < n; ++i)
            std::printf("%02x", report[i]);
        std::printf("\n");
        std::fflush(stdout);
        ++got;
    }
    hid_close(device);
    hid_exit();
    return got == count ? 0 : 1;
}
