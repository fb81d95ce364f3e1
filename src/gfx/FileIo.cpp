// Byte transfer between files, streams and memory for the picture subsystem.
#include "gfx/FileIo.h"
#include "gfx/GfxError.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No picture file of ours comes near this; a larger one is refused before anything is allocated.
constexpr std::streamoff MaxFileSize = std::streamoff{1} << 30;
// Large enough that the system calls cost nothing next to the decoding, small enough to stay in cache.
constexpr std::size_t SourceChunk = 1 << 16;

} // namespace

std::vector<std::uint8_t> GfxReadStreamBytes(std::istream &stream) {
    std::vector<std::uint8_t> data;
    const std::streampos start = stream.tellg();
    if (start != std::streampos(-1) && stream.seekg(0, std::ios::end)) {
        const std::streamoff size = stream.tellg() - start;
        if (size > MaxFileSize)
            throw EGfxError("Picture data too large: " + std::to_string(size) + " bytes");
        stream.seekg(start);
        data.resize(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
        stream.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(stream.gcount()));
    } else {
        stream.clear();
        data.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    if (stream.bad())
        throw EGfxError("Cannot read picture stream");
    return data;
}

std::vector<std::uint8_t> GfxReadFileBytes(const std::string &fName) {
    std::error_code ec;
    if (std::filesystem::is_directory(fName, ec))
        throw EGfxError("Cannot open file \"" + fName + "\": it is a directory");
    std::ifstream file(fName, std::ios::binary);
    if (!file)
        throw EGfxError("Cannot open file \"" + fName + "\"");
    try {
        return GfxReadStreamBytes(file);
    } catch (const EGfxError &e) {
        throw EGfxError("\"" + fName + "\": " + e.what());
    }
}

void GfxWriteFileBytes(const std::string &fName, std::span<const std::uint8_t> data) {
    std::ofstream file(fName, std::ios::binary | std::ios::trunc);
    if (!file)
        throw EGfxError("Cannot create file \"" + fName + "\"");
    file.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    file.close();
    if (!file)
        throw EGfxError("Cannot write file \"" + fName + "\"");
}

TGfxFileSource::TGfxFileSource(const std::string &fName) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fName, ec)) {
        FBuffer = GfxReadFileBytes(fName);
        FSize = FEnd = FBuffer.size();
        return;
    }
    FFd = ::open(fName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (FFd < 0 || ::fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (FFd >= 0)
            ::close(FFd);
        throw EGfxError("Cannot open file \"" + fName + "\"");
    }
    if (info.st_size > MaxFileSize) {
        ::close(FFd);
        throw EGfxError("\"" + fName + "\": Picture data too large: " + std::to_string(info.st_size) +
                        " bytes");
    }
    FSize = static_cast<std::uint64_t>(info.st_size);
    ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FBuffer.resize(SourceChunk);
}

TGfxFileSource::~TGfxFileSource() {
    if (FFd >= 0)
        ::close(FFd);
}

bool TGfxFileSource::Fill() {
    if (FPos == FEnd && FFd >= 0 && !FFailed) {
        ssize_t got = 0;
        do
            got = ::read(FFd, FBuffer.data(), FBuffer.size());
        while (got < 0 && errno == EINTR);
        FFailed = got < 0;
        FPos = 0;
        FEnd = got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    return FPos < FEnd;
}

std::span<const std::uint8_t> TGfxFileSource::Next() {
    Fill();
    const std::span<const std::uint8_t> piece(FBuffer.data() + FPos, FEnd - FPos);
    FPos = FEnd;
    return piece;
}

bool TGfxFileSource::Read(std::uint8_t *out, std::size_t count) {
    while (count > 0) {
        if (!Fill())
            return false;
        const std::size_t n = std::min(count, FEnd - FPos);
        std::copy_n(FBuffer.data() + FPos, n, out);
        FPos += n;
        out += n;
        count -= n;
    }
    return true;
}
