// Input reports are read without blocking and with a short pause when none is waiting: on an
// emulated node poll() never reports readiness, and the reader must stop promptly on CheckIn.
#include "platform/hid/HidDevice.h"

#include <hidapi.h>

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <vector>

#include "platform/hid/HidDeviceController.h"

namespace {
constexpr auto IdleReadPause = std::chrono::milliseconds(4);
}

// Shared by the reader thread and the reports it has posted to the controller's thread.
struct THidDevice::TReaderState {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stop = false;
    bool Delivered = false;
};

THidDevice::THidDevice(TKey, THidDeviceController &controller, std::string sysPath, std::string devicePath,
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
    if (!handle)
        return false;
    hid_set_nonblocking(handle, 1);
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
    }
    FCheckedOut = false;
    if (!FPluggedIn)
        FController.ScheduleSweep();
}

bool THidDevice::SetFeature(std::span<const std::uint8_t> report) {
    std::lock_guard lock(FIoMutex);
    if (!FHandle || report.empty())
        return false;
    return hid_send_feature_report(FHandle, report.data(), report.size()) > 0;
}

bool THidDevice::GetFeature(std::span<std::uint8_t> report) {
    std::lock_guard lock(FIoMutex);
    if (!FHandle || report.empty())
        return false;
    return hid_get_feature_report(FHandle, report.data(), report.size()) > 0;
}

bool THidDevice::WriteFile(std::span<const std::uint8_t> report, std::size_t &written) {
    written = 0;
    std::lock_guard lock(FIoMutex);
    if (!FHandle || report.empty())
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
    if (FReader.joinable() || !FOnData || !FCheckedOut || !FPluggedIn)
        return;
    FReaderState = std::make_shared<TReaderState>();
    FReader = std::thread([this, state = FReaderState] { ReadLoop(state); });
}

void THidDevice::StopReader() {
    if (!FReader.joinable())
        return;
    {
        std::lock_guard lock(FReaderState->Mutex);
        FReaderState->Stop = true;
    }
    FReaderState->Wake.notify_all();
    FReader.join();
    FReaderState.reset();
}

void THidDevice::ReadLoop(std::shared_ptr<TReaderState> state) {
    std::vector<std::uint8_t> buffer(FCaps.InputReportByteLength);
    for (;;) {
        int count;
        {
            std::lock_guard lock(FIoMutex);
            count = FHandle ? hid_read(FHandle, buffer.data(), buffer.size()) : -1;
        }
        std::unique_lock lock(state->Mutex);
        if (count < 0 || state->Stop)
            return;
        if (count == 0) {
            state->Wake.wait_for(lock, IdleReadPause, [&] { return state->Stop; });
            continue;
        }
        state->Delivered = false;
        lock.unlock();
        // The report travels to the controller's thread; the device and its handler are only
        // touched there, and only while this reader has not been stopped (stopping happens on
        // that thread, before the device can go).
        std::vector<std::uint8_t> report(buffer.begin(), buffer.begin() + count);
        QMetaObject::invokeMethod(
            &FController,
            [this, state, report = std::move(report)] {
                {
                    std::lock_guard guard(state->Mutex);
                    if (state->Stop)
                        return;
                }
                // A copy: the handler may replace itself.
                const TDataEvent handler = FOnData;
                if (handler)
                    handler(*this, 0, report);
                {
                    std::lock_guard guard(state->Mutex);
                    state->Delivered = true;
                }
                state->Wake.notify_all();
            },
            Qt::QueuedConnection);
        lock.lock();
        state->Wake.wait(lock, [&] { return state->Delivered || state->Stop; });
        if (state->Stop)
            return;
    }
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
