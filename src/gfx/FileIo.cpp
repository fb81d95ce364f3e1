// Byte transfer between files, streams and memory for the picture subsystem.
#include "gfx/FileIo.h"
#include "gfx/GfxError.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// No picture file of ours comes near this; a larger one is refused before anything is allocated.
constexpr std::streamoff MaxFileSize = std::streamoff{1} << 30;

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
