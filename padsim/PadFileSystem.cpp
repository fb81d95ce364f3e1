#include "padsim/PadFileSystem.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

bool IsSafePadFileName(const std::string &Name) {
    if (Name.empty() || Name == "." || Name == "..")
        return false;
    return std::none_of(Name.begin(), Name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '/' || b < 0x20 || (b >= 0x7F && b <= 0x9F);
    });
}

namespace {

class TMemoryPadFileSystem : public IPadFileSystem {
public:
    std::vector<TPadFileInfo> List() const override {
        std::vector<TPadFileInfo> result;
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
        if (Offset >= data.size())
            return std::vector<std::uint8_t>{};
        const auto n = std::min<std::uint64_t>(Count, data.size() - Offset);
        return std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(Offset),
                                         data.begin() + static_cast<std::ptrdiff_t>(Offset + n));
    }

    bool Create(const std::string &Name) override {
        if (!IsSafePadFileName(Name))
            return false;
        FFiles[Name].clear();
        return true;
    }

    bool Append(const std::string &Name, std::span<const std::uint8_t> Data) override {
        const auto it = FFiles.find(Name);
        if (it == FFiles.end())
            return false;
        it->second.insert(it->second.end(), Data.begin(), Data.end());
        return true;
    }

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

class TDirectoryPadFileSystem : public IPadFileSystem {
public:
    explicit TDirectoryPadFileSystem(fs::path Dir) : FDir(std::move(Dir)) {
        std::error_code ec;
        fs::create_directories(FDir, ec);
        if (!fs::is_directory(FDir, ec))
            throw std::runtime_error("cannot use '" + FDir.string() + "' as the pad's file directory");
    }

    std::vector<TPadFileInfo> List() const override {
        std::vector<TPadFileInfo> result;
        std::error_code ec;
        for (fs::directory_iterator it(FDir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            if (!it->is_regular_file(sec))
                continue;
            const auto name = Utf8ToLatin1(it->path().filename().string());
            if (!name || !IsSafePadFileName(*name))
                continue;
            const auto size = it->file_size(sec);
            if (!sec)
                result.push_back({*name, size});
        }
        std::sort(result.begin(), result.end(),
                  [](const TPadFileInfo &a, const TPadFileInfo &b) { return a.Name < b.Name; });
        return result;
    }

    std::optional<std::uint64_t> SizeOf(const std::string &Name) const override {
        const auto path = PathOf(Name);
        std::error_code ec;
        if (!path || !fs::is_regular_file(*path, ec))
            return std::nullopt;
        const auto size = fs::file_size(*path, ec);
        if (ec)
            return std::nullopt;
        return size;
    }

    std::optional<std::vector<std::uint8_t>> Read(const std::string &Name, std::uint64_t Offset,
                                                  std::size_t Count) const override {
        const auto size = SizeOf(Name);
        if (!size)
            return std::nullopt;
        if (Offset >= *size)
            return std::vector<std::uint8_t>{};
        std::ifstream in(*PathOf(Name), std::ios::binary);
        if (!in)
            return std::nullopt;
        std::vector<std::uint8_t> data(std::min<std::uint64_t>(Count, *size - Offset));
        in.seekg(static_cast<std::streamoff>(Offset));
        in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return data;
    }

    bool Create(const std::string &Name) override {
        const auto path = PathOf(Name);
        if (!path)
            return false;
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        return static_cast<bool>(out);
    }

    bool Append(const std::string &Name, std::span<const std::uint8_t> Data) override {
        if (!SizeOf(Name))
            return false;
        std::ofstream out(*PathOf(Name), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char *>(Data.data()), static_cast<std::streamsize>(Data.size()));
        out.close();
        return static_cast<bool>(out);
    }

    bool Remove(const std::string &Name) override {
        if (!SizeOf(Name))
            return false;
        std::error_code ec;
        return fs::remove(*PathOf(Name), ec);
    }

private:
    // The only place where a pad name becomes a path; unsafe names never do.
    std::optional<fs::path> PathOf(const std::string &Name) const {
        if (!IsSafePadFileName(Name))
            return std::nullopt;
        return FDir / Latin1ToUtf8(Name);
    }

    fs::path FDir;
};

} // namespace

std::unique_ptr<IPadFileSystem> MakeMemoryPadFileSystem() {
    return std::make_unique<TMemoryPadFileSystem>();
}

std::unique_ptr<IPadFileSystem> MakeDirectoryPadFileSystem(const fs::path &Dir) {
    return std::make_unique<TDirectoryPadFileSystem>(Dir);
}
