// The emulated pad's file system: named files that can be listed, read in pieces, created empty,
// appended to and deleted. It lives in memory, or in a directory with one file per pad file.
// Pad file names are 8-bit characters (Latin-1); only plain, safe names ever reach a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TPadFileInfo {
    std::string Name; // Latin-1, one byte per character
    std::uint64_t Size = 0;
};

// True when Name is a plain file name: not empty, not "." or "..", no "/" and no control character
// (C0, DEL or C1).
bool IsSafePadFileName(const std::string &Name);

class IPadFileSystem {
public:
    virtual ~IPadFileSystem() = default;

    // Every file, sorted by name.
    virtual std::vector<TPadFileInfo> List() const = 0;
    virtual std::optional<std::uint64_t> SizeOf(const std::string &Name) const = 0;
    // Up to Count bytes from Offset; empty at or past the end; nothing when the file does not exist
    // or cannot be read.
    virtual std::optional<std::vector<std::uint8_t>> Read(const std::string &Name, std::uint64_t Offset,
                                                          std::size_t Count) const = 0;
    // Creates the file empty, or empties it. False on failure or an unsafe name.
    virtual bool Create(const std::string &Name) = 0;
    // False when the file does not exist, cannot be written or the name is unsafe.
    virtual bool Append(const std::string &Name, std::span<const std::uint8_t> Data) = 0;
    virtual bool Remove(const std::string &Name) = 0;
};

std::unique_ptr<IPadFileSystem> MakeMemoryPadFileSystem();
// The pad files are the regular files directly in Dir; links are never followed and nothing else
// is ever opened. The directory is created when missing; throws std::runtime_error when that fails
// or Dir is not a directory.
std::unique_ptr<IPadFileSystem> MakeDirectoryPadFileSystem(const std::filesystem::path &Dir);
