/*
 * Keeps the list of device objects in step with the hidraw nodes udev knows. Monitor events are
 * queued by OnMonitorReadable and worked off by Dispatch one at a time, each followed by a Scan
 * that compares a fresh enumeration with FDevices, vanishes what is gone, adds and sorts what is
 * new, and runs the arrival, removal and change handlers. Devices that are unplugged, checked in
 * and reported removed are dropped by Sweep, at the end of Dispatch or on a posted sweep.
 * FDispatching and FDestroying keep handlers that call back in from working on the list while it
 * is being walked.
 */
#include "platform/hid/HidDeviceController.h"

#include "platform/hid/HidrawNodes.h"

#include <fcntl.h>
#include <hidapi.h>
#include <libudev.h>

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>

// A node as ListHidrawNodes gives it, under a name the header can declare without seeing
// HidrawNodes.h.
struct THidDeviceController::TFound : THidrawNode {};

namespace {

// Null from libudev becomes an empty text, so an event's fields can be compared and stored.
std::string Text(const char *value) {
    return value ? value : "";
}

} // namespace

THidDeviceController::THidDeviceController(QObject *parent) : QObject(parent) {
    hid_init();
    FUdev = udev_new();
    if (FUdev) {
        // The monitor receives before enumerating, so a node that appears in between still sends
        // an event, which the posted scan then handles.
        OpenMonitor();
        for (auto &found : Enumerate())
            FDevices.push_back(MakeDevice(found));
    }
    // Queued, so handlers set after construction still get the first scan; notifyAlways makes that
    // scan run the change handler even when nothing changed.
    QMetaObject::invokeMethod(
        this, [this] { Dispatch(true); }, Qt::QueuedConnection);
}

THidDeviceController::~THidDeviceController() {
    // Set first: Dispatch, Sweep and ScheduleSweep, reached from unplug handlers below, then
    // return without touching FDevices while it is being walked.
    FDestroying = true;
    FNotifier.reset();
    // Handlers may check devices in while this runs; the list itself stays as it is.
    for (std::size_t i = 0; i < FDevices.size(); ++i)
        if (FDevices[i]->IsPluggedIn())
            FDevices[i]->Unplugged();
    // Drops only the controller's references; a device held elsewhere keeps living, and its
    // FController becomes null once the QObject base is gone.
    FDevices.clear();
    if (FMonitor)
        udev_monitor_unref(FMonitor);
    if (FUdev)
        udev_unref(FUdev);
}

std::shared_ptr<THidDevice> THidDeviceController::MakeDevice(const TFound &found) {
    auto device = std::make_shared<THidDevice>(THidDevice::TKey(), this, found.SysPath, found.DevicePath,
                                               THidAttributes{found.VendorID, found.ProductID},
                                               found.ProductName, found.SerialNumber);
    // The USB placement is set here rather than in the constructor; Scan's sorting and
    // InterfaceNames use it.
    device->FUsbPath = found.UsbPath;
    device->FInterfaceNumber = found.InterfaceNumber;
    device->FUsbHidInterfaces = found.UsbHidInterfaces;
    return device;
}

void THidDeviceController::OpenMonitor() {
    FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
    if (!FMonitor)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(FMonitor) < 0) {
        udev_monitor_unref(FMonitor);
        FMonitor = nullptr;
        return;
    }
    const int fd = udev_monitor_get_fd(FMonitor);
    // Non-blocking, so the receive loop in OnMonitorReadable ends once the socket is drained
    // instead of waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    FNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { OnMonitorReadable(); });
}

std::vector<THidDeviceController::TFound> THidDeviceController::Enumerate() const {
    std::vector<TFound> result;
    if (!FUdev)
        return result;
    for (THidrawNode &node : ListHidrawNodes(FUdev))
        result.push_back(TFound{std::move(node)});
    return result;
}

void THidDeviceController::OnMonitorReadable() {
    // Every queued event is taken before dispatching; only the action and the sys path are kept.
    while (udev_device *device = udev_monitor_receive_device(FMonitor)) {
        FEvents.push_back({Text(udev_device_get_action(device)), Text(udev_device_get_syspath(device))});
        udev_device_unref(device);
    }
    Dispatch(false);
}

void THidDeviceController::SetOnDeviceChange(TNotifyEvent handler) {
    FOnDeviceChange = std::move(handler);
    // Forces a scan with no pending event; inside a running dispatch this only queues, and the
    // outer loop scans.
    FScanPending = true;
    Dispatch(false);
}

void THidDeviceController::SetOnDeviceData(THidDevice::TDataEvent handler) {
    FOnDeviceData = std::move(handler);
    for (const auto &device : FDevices)
        device->SetOnData(FOnDeviceData);
}

void THidDeviceController::CheckIn(THidDevice *device) {
    if (device)
        device->CheckIn();
}

std::size_t THidDeviceController::OfferFailedClaimsAgain() {
    // Every failed, unclaimed, plugged-in device qualifies; a scan is only asked for when at least
    // one was marked.
    const std::size_t count = MarkFailedClaims([](const THidDevice &) { return true; });
    if (count > 0) {
        FScanPending = true;
        Dispatch(false);
    }
    return count;
}

std::size_t THidDeviceController::MarkFailedClaims(const std::function<bool(const THidDevice &)> &Which) {
    std::size_t count = 0;
    for (const auto &device : FDevices)
        if (device->IsPluggedIn() && !device->IsCheckedOut() && device->ClaimFailed() && Which(*device)) {
            // Cleared, so the next scan's arrival pass reports the device again.
            device->FArrivalReported = false;
            ++count;
        }
    return count;
}

std::vector<THidDevice *> THidDeviceController::Devices() const {
    std::vector<THidDevice *> result;
    for (const auto &device : FDevices)
        if (device->IsPluggedIn())
            result.push_back(device.get());
    return result;
}

void THidDeviceController::Dispatch(bool notifyAlways) {
    if (notifyAlways) {
        FScanPending = true;
        FNotifyPending = true;
    }
    if (FDispatching || FDestroying)
        return;
    FDispatching = true;
    // One event per turn, each followed by a scan; with no event left, one more scan clears
    // FScanPending. Two queued events plus a pending scan make three scans. Events queued by
    // handlers meanwhile join the loop.
    while (!FEvents.empty() || FScanPending) {
        bool changed = false;
        if (!FEvents.empty()) {
            const TEvent event = std::move(FEvents.front());
            FEvents.pop_front();
            if (event.Action == "remove") {
                // Kept in FRemoved, so scans do not take the path back in while sysfs still lists
                // it.
                FRemoved.insert(event.SysPath);
                for (std::size_t i = 0; i < FDevices.size(); ++i)
                    if (FDevices[i]->IsPluggedIn() && FDevices[i]->FSysPath == event.SysPath) {
                        Vanish(*FDevices[i]);
                        changed = true;
                    }
            } else {
                if (event.Action == "add")
                    FRemoved.erase(event.SysPath);
                // Any other action (not only "add") offers a failed claim at that path once more.
                MarkFailedClaims([&](const THidDevice &device) { return device.FSysPath == event.SysPath; });
            }
        } else {
            FScanPending = false;
        }
        // Taken once, so only the first scan after Dispatch(true) forces the change handler.
        const bool notify = FNotifyPending;
        FNotifyPending = false;
        Scan(changed, notify);
    }
    FDispatching = false;
    // Runs after FDispatching is cleared, since Sweep does nothing during a dispatch.
    Sweep();
}

bool THidDeviceController::Scan(bool changed, bool notifyAlways) {
    const std::vector<TFound> present = Enumerate();
    const auto isPresent = [&](const std::string &sysPath) {
        return std::any_of(present.begin(), present.end(),
                           [&](const TFound &found) { return found.SysPath == sysPath; });
    };
    // A removed path that is gone from sysfs is done with; a device that comes back under it later
    // is new.
    std::erase_if(FRemoved, [&](const std::string &sysPath) { return !isPresent(sysPath); });
    for (std::size_t i = 0; i < FDevices.size(); ++i) {
        THidDevice &device = *FDevices[i];
        if (!device.IsPluggedIn())
            continue;
        // Absent from sysfs or under a pending remove: gone, even without its own event.
        if (!isPresent(device.FSysPath) || FRemoved.count(device.FSysPath)) {
            Vanish(device);
            changed = true;
        }
    }
    bool added = false;
    for (const auto &found : present) {
        if (FRemoved.count(found.SysPath))
            continue;
        // Only plugged-in objects count, so a device back at a path whose old object is not yet
        // swept gets a new object.
        const bool known = std::any_of(FDevices.begin(), FDevices.end(), [&](const auto &device) {
            return device->IsPluggedIn() && device->FSysPath == found.SysPath;
        });
        if (known)
            continue;
        FDevices.push_back(MakeDevice(found));
        FDevices.back()->SetOnData(FOnDeviceData);
        added = true;
    }
    if (added) {
        changed = true;
        // Stable, so devices that compare equal keep their order; the list is only re-sorted when
        // something was added.
        std::stable_sort(FDevices.begin(), FDevices.end(), [](const auto &a, const auto &b) {
            return HidrawListedBefore(a->FUsbPath, a->FInterfaceNumber, a->FSysPath, b->FUsbPath,
                                      b->FInterfaceNumber, b->FSysPath);
        });
    }
    if (FOnArrival) {
        // A snapshot: the handlers may change what the controller holds.
        std::vector<std::shared_ptr<THidDevice>> arrived;
        for (const auto &device : FDevices)
            if (device->IsPluggedIn() && !device->FArrivalReported)
                arrived.push_back(device);
        for (const auto &device : arrived) {
            // Checked again because an earlier handler of this pass may have changed it.
            if (!device->IsPluggedIn() || device->FArrivalReported)
                continue;
            device->FArrivalReported = true;
            changed = true;
            // A copy, so a handler that replaces itself does not destroy the function it is
            // running in.
            const TDeviceEvent handler = FOnArrival;
            handler(*device);
        }
    }
    if ((changed || notifyAlways) && FOnDeviceChange) {
        const TNotifyEvent handler = FOnDeviceChange;
        handler();
    }
    return changed;
}

void THidDeviceController::Vanish(THidDevice &device) {
    // Unplugged first, so the removal handler sees the device as gone and its reader stopped;
    // FRemovalReported makes it eligible for Sweep.
    device.Unplugged();
    device.FRemovalReported = true;
    if (FOnRemoval) {
        const TDeviceEvent handler = FOnRemoval;
        handler(device);
    }
}

void THidDeviceController::Sweep() {
    FSweepPosted = false;
    if (FDispatching || FDestroying)
        return;
    std::erase_if(FDevices, [](const auto &device) {
        // A device still checked out stays until CheckIn, which then asks for a sweep.
        return !device->IsPluggedIn() && !device->IsCheckedOut() && device->FRemovalReported;
    });
}

void THidDeviceController::ScheduleSweep() {
    // At most one sweep posted at a time; during a dispatch the sweep at its end does the work.
    if (FDispatching || FDestroying || FSweepPosted)
        return;
    FSweepPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { Sweep(); }, Qt::QueuedConnection);
}
