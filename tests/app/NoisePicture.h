// Pictures of random pixels: they do not compress, so their uploads take a while.
#pragma once

#include "gfx/GfxImage.h"

#include <filesystem>
#include <random>

// Width x Height random opaque colours; the same Seed gives the same picture.
inline TGfxImage NoiseImage(int Width, int Height, unsigned Seed) {
    TGfxImage image(Width, Height);
    std::mt19937 random(Seed);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            TGfxColor color;
            GfxColorSetARGB(color, 255, static_cast<int>(random() & 0xFF), static_cast<int>(random() & 0xFF),
                            static_cast<int>(random() & 0xFF));
            image.SetPixel(x, y, color);
        }
    return image;
}

// A noise picture in the format its name says (PNG without a known extension).
inline void WriteNoisePicture(const std::filesystem::path &Path, int Width, int Height, unsigned Seed) {
    NoiseImage(Width, Height, Seed).SaveToFile(Path.string());
}

// A noise picture as a pad file of our own encoder, whatever its name.
inline void WriteNoisePadFile(const std::filesystem::path &Path, int Width, int Height, unsigned Seed) {
    NoiseImage(Width, Height, Seed).SaveToIMGFile(1, Path.string());
}
