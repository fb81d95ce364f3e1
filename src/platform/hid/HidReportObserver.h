// Who watches the reports a program exchanges with its HID devices: one observer per process,
// told when a device is claimed and of every report that went to or came from a claimed device. It
// serves recording a session with a pad; without an observer the reports cost one flag test.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class THidDevice;

enum class THidReportKind : std::uint8_t {
    hrFeatureOut, // a feature report sent (SetFeature)
    hrFeatureIn,  // a feature report received (GetFeature)
    hrOutput,     // an output report sent (WriteFile)
    hrInput       // an input report received
};

class THidReportObserver {
public:
    virtual ~THidReportObserver() = default;
    // On the controller's thread, once the device is claimed: InterfaceNames are the product names
    // of the interfaces of its USB device that the controller knows, in interface order.
    virtual void Claimed(const THidDevice &Device, const std::vector<std::string> &InterfaceNames) = 0;
    // On any thread, after a transfer has completed; reports of one device arrive in the order of
    // their transfers. Feature and output reports begin with the report id; input reports are the
    // bytes the node gave.
    virtual void Report(const THidDevice &Device, THidReportKind Kind,
                        std::span<const std::uint8_t> Bytes) = 0;
};

// Replaces the process's observer (null: none). The old one is no longer called once this returns,
// except by a notification already under way on another thread, which keeps it alive until done.
void SetHidReportObserver(std::shared_ptr<THidReportObserver> Observer);

// Called by the HID layer.
void NotifyHidClaimed(const THidDevice &Device);
void NotifyHidReport(const THidDevice &Device, THidReportKind Kind, std::span<const std::uint8_t> Bytes);
