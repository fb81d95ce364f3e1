/*
 * Runs the process's file log as configured by an ini file beside the executable. ReadIniFile
 * reads the Common section's switches and, from every section with a FileName, a branch and its
 * log file, first deleting old forms of it and then adding date and user prefixes. AddLine finds
 * the branch's file, opens it anew for each line and appends a timestamped line under the CS lock;
 * TLogFile reports a refused open or a failed write once per file on standard error. UserFileLog
 * makes the single instance on first use and FinalizeFileLogBase releases it; the remaining free
 * functions shape paths, times and memory sizes.
 */
#include "diag/FileLogBase.h"

#include "platform/IniFile.h"
#include "platform/PrivateFile.h"
#include "platform/Process.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The section of the global switches, and the branch an empty branch name stands for.
const std::string CommonBranch = "Common";

// The files said on standard error to be refused or incomplete: each is said once.
std::mutex ReportedLock;
std::set<std::string> ReportedFiles;

// The file name is recorded under the lock and the message is written outside it; any later
// failure of the same file prints nothing.
void ReportFileFailure(const std::string &FileName, const std::string &Text) {
    {
        const std::lock_guard lock(ReportedLock);
        if (!ReportedFiles.insert(FileName).second)
            return;
    }
    const std::string exe = ExecutablePath();
    // With no slash in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // shown.
    std::fprintf(stderr, "%s: %s\n", exe.substr(exe.rfind('/') + 1).c_str(), Text.c_str());
    std::fflush(stderr);
}

// One open of a logger's file, through OpenPrivateFile: a refusal, a failed write or a failed close
// is said once for the file ("the log file X is incomplete: No space left on device").
class TLogFile {
public:
    // An empty name opens nothing and reports nothing; the object is then false and its writes do
    // nothing.
    TLogFile(const std::string &FileName, bool Truncate) : FFileName(FileName) {
        if (FileName.empty())
            return;
        std::string error;
        FFile = OpenPrivateFile(FileName, Truncate, error);
        if (FFile == nullptr)
            ReportFileFailure(FileName, "cannot open the log file " + FileName + ": " + error);
    }
    ~TLogFile() {
        // A close that fails after a failed write is not reported here, since that write already
        // reported.
        if (FFile != nullptr && std::fclose(FFile) != 0 && FWritten)
            Incomplete();
    }
    TLogFile(const TLogFile &) = delete;
    TLogFile &operator=(const TLogFile &) = delete;

    explicit operator bool() const { return FFile != nullptr; }
    void Write(const void *Data, std::size_t Size) {
        // After the first short write every later write is skipped, so the file never carries
        // lines after a gap.
        if (FFile == nullptr || !FWritten)
            return;
        if (std::fwrite(Data, 1, Size, FFile) != Size) {
            FWritten = false;
            Incomplete();
        }
    }
    void Write(const std::string &Text) { Write(Text.data(), Text.size()); }

private:
    void Incomplete() const {
        ReportFileFailure(FFileName, "the log file " + FFileName + " is incomplete: " + std::strerror(errno));
    }

    std::string FFileName;
    std::FILE *FFile = nullptr;
    bool FWritten = true;
};

std::size_t NameStart(const std::string &Path) {
    // The index of the name part: "logs/app.log" gives 5, a bare "app.log" gives 0.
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
    // strftime returns 0 when the text does not fit into 64 characters, and the result is then
    // empty.
    const std::size_t length = std::strftime(text.data(), text.size(), Format, &local);
    return std::string(text.data(), length);
}

// Local wall-clock time as a plain count of seconds, so that day differences ignore daylight saving.
std::int64_t CivilSeconds(std::time_t Time) {
    std::tm local{};
    localtime_r(&Time, &local);
    // timegm reads the local fields as if they were UTC, so 23:00 and 01:00 the next day differ by
    // 7200 s even across a daylight saving change.
    return static_cast<std::int64_t>(timegm(&local));
}

std::int64_t TodayMidnightCivil() {
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    // Today's local midnight on the same scale as CivilSeconds, so an age is measured in
    // wall-clock time.
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return static_cast<std::int64_t>(timegm(&local));
}

std::vector<std::string> CommandLineItems() {
    // The kernel's record of the arguments, NUL-separated, with the program as invoked first;
    // empty when it cannot be read.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> items;
    std::string item;
    while (std::getline(in, item, '\0'))
        items.push_back(item);
    return items;
}

// A decorated or plain form of the configured name: the name itself, or anything ending in "-" + name
// (the date and user prefixes both end in "-").
bool IsFormOfLogName(const std::string &Candidate, const std::string &Name) {
    // For "app.log", "USER-app.log" is a form of it and "myapp.log" is not, because the character
    // before the match is 'p' and not '-'.
    return Candidate == Name || (Candidate.size() > Name.size() && Candidate.ends_with(Name) &&
                                 Candidate[Candidate.size() - Name.size() - 1] == '-');
}

std::mutex InstanceLock;
// The single instance; created and released only under InstanceLock.
std::unique_ptr<TFileLogCore> Instance;

} // namespace

// ---- path and name helpers ----

std::string ModuleFileName() {
    return ExecutablePath();
}

std::string AddTrailingBackslash(const std::string &Path) {
    // "logs" gives "logs/"; an empty path stays empty and is not turned into the root directory.
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + "/";
}

std::string ExtractFileNameAnySlash(const std::string &Path) {
    // Both separators count: "C:\dir\app.exe" and "dir/app" give "app.exe" and "app".
    const auto slash = Path.find_last_of("/\\");
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string CurrentUserName() {
    const std::string name = UserNameOfProcess();
    // A process whose user cannot be named gets "Unknown", so the user prefix is never empty.
    return name.empty() ? std::string("Unknown") : name;
}

std::string AddDatePrefix(const std::string &FileName) {
    const std::size_t name = NameStart(FileName);
    // The date goes before the name part: "logs/app.log" becomes "logs/YYYYMMDD-app.log".
    return FileName.substr(0, name) + LocalTimeText("%Y%m%d-", std::time(nullptr)) + FileName.substr(name);
}

std::string AddUserPrefix(const std::string &FileName) {
    const std::size_t name = NameStart(FileName);
    return FileName.substr(0, name) + CurrentUserName() + "-" + FileName.substr(name);
}

std::string ExeDirectory() {
    const std::string exe = ModuleFileName();
    // The directory with its trailing slash; empty when the path has no slash.
    return exe.substr(0, NameStart(exe));
}

std::string ModuleDirectory() {
    // An unknown executable path gives the working directory "./".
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
    // An executable directly under "/" makes ModuleDirectory empty, and ExeDirectory then gives
    // "/".
    return directory.empty() ? ExeDirectory() : directory;
}

std::string RemoveExtension(const std::string &Name) {
    // Only the last extension goes: "a/b.tar.gz" gives "a/b.tar"; a name without one is kept as
    // is.
    return fs::path(Name).replace_extension().string();
}

std::string LongPathName(const std::string &Path) {
    std::error_code ec;
    // Symlinks and dot segments are resolved; a path that does not exist gives an empty string.
    const fs::path canonical = fs::canonical(Path, ec);
    return ec ? std::string() : canonical.string();
}

std::string FormatMemUsage(std::int64_t Delta) {
    // Eight spaces, as wide as every formatted value, so the columns of the memory prefix stay
    // aligned.
    if (Delta == 0)
        return std::string(8, ' ');
    // The magnitude is taken in unsigned arithmetic, so even the most negative value can be
    // negated.
    const unsigned long long magnitude =
        Delta < 0 ? 0ull - static_cast<unsigned long long>(Delta) : static_cast<unsigned long long>(Delta);
    const char sign = Delta < 0 ? '-' : ' ';
    constexpr unsigned long long KB = 1024, MB = KB * 1024, GB = MB * 1024;
    std::array<char, 32> text{};
    // Every branch prints sign, four digits and a two-character unit, rounded down: -2048 gives "-
    // 2 KB", 512 gives "   512  B".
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
    // The line is written only if the ini read by the delegated constructor enabled logging.
    AddLine("TFileLogCore.Create:  object is created", true);
}

// Without StartupAction no ini is read, so nothing is enabled and no branch is configured.
TFileLogCore::TFileLogCore(bool StartupAction) {
    if (StartupAction) {
        const std::string module = ModuleFileName();
        std::string longName = LongPathName(module);
        if (longName.empty())
            longName = module;
        // The ini sits beside the resolved executable: "/opt/qx/qxpad" gives
        // "/opt/qx/qxpad_log.ini"; an unknown path falls back to the first argument.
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
    // FIniFileName becomes the candidate actually read, so the startup header names that file; no
    // candidate found leaves every switch at its default and returns false.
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

    // The pad data file is emptied at startup only when logging is enabled and ClearOnStartup is
    // set.
    if (Enabled() && FClearOnStartup && !PadDataFile.empty()) {
        std::error_code ec;
        fs::remove(PadDataFile, ec);
    }
    const std::string host = ExtractFileNameAnySlash(ModuleFileName());
    // A case-insensitive substring test: an executable "qxpad" is disabled by "QXPAD" anywhere in
    // DisabledHosts, and also by a longer name containing it.
    if (!host.empty() && LowerCase(FDisabledHosts).find(LowerCase(host)) != std::string::npos)
        FEnabled = false;

    // Any section with a FileName, Common included, becomes a branch in the order Sections gives.
    for (const std::string &section : ini.Sections()) {
        std::string fileName = ini.ReadString(section, "FileName", "");
        if (fileName.empty())
            continue;
        // Old files are found from the configured name before it is prefixed; a negative
        // FileDeleteOlderThan keeps every file.
        if (FFileDeleteOlderThan >= 0)
            DeleteOldFiles(fileName, FFileDeleteOlderThan);
        if (FFileTimeStamp)
            fileName = AddDatePrefix(fileName);
        // Applied after the date, the user ends up first: "logs/app.log" becomes
        // "logs/USER-YYYYMMDD-app.log", which is still a form of "app.log".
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
    // An iteration error ends the scan; matches are only collected here and removed afterwards, so
    // the directory is not changed while it is being iterated.
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        // Hidden files are never candidates.
        if (candidate.front() == '.' || !IsFormOfLogName(candidate, name))
            continue;
        const std::string path = directory + candidate;
        struct stat st {};
        // lstat does not follow links, so a symlink is never deleted, and neither is a file
        // without its owner's write bit.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
            continue;
        // With Days 1, a file last changed at 15:00 yesterday is 9 hours old at today's midnight,
        // 0 whole days, and is kept; at 15:00 the day before, 33 hours give 1 day and it is
        // deleted.
        const std::int64_t ageNanos =
            (midnight - CivilSeconds(st.st_mtim.tv_sec)) * NanosPerSecond - st.st_mtim.tv_nsec;
        if (ageNanos / NanosPerDay >= Days)
            victims.push_back(path);
    }
    for (const std::string &victim : victims)
        fs::remove(victim, ec);
}

void TFileLogCore::WriteStartupHeader(const std::string &Branch, const std::string &FileName) {
    // With ClearOnStartup, a temporary open that truncates empties the file; otherwise a blank
    // line separates this run from the last.
    if (FClearOnStartup)
        TLogFile(FileName, true);
    else
        AddLine(Branch, "", false);
    // The header lines carry no time prefix.
    for (const std::string &line : StartupHeaderLines(FIniFileName, ModuleFileName(), InstallDirectory()))
        AddLine(Branch, line, false);
}

// Branch names compare ignoring ASCII case and the first match wins; the returned pointer points
// into FLogFileNames.
const std::string *TFileLogCore::BranchFileName(const std::string &Branch) const {
    const std::string wanted = LowerCase(Branch.empty() ? CommonBranch : Branch);
    for (const auto &[branch, fileName] : FLogFileNames)
        if (LowerCase(branch) == wanted)
            return &fileName;
    return nullptr;
}

// Lines of an unknown branch and lines written while logging is disabled are dropped.
void TFileLogCore::AddLine(const std::string &Branch, const std::string &Text, bool WritePrefix) {
    if (!Enabled())
        return;
    const std::string *fileName = BranchFileName(Branch);
    if (fileName == nullptr)
        return;
    std::lock_guard lock(CS);
    // Measured under the lock, so that the change a line shows is the one since the line before it.
    const std::string text = FLogMemoryUsage ? "(" + VirtualMemUsageString() + ") ==> " + Text : Text;
    // The file is opened for appending on every line, so a removed log file is created again with
    // the next line.
    TLogFile file(*fileName, false);
    if (!file) {
        // A failed open only sets AddLineMsgShown; the refusal itself was already reported by
        // TLogFile.
        AddLineMsgShown = true;
        return;
    }
    std::string line;
    // An empty text writes a bare line ending without the prefix, which is how the blank separator
    // line is written.
    if (!text.empty() && WritePrefix) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::array<char, 16> millis{};
        // 123456789 ns gives ".123"; the prefix reads "day-month-year time.mmm (process, thread):
        // ".
        std::snprintf(millis.data(), millis.size(), ".%03d",
                      static_cast<int>(now.tv_nsec / 1'000'000 % 1000));
        line = LocalTimeText("%d-%b-%Y %H:%M:%S", now.tv_sec) + millis.data() + " (" +
               std::to_string(getpid()) + ", " + std::to_string(gettid()) + "): ";
    }
    line += text + "\r\n";
    file.Write(line);
}

void TFileLogCore::AddLine(const std::string &Text, bool WritePrefix) {
    AddLine("", Text, WritePrefix);
}

void TFileLogCore::AddLine(const std::string &Text, const std::uint8_t *Data, std::size_t Length) {
    AddLine(CommonBranch, Text, Data, Length);
}

void TFileLogCore::AddLine(const std::string &Branch, const std::string &Text, const std::uint8_t *Data,
                           std::size_t Length) {
    AddLine(Branch, Text + HexByteText(Data, Length), true);
}

void TFileLogCore::AddPadDataLine(const std::string &Text) {
    // Pad data text goes out as given, with no prefix or line ending, and only while logging is
    // enabled.
    if (!Enabled() || PadDataFile.empty())
        return;
    std::lock_guard lock(CS);
    TLogFile(PadDataFile, false).Write(Text);
}

void TFileLogCore::QxPadComLogAddLine(const char *Text) {
    // A null Text logs a blank line.
    AddLine("QxPadCom", Text ? Text : "", true);
}

void TFileLogCore::VlUiDriverLogAddLine(const char *Text) {
    AddLine("VlUiDriver", Text ? Text : "", true);
}

void TFileLogCore::PackBWImage(const std::string &Text, const TLogBitmap &Image) {
    if (!Enabled())
        return;
    const std::optional<std::string> hex = PackedBWHex(Image);
    // A bitmap that cannot be packed logs an error first, then the line with Text alone.
    if (!hex)
        PrintLastError("TFileLogBase.PackBWImage: GetDIBits failed.", EINVAL);
    AddLine(Text + hex.value_or(std::string()), true);
}

void TFileLogCore::PrintLastError(const std::string &Msg, int ErrorCode) {
    if (!Enabled())
        return;
    // The C library names every error number it knows; an unknown number has no message text.
    if (strerrorname_np(ErrorCode) != nullptr) {
        std::array<char, 256> buffer{};
        // This is the GNU strerror_r, which returns the message pointer, and that may not point
        // into buffer.
        const std::string text = strerror_r(ErrorCode, buffer.data(), buffer.size());
        // One space joins Msg and the message unless Msg is empty or already ends in a space.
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
    // errno is copied first, before any call that could change it.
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
    // The file is always truncated; a null Data leaves it empty.
    TLogFile file(FileName, true);
    if (Data != nullptr)
        file.Write(Data, Size);
}

void TFileLogCore::SaveStringToFile(const std::string &FileName, const std::u16string &Content) {
    // The content is written as UTF-16LE bytes.
    const std::string bytes = Utf16LeBytes(Content);
    SaveDataToFile(FileName, bytes.data(), bytes.size());
}

void TFileLogCore::SaveStringToFile(const std::string &FileName, const std::string &Content) {
    SaveDataToFile(FileName, Content.data(), Content.size());
}

void TFileLogCore::SaveStringToFile(const std::string &FileName, const std::string &Content,
                                    bool IntoTempDir) {
    std::string target = FileName;
    // With IntoTempDir the file goes into the Common branch's log directory; without a Common
    // branch FileName is used as given.
    if (IntoTempDir) {
        const std::string *common = BranchFileName(CommonBranch);
        if (common != nullptr)
            target = common->substr(0, NameStart(*common)) + FileName;
    }
    SaveStringToFile(target, Content);
}

void TFileLogCore::SaveBitmapToFile(const std::string &FileName, const TLogBitmap &Image) {
    // Nothing is written when the bitmap cannot be encoded; unlike SaveDataToFile there is no
    // check of Enabled.
    const std::optional<std::string> bmp = BmpFileBytes(Image);
    if (!bmp)
        return;
    TLogFile(FileName, true).Write(*bmp);
}

std::string TFileLogCore::LogVersionInfoString(const std::string &FileName) const {
    return ComponentVersionLine(InstallDirectory(), FileName);
}

std::string TFileLogCore::GetCompleteInfoString() const {
    return SystemDescriptionBlock(ModuleFileName(), InstallDirectory());
}

void TFileLogCore::LogParams() {
    const auto items = CommandLineItems();
    // The first item is the program itself, so it is left out of the count and the numbering
    // starts at 1.
    const std::size_t count = items.empty() ? 0 : items.size() - 1;
    AddLine("Params count = " + std::to_string(count), true);
    for (std::size_t i = 1; i <= count; ++i)
        AddLine("Param(" + std::to_string(i) + ") = " + items[i], true);
}

std::int64_t TFileLogCore::VirtualMemUsage() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t sizePages = 0, residentPages = 0;
    // The second field of statm is the resident set in pages; a failed read throws, using EIO when
    // errno is not set.
    if (!(statm >> sizePages >> residentPages))
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "VirtualMemUsage: cannot read /proc/self/statm");
    const std::int64_t workingSet = static_cast<std::int64_t>(residentPages) * sysconf(_SC_PAGESIZE);
    // The new size replaces the last one in one step; a negative previous value, meaning none
    // recorded, makes the first delta 0.
    const std::int64_t previous = FLastWorkingSet.exchange(workingSet);
    return previous < 0 ? 0 : workingSet - previous;
}

std::string TFileLogCore::VirtualMemUsageString() {
    return FormatMemUsage(VirtualMemUsage());
}

// ---- the process's instance ----

TFileLogCore &UserFileLog() {
    // Made on first use and only once, under the lock, so concurrent callers all get the same
    // instance.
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
    // Moved out under the lock, the instance is destroyed when last leaves scope, after the lock
    // is released; a later UserFileLog call would create a new one.
    std::unique_ptr<TFileLogCore> last;
    {
        std::lock_guard lock(InstanceLock);
        last = std::move(Instance);
    }
}
