#include "diag/HidLogFile.h"

#include "platform/EventPump.h"
#include "platform/IniFile.h"
#include "platform/PrivateFile.h"
#include "platform/Process.h"
#include "platform/Terminal.h"
#include "platform/TextUnits.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

TAppLoggingInfo AppLogging;

namespace {

// Serialises the file appends, the console copies and LastErrorText: the writer threads log too.
std::mutex LogLock;
// Where the text of the last error line goes (the shared pad state); null: nowhere.
std::string *LastErrorStore = nullptr;

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string ProgramName() {
    const std::string exe = ExecutablePath();
    return exe.substr(exe.rfind('/') + 1);
}

// A log that is switched on but cannot be written says so on standard error, once for each
// failure: the two start-ups of a run do not repeat it.
std::string ReportedLogFailure;

void ReportLogFailure(const std::string &text) {
    if (text == ReportedLogFailure)
        return;
    ReportedLogFailure = text;
    std::fputs((ProgramName() + ": " + text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Set once the log file was refused or a write to it failed: no more lines go to it in this start-up
// of the log, so that it never holds a gap it does not show.
bool LogFileOff = false;

// Writes Text to the log file, appended or (Truncate) as its new content. A refused file or a failed
// write turns the file off, said once on standard error; the run goes on.
void WriteLogFile(const std::string &Text, bool Truncate) {
    std::string error;
    std::FILE *file = OpenPrivateFile(AppLogging.LogFileName, Truncate, error);
    if (file == nullptr) {
        LogFileOff = true;
        ReportLogFailure("cannot open the log file " + AppLogging.LogFileName + ": " + error);
        return;
    }
    const bool written = std::fwrite(Text.data(), 1, Text.size(), file) == Text.size();
    int failure = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return;
    if (written)
        failure = errno;
    LogFileOff = true;
    ReportLogFailure("the log file " + AppLogging.LogFileName + " is incomplete: " + std::strerror(failure));
}

bool SameFile(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The console copy: standard output with a plain line end (standard error when standard output
// carries a document). Error lines also go to standard error
// (so a failed batch run says why even with the log off); the copy on standard output is left out
// when both streams are the same file, so the terminal shows the line once.
void LogToConsole(const std::string &Line, bool consoleCopy, bool isError) {
    if (Line.empty())
        return;
    // A name from the pad or a file in the line cannot drive the terminal; the log file keeps it.
    const std::string shown = TerminalText(Line);
    const bool toStderr = isError || (consoleCopy && AppLogging.ConsoleToStdErr);
    const bool toStdout =
        consoleCopy && !AppLogging.ConsoleToStdErr && !(isError && SameFile(STDOUT_FILENO, STDERR_FILENO));
    if (toStdout) {
        std::fputs((shown + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    if (toStderr) {
        // On a terminal the line may be written over a progress line (whose cursor waits at its
        // start): what is left of that line after the text is erased.
        std::fputs((shown + (StandardErrorIsTerminal() ? "\033[K\n" : "\n")).c_str(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

std::string FormatLogHeaderTime(std::time_t Time) {
    const std::tm tm = LocalTime(Time);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min);
    return text;
}

std::string FormatLogLineTime(std::chrono::system_clock::time_point Time) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count() % 1000;
    const std::tm tm = LocalTime(std::chrono::system_clock::to_time_t(Time));
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
}

std::string AppLogIniFileName() {
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind('/');
    const auto dot = exe.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? exe.substr(0, dot) : exe) + ".ini";
}

void InitAppLog(const std::string &AuthorName) {
    std::string iniName;
    const TIniFile ini = ReadFirstIniFile(IniFileCandidates(AppLogIniFileName()), iniName);
    std::lock_guard lock(LogLock);
    LogFileOff = false;
    AppLogging.LogFileName = ini.ReadString("Common", "FileName", "");
    AppLogging.LogEnable = ini.ReadBool("Common", "Enabled", false);
    AppLogging.LogLevel = ini.ReadInteger("Common", "LogLevel", 1);
    AppLogging.LogHIDdata = ini.ReadBool("Common", "LogHIDdata", false);
    AppLogging.ClearOnStart = ini.ReadBool("Common", "ClearOnStartup", true);
    if (AppLogging.LogEnable)
        AppLogging.LogEnable = CheckFileName(iniName.substr(iniName.rfind('/') + 1));
    if (!AppLogging.LogEnable)
        return;
    if (AppLogging.LogFileName.empty()) {
        ReportLogFailure("the log is switched on in " + iniName +
                         ", but its FileName is empty; no log file is written");
        return;
    }
    // Under the lock, so that no line of another thread lands between the truncation and the header.
    std::string header = std::string(57, '-') + "\r\n";
    header += "[LogStart]  " + FormatLogHeaderTime(std::time(nullptr)) + "\r\n";
    header += "[Computer]  " + LocalComputerName() + "\r\n";
    header += "[Username]  " + LocalUserName() + "\r\n";
    header += "[Autorname] " + AuthorName + "\r\n";
    header += std::string(58, '-') + "\r\n";
    WriteLogFile(header, AppLogging.ClearOnStart);
}

void LogMessage(std::uint8_t Level, const std::string &Text, std::string &FinalText) {
    std::string message = Level == 0 ? "[Info]:" + Text : Level == 1 ? "[ERROR]:" + Text : Text;
    {
        std::lock_guard lock(LogLock);
        if (Level != 0 && LastErrorStore != nullptr)
            *LastErrorStore = ShortText(message);
        if (AppLogging.LogBook != nullptr)
            AppLogging.LogBook->push_back(message);
        if (AppLogging.LogEnable && static_cast<std::int32_t>(Level) >= AppLogging.LogLevel &&
            !AppLogging.LogFileName.empty() && !LogFileOff &&
            access(AppLogging.LogFileName.c_str(), F_OK) == 0)
            WriteLogFile(FormatLogLineTime(std::chrono::system_clock::now()) + " : " + message + "\r\n",
                         false);
        LogToConsole(message, AppLogging.LogEnable && HasStdOutput(),
                     Level == 1 && AppLogging.ErrorsToStdErr);
    }
    FinalText = std::move(message);
}

void LogMessage(std::uint8_t Level, const std::string &Text) {
    std::string ignored;
    LogMessage(Level, Text, ignored);
}

std::string ReadLastErrorText() {
    std::lock_guard lock(LogLock);
    return LastErrorStore != nullptr ? *LastErrorStore : std::string();
}

void SetLastErrorStore(std::string *Store) {
    std::lock_guard lock(LogLock);
    LastErrorStore = Store;
}

void SetLogBook(std::vector<std::string> *Book) {
    std::lock_guard lock(LogLock);
    AppLogging.LogBook = Book;
}

std::vector<std::string> ReadLogBook() {
    std::lock_guard lock(LogLock);
    return AppLogging.LogBook != nullptr ? *AppLogging.LogBook : std::vector<std::string>();
}

void SetLogProgress(int Max, int Position) {
    if (AppLogging.LogProgBar == nullptr)
        return;
    AppLogging.LogProgBar->SetMaximum(Max);
    AppLogging.LogProgBar->SetPosition(Position);
    EventPump().ProcessPendingEvents();
}

void StepLogProgress(int Delta) {
    if (AppLogging.LogProgBar == nullptr)
        return;
    AppLogging.LogProgBar->SetPosition(AppLogging.LogProgBar->Position() + Delta);
    EventPump().ProcessPendingEvents();
}

void FinalizeAppLog() {
    std::lock_guard lock(LogLock);
    AppLogging = TAppLoggingInfo{};
    ReportedLogFailure.clear();
}
