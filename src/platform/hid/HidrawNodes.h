// The hidraw nodes udev lists, each with what its parents say of it: the USB device's ids and
// serial, the USB interface's number and name. The HID controller makes its devices from these;
// the pad doctor shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct udev;

struct THidrawNode {
    std::string SysPath;
    // The sysfs path of the USB device the node belongs to; SysPath when it has no USB parent.
    std::string UsbPath;
    int InterfaceNumber = -1; // -1 when unknown
    std::string DevicePath;   // "/dev/hidrawN"
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    // The USB interface string where the interface has one, else the device's product string.
    std::string ProductName;
    std::string SerialNumber;
};

// The order in which nodes are listed: by USB device, then interface number, then sysfs path (udev
// lists devices in no promised order; the interfaces of one USB device are wanted in ascending
// number).
bool HidrawListedBefore(const std::string &usbPathA, int interfaceA, const std::string &sysPathA,
                        const std::string &usbPathB, int interfaceB, const std::string &sysPathB);
// Every hidraw node with a device path, the interfaces of one USB device in ascending number.
// Udev null: a context of its own for this call.
std::vector<THidrawNode> ListHidrawNodes(udev *Udev = nullptr);
