/*
 * Creates the three global vendor id lists at start-up and releases them at the end. IsValid is a
 * linear search, and one id may sit in more than one list, as VID_D does in the first two.
 */
#include "discovery/DeviceTypes.h"

#include "diag/FileLogBase.h"
#include "discovery/PadVendorIds.h"

#include <algorithm>
#include <exception>

std::unique_ptr<TVidsArray> PadVendorIds1;
std::unique_ptr<TVidsArray> PadVendorIds2;
std::unique_ptr<TVidsArray> PadVendorIds3;

bool TVidsArray::IsValid(std::uint32_t vid) const {
    return std::find(FVIDS.begin(), FVIDS.end(), vid) != FVIDS.end();
}

void InitDeviceTypes() {
    PadVendorIds1 = std::make_unique<TVidsArray>();
    PadVendorIds1->Add(VID_A);
    PadVendorIds1->Add(VID_D);
    PadVendorIds2 = std::make_unique<TVidsArray>();
    PadVendorIds2->Add(VID_B);
    PadVendorIds2->Add(VID_D);
    PadVendorIds3 = std::make_unique<TVidsArray>();
    PadVendorIds3->Add(VID_C);
}

void FinalizeDeviceTypes() {
    // PadVendorIds1 stands for all three lists, since they are created and released together.
    if (!PadVendorIds1)
        return;
    try {
        UserFileLog().AddLine("DeviceTypes: unit finalization.", true);
    } catch (const std::exception &) {
        // The line is lost; the lists are released all the same.
    }
    PadVendorIds1.reset();
    PadVendorIds2.reset();
    PadVendorIds3.reset();
}
