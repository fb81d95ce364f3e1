/*
 * Enumerates udev's hidraw devices and builds one record per node from its HID, USB-device and
 * USB-interface parents, then sorts the list by USB path, interface number and sysfs path. Later
 * sources overwrite earlier ones. The ids and serial come from HID_ID and HID_UNIQ, then from the
 * USB device's attributes. The product name goes from HID_NAME to the USB product string to the
 * interface string. Nodes without a /dev path are left out.
 */
#include "platform/hid/HidrawNodes.h"

#include <libudev.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

std::string Text(const char *value) {
    return value ? value : "";
}

// Parses a sysfs attribute as hexadecimal, so "1a2b" gives 0x1A2B. A missing or unparsable
// attribute gives 0, and a value above 0xFFFF keeps only its low 16 bits.
std::uint16_t HexAttribute(udev_device *device, const char *name) {
    unsigned value = 0;
    const char *text = udev_device_get_sysattr_value(device, name);
    if (text && std::sscanf(text, "%x", &value) == 1)
        return static_cast<std::uint16_t>(value);
    return 0;
}

} // namespace

bool HidrawListedBefore(const std::string &usbPathA, int interfaceA, const std::string &sysPathA,
                        const std::string &usbPathB, int interfaceB, const std::string &sysPathB) {
    return std::tie(usbPathA, interfaceA, sysPathA) < std::tie(usbPathB, interfaceB, sysPathB);
}

std::vector<THidrawNode> ListHidrawNodes(udev *Udev) {
    std::vector<THidrawNode> result;
    // Either takes a reference on the caller's context or makes a new one. Both cases are balanced
    // by the single udev_unref at the end.
    udev *context = Udev ? udev_ref(Udev) : udev_new();
    if (!context)
        return result;
    udev_enumerate *enumerate = udev_enumerate_new(context);
    if (!enumerate) {
        udev_unref(context);
        return result;
    }
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry *entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
        udev_device *raw = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!raw)
            continue;
        THidrawNode found;
        found.SysPath = Text(udev_device_get_syspath(raw));
        found.DevicePath = Text(udev_device_get_devnode(raw));
        // The parents belong to raw and go with it.
        udev_device *hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
        udev_device *usb = udev_device_get_parent_with_subsystem_devtype(raw, "usb", "usb_device");
        udev_device *usbInterface =
            udev_device_get_parent_with_subsystem_devtype(raw, "usb", "usb_interface");
        std::string hidName;
        if (hid) {
            unsigned bus = 0, vendor = 0, product = 0;
            const char *id = udev_device_get_property_value(hid, "HID_ID");
            // HID_ID is bus:vendor:product in hex, so "0003:00001A2B:00003C4D" gives vendor 0x1A2B
            // and product 0x3C4D. Any other shape leaves the ids at 0 unless a USB parent sets
            // them.
            if (id && std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) == 3) {
                found.VendorID = static_cast<std::uint16_t>(vendor);
                found.ProductID = static_cast<std::uint16_t>(product);
            }
            hidName = Text(udev_device_get_property_value(hid, "HID_NAME"));
            found.SerialNumber = Text(udev_device_get_property_value(hid, "HID_UNIQ"));
        }
        std::string productName = hidName;
        found.UsbPath = found.SysPath;
        if (usb) {
            found.UsbPath = Text(udev_device_get_syspath(usb));
            // A USB parent overrides the HID values outright. A missing idVendor or serial gives 0
            // or an empty string, not the HID value.
            found.VendorID = HexAttribute(usb, "idVendor");
            found.ProductID = HexAttribute(usb, "idProduct");
            found.SerialNumber = Text(udev_device_get_sysattr_value(usb, "serial"));
            if (const char *product = udev_device_get_sysattr_value(usb, "product"))
                productName = product;
        }
        if (usbInterface) {
            unsigned number = 0;
            const char *text = udev_device_get_sysattr_value(usbInterface, "bInterfaceNumber");
            // bInterfaceNumber is hex in sysfs, so "0a" is interface 10. Without it the number
            // stays -1, which sorts before every known interface of the same USB device.
            if (text && std::sscanf(text, "%x", &number) == 1)
                found.InterfaceNumber = static_cast<int>(number);
            const std::string interfaceName = Text(udev_device_get_sysattr_value(usbInterface, "interface"));
            if (!interfaceName.empty())
                productName = interfaceName;
        }
        found.ProductName = productName;
        // Unreferenced only after every string has been copied out, since the parents and their
        // values go with raw.
        udev_device_unref(raw);
        if (!found.DevicePath.empty())
            result.push_back(std::move(found));
    }
    udev_enumerate_unref(enumerate);
    udev_unref(context);
    std::sort(result.begin(), result.end(), [](const THidrawNode &a, const THidrawNode &b) {
        return HidrawListedBefore(a.UsbPath, a.InterfaceNumber, a.SysPath, b.UsbPath, b.InterfaceNumber,
                                  b.SysPath);
    });
    return result;
}
