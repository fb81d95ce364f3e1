// Finds the system's HID devices (hidraw nodes) through libudev, follows arrivals and removals
// through a udev monitor watched on the thread that creates the controller, and holds the device
// objects (shared with whoever holds a reference, see HidDevice.h). Every event is delivered on
// that thread. A device is known by its sysfs path only: a device that comes back (with new or
// the same paths and node numbers) is a new device object.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/hid/HidDevice.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

class THidDeviceController : public QObject {
public:
    using TDeviceEvent = std::function<void(THidDevice &device)>;
    using TNotifyEvent = std::function<void()>;

    // Enumerates the present devices (without reporting them yet) and posts itself one more scan
    // that ends with the device-change event. Without udev the controller knows no devices.
    explicit THidDeviceController(QObject *parent = nullptr);
    // Marks every device as unplugged (stopping its reader) and runs the unplug handler of each
    // claimed one, then lets go of every device: a device another thread still holds lives on
    // without the controller.
    ~THidDeviceController() override;

    // Arrival is reported once for each device, at the first scan that has an arrival handler, the
    // devices of one scan ordered by USB device and then by ascending USB interface number (so a
    // pad's first interface comes first); again for a device whose claim failed at its next udev
    // event (udev's events come after its rules, which may give access), and at
    // OfferFailedClaimsAgain. Removal for each known device that disappeared (the
    // device object stays valid during the removal handler, also when its unplug handler has
    // checked it in).
    void SetOnArrival(TDeviceEvent handler) { FOnArrival = std::move(handler); }
    void SetOnRemoval(TDeviceEvent handler) { FOnRemoval = std::move(handler); }
    // Scans at once, within the call: every device present is reported to the arrival handler
    // before it returns. The handler runs at the end of every scan in which a device appeared or
    // disappeared, and at the end of the scan posted at creation.
    void SetOnDeviceChange(TNotifyEvent handler);
    // Passed on to every device known now and later.
    void SetOnDeviceData(THidDevice::TDataEvent handler);
    // Releases a claimed device; nothing for null or a device that is not claimed.
    void CheckIn(THidDevice *device);
    // Reports the arrival of every plugged-in device whose claim failed once more, within the
    // call; returns how many there were.
    std::size_t OfferFailedClaimsAgain();

    // The devices that are plugged in, ordered by USB device and then by ascending USB interface
    // number.
    std::vector<THidDevice *> Devices() const;

private:
    friend class THidDevice;
    struct TFound;

    std::shared_ptr<THidDevice> MakeDevice(const TFound &found);
    void OpenMonitor();
    std::vector<TFound> Enumerate() const;
    void OnMonitorReadable();
    // Handles queued monitor events and scans; re-entrant calls (from a handler that pumps
    // events) only queue, the outer call handles them.
    void Dispatch(bool notifyAlways);
    bool Scan(bool changed, bool notifyAlways);
    void Vanish(THidDevice &device);
    // Marks the plugged-in, unclaimed devices whose claim failed and that Which selects for one
    // more arrival report; returns how many.
    std::size_t MarkFailedClaims(const std::function<bool(const THidDevice &)> &Which);
    void Sweep();
    void ScheduleSweep();

    udev *FUdev = nullptr;
    udev_monitor *FMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<std::shared_ptr<THidDevice>> FDevices;
    // Sys paths whose "remove" event came and no "add" since: a scan does not take them back in
    // while their records are still being taken down.
    std::set<std::string> FRemoved;
    struct TEvent {
        std::string Action;
        std::string SysPath;
    };
    std::deque<TEvent> FEvents;
    bool FDispatching = false;
    bool FScanPending = false;
    bool FNotifyPending = false;
    bool FSweepPosted = false;
    bool FDestroying = false;

    TDeviceEvent FOnArrival;
    TDeviceEvent FOnRemoval;
    TNotifyEvent FOnDeviceChange;
    THidDevice::TDataEvent FOnDeviceData;
};
