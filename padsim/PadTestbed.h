// Presents emulated pads as USB HID devices with one hidraw node per interface, inside a umockdev
// test bed created in this process: libudev, sysfs, uevents and the hidraw nodes that hidapi opens
// are the emulated ones for this process and for children started with the test bed's environment.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "padsim/PadDevice.h"

// How the test bed presents a pad's interfaces at every plug-in (the first one and every return after
// a reset). Like a kernel, it adds the USB device and all its interface records at once; the hid and
// hidraw records of the interfaces then come GapMs apart, in interface order, in reverse, or in an
// order shuffled anew at each plug-in that differs from interface order (drawn from Seed, or from a
// random seed when it is 0).
enum TArrivalOrder { aoInterface, aoReverse, aoShuffle };
struct TPadArrival {
    int GapMs = 0;
    TArrivalOrder Order = aoInterface;
    unsigned Seed = 0;
};

class TPadTestbed {
public:
    using TBusExecutor = std::function<void(std::function<void()> request)>;

    // Creates the test bed; sets UMOCKDEV_DIR in this process's environment. Throws
    // std::runtime_error when umockdev cannot build it.
    TPadTestbed();
    // Unplugs every pad; no pad is called after it returns.
    ~TPadTestbed();
    TPadTestbed(const TPadTestbed &) = delete;
    TPadTestbed &operator=(const TPadTestbed &) = delete;

    // Adds a pad and plugs it in; returns its index for the calls below. The pad must outlive the
    // test bed. The test bed takes over the pad's OnLeaveBus and OnReturnToBus.
    int AddPad(IPadDevice &pad, TPadArrival arrival = {});
    // Where a pad's own requests to leave or return to the bus run; without one, on the pad's
    // thread. umockdev's redirection of /sys and /dev paths is not safe for two threads of one
    // process at once, so a process that also reads sysfs itself (the HID layer in an in-process
    // test) hands the requests to the thread that does so.
    void SetBusExecutor(TBusExecutor executor);
    // "add" or "remove" uevents; plugging a plugged pad or unplugging an unplugged one does nothing.
    void Plug(int pad = 0);
    void Unplug(int pad = 0);
    bool IsPlugged(int pad = 0) const;
    // A "change" uevent for every record of a plugged pad, as udev sends when its rules run again
    // (udevadm trigger); nothing for an unplugged pad.
    void Trigger(int pad = 0);
    // The hidraw nodes of the pad's latest plug-in, one per interface in interface order
    // ("/dev/hidraw0", ...). Every plug-in gets new numbers, as from a kernel.
    std::vector<std::string> DeviceNodes(int pad = 0) const;
    // The order in which the latest plug-in presents (or presented) the interfaces.
    std::vector<int> ArrivalOrder(int pad = 0) const;
    // The sysfs path of the pad's USB device at its latest plug-in ("/sys/devices/...").
    std::string UsbSysPath(int pad = 0) const;
    // The test bed's root directory (the value of UMOCKDEV_DIR).
    std::string RootDir() const;

private:
    struct TImpl;
    std::shared_ptr<TImpl> F;
};
