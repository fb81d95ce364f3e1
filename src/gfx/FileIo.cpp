// Byte transfer between files, streams and memory for the picture subsystem.
#include "gfx/FileIo.h"
#include "gfx/GfxError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void TooLarge(std::uint64_t maxBytes) {
    throw EGfxError("Picture data larger than " + std::to_string(maxBytes) + " bytes");
}

// Closes the descriptor it owns.
struct TFd {
    int FFd;
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
};
// Large enough that the system calls cost nothing next to the decoding, small enough to stay in cache.
constexpr std::size_t SourceChunk = 1 << 16;

} // namespace

std::vector<std::uint8_t> GfxReadStreamBytes(std::istream &stream, std::uint64_t maxBytes) {
    std::vector<std::uint8_t> data;
    const std::streampos start = stream.tellg();
    if (start != std::streampos(-1) && stream.seekg(0, std::ios::end)) {
        const std::streamoff size = stream.tellg() - start;
        if (size > 0 && static_cast<std::uint64_t>(size) > maxBytes)
            TooLarge(maxBytes);
        stream.seekg(start);
        data.resize(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
        stream.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(stream.gcount()));
    } else {
        // a stream without an end to seek to is read in blocks, never past the limit
        stream.clear();
        char block[65536];
        while (stream.read(block, sizeof block) || stream.gcount() > 0) {
            const auto got = static_cast<std::size_t>(stream.gcount());
            if (data.size() + got > maxBytes)
                TooLarge(maxBytes);
            data.insert(data.end(), block, block + got);
        }
    }
    if (stream.bad())
        throw EGfxError("Cannot read picture stream");
    return data;
}

namespace {

void CheckRegular(const std::string &name, const struct stat &info) {
    if (S_ISDIR(info.st_mode))
        throw EGfxError("Cannot open file " + name + ": it is a directory");
    if (!S_ISREG(info.st_mode))
        throw EGfxError("Cannot open file " + name + ": not a regular file");
}

// Opens a regular file of at most GfxMaxFileBytes for reading; the caller owns the descriptor.
int OpenPictureFile(const std::string &fName, std::uint64_t &size) {
    const std::string name = "\"" + fName + "\"";
    // A named pipe would wait for a writer or deliver without end, and opening a device can do anything:
    // the kind is tested before opening, and again on what was opened (without blocking), in case the
    // name was changed in between.
    struct stat info {};
    if (::stat(fName.c_str(), &info) == 0)
        CheckRegular(name, info);
    const int fd = ::open(fName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EGfxError("Cannot open file " + name + ": " + std::strerror(errno));
    TFd owner{fd};
    if (::fstat(fd, &info) != 0)
        throw EGfxError("Cannot open file " + name + ": " + std::strerror(errno));
    CheckRegular(name, info);
    if (static_cast<std::uint64_t>(info.st_size) > GfxMaxFileBytes)
        throw EGfxError(name + ": picture file larger than " + std::to_string(GfxMaxFileBytes) + " bytes");
    size = static_cast<std::uint64_t>(info.st_size);
    owner.FFd = -1;
    return fd;
}

} // namespace

std::vector<std::uint8_t> GfxReadFileBytes(const std::string &fName) {
    const std::string name = "\"" + fName + "\"";
    std::uint64_t fileSize = 0;
    const TFd owner{OpenPictureFile(fName, fileSize)};
    const int fd = owner.FFd;
    // the size found at opening is read and no more, whatever the file does meanwhile
    std::vector<std::uint8_t> data(static_cast<std::size_t>(fileSize));
    std::size_t size = 0;
    while (size < data.size()) {
        const ssize_t got = ::read(fd, data.data() + size, data.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EGfxError("Cannot read file " + name + ": " + std::strerror(errno));
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    data.resize(size);
    return data;
}

namespace {

bool WriteAllBytes(int Fd, std::span<const std::uint8_t> Data) {
    std::size_t done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(Fd, Data.data() + done, Data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The mode a new file gets from open(2) with 0666: the process's umask applied.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TGfxWriteFailure GfxReplaceFileBytes(const std::string &fName, std::span<const std::uint8_t> data) {
    struct stat st {};
    const bool exists = ::stat(fName.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = ::open(fName.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return {"Cannot create file", errno};
        const bool written = WriteAllBytes(fd, data);
        const int error = errno;
        if (::close(fd) != 0 || !written)
            return {"Cannot write file", written ? errno : error};
        return {};
    }
    std::string target = fName;
    if (exists) {
        char *resolved = ::realpath(fName.c_str(), nullptr);
        if (resolved == nullptr)
            return {"Cannot create file", errno};
        target = resolved;
        std::free(resolved);
    }
    std::string part = target + ".partXXXXXX";
    const int fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (fd < 0)
        return {"Cannot create file", errno};
    bool ok = ::fchmod(fd, exists ? st.st_mode & 07777 : NewFileMode()) == 0 && WriteAllBytes(fd, data) &&
              ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(part.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(part.c_str());
        return {"Cannot write file", error};
    }
    return {};
}

void GfxWriteFileBytes(const std::string &fName, std::span<const std::uint8_t> data) {
    if (const TGfxWriteFailure failure = GfxReplaceFileBytes(fName, data))
        throw EGfxError(std::string(failure.What) + " \"" + fName + "\": " + std::strerror(failure.Error));
}

TGfxFileSource::TGfxFileSource(const std::string &fName) : FFd(OpenPictureFile(fName, FSize)), FLeft(FSize) {
    ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FBuffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(SourceChunk, FSize)));
}

TGfxFileSource::~TGfxFileSource() {
    ::close(FFd);
}

bool TGfxFileSource::Fill() {
    if (FPos == FEnd && FLeft > 0 && !FFailed) {
        ssize_t got = 0;
        do
            got = ::read(FFd, FBuffer.data(),
                         static_cast<std::size_t>(std::min<std::uint64_t>(FBuffer.size(), FLeft)));
        while (got < 0 && errno == EINTR);
        FFailed = got < 0;
        FPos = 0;
        FEnd = got > 0 ? static_cast<std::size_t>(got) : 0;
        FLeft = got > 0 ? FLeft - FEnd : 0;
    }
    return FPos < FEnd;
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
