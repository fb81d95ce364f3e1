// Small pictures built in memory for the picture tests.
#pragma once

#include "gfx/GfxImage.h"

#include <initializer_list>
#include <string>

namespace testpic {

// Gives each 565 word its ARGB value with opaque alpha, in row order; the word count is not
// checked against width times height.
inline TGfxImage From565(int width, int height, const std::vector<std::uint32_t> &words) {
    TGfxBitmap bitmap;
    bitmap.Buffer.Width = width;
    bitmap.Buffer.Height = height;
    for (const std::uint32_t w : words)
        bitmap.Buffer.Pixels.push_back(0xFF000000u | Unpack565(w));
    TGfxImage image;
    image.Assign(std::move(bitmap));
    return image;
}

// Every one of the width times height pixels gets the same stored ARGB value, with no conversion.
inline TGfxImage Filled(int width, int height, std::uint32_t argb) {
    TGfxBitmap bitmap;
    bitmap.Buffer.Width = width;
    bitmap.Buffer.Height = height;
    bitmap.Buffer.Pixels.assign(static_cast<std::size_t>(width) * height, argb);
    TGfxImage image;
    image.Assign(std::move(bitmap));
    return image;
}

// Each value becomes one char that keeps its low byte.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Returns the bytes of the whole encoded stream, wherever its positions stand.
inline std::string Encode(const TGfxImage &image, int conType, TImageType iType = iType565) {
    return image.RLECompress(conType, iType)->str();
}

} // namespace testpic
