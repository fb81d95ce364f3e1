/*
 * Decides whether two HID endpoints belong to one pad by comparing their USB parent paths, falling
 * back to vendor, product and serial number.
 */
#include "pad/PadEndpoints.h"

#include "platform/hid/HidDevice.h"

bool EndpointsOfSamePad(const THidDevice &First, const THidDevice &Other) {
    const std::string parent = First.UsbDevicePath();
    const std::string otherParent = Other.UsbDevicePath();
    if (!parent.empty() && !otherParent.empty())
        return parent == otherParent;
    // Without a serial number two endpoints never match, even when their ids are equal.
    return First.Attributes().VendorID == Other.Attributes().VendorID &&
           First.Attributes().ProductID == Other.Attributes().ProductID && !First.SerialNumber().empty() &&
           First.SerialNumber() == Other.SerialNumber();
}
