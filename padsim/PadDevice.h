// The seam between an emulated pad and the hidraw test bed that presents it: the test bed turns
// ioctls, reads and writes on the pad's hidraw nodes into these calls, one interface (endpoint) per
// node, and plugs or unplugs the pad when the pad asks for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TPadUsbIdentity {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string Manufacturer;
    std::string Product;
    std::string Serial;
    // One entry per HID interface, in interface order; an empty text means the interface has no
    // interface string.
    std::vector<std::string> InterfaceNames;
};

// The host's transfers that a device may refuse.
enum class TPadTransfer { trSetFeature, trGetFeature, trOutput };

class IPadDevice {
public:
    virtual ~IPadDevice() = default;

    virtual TPadUsbIdentity Identity() const = 0;
    // Feature reports as the host sends and receives them: 65 bytes, byte 0 the report id (0).
    virtual void SetFeature(int iface, std::span<const std::uint8_t> report) = 0;
    virtual std::vector<std::uint8_t> GetFeature(int iface) = 0;
    // An output report (65 bytes, byte 0 the report id). False: the pad did not take it.
    virtual bool Output(int iface, std::span<const std::uint8_t> report) = 0;
    // The next pending input report of the interface (64 bytes), if any; never blocks.
    virtual std::optional<std::vector<std::uint8_t>> ReadInput(int iface) = 0;
    // Every report takes what a full-speed USB HID device needs (at most one report per 1 ms frame
    // per interface, interfaces in parallel); the test bed keeps the frame clock.
    virtual bool UsbTiming() const = 0;
    // 0 when the device takes a report of this kind and shape on the interface; otherwise the errno
    // with which the host's ioctl or write fails, the way a real device refuses a transfer. For
    // trGetFeature the report is the host's buffer (byte 0 the report id asked for). Safe from any
    // thread. By default every report is taken.
    virtual int ReportError(TPadTransfer /*kind*/, int /*iface*/,
                            std::span<const std::uint8_t> /*report*/) const {
        return 0;
    }

    // Set by the test bed: the pad leaves the bus ("remove") or comes back ("add", same identity).
    // The pad may call them from any thread.
    std::function<void()> OnLeaveBus;
    std::function<void()> OnReturnToBus;
};
