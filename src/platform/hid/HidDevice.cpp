#include "platform/hid/HidDevice.h"

#include <fcntl.h>
#include <hidapi.h>

#include <QMetaObject>

#include <condition_variable>
#include <cstdlib>
#include <vector>

#include "platform/hid/HidDeviceController.h"

namespace {

// umockdev passes reads, writes and ioctls of an emulated node to the test bed but not poll(), so
// such a node never announces a report (or always does): there the reader looks every 100 ms. The
// test bed's processes carry UMOCKDEV_DIR.
std::optional<std::chrono::milliseconds> IdleReadPeriod() {
    if (std::getenv("UMOCKDEV_DIR"))
        return std::chrono::milliseconds(100);
    return std::nullopt;
}

} // namespace

// Shared by the reader thread and the reports it has posted to the controller's thread.
struct THidDevice::TReaderState {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stop = false;
    bool Delivered = false;
};

THidDevice::THidDevice(TKey, THidDeviceController *controller, std::string sysPath, std::string devicePath,
                       THidAttributes attributes, std::string productName, std::string serialNumber)
    : FController(controller), FSysPath(std::move(sysPath)), FDevicePath(std::move(devicePath)),
      FAttributes(attributes), FProductName(std::move(productName)), FSerialNumber(std::move(serialNumber)) {}

THidDevice::~THidDevice() {
    StopReader();
    std::lock_guard lock(FIoMutex);
    if (FHandle)
        hid_close(FHandle);
    FHandle = nullptr;
}

bool THidDevice::CheckOut() {
    if (!FPluggedIn || FCheckedOut)
        return false;
    hid_device *handle = hid_open_path(FDevicePath.c_str());
    FClaimFailed = handle == nullptr;
    if (!handle)
        return false;
    {
        std::lock_guard lock(FIoMutex);
        FHandle = handle;
    }
    FCheckedOut = true;
    StartReader();
    return true;
}

void THidDevice::CheckIn() {
    if (!FCheckedOut)
        return;
    StopReader();
    {
        std::lock_guard lock(FIoMutex);
        if (FHandle)
            hid_close(FHandle);
        FHandle = nullptr;
        FCheckedOut = false;
    }
    if (!FPluggedIn && FController)
        FController->ScheduleSweep();
}

bool THidDevice::SetFeature(std::span<const std::uint8_t> report) {
    std::lock_guard lock(FIoMutex);
    if (!FHandle || !FPluggedIn || report.empty())
        return false;
    return hid_send_feature_report(FHandle, report.data(), report.size()) > 0;
}

bool THidDevice::GetFeature(std::span<std::uint8_t> report) {
    std::lock_guard lock(FIoMutex);
    if (!FHandle || !FPluggedIn || report.empty())
        return false;
    return hid_get_feature_report(FHandle, report.data(), report.size()) > 0;
}

bool THidDevice::WriteFile(std::span<const std::uint8_t> report, std::size_t &written) {
    written = 0;
    std::lock_guard lock(FIoMutex);
    if (!FHandle || !FPluggedIn || report.empty())
        return false;
    const int result = hid_write(FHandle, report.data(), report.size());
    if (result <= 0)
        return false;
    written = static_cast<std::size_t>(result);
    return true;
}

void THidDevice::SetOnData(TDataEvent handler) {
    StopReader();
    FOnData = std::move(handler);
    StartReader();
}

void THidDevice::StartReader() {
    if (FReader || !FOnData || !FCheckedOut || !FPluggedIn || !FController)
        return;
    // A descriptor of the reader's own: hidapi's handle cannot wait for a report and for a stop
    // request at once, and it is not safe from two threads.
    const int fd = open(FDevicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    FReaderState = std::make_shared<TReaderState>();
    QObject *controller = FController.data();
    FReader = std::make_unique<THidReportReader>(
        fd, FCaps.InputReportByteLength, IdleReadPeriod(),
        [this, state = FReaderState, controller](std::span<const std::uint8_t> report) {
            Deliver(state, controller, report);
        });
}

void THidDevice::StopReader() {
    if (!FReader)
        return;
    {
        std::lock_guard lock(FReaderState->Mutex);
        FReaderState->Stop = true;
    }
    FReaderState->Wake.notify_all();
    FReader.reset();
    FReaderState.reset();
}

void THidDevice::Deliver(const std::shared_ptr<TReaderState> &state, QObject *controller,
                         std::span<const std::uint8_t> report) {
    {
        std::lock_guard lock(state->Mutex);
        if (state->Stop)
            return;
        state->Delivered = false;
    }
    // The device and its handler are only touched on the controller's thread, and only while this
    // reader has not been stopped: stopping happens there, before the device is let go. The
    // controller outlives the reader (it stops every reader before it goes).
    QMetaObject::invokeMethod(
        controller,
        [weak = weak_from_this(), state, bytes = std::vector<std::uint8_t>(report.begin(), report.end())] {
            {
                std::lock_guard guard(state->Mutex);
                if (state->Stop)
                    return;
            }
            const std::shared_ptr<THidDevice> device = weak.lock();
            if (!device)
                return;
            // A copy: the handler may replace itself.
            const TDataEvent handler = device->FOnData;
            if (handler)
                handler(*device, 0, bytes);
            {
                std::lock_guard guard(state->Mutex);
                state->Delivered = true;
            }
            state->Wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->Mutex);
    state->Wake.wait(lock, [&] { return state->Delivered || state->Stop; });
}

void THidDevice::Unplugged() {
    FPluggedIn = false;
    StopReader();
    if (FCheckedOut && !FUnplugReported) {
        FUnplugReported = true;
        if (FOnUnplug)
            FOnUnplug(*this);
    }
}
