// Pad-format headers may declare pictures up to the program's limit, and such a picture costs a fill of
// up to 1 GiB whatever its data (seconds under the sanitizers). The fuzzers decode every header size, but
// only one in 64 of the inputs that declare more than 2^20 pixels, chosen by a hash of all their bytes,
// so that they stay fast on everything else.
#pragma once

#include <cstddef>
#include <cstdint>

inline bool SkipLargePadPicture(const std::uint8_t *file, std::size_t size) {
    const auto byte = [&](std::size_t i) -> std::uint64_t { return i < size ? file[i] : 0; };
    if ((byte(2) | byte(3) << 8) * (byte(4) | byte(5) << 8) <= (1u << 20))
        return false;
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ file[i]) * 16777619u;
    return hash % 64 != 0;
}
