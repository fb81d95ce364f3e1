// The color record's conversions and blends.
#include "gfx/GfxColor.h"

#include <cmath>

namespace {

// Keeps the low byte of the two's-complement value, so -1 gives 255 and 256 gives 0.
constexpr std::uint32_t Low8(std::int32_t v) {
    return static_cast<std::uint32_t>(v) & 0xFF;
}

// Rounds to nearest with halves to even (the current rounding mode is never changed by this program).
std::int32_t RoundEven(double v) {
    // nearbyint follows the current rounding mode; with the default one, 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<std::int32_t>(std::nearbyint(v));
}

} // namespace

void GfxColorClear(TGfxColor &col) {
    col.a = col.r = col.g = col.b = 0;
    col.mode = cmModeUNKNOWN;
}

// Each channel is cut to its low byte; mode is left as it was.
void GfxColorSetChannels(TGfxColor &col, std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) {
    col.a = static_cast<std::int32_t>(Low8(a));
    col.r = static_cast<std::int32_t>(Low8(r));
    col.g = static_cast<std::int32_t>(Low8(g));
    col.b = static_cast<std::int32_t>(Low8(b));
}

void GfxColorSetARGB(TGfxColor &col, std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) {
    GfxColorSetChannels(col, a, r, g, b);
    col.mode = cmModeARGB;
}

// The toolkit color holds red in its low byte, so 0x00FF8000 gives r 0, g 128, b 255; mode is left
// untouched.
void GfxColorFromTColor(TGfxColor &col, std::int32_t alpha, std::uint32_t v) {
    col.a = static_cast<std::int32_t>(Low8(alpha));
    col.r = static_cast<std::int32_t>(v & 0xFF);
    col.g = static_cast<std::int32_t>((v >> 8) & 0xFF);
    col.b = static_cast<std::int32_t>((v >> 16) & 0xFF);
}

void GfxColorFromRGB24(TGfxColor &col, std::uint32_t v) {
    col.a = 255;
    col.r = static_cast<std::int32_t>((v >> 16) & 0xFF);
    col.g = static_cast<std::int32_t>((v >> 8) & 0xFF);
    col.b = static_cast<std::int32_t>(v & 0xFF);
}

// Unpack565 puts each field at the top of its byte, so a full red field 0x1F becomes r 0xF8, not
// 255.
void GfxColorFrom565(TGfxColor &col, std::uint32_t w) {
    GfxColorFromRGB24(col, Unpack565(w));
    col.mode = cmModeRGB;
}

std::uint32_t GfxColorToTColor(const TGfxColor &col) {
    return Low8(col.r) | (Low8(col.g) << 8) | (Low8(col.b) << 16);
}

std::uint32_t GfxColorToRGB888(const TGfxColor &col) {
    return (Low8(col.r) << 16) | (Low8(col.g) << 8) | Low8(col.b);
}

std::uint32_t GfxColorToARGB8888(const TGfxColor &col) {
    return (Low8(col.a) << 24) | GfxColorToRGB888(col);
}

std::uint32_t GfxColorTo565(const TGfxColor &col) {
    return Pack565(col.r, col.g, col.b);
}

// Mode is not compared.
bool GfxColorEquals(const TGfxColor &x, const TGfxColor &y) {
    return x.a == y.a && x.r == y.r && x.g == y.g && x.b == y.b;
}

// Linear interpolation by alpha / 255: alpha 255 gives above, 0 gives below, and alpha 51 with
// below 0 and above 100 gives 0.2 * 100 = 20.
std::int32_t BlendChannel(std::int32_t alpha, std::int32_t below, std::int32_t above) {
    const double x = alpha / 255.0;
    return RoundEven(above * x + (1.0 - x) * below);
}

// The result alpha is the union of both alphas (above 128 over below 255 stays 255), while the
// colors are weighted by above's alpha alone.
TGfxColor GfxColorOver(const TGfxColor &below, const TGfxColor &above) {
    const double xa = above.a / 255.0;
    const double xb = below.a / 255.0;
    TGfxColor result;
    result.a = RoundEven(255.0 * (xa + (1.0 - xa) * xb));
    result.r = BlendChannel(above.a, below.r, above.r);
    result.g = BlendChannel(above.a, below.g, above.g);
    result.b = BlendChannel(above.a, below.b, above.b);
    result.mode = cmModeARGB;
    return result;
}

// The checks run in order: a fully transparent above gives the cleared color (all 0, mode
// unknown); an RGB above replaces below; an ARGB above over an RGB below blends the colors but
// keeps a = 0 and mode unknown from the clear; an ARGB above over any other below goes through
// GfxColorOver; any other above mode gives the cleared color.
TGfxColor GfxColorCompose(const TGfxColor &below, const TGfxColor &above) {
    TGfxColor result;
    GfxColorClear(result);
    if (above.a == 0)
        return result;
    if (above.mode == cmModeRGB)
        return above;
    if (above.mode == cmModeARGB) {
        if (below.mode == cmModeRGB) {
            result.r = BlendChannel(above.a, below.r, above.r);
            result.g = BlendChannel(above.a, below.g, above.g);
            result.b = BlendChannel(above.a, below.b, above.b);
            return result;
        }
        return GfxColorOver(below, above);
    }
    return result;
}
