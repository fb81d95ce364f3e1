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

// Where an ini file of the program is looked for, in this order: BesideExecutable (the file of that
// name beside the executable), then the same file name in $XDG_CONFIG_HOME/QXpicLoader/ (the
// variable unset, empty or not an absolute path: ~/.config/QXpicLoader/) and in
// <SystemConfigDirectory()>/QXpicLoader/. The ini beside an installed executable cannot be edited
// without root; the other two can.
std::vector<std::string> IniFileCandidates(const std::string &BesideExecutable);
// The first of Candidates that exists, each read by TIniFile; Used names it. When none exists the
// ini is empty (Exists() false) and Used is the first candidate.
TIniFile ReadFirstIniFile(const std::vector<std::string> &Candidates, std::string &Used);
// "/etc"; tests point it elsewhere (an empty text restores "/etc").
std::string SystemConfigDirectory();
void SetSystemConfigDirectory(const std::string &path);

// Integer text as the ini files hold it: optional sign, then decimal digits, or hexadecimal digits
// after "0x", "0X" or "$"; surrounding blanks are ignored. Empty, garbage or out of 32-bit range: nullopt.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);
