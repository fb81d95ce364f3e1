// Recording a session: the program's pad code against padsim's pad model in the test bed, with the
// model's own trace as the independent account of what crossed the wire.
#include "pad/HidRecorder.h"
#include "PadTestSupport.h"
#include "discovery/PadVendorIds.h"
#include "pad/HidWritter.h"
#include "pad/Hidutilitys.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const fs::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The reports of a recording or a trace as "if1 -> output 00 19 ...": what the line says without its
// time and without what padsim adds about a report's meaning.
std::vector<std::string> Reports(const std::vector<std::string> &lines) {
    static const std::regex report(R"(^\S+ (if\d+) (->|<-) (feature|output|input) .*\| ?([0-9a-f ]*)$)");
    std::vector<std::string> reports;
    for (const std::string &line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, report))
            reports.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str() + " " + m[4].str());
    }
    return reports;
}

// The ids of the default pad as the first line gives them.
std::string Ids() {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid=%04x pid=2002", VID_A);
    return ids;
}

class HidRecorderTest : public PadTestbedFixture {
protected:
    void SetUp() override {
        PadTestbedFixture::SetUp();
        FDir = fs::temp_directory_path() / ("qx-recorder-" + std::to_string(getpid()));
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override {
        StopHidRecording();
        PadTestbedFixture::TearDown();
        fs::remove_all(FDir);
    }
    fs::path FDir;
};

TEST_F(HidRecorderTest, RecordsThePadThenEveryReportAsThePadSawIt) {
    std::string error;
    ASSERT_TRUE(StartHidRecording((FDir / "session.hid").string(), error)) << error;
    TPadOptions options;
    options.Endpoints = 3;
    options.Serial = "VP\"42";
    options.Firmware = {3, 1, 4, 159};
    options.TraceFile = (FDir / "model.txt").string();
    Start(options);

    // The pad is named when it is claimed; its firmware is not known before it is asked for.
    const std::string head = "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} pad " + Ids() +
                             " serial=\"VP\\\\\"42\" "
                             "interfaces=\"Velisto Pad Lirra\",\"Velisto Pad Lirra\",\"Velisto Pad Lirra\","
                             "\"Interface 2\" firmware=";
    auto lines = Lines(FDir / "session.hid");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + "unknown {36}$"))) << lines[0];

    TFirmwareInfo firmware;
    cmdGetVersionInfo(firmware);
    ASSERT_EQ(firmware.major, 3);
    ASSERT_EQ(CmdPadChangeMode(7, 0, true), 0);
    std::string data(300, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 1);
    ASSERT_EQ(HidCollectionWriteImgStream(std::make_unique<std::stringstream>(data), "a.img"), 300);
    StopHidRecording();
    auto traced = Reports(Lines(FDir / "model.txt"));
    std::uint8_t minimum = 0;
    ASSERT_EQ(cmdMinimalBrightness(minimum), 0);
    ASSERT_GT(Reports(Lines(FDir / "model.txt")).size(), traced.size());

    lines = Lines(FDir / "session.hid");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + "3\\.1\\.4\\.159 {34}$"))) << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(
            lines[i],
            std::regex(
                R"(^\d\d:\d\d:\d\d\.\d{3} if\d (-> feature|<- feature|-> output ) \|( [0-9a-f]{2})*$)")))
            << lines[i];

    // Feature reports in their order; the chunks of a block in whatever order the writers sent them.
    auto recorded = Reports(lines);
    ASSERT_EQ(recorded.size(), lines.size() - 1) << "every line after the first is a report";
    const auto isOutput = [](const std::string &r) { return r.find("-> output") != std::string::npos; };
    std::vector<std::string> recordedFeatures, tracedFeatures;
    std::copy_if(recorded.begin(), recorded.end(), std::back_inserter(recordedFeatures),
                 std::not_fn(isOutput));
    std::copy_if(traced.begin(), traced.end(), std::back_inserter(tracedFeatures), std::not_fn(isOutput));
    EXPECT_EQ(recordedFeatures, tracedFeatures);
    std::sort(recorded.begin(), recorded.end());
    std::sort(traced.begin(), traced.end());
    EXPECT_EQ(recorded, traced);
    EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(), isOutput), 6) << "300 bytes in chunks of 58";
}

TEST_F(HidRecorderTest, TheLogsSettingsDecideAndAFileThatCannotBeMadeIsAnError) {
    const struct {
        bool Enabled;
        bool HidData;
        std::string FileName;
        bool Recorded;
    } cases[] = {
        {true, true, (FDir / "run.log").string(), true},
        {false, true, (FDir / "run.log").string(), false},
        {true, false, (FDir / "run.log").string(), false},
        {true, true, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Enabled + 2 * c.HidData);
        fs::remove(FDir / "run.log.hid");
        AppLogging.LogEnable = c.Enabled;
        AppLogging.LogHIDdata = c.HidData;
        AppLogging.LogFileName = c.FileName;
        InitHidRecording();
        Start();
        FinalizeHidRecording();
        EXPECT_EQ(fs::exists(FDir / "run.log.hid"), c.Recorded);
        if (c.Recorded) {
            EXPECT_NE(Lines(FDir / "run.log.hid").at(0).find(" pad " + Ids() + " "), std::string::npos);
        }
    }
    EXPECT_TRUE(Errors().empty());

    AppLogging.LogFileName = (FDir / "missing" / "run.log").string();
    AppLogging.LogEnable = AppLogging.LogHIDdata = true;
    InitHidRecording();
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:HidRecorder:: the pad's reports are not recorded: "
                                                 "cannot write " +
                                                 AppLogging.LogFileName + ".hid: No such file or directory"});
    AppLogging = TAppLoggingInfo{};
}

// The recording holds the pad's serial number and the pen's strokes: it is the user's alone, and a
// link or a FIFO in its place is refused (the file it names keeps its bytes), never waited on.
TEST_F(HidRecorderTest, TheRecordingIsPrivateAndNeverWrittenThroughALinkOrIntoAFifo) {
    const mode_t old = umask(0);
    std::string error;
    const bool started = StartHidRecording((FDir / "own.hid").string(), error);
    umask(old);
    ASSERT_TRUE(started) << error;
    StopHidRecording();
    EXPECT_EQ(fs::status(FDir / "own.hid").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    std::ofstream(FDir / "victim") << "precious";
    fs::create_symlink(FDir / "victim", FDir / "link.hid");
    ASSERT_EQ(mkfifo((FDir / "fifo.hid").c_str(), 0600), 0);
    for (const auto &[name, reason] :
         {std::pair<std::string, std::string>{"link.hid", "it is a symbolic link"},
          {"fifo.hid", "it is not a regular file"}}) {
        EXPECT_FALSE(StartHidRecording((FDir / name).string(), error)) << name;
        EXPECT_EQ(error, "cannot write " + (FDir / name).string() + ": " + reason);
    }
    std::ifstream victim(FDir / "victim");
    std::string text;
    std::getline(victim, text);
    EXPECT_EQ(text, "precious");
}

// A replay in place (the recording played is the one the program's settings would record into)
// keeps the recording: the recorder refuses it, and any other file is recorded as ever.
TEST_F(HidRecorderTest, TheRecordingBeingReplayedIsKept) {
    std::ofstream(FDir / "played.hid") << "the real pad's session\n";
    fs::create_symlink(FDir / "played.hid", FDir / "alias.hid");
    setenv(ReplayFileVariable, (FDir / "played.hid").c_str(), 1);
    std::string error;
    const bool samePath = StartHidRecording((FDir / "played.hid").string(), error);
    const std::string sameError = error;
    const bool alias = StartHidRecording((FDir / "alias.hid").string(), error);
    const bool other = StartHidRecording((FDir / "other.hid").string(), error);
    StopHidRecording();
    unsetenv(ReplayFileVariable);
    EXPECT_FALSE(samePath);
    EXPECT_EQ(sameError,
              (FDir / "played.hid").string() + " is the recording being replayed; it is kept as it is");
    EXPECT_FALSE(alias) << "the same file under another name";
    EXPECT_TRUE(other) << error;
    std::ifstream played(FDir / "played.hid");
    std::string text;
    std::getline(played, text);
    EXPECT_EQ(text, "the real pad's session");
}

} // namespace
