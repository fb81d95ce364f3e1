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
// Why a file could not be written: the step (What: "Cannot create file" or "Cannot write file") and
// its errno; no Error when the file was written.
struct TGfxWriteFailure {
    const char *What = nullptr;
    int Error = 0;
    explicit operator bool() const { return Error != 0; }
};
// Writes data to the file. An absent or regular file (a link to one: the file it names) is replaced
// through a new file beside it that is synced and renamed over it, so that a write that fails leaves
// the old file as it was; a new file gets the mode open(2) would give it. Anything else (a FIFO, a
// device) is written into as it is.
TGfxWriteFailure GfxReplaceFileBytes(const std::string &fName, std::span<const std::uint8_t> data);
// GfxReplaceFileBytes, its failure thrown as EGfxError.
void GfxWriteFileBytes(const std::string &fName, std::span<const std::uint8_t> data);

// A picture file read in pieces by the loads that decode while they read, so that only a small buffer
// is held. Opening makes the same checks as GfxReadFileBytes and throws the same EGfxError, and no more
// than the size found at opening is read. Reading never throws, as the decoders call it from C
// libraries: a read error shows as Failed().
class TGfxFileSource {
public:
    explicit TGfxFileSource(const std::string &fName);
    ~TGfxFileSource();
    TGfxFileSource(const TGfxFileSource &) = delete;
    TGfxFileSource &operator=(const TGfxFileSource &) = delete;

    std::uint64_t Size() const { return FSize; }
    // Copies the next count bytes into out; false when the file ends or fails first.
    bool Read(std::uint8_t *out, std::size_t count);
    bool Failed() const { return FFailed; }

private:
    // Reads the next piece when the current one is used up; true when bytes are at hand.
    bool Fill();

    std::uint64_t FSize = 0;
    int FFd;
    std::uint64_t FLeft; // bytes of the file not yet read
    std::vector<std::uint8_t> FBuffer;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    bool FFailed = false;
};
