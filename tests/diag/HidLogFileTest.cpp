/*
 * Tests the application log: its settings come from an ini file named after the executable, and it
 * writes a header and timestamped CRLF lines to a log file, copies lines to standard output and
 * error, fills the log book and the last error text, and refuses or drops log files it cannot use.
 * Each test runs in the AppLogTest fixture, which gives it a private temporary directory holding
 * the executable path and the ini, and tears down the log and HID globals afterwards. Expected
 * file contents are built as whole-file regular expressions from HeaderPattern and LinePattern,
 * with the host and user names read from their own sources. Console output is captured into files
 * through TCapturedFd. The last tests run eight writer threads, first beside a reader and then
 * across repeated restarts.
 */
#include "diag/HidLogFile.h"
#include "DiagTestSupport.h"
#include "diag/ExceptionLog.h"
#include "pad/HidGlobals.h"
#include "platform/EventPump.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadFile(const fs::path &path) {
    return ReadTextFile(path.string());
}

std::string Escape(const std::string &text) {
    // Puts a backslash before every regex metacharacter ("$&" is the whole match), so literal text
    // such as "[ERROR]:a.b" becomes "\[ERROR\]:a\.b" and can be embedded in a pattern matched with
    // regex_match.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The host name as the kernel has it, and the effective user's name as /etc/passwd has it: read
// here from their own sources, not through the functions the log uses.
std::string KernelHostName() {
    // Only the first line is taken; if the file cannot be read, the result is empty.
    std::ifstream in("/proc/sys/kernel/hostname");
    std::string name;
    std::getline(in, name);
    return name;
}

// Scans /etc/passwd for the first entry whose third field, the numeric user id, equals the
// effective uid, and returns that entry's first field.
std::string PasswdUserName() {
    std::ifstream in("/etc/passwd");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, password, id;
        if (std::getline(fields, name, ':') && std::getline(fields, password, ':') &&
            std::getline(fields, id, ':') && id == std::to_string(geteuid()))
            return name;
    }
    // The header test expects the log to print this same fallback when no passwd entry matches.
    return "Unknown";
}

// The header block as a pattern: date and time vary, everything else is exact.
std::string HeaderPattern(const std::string &author) {
    // The opening dash line has 57 dashes and the closing one 58, as the header test checks; only
    // the date and time are left as a pattern, and every line ends in CRLF.
    return Escape("---------------------------------------------------------\r\n") +
           R"(\[LogStart\]  \d\d\.\d\d\.\d{4} \d\d:\d\d\r\n)" +
           Escape("[Computer]  " + KernelHostName() + "\r\n" + "[Username]  " + PasswdUserName() + "\r\n" +
                  "[Autorname] " + author + "\r\n" +
                  "----------------------------------------------------------\r\n");
}

std::string LinePattern(const std::string &message) {
    // A file line is "hh:mm:ss.mmm : " followed by the literal message and CRLF.
    return R"(\d\d:\d\d:\d\d\.\d{3} : )" + Escape(message) + "\r\n";
}

class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name in the directory name keep concurrent test processes and
        // separate tests from sharing files; remove_all first clears what an aborted earlier run
        // left behind.
        FDir = fs::temp_directory_path() / ("qx-applog-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        // The ini is looked up beside the executable, so this makes FDir/QXpicLoader.ini the file
        // each test writes.
        SetExecutablePath((FDir / "QXpicLoader").string());
        FLog = FDir / "app.log";
        InitHidGlobals();
    }
    void TearDown() override {
        // The log is finalized before the HID globals it writes into; the executable path is
        // cleared so that later tests start without one.
        FinalizeAppLog();
        FinalizeHidGlobals();
        SetExecutablePath("");
        fs::remove_all(FDir);
    }
    void WriteIni(const std::string &common) {
        // The ofstream truncates, so each call replaces the whole ini: a [Common] section whose
        // FileName points at FLog, followed by the caller's keys.
        std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nFileName=" << FLog.string() << "\n" << common;
    }

    fs::path FDir;
    fs::path FLog;
};

} // namespace

TEST_F(AppLogTest, IniFileIsNamedAfterTheExecutable) {
    EXPECT_EQ(AppLogIniFileName(), (FDir / "QXpicLoader.ini").string());
    // The extension of the executable is replaced by ".ini", so "QXPicLoader.exe" gives
    // "QXPicLoader.ini".
    SetExecutablePath("/opt/app/QXPicLoader.exe");
    EXPECT_EQ(AppLogIniFileName(), "/opt/app/QXPicLoader.ini");
    // Only a dot in the last path component counts; with none there, ".ini" is appended to the
    // full name.
    SetExecutablePath("/opt/my.dir/tool");
    EXPECT_EQ(AppLogIniFileName(), "/opt/my.dir/tool.ini") << "a dot in a directory is no extension";
}

// With no ini at all, the defaults are: log off, threshold 1, clearing on start, no HID data and
// an empty file name.
TEST_F(AppLogTest, DefaultsWithoutIniFile) {
    InitAppLog("Default");
    EXPECT_FALSE(AppLogging.LogEnable);
    EXPECT_EQ(AppLogging.LogLevel, 1);
    EXPECT_TRUE(AppLogging.ClearOnStart);
    EXPECT_FALSE(AppLogging.LogHIDdata);
    EXPECT_TRUE(AppLogging.LogFileName.empty());
}

TEST_F(AppLogTest, GarbledValuesFallBackToTheirDefaults) {
    // "yes", "high" and "0x" cannot be read and leave their defaults, while "$1" is read as 1;
    // since Enabled stays off, no log file appears.
    WriteIni("Enabled=yes\nLogLevel=high\nClearOnStartup=0x\nLogHIDdata=$1\n");
    InitAppLog("Default");
    EXPECT_FALSE(AppLogging.LogEnable);
    EXPECT_EQ(AppLogging.LogLevel, 1);
    EXPECT_TRUE(AppLogging.ClearOnStart);
    EXPECT_TRUE(AppLogging.LogHIDdata);
    EXPECT_FALSE(fs::exists(FLog));
}

// The old content must vanish because ClearOnStartup defaults to on, and regex_match over the
// whole file fails on any leftover.
TEST_F(AppLogTest, WholeFileWithHeaderAndThreshold) {
    WriteIni("Enabled=1\n");
    std::ofstream(FLog) << "old content\r\n";
    InitAppLog("Default");
    // Level 0 lies below the default threshold of 1 and is dropped; level 1 gets the "[ERROR]:"
    // prefix, and level 2 is written without any prefix.
    LogMessage(0, "TPadFinder:: Searching for Pad... default");
    LogMessage(1, "cmdGetVersionInfo failed");
    LogMessage(2, "plain text");
    const std::string expected = HeaderPattern("Default") + LinePattern("[ERROR]:cmdGetVersionInfo failed") +
                                 LinePattern("plain text");
    EXPECT_TRUE(std::regex_match(ReadFile(FLog), std::regex(expected))) << ReadFile(FLog);
}

TEST_F(AppLogTest, SecondStartAppendsWhenNotClearing) {
    // With clearing off, the second InitAppLog appends a fresh header carrying the new author name
    // after the earlier line instead of truncating the file.
    WriteIni("Enabled=1\nClearOnStartup=0\nLogLevel=0\n");
    InitAppLog("Default");
    LogMessage(0, "first");
    InitAppLog("QXpicLoader");
    LogMessage(0, "second");
    const std::string expected = HeaderPattern("Default") + LinePattern("[Info]:first") +
                                 HeaderPattern("QXpicLoader") + LinePattern("[Info]:second");
    EXPECT_TRUE(std::regex_match(ReadFile(FLog), std::regex(expected))) << ReadFile(FLog);
}

TEST_F(AppLogTest, LevelThresholdDecidesWhatReachesTheFile) {
    // A message reaches the file when its level is at or above LogLevel: -5 behaves like 0, and
    // "$2" reads as 2, which also drops level 1.
    const struct {
        const char *level;
        bool info, error;
    } cases[] = {
        {"0", true, true}, {"-5", true, true}, {"1", false, true}, {"2", false, false}, {"$2", false, false}};
    for (const auto &c : cases) {
        // Each case rewrites the ini and restarts the log; clearing is on by default, so the file
        // holds only this case's lines.
        WriteIni(std::string("Enabled=1\nLogLevel=") + c.level + "\n");
        InitAppLog("Default");
        LogMessage(0, "info line");
        LogMessage(1, "error line");
        const std::string text = ReadFile(FLog);
        EXPECT_EQ(text.find("[Info]:info line") != std::string::npos, c.info) << "LogLevel=" << c.level;
        EXPECT_EQ(text.find("[ERROR]:error line") != std::string::npos, c.error) << "LogLevel=" << c.level;
    }
}

// With the file disabled, the formatted line still goes to the out parameter and the book, and
// only level 1 sets the last error text.
TEST_F(AppLogTest, DisabledLogStillFillsTheBookAndTheLastError) {
    WriteIni("Enabled=0\n");
    InitAppLog("Default");
    std::vector<std::string> book;
    AppLogging.LogBook = &book;
    std::string final;
    LogMessage(0, "hello", final);
    EXPECT_EQ(final, "[Info]:hello");
    EXPECT_TRUE(SharedPadState.LastErrorText.empty()) << "information does not touch the last error";
    LogMessage(1, "broken");
    EXPECT_EQ(book, (std::vector<std::string>{"[Info]:hello", "[ERROR]:broken"}));
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:broken");
    EXPECT_FALSE(fs::exists(FLog));
    // The book is a local vector, so the pointer must be cleared before it goes out of scope.
    AppLogging.LogBook = nullptr;
}

namespace qxtest {
// A user type in a named namespace, so the expected class name carries the namespace qualifier.
struct TOwnFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace qxtest

// The exception is caught as std::exception, so ExceptionClassName must report the dynamic type,
// not the static one, for both a standard and a user-defined class.
TEST_F(AppLogTest, ExceptionLinesNameTheDynamicClassAndTheMessage) {
    WriteIni("Enabled=0\n");
    InitAppLog("Default");
    std::vector<std::string> book;
    SetLogBook(&book);
    const struct {
        std::exception_ptr Error;
        const char *ClassName;
    } cases[] = {
        {std::make_exception_ptr(std::out_of_range("slot 9")), "std::out_of_range"},
        {std::make_exception_ptr(qxtest::TOwnFailure("own")), "qxtest::TOwnFailure"},
    };
    for (const auto &c : cases) {
        // The book is cleared for each case so that it holds exactly the two lines written for
        // that exception.
        book.clear();
        try {
            std::rethrow_exception(c.Error);
        } catch (const std::exception &error) {
            EXPECT_EQ(ExceptionClassName(error), c.ClassName);
            LogExceptionLines("TOperation.Step", ExceptionClassName(error), error.what());
            EXPECT_EQ(book,
                      (std::vector<std::string>{
                          "[ERROR]:TOperation.Step:: Exception class name = " + std::string(c.ClassName),
                          "[ERROR]:TOperation.Step:: Exception message = " + std::string(error.what())}));
        }
    }
    SetLogBook(nullptr);
}

// The limit counts UTF-8 characters, not bytes: "[ERROR]:" (8) plus 240 'x' is 248 characters,
// which leaves 7 of the two-byte characters, that is 14 bytes, to reach 255.
TEST_F(AppLogTest, LastErrorTextKeepsTheFirst255Characters) {
    WriteIni("Enabled=1\n");
    InitAppLog("Default");
    // 250 characters, the last ten non-ASCII: two bytes each in UTF-8, one character each.
    std::string umlauts;
    // Each pass appends one two-byte UTF-8 sequence, so ten passes give 20 bytes that count as ten
    // characters.
    for (int i = 0; i < 10; ++i)
        umlauts += "\xC3\xA4";
    const std::string text = std::string(240, 'x') + umlauts;
    LogMessage(1, text);
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:" + std::string(240, 'x') + umlauts.substr(0, 14));
    EXPECT_NE(ReadFile(FLog).find("[ERROR]:" + text + "\r\n"), std::string::npos) << "the file keeps it all";
}

TEST_F(AppLogTest, LostLogFileDropsLinesQuietly) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    InitAppLog("Default");
    // The file is removed after the start-up; the later message must not recreate it, yet the last
    // error text is still set.
    fs::remove(FLog);
    LogMessage(1, "nobody hears this");
    EXPECT_FALSE(fs::exists(FLog)) << "a message never creates the file";
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:nobody hears this");
}

// A FileName in a missing directory and an empty FileName both leave LogMessage returning normally
// and still setting the last error.
TEST_F(AppLogTest, UnwritableLogFileNeverStopsTheProgram) {
    std::ofstream(FDir / "QXpicLoader.ini")
        << "[Common]\nEnabled=1\nFileName=" << (FDir / "no" / "dir.log").string() << "\n";
    InitAppLog("Default");
    LogMessage(1, "still running");
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:still running");
    std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nEnabled=1\nFileName=\n";
    InitAppLog("Default");
    LogMessage(1, "empty name");
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:empty name");
}

namespace {

// Records the last maximum and position it is given, so the test can read back what the progress
// helpers set.
class TFakeBar final : public TLogProgressView {
public:
    void SetMaximum(int Max) override { Maximum = Max; }
    void SetPosition(int P) override { Pos = P; }
    int Position() const override { return Pos; }
    int Maximum = 0;
    int Pos = 0;
};

// Counts event pumps; it never reports termination and ignores requests for one.
class TCountingPump final : public TEventPump {
public:
    void ProcessPendingEvents() override { ++Calls; }
    bool Terminating() const override { return false; }
    void RequestTerminate() override {}
    int Calls = 0;
};

} // namespace

TEST_F(AppLogTest, ProgressHelpersDriveTheBarAndPumpEvents) {
    TCountingPump pump;
    SetEventPump(&pump);
    // With no progress bar attached, neither the set nor the step reaches the pump.
    SetLogProgress(10, 3);
    StepLogProgress(1);
    EXPECT_EQ(pump.Calls, 0) << "nothing happens without a bar";
    TFakeBar bar;
    AppLogging.LogProgBar = &bar;
    // Each of the three calls below pumps once; the steps add to the position, so 5 + 7 - 2 gives
    // 10, and a negative step moves the bar back.
    SetLogProgress(100, 5);
    EXPECT_EQ(bar.Maximum, 100);
    EXPECT_EQ(bar.Pos, 5);
    StepLogProgress(7);
    StepLogProgress(-2);
    EXPECT_EQ(bar.Pos, 10);
    EXPECT_EQ(pump.Calls, 3);
    AppLogging.LogProgBar = nullptr;
    SetEventPump(nullptr);
}

// The header time is "dd.mm.yyyy hh:mm", and seconds are dropped rather than rounded, so 13:05:59
// becomes 13:05.
TEST_F(AppLogTest, TimeFormatsOfHeaderAndLine) {
    const struct {
        std::time_t Time;
        const char *Header;
    } cases[] = {
        {LocalTime(2026, 3, 7, 13, 5, 59), "07.03.2026 13:05"},
        {LocalTime(2031, 11, 28, 0, 0, 0), "28.11.2031 00:00"},
        {LocalTime(1999, 12, 31, 23, 59, 30), "31.12.1999 23:59"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatLogHeaderTime(c.Time), c.Header);
    const auto at = std::chrono::system_clock::from_time_t(LocalTime(2026, 3, 7, 9, 4, 3));
    // Milliseconds are zero-padded to three digits, so 45 ms prints as ".045"; adding 14 hours to
    // 09:04:03 gives "23:04:03.000".
    EXPECT_EQ(FormatLogLineTime(at + std::chrono::milliseconds(45)), "09:04:03.045");
    EXPECT_EQ(FormatLogLineTime(at + std::chrono::milliseconds(999)), "09:04:03.999");
    EXPECT_EQ(FormatLogLineTime(at + std::chrono::hours(14)), "23:04:03.000");
}

namespace {

// Returns each CRLF-terminated line without its terminator; text after the last CRLF is dropped,
// and empty text gives no lines.
std::vector<std::string> CrLfLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Formats a time the same way the header does, in local time, for comparison with the header's
// start stamp.
std::string DateAndMinute(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &tm);
    return text;
}

} // namespace

TEST_F(AppLogTest, HeaderCarriesTheStartTimeTheHostAndTheUser) {
    WriteIni("Enabled=1\n");
    // The clock is read before and after the start-up, so a minute that turns over during
    // InitAppLog still matches one of the two stamps.
    const std::time_t before = std::time(nullptr);
    InitAppLog("Author X");
    const std::time_t after = std::time(nullptr);
    const auto lines = CrLfLines(ReadFile(FLog));
    // Six lines are expected, the header alone, since clearing is on and nothing has been logged
    // yet.
    ASSERT_EQ(lines.size(), 6u) << ReadFile(FLog);
    EXPECT_EQ(lines[0], std::string(57, '-'));
    ASSERT_EQ(lines[1].substr(0, 12), "[LogStart]  ");
    const std::string stamp = lines[1].substr(12);
    EXPECT_TRUE(stamp == DateAndMinute(before) || stamp == DateAndMinute(after))
        << stamp << " is not day.month.year hour:minute of now, " << DateAndMinute(before);
    EXPECT_EQ(lines[2], "[Computer]  " + KernelHostName());
    EXPECT_EQ(lines[3], "[Username]  " + PasswdUserName());
    EXPECT_EQ(lines[4], "[Autorname] Author X");
    EXPECT_EQ(lines[5], std::string(58, '-'));
}

// The console copy ignores the file threshold: with LogLevel=2, a level 0 line is still printed.
// Level 1 goes to both streams, level 9 has no prefix, and a disabled log prints only errors, on
// standard error. Console lines end in LF alone.
TEST_F(AppLogTest, ConsoleCopiesOnStandardOutputAndErrorsOnStandardError) {
    const struct {
        const char *Ini;
        int Level;
        const char *Out;
        const char *Err;
    } cases[] = {
        {"Enabled=1\nLogLevel=2\n", 0, "[Info]:note\n", ""},
        {"Enabled=1\nLogLevel=2\n", 1, "[ERROR]:note\n", "[ERROR]:note\n"},
        {"Enabled=1\nLogLevel=2\n", 9, "note\n", ""},
        {"Enabled=0\n", 0, "", ""},
        {"Enabled=0\n", 1, "", "[ERROR]:note\n"},
    };
    for (const auto &c : cases) {
        WriteIni(c.Ini);
        InitAppLog("Default");
        // The capture starts after InitAppLog, so only the output of the one LogMessage below is
        // compared.
        TCapturedFd out(STDOUT_FILENO, (FDir / "out.txt").string());
        TCapturedFd err(STDERR_FILENO, (FDir / "err.txt").string());
        LogMessage(static_cast<std::uint8_t>(c.Level), "note");
        const std::string outText = out.Text();
        const std::string errText = err.Text();
        EXPECT_EQ(outText, c.Out) << c.Ini << "level " << c.Level;
        EXPECT_EQ(errText, c.Err) << c.Ini << "level " << c.Level;
    }
}

// When both streams go to one file, the error line appears once in it, and the info line after it.
TEST_F(AppLogTest, ErrorShownOnceWhenBothStreamsAreOneFile) {
    WriteIni("Enabled=1\n");
    InitAppLog("Default");
    const std::string both = (FDir / "both.txt").string();
    TCapturedFd out(STDOUT_FILENO, both, true);
    TCapturedFd err(STDERR_FILENO, both, true);
    LogMessage(1, "once");
    LogMessage(0, "info");
    out.Text();
    EXPECT_EQ(err.Text(), "[ERROR]:once\n[Info]:info\n");
}

// Each unusable FileName is reported once per run on standard error, with the system's error text,
// even though the log is started twice, and with either clearing mode.
TEST_F(AppLogTest, LogFileThatCannotBeOpenedIsReportedOnce) {
    fs::create_directories(FDir / "adir");
    const struct {
        std::string FileName;
        std::string Report;
    } cases[] = {
        {(FDir / "no" / "such" / "x.log").string(), "No such file or directory"},
        {(FDir / "adir").string(), "Is a directory"},
        {FLog.string(), ""},
    };
    for (const auto &c : cases)
        for (const char *clear : {"1", "0"}) {
            std::ofstream(FDir / "QXpicLoader.ini")
                << "[Common]\nEnabled=1\nClearOnStartup=" << clear << "\nFileName=" << c.FileName << "\n";
            TCapturedFd err(STDERR_FILENO, (FDir / "err.txt").string());
            InitAppLog("Default");
            InitAppLog("QXpicLoader");
            LogMessage(0, "a line");
            const std::string text = err.Text();
            EXPECT_EQ(text, c.Report.empty() ? ""
                                             : "QXpicLoader: cannot open the log file " + c.FileName + ": " +
                                                   c.Report + "\n")
                << c.FileName << ", ClearOnStartup=" << clear;
            // Finalizing resets the log, so the next case's start-up reports again.
            FinalizeAppLog(); // the next run reports again
        }

    // A log that is switched on with an empty FileName gets its own one-line report, again only
    // once across two start-ups.
    std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nEnabled=1\nFileName=\n";
    TCapturedFd err(STDERR_FILENO, (FDir / "err.txt").string());
    InitAppLog("Default");
    InitAppLog("QXpicLoader");
    const std::string text = err.Text();
    EXPECT_EQ(text, "QXpicLoader: the log is switched on in " + (FDir / "QXpicLoader.ini").string() +
                        ", but its FileName is empty; no log file is written\n");

    // With the log off, even an impossible path produces no report.
    std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nEnabled=0\nFileName=/no/such/dir/x.log\n";
    TCapturedFd quiet(STDERR_FILENO, (FDir / "err.txt").string());
    InitAppLog("Default");
    EXPECT_EQ(quiet.Text(), "") << "a log that is off is nobody's concern";
}

// A log file that is a link, a FIFO (with no reader an open would wait for ever) or a device is
// refused with one line, never written through, and the run goes on; so is a file of another user.
TEST_F(AppLogTest, ALogFileThatIsNotTheUsersOwnRegularFileIsRefusedAndNothingBlocks) {
    // The symbolic link points at this file; its content must survive, which shows that nothing
    // was written through the link.
    std::ofstream(FDir / "victim") << "precious";
    fs::create_symlink(FDir / "victim", FDir / "link.log");
    ASSERT_EQ(mkfifo((FDir / "fifo.log").c_str(), 0600), 0);
    std::ofstream(FDir / "theirs.log") << "theirs";
    const bool root = geteuid() == 0;
    // Only root can hand a file to another uid; for other users the case is left with an empty
    // reason and skipped below.
    if (root) {
        ASSERT_EQ(chown((FDir / "theirs.log").c_str(), 12345, 12345), 0);
    }
    const struct {
        std::string FileName;
        std::string Reason;
    } cases[] = {
        {(FDir / "link.log").string(), "it is a symbolic link"},
        {(FDir / "fifo.log").string(), "it is not a regular file"},
        {"/dev/full", "it is not a regular file"},
        {(FDir / "theirs.log").string(), root ? "it belongs to another user" : ""},
    };
    for (const auto &c : cases) {
        if (c.Reason.empty())
            continue;
        for (const char *clear : {"1", "0"}) {
            std::ofstream(FDir / "QXpicLoader.ini")
                << "[Common]\nEnabled=1\nLogLevel=0\nClearOnStartup=" << clear << "\nFileName=" << c.FileName
                << "\n";
            TCapturedFd err(STDERR_FILENO, (FDir / "err.txt").string());
            InitAppLog("Default");
            // Two messages after a refused start-up must still produce the single refusal line and
            // nothing more.
            LogMessage(0, "a line");
            LogMessage(0, "another line");
            EXPECT_EQ(err.Text(),
                      "QXpicLoader: cannot open the log file " + c.FileName + ": " + c.Reason + "\n")
                << c.FileName << ", ClearOnStartup=" << clear;
            FinalizeAppLog();
        }
    }
    EXPECT_EQ(ReadFile(FDir / "victim"), "precious");
    EXPECT_EQ(ReadFile(FDir / "theirs.log"), "theirs");
}

// A log that stops being written (here the file size limit, as a full disk does) says once that it
// is incomplete and why, and takes no more lines; the run goes on.
TEST_F(AppLogTest, ALogThatCannotBeWrittenSaysOnceThatItIsIncomplete) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    InitAppLog("Default");
    const std::size_t header = fs::file_size(FLog);
    const std::string text(100, 'x');
    const auto limited = [&](const std::function<void()> &Run) {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        const rlimit small{header + 250, old.rlim_max};
        // SIGXFSZ is ignored so that a write beyond the limit fails with "File too large" instead
        // of ending the process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        Run();
        // The old limit and handler come back before the next message, so "after the limit" could
        // be written; it must not appear, because the log stays closed after a gap.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    };
    TCapturedFd err(STDERR_FILENO, (FDir / "err.txt").string());
    limited([&] {
        for (int i = 0; i < 5; ++i)
            LogMessage(0, text);
    });
    LogMessage(0, "after the limit");
    // Five lines hit the limit, yet the incomplete-log report appears exactly once.
    EXPECT_EQ(err.Text(), "QXpicLoader: the log file " + FLog.string() + " is incomplete: File too large\n");
    const std::string log = ReadFile(FLog);
    EXPECT_LE(log.size(), header + 250);
    EXPECT_EQ(log.find("after the limit"), std::string::npos) << "no line after a gap";
}

// A name in a line (from the pad or a file) reaches the console with its control bytes as \xNN; the
// log file keeps the line as it is.
TEST_F(AppLogTest, TheConsoleShowsControlBytesAsHexAndTheLogFileKeepsThem) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    InitAppLog("Default");
    TCapturedFd out(STDOUT_FILENO, (FDir / "out.txt").string());
    TCapturedFd err(STDERR_FILENO, (FDir / "err.txt").string());
    // CR (0x0d) and ESC (0x1b) are printed on both streams as \x0d and \x1b, while the file keeps
    // the raw bytes.
    LogMessage(1, "cannot read \r\x1b[2K../../x");
    EXPECT_EQ(out.Text(), "[ERROR]:cannot read \\x0d\\x1b[2K../../x\n");
    EXPECT_EQ(err.Text(), "[ERROR]:cannot read \\x0d\\x1b[2K../../x\n");
    EXPECT_NE(ReadFile(FLog).find("[ERROR]:cannot read \r\x1b[2K../../x\r\n"), std::string::npos);
}

// The ini example of the README, copied as a user would copy it, switches the log on.
TEST_F(AppLogTest, ReadmeIniExampleWorksAsWritten) {
    const char *source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "QX_SOURCE_DIR names the source tree";
    std::ifstream readme(fs::path(source) / "README.md");
    std::string ini;
    for (std::string line; std::getline(readme, line);) {
        // Setting ini to "\n" marks that the block has started; the first unindented line after
        // it, including an empty one, ends the block, and each kept line loses its four-space
        // indent.
        if (line == "    [Common]")
            ini = "\n";
        else if (!ini.empty() && line.rfind("    ", 0) != 0)
            break;
        if (!ini.empty())
            ini += line.substr(4) + "\n";
    }
    // The example's log path is replaced by FLog so the file lands in the test directory; if the
    // README changes that path, the test fails here.
    const std::string exampleLog = "/home/pat/.local/state/qxpicloader/qxpicloader.log";
    const auto at = ini.find(exampleLog);
    ASSERT_NE(at, std::string::npos) << "the example's log file moved:\n" << ini;
    ini.replace(at, exampleLog.size(), FLog.string());
    std::ofstream(FDir / "QXpicLoader.ini") << ini;

    InitAppLog("Default");
    EXPECT_EQ(AppLogging.LogFileName, FLog.string());
    EXPECT_TRUE(AppLogging.LogEnable);
    EXPECT_EQ(AppLogging.LogLevel, 0);
    EXPECT_TRUE(AppLogging.ClearOnStart);
    EXPECT_FALSE(AppLogging.LogHIDdata);
    // Standard output is captured so that the console copy of "hello" does not reach the test's
    // own output.
    TCapturedFd out(STDOUT_FILENO, (FDir / "out.txt").string());
    LogMessage(0, "hello");
    out.Text();
    EXPECT_TRUE(
        std::regex_match(ReadFile(FLog), std::regex(HeaderPattern("Default") + LinePattern("[Info]:hello"))))
        << ReadFile(FLog);
}

namespace {

// Lines "thread T line I" of one thread must appear with I counting up from 0, all of them.
void ExpectEveryThreadInOrder(const std::vector<std::string> &texts, const std::regex &pattern, int threads,
                              int lines, const char *where) {
    // next[t] holds the index expected next from thread t; every text must match the pattern, and
    // its line number must equal that index. The final check requires every thread to reach the
    // full count.
    std::vector<int> next(static_cast<std::size_t>(threads), 0);
    std::smatch match;
    for (const std::string &text : texts) {
        // A failed ASSERT here returns only from this helper; the caller then goes on with its
        // other checks.
        ASSERT_TRUE(std::regex_match(text, match, pattern)) << where << ": " << text;
        const auto t = static_cast<std::size_t>(std::stoi(match[1]));
        ASSERT_LT(t, next.size()) << where;
        ASSERT_EQ(std::stoi(match[2]), next[t]) << where << ": " << text;
        ++next[t];
    }
    EXPECT_EQ(next, std::vector<int>(static_cast<std::size_t>(threads), lines)) << where;
}

} // namespace

// Eight writers log 250 lines each, alternating level 0 and level 1, so 125 error lines per
// thread, 1000 in all, must reach standard error.
TEST_F(AppLogTest, EightThreadsLogWhileAnotherReads) {
    constexpr int Threads = 8, Lines = 250;
    WriteIni("Enabled=1\nLogLevel=0\n");
    InitAppLog("Default");
    std::vector<std::string> book;
    SetLogBook(&book);

    std::atomic<int> running{Threads};
    std::atomic<int> badReads{0};
    std::atomic<int> reads{0};
    {
        TCapturedFd out(STDOUT_FILENO, (FDir / "out.txt").string());
        TCapturedFd err(STDERR_FILENO, (FDir / "err.txt").string());
        std::thread reader([&] {
            const std::regex lastError(R"(\[ERROR\]:thread \d line \d+)");
            std::size_t seen = 0;
            // The reader runs until every writer has finished and at least once, so reads stays
            // above zero even if all writers end before it starts.
            while (running.load() > 0 || reads.load() == 0) {
                // A last error text that does not match a whole error line would show a torn
                // write; a book that shrinks between reads would show an unguarded update.
                const std::string last = ReadLastErrorText();
                if (!last.empty() && !std::regex_match(last, lastError))
                    ++badReads;
                const std::size_t size = ReadLogBook().size();
                if (size < seen)
                    ++badReads;
                seen = size;
                ++reads;
            }
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < Threads; ++t)
            writers.emplace_back([t, &running] {
                for (int i = 0; i < Lines; ++i)
                    LogMessage(static_cast<std::uint8_t>(i % 2),
                               "thread " + std::to_string(t) + " line " + std::to_string(i));
                // The counter drops only after a thread's last line, so the reader keeps reading
                // until all lines are logged.
                --running;
            });
        for (auto &writer : writers)
            writer.join();
        reader.join();
        const std::string outText = out.Text();
        const std::string errText = err.Text();
        std::vector<std::string> outLines, errLines;
        std::istringstream outStream(outText), errStream(errText);
        for (std::string line; std::getline(outStream, line);)
            outLines.push_back(line);
        for (std::string line; std::getline(errStream, line);)
            errLines.push_back(line);
        const std::regex console(R"(\[(?:Info|ERROR)\]:thread (\d) line (\d+))");
        ExpectEveryThreadInOrder(outLines, console, Threads, Lines, "standard output");
        EXPECT_EQ(errLines.size(), std::size_t{Threads * Lines / 2}) << "the error lines on standard error";
        const std::regex errorLine(R"(\[ERROR\]:thread \d line \d+)");
        const auto stray = std::find_if(errLines.begin(), errLines.end(), [&](const std::string &l) {
            return !std::regex_match(l, errorLine);
        });
        EXPECT_EQ(stray, errLines.end()) << "standard error holds: " << *stray;
    }
    SetLogBook(nullptr);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // The book must hold every thread's lines in order, in both levels.
    ExpectEveryThreadInOrder(book, std::regex(R"(\[(?:Info|ERROR)\]:thread (\d) line (\d+))"), Threads, Lines,
                             "the book");
    auto lines = CrLfLines(ReadFile(FLog));
    ASSERT_GT(lines.size(), 6u);
    // The six header lines are removed before the order check, which expects only message lines.
    lines.erase(lines.begin(), lines.begin() + 6);
    ExpectEveryThreadInOrder(
        lines, std::regex(R"(\d\d:\d\d:\d\d\.\d{3} : \[(?:Info|ERROR)\]:thread (\d) line (\d+))"), Threads,
        Lines, "the file");
}

// A start-up while other threads log: the file holds the new header and then whole lines. A line
// that slipped in between the truncation and the header would be cut by the header (the lines are
// longer than the header) or come before it.
TEST_F(AppLogTest, HeaderIsWrittenWholeWhileOtherThreadsLog) {
    constexpr int Threads = 8, Rounds = 20;
    WriteIni("Enabled=1\nLogLevel=0\nClearOnStartup=1\n");
    InitAppLog("Default");
    const std::string tail(400, 'x');
    std::atomic<bool> stop{false};
    std::vector<std::string> files;
    {
        TCapturedFd out(STDOUT_FILENO, (FDir / "out.txt").string());
        std::vector<std::thread> writers;
        for (int t = 0; t < Threads; ++t)
            writers.emplace_back([t, &stop, &tail] {
                // Writers loop until the main thread sets stop after the last round, so lines keep
                // coming during every restart.
                for (int i = 0; !stop.load(); ++i)
                    LogMessage(0, "thread " + std::to_string(t) + " line " + std::to_string(i) + tail);
            });
        for (int round = 0; round < Rounds; ++round) {
            InitAppLog("Round " + std::to_string(round));
            files.push_back(ReadFile(FLog));
        }
        stop = true;
        for (auto &writer : writers)
            writer.join();
    }
    const std::regex line(R"(\d\d:\d\d:\d\d\.\d{3} : \[Info\]:thread \d line \d+x{400})");
    for (int round = 0; round < Rounds; ++round) {
        const std::string &text = files[static_cast<std::size_t>(round)];
        const auto lines = CrLfLines(text);
        ASSERT_GE(lines.size(), 6u) << text;
        std::string header;
        // The first six lines must form exactly this round's header, with this round's author.
        for (std::size_t i = 0; i < 6; ++i)
            header += lines[i] + "\r\n";
        EXPECT_TRUE(std::regex_match(header, std::regex(HeaderPattern("Round " + std::to_string(round)))))
            << header;
        // Every line after the header must be whole: a line cut by the header or interleaved with
        // another would not match the pattern.
        for (std::size_t i = 6; i < lines.size(); ++i)
            ASSERT_TRUE(std::regex_match(lines[i], line))
                << "round " << round << ", line " << i << ": " << lines[i];
    }
}
