// Whole-file and whole-stream byte transfer for the picture loaders and savers; failures are EGfxError
// naming the file.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

// The rest of the stream from its position.
std::vector<std::uint8_t> GfxReadStreamBytes(std::istream &stream);
// The whole file; a directory or a file that cannot be opened or read is an error.
std::vector<std::uint8_t> GfxReadFileBytes(const std::string &fName);
// Creates or overwrites the file with data.
void GfxWriteFileBytes(const std::string &fName, std::span<const std::uint8_t> data);
