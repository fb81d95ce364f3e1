// One HID device (a hidraw node) as the pad code sees it: its identity from udev, claiming it for
// this program, and its feature, output and input reports. Devices are made by
// THidDeviceController. The identity and the report calls (SetFeature, GetFeature, WriteFile) are
// safe from any thread; the others belong on the controller's thread.
//
// Lifetime: the controller holds its devices by std::shared_ptr and drops a device once it is
// unplugged and checked in, or when the controller is destroyed. A thread the layer does not know
// (an upload's endpoint writer) keeps its device alive by a reference of its own, taken on the
// controller's thread, where the device is known to be alive, and handed to the thread:
//
//     std::shared_ptr<THidDevice> endpoint = device->shared_from_this();
//     std::thread writer([endpoint] { ... endpoint->WriteFile(report, written) ... });
//
// The device then stays valid until the last reference goes (on whatever thread), whatever unplug,
// CheckIn, sweep or destruction of the controller happens meanwhile. Once it is unplugged or
// checked in, its report calls fail cleanly (false, nothing written). A device that outlives its
// controller never reaches it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/hid/HidReportReader.h"

struct hid_device_;
class THidDeviceController;

struct THidAttributes {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
};

// Report lengths as the host sends and receives them: the report id byte and 64 data bytes.
struct THidCaps {
    std::size_t FeatureReportByteLength = 65;
    std::size_t OutputReportByteLength = 65;
    std::size_t InputReportByteLength = 65;
};

class THidDevice : public std::enable_shared_from_this<THidDevice> {
public:
    // An input report, delivered on the controller's thread: its report id (0: the device has no
    // report ids) and the bytes after it.
    using TDataEvent =
        std::function<void(THidDevice &device, std::uint8_t reportId, std::span<const std::uint8_t> data)>;
    using TUnplugEvent = std::function<void(THidDevice &device)>;

    // Only the controller can make the key, so only it makes devices.
    class TKey {
        friend class THidDeviceController;
        TKey() = default;
    };
    THidDevice(TKey, THidDeviceController *controller, std::string sysPath, std::string devicePath,
               THidAttributes attributes, std::string productName, std::string serialNumber);
    ~THidDevice();
    THidDevice(const THidDevice &) = delete;
    THidDevice &operator=(const THidDevice &) = delete;

    const THidAttributes &Attributes() const { return FAttributes; }
    const THidCaps &Caps() const { return FCaps; }
    // The USB interface string where the interface has one, else the device's product string.
    const std::string &ProductName() const { return FProductName; }
    // Empty when the device has none.
    const std::string &SerialNumber() const { return FSerialNumber; }
    // The hidraw node, "/dev/hidrawN".
    const std::string &DevicePath() const { return FDevicePath; }
    // The sysfs path of the USB device the node belongs to; empty when it has no USB parent.
    std::string UsbDevicePath() const { return FUsbPath == FSysPath ? std::string() : FUsbPath; }
    // The node's USB interface number; -1 when it has no USB interface.
    int InterfaceNumber() const { return FInterfaceNumber; }
    // The numbers of the HID interfaces (class 3) of the node's USB device in its active
    // configuration, ascending, as sysfs told them when the node appeared. Empty when that is not
    // known: no USB parent, no active configuration, or interface records that do not add up to the
    // device's bNumInterfaces.
    const std::vector<int> &UsbHidInterfaces() const { return FUsbHidInterfaces; }
    // The product names of the plugged-in interfaces of this device's USB device, in interface
    // order; only its own without a controller. On the controller's thread.
    std::vector<std::string> InterfaceNames() const;
    bool IsPluggedIn() const { return FPluggedIn; }
    bool IsCheckedOut() const { return FCheckedOut; }
    // The latest CheckOut could not open the node (no access yet, for instance).
    bool ClaimFailed() const { return FClaimFailed; }

    // Claims the device and opens its node. False when it is no longer plugged in, already
    // claimed, or the node cannot be opened (LastError says which).
    bool CheckOut();
    // Releases a claimed device (stops its reader, closes the node); nothing when not claimed. The
    // controller drops a device that is no longer plugged in soon after; CheckIn needs no controller
    // call, so it also works while the controller is being destroyed and after.
    void CheckIn();

    // Feature reports of Caps().FeatureReportByteLength bytes, byte 0 the report id (0). False when
    // the device is not claimed, no longer plugged in, or the transfer fails (GetFeature then leaves
    // the buffer as it was or partly filled).
    bool SetFeature(std::span<const std::uint8_t> report);
    bool GetFeature(std::span<std::uint8_t> report);
    // An output report, byte 0 the report id (0). Safe from any thread, for several devices at
    // once. Written gets the number of bytes taken, 0 on failure; false when the device is not
    // claimed, no longer plugged in, or the write fails.
    bool WriteFile(std::span<const std::uint8_t> report, std::size_t &written);

    // Why the latest failed CheckOut, SetFeature, GetFeature or WriteFile failed, as the failing
    // call said it (the system's error text, or hidapi's): "Permission denied". Empty before any
    // failure. Safe from any thread.
    std::string LastErrorText() const;
    // The same with the node's path in front, for callers to add their context to:
    // "/dev/hidraw3: Permission denied".
    std::string LastError() const;

    // While the device is plugged in, claimed and has a data handler, a reader thread of its own
    // reads its input reports and hands each to the handler on the controller's thread, waiting
    // until the handler has returned. An idle reader sleeps until a report arrives (inside a
    // umockdev test bed, whose nodes announce nothing, it looks every 100 ms). A null handler, an
    // unplug and CheckIn stop the reader.
    void SetOnData(TDataEvent handler);
    // Runs once when the claimed device disappears or its controller is destroyed, after the
    // device has been marked as no longer plugged in.
    void SetOnUnplug(TUnplugEvent handler) { FOnUnplug = std::move(handler); }

private:
    friend class THidDeviceController;
    struct TReaderState;

    void StartReader();
    void StopReader();
    // On the reader's thread: passes one report to the controller's thread and waits until the
    // handler has had it or the reader is stopped.
    void Deliver(const std::shared_ptr<TReaderState> &state, QObject *controller,
                 std::span<const std::uint8_t> report);
    // Marks the device as gone and runs the unplug handler once, when it is claimed.
    void Unplugged();
    // Keeps Text as the reason of the latest failure; returns false for the caller to return.
    bool Failed(std::string Text);
    // A failed hidapi call on FHandle (FIoMutex held): hidapi's text for it.
    bool HidCallFailed();

    // Null once the controller is gone.
    QPointer<THidDeviceController> FController;
    const std::string FSysPath;
    // Where the controller lists the device: its USB device's sysfs path (its own where it has no
    // USB parent) and its USB interface number (-1 when unknown).
    std::string FUsbPath;
    int FInterfaceNumber = -1;
    std::vector<int> FUsbHidInterfaces;
    const std::string FDevicePath;
    const THidAttributes FAttributes;
    const THidCaps FCaps;
    const std::string FProductName;
    const std::string FSerialNumber;
    std::atomic<bool> FPluggedIn{true};
    std::atomic<bool> FCheckedOut{false};
    bool FUnplugReported = false;
    bool FClaimFailed = false;
    bool FArrivalReported = false;
    bool FRemovalReported = false;

    std::mutex FIoMutex; // guards FHandle: writer threads and the controller's thread
    hid_device_ *FHandle = nullptr;
    mutable std::mutex FErrorMutex; // guards FLastError
    std::string FLastError;

    TDataEvent FOnData;
    TUnplugEvent FOnUnplug;
    std::shared_ptr<TReaderState> FReaderState;
    std::unique_ptr<THidReportReader> FReader;
};
