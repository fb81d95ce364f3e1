#include "DiagTestSupport.h"
#include "diag/HidLogFile.h"
#include "pad/HidGlobals.h"
#include "platform/EventPump.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

std::string ReadFile(const fs::path &path) { return ReadTextFile(path.string()); }

std::string Escape(const std::string &text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

// The header block as a pattern: date and time vary, everything else is exact.
std::string HeaderPattern(const std::string &author) {
    return Escape("---------------------------------------------------------\r\n") +
           R"(\[LogStart\]  \d\d\.\d\d\.\d{4} \d\d:\d\d\r\n)" +
           Escape("[Computer]  " + LocalComputerName() + "\r\n" + "[Username]  " + LocalUserName() + "\r\n" +
                  "[Autorname] " + author + "\r\n" +
                  "----------------------------------------------------------\r\n");
}

std::string LinePattern(const std::string &message) { return R"(\d\d:\d\d:\d\d\.\d{3} : )" + Escape(message) + "\r\n"; }

class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("qx-applog-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        SetExecutablePath((FDir / "QXpicLoader").string());
        FLog = FDir / "app.log";
        InitHidGlobals();
    }
    void TearDown() override {
        FinalizeAppLog();
        FinalizeHidGlobals();
        SetExecutablePath("");
        fs::remove_all(FDir);
    }
    void WriteIni(const std::string &common) {
        std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nFileName=" << FLog.string() << "\n" << common;
    }

    fs::path FDir;
    fs::path FLog;
};

} // namespace

TEST_F(AppLogTest, IniFileIsNamedAfterTheExecutable) {
    EXPECT_EQ(AppLogIniFileName(), (FDir / "QXpicLoader.ini").string());
    SetExecutablePath("/opt/app/QXPicLoader.exe");
    EXPECT_EQ(AppLogIniFileName(), "/opt/app/QXPicLoader.ini");
    SetExecutablePath("/opt/my.dir/tool");
    EXPECT_EQ(AppLogIniFileName(), "/opt/my.dir/tool.ini") << "a dot in a directory is no extension";
}

TEST_F(AppLogTest, DefaultsWithoutIniFile) {
    InitAppLog("Default");
    EXPECT_FALSE(AppLogging.LogEnable);
    EXPECT_EQ(AppLogging.LogLevel, 1);
    EXPECT_TRUE(AppLogging.ClearOnStart);
    EXPECT_FALSE(AppLogging.LogHIDdata);
    EXPECT_TRUE(AppLogging.LogFileName.empty());
}

TEST_F(AppLogTest, GarbledValuesFallBackToTheirDefaults) {
    WriteIni("Enabled=yes\nLogLevel=high\nClearOnStartup=0x\nLogHIDdata=$1\n");
    InitAppLog("Default");
    EXPECT_FALSE(AppLogging.LogEnable);
    EXPECT_EQ(AppLogging.LogLevel, 1);
    EXPECT_TRUE(AppLogging.ClearOnStart);
    EXPECT_TRUE(AppLogging.LogHIDdata);
    EXPECT_FALSE(fs::exists(FLog));
}

TEST_F(AppLogTest, WholeFileWithHeaderAndThreshold) {
    WriteIni("Enabled=1\n");
    std::ofstream(FLog) << "old content\r\n";
    InitAppLog("Default");
    LogMessage(0, "TPadFinder:: Searching for Pad... default");
    LogMessage(1, "cmdGetVersionInfo failed");
    LogMessage(2, "plain text");
    const std::string expected =
        HeaderPattern("Default") + LinePattern("[ERROR]:cmdGetVersionInfo failed") + LinePattern("plain text");
    EXPECT_TRUE(std::regex_match(ReadFile(FLog), std::regex(expected))) << ReadFile(FLog);
}

TEST_F(AppLogTest, SecondStartAppendsWhenNotClearing) {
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
    const struct {
        const char *level;
        bool info, error;
    } cases[] = {{"0", true, true}, {"-5", true, true}, {"1", false, true}, {"2", false, false}, {"$2", false, false}};
    for (const auto &c : cases) {
        WriteIni(std::string("Enabled=1\nLogLevel=") + c.level + "\n");
        InitAppLog("Default");
        LogMessage(0, "info line");
        LogMessage(1, "error line");
        const std::string text = ReadFile(FLog);
        EXPECT_EQ(text.find("[Info]:info line") != std::string::npos, c.info) << "LogLevel=" << c.level;
        EXPECT_EQ(text.find("[ERROR]:error line") != std::string::npos, c.error) << "LogLevel=" << c.level;
    }
}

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
    AppLogging.LogBook = nullptr;
}

TEST_F(AppLogTest, LastErrorTextKeepsTheFirst255Characters) {
    WriteIni("Enabled=1\n");
    InitAppLog("Default");
    // 250 characters, the last ten non-ASCII: two bytes each in UTF-8, one character each.
    std::string umlauts;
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
    fs::remove(FLog);
    LogMessage(1, "nobody hears this");
    EXPECT_FALSE(fs::exists(FLog)) << "a message never creates the file";
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:nobody hears this");
}

TEST_F(AppLogTest, UnwritableLogFileNeverStopsTheProgram) {
    std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nEnabled=1\nFileName=" << (FDir / "no" / "dir.log").string()
                                            << "\n";
    InitAppLog("Default");
    LogMessage(1, "still running");
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:still running");
    std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nEnabled=1\nFileName=\n";
    InitAppLog("Default");
    LogMessage(1, "empty name");
    EXPECT_EQ(SharedPadState.LastErrorText, "[ERROR]:empty name");
}

namespace {

class TFakeBar final : public TLogProgressView {
public:
    void SetMaximum(int Max) override { Maximum = Max; }
    void SetPosition(int P) override { Pos = P; }
    int Position() const override { return Pos; }
    int Maximum = 0;
    int Pos = 0;
};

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
    SetLogProgress(10, 3);
    StepLogProgress(1);
    EXPECT_EQ(pump.Calls, 0) << "nothing happens without a bar";
    TFakeBar bar;
    AppLogging.LogProgBar = &bar;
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
