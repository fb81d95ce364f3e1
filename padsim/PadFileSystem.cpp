/*
 * Implements the pad file system twice behind IPadFileSystem: an in-memory map from name to bytes,
 * and a directory on disk. The directory version opens the directory once and reaches every file
 * relative to that descriptor with fstatat and openat without following links. Pad names are
 * Latin-1 and are converted to UTF-8 for every path, and back to Latin-1 when listing.
 * IsSafePadFileName gates names in both versions, so the memory version holds only names the
 * directory version could also store. The two factory functions at the end are the only way to
 * obtain either class.
 */
#include "padsim/PadFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

bool IsSafePadFileName(const std::string &Name) {
    if (Name.empty() || Name == "." || Name == "..")
        return false;
    return std::none_of(Name.begin(), Name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Because names are Latin-1, bytes 0x80 to 0x9F are the C1 control characters and are
        // refused along with C0 and DEL; 0xA9 passes, 0x85 does not.
        return b == '/' || b < 0x20 || (b >= 0x7F && b <= 0x9F);
    });
}

namespace {

class TMemoryPadFileSystem : public IPadFileSystem {
public:
    std::vector<TPadFileInfo> List() const override {
        std::vector<TPadFileInfo> result;
        // std::map iterates in byte order of the names, so the list comes out sorted without an
        // explicit sort.
        for (const auto &[name, data] : FFiles)
            result.push_back({name, data.size()});
        return result;
    }

    std::optional<std::uint64_t> SizeOf(const std::string &Name) const override {
        const auto it = FFiles.find(Name);
        if (it == FFiles.end())
            return std::nullopt;
        return it->second.size();
    }

    std::optional<std::vector<std::uint8_t>> Read(const std::string &Name, std::uint64_t Offset,
                                                  std::size_t Count) const override {
        const auto it = FFiles.find(Name);
        if (it == FFiles.end())
            return std::nullopt;
        const auto &data = it->second;
        // At or past the end the answer is an empty vector, not nothing; only a missing name gives
        // nothing.
        if (Offset >= data.size())
            return std::vector<std::uint8_t>{};
        // The subtraction cannot wrap because Offset < size here; for a 10-byte file with Offset 8
        // and Count 5, n = min(5, 2) = 2, bytes 8 and 9.
        const auto n = std::min<std::uint64_t>(Count, data.size() - Offset);
        return std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(Offset),
                                         data.begin() + static_cast<std::ptrdiff_t>(Offset + n));
    }

    bool Create(const std::string &Name) override {
        if (!IsSafePadFileName(Name))
            return false;
        // operator[] creates the entry, and clear() empties an existing one, so Create on an
        // existing name truncates it.
        FFiles[Name].clear();
        return true;
    }

    bool Append(const std::string &Name, std::span<const std::uint8_t> Data) override {
        // No name check is needed here: Create refuses unsafe names, so such a name is never in
        // the map and gives false.
        const auto it = FFiles.find(Name);
        if (it == FFiles.end())
            return false;
        it->second.insert(it->second.end(), Data.begin(), Data.end());
        return true;
    }

    // erase returns how many entries it removed, so a missing name gives false.
    bool Remove(const std::string &Name) override { return FFiles.erase(Name) > 0; }

private:
    std::map<std::string, std::vector<std::uint8_t>> FFiles;
};

// On disk a pad name is stored as the UTF-8 form of its Latin-1 characters, so that it reads
// naturally in a file manager.
std::string Latin1ToUtf8(const std::string &Text) {
    std::string result;
    for (const char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            result += c;
        } else {
            // Each byte at or above 0x80 becomes a two-byte sequence: 0xE9 gives 0xC0|3 = 0xC3,
            // then 0x80|0x29 = 0xA9.
            result += static_cast<char>(0xC0 | (b >> 6));
            result += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return result;
}

// Nothing when the text holds a character beyond U+00FF or is not valid UTF-8.
std::optional<std::string> Utf8ToLatin1(const std::string &Text) {
    std::string result;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const auto b = static_cast<unsigned char>(Text[i]);
        if (b < 0x80) {
            result += static_cast<char>(b);
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < Text.size() &&
                   (static_cast<unsigned char>(Text[i + 1]) & 0xC0) == 0x80) {
            result += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(Text[i + 1]) & 0x3F));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return result;
}

// A descriptor that closes itself.
class TFd {
public:
    // -1 stands for no descriptor; copying is deleted so each descriptor is closed exactly once.
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }

private:
    int FFd;
};

// Pad files are the regular files directly in the directory. Every access goes through the
// directory's descriptor and never follows a link, and nothing but a regular file is opened, so no
// pad name reaches a file outside the directory and no FIFO or device can block or answer.
class TDirectoryPadFileSystem : public IPadFileSystem {
public:
    explicit TDirectoryPadFileSystem(const fs::path &Dir) {
        std::error_code ec;
        // Errors here are ignored on purpose: if the directory is still missing or is not a
        // directory, the O_DIRECTORY open below fails and raises the exception.
        fs::create_directories(Dir, ec);
        FDir = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FDir < 0)
            throw std::runtime_error("cannot use '" + Dir.string() + "' as the pad's file directory");
    }
    ~TDirectoryPadFileSystem() override { ::close(FDir); }
    TDirectoryPadFileSystem(const TDirectoryPadFileSystem &) = delete;
    TDirectoryPadFileSystem &operator=(const TDirectoryPadFileSystem &) = delete;

    std::vector<TPadFileInfo> List() const override {
        std::vector<TPadFileInfo> result;
        // A fresh descriptor for "." is opened because fdopendir takes ownership of the descriptor
        // it is given and closedir closes it; passing FDir would lose it.
        const int fd = ::openat(FDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            // If fdopendir fails, the descriptor is still ours and must be closed here.
            if (fd >= 0)
                ::close(fd);
            return result;
        }
        while (const dirent *entry = ::readdir(dir)) {
            // d_name is the UTF-8 disk name; entries that do not convert to Latin-1 or are not
            // safe names, including "." and "..", are skipped.
            const auto name = Utf8ToLatin1(entry->d_name);
            if (!name || !IsSafePadFileName(*name))
                continue;
            // RegularSize is given the disk name; links, subdirectories, FIFOs and devices give
            // nothing and are left out.
            if (const auto size = RegularSize(entry->d_name))
                result.push_back({*name, *size});
        }
        ::closedir(dir);
        // readdir order is unspecified, so the entries are sorted by their Latin-1 names, which
        // matches the byte order of the memory version.
        std::sort(result.begin(), result.end(),
                  [](const TPadFileInfo &a, const TPadFileInfo &b) { return a.Name < b.Name; });
        return result;
    }

    std::optional<std::uint64_t> SizeOf(const std::string &Name) const override {
        if (!IsSafePadFileName(Name))
            return std::nullopt;
        // The name is checked in its Latin-1 form, and only then converted to the disk form for
        // the lookup.
        return RegularSize(Latin1ToUtf8(Name));
    }

    std::optional<std::vector<std::uint8_t>> Read(const std::string &Name, std::uint64_t Offset,
                                                  std::size_t Count) const override {
        // OpenRegular returns -1 for an unsafe, missing or non-regular name; TFd then tests false
        // and the result is nothing.
        const TFd fd(OpenRegular(Name, O_RDONLY));
        struct stat st {};
        if (!fd || ::fstat(fd.Get(), &st) != 0)
            return std::nullopt;
        // The size comes from the descriptor actually opened, not from an earlier lookup by name.
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (Offset >= size)
            return std::vector<std::uint8_t>{};
        // The buffer is clamped in advance: size 100, Offset 90 and Count 58 give 10 bytes.
        std::vector<std::uint8_t> data(std::min<std::uint64_t>(Count, size - Offset));
        std::size_t got = 0;
        // pread may return fewer bytes than asked, so the loop continues; EINTR is retried, and 0
        // means the file shrank since fstat, so the vector is cut to what was read.
        while (got < data.size()) {
            const auto n =
                ::pread(fd.Get(), data.data() + got, data.size() - got, static_cast<off_t>(Offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
        return data;
    }

    bool Create(const std::string &Name) override {
        // There is no O_TRUNC: emptying is done with ftruncate only after OpenRegular has
        // confirmed, on the open descriptor, that this is a regular file.
        const TFd fd(OpenRegular(Name, O_WRONLY | O_CREAT));
        return fd && ::ftruncate(fd.Get(), 0) == 0;
    }

    bool Append(const std::string &Name, std::span<const std::uint8_t> Data) override {
        // Without O_CREAT a missing file gives false, and O_APPEND makes every write go to the
        // current end.
        const TFd fd(OpenRegular(Name, O_WRONLY | O_APPEND));
        if (!fd)
            return false;
        for (std::size_t done = 0; done < Data.size();) {
            const auto n = ::write(fd.Get(), Data.data() + done, Data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is treated as failure, so the loop cannot spin forever.
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool Remove(const std::string &Name) override {
        if (!SizeOf(Name))
            return false;
        return ::unlinkat(FDir, Latin1ToUtf8(Name).c_str(), 0) == 0;
    }

private:
    // The size of the regular file of that name in the directory (the name itself, not a link's
    // target); nothing for anything else.
    std::optional<std::uint64_t> RegularSize(const std::string &DiskName) const {
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW a link is examined itself and fails S_ISREG.
        if (::fstatat(FDir, DiskName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    // Opens a pad file: only a plain, safe name, never through a link and never anything but a
    // regular file (what is there is looked at before it is opened, since opening a device can
    // have effects; non-blocking, so that a FIFO put there in between cannot hold the pad).
    // -1 on refusal or failure.
    int OpenRegular(const std::string &Name, int Flags) const {
        if (!IsSafePadFileName(Name))
            return -1;
        const std::string diskName = Latin1ToUtf8(Name);
        struct stat st {};
        // An existing entry must be a regular file; a missing entry is allowed only when creating.
        // A Read of a missing name fails the lookup without O_CREAT and gives -1.
        if (::fstatat(FDir, diskName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? !S_ISREG(st.st_mode)
                                                                             : (Flags & O_CREAT) == 0)
            return -1;
        const int fd =
            ::openat(FDir, diskName.c_str(), Flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        // The check is repeated on the open descriptor because the entry can be replaced between
        // fstatat and openat.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int FDir = -1;
};

} // namespace

std::unique_ptr<IPadFileSystem> MakeMemoryPadFileSystem() {
    return std::make_unique<TMemoryPadFileSystem>();
}

std::unique_ptr<IPadFileSystem> MakeDirectoryPadFileSystem(const fs::path &Dir) {
    return std::make_unique<TDirectoryPadFileSystem>(Dir);
}
