/*
 * Reads an embedded version from an ELF executable by walking its section headers to the section
 * of that name, checking the record's marker and taking its four 16-bit parts. Only 64-bit
 * little-endian files are understood; anything else, a missing section or any short read gives
 * nullopt.
 */
#include "platform/FileVersion.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <vector>

namespace {

constexpr char Marker[8] = {'Q', 'X', 'F', 'V', 'E', 'R', '1', '\0'};
constexpr char SectionName[] = ".qxversion";

// After a failed read the stream keeps its fail state and later seeks do nothing, so every failure
// must be handled where it happens.
template <typename T> bool ReadAt(std::ifstream &in, std::uint64_t offset, T &value) {
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(reinterpret_cast<char *>(&value), sizeof value));
}

// Finds the section's file offset and size in a 64-bit little-endian ELF file.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FindSection(std::ifstream &in) {
    Elf64_Ehdr header{};
    // Section headers are read as whole Elf64_Shdr records, so their stated size must match; a
    // string-table index of e_shnum or above names no section.
    if (!ReadAt(in, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    Elf64_Shdr names{};
    if (!ReadAt(in, header.e_shoff + std::uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), names))
        return std::nullopt;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!ReadAt(in, header.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr), section))
            return std::nullopt;
        // A name offset outside the string table, or a section that occupies no file bytes, cannot
        // hold the record.
        if (section.sh_name >= names.sh_size || section.sh_type == SHT_NOBITS)
            continue;
        // Comparing sizeof SectionName bytes includes the terminating zero, so a longer name such
        // as ".qxversion2" does not match.
        char name[sizeof SectionName] = {};
        in.seekg(static_cast<std::streamoff>(names.sh_offset + section.sh_name));
        if (!in.read(name, sizeof name))
            in.clear();
        else if (std::memcmp(name, SectionName, sizeof SectionName) == 0)
            return std::make_pair(std::uint64_t{section.sh_offset}, std::uint64_t{section.sh_size});
    }
    return std::nullopt;
}

} // namespace

std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(const std::string &fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return std::nullopt;
    const auto section = FindSection(in);
    struct {
        char Magic[8];
        std::uint16_t Parts[4];
    } record{};
    // The record is 16 bytes, the 8-byte marker and then the parts; a smaller section is refused
    // before anything is read, and the marker comparison includes its zero byte.
    if (!section || section->second < sizeof record || !ReadAt(in, section->first, record) ||
        std::memcmp(record.Magic, Marker, sizeof Marker) != 0)
        return std::nullopt;
    return std::array<std::uint16_t, 4>{record.Parts[0], record.Parts[1], record.Parts[2], record.Parts[3]};
}
