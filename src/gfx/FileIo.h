// Whole-file and whole-stream byte transfer for the picture loaders and savers; failures are EGfxError
// naming the file.
#pragma once

#include "gfx/GfxLimits.h"

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

// The rest of the stream from its position; more than maxBytes, seekable or not, is an error.
std::vector<std::uint8_t> GfxReadStreamBytes(std::istream &stream, std::uint64_t maxBytes = GfxMaxFileBytes);
// The whole file, at most GfxMaxFileBytes. Anything but a regular file (a directory, a named pipe, a
// device), whether named directly or through a link, is an error and is never read from.
std::vector<std::uint8_t> GfxReadFileBytes(const std::string &fName);
// Creates or overwrites the file with data.
void GfxWriteFileBytes(const std::string &fName, std::span<const std::uint8_t> data);
