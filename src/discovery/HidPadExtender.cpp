/*
 * Keeps the pad's identity in step with HidEndPoints. Lookups map a vendor and product id to a pad
 * type by scanning ProductInfoList in order, and the getters read the device at index 0. Every
 * add, remove or clear of the endpoint list ends by storing the type of the list's front in
 * SharedPadState.PadType. EndpointsMissing compares the list's size with the number of endpoints a
 * pad should present.
 */
#include "discovery/HidPadExtender.h"

#include "diag/HidLogFile.h"
#include "pad/Hidutilitys.h"
#include "pad/PadEndpoints.h"
#include "platform/hid/HidDevice.h"

#include <algorithm>

// clang-format off
constinit const std::array<TRProductInfoList, 30> ProductInfoList = {{
    {VID_A, 0xFE12, 0xFE12, ptBootLoader}, // 0
    {VID_B, 0x0001, 0x00FF, ptBootLoader}, // 1
    {VID_A, 0x2000, 0x2000, ptTamber1x}, // 2
    {VID_B, 0x2000, 0x2000, ptTamber1x}, // 3
    {VID_B, 0xFE12, 0xFE12, ptTamber1x}, // 4
    {VID_A, 0x2001, 0x2001, ptTamber3x}, // 5
    {VID_B, 0x2001, 0x2001, ptTamber3x}, // 6
    {VID_A, 0x2002, 0x2002, ptLirraPad}, // 7
    {VID_B, 0x2002, 0x2002, ptLirraPad}, // 8
    {VID_B, 0x0501, 0x05FF, ptTamber3x}, // 9
    {VID_B, 0x0601, 0x06FF, ptLirraPad}, // 10
    {VID_B, 0x0701, 0x07FF, ptDovanPad}, // 11
    {VID_B, 0x0801, 0x087F, ptWennaPad}, // 12
    {VID_B, 0x0881, 0x08FF, ptZeltoPad}, // 13
    {VID_B, 0x0901, 0x09E0, ptOrbiPad}, // 14
    {VID_B, 0x09E1, 0x09FF, ptHeskPad}, // 15
    {VID_C, 0x0501, 0x05FF, ptTamber3x}, // 16
    {VID_C, 0x0601, 0x06FF, ptLirraPad}, // 17
    {VID_C, 0x0701, 0x07FF, ptDovanPad}, // 18
    {VID_C, 0x0801, 0x087F, ptWennaPad}, // 19
    {VID_C, 0x0881, 0x08FF, ptZeltoPad}, // 20
    {VID_C, 0x0901, 0x09E0, ptOrbiPad}, // 21
    {VID_C, 0x09E1, 0x09FF, ptHeskPad}, // 22
    {VID_D, 0x0500, 0x05FF, ptTamber3x}, // 23
    {VID_D, 0x0600, 0x06FF, ptLirraPad}, // 24
    {VID_D, 0x0700, 0x07FF, ptDovanPad}, // 25
    {VID_D, 0x0800, 0x087F, ptWennaPad}, // 26
    {VID_D, 0x0881, 0x08FF, ptZeltoPad}, // 27
    {VID_D, 0x0901, 0x09E0, ptOrbiPad}, // 28
    {VID_D, 0x09E1, 0x09FF, ptHeskPad}, // 29
}};
// clang-format on

TPadType PadTypeFromIds(std::int32_t VendorId, std::int32_t ProductId) {
    // Rows are scanned top to bottom, and the first row whose vendor matches and whose inclusive
    // product range holds the id decides, so an earlier row shadows any later row that overlaps
    // it.
    for (const TRProductInfoList &row : ProductInfoList)
        if (row.VID == VendorId && row.PMIN <= ProductId && ProductId <= row.PMAX)
            return row.PType;
    return ptUnknown;
}

TPadTypeSet PadTypesFromIdLists(const std::string &VendorIds, const std::string &ProductIds) {
    TIntArray vendors;
    TIntArray products;
    HexListToIntArray(VendorIds, vendors);
    HexListToIntArray(ProductIds, products);
    TPadTypeSet types = 0;
    // Every vendor is paired with every product: two vendors and three products give six lookups,
    // each adding its type's bit, while an empty list on either side gives the empty set.
    for (const std::int32_t vendor : vendors)
        for (const std::int32_t product : products)
            types |= PadTypeBit(PadTypeFromIds(vendor, product));
    return types;
}

TPadType GetPadType() {
    const THidDevice *device = PadDeviceByIndex(0);
    if (device == nullptr)
        return ptUnknown;
    return PadTypeFromIds(device->Attributes().VendorID, device->Attributes().ProductID);
}

std::string GetPadName() {
    // Indexes the name table with whatever GetPadType returns, ptUnknown included when no device
    // is attached.
    return PadTypeNames[GetPadType()];
}

std::string GetPadSerial() {
    const THidDevice *device = PadDeviceByIndex(0);
    return device == nullptr ? std::string() : device->SerialNumber();
}

namespace {

// As GetPadType, without its log lines for a missing endpoint.
void NotePadType() {
    const THidDevice *first = HidEndPoints && !HidEndPoints->empty() ? HidEndPoints->front() : nullptr;
    SharedPadState.PadType =
        first == nullptr ? ptUnknown
                         : PadTypeFromIds(first->Attributes().VendorID, first->Attributes().ProductID);
}

} // namespace

void AddPadEndpoint(THidDevice &Device) {
    if (!HidEndPoints)
        return;
    std::vector<THidDevice *> &list = *HidEndPoints;
    // A pointer already in the list is not inserted again, but the pad type is still noted below.
    if (std::find(list.begin(), list.end(), &Device) == list.end()) {
        // The endpoints of one pad stay together and in ascending interface number, so that endpoint
        // 0, which carries the commands, is the pad's first interface in whatever order its
        // interfaces arrive. Another pad's endpoints follow the pads already listed.
        const auto samePad = [&](const THidDevice *listed) {
            return listed != nullptr && EndpointsOfSamePad(*listed, Device);
        };
        // base() of the reverse search points just after the last listed endpoint of the same pad;
        // when none is listed it is begin(), which is turned into end() so that a new pad goes
        // last.
        auto at = std::find_if(list.rbegin(), list.rend(), samePad).base();
        if (at == list.begin())
            at = list.end();
        // Steps back over same-pad endpoints with a higher interface number: with interfaces 0 and
        // 2 listed, an arriving 1 stops after 0 and the list reads 0, 1, 2. An equal number stays
        // after the one already listed.
        while (at != list.begin() && samePad(*(at - 1)) &&
               (*(at - 1))->InterfaceNumber() > Device.InterfaceNumber())
            --at;
        list.insert(at, &Device);
    }
    NotePadType();
}

void RemovePadEndpoint(const THidDevice &Device) {
    if (HidEndPoints)
        std::erase(*HidEndPoints, &Device);
    // Called even when the list does not exist.
    ForgetBrokenPad(&Device);
    NotePadType();
}

void ClearPadEndpoints() {
    if (HidEndPoints)
        HidEndPoints->clear();
    ForgetBrokenPad(nullptr);
    NotePadType();
}

bool EndpointsMissing(std::int32_t Expected) {
    if (!HidEndPoints) {
        LogMessage(0, "No assigned Device List found");
        return true;
    }
    const auto count = static_cast<std::int64_t>(HidEndPoints->size());
    // An empty list is always incomplete, even for a bootloader.
    if (count <= 0)
        return true;
    // An excluded interface is never collected, so one endpoint fewer is needed: Expected 3 with
    // an excluded name set needs only 2.
    const std::int64_t needed = ExcludedInterfaceName.empty() ? Expected : std::int64_t{Expected} - 1;
    // A bootloader counts as complete with any non-empty list, whatever Expected is.
    if (GetPadType() == ptBootLoader)
        return false;
    return needed > count;
}
