// What the HID tests share: an event pump for the test's thread and a small pad of the tests' own
// that answers feature reports by echo, places output reports in a RAM and sends queued input reports.
#pragma once

#include <QCoreApplication>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "EventLoopTestSupport.h"
#include "padsim/PadDevice.h"
#include "padsim/PadTestbed.h"

// Pumps events until the condition holds; false when it still does not after the timeout.
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 5000) {
    return WaitWithin(timeoutMs, condition);
}

// Runs a pad's bus requests on the test's thread, where the controller reads sysfs.
inline TPadTestbed::TBusExecutor GuiThreadExecutor() {
    return [](std::function<void()> request) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(request), Qt::QueuedConnection);
    };
}

class TEchoPad : public IPadDevice {
public:
    // Output report layout of this pad: byte 1 a marker, bytes 2-3 the offset (little endian),
    // byte 4 the length, then the data.
    static constexpr std::size_t RamSize = 8192;

    explicit TEchoPad(TPadUsbIdentity identity) : FIdentity(std::move(identity)), FRam(RamSize, 0) {}

    TPadUsbIdentity Identity() const override { return FIdentity; }

    void SetFeature(int iface, std::span<const std::uint8_t> report) override {
        std::lock_guard lock(FMutex);
        FLastFeature[iface].assign(report.begin(), report.end());
    }
    // The last feature report of the interface with byte 2 replaced by the interface number + 1.
    std::vector<std::uint8_t> GetFeature(int iface) override {
        std::lock_guard lock(FMutex);
        std::vector<std::uint8_t> answer = FLastFeature[iface];
        answer.resize(65);
        answer[2] = static_cast<std::uint8_t>(iface + 1);
        return answer;
    }
    bool Output(int iface, std::span<const std::uint8_t> report) override {
        std::lock_guard lock(FMutex);
        if (report.size() < 5)
            return false;
        const std::size_t offset = report[2] | (report[3] << 8);
        const std::size_t length = report[4];
        if (offset + length > FRam.size() || 5 + length > report.size())
            return false;
        std::copy_n(report.begin() + 5, length, FRam.begin() + static_cast<std::ptrdiff_t>(offset));
        ++FOutputs[iface];
        return true;
    }
    std::optional<std::vector<std::uint8_t>> ReadInput(int iface) override {
        std::lock_guard lock(FMutex);
        auto &queue = FInput[iface];
        if (queue.empty())
            return std::nullopt;
        auto report = std::move(queue.front());
        queue.pop_front();
        return report;
    }
    bool UsbTiming() const override { return FUsbTiming; }

    void QueueInput(int iface, std::vector<std::uint8_t> report) {
        std::lock_guard lock(FMutex);
        FInput[iface].push_back(std::move(report));
    }
    std::vector<std::uint8_t> Ram() const {
        std::lock_guard lock(FMutex);
        return FRam;
    }
    int Outputs(int iface) const {
        std::lock_guard lock(FMutex);
        auto found = FOutputs.find(iface);
        return found == FOutputs.end() ? 0 : found->second;
    }
    void SetUsbTiming(bool on) { FUsbTiming = on; }

private:
    const TPadUsbIdentity FIdentity;
    mutable std::mutex FMutex;
    std::map<int, std::vector<std::uint8_t>> FLastFeature;
    std::map<int, std::deque<std::vector<std::uint8_t>>> FInput;
    std::map<int, int> FOutputs;
    std::vector<std::uint8_t> FRam;
    std::atomic<bool> FUsbTiming{false};
};
