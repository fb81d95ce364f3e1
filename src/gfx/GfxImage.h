// TGfxImage, the picture object every picture passes through: a 32-bit pixel buffer with transparency,
// pixel access through TGfxColor, the pad's run-length format, the picture files by extension, layer
// composition and the geometry that fits a picture into a pad slot.
#pragma once

#include "gfx/GfxColor.h"
#include "gfx/PixelBuffer.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

enum TGfxFileType : std::uint8_t { gftNone, gftPNG, gftBMP, gftJPG, gftIMG };

TGfxFileType GfxFileTypeOf(const std::string &name);

using TByteArray = std::vector<std::uint8_t>;

// The escape word of the pad format: it starts a run (escape, count, value).
constexpr std::uint32_t RleEscapeWord = 0xCAFE;

// The largest picture a decoder allocates: 16384 x 16384 pixels (1 GiB of pixels).
constexpr std::uint64_t GfxMaxPixels = 16384ull * 16384ull;

// A decoded picture before a container takes it over. TransparentColor is a toolkit color
// (0x00BBGGRR) and counts only when Transparent is set; HasAlpha says whether the alpha bytes carry
// information (without it every pixel is opaque).
struct TGfxBitmap {
    TPixelBuffer Buffer;
    bool HasAlpha = false;
    bool Transparent = false;
    std::uint32_t TransparentColor = 0;
};

class TGfxImage {
public:
    // The empty state: no picture, 0 x 0.
    TGfxImage() = default;

    static TGfxImage CreateFromIMGFile(const std::string &fName);

    int Width() const { return FBuffer.Width; }
    int Height() const { return FBuffer.Height; }
    bool Transparent() const { return FTransparent; }
    std::uint32_t TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(std::uint32_t color);
    bool HasAlpha() const { return FHasAlpha; }
    // Gives the picture an alpha channel; every pixel becomes opaque.
    void CreateAlpha();
    const TPixelBuffer &Buffer() const { return FBuffer; }

    // Takes over size, pixels and, when the bitmap is marked transparent, its transparent color.
    void Assign(const TGfxBitmap &bitmap);
    void Assign(TGfxBitmap &&bitmap);

    // Inside the picture: col := the pixel with a = 255, mode untouched. Outside: col is not written.
    void getPixel(int x, int y, TGfxColor &col) const;
    std::int32_t GetPixel(std::int64_t index, TImageType iType) const;
    // Inside the picture the pixel takes r, g, b of col; its alpha stays.
    void SetPixel(int x, int y, const TGfxColor &col);
    std::int32_t GetUnusedColor(TImageType colType) const;

    // The pad format.
    std::unique_ptr<std::stringstream> RLECompress(int conType, TImageType iType) const;
    static std::unique_ptr<TGfxBitmap> RLEStreamDecompress(std::istream &inputFile);
    static std::unique_ptr<TGfxBitmap> RLEFileDecompress(const std::string &fName);
    void SaveToIMGFile(int conType, const std::string &fName) const;
    void LoadFromIMGStream(std::istream *stream);
    void LoadFromIMGFile(const std::string &fName);
    static void WriteWord(std::ostream &stream, std::int32_t value);
    static void ReadWord(std::istream &stream, std::int32_t &value);

private:
    TPixelBuffer FBuffer;
    bool FTransparent = false;
    std::uint32_t FTransparentColor = 0;
    bool FHasAlpha = false;
};
