// Helpers shared by the codec tests: reading corpus files and comparing pixel buffers.
#pragma once

#include "gfx/PixelBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

// The corpora in tests/data; ctest names the folder, a run by hand from the source root finds it too.
inline std::filesystem::path TestDataDir() {
    const char *dir = std::getenv("QX_TESTDATA_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path("tests/data");
}

// A file name in the temporary folder that no other test process uses at the same time.
inline std::filesystem::path TempPath(const std::string &name) {
    return std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name);
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path &dir, const std::string &ext) {
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ext)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline int Red(std::uint32_t p) {
    return static_cast<int>(p >> 16 & 0xFF);
}
inline int Green(std::uint32_t p) {
    return static_cast<int>(p >> 8 & 0xFF);
}
inline int Blue(std::uint32_t p) {
    return static_cast<int>(p & 0xFF);
}
inline int Alpha(std::uint32_t p) {
    return static_cast<int>(p >> 24);
}

// A picture with smooth gradients, hard edges and varied alpha, for the round trips.
inline TPixelBuffer TestPicture(int width, int height) {
    TPixelBuffer image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t r = static_cast<std::uint32_t>(x * 255 / std::max(1, width - 1));
            const std::uint32_t g = static_cast<std::uint32_t>(y * 255 / std::max(1, height - 1));
            const std::uint32_t b = ((x / 8 + y / 8) % 2) ? 200u : 30u;
            const std::uint32_t a = static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFF);
            image.Row(y)[x] = a << 24 | r << 16 | g << 8 | b;
        }
    return image;
}
