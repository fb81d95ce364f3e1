// The EXIF orientation of a picture (TIFF tag 0x0112) and the turn that makes a stored picture stand
// as viewers show it. The reader takes the TIFF block of an EXIF record (a JPEG's APP1 "Exif" segment
// after its six-byte name, a PNG's eXIf chunk) and checks every offset against the block's end: a
// broken block, or a value outside 1 to 8, means "as stored".
#pragma once

#include "gfx/PixelBuffer.h"

#include <cstdint>
#include <span>

// 1 to 8 as the tag says; 1 (as stored) for anything else.
int ExifOrientation(std::span<const std::uint8_t> tiff);
// The orientation of a JPEG file: its first APP1 segment that holds EXIF, found among the segments
// before the first scan; 1 when there is none.
int JpegExifOrientation(std::span<const std::uint8_t> jpeg);
// Whether the orientation turns the picture by a quarter, so that width and height change places.
constexpr bool OrientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}
// The picture as viewers show it: mirrored and/or turned as the orientation (1 to 8) says.
TPixelBuffer GfxOrient(TPixelBuffer &&picture, int orientation);
