// The product table: which USB vendor and product ids belong to which pad type (the first row that
// matches a device wins, so the row order matters), and the identity of the attached pad: its type,
// name and serial as endpoint 0 of HidEndPoints reports them, and whether its endpoints are complete.
#pragma once

#include "discovery/PadVendorIds.h"
#include "pad/HidGlobals.h"

#include <array>
#include <cstdint>
#include <string>

struct TRProductInfoList {
    std::int32_t VID;
    std::int32_t PMIN; // lowest product id of the row, inclusive
    std::int32_t PMAX; // highest product id of the row, inclusive
    TPadType PType;
};

// Constant-initialised, so that it is ready before any other unit starts.
extern const std::array<TRProductInfoList, 30> ProductInfoList;

// The type of the first row that matches, ptUnknown when none does.
TPadType PadTypeFromIds(std::int32_t VendorId, std::int32_t ProductId);
// The types of every pair of a vendor id and a product id from two comma-separated lists of
// hexadecimal numbers. Raises EConvertError for an item that is not a hexadecimal number.
TPadTypeSet PadTypesFromIdLists(const std::string &VendorIds, const std::string &ProductIds);

// The attached pad, as endpoint 0 of HidEndPoints reports it: ptUnknown, "unknown type" and the
// empty serial when there is none.
TPadType GetPadType();
std::string GetPadName();
// The whole serial number; searches compare it exactly.
std::string GetPadSerial();
// Changes of HidEndPoints go through these, so that SharedPadState.PadType always holds the type of
// endpoint 0 for the pad code. Add keeps the endpoints of one pad together in ascending USB interface
// number (a device already listed is not added twice; another pad's follow), Remove takes
// the device out wherever it stands, Clear empties the list. Nothing happens while the list does not
// exist.
void AddPadEndpoint(THidDevice &Device);
void RemovePadEndpoint(const THidDevice &Device);
void ClearPadEndpoints();

// True while the endpoint collection is incomplete for a pad that should present Expected endpoints.
bool EndpointsMissing(std::int32_t Expected);
