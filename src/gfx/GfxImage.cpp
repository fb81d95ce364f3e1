// TGfxImage: states, Assign, per-pixel access, the picture files by extension and layer composition.
#include "gfx/GfxImage.h"
#include "gfx/Bmp.h"
#include "gfx/FileIo.h"
#include "gfx/GfxError.h"
#include "gfx/Jpeg.h"
#include "gfx/Orientation.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Turns a buffer pixel 0xAARRGGBB into a toolkit color 0x00BBGGRR and drops alpha: 0x80112233
// gives 0x00332211.
constexpr std::uint32_t ArgbToTColor(std::uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// A JPEG file's picture as viewers show it.
TGfxBitmap UprightJpeg(std::span<const std::uint8_t> data) {
    // Decoding and orientation finish before any picture is touched, so a failure throws before
    // Assign runs.
    return TGfxBitmap{GfxOrient(JpegDecode(data), JpegExifOrientation(data))};
}

} // namespace

TGfxFileType GfxFileTypeOf(const std::string &name) {
    // A dot before the last slash belongs to a directory, so "a.b/c" has no extension; only '/'
    // counts as a separator.
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return gftNone;
    std::string ext = name.substr(dot);
    // ASCII rules: a locale's upper case (Turkish "i" to a dotted capital) would miss ".img".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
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
    // Only the low 24 bits are kept, so an alpha byte in color is dropped.
    FTransparentColor = color & 0xFFFFFF;
}

void TGfxImage::CreateAlpha() {
    // A second call leaves the alpha values that an earlier call or a load gave.
    if (FHasAlpha)
        return;
    for (std::uint32_t &p : FBuffer.Pixels)
        p |= 0xFF000000u;
    FHasAlpha = true;
}

void TGfxImage::Assign(const TGfxBitmap &bitmap) {
    // Copies the bitmap and hands the copy to the moving overload; the caller's bitmap is left
    // intact.
    Assign(TGfxBitmap(bitmap));
}

void TGfxImage::Assign(TGfxBitmap &&bitmap) {
    FBuffer = std::move(bitmap.Buffer);
    FHasAlpha = bitmap.HasAlpha;
    FTransparent = bitmap.Transparent;
    // A bitmap not marked transparent clears the flag but leaves the previous FTransparentColor in
    // place.
    if (bitmap.Transparent)
        FTransparentColor = bitmap.TransparentColor & 0xFFFFFF;
}

void TGfxImage::getPixel(int x, int y, TGfxColor &col) const {
    if (x < 0 || y < 0 || x >= FBuffer.Width || y >= FBuffer.Height)
        return;
    // Going through the toolkit color gives col the r, g, b of the buffer's RRGGBB bytes; the
    // stored alpha is replaced by 255.
    GfxColorFromTColor(col, 255, ArgbToTColor(FBuffer.Row(y)[x]));
}

std::int32_t TGfxImage::GetPixel(std::int64_t index, TImageType iType) const {
    // Out-of-range indices, negative ones included, give 0 instead of reading past the buffer.
    if (index < 0 || static_cast<std::uint64_t>(index) >= FBuffer.Pixels.size())
        return 0;
    const std::uint32_t p = FBuffer.Pixels[static_cast<std::size_t>(index)];
    switch (iType) {
    case iType8888:
        // iType8888 forces full opacity whatever alpha is stored.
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
    // The stored alpha byte stays; only the three color bytes are replaced.
    p = (p & 0xFF000000u) | GfxColorToRGB888(col);
}

namespace {

bool IsUsableFile(const std::string &fName, TGfxFileType type) {
    std::error_code ec;
    // The error_code overload makes a file that cannot be inspected count as unusable instead of
    // throwing.
    return GfxFileTypeOf(fName) == type && std::filesystem::is_regular_file(fName, ec);
}

// Pixels that a BMP run-length stream leaves unwritten come back transparent; a BMP picture is opaque.
TGfxBitmap Opaque(TPixelBuffer &&buffer) {
    TGfxBitmap bitmap;
    bitmap.Buffer = std::move(buffer);
    for (std::uint32_t &p : bitmap.Buffer.Pixels)
        p |= 0xFF000000u;
    return bitmap;
}

} // namespace

TGfxImage::TGfxImage(const std::string &fName) {
    // An unknown extension leaves the empty picture; a failing load throws out of the constructor.
    switch (GfxFileTypeOf(fName)) {
    case gftPNG:
        *this = CreateFromPngFile(fName);
        break;
    case gftBMP:
        *this = CreateFromBmpFile(fName);
        break;
    case gftJPG:
        *this = CreateFromJPGFile(fName);
        break;
    case gftIMG:
        *this = CreateFromIMGFile(fName);
        break;
    case gftNone:
        break;
    }
}

TGfxImage::TGfxImage(int cx, int cy) {
    // Checked before the casts, since a negative side would turn into a huge unsigned value and
    // give a misleading size error.
    if (cx < 0 || cy < 0)
        throw EGfxError("Picture size out of range: " + std::to_string(cx) + " x " + std::to_string(cy));
    GfxCheckPictureSize("Picture size", static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy));
    FBuffer.Width = cx;
    FBuffer.Height = cy;
    // Opaque black: alpha 255, color 0.
    FBuffer.Pixels.assign(static_cast<std::size_t>(cx) * cy, 0xFF000000u);
    // Black is marked transparent, so as a DrawLayer foreground the untouched pixels of this
    // picture leave the background showing.
    SetTransparentColor(0);
    FPng.FInterlaced = true;
    FPng.FMaxIdatSize = 100;
    FPng.FCompressedTexts = {{"Made using", std::string("libpng ") + PNG_LIBPNG_VER_STRING},
                             {"Website", "http://www.libpng.org/pub/png/libpng.html"}};
    FPng.FTime = TPngTime{2006, 5, 5, 21, 24, 21};
}

TGfxImage TGfxImage::CreateFromPngFile(const std::string &fName) {
    TGfxImage image;
    // A missing file or one whose extension is not PNG gives the empty picture; decoding errors
    // still propagate.
    if (IsUsableFile(fName, gftPNG))
        image.LoadFromFile(fName);
    return image;
}

TGfxImage TGfxImage::CreateFromBmpFile(const std::string &fName) {
    TGfxImage image;
    if (IsUsableFile(fName, gftBMP))
        image.LoadFromBmpFile(fName);
    return image;
}

TGfxImage TGfxImage::CreateFromJPGFile(const std::string &fName) {
    TGfxImage image;
    if (IsUsableFile(fName, gftJPG))
        image.LoadFromJPGFile(fName);
    return image;
}

TGfxImage TGfxImage::Addition(const std::string &bgName, const std::string &fgName) {
    // The background keeps its own alpha state; only color bytes change where the foreground
    // shows.
    TGfxImage bg(bgName);
    const TGfxImage fg(fgName);
    bg.DrawLayer(fg, 0, 0);
    return bg;
}

TGfxImage TGfxImage::CreateAsAddition(const std::string &bgName, const std::string &fgName, int fgXOffset,
                                      int fgYOffset) {
    TGfxImage image(bgName);
    // Done before composing so a background without alpha gets opaque alpha bytes, which SetPixel
    // then preserves.
    image.CreateAlpha();
    const TGfxImage fg(fgName);
    image.DrawLayer(fg, fgXOffset, fgYOffset);
    return image;
}

void TGfxImage::AddAsTransparentLayer(const TGfxImage *imgfg) {
    // A null foreground leaves the picture unchanged, not even given an alpha channel.
    if (imgfg == nullptr)
        return;
    CreateAlpha();
    DrawLayer(*imgfg, 0, 0);
}

// Composes fg, moved by the offsets, over the picture. The foreground's color reaches the picture with
// its own alpha (its alpha channel, 0 on its transparent color, else 255); where it is fully
// transparent or absent the picture keeps its pixel.
void TGfxImage::DrawLayer(const TGfxImage &fg, int fgXOffset, int fgYOffset) {
    // The foreground's transparent color is in toolkit order; swapping its outer bytes gives the
    // buffer's 0x00RRGGBB layout, so toolkit 0x000000FF matches buffer pixel 0x00FF0000.
    const std::uint32_t key = ((fg.FTransparentColor & 0xFF) << 16) | (fg.FTransparentColor & 0xFF00) |
                              ((fg.FTransparentColor >> 16) & 0xFF);
    // Only the picture's own pixels are visited: the foreground is clipped to the picture and
    // whatever lies outside it is ignored.
    for (int x = 0; x < Width(); ++x) {
        // 64-bit arithmetic so an extreme offset cannot overflow int.
        const std::int64_t fx = static_cast<std::int64_t>(x) - fgXOffset;
        if (fx < 0 || fx >= fg.Width())
            continue;
        for (int y = 0; y < Height(); ++y) {
            const std::int64_t fy = static_cast<std::int64_t>(y) - fgYOffset;
            if (fy < 0 || fy >= fg.Height())
                continue;
            const std::uint32_t p = fg.FBuffer.Row(static_cast<int>(fy))[fx];
            // Without an alpha channel the stored alpha bytes are ignored and the pixel counts as
            // opaque, so the blend returns the foreground color unchanged.
            std::int32_t alpha = fg.FHasAlpha ? static_cast<std::int32_t>(p >> 24) : 255;
            if (fg.FTransparent && (p & 0xFFFFFF) == key)
                alpha = 0;
            // Skipped because GfxColorCompose returns a cleared black color for alpha 0, which
            // would otherwise overwrite the pixel.
            if (alpha == 0)
                continue;
            TGfxColor below;
            getPixel(x, y, below);
            // An RGB below selects the color-only blend of GfxColorCompose, and SetPixel stores
            // only its r, g, b; alpha 128 with below red 0 and above red 255 gives red 128.
            below.mode = cmModeRGB;
            TGfxColor above;
            fg.getPixel(static_cast<int>(fx), static_cast<int>(fy), above);
            above.a = alpha;
            above.mode = cmModeARGB;
            SetPixel(x, y, GfxColorCompose(below, above));
        }
    }
}

std::unique_ptr<TGfxBitmap> TGfxImage::PNGFileToBitmap() const {
    auto bitmap = std::make_unique<TGfxBitmap>();
    // Copies the pixels; the returned bitmap shares nothing with the picture.
    bitmap->Buffer = FBuffer;
    bitmap->HasAlpha = FHasAlpha;
    bitmap->Transparent = FTransparent;
    bitmap->TransparentColor = FTransparentColor;
    return bitmap;
}

void TGfxImage::LoadPng(std::span<const std::uint8_t> data) {
    TPngInfo info;
    TPixelBuffer buffer = PngDecode(data, &info);
    TGfxBitmap bitmap;
    // The decoded pixels are turned or mirrored by the file's orientation before they are taken
    // over.
    bitmap.Buffer = GfxOrient(std::move(buffer), info.FOrientation);
    bitmap.HasAlpha = info.FHasAlpha;
    bitmap.Transparent = info.FHasTransparentColor;
    const std::uint32_t c = info.FTransparentColor;
    // Swaps the outer bytes, giving TGfxBitmap the toolkit order it expects.
    bitmap.TransparentColor = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    // Assign runs only after decoding finished, so a PngDecode failure leaves the picture as it
    // was.
    Assign(std::move(bitmap));
}

// A null stream is ignored.
void TGfxImage::LoadFromPngStream(std::istream *stream) {
    if (stream != nullptr)
        LoadPng(GfxReadStreamBytes(*stream));
}

// Opaque forces alpha 255 on every pixel before Assign; a null stream is ignored.
void TGfxImage::LoadFromBmpStream(std::istream *stream) {
    if (stream != nullptr)
        Assign(Opaque(BmpDecode(GfxReadStreamBytes(*stream))));
}

void TGfxImage::LoadFromJPGStream(std::istream *stream) {
    if (stream != nullptr)
        Assign(UprightJpeg(GfxReadStreamBytes(*stream)));
}

void TGfxImage::LoadFromFile(const std::string &FName) {
    switch (GfxFileTypeOf(FName)) {
    case gftBMP:
        LoadFromBmpFile(FName);
        break;
    case gftJPG:
        LoadFromJPGFile(FName);
        break;
    case gftIMG:
        LoadFromIMGFile(FName);
        break;
    case gftNone:
    // A missing or unknown extension is read as PNG, so the content decides whether the load
    // fails.
    case gftPNG:
        LoadPng(GfxReadFileBytes(FName));
        break;
    }
}

void TGfxImage::LoadFromBmpFile(const std::string &fName) {
    Assign(Opaque(BmpDecode(GfxReadFileBytes(fName))));
}

void TGfxImage::LoadFromJPGFile(const std::string &fName) {
    Assign(UprightJpeg(GfxReadFileBytes(fName)));
}

std::vector<std::uint8_t> TGfxImage::EncodePng() const {
    TPngWriteOptions options = FPng;
    // Alpha is written only when the picture carries it.
    options.FWriteAlpha = FHasAlpha;
    // A transparent color is passed only for pictures without alpha, converted from toolkit order
    // to 0x00RRGGBB.
    if (FTransparent && !FHasAlpha)
        options.FTransparentColor = ((FTransparentColor & 0xFF) << 16) | (FTransparentColor & 0xFF00) |
                                    ((FTransparentColor >> 16) & 0xFF);
    return PngEncode(FBuffer, options);
}

void TGfxImage::SaveToFile(const std::string &FName) const {
    switch (GfxFileTypeOf(FName)) {
    case gftBMP:
        SaveToBmpFile(FName);
        break;
    case gftJPG:
        SaveToJPGFile(FName);
        break;
    case gftIMG:
        // The pad format is written with conType 1 here.
        SaveToIMGFile(1, FName);
        break;
    case gftNone:
    case gftPNG:
        GfxWriteFileBytes(FName, EncodePng());
        break;
    }
}

void TGfxImage::SavePNGByteArray(TByteArray &ByteArray) const {
    ByteArray = EncodePng();
}

void TGfxImage::SaveToBmpFile(const std::string &fName) const {
    // BmpEncode24 writes 24-bit pixels, so alpha is lost.
    GfxWriteFileBytes(fName, BmpEncode24(FBuffer));
}

void TGfxImage::SaveToJPGFile(const std::string &fName) const {
    // Fixed quality 90; JpegEncode reads each pixel with its alpha byte ignored, so alpha is lost.
    GfxWriteFileBytes(fName, JpegEncode(FBuffer, 90));
}

std::unique_ptr<std::stringstream> TGfxImage::GetAsStream() const {
    const std::vector<std::uint8_t> png = EncodePng();
    auto stream = std::make_unique<std::stringstream>(std::string(png.begin(), png.end()),
                                                      std::ios::in | std::ios::out | std::ios::binary);
    // Both positions are left at the end of the PNG bytes: further writes append, and a reader
    // must seek to the start first.
    stream->seekg(0, std::ios::end);
    stream->seekp(0, std::ios::end);
    return stream;
}
