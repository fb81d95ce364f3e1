// The application log: every subsystem hands a level and a text to LogMessage, which keeps the last
// error text, fills an optional list, appends a time-stamped line to the log file (when the ini file
// beside the executable switches it on) and mirrors the message to the console. Also the two progress
// helpers that drive the main window's progress bar during long transfers.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// The progress bar as the log sees it; the GUI supplies one.
class TLogProgressView {
public:
    virtual ~TLogProgressView() = default;
    virtual void SetMaximum(int Max) = 0;
    virtual void SetPosition(int Position) = 0;
    virtual int Position() const = 0;
};

// A text label (the main window's copy-state label).
class TLogLabel {
public:
    virtual ~TLogLabel() = default;
    virtual void SetText(const std::string &Text) = 0;
};

struct TAppLoggingInfo {
    std::string Parstr;
    std::string LogFileName;
    bool LogEnable = false;
    std::int32_t LogLevel = 0;
    bool LogHIDdata = false;
    bool ClearOnStart = false;
    TLogProgressView *LogProgBar = nullptr;      // not owned
    std::vector<std::string> *LogBook = nullptr; // not owned
    TLogLabel *LogLabel = nullptr;               // not owned
    // Error lines are also copied to standard error; a tool that reports failures in its own words
    // turns this off.
    bool ErrorsToStdErr = true;
    // The console copy goes to standard error instead, when standard output carries a document.
    bool ConsoleToStdErr = false;
};

extern TAppLoggingInfo AppLogging;

// Error lines stay in the log but off standard error while the guard lives: a detail that the
// failing step's own line (or a summary) tells on standard error in its words.
class TQuietStdErr {
public:
    TQuietStdErr() : FBefore(std::exchange(AppLogging.ErrorsToStdErr, false)) {}
    ~TQuietStdErr() { AppLogging.ErrorsToStdErr = FBefore; }
    TQuietStdErr(const TQuietStdErr &) = delete;
    TQuietStdErr &operator=(const TQuietStdErr &) = delete;

private:
    bool FBefore;
};

// The ini file of the log: the executable's path with its extension (if any) replaced by ".ini".
std::string AppLogIniFileName();

// The header's "dd.mm.yyyy hh:mm" and the message line's "hh:nn:ss.zzz", in local time.
std::string FormatLogHeaderTime(std::time_t Time);
std::string FormatLogLineTime(std::chrono::system_clock::time_point Time);

// Reads the ini file (the first of IniFileCandidates(AppLogIniFileName()) that exists) and, with the
// log on, writes a header block. A log that is on but whose file
// cannot be opened is reported once on standard error, with the file and the reason.
void InitAppLog(const std::string &AuthorName);
void LogMessage(std::uint8_t Level, const std::string &Text, std::string &FinalText);
void LogMessage(std::uint8_t Level, const std::string &Text);
// While other threads may log, the last error text and the book are read, and the book is set, only
// through these: they take the log's lock.
std::string ReadLastErrorText();
// The log's hook for the last error text: every error line's text (cut to 255 characters) is
// written to *Store under the log's lock. The pad's shared state installs its LastErrorText here;
// null detaches it.
void SetLastErrorStore(std::string *Store);
void SetLogBook(std::vector<std::string> *Book);
// A copy of the book's lines; empty without a book.
std::vector<std::string> ReadLogBook();

void SetLogProgress(int Max, int Position);
void StepLogProgress(int Delta);

// Unit shut-down: releases the settings' texts.
void FinalizeAppLog();
