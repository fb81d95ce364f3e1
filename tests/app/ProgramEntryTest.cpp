#include "app/ProgramEntry.h"
#include "diag/HidLogFile.h"
#include "pad/HidGlobals.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Each test gets its own copy of the program (its ini file lies beside it) and its own runtime
// directory (where the single-instance lock lives).
class ProgramEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("qx-entry-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir / "runtime");
        fs::permissions(FDir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const char *exe = std::getenv("QXPICLOADER_EXE");
        ASSERT_NE(exe, nullptr) << "QXPICLOADER_EXE names the program under test";
        fs::copy_file(exe, FDir / "QXpicLoader");
        fs::permissions(FDir / "QXpicLoader", fs::perms::owner_all, fs::perm_options::replace);
        FLog = FDir / "run.log";
        FSavedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", (FDir / "runtime").c_str(), 1);
    }
    void TearDown() override {
        if (FSavedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", FSavedRuntime.c_str(), 1);
        SetExecutablePath("");
        fs::remove_all(FDir);
    }
    void WriteIni(const std::string &common) {
        std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nFileName=" << FLog.string() << "\n" << common;
    }
    TRunResult Run(const std::string &arguments) {
        const std::string command = "cd '" + FDir.string() + "' && QT_QPA_PLATFORM=offscreen ./QXpicLoader " +
                                    arguments + " >out.txt 2>err.txt </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(FDir / "out.txt"), ReadFile(FDir / "err.txt")};
    }

    fs::path FDir;
    fs::path FLog;
    std::string FSavedRuntime;
};

std::string LastLine(const std::string &text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

} // namespace

TEST_F(ProgramEntryTest, RunLogsItsExitCodeLast) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    for (const std::string arguments : {"", "anything"}) {
        const TRunResult result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 0);
        const std::string log = ReadFile(FLog);
        EXPECT_TRUE(std::regex_match(log, std::regex(R"(-{57}\r\n\[LogStart\]  [^\r]*\r\n\[Computer\]  [^\r]*\r\n)"
                                                     R"(\[Username\]  [^\r]*\r\n\[Autorname\] Default\r\n-{58}\r\n)"
                                                     R"(\d\d:\d\d:\d\d\.\d{3} : \[Info\]:ErrorCode:0\r\n)")))
            << log;
        EXPECT_EQ(LastLine(result.Out), "[Info]:ErrorCode:0") << "the console copy";
    }
}

TEST_F(ProgramEntryTest, SharedLoggerRecordsTheUnitsEndInOrder) {
    std::ofstream(FDir / "QXpicLoader_log.ini") << "[Common]\nEnabled=1\nFileTimeStamp=0\nFileCurrentUser=0\n"
                                                << "FileName=" << (FDir / "units.log").string() << "\n";
    const TRunResult result = Run("");
    EXPECT_EQ(result.ExitCode, 0);
    const std::string log = ReadFile(FDir / "units.log");
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\): UserFileLog is created now!\r\n)"
                                                  R"([^\r]*\): ResourceSupport;: unit finalization\.\r\n)"
                                                  R"([^\r]*\): FileLogBase\.finalization: entering\r\n$)")))
        << log;
}

TEST_F(ProgramEntryTest, HelpAndVersionNeedNoLock) {
    TSingleInstanceLock holder("QXpicLoader");
    ASSERT_TRUE(holder.Acquired());
    TRunResult result = Run("--version");
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, "QXpicLoader " QX_EXPECTED_VERSION "\n");
    result = Run("--help");
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_NE(result.Out.find("Usage: QXpicLoader"), std::string::npos);
}

TEST_F(ProgramEntryTest, SecondCopyEndsAtOnceWithoutTouchingTheLog) {
    WriteIni("Enabled=1\nLogLevel=0\nClearOnStartup=1\n");
    std::ofstream(FLog) << "first copy's log\r\n";
    TSingleInstanceLock first("QXpicLoader");
    ASSERT_TRUE(first.Acquired());
    EXPECT_TRUE(fs::exists(FDir / "runtime" / "QXpicLoader"));

    TRunResult result = Run("");
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "");

    result = Run("PromoScreen1=a.png");
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "QXpicLoader: another copy is running and holds the pad; nothing was done.\n");
    EXPECT_EQ(ReadFile(FLog), "first copy's log\r\n");
}

TEST_F(ProgramEntryTest, LockIsExclusiveWithinAndAcrossProcesses) {
    {
        TSingleInstanceLock first("QXpicLoader");
        TSingleInstanceLock second("QXpicLoader");
        EXPECT_TRUE(first.Acquired());
        EXPECT_FALSE(second.Acquired());
    }
    TSingleInstanceLock again("QXpicLoader");
    EXPECT_TRUE(again.Acquired()) << "the lock goes with its holder";
}

TEST_F(ProgramEntryTest, ExceptionReachingTheEntryBecomesStatusFive) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    SetExecutablePath((FDir / "QXpicLoader").string());
    char name[] = "QXpicLoader";
    char argument[] = "PromoScreen1=x.png";
    char *argv[] = {name, argument, nullptr};
    std::vector<std::string> seen;
    const int code = RunQXpicLoader(2, argv, [&](const std::vector<std::string> &arguments) {
        seen = arguments;
        throw std::out_of_range("slot 9 does not exist");
    });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"PromoScreen1=x.png"}));
    const std::string log = ReadFile(FLog);
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(: \[ERROR\]:QXpicLoader:: Exception class name = std::out_of_range\r\n)"
                                                  R"(.*: \[ERROR\]:QXpicLoader:: Exception message = slot 9 does not exist\r\n)"
                                                  R"(.*: \[Info\]:ErrorCode:5\r\n$)")))
        << log;
}

TEST_F(ProgramEntryTest, EarlierFailureKeepsItsStatus) {
    SetExecutablePath((FDir / "QXpicLoader").string());
    char name[] = "QXpicLoader";
    char *argv[] = {name, nullptr};
    bool interactive = false;
    int code = RunQXpicLoader(1, argv, [&](const std::vector<std::string> &arguments) {
        interactive = arguments.empty();
        SharedPadState.Status = 2;
        throw 42;
    });
    EXPECT_TRUE(interactive);
    EXPECT_EQ(code, 2);
    code = RunQXpicLoader(1, argv, [](const std::vector<std::string> &) { SharedPadState.Status = 4; });
    EXPECT_EQ(code, 4);
    code = RunQXpicLoader(1, argv, [](const std::vector<std::string> &) {});
    EXPECT_EQ(code, 0) << "every run starts from status 0";
}
