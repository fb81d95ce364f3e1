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

// A picture file read in pieces by the loads that decode while they read, so that only a small buffer
// is held. Opening makes the same checks as GfxReadFileBytes and throws the same EGfxError; anything
// but a regular file is read whole by GfxReadFileBytes. Reading never throws: the decoders call it
// from C libraries, and a read error shows as Failed().
class TGfxFileSource {
public:
    explicit TGfxFileSource(const std::string &fName);
    ~TGfxFileSource();
    TGfxFileSource(const TGfxFileSource &) = delete;
    TGfxFileSource &operator=(const TGfxFileSource &) = delete;

    std::uint64_t Size() const { return FSize; }
    // The next bytes of the file, valid until the next read; empty at the end or after a read error.
    std::span<const std::uint8_t> Next();
    // Copies the next count bytes into out; false when the file ends or fails first.
    bool Read(std::uint8_t *out, std::size_t count);
    bool Failed() const { return FFailed; }

private:
    // Reads the next piece when the current one is used up; true when bytes are at hand.
    bool Fill();

    int FFd = -1;
    std::uint64_t FSize = 0;
    std::vector<std::uint8_t> FBuffer;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    bool FFailed = false;
};
