// PNG reading and writing through libpng. Any PNG becomes the program's 32-bit pixel buffer at 8 bits
// per channel; a buffer is written with the settings the picture container asks for (compression level,
// interlacing, data chunk size, transparency, compressed text and time chunks).
#pragma once

#include "gfx/PixelBuffer.h"

class TFitCanvas;
class TGfxFileSource;

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a decoded file said beyond its pixels. 16-bit samples are scaled to 8 bits with rounding
// (v * 255 / 65535); the buffer's A byte holds the file's alpha (alpha channel, palette tRNS entries, or
// 0 for pixels of the tRNS colour of a gray or RGB file); files without any of them are 0xFF throughout.
struct TPngInfo {
    int FBitDepth = 0;                   // as in the header: 1, 2, 4, 8 or 16
    int FColorType = 0;                  // as in the header: 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
    bool FInterlaced = false;            // Adam7
    bool FHasAlpha = false;              // an alpha channel or a tRNS chunk of any kind
    bool FHasTransparentColor = false;   // a tRNS chunk naming one gray or RGB colour of 8 bits or less
    std::uint32_t FTransparentColor = 0; // that colour as 0x00RRGGBB at 8 bits per channel
    int FOrientation = 1;                // the EXIF orientation of an eXIf chunk before the image data
};

struct TPngText {
    std::string FKey; // 1 to 79 Latin-1 characters
    std::string FValue;
};

struct TPngTime {
    int FYear = 2000;
    int FMonth = 1;  // 1..12
    int FDay = 1;    // 1..31
    int FHour = 0;   // 0..23
    int FMinute = 0; // 0..59
    int FSecond = 0; // 0..60
};

// Output settings. The filter is always Sub. Without FWriteAlpha the file is RGB and the A bytes are
// ignored; with it the file is RGBA.
struct TPngWriteOptions {
    int FCompressionLevel = 7;        // zlib level 0..9
    bool FInterlaced = false;         // Adam7 when set
    std::size_t FMaxIdatSize = 65535; // largest image data chunk, at least 6 bytes
    bool FWriteAlpha = false;
    std::optional<std::uint32_t> FTransparentColor; // 0x00RRGGBB written as a tRNS chunk
    std::vector<TPngText> FCompressedTexts;         // written as zTXt chunks, in order
    std::optional<TPngTime> FTime;                  // written as a tIME chunk
};

// Throws EGfxError for anything libpng rejects (bad signature, CRC, truncated data) and for sizes that
// GfxCheckPictureSize refuses. The pixels are as stored; FOrientation says how viewers turn them.
// A chunk that claims more than PngMaxChunkBytes, or whose text needs more, is not given the memory:
// the load fails (or an ancillary chunk's text is dropped) instead.
TPixelBuffer PngDecode(std::span<const std::uint8_t> data, TPngInfo *info = nullptr);

constexpr std::size_t PngMaxChunkBytes = std::size_t{8} << 20;

// Decodes as PngDecode, with the same checks and errors, while reading the file in pieces, and draws
// only the rows the canvas asks for into it; returns what the file said. A picture that is stored
// turned (FOrientation other than 1) is not decoded: the canvas is left as it was.
TPngInfo PngDecodeFitted(TGfxFileSource &file, TFitCanvas &canvas);

// Throws EGfxError for an empty or inconsistent buffer or invalid options.
std::vector<std::uint8_t> PngEncode(const TPixelBuffer &image, const TPngWriteOptions &options = {});
