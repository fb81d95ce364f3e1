// One HID device (a hidraw node) as the pad code sees it: its identity from udev, claiming it for
// this program, and its feature, output and input reports through hidapi. Devices are made and
// owned by THidDeviceController. The report calls are safe from any thread; the others belong on
// the controller's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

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

class THidDevice {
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
    THidDevice(TKey, THidDeviceController &controller, std::string sysPath, std::string devicePath,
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
    bool IsPluggedIn() const { return FPluggedIn; }
    bool IsCheckedOut() const { return FCheckedOut; }

    // Claims the device and opens its node. False when it is no longer plugged in, already
    // claimed, or the node cannot be opened.
    bool CheckOut();
    // Releases a claimed device (stops its reader, closes the node); nothing when not claimed. A
    // device that is no longer plugged in is destroyed by its controller soon after; it needs no
    // controller call, so it also works while the controller is being destroyed.
    void CheckIn();

    // Feature reports of Caps().FeatureReportByteLength bytes, byte 0 the report id (0). False when
    // the device is not claimed or the transfer fails (GetFeature then leaves the buffer as it was
    // or partly filled).
    bool SetFeature(std::span<const std::uint8_t> report);
    bool GetFeature(std::span<std::uint8_t> report);
    // An output report, byte 0 the report id (0). Safe from any thread, for several devices at
    // once. Written gets the number of bytes taken, 0 on failure; false when the device is not
    // claimed or the write fails.
    bool WriteFile(std::span<const std::uint8_t> report, std::size_t &written);

    // While the device is plugged in, claimed and has a data handler, a reader thread of its own
    // reads its input reports and hands each to the handler on the controller's thread, waiting
    // until the handler has returned. A null handler stops the reader.
    void SetOnData(TDataEvent handler);
    // Runs once when the claimed device disappears or its controller is destroyed, after the
    // device has been marked as no longer plugged in.
    void SetOnUnplug(TUnplugEvent handler) { FOnUnplug = std::move(handler); }

private:
    friend class THidDeviceController;
    struct TReaderState;

    void StartReader();
    void StopReader();
    void ReadLoop(std::shared_ptr<TReaderState> state);
    // Marks the device as gone and runs the unplug handler once, when it is claimed.
    void Unplugged();

    THidDeviceController &FController;
    const std::string FSysPath;
    const std::string FDevicePath;
    const THidAttributes FAttributes;
    const THidCaps FCaps;
    const std::string FProductName;
    const std::string FSerialNumber;
    std::atomic<bool> FPluggedIn{true};
    std::atomic<bool> FCheckedOut{false};
    bool FUnplugReported = false;
    bool FArrivalReported = false;
    bool FRemovalReported = false;

    std::mutex FIoMutex; // guards FHandle: the reader, writer threads and the controller's thread
    hid_device_ *FHandle = nullptr;

    TDataEvent FOnData;
    TUnplugEvent FOnUnplug;
    std::shared_ptr<TReaderState> FReaderState;
    std::thread FReader;
};
