// What one picture may cost, defined once for every decoder, the container and the tools: a limit on
// its pixel count (any shape: wide panoramas and pad files up to 65535 per side fit as long as the count
// does) and on the memory a load holds at once, plus the size of the file a load reads.
#pragma once

#include <cstdint>
#include <string>

// 16384 x 16384 pixels, 1 GiB of 32-bit pixels; 65535 x 4096 fits.
constexpr std::uint64_t GfxMaxPixels = std::uint64_t{1} << 28;
// The pixel buffer of one load and its decoder's own working memory together.
constexpr std::uint64_t GfxMaxLoadBytes = GfxMaxPixels * 4 + (std::uint64_t{256} << 20);
// The bytes of one picture file or stream.
constexpr std::uint64_t GfxMaxFileBytes = std::uint64_t{1} << 30;

// Throws EGfxError, its message led by `what`, unless a width x height picture holds at most
// GfxMaxPixels pixels and its 32-bit pixels plus workBytes of decoder memory fit in GfxMaxLoadBytes.
void GfxCheckPictureSize(const std::string &what, std::uint64_t width, std::uint64_t height,
                         std::uint64_t workBytes = 0);
