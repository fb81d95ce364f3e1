#include "platform/hid/HidDevice.h"

#include <fcntl.h>
#include <hidapi.h>

#include <QMetaObject>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/hid/HidDeviceController.h"
#include "platform/hid/HidReportObserver.h"

namespace {

// umockdev passes reads, writes and ioctls of an emulated node to the test bed but not poll(), so
// such a node never announces a report (or always does): there the reader looks every 100 ms. The
// test bed's processes carry UMOCKDEV_DIR.
std::optional<std::chrono::milliseconds> IdleReadPeriod() {
    if (std::getenv("UMOCKDEV_DIR"))
        return std::chrono::milliseconds(100);
    return std::nullopt;
}

// hidapi's texts are wide strings; ours are UTF-8.
std::string Utf8(const wchar_t *Text) {
    std::string text;
    for (; Text && *Text; ++Text) {
        const auto c = static_cast<std::uint32_t>(*Text);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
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

std::vector<std::string> THidDevice::InterfaceNames() const {
    if (!FController)
        return {FProductName};
    std::vector<std::string> names;
    for (const THidDevice *device : FController->Devices())
        if (device->FUsbPath == FUsbPath)
            names.push_back(device->FProductName);
    return names;
}

bool THidDevice::CheckOut() {
    if (!FPluggedIn)
        return Failed("no longer plugged in");
    if (FCheckedOut)
        return Failed("already claimed");
    errno = 0;
    hid_device *handle = hid_open_path(FDevicePath.c_str());
    FClaimFailed = handle == nullptr;
    if (!handle) {
        // The open's own error; hidapi's text where the open failed on something else.
        const int error = errno;
        const std::string hidText = Utf8(hid_error(nullptr));
        return Failed(error != 0             ? std::strerror(error)
                      : hidText != "Success" ? hidText
                                             : "cannot be opened");
    }
    {
        std::lock_guard lock(FIoMutex);
        FHandle = handle;
    }
    FCheckedOut = true;
    NotifyHidClaimed(*this);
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

namespace {

// Why a report call cannot even start, or nullptr when it can.
const char *Unusable(const void *Handle, bool PluggedIn, std::size_t Size) {
    if (!PluggedIn)
        return "no longer plugged in";
    if (!Handle)
        return "not claimed";
    if (Size == 0)
        return "empty report";
    return nullptr;
}

} // namespace

bool THidDevice::SetFeature(std::span<const std::uint8_t> report) {
    std::lock_guard lock(FIoMutex);
    if (const char *why = Unusable(FHandle, FPluggedIn, report.size()))
        return Failed(why);
    if (hid_send_feature_report(FHandle, report.data(), report.size()) <= 0)
        return HidCallFailed();
    NotifyHidReport(*this, THidReportKind::hrFeatureOut, report);
    return true;
}

bool THidDevice::GetFeature(std::span<std::uint8_t> report) {
    std::lock_guard lock(FIoMutex);
    if (const char *why = Unusable(FHandle, FPluggedIn, report.size()))
        return Failed(why);
    const int received = hid_get_feature_report(FHandle, report.data(), report.size());
    if (received <= 0)
        return HidCallFailed();
    NotifyHidReport(*this, THidReportKind::hrFeatureIn, report.first(static_cast<std::size_t>(received)));
    return true;
}

bool THidDevice::WriteFile(std::span<const std::uint8_t> report, std::size_t &written) {
    written = 0;
    std::lock_guard lock(FIoMutex);
    if (const char *why = Unusable(FHandle, FPluggedIn, report.size()))
        return Failed(why);
    const int result = hid_write(FHandle, report.data(), report.size());
    if (result <= 0)
        return HidCallFailed();
    written = static_cast<std::size_t>(result);
    NotifyHidReport(*this, THidReportKind::hrOutput, report.first(written));
    return true;
}

std::string THidDevice::LastErrorText() const {
    std::lock_guard lock(FErrorMutex);
    return FLastError;
}

std::string THidDevice::LastError() const {
    const std::string text = LastErrorText();
    return text.empty() ? text : FDevicePath + ": " + text;
}

bool THidDevice::Failed(std::string Text) {
    std::lock_guard lock(FErrorMutex);
    FLastError = std::move(Text);
    return false;
}

bool THidDevice::HidCallFailed() {
    const std::string text = Utf8(hid_error(FHandle));
    return Failed(text.empty() || text == "Success" ? "the transfer failed" : text);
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
    if (fd < 0) {
        Failed(std::string("input reports cannot be read: ") + std::strerror(errno));
        return;
    }
    FReaderState = std::make_shared<TReaderState>();
    QObject *controller = FController.data();
    FReader = std::make_unique<THidReportReader>(
        fd, FCaps.InputReportByteLength, IdleReadPeriod(),
        [this, state = FReaderState, controller](std::span<const std::uint8_t> report) {
            NotifyHidReport(*this, THidReportKind::hrInput, report);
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
