// The color record of the picture subsystem and its conversions: the toolkit color 0x00BBGGRR, packed
// 24- and 32-bit values, the pad's 5-6-5 word (red in the low bits), and the blends used for layering.
// Pure value code: no allocation, no state, no failure path.
#pragma once

#include <cstdint>

enum TColorType : std::uint8_t { cmModeUNKNOWN, cmModeARGB, cmModeRGB };

enum TImageType : std::uint8_t { iType8888, iType888, iType565 };

struct TGfxColor {
    std::int32_t a = 0;
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    TColorType mode = cmModeUNKNOWN;
};

constexpr std::uint32_t Pack565(std::int32_t r, std::int32_t g, std::int32_t b) {
    return ((static_cast<std::uint32_t>(r) >> 3) & 0x1F) |
           (((static_cast<std::uint32_t>(g) >> 2) & 0x3F) << 5) |
           (((static_cast<std::uint32_t>(b) >> 3) & 0x1F) << 11);
}

// 0x00RRGGBB; each field goes back to the top of its byte with zeros below.
constexpr std::uint32_t Unpack565(std::uint32_t w) {
    return ((w & 0x1F) << 19) | (((w >> 5) & 0x3F) << 10) | (((w >> 11) & 0x1F) << 3);
}

void GfxColorClear(TGfxColor &col);
void GfxColorSetChannels(TGfxColor &col, std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b);
void GfxColorSetARGB(TGfxColor &col, std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b);
void GfxColorFromTColor(TGfxColor &col, std::int32_t alpha, std::uint32_t v);
void GfxColorFromRGB24(TGfxColor &col, std::uint32_t v);
void GfxColorFrom565(TGfxColor &col, std::uint32_t w);

std::uint32_t GfxColorToTColor(const TGfxColor &col);
std::uint32_t GfxColorToRGB888(const TGfxColor &col);
std::uint32_t GfxColorToARGB8888(const TGfxColor &col);
std::uint32_t GfxColorTo565(const TGfxColor &col);
bool GfxColorEquals(const TGfxColor &x, const TGfxColor &y);

std::int32_t BlendChannel(std::int32_t alpha, std::int32_t below, std::int32_t above);
TGfxColor GfxColorOver(const TGfxColor &below, const TGfxColor &above);
TGfxColor GfxColorCompose(const TGfxColor &below, const TGfxColor &above);
