// What the shared file logger's dumps hold: a picture as a 24-bit BMP file or as a black-and-white
// hex string, UTF-16 text as its code units, and bytes as hex pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A picture as the logger's bitmap operations take it: Width x Height pixels, rows from the top,
// each pixel a toolkit color 0x00BBGGRR (the top byte is ignored; 0 is black).
struct TLogBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
};

// Each pixel one bit (1 for any colour but black), rows from the top, 8 bits a byte with the first
// pixel in the highest bit, as two upper-case hex digits; the bits of a last incomplete byte are
// dropped. Nullopt when the pixels do not make up Width x Height.
std::optional<std::string> PackedBWHex(const TLogBitmap &Image);
// The picture as a 24-bit BMP file, rows from the bottom as the format stores them. Nullopt for an
// empty picture, pixels that do not make up Width x Height, or one too large for the format.
std::optional<std::string> BmpFileBytes(const TLogBitmap &Image);
// The UTF-16 code units, 2 bytes each with the low byte first, no byte-order mark.
std::string Utf16LeBytes(std::u16string_view Content);
// " XX" for every byte, in upper-case hex.
std::string HexByteText(const std::uint8_t *Data, std::size_t Length);
