// TGfxImage, the picture object every picture passes through: a 32-bit pixel buffer with transparency,
// pixel access through TGfxColor, the pad's run-length format, the picture files by extension, layer
// composition and the geometry that fits a picture into a pad slot.
#pragma once

#include "gfx/GfxColor.h"
#include "gfx/GfxLimits.h"
#include "gfx/PixelBuffer.h"
#include "gfx/Png.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

enum TGfxFileType : std::uint8_t { gftNone, gftPNG, gftBMP, gftJPG, gftIMG };

TGfxFileType GfxFileTypeOf(const std::string &name);

using TByteArray = std::vector<std::uint8_t>;

// The escape word of the pad format: it starts a run (escape, count, value).
constexpr std::uint32_t RleEscapeWord = 0xCAFE;

// A decoded picture before a container takes it over. TransparentColor is a toolkit color
// (0x00BBGGRR) and counts only when Transparent is set; HasAlpha says whether the alpha bytes carry
// information (without it they are ignored and every pixel counts as opaque).
struct TGfxBitmap {
    TPixelBuffer Buffer;
    bool HasAlpha = false;
    bool Transparent = false;
    std::uint32_t TransparentColor = 0;
};

struct TGfxSize {
    int Width = 0;
    int Height = 0;
};

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const TRect &) const = default;
};

// How a picture is fitted into a pad slot. ffSmooth averages (or, enlarged, interpolates) in linear
// light where ffNearest repeats and drops rows and columns; pictures with transparency are always
// drawn by nearest neighbour. fmContain shows the whole picture with equal margins, fmCover fills
// the slot with the picture scaled by the larger factor and cuts what overflows.
enum TFitFilter : std::uint8_t { ffSmooth, ffNearest };
enum TFitMode : std::uint8_t { fmContain, fmCover };
struct TFitOptions {
    TFitFilter FFilter = ffSmooth;
    TFitMode FMode = fmContain;
    bool operator==(const TFitOptions &) const = default;
};
// How an opaque picture's colours become the pad's 5-6-5 words: dmOff cuts the low bits; dmOn
// diffuses the error (Floyd-Steinberg); dmAuto dithers when that makes the pad file at most 5 % larger.
enum TDitherMode : std::uint8_t { dmAuto, dmOn, dmOff };
constexpr std::size_t DitherMaxGrowthPercent = 5;

// The fit of ResizeProportional as it has always been.
constexpr TFitOptions GfxNearestFit{ffNearest, fmContain};

// The rectangle (Right and Bottom exclusive) into which ResizeProportional draws a width x height
// picture (both positive) fitted into dstWidth x dstHeight. It is empty (Right <= Left or Bottom <= Top) when
// the scaled picture keeps no column or no row: the fitted picture then shows nothing of it.
TRect GfxProportionalRect(int width, int height, int dstWidth, int dstHeight);
// Whether a width x height picture fitted into dstWidth x dstHeight keeps any of its pixels (a
// 3000 x 2 picture in a 480 x 272 slot keeps none: its fitted height is below one row).
bool GfxFitKeepsPixels(int width, int height, int dstWidth, int dstHeight);
// The rectangle into which a fit of the mode draws: GfxProportionalRect for fmContain; for fmCover the
// sizes scaled by the larger factor and truncated, the overflow cut floor(overflow / 2) on the left
// (top) and the rest on the right (bottom), so that the rectangle covers the whole target.
TRect GfxFitRect(int width, int height, int dstWidth, int dstHeight, TFitMode mode);
// Decodes the literals and runs of a pad file's pixel words (the words after its header) into Pixels,
// in row-major order; a run longer than what is left is cut at the end of Pixels. The pixels filled.
std::size_t GfxDecodePadPixels(std::span<const std::uint8_t> Words, std::span<std::uint32_t> Pixels);
// The picture size that the header of a pad file claims, read without decoding anything; 0 x 0 when
// the bytes are too few to hold it.
TGfxSize GfxPadImageHeaderSize(std::span<const std::uint8_t> bytes);

class TGfxImage {
public:
    // The empty state: no picture, 0 x 0.
    TGfxImage() = default;
    // Create(fName): the blank state, then the CreateFrom constructor of the name's type.
    explicit TGfxImage(const std::string &fName);
    // Create(cx, cy): cx x cy black pixels with black as transparent color, written as interlaced PNG
    // with small data chunks, two text chunks and a time chunk.
    TGfxImage(int cx, int cy);

    // The CreateFrom constructors: blank, then loaded when the file exists and has their type.
    static TGfxImage CreateFromPngFile(const std::string &fName);
    static TGfxImage CreateFromBmpFile(const std::string &fName);
    static TGfxImage CreateFromJPGFile(const std::string &fName);
    static TGfxImage CreateFromIMGFile(const std::string &fName);
    // The foreground drawn over the background at (0, 0), honouring its transparency.
    static TGfxImage Addition(const std::string &bgName, const std::string &fgName);
    // The background given an alpha channel, the foreground composed over it per pixel, shifted by
    // the offsets.
    static TGfxImage CreateAsAddition(const std::string &bgName, const std::string &fgName, int fgXOffset,
                                      int fgYOffset);

    int Width() const { return FBuffer.Width; }
    int Height() const { return FBuffer.Height; }
    bool Transparent() const { return FTransparent; }
    std::uint32_t TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(std::uint32_t color);
    bool HasAlpha() const { return FHasAlpha; }
    // Gives the picture an alpha channel; every pixel becomes opaque.
    void CreateAlpha();
    const TPixelBuffer &Buffer() const { return FBuffer; }
    const TPngWriteOptions &PngOptions() const { return FPng; }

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
    // RLECompress(conType, iType565) of the picture dithered as dither says; a picture with
    // transparency and a conType other than 1 are never dithered. A picture whose pixels are 5-6-5
    // values already gives the same bytes in every mode.
    std::unique_ptr<std::stringstream> RLECompress565(int conType, TDitherMode dither) const;
    static std::unique_ptr<TGfxBitmap> RLEStreamDecompress(std::istream &inputFile);
    static std::unique_ptr<TGfxBitmap> RLEFileDecompress(const std::string &fName);
    void SaveToIMGFile(int conType, const std::string &fName) const;
    void LoadFromIMGStream(std::istream *stream);
    void LoadFromIMGFile(const std::string &fName);
    static void WriteWord(std::ostream &stream, std::int32_t value);
    static void ReadWord(std::istream &stream, std::int32_t &value);

    // Files and streams. Every load decodes completely before it replaces the picture, so a failed load
    // (EGfxError) leaves the picture as it was. Stream loads read from the stream's position.
    std::unique_ptr<TGfxBitmap> PNGFileToBitmap() const;
    void LoadFromPngStream(std::istream *stream);
    void LoadFromBmpStream(std::istream *stream);
    void LoadFromJPGStream(std::istream *stream);
    // By extension; an unknown or missing extension is read as PNG.
    void LoadFromFile(const std::string &FName);
    void LoadFromBmpFile(const std::string &fName);
    void LoadFromJPGFile(const std::string &fName);
    // LoadFromFile followed by ResizeProportional(dstWidth, dstHeight, bgcolor), with the same result and
    // the same errors; PNG and JPEG files are fitted while they are decoded, which is faster and never
    // holds the whole picture. Returns the size of the picture in the file (0 x 0 for an empty pad file,
    // which leaves an empty picture).
    // With other options it is LoadFromFile followed by the fit they ask for; a smooth fit of a JPEG
    // decodes at the smallest scale libjpeg offers that still has at least the drawn size.
    TGfxSize LoadFromFileFitted(const std::string &FName, int dstWidth, int dstHeight, std::uint32_t bgcolor,
                                const TFitOptions &options = GfxNearestFit);
    // By extension; an unknown or missing extension is written as PNG, the pad format with conType 1.
    void SaveToFile(const std::string &FName) const;
    void SavePNGByteArray(TByteArray &ByteArray) const;
    void SaveToBmpFile(const std::string &fName) const;
    void SaveToJPGFile(const std::string &fName) const;
    std::unique_ptr<std::stringstream> GetAsStream() const;
    void AddAsTransparentLayer(const TGfxImage *imgfg);

    // Geometry; bgcolor and color are toolkit colors (0x00BBGGRR). Target sizes must be 0 or more and
    // pass GfxCheckPictureSize (EGfxError otherwise).
    void ResizeProportional(int dstWidth, int dstHeight, std::uint32_t bgcolor,
                            const TFitOptions &options = GfxNearestFit);
    // The picture for a pad slot of dstWidth x dstHeight: left as it is when it has that size, else
    // ResizeProportional. EGfxError for an empty picture and for one that would keep none of its
    // pixels (GfxFitKeepsPixels).
    void FitToSize(int dstWidth, int dstHeight, std::uint32_t bgcolor,
                   const TFitOptions &options = GfxNearestFit);
    void ResizeToDimensions(int dstWidth, int dstHeight);
    // Crops to the bounding box of the pixels that differ from color, its last column and row
    // included; returns that box with inclusive Right and Bottom, or (width, height, 0, 0) when every
    // pixel is the background color (the picture is then left as it is).
    TRect SeperateFromBackGround(std::uint32_t color);
    void Preapare4Analyse(int dstWidth, int dstHeight);

private:
    void LoadPng(std::span<const std::uint8_t> data);
    void DrawLayer(const TGfxImage &fg, int fgXOffset, int fgYOffset);
    void StretchDrawInto(TPixelBuffer &target, const TRect &rect) const;
    // The fit into rect of a dstWidth x dstHeight field of bgcolor, by the filter.
    void FitInto(const TRect &rect, int dstWidth, int dstHeight, std::uint32_t bgcolor, TFitFilter filter);
    std::vector<std::uint8_t> EncodePng() const;

    TPixelBuffer FBuffer;
    bool FTransparent = false;
    std::uint32_t FTransparentColor = 0;
    bool FHasAlpha = false;
    TPngWriteOptions FPng;
};
