/*
 * Turns a TLogBitmap, UTF-16 text or a byte buffer into the bytes or text the logger dumps.
 * PixelsFit checks that the pixel vector holds exactly Width x Height entries, and both bitmap
 * encoders refuse a picture that fails it. BmpFileBytes also refuses an empty picture and one
 * whose file size would not fit the format's 32-bit size fields. Every result is built in a
 * std::string, which carries binary bytes as well as text.
 */
#include "diag/LogDumps.h"

#include <array>
#include <cstdio>

namespace {

// Negative sizes are refused before the product is formed, so the size_t casts never wrap; a 0 x 5
// picture with no pixels fits.
bool PixelsFit(const TLogBitmap &Image) {
    return Image.Width >= 0 && Image.Height >= 0 &&
           Image.Pixels.size() ==
               static_cast<std::size_t>(Image.Width) * static_cast<std::size_t>(Image.Height);
}

} // namespace

std::optional<std::string> PackedBWHex(const TLogBitmap &Image) {
    if (!PixelsFit(Image))
        return std::nullopt;
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    unsigned byte = 0;
    int bits = 0;
    for (const std::uint32_t pixel : Image.Pixels) {
        // Only the low 24 colour bits count, so 0xFF000000 gives bit 0. Each pixel shifts in at
        // the bottom, so after 8 pixels the first is in bit 7: pixels 1,0,0,0,0,0,0,1 give 0x81,
        // written "81".
        byte = (byte << 1) | ((pixel & 0x00FFFFFFu) != 0 ? 1u : 0u);
        if (++bits == 8) {
            hex += Digits[byte >> 4];
            hex += Digits[byte & 0xF];
            byte = 0;
            bits = 0;
        }
    }
    // Fewer than 8 leftover pixels stay in byte and are never written: a 3 x 3 picture (9 pixels)
    // gives just two digits.
    return hex;
}

std::optional<std::string> BmpFileBytes(const TLogBitmap &Image) {
    if (Image.Width <= 0 || Image.Height <= 0 || !PixelsFit(Image))
        return std::nullopt;
    // Each row of 3-byte pixels is padded to a multiple of 4: width 5 gives 15 bytes, rounded up
    // to 16.
    const std::uint64_t rowSize = (static_cast<std::uint64_t>(Image.Width) * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(Image.Height);
    constexpr std::uint32_t HeaderSize = 14 + 40;
    // The file size field is 32 bits, so header plus pixel data must stay within 0xFFFFFFFF.
    if (imageSize > 0xFFFFFFFFu - HeaderSize)
        return std::nullopt;
    std::string data;
    data.reserve(HeaderSize + imageSize);
    const auto put16 = [&](std::uint16_t v) {
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8);
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    data += "BM";
    // The 14-byte file header: signature, total size, the two reserved 16-bit fields as one zero,
    // and the offset of the pixel data.
    put32(static_cast<std::uint32_t>(HeaderSize + imageSize));
    put32(0);
    put32(HeaderSize);
    // The 40-byte info header: a positive height means bottom-up rows; 1 plane, 24 bits, no
    // compression, equal resolution both ways, no palette.
    put32(40);
    put32(static_cast<std::uint32_t>(Image.Width));
    put32(static_cast<std::uint32_t>(Image.Height));
    put16(1);
    put16(24);
    put32(0);
    put32(static_cast<std::uint32_t>(imageSize));
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = Image.Height - 1; y >= 0; --y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(Image.Width);
        for (int x = 0; x < Image.Width; ++x) {
            const std::uint32_t color = Image.Pixels[rowStart + static_cast<std::size_t>(x)];
            // Each pixel is stored as blue, green, red; from 0x00BBGGRR those are bits 16, 8 and
            // 0.
            data += static_cast<char>((color >> 16) & 0xFF);
            data += static_cast<char>((color >> 8) & 0xFF);
            data += static_cast<char>(color & 0xFF);
        }
        // Zero padding up to rowSize: 16 - 15 = 1 byte for width 5.
        data.append(rowSize - static_cast<std::uint64_t>(Image.Width) * 3, '\0');
    }
    return data;
}

std::string Utf16LeBytes(std::u16string_view Content) {
    std::string bytes;
    bytes.reserve(Content.size() * 2);
    for (const char16_t unit : Content) {
        // Low byte first: u'A' (0x0041) gives 0x41, then 0x00.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string HexByteText(const std::uint8_t *Data, std::size_t Length) {
    std::string text;
    std::array<char, 4> hex{};
    // A null Data gives an empty string whatever Length says. Each " %02X" is 3 characters plus
    // the terminator, which fits the 4-byte buffer.
    for (std::size_t i = 0; Data != nullptr && i < Length; ++i) {
        std::snprintf(hex.data(), hex.size(), " %02X", Data[i]);
        text += hex.data();
    }
    return text;
}
