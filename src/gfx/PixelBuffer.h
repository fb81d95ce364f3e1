// The one pixel buffer of the program: 32 bits per pixel, 0xAARRGGBB as a native 32-bit word, rows
// top-down without padding, so that a QImage of Format_ARGB32/Format_RGB32 can wrap Pixels.data().
#pragma once

#include <cstdint>
#include <vector>

struct TPixelBuffer {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels; // Width * Height words, row after row

    std::uint32_t *Row(int y) { return Pixels.data() + static_cast<std::size_t>(y) * Width; }
    const std::uint32_t *Row(int y) const { return Pixels.data() + static_cast<std::size_t>(y) * Width; }
};
