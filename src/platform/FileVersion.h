// Reads the four-part file version that the build embeds in our executables (an ELF section named
// ".qxversion" holding a marker and four 16-bit parts).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(const std::string &fileName);
