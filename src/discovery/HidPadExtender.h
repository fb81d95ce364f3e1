// The product table: which USB vendor and product ids belong to which pad type. The first row that
// matches a device wins, so the row order matters.
#pragma once

#include "discovery/PadVendorIds.h"
#include "pad/HidGlobals.h"

#include <array>
#include <cstdint>

struct TRProductInfoList {
    std::int32_t VID;
    std::int32_t PMIN; // lowest product id of the row, inclusive
    std::int32_t PMAX; // highest product id of the row, inclusive
    TPadType PType;
};

// Constant-initialised, so that it is ready before any other unit starts.
extern const std::array<TRProductInfoList, 30> ProductInfoList;
