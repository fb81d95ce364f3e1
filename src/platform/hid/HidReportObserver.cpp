/*
 * Keeps one process-wide report observer behind a mutex plus an atomic flag. SetHidReportObserver
 * stores the observer and sets the flag. Each notification tests the flag before it takes the
 * lock, so with no observer a report costs one atomic read.
 */
#include "platform/hid/HidReportObserver.h"

#include "platform/hid/HidDevice.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex ObserverLock;
std::shared_ptr<THidReportObserver> Observer;
// Read without the lock on every report: most runs have no observer.
std::atomic<bool> Observed{false};

// Returns a shared copy taken under the lock. The observer therefore stays alive for the whole
// notification, even if SetHidReportObserver replaces it meanwhile on another thread.
std::shared_ptr<THidReportObserver> CurrentObserver() {
    if (!Observed)
        return nullptr;
    const std::lock_guard lock(ObserverLock);
    return Observer;
}

} // namespace

void SetHidReportObserver(std::shared_ptr<THidReportObserver> NewObserver) {
    const std::lock_guard lock(ObserverLock);
    Observer = std::move(NewObserver);
    Observed = Observer != nullptr;
}

void NotifyHidClaimed(const THidDevice &Device) {
    if (const auto observer = CurrentObserver())
        observer->Claimed(Device, Device.InterfaceNames());
}

void NotifyHidReport(const THidDevice &Device, THidReportKind Kind, std::span<const std::uint8_t> Bytes) {
    if (const auto observer = CurrentObserver())
        observer->Report(Device, Kind, Bytes);
}
