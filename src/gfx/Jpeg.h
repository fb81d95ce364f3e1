// JPEG reading and writing through libjpeg-turbo's libjpeg API, straight between the file and the
// program's 32-bit pixel buffer. libjpeg errors become EGfxError; the library never ends the process.
#pragma once

#include "gfx/PixelBuffer.h"

class TFitCanvas;
class TGfxFileSource;

#include <cstdint>
#include <span>
#include <vector>

// Gray and colour files (YCbCr, RGB, CMYK) decode to opaque pixels (A = 0xFF). Throws EGfxError for
// anything libjpeg rejects, for truncated data and for sizes over 16384 x 16384.
TPixelBuffer JpegDecode(std::span<const std::uint8_t> data);

// Decodes as JpegDecode, with the same checks and errors, while reading the file in pieces, and draws
// only the rows the canvas asks for; the other rows are skipped where libjpeg can skip them.
void JpegDecodeFitted(TGfxFileSource &file, TFitCanvas &canvas);

// Baseline colour JPEG (YCbCr, 4:2:0) of the R, G, B bytes; the A bytes are ignored. quality 1..100.
// Throws EGfxError for an empty or oversized buffer.
std::vector<std::uint8_t> JpegEncode(const TPixelBuffer &image, int quality = 90);
