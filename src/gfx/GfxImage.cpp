// The pixel core of TGfxImage: states, Assign and per-pixel access.
#include "gfx/GfxImage.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::uint32_t ArgbToTColor(std::uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

} // namespace

TGfxFileType GfxFileTypeOf(const std::string &name) {
    const std::size_t slash = name.find_last_of("/\\:");
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return gftNone;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (ext == ".PNG")
        return gftPNG;
    if (ext == ".BMP")
        return gftBMP;
    if (ext == ".JPG" || ext == ".JPEG")
        return gftJPG;
    if (ext == ".IMG" || ext == ".QXI")
        return gftIMG;
    return gftNone;
}

void TGfxImage::SetTransparentColor(std::uint32_t color) {
    FTransparent = true;
    FTransparentColor = color & 0xFFFFFF;
}

void TGfxImage::CreateAlpha() {
    if (FHasAlpha)
        return;
    for (std::uint32_t &p : FBuffer.Pixels)
        p |= 0xFF000000u;
    FHasAlpha = true;
}

void TGfxImage::Assign(const TGfxBitmap &bitmap) {
    Assign(TGfxBitmap(bitmap));
}

void TGfxImage::Assign(TGfxBitmap &&bitmap) {
    FBuffer = std::move(bitmap.Buffer);
    FHasAlpha = bitmap.HasAlpha;
    FTransparent = bitmap.Transparent;
    if (bitmap.Transparent)
        FTransparentColor = bitmap.TransparentColor & 0xFFFFFF;
}

void TGfxImage::getPixel(int x, int y, TGfxColor &col) const {
    if (x < 0 || y < 0 || x >= FBuffer.Width || y >= FBuffer.Height)
        return;
    GfxColorFromTColor(col, 255, ArgbToTColor(FBuffer.Row(y)[x]));
}

std::int32_t TGfxImage::GetPixel(std::int64_t index, TImageType iType) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= FBuffer.Pixels.size())
        return 0;
    const std::uint32_t p = FBuffer.Pixels[static_cast<std::size_t>(index)];
    switch (iType) {
    case iType8888:
        return static_cast<std::int32_t>(p | 0xFF000000u);
    case iType888:
        return static_cast<std::int32_t>(p & 0xFFFFFF);
    case iType565:
        return static_cast<std::int32_t>(Pack565((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
    return 0;
}

void TGfxImage::SetPixel(int x, int y, const TGfxColor &col) {
    if (x < 0 || y < 0 || x >= FBuffer.Width || y >= FBuffer.Height)
        return;
    std::uint32_t &p = FBuffer.Row(y)[x];
    p = (p & 0xFF000000u) | GfxColorToRGB888(col);
}
