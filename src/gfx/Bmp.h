// Our own BMP codec. Reads what real files contain (1 to 32 bits per pixel, RLE4/RLE8, bit fields,
// OS/2 and Windows headers up to V5, bottom-up and top-down) and writes 24-bit files. Malformed files
// give EGfxError; the reader never reads outside the given bytes.
#pragma once

#include "gfx/PixelBuffer.h"

#include <cstdint>
#include <span>
#include <vector>

struct TBmpInfo {
    int FBitCount = 0;    // bits per pixel as stored
    int FCompression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    bool FTopDown = false;
    bool FHasAlpha = false; // some pixel has an alpha below 255 (alpha mask, or skipped by RLE codes)
};

// Pixels not written by an RLE stream (delta jumps, early end of line or file) are transparent black
// (0x00000000); everything else is opaque unless the file has an alpha mask (one whose values are all 0
// counts as none). Colour indices beyond the palette, runs past a row or the picture, sizes that
// GfxCheckPictureSize refuses and run-length streams far too short for their picture throw EGfxError, as do
// truncated or inconsistent files.
TPixelBuffer BmpDecode(std::span<const std::uint8_t> data, TBmpInfo *info = nullptr);

// A bottom-up 24-bit BI_RGB file with a 40-byte header; the A bytes are ignored. Throws EGfxError for an
// empty or inconsistent buffer and for a file larger than 4 GiB.
std::vector<std::uint8_t> BmpEncode24(const TPixelBuffer &image);
