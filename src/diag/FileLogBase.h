// Shared file logger: one instance per process, reached through UserFileLog. Its settings come from
// "<module>_log.ini" beside the executable (where there is none, the same name in the user's and then
// the system's configuration folder, see IniFileCandidates); each ini section with a "FileName" is a branch
// whose prefixed lines are appended to that file. Off unless the ini file switches it on. What its
// header says about the system comes from SystemDescription, what its dumps hold from LogDumps.
#pragma once

#include "diag/LogDumps.h"
#include "diag/SystemDescription.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TFileLogBase {
public:
    TFileLogBase() = default;
    TFileLogBase(const TFileLogBase &) = delete;
    TFileLogBase &operator=(const TFileLogBase &) = delete;
    virtual ~TFileLogBase() = default;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }

    virtual void AddLine(const std::string &Branch, const std::string &Text, bool WritePrefix) = 0;
    virtual void PackBWImage(const std::string &Text, const TLogBitmap &Image) = 0;
    virtual void PrintLastError(const std::string &Msg, int ErrorCode) = 0;
    virtual void SaveDataToFile(const std::string &FileName, const void *Data, std::size_t Size) = 0;
    virtual void SaveStringToFile(const std::string &FileName, const std::u16string &Content) = 0;
    virtual void SaveStringToFile(const std::string &FileName, const std::string &Content) = 0;
    virtual void SaveStringToFile(const std::string &FileName, const std::string &Content,
                                  bool IntoTempDir) = 0;
    virtual void SaveBitmapToFile(const std::string &FileName, const TLogBitmap &Image) = 0;

protected:
    std::atomic<bool> FEnabled = false;
};

class TFileLogCore : public TFileLogBase {
public:
    // The parameterless form of the system: start-up, then one creation line.
    TFileLogCore();
    explicit TFileLogCore(bool StartupAction);

    void AddLine(const std::string &Branch, const std::string &Text, bool WritePrefix) override;
    void AddLine(const std::string &Text, bool WritePrefix);
    // Text followed by " XX" for every byte.
    void AddLine(const std::string &Text, const std::uint8_t *Data, std::size_t Length);
    void AddLine(const std::string &Branch, const std::string &Text, const std::uint8_t *Data,
                 std::size_t Length);
    void AddPadDataLine(const std::string &Text);
    void QxPadComLogAddLine(const char *Text);
    void VlUiDriverLogAddLine(const char *Text);

    void PackBWImage(const std::string &Text, const TLogBitmap &Image) override;

    void PrintLastError(const std::string &Msg, int ErrorCode) override;
    void PrintLastError(const std::string &Msg);
    void PrintLastError(int ErrorCode);
    void PrintLastError();

    void SaveDataToFile(const std::string &FileName, const void *Data, std::size_t Size) override;
    void SaveStringToFile(const std::string &FileName, const std::u16string &Content) override;
    void SaveStringToFile(const std::string &FileName, const std::string &Content) override;
    void SaveStringToFile(const std::string &FileName, const std::string &Content, bool IntoTempDir) override;
    void SaveBitmapToFile(const std::string &FileName, const TLogBitmap &Image) override;

    virtual bool ReadIniFile();

    std::string LogVersionInfoString(const std::string &FileName) const;
    std::string GetCompleteInfoString() const;
    void LogParams();
    // Virtual so that a test can stand in for the system's memory counters.
    virtual std::int64_t VirtualMemUsage();
    std::string VirtualMemUsageString();

    bool ProfilerEnabled() const { return FProfilerEnabled; }
    const std::string &IniFileName() const { return FIniFileName; }
    // Branch name and target file of every branch, in ini order.
    const std::vector<std::pair<std::string, std::string>> &LogFileNames() const { return FLogFileNames; }

    // Set the first time a target file could not be opened; the line was lost.
    std::atomic<bool> AddLineMsgShown = false;
    bool TraceWT = false;
    bool TraceWrapper = false;
    std::string PadDataFile;
    bool TraceTimer = false;

private:
    const std::string *BranchFileName(const std::string &Branch) const;
    void DeleteOldFiles(const std::string &FileName, std::int32_t Days) const;
    void WriteStartupHeader(const std::string &Branch, const std::string &FileName);

    std::string FIniFileName;
    std::vector<std::pair<std::string, std::string>> FLogFileNames;
    bool FProfilerEnabled = false;
    bool FClearOnStartup = false;
    bool FLogMemoryUsage = false;
    std::string FDisabledHosts;
    bool FFileTimeStamp = true;
    bool FFileCurrentUser = true;
    std::int32_t FFileDeleteOlderThan = 1;
    std::mutex CS;
    std::atomic<std::int64_t> FLastWorkingSet = -1;
};

// The process's logger, created on first use.
TFileLogCore &UserFileLog();
// End of the logger's unit: logs "FileLogBase.finalization: entering" and releases the instance.
// Called last at shutdown, after the units that log through it.
void FinalizeFileLogBase();

// The module's full file name: the executable (see ExecutablePath, which tests may redirect).
std::string ModuleFileName();

std::string AddTrailingBackslash(const std::string &Path);
std::string ExtractFileNameAnySlash(const std::string &Path);
std::string CurrentUserName();
std::string AddDatePrefix(const std::string &FileName);
std::string AddUserPrefix(const std::string &FileName);
std::string ExeDirectory();
std::string ModuleDirectory();
std::string InstallDirectory();
std::string RemoveExtension(const std::string &Name);
// The canonical absolute form of Path; empty when Path cannot be resolved.
std::string LongPathName(const std::string &Path);

// A memory change as the 8-character text of the memory prefix.
std::string FormatMemUsage(std::int64_t Delta);
