// Reads Windows-style ini files: [sections] of key=value lines, names compared without regard to
// case, sections kept in file order. Numbers follow the ini rules of the system: decimal, or
// hexadecimal with a leading "0x"/"0X" or "$"; anything else gives the caller's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest ini file that is read.
constexpr long IniFileMaxBytes = 1024 * 1024;

class TIniFile {
public:
    // A file that does not exist or cannot be read gives an empty ini (Exists() false). So does
    // anything but a regular file of at most IniFileMaxBytes (a FIFO, a device, a directory, a link
    // to one of them), with a line on standard error.
    explicit TIniFile(const std::string &fileName);
    static TIniFile FromText(std::string_view text);

    bool Exists() const { return FExists; }
    std::vector<std::string> Sections() const;
    bool HasSection(std::string_view section) const;
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, const std::string &def) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

private:
    TIniFile() = default;
    void Parse(std::string_view text);

    struct TEntry {
        std::string Key;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    const TSection *FindSection(std::string_view name) const;

    bool FExists = false;
    std::vector<TSection> FSections;
};

// Integer text as the ini files hold it: optional sign, then decimal digits, or hexadecimal digits
// after "0x", "0X" or "$"; surrounding blanks are ignored. Empty, garbage or out of 32-bit range: nullopt.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);
