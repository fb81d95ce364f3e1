// Our BMP codec. Every header field is checked against the bytes that are really there before it is used,
// so a lying or truncated file ends in EGfxError and never in a read outside the given span or in an
// allocation the file cannot justify.
#include "gfx/Bmp.h"

#include "gfx/GfxError.h"
#include "gfx/GfxLimits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

namespace {

// A run-length code of two bytes draws at most 255 pixels, and sparse pictures skip more with line and
// picture ends; a stream that claims far more pixels than that per byte is refused before allocating.
constexpr std::uint64_t MaxRlePixelsPerByte = 1024;
// Pixels per metre above this (25400 dpi) are no real device's resolution but a damaged header.
constexpr std::int64_t MaxDensity = 1000000;

// Values of the header's compression field; any other value reaches CheckHeader's default case and
// fails.
constexpr std::uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6;

// Every decoding error ends here, so a caller gets either a whole picture or an EGfxError, never a
// partial result.
[[noreturn]] void Fail(const std::string &message) {
    throw EGfxError("BMP: " + message);
}

// Little-endian reads with no bounds check of their own; each caller first makes sure the span
// holds the bytes at `at` through at+1 or at+3.
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
           std::uint32_t{d[at + 3]} << 24;
}
// Reinterprets the 32 bits as two's complement, so a stored height can come out negative
// (top-down) and a width can come out negative and be refused in CheckHeader.
std::int32_t I32(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::int32_t>(U32(d, at));
}

// One colour channel described by a bit mask: where it sits and how to scale it to 8 bits.
struct TChannel {
    std::uint32_t FMask = 0;
    int FShift = 0;
    std::uint64_t FMax = 0;

    // The mask is shifted down to its lowest set bit, and FMax is then of the form 2^n-1 only when
    // the set bits are one run. For 0x7C00: shift 10, FMax 31, and 31 & 32 == 0 passes. For 0x5:
    // FMax 5, and 5 & 6 == 4 fails. The 64-bit FMax keeps FMax+1 from overflowing for a full
    // 0xFFFFFFFF mask.
    static TChannel Of(std::uint32_t mask) {
        TChannel c;
        c.FMask = mask;
        if (mask != 0) {
            c.FShift = std::countr_zero(mask);
            c.FMax = std::uint64_t{mask} >> c.FShift;
            if ((c.FMax & (c.FMax + 1)) != 0)
                Fail("bit field mask " + std::to_string(mask) + " is not contiguous");
        }
        return c;
    }
    // Scales the field to 0..255 with rounding. For a 5-bit field of 16: (16*255 + 15) / 31 = 132,
    // and 31 maps to exactly 255. An empty mask reads as 0.
    std::uint32_t Get(std::uint32_t value) const {
        if (FMax == 0)
            return 0;
        return static_cast<std::uint32_t>((std::uint64_t{(value & FMask) >> FShift} * 255 + FMax / 2) / FMax);
    }
};

// FOffset is where the pixel data starts in the file. FPaletteStart is where palette entries
// begin, after any separate bit-field masks.
struct THeader {
    std::uint32_t FOffset = 0;
    std::uint32_t FHeaderSize = 0;
    std::int64_t FWidth = 0;
    std::int64_t FHeight = 0; // negative: top-down
    int FBitCount = 0;
    std::uint32_t FCompression = BiRgb;
    std::uint32_t FSizeImage = 0;
    std::uint32_t FColorsUsed = 0;
    bool FCore = false; // OS/2 1.x header: 3-byte palette entries
    std::size_t FPaletteStart = 0;
    std::array<std::uint32_t, 4> FMasks{}; // red, green, blue, alpha
};

// Eighteen bytes cover the 14-byte file header plus the header-size field. A size field smaller
// than the data is accepted, so trailing bytes are tolerated.
THeader ReadHeader(std::span<const std::uint8_t> d) {
    if (d.size() < 18 || d[0] != 'B' || d[1] != 'M')
        Fail("not a BMP file");
    THeader h;
    const std::uint32_t fileSize = U32(d, 2);
    if (fileSize > d.size())
        Fail("file is truncated: header says " + std::to_string(fileSize) + " bytes, file has " +
             std::to_string(d.size()));
    h.FOffset = U32(d, 10);
    h.FHeaderSize = U32(d, 14);
    const std::uint32_t hs = h.FHeaderSize;
    // Windows headers have these fixed sizes. Any other multiple of 4 from 16 to 64 is taken as an
    // OS/2 2.x header, and 12 as the OS/2 1.x core header.
    const bool windows = hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124;
    const bool os2v2 = hs >= 16 && hs <= 64 && !windows && hs % 4 == 0;
    if (hs != 12 && !windows && !os2v2)
        Fail("unknown header size " + std::to_string(hs));
    // Once the whole header is known to be present, every fixed-offset read below stays in range.
    // Each optional field is read only if hs reaches past its end (e.g. colours used at 46..49
    // needs hs >= 36), and otherwise keeps its default.
    if (d.size() < 14 + std::size_t{hs})
        Fail("file is truncated in its header");

    int planes = 0;
    // The core header stores unsigned 16-bit sizes, so such a picture is never top-down.
    if (hs == 12) {
        h.FCore = true;
        h.FWidth = U16(d, 18);
        h.FHeight = U16(d, 20);
        planes = U16(d, 22);
        h.FBitCount = U16(d, 24);
    } else {
        h.FWidth = I32(d, 18);
        h.FHeight = I32(d, 22);
        planes = U16(d, 26);
        h.FBitCount = U16(d, 28);
        if (hs >= 20)
            h.FCompression = U32(d, 30);
        if (hs >= 24)
            h.FSizeImage = U32(d, 34);
        if (hs >= 36)
            h.FColorsUsed = U32(d, 46);
        if (windows) {
            // Densities exist only in Windows headers. They are read only to refuse damaged
            // headers and are not kept.
            const std::int64_t xDensity = I32(d, 38), yDensity = I32(d, 42);
            if (xDensity < 0 || yDensity < 0 || xDensity > MaxDensity || yDensity > MaxDensity)
                Fail("implausible pixel density " + std::to_string(xDensity) + " x " +
                     std::to_string(yDensity));
        }
        // OS/2 2.x uses 3 and 4 for Huffman 1D and RLE24, which we do not read
        if (os2v2 && h.FCompression != BiRgb && h.FCompression != BiRle8 && h.FCompression != BiRle4)
            Fail("unsupported OS/2 compression " + std::to_string(h.FCompression));
    }
    if (planes != 1)
        Fail("plane count " + std::to_string(planes) + " is not 1");

    h.FPaletteStart = 14 + std::size_t{hs};
    // OS/2 headers have already failed for these compressions, so only Windows headers get here.
    // From 52 bytes on, the masks sit inside the header (alpha from 56). A 40-byte header has them
    // right after it, and they push the palette start back.
    if (h.FCompression == BiBitfields || h.FCompression == BiAlphaBitfields) {
        const std::size_t maskCount = h.FCompression == BiAlphaBitfields ? 4 : 3;
        if (hs >= 52) {
            for (std::size_t i = 0; i < 3; ++i)
                h.FMasks[i] = U32(d, 54 + 4 * i);
            if (hs >= 56)
                h.FMasks[3] = U32(d, 66);
        } else {
            if (d.size() < h.FPaletteStart + 4 * maskCount)
                Fail("file is truncated in its bit fields");
            for (std::size_t i = 0; i < maskCount; ++i)
                h.FMasks[i] = U32(d, h.FPaletteStart + 4 * i);
            h.FPaletteStart += 4 * maskCount;
        }
    }
    return h;
}

void CheckHeader(const THeader &h, std::size_t fileSize) {
    // A negative height means top-down; its magnitude is the row count used everywhere later.
    if (h.FWidth <= 0 || h.FHeight == 0)
        Fail("invalid size " + std::to_string(h.FWidth) + " x " + std::to_string(h.FHeight));
    GfxCheckPictureSize("BMP", static_cast<std::uint64_t>(h.FWidth),
                        static_cast<std::uint64_t>(h.FHeight < 0 ? -h.FHeight : h.FHeight));
    switch (h.FCompression) {
    case BiRgb:
        if (h.FBitCount != 1 && h.FBitCount != 2 && h.FBitCount != 4 && h.FBitCount != 8 &&
            h.FBitCount != 16 && h.FBitCount != 24 && h.FBitCount != 32)
            Fail("unsupported bit count " + std::to_string(h.FBitCount));
        break;
    case BiRle8:
    case BiRle4:
        if (h.FBitCount != (h.FCompression == BiRle8 ? 8 : 4))
            Fail("run-length coding with bit count " + std::to_string(h.FBitCount));
        if (h.FHeight < 0)
            Fail("run-length coded pictures cannot be top-down");
        break;
    case BiBitfields:
    case BiAlphaBitfields:
        if (h.FBitCount != 16 && h.FBitCount != 32)
            Fail("bit fields with bit count " + std::to_string(h.FBitCount));
        break;
    default:
        Fail("unsupported compression " + std::to_string(h.FCompression));
    }
    // The offset must not lie before the palette or masks, and must lie inside the data. This
    // keeps FOffset - FPaletteStart from underflowing in ReadPalette and leaves at least one pixel
    // byte.
    if (h.FOffset < h.FPaletteStart || h.FOffset >= fileSize)
        Fail("pixel data offset " + std::to_string(h.FOffset) + " lies outside the file");
}

// The count is the 2^bits a pixel can index, limited to the entries that fit before the pixel
// data. A nonzero colours-used field must fit that room, and is then limited to 2^bits. Example:
// 8-bit, palette at 54, data at 1078, 4-byte entries: room 256; colours-used 16 gives 16 entries.
// Entries are stored blue, green, red; any fourth byte is ignored and alpha is forced opaque.
std::vector<std::uint32_t> ReadPalette(std::span<const std::uint8_t> d, const THeader &h) {
    const std::size_t entrySize = h.FCore ? 3 : 4;
    const std::size_t room = (h.FOffset - h.FPaletteStart) / entrySize;
    const std::size_t full = std::size_t{1} << h.FBitCount;
    std::size_t count = std::min(full, room);
    if (h.FColorsUsed != 0) {
        if (h.FColorsUsed > room)
            Fail("palette of " + std::to_string(h.FColorsUsed) + " colours overruns the pixel data");
        count = std::min<std::size_t>(h.FColorsUsed, full);
    }
    if (count == 0)
        Fail("palette is missing");
    std::vector<std::uint32_t> palette(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = h.FPaletteStart + i * entrySize;
        palette[i] = 0xFF000000u | std::uint32_t{d[at + 2]} << 16 | std::uint32_t{d[at + 1]} << 8 | d[at];
    }
    return palette;
}

// A short palette is legal, so indices in the pixel data are checked one by one rather than
// trusted.
std::uint32_t PaletteColour(const std::vector<std::uint32_t> &palette, unsigned index) {
    if (index >= palette.size())
        Fail("colour index " + std::to_string(index) + " lies beyond the palette of " +
             std::to_string(palette.size()));
    return palette[index];
}

// The image row that file row `fileRow` fills.
int TargetRow(const THeader &h, int height, int fileRow) {
    // Bottom-up files store the last image row first: with height 4, file row 0 fills image row 3.
    return h.FHeight < 0 ? fileRow : height - 1 - fileRow;
}

void DecodeUncompressed(std::span<const std::uint8_t> d, const THeader &h,
                        const std::vector<std::uint32_t> &palette, TPixelBuffer &image, bool &hasAlphaMask) {
    const int width = image.Width, height = image.Height;
    // Rows are padded to 4 bytes. For width 3 at 24 bits, the stride is (72 + 31) / 32 * 4 = 12
    // bytes, while lastRow is 9 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * h.FBitCount + 31) / 32 * 4;
    const std::size_t lastRow = (static_cast<std::size_t>(width) * h.FBitCount + 7) / 8;
    const std::size_t available = d.size() - h.FOffset;
    if (h.FSizeImage > available)
        Fail("image size field of " + std::to_string(h.FSizeImage) + " bytes overruns the file");
    // the last row may lack its padding
    if (stride * static_cast<std::size_t>(height - 1) + lastRow > available)
        Fail("file is truncated in its pixel data");

    TChannel r, g, b, a;
    // Plain 16- and 32-bit pictures use the fixed 5-5-5 and 8-8-8 masks with no alpha. Bit-field
    // pictures use the header masks, which must fit the pixel, must not overlap and must have all
    // three colours nonempty.
    if (h.FBitCount == 16 || h.FBitCount == 32) {
        std::array<std::uint32_t, 4> masks = h.FMasks;
        if (h.FCompression == BiRgb)
            masks = h.FBitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x3E0, 0x1F, 0}
                                      : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
        const std::uint64_t limit = h.FBitCount == 16 ? 0xFFFF : 0xFFFFFFFF;
        for (std::size_t i = 0; i < 4; ++i) {
            if (masks[i] > limit)
                Fail("bit field mask exceeds the pixel size");
            for (std::size_t j = 0; j < i; ++j)
                if (masks[i] & masks[j])
                    Fail("bit field masks overlap");
        }
        if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0)
            Fail("a colour bit field mask is empty");
        r = TChannel::Of(masks[0]), g = TChannel::Of(masks[1]), b = TChannel::Of(masks[2]);
        a = TChannel::Of(masks[3]);
        hasAlphaMask = masks[3] != 0;
    }

    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const std::uint8_t *src = d.data() + h.FOffset + stride * static_cast<std::size_t>(fileRow);
        std::uint32_t *dst = image.Row(TargetRow(h, height, fileRow));
        switch (h.FBitCount) {
        case 1:
        case 2:
        case 4:
        case 8: {
            // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 4 (high
            // nibble), and x = 1 is bit 4, shift 0 (low nibble).
            const int bits = h.FBitCount;
            const unsigned mask = (1u << bits) - 1;
            for (int x = 0; x < width; ++x) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                const unsigned index = src[bit / 8] >> (8 - bits - bit % 8) & mask;
                dst[x] = PaletteColour(palette, index);
            }
            break;
        }
        case 24:
            // Stored blue, green, red, with no alpha.
            for (int x = 0; x < width; ++x, src += 3)
                dst[x] = 0xFF000000u | std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0];
            break;
        // Covers 16 and 32 bits: a little-endian pixel value split by the channel masks. Without
        // an alpha mask, every pixel is opaque.
        default: {
            const bool wide = h.FBitCount == 32;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = wide ? std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8 |
                                                   std::uint32_t{src[2]} << 16 | std::uint32_t{src[3]} << 24
                                             : std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8;
                src += wide ? 4 : 2;
                const std::uint32_t alpha = hasAlphaMask ? a.Get(v) : 255;
                dst[x] = alpha << 24 | r.Get(v) << 16 | g.Get(v) << 8 | b.Get(v);
            }
        }
        }
    }
}

// RLE4/RLE8 with end of line, end of picture and delta codes. Runs past the end of a row or of the
// picture are errors; pixels the stream skips stay transparent black.
void DecodeRle(std::span<const std::uint8_t> d, const THeader &h, const std::vector<std::uint32_t> &palette,
               TPixelBuffer &image) {
    // A nonzero image-size field bounds the stream so that trailing file bytes are not decoded as
    // codes.
    std::size_t end = d.size();
    if (h.FSizeImage != 0) {
        if (h.FSizeImage > d.size() - h.FOffset)
            Fail("image size field of " + std::to_string(h.FSizeImage) + " bytes overruns the file");
        end = h.FOffset + std::size_t{h.FSizeImage};
    }
    const bool four = h.FCompression == BiRle4;
    const int width = image.Width, height = image.Height;
    std::size_t pos = h.FOffset;
    int x = 0, y = 0; // y counts file rows, bottom row first

    // Only bottom-up pictures reach here, so file row y fills image row height-1-y. The x++
    // advances the cursor for the next pixel.
    auto put = [&](unsigned index) {
        if (y >= height || x >= width)
            Fail("run-length data runs past the picture");
        image.Row(height - 1 - y)[x++] = PaletteColour(palette, index);
    };
    auto need = [&](std::size_t count) {
        if (end - pos < count)
            Fail("run-length data is truncated");
    };

    for (;;) {
        // some writers end the picture without the end-of-picture code
        if (end - pos < 2 && (y >= height || (y == height - 1 && x == width)))
            break;
        need(2);
        const unsigned count = d[pos], value = d[pos + 1];
        pos += 2;
        // Encoded run: count pixels of one value. RLE4 alternates the two nibbles, so count 5 with
        // 0x12 gives 1, 2, 1, 2, 1.
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(four ? (i % 2 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        // After a zero count the second byte is an escape: 0 ends the line, 1 ends the picture, 2
        // is a delta, and 3 or more is an absolute run of that many pixels.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // The delta moves right and up by two unsigned bytes. Landing exactly on the end of a
            // row is allowed, but only column 0 one row past the top, where any further pixel
            // fails in put.
            need(2);
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
            if (x > width || y > height || (y == height && x > 0))
                Fail("run-length delta jumps past the picture");
        } else {
            // Absolute runs are padded to an even byte count. RLE4 with 5 pixels needs 3 bytes,
            // read as 4; RLE8 with 3 pixels reads 4.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            need(bytes + bytes % 2);
            for (unsigned i = 0; i < value; ++i)
                put(four ? (i % 2 ? d[pos + i / 2] & 0x0F : d[pos + i / 2] >> 4) : d[pos + i]);
            pos += bytes + bytes % 2;
        }
    }
}

} // namespace

TPixelBuffer BmpDecode(std::span<const std::uint8_t> data, TBmpInfo *info) {
    const THeader h = ReadHeader(data);
    CheckHeader(h, data.size());
    std::vector<std::uint32_t> palette;
    // Only indexed pictures read a palette; the 16-, 24- and 32-bit paths never call
    // PaletteColour.
    if (h.FBitCount <= 8)
        palette = ReadPalette(data, h);

    TPixelBuffer image;
    image.Width = static_cast<int>(h.FWidth);
    image.Height = static_cast<int>(h.FHeight < 0 ? -h.FHeight : h.FHeight);
    const bool rle = h.FCompression == BiRle8 || h.FCompression == BiRle4;
    // cheap tests before the allocation: the rows must fit in the file, a run-length stream must be
    // long enough for its picture
    const std::size_t available = data.size() - h.FOffset;
    if (!rle) {
        const std::size_t stride = (static_cast<std::size_t>(image.Width) * h.FBitCount + 31) / 32 * 4;
        // Here it is enough that the first height-1 strides fit. DecodeUncompressed repeats this
        // with the last row's exact length.
        if (stride * static_cast<std::size_t>(image.Height - 1) > available)
            Fail("file is truncated in its pixel data");
    } else if (static_cast<std::uint64_t>(image.Width) * static_cast<std::uint64_t>(image.Height) >
               MaxRlePixelsPerByte * available) {
        // Run-length input may claim at most 1024 pixels per byte after the offset. With 100
        // bytes, 102400 pixels are allowed, so 400 x 400 is refused.
        Fail("run-length data of " + std::to_string(available) + " bytes is too short for a picture of " +
             std::to_string(image.Width) + " x " + std::to_string(image.Height) + " pixels");
    }
    // New pixels are zero, transparent black, which is what run-length skips leave behind.
    image.Pixels.resize(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height));

    bool hasAlphaMask = false;
    if (rle)
        DecodeRle(data, h, palette, image);
    else
        DecodeUncompressed(data, h, palette, image, hasAlphaMask);

    bool hasAlpha = false;
    // A mask whose pixels are all alpha 0 is read as opaque and filled in. Alpha is reported only
    // when some pixel is not opaque and not every pixel was transparent.
    if (hasAlphaMask) {
        // writers that fill an alpha mask with zeros mean an opaque picture
        bool allTransparent = true, anyTranslucent = false;
        for (std::uint32_t p : image.Pixels) {
            allTransparent = allTransparent && (p >> 24) == 0;
            anyTranslucent = anyTranslucent || (p >> 24) != 0xFF;
        }
        if (allTransparent)
            for (std::uint32_t &p : image.Pixels)
                p |= 0xFF000000u;
        hasAlpha = anyTranslucent && !allTransparent;
    } else if (rle) {
        for (std::uint32_t p : image.Pixels)
            if ((p >> 24) != 0xFF) {
                hasAlpha = true;
                break;
            }
    }
    if (info) {
        info->FBitCount = h.FBitCount;
        info->FCompression = static_cast<int>(h.FCompression);
        info->FTopDown = h.FHeight < 0;
        info->FHasAlpha = hasAlpha;
    }
    return image;
}

std::vector<std::uint8_t> BmpEncode24(const TPixelBuffer &image) {
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        Fail("cannot write a picture of " + std::to_string(image.Width) + " x " +
             std::to_string(image.Height) + " pixels");
    // Three bytes per pixel, rows padded to 4: width 5 gives 15 bytes, stored as 16.
    const std::size_t stride = (static_cast<std::size_t>(image.Width) * 3 + 3) / 4 * 4;
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(image.Height);
    const std::size_t headerBytes = 14 + 40;
    // the file's size fields have 32 bits
    if (headerBytes + pixelBytes > UINT32_MAX)
        Fail("a picture of " + std::to_string(image.Width) + " x " + std::to_string(image.Height) +
             " pixels is too large for a BMP file");
    // The vector starts zeroed, so header fields not written below (reserved bytes, colours used
    // and important) stay 0.
    std::vector<std::uint8_t> out(headerBytes + pixelBytes);

    auto put16 = [&](std::size_t at, std::uint32_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, headerBytes);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(image.Width));
    put32(22, static_cast<std::uint32_t>(image.Height));
    put16(26, 1);
    put16(28, 24);
    put32(30, BiRgb);
    put32(34, static_cast<std::uint32_t>(pixelBytes));
    put32(38, 2835); // 72 dpi
    put32(42, 2835);

    for (int y = 0; y < image.Height; ++y) {
        // Rows are written bottom-up: image row 0 becomes the last stored row. Each pixel gives
        // its low three bytes as blue, green, red, and alpha is dropped.
        std::uint8_t *dst =
            out.data() + headerBytes + stride * static_cast<std::size_t>(image.Height - 1 - y);
        for (const std::uint32_t *p = image.Row(y), *e = p + image.Width; p != e; ++p) {
            *dst++ = static_cast<std::uint8_t>(*p);
            *dst++ = static_cast<std::uint8_t>(*p >> 8);
            *dst++ = static_cast<std::uint8_t>(*p >> 16);
        }
    }
    return out;
}
