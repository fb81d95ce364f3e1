// Frames and data the pad emulator's tests share: command frames, output-report chunks and
// reproducible file contents.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <utility>
#include <vector>

using TReportBytes = std::vector<std::uint8_t>;

// A 65-byte command frame: report id 0, the code in byte 1, then the given bytes at their positions.
inline TReportBytes Frame(std::uint8_t code, std::vector<std::pair<std::size_t, std::size_t>> bytes = {}) {
    TReportBytes r(65, 0);
    r[1] = code;
    for (const auto &[at, value] : bytes)
        r[at] = static_cast<std::uint8_t>(value);
    return r;
}

// An output report placing data at an offset of the transfer RAM: code 25, offset in bytes 3-4,
// length in bytes 5-6, data from byte 7.
inline TReportBytes Chunk(std::size_t offset, std::span<const std::uint8_t> data) {
    auto r = Frame(25, {{3, offset & 0xFF},
                        {4, (offset >> 8) & 0xFF},
                        {5, data.size() & 0xFF},
                        {6, (data.size() >> 8) & 0xFF}});
    std::copy(data.begin(), data.end(), r.begin() + 7);
    return r;
}

// Size bytes that look random and are the same for the same seed.
inline TReportBytes Pattern(std::size_t size, unsigned seed) {
    TReportBytes data(size);
    std::mt19937 gen(seed);
    for (auto &b : data)
        b = static_cast<std::uint8_t>(gen());
    return data;
}
