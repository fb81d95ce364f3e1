// The display a pad type shows pictures on. The family decides which frame the main window builds,
// which slot table (names and sizes of the pad files) an upload uses, and which pad types the
// program looks for at all.
#pragma once

#include "pad/HidGlobals.h"

#include <cstdint>

enum TDisplayFamily : std::uint8_t {
    dfNone, // no picture slots: the program does not build a frame for the type
    df4x3,  // 640 x 480 promo screens
    df16x9  // 480 x 272 promo screens
};

// Every enumerator is listed, so that a new pad type gets a compiler warning here until it is
// given its family; a value outside TPadType has none.
constexpr TDisplayFamily DisplayFamilyOf(TPadType PadType) {
    switch (PadType) {
    case ptLirraPad:
        return df4x3;
    case ptWennaPad:
    case ptZeltoPad:
        return df16x9;
    case ptUnknown:
    case ptBootLoader:
    case ptTamber1x:
    case ptTamber3x:
    case ptDovanPad:
    case ptOrbiPad:
    case ptHeskPad:
        return dfNone;
    }
    return dfNone;
}

// The pad types that have a display family.
constexpr TPadTypeSet PadTypesWithDisplay() {
    TPadTypeSet set = 0;
    for (int t = 0; t < PadTypeCount; ++t)
        if (DisplayFamilyOf(static_cast<TPadType>(t)) != dfNone)
            set |= PadTypeBit(static_cast<TPadType>(t));
    return set;
}
