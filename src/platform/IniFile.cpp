/*
 * Reads ini-style settings: the constructor reads a size-capped regular file without blocking,
 * Parse splits it into sections of key-value entries kept in file order, and the readers look
 * values up case-insensitively and convert integers through ParseIniInteger. IniFileCandidates and
 * ReadFirstIniFile pick the file, in order the one beside the executable, the user's config folder
 * and the system folder, whose root can be redirected under a mutex. A missing or refused file
 * gives an empty object whose reads return their defaults.
 */
#include "platform/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string_view Trim(std::string_view s) {
    // Only space, tab, CR and LF are blanks, so CRLF line ends are removed while other control
    // bytes stay.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Section and key names compare by ASCII case rules, whatever the locale.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

constexpr char ConfigFolder[] = "QXpicLoader";

// SystemConfigOverride is read and written only while this lock is held.
std::mutex SystemConfigLock;
std::string SystemConfigOverride;

std::string HomeDirectory() {
    const char *home = std::getenv("HOME");
    // A relative or empty HOME is ignored in favour of the password database; the result is empty
    // when neither gives a directory.
    if (home != nullptr && *home == '/')
        return home;
    const passwd *user = getpwuid(geteuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : std::string();
}

std::string UserConfigDirectory() {
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules require, and ~/.config is used
    // instead.
    if (xdg != nullptr && *xdg == '/')
        return xdg;
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/.config";
}

} // namespace

std::string SystemConfigDirectory() {
    std::lock_guard lock(SystemConfigLock);
    // An empty override means "/etc", so SetSystemConfigDirectory("") restores the default.
    return SystemConfigOverride.empty() ? std::string("/etc") : SystemConfigOverride;
}

void SetSystemConfigDirectory(const std::string &path) {
    std::lock_guard lock(SystemConfigLock);
    SystemConfigOverride = path;
}

std::vector<std::string> IniFileCandidates(const std::string &BesideExecutable) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name; a
    // path ending in '/' gives an empty name and only the path itself is tried.
    const std::string name = BesideExecutable.substr(BesideExecutable.rfind('/') + 1);
    std::vector<std::string> candidates{BesideExecutable};
    if (name.empty())
        return candidates;
    if (const std::string user = UserConfigDirectory(); !user.empty())
        candidates.push_back(user + "/" + ConfigFolder + "/" + name);
    candidates.push_back(SystemConfigDirectory() + "/" + ConfigFolder + "/" + name);
    return candidates;
}

TIniFile ReadFirstIniFile(const std::vector<std::string> &Candidates, std::string &Used) {
    // When no candidate exists, Used stays the first one, the path beside the executable.
    Used = Candidates.empty() ? std::string() : Candidates.front();
    std::optional<TIniFile> none;
    for (const std::string &candidate : Candidates) {
        TIniFile ini(candidate);
        if (ini.Exists()) {
            Used = candidate;
            return ini;
        }
        // The first missing candidate's empty object is kept to be returned when none exists; with
        // no candidates an object for an empty name is built.
        if (!none)
            none = std::move(ini);
    }
    return none ? std::move(*none) : TIniFile(Used);
}

TIniFile::TIniFile(const std::string &fileName) {
    // Opening without blocking: a FIFO in the file's place must not stop the program (and every later
    // run behind its lock).
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    std::string text;
    // Size and type are checked on the open descriptor, so they describe the file that is read; a
    // directory, device or FIFO is refused here.
    bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= IniFileMaxBytes;
    if (usable) {
        // One byte more than allowed shows a file that grew meanwhile.
        text.resize(static_cast<std::size_t>(IniFileMaxBytes) + 1);
        std::size_t got = 0;
        // read may return fewer bytes than asked, so the loop runs until the buffer is full, the
        // file ends (0) or an error occurs; EINTR retries.
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        usable = got <= static_cast<std::size_t>(IniFileMaxBytes);
    }
    close(fd);
    // A file that does not exist has already returned silently; only one that exists but cannot be
    // used is reported.
    if (!usable) {
        std::fprintf(stderr,
                     "%s: %s is not a regular file of at most 1 MiB; it is not read, the defaults apply\n",
                     program_invocation_short_name, fileName.c_str());
        return;
    }
    // FExists is set only here and in FromText, so Exists tells a read file from an absent or
    // refused one.
    FExists = true;
    Parse(text);
}

TIniFile TIniFile::FromText(std::string_view text) {
    TIniFile ini;
    // The object is marked existing although no file was read.
    ini.FExists = true;
    ini.Parse(text);
    return ini;
}

void TIniFile::Parse(std::string_view text) {
    // A UTF-8 byte-order mark at the start is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // current stays null until the first section header, so lines before any section are dropped.
    TSection *current = nullptr;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        // The last line needs no newline: without one the rest of the text is consumed.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Only a line whose first non-blank byte is ';' or '#' is a comment; a ';' later in a line
        // stays in the value.
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Without ']' the rest of the line is the name, and text after ']' is ignored: "[ Pad
            // ] x" names the section "Pad".
            const auto close = line.find(']');
            const std::string_view name =
                Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            auto it = std::find_if(FSections.begin(), FSections.end(),
                                   [&](const TSection &s) { return SameText(s.Name, name); });
            // A repeated header, in any letter case, continues the earlier section, so the section
            // names stay unique and their keys merge.
            if (it == FSections.end()) {
                FSections.push_back({std::string(name), {}});
                current = &FSections.back();
            } else {
                current = &*it;
            }
            continue;
        }
        const auto eq = line.find('=');
        // Lines without '=' are skipped; the value is everything after the first '=', so it may
        // contain '=' itself.
        if (current == nullptr || eq == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        // The first occurrence of a key wins, as with the system's ini reader.
        const bool known = std::any_of(current->Entries.begin(), current->Entries.end(),
                                       [&](const TEntry &e) { return SameText(e.Key, key); });
        if (!known)
            current->Entries.push_back({std::string(key), std::string(value)});
    }
}

const TIniFile::TSection *TIniFile::FindSection(std::string_view name) const {
    // Parse keeps section names unique case-insensitively, so at most one section matches.
    auto it = std::find_if(FSections.begin(), FSections.end(),
                           [&](const TSection &s) { return SameText(s.Name, name); });
    return it == FSections.end() ? nullptr : &*it;
}

std::vector<std::string> TIniFile::Sections() const {
    std::vector<std::string> names;
    names.reserve(FSections.size());
    for (const auto &s : FSections)
        names.push_back(s.Name);
    return names;
}

bool TIniFile::HasSection(std::string_view section) const {
    return FindSection(section) != nullptr;
}

std::optional<std::string> TIniFile::Value(std::string_view section, std::string_view key) const {
    const TSection *s = FindSection(section);
    if (s == nullptr)
        return std::nullopt;
    for (const auto &e : s->Entries)
        if (SameText(e.Key, key))
            return e.Value;
    return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string &def) const {
    return Value(section, key).value_or(def);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const auto text = Value(section, key);
    if (!text)
        return def;
    // Text that is no valid integer, such as "12abc" or an out-of-range number, also gives def.
    return ParseIniInteger(*text).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Any non-zero integer is true; a word such as "true" is no integer and gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    // The sign comes before any "0x" or "$" prefix: "-$10" is -16.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // "0x" alone is not a prefix; it stays and fails below as "0" followed by "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    // from_chars takes no sign or prefix into an unsigned value, so "--5" and "0x-5" fail, and the
    // whole text must be consumed.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // Hexadecimal text names a 32-bit pattern ($FFFFFFFF is -1); decimal text must fit the signed range.
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFu)
            return std::nullopt;
        const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        // The negation wraps in unsigned arithmetic: "-$1" gives 0xFFFFFFFF, that is -1, and
        // "-$80000000" gives the smallest int32 without overflow.
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
    }
    // The negative limit is one larger, so "-2147483648" is accepted and "2147483648" is not.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    // Negating in 64 bits keeps 2147483648 from overflowing before it is narrowed.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}
