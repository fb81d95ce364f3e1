/*
 * Gathers the text the logger writes about the running system and the installed files: uname gives
 * the system, ReadFileVersion a file's version and stat its modification time.
 * ComponentVersionLine builds one padded line for each file of ComponentFiles that exists as a
 * regular file. StartupHeaderLines and SystemDescriptionBlock both put the module's lines and
 * these together, the first as a list of lines without ends, the second as one string of
 * "\r\n"-ended lines.
 */
#include "diag/SystemDescription.h"

#include "platform/FileVersion.h"

#include <array>
#include <optional>
#include <sys/stat.h>
#include <sys/utsname.h>

// Each entry is appended to InstallDir as it stands, so the entries starting with "../" point
// outside the install directory.
const std::vector<std::string> ComponentFiles = {
    "QXpicLoader",
    "padsim",
    "../share/applications/com.velisto.QXpicLoader.desktop",
    "../lib/udev/rules.d/70-qxpicloader.rules",
};

namespace {

const std::string Dashes(76, '-');

// Nullopt when stat fails, as for a missing file; only the whole seconds of the time are kept.
std::optional<std::time_t> ModificationTime(const std::string &FileName) {
    struct stat st {};
    if (stat(FileName.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mtim.tv_sec;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string &FileName) {
    struct stat st {};
    return stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string GetOSName() {
    utsname system{};
    // When uname fails the system is reported as "unknown".
    if (uname(&system) != 0)
        return "unknown";
    return std::string(system.sysname) + " " + system.release;
}

std::string GetFileVersionText(const std::string &FileName) {
    const auto version = ReadFileVersion(FileName);
    if (!version)
        return "unknown";
    return std::to_string((*version)[0]) + "." + std::to_string((*version)[1]) + "." +
           std::to_string((*version)[2]) + "." + std::to_string((*version)[3]);
}

std::string FormatFileTime(std::time_t Time) {
    std::tm local{};
    // localtime_r fills the local std::tm instead of shared static storage.
    localtime_r(&Time, &local);
    std::array<char, 64> text{};
    // strftime returns 0 when the text does not fit, which would give an empty string; the 19
    // characters fit the 64-byte buffer.
    const std::size_t length = std::strftime(text.data(), text.size(), "%d.%m.%Y %H:%M:%S", &local);
    return std::string(text.data(), length);
}

std::string ModificationTimeText(const std::string &FileName) {
    const auto time = ModificationTime(FileName);
    return time ? FormatFileTime(*time) : std::string();
}

std::string ComponentVersionLine(const std::string &InstallDir, const std::string &FileName) {
    const std::string path = InstallDir + FileName;
    if (!IsRegularFile(path))
        return std::string();
    std::string name = FileName;
    // Names of 40 or more characters are not cut, so their later columns shift; "padsim" (6
    // characters) gets 34 blanks.
    if (name.size() < 40)
        name.append(40 - name.size(), ' ');
    return name + " " + ModificationTimeText(path) + "   " + GetFileVersionText(path) + "\r\n";
}

std::vector<std::string> StartupHeaderLines(const std::string &IniFileName, const std::string &Module,
                                            const std::string &InstallDir) {
    // The logger is linked into the executable, so module and host process are the same file and
    // the host line of the header never applies.
    std::vector<std::string> lines = {
        Dashes,
        "INIFile loaded from " + IniFileName,
        Dashes,
        "Tracing started for " + Module,
        " ",
        "System  : " + GetOSName(),
        "Version : " + GetFileVersionText(Module),
        "modified: " + ModificationTimeText(Module),
        " ",
        InstallDir,
        " ",
    };
    for (const std::string &component : ComponentFiles) {
        const std::string version = ComponentVersionLine(InstallDir, component);
        if (!version.empty())
            lines.push_back(version.substr(0, version.size() - 2));
    }
    lines.push_back(Dashes);
    return lines;
}

std::string SystemDescriptionBlock(const std::string &Module, const std::string &InstallDir) {
    std::string info = Dashes + "\r\n";
    info += "System  : " + GetOSName() + "\r\n";
    info += "Version : " + GetFileVersionText(Module) + "\r\n";
    info += "modified: " + ModificationTimeText(Module) + "\r\n";
    info += "InstallPath: " + InstallDir + "\r\n";
    info += "\r\n";
    // Here the lines keep their "\r\n", and a file that is missing adds nothing.
    for (const std::string &component : ComponentFiles)
        info += ComponentVersionLine(InstallDir, component);
    info += Dashes + "\r\n";
    return info;
}
