// JPEG reading and writing through libjpeg-turbo's libjpeg API, straight between the file and the
// program's 32-bit pixel buffer. libjpeg errors become EGfxError; the library never ends the process.
#pragma once

#include "gfx/PixelBuffer.h"

class TFitCanvas;
struct TGfxSize;

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The least size a decode needs for a picture of the stored size (width, height).
using TJpegScale = std::function<TGfxSize(int width, int height)>;

// Gray and colour files (YCbCr, RGB, CMYK) decode to opaque pixels (A = 0xFF). Throws EGfxError for
// anything libjpeg rejects, for truncated data, for a picture whose pixels and libjpeg's working memory
// GfxCheckPictureSize refuses, and for more scans or passes over the picture than encoders write
// (JpegMaxScans, JpegMaxPasses), found from the markers before anything is decoded.
// With scale, the picture is decoded at the smallest of libjpeg's sizes n/8 (n = 1 to 8) of the stored
// one that has at least the size scale names (the stored size when none is that small).
TPixelBuffer JpegDecode(std::span<const std::uint8_t> data, const TJpegScale *scale = nullptr);

// Real encoders write about 10 scans and go over each block about 6 times.
constexpr int JpegMaxScans = 64;
constexpr int JpegMaxPasses = 16;

// Decodes as JpegDecode, with the same checks and errors, and draws only the rows the canvas asks for;
// the other rows are skipped where libjpeg can skip them.
void JpegDecodeFitted(std::span<const std::uint8_t> data, TFitCanvas &canvas);

// Baseline colour JPEG (YCbCr, 4:2:0) of the R, G, B bytes; the A bytes are ignored. quality 1..100.
// Throws EGfxError for an empty or inconsistent buffer and for sides over JPEG's 65500.
std::vector<std::uint8_t> JpegEncode(const TPixelBuffer &image, int quality = 90);
