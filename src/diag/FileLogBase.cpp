#include "diag/FileLogBase.h"

#include "platform/FileVersion.h"
#include "platform/IniFile.h"
#include "platform/Process.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

const std::vector<std::string> ComponentFiles = {
    "QXpicLoader",
    "padsim",
    "../share/applications/qxpicloader.desktop",
    "../lib/udev/rules.d/70-qxpicloader.rules",
};

namespace {

const std::string Dashes(76, '-');
const std::string CommonBranch = "Common";

struct TFileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

TFilePtr OpenFile(const std::string &FileName, const char *Mode) {
    return TFilePtr(FileName.empty() ? nullptr : std::fopen(FileName.c_str(), Mode));
}

std::size_t NameStart(const std::string &Path) {
    const auto slash = Path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// ASCII rules, whatever the locale.
std::string LowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

std::string LocalTimeText(const char *Format, std::time_t Time) {
    std::tm local{};
    localtime_r(&Time, &local);
    std::array<char, 64> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), Format, &local);
    return std::string(text.data(), length);
}

// Local wall-clock time as a plain count of seconds, so that day differences ignore daylight saving.
std::int64_t CivilSeconds(std::time_t Time) {
    std::tm local{};
    localtime_r(&Time, &local);
    return static_cast<std::int64_t>(timegm(&local));
}

std::int64_t TodayMidnightCivil() {
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return static_cast<std::int64_t>(timegm(&local));
}

std::vector<std::string> CommandLineItems() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> items;
    std::string item;
    while (std::getline(in, item, '\0'))
        items.push_back(item);
    return items;
}

std::optional<std::time_t> ModificationTime(const std::string &FileName) {
    struct stat st {};
    if (stat(FileName.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mtim.tv_sec;
}

std::string ModificationTimeText(const std::string &FileName) {
    const auto time = ModificationTime(FileName);
    return time ? FormatFileTime(*time) : std::string();
}

bool IsRegularFile(const std::string &FileName) {
    struct stat st {};
    return stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A decorated or plain form of the configured name: the name itself, or anything ending in "-" + name
// (the date and user prefixes both end in "-").
bool IsFormOfLogName(const std::string &Candidate, const std::string &Name) {
    return Candidate == Name || (Candidate.size() > Name.size() && Candidate.ends_with(Name) &&
                                 Candidate[Candidate.size() - Name.size() - 1] == '-');
}

std::mutex InstanceLock;
std::unique_ptr<TFileLogCore> Instance;

} // namespace

// ---- path and name helpers ----

std::string ModuleFileName() {
    return ExecutablePath();
}

std::string AddTrailingBackslash(const std::string &Path) {
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + "/";
}

std::string ExtractFileNameAnySlash(const std::string &Path) {
    const auto slash = Path.find_last_of("/\\");
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string CurrentUserName() {
    const std::string name = UserNameOfProcess();
    return name.empty() ? std::string("Unknown") : name;
}

std::string AddDatePrefix(const std::string &FileName) {
    const std::size_t name = NameStart(FileName);
    return FileName.substr(0, name) + LocalTimeText("%Y%m%d-", std::time(nullptr)) + FileName.substr(name);
}

std::string AddUserPrefix(const std::string &FileName) {
    const std::size_t name = NameStart(FileName);
    return FileName.substr(0, name) + CurrentUserName() + "-" + FileName.substr(name);
}

std::string ExeDirectory() {
    const std::string exe = ModuleFileName();
    return exe.substr(0, NameStart(exe));
}

std::string ModuleDirectory() {
    std::string name = ModuleFileName();
    if (name.empty())
        return "./";
    const auto slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(slash);
    return AddTrailingBackslash(name);
}

std::string InstallDirectory() {
    const std::string directory = ModuleDirectory();
    return directory.empty() ? ExeDirectory() : directory;
}

std::string RemoveExtension(const std::string &Name) {
    return fs::path(Name).replace_extension().string();
}

std::string LongPathName(const std::string &Path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(Path, ec);
    return ec ? std::string() : canonical.string();
}

// ---- system description ----

std::string GetWindowsVersionName(const TOSVersionRecord &Version) {
    const auto is = [&](std::uint32_t major, std::uint32_t minor) {
        return Version.MajorVersion == major && Version.MinorVersion == minor;
    };
    const bool workstation = Version.ProductType == 1;
    std::string name;
    if (Version.PlatformId == 0) {
        name = "Win32s";
    } else if (Version.PlatformId == 1) {
        if (is(4, 0))
            name = "Windows 95";
        else if (is(4, 10))
            name = "Windows 98";
        else if (is(4, 90))
            name = "Windows Millennium Edition";
    } else if (Version.PlatformId == 2) {
        if (is(4, 0))
            name = "Windows NT";
        else if (is(5, 0))
            name = "Windows 2000";
        else if (is(5, 1))
            name = "Windows XP";
        else if (is(5, 2)) {
            if (Version.ServerR2)
                name = "Windows Server 2003 \"R2\"";
            else if (workstation)
                name = "Windows XP x64";
            else if (Version.SuiteMask == 0x8000)
                name = "Windows Home Server";
            else
                name = "Windows Server 2003";
        } else if (is(6, 0))
            name = workstation ? "Windows Vista" : "Windows Server 2008";
        else if (is(6, 1))
            name = workstation ? "Windows 7" : "Windows Server 2008 R2";
        else if (is(6, 2))
            name = workstation ? "Windows 8" : "Windows Server 2012";
    }
    if (name.empty())
        name =
            "Unbekannte Windows-Version ID=" + std::to_string(Version.PlatformId) +
            " PROD=" + std::to_string(Version.ProductType) + " MAJ=" + std::to_string(Version.MajorVersion) +
            " MIN=" + std::to_string(Version.MinorVersion) + " BUILD=" + std::to_string(Version.BuildNumber) +
            " SUITE=" + std::to_string(Version.SuiteMask) + " CSD=" + Version.CSDVersion;
    if (Version.PlatformId == 2)
        name += (Version.SuiteMask & 0x200) != 0 ? " Home Edition" : " Professional";
    name += " " + Version.CSDVersion;
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

std::string GetOSName() {
    utsname system{};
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
    return LocalTimeText("%d.%m.%Y %H:%M:%S", Time);
}

std::string FormatMemUsage(std::int64_t Delta) {
    if (Delta == 0)
        return std::string(8, ' ');
    const unsigned long long magnitude =
        Delta < 0 ? 0ull - static_cast<unsigned long long>(Delta) : static_cast<unsigned long long>(Delta);
    const char sign = Delta < 0 ? '-' : ' ';
    constexpr unsigned long long KB = 1024, MB = KB * 1024, GB = MB * 1024;
    std::array<char, 32> text{};
    if (magnitude < KB)
        std::snprintf(text.data(), text.size(), "%c%4llu  B", sign, magnitude);
    else if (magnitude < MB)
        std::snprintf(text.data(), text.size(), "%c%4llu KB", sign, magnitude / KB);
    else if (magnitude < GB)
        std::snprintf(text.data(), text.size(), "%c%4llu MB", sign, magnitude / MB);
    else
        std::snprintf(text.data(), text.size(), "%c%4llu GB", sign, magnitude / GB);
    return text.data();
}

// ---- TFileLogCore ----

TFileLogCore::TFileLogCore() : TFileLogCore(true) {
    AddLine("TFileLogCore.Create:  object is created", true);
}

TFileLogCore::TFileLogCore(bool StartupAction) {
    if (StartupAction) {
        const std::string module = ModuleFileName();
        std::string longName = LongPathName(module);
        if (longName.empty())
            longName = module;
        std::string base = RemoveExtension(longName);
        if (base.empty()) {
            const auto items = CommandLineItems();
            base = items.empty() ? std::string() : RemoveExtension(items.front());
        }
        FIniFileName = base + "_log.ini";
        ReadIniFile();
        if (Enabled())
            for (const auto &[branch, fileName] : FLogFileNames)
                WriteStartupHeader(branch, fileName);
    }
    AddLine("TFileLogCore.Create: Exited.", true);
}

bool TFileLogCore::ReadIniFile() {
    std::string used;
    const TIniFile ini = ReadFirstIniFile(IniFileCandidates(FIniFileName), used);
    FIniFileName = used;
    if (!ini.Exists())
        return false;
    FEnabled = ini.ReadBool(CommonBranch, "Enabled", false);
    FClearOnStartup = ini.ReadBool(CommonBranch, "ClearOnStartup", false);
    FLogMemoryUsage = ini.ReadBool(CommonBranch, "LogMemoryUsage", false);
    FProfilerEnabled = ini.ReadBool(CommonBranch, "ProfilerEnabled", false);
    FDisabledHosts = ini.ReadString(CommonBranch, "DisabledHosts", "");
    FFileTimeStamp = ini.ReadBool(CommonBranch, "FileTimeStamp", true);
    FFileCurrentUser = ini.ReadBool(CommonBranch, "FileCurrentUser", true);
    FFileDeleteOlderThan = ini.ReadInteger(CommonBranch, "FileDeleteOlderThan", 1);
    TraceTimer = ini.ReadBool(CommonBranch, "TraceTimer", false);
    TraceWT = ini.ReadBool(CommonBranch, "TraceWT", false);
    TraceWrapper = ini.ReadBool(CommonBranch, "TraceWrapper", false);
    PadDataFile = ini.ReadString(CommonBranch, "PadDataFile", "");

    if (Enabled() && FClearOnStartup && !PadDataFile.empty()) {
        std::error_code ec;
        fs::remove(PadDataFile, ec);
    }
    const std::string host = ExtractFileNameAnySlash(ModuleFileName());
    if (!host.empty() && LowerCase(FDisabledHosts).find(LowerCase(host)) != std::string::npos)
        FEnabled = false;

    for (const std::string &section : ini.Sections()) {
        std::string fileName = ini.ReadString(section, "FileName", "");
        if (fileName.empty())
            continue;
        if (FFileDeleteOlderThan >= 0)
            DeleteOldFiles(fileName, FFileDeleteOlderThan);
        if (FFileTimeStamp)
            fileName = AddDatePrefix(fileName);
        if (FFileCurrentUser)
            fileName = AddUserPrefix(fileName);
        FLogFileNames.emplace_back(section, fileName);
    }
    return true;
}

// Deletes the ordinary files of the target's directory that are forms of the configured name and at
// least Days old, counted from today's midnight.
void TFileLogCore::DeleteOldFiles(const std::string &FileName, std::int32_t Days) const {
    const std::size_t nameStart = NameStart(FileName);
    const std::string name = FileName.substr(nameStart);
    if (name.empty())
        return;
    const std::string directory = FileName.substr(0, nameStart);
    std::vector<std::string> victims;
    const std::int64_t midnight = TodayMidnightCivil();
    constexpr std::int64_t NanosPerSecond = 1'000'000'000, NanosPerDay = 86400 * NanosPerSecond;
    std::error_code ec;
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (candidate.front() == '.' || !IsFormOfLogName(candidate, name))
            continue;
        const std::string path = directory + candidate;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
            continue;
        const std::int64_t ageNanos =
            (midnight - CivilSeconds(st.st_mtim.tv_sec)) * NanosPerSecond - st.st_mtim.tv_nsec;
        if (ageNanos / NanosPerDay >= Days)
            victims.push_back(path);
    }
    for (const std::string &victim : victims)
        fs::remove(victim, ec);
}

void TFileLogCore::WriteStartupHeader(const std::string &Branch, const std::string &FileName) {
    if (FClearOnStartup)
        OpenFile(FileName, "wbe");
    else
        AddLine(Branch, "", false);
    const std::string module = ModuleFileName();
    // The logger is linked into the executable, so module and host process are the same file and
    // the host line of the header never applies.
    const std::vector<std::string> lines = {
        Dashes,
        "INIFile loaded from " + FIniFileName,
        Dashes,
        "Tracing started for " + module,
        " ",
        "System  : " + GetOSName(),
        "Version : " + GetFileVersionText(module),
        "modified: " + ModificationTimeText(module),
        " ",
        InstallDirectory(),
        " ",
    };
    for (const std::string &line : lines)
        AddLine(Branch, line, false);
    for (const std::string &component : ComponentFiles) {
        const std::string version = LogVersionInfoString(component);
        if (!version.empty())
            AddLine(Branch, version.substr(0, version.size() - 2), false);
    }
    AddLine(Branch, Dashes, false);
}

const std::string *TFileLogCore::BranchFileName(const std::string &Branch) const {
    const std::string wanted = LowerCase(Branch.empty() ? CommonBranch : Branch);
    for (const auto &[branch, fileName] : FLogFileNames)
        if (LowerCase(branch) == wanted)
            return &fileName;
    return nullptr;
}

void TFileLogCore::AddLine(const std::string &Branch, const std::string &Text, bool WritePrefix) {
    if (!Enabled())
        return;
    const std::string *fileName = BranchFileName(Branch);
    if (fileName == nullptr)
        return;
    std::lock_guard lock(CS);
    // Measured under the lock, so that the change a line shows is the one since the line before it.
    const std::string text = FLogMemoryUsage ? "(" + VirtualMemUsageString() + ") ==> " + Text : Text;
    const TFilePtr file = OpenFile(*fileName, "abe");
    if (!file) {
        AddLineMsgShown = true;
        return;
    }
    std::string line;
    if (!text.empty() && WritePrefix) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::array<char, 16> millis{};
        std::snprintf(millis.data(), millis.size(), ".%03d",
                      static_cast<int>(now.tv_nsec / 1'000'000 % 1000));
        line = LocalTimeText("%d-%b-%Y %H:%M:%S", now.tv_sec) + millis.data() + " (" +
               std::to_string(getpid()) + ", " + std::to_string(gettid()) + "): ";
    }
    line += text + "\r\n";
    std::fwrite(line.data(), 1, line.size(), file.get());
}

void TFileLogCore::AddLine(const std::string &Text, bool WritePrefix) {
    AddLine("", Text, WritePrefix);
}

void TFileLogCore::AddLine(const std::string &Text, const std::uint8_t *Data, std::size_t Length) {
    AddLine(CommonBranch, Text, Data, Length);
}

void TFileLogCore::AddLine(const std::string &Branch, const std::string &Text, const std::uint8_t *Data,
                           std::size_t Length) {
    std::string line = Text;
    std::array<char, 4> hex{};
    for (std::size_t i = 0; Data != nullptr && i < Length; ++i) {
        std::snprintf(hex.data(), hex.size(), " %02X", Data[i]);
        line += hex.data();
    }
    AddLine(Branch, line, true);
}

void TFileLogCore::AddPadDataLine(const std::string &Text) {
    if (!Enabled() || PadDataFile.empty())
        return;
    std::lock_guard lock(CS);
    const TFilePtr file = OpenFile(PadDataFile, "abe");
    if (file)
        std::fwrite(Text.data(), 1, Text.size(), file.get());
}

void TFileLogCore::QxPadComLogAddLine(const char *Text) {
    AddLine("QxPadCom", Text ? Text : "", true);
}

void TFileLogCore::VlUiDriverLogAddLine(const char *Text) {
    AddLine("VlUiDriver", Text ? Text : "", true);
}

void TFileLogCore::PackBWImage(const std::string &Text, const TLogBitmap &Image) {
    if (!Enabled())
        return;
    std::string hex;
    const bool valid =
        Image.Width >= 0 && Image.Height >= 0 &&
        Image.Pixels.size() == static_cast<std::size_t>(Image.Width) * static_cast<std::size_t>(Image.Height);
    if (!valid) {
        PrintLastError("TFileLogBase.PackBWImage: GetDIBits failed.", EINVAL);
    } else {
        static constexpr char Digits[] = "0123456789ABCDEF";
        unsigned byte = 0;
        int bits = 0;
        for (const std::uint32_t pixel : Image.Pixels) {
            byte = (byte << 1) | ((pixel & 0x00FFFFFFu) != 0 ? 1u : 0u);
            if (++bits == 8) {
                hex += Digits[byte >> 4];
                hex += Digits[byte & 0xF];
                byte = 0;
                bits = 0;
            }
        }
    }
    AddLine(Text + hex, true);
}

void TFileLogCore::PrintLastError(const std::string &Msg, int ErrorCode) {
    if (!Enabled())
        return;
    // The C library names every error number it knows; an unknown number has no message text.
    if (strerrorname_np(ErrorCode) != nullptr) {
        std::array<char, 256> buffer{};
        const std::string text = strerror_r(ErrorCode, buffer.data(), buffer.size());
        const std::string separator = Msg.empty() || Msg.back() == ' ' ? "" : " ";
        AddLine(Msg + separator + text, true);
        return;
    }
    std::array<char, 32> code{};
    std::snprintf(code.data(), code.size(), "%u", static_cast<unsigned>(ErrorCode));
    AddLine("TFileLogCore.PrintLastError: FormatMessage failed. Error code = " + std::string(code.data()) +
                ", message = " + Msg,
            true);
    // The failure itself is reported once; the depth stops a failing report from recursing further.
    thread_local int depth = 0;
    if (depth == 0) {
        ++depth;
        PrintLastError("", EINVAL);
        --depth;
    }
}

void TFileLogCore::PrintLastError(const std::string &Msg) {
    const int code = errno;
    PrintLastError(Msg, code);
}

void TFileLogCore::PrintLastError(int ErrorCode) {
    PrintLastError("", ErrorCode);
}

void TFileLogCore::PrintLastError() {
    const int code = errno;
    PrintLastError("", code);
}

void TFileLogCore::SaveDataToFile(const std::string &FileName, const void *Data, std::size_t Size) {
    if (!Enabled())
        return;
    const TFilePtr file = OpenFile(FileName, "wbe");
    if (file && Data != nullptr)
        std::fwrite(Data, 1, Size, file.get());
}

void TFileLogCore::SaveStringToFile(const std::string &FileName, const std::u16string &Content) {
    std::string bytes;
    bytes.reserve(Content.size() * 2);
    for (const char16_t unit : Content) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    SaveDataToFile(FileName, bytes.data(), bytes.size());
}

void TFileLogCore::SaveStringToFile(const std::string &FileName, const std::string &Content) {
    SaveDataToFile(FileName, Content.data(), Content.size());
}

void TFileLogCore::SaveStringToFile(const std::string &FileName, const std::string &Content,
                                    bool IntoTempDir) {
    std::string target = FileName;
    if (IntoTempDir) {
        const std::string *common = BranchFileName(CommonBranch);
        if (common != nullptr)
            target = common->substr(0, NameStart(*common)) + FileName;
    }
    SaveStringToFile(target, Content);
}

// Writes a 24-bit BMP, rows from the bottom as the format stores them.
void TFileLogCore::SaveBitmapToFile(const std::string &FileName, const TLogBitmap &Image) {
    if (Image.Width <= 0 || Image.Height <= 0 ||
        Image.Pixels.size() != static_cast<std::size_t>(Image.Width) * static_cast<std::size_t>(Image.Height))
        return;
    const std::uint64_t rowSize = (static_cast<std::uint64_t>(Image.Width) * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(Image.Height);
    constexpr std::uint32_t HeaderSize = 14 + 40;
    if (imageSize > 0xFFFFFFFFu - HeaderSize)
        return;
    std::string data;
    data.reserve(HeaderSize + imageSize);
    const auto put16 = [&](std::uint16_t v) {
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8);
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    data += "BM";
    put32(static_cast<std::uint32_t>(HeaderSize + imageSize));
    put32(0);
    put32(HeaderSize);
    put32(40);
    put32(static_cast<std::uint32_t>(Image.Width));
    put32(static_cast<std::uint32_t>(Image.Height));
    put16(1);
    put16(24);
    put32(0);
    put32(static_cast<std::uint32_t>(imageSize));
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = Image.Height - 1; y >= 0; --y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(Image.Width);
        for (int x = 0; x < Image.Width; ++x) {
            const std::uint32_t color = Image.Pixels[rowStart + static_cast<std::size_t>(x)];
            data += static_cast<char>((color >> 16) & 0xFF);
            data += static_cast<char>((color >> 8) & 0xFF);
            data += static_cast<char>(color & 0xFF);
        }
        data.append(rowSize - static_cast<std::uint64_t>(Image.Width) * 3, '\0');
    }
    const TFilePtr file = OpenFile(FileName, "wbe");
    if (file)
        std::fwrite(data.data(), 1, data.size(), file.get());
}

std::string TFileLogCore::LogVersionInfoString(const std::string &FileName) const {
    const std::string path = InstallDirectory() + FileName;
    if (!IsRegularFile(path))
        return std::string();
    std::string name = FileName;
    if (name.size() < 40)
        name.append(40 - name.size(), ' ');
    return name + " " + ModificationTimeText(path) + "   " + GetFileVersionText(path) + "\r\n";
}

std::string TFileLogCore::GetCompleteInfoString() const {
    const std::string module = ModuleFileName();
    std::string info = Dashes + "\r\n";
    info += "System  : " + GetOSName() + "\r\n";
    info += "Version : " + GetFileVersionText(module) + "\r\n";
    info += "modified: " + ModificationTimeText(module) + "\r\n";
    info += "InstallPath: " + InstallDirectory() + "\r\n";
    info += "\r\n";
    for (const std::string &component : ComponentFiles)
        info += LogVersionInfoString(component);
    info += Dashes + "\r\n";
    return info;
}

void TFileLogCore::LogParams() {
    const auto items = CommandLineItems();
    const std::size_t count = items.empty() ? 0 : items.size() - 1;
    AddLine("Params count = " + std::to_string(count), true);
    for (std::size_t i = 1; i <= count; ++i)
        AddLine("Param(" + std::to_string(i) + ") = " + items[i], true);
}

std::int64_t TFileLogCore::VirtualMemUsage() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t sizePages = 0, residentPages = 0;
    if (!(statm >> sizePages >> residentPages))
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "VirtualMemUsage: cannot read /proc/self/statm");
    const std::int64_t workingSet = static_cast<std::int64_t>(residentPages) * sysconf(_SC_PAGESIZE);
    const std::int64_t previous = FLastWorkingSet.exchange(workingSet);
    return previous < 0 ? 0 : workingSet - previous;
}

std::string TFileLogCore::VirtualMemUsageString() {
    return FormatMemUsage(VirtualMemUsage());
}

// ---- the process's instance ----

TFileLogCore &UserFileLog() {
    std::lock_guard lock(InstanceLock);
    if (!Instance) {
        Instance = std::make_unique<TFileLogCore>();
        Instance->AddLine("UserFileLog is created now!", true);
    }
    return *Instance;
}

void FinalizeFileLogBase() {
    try {
        UserFileLog().AddLine("FileLogBase.finalization: entering", true);
    } catch (const std::exception &) {
        // The line is lost; shutdown goes on and the instance is released all the same.
    }
    std::unique_ptr<TFileLogCore> last;
    {
        std::lock_guard lock(InstanceLock);
        last = std::move(Instance);
    }
}
