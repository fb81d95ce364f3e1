// The real QXpicLoader executable beside an emulated pad: every case runs
// "padsim [options] -- QXpicLoader ..." as a process and looks at the exit code, the log and the
// pad's files, which are decoded and compared pixel for pixel with our own encoder's output.
#include "PadPictureSupport.h"
#include "ProcessTestSupport.h"
#include "ProgramRunSupport.h"
#include "gfx/GfxImage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each run switches to a user ID of its own when the tests run as root (as in CI), so that cases
// running in parallel never meet at the per-user single-instance lock; the program-entry tests take
// user IDs from another range.
constexpr uid_t RunnerUidBase = 3'000'000;

struct TRunResult {
    int ExitCode = -1;
    std::string Log;
    std::string Err;
};

class EndToEnd : public TProgramRunTest<> {
protected:
    void SetUp() override {
        FPadsim = QX_E2E_PADSIM;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        SetUpRun("qx-e2e", std::string(info->test_suite_name()) + "-" + info->name(), QX_E2E_PROGRAM,
                 RunnerUidBase);
    }
    pid_t Start(const std::vector<std::string> &padsim, const std::vector<std::string> &arguments,
                const TEnvChanges &changes = {}) {
        GiveToRunner();
        TEnvChanges env = Environment();
        for (const auto &[name, value] : changes)
            env[name] = value;
        std::vector<std::string> command{FPadsim, "--dir", (FDir / "pad").string()};
        command.insert(command.end(), padsim.begin(), padsim.end());
        command.push_back("--");
        command.push_back((FDir / "QXpicLoader").string());
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Spawn(command, env, FDir, RunnerUidBase, FDir / "out.txt", FDir / "err.txt");
    }
    TRunResult Finish(pid_t child) {
        TRunResult result;
        result.ExitCode = WaitForExit(child);
        result.Log = ReadFile(FDir / "run.log");
        result.Err = ReadFile(FDir / "err.txt");
        return result;
    }
    TRunResult Run(const std::vector<std::string> &padsim, const std::vector<std::string> &arguments,
                   const TEnvChanges &changes = {}) {
        return Finish(Start(padsim, arguments, changes));
    }
    fs::path Picture(const std::string &name) const { return FDir / name; }
    fs::path TestData(const std::string &relative) const { return fs::path(QX_E2E_TESTDATA) / relative; }
    // A copy of a corpus picture in the test's folder, under the given name.
    fs::path CopyPicture(const std::string &relative, const std::string &name) {
        fs::copy_file(TestData(relative), Picture(name), fs::copy_options::overwrite_existing);
        return Picture(name);
    }
    void PutPadFile(const std::string &name, const fs::path &picture, int width, int height) {
        WritePadFile(FDir / "pad" / name, picture, width, height);
    }
    std::map<std::string, std::string> PadFiles() const { return Snapshot(FDir / "pad"); }
    ::testing::AssertionResult PadHolds(const std::string &name, const fs::path &picture, int width,
                                        int height) const {
        const auto files = PadFiles();
        const auto file = files.find(name);
        if (file == files.end())
            return ::testing::AssertionFailure() << "the pad holds no " << name;
        return SamePixels(DecodePadFile(file->second), ExpectedSlotPixels(picture, width, height))
               << " in " << name;
    }
    std::string Trace() const { return ReadFile(FDir / "trace.txt"); }
    std::vector<std::string> TraceOption() const { return {"--trace", (FDir / "trace.txt").string()}; }

    std::string FPadsim;
};

std::string LastLine(const std::string &text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line != "\r")
            last = line;
    return last;
}

::testing::AssertionResult EndsWithCode(const TRunResult &result, int code) {
    const std::string expected = "[Info]:ErrorCode:" + std::to_string(code) + "\r";
    const std::string last = LastLine(result.Log);
    if (result.ExitCode != code || last.size() < expected.size() ||
        last.compare(last.size() - expected.size(), expected.size(), expected) != 0)
        return ::testing::AssertionFailure() << "exit " << result.ExitCode << ", last log line \"" << last
                                             << "\", expected " << code << "\n"
                                             << result.Log << result.Err;
    return ::testing::AssertionSuccess();
}

std::size_t Count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace

// A 4:3 pad, two pictures of two formats; no display reachable and no platform set: Qt falls back
// to offscreen and the run still does its work.
TEST_F(EndToEnd, GoodUploadWithoutDisplayExitsZero) {
    const fs::path png = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const fs::path bmp = CopyPicture("bmpsuite/g/rgb24.bmp", "b.bmp");
    const TRunResult result =
        Run({}, {"PromoScreen1=" + png.string(), "PromoScreen2=b.bmp"},
            {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_EQ(Names(PadFiles()), (std::vector<std::string>{"PromoScreen1.img", "PromoScreen2.img"}));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", png, 640, 480));
    EXPECT_TRUE(PadHolds("PromoScreen2.img", bmp, 640, 480))
        << "a relative name is found in the working folder";
    EXPECT_EQ(Count(result.Log, "Start to Upload Resources..."), 1u);
    EXPECT_EQ(result.Err, "");
}

// FitFilter=nearest Dither=off write the earlier pad files byte for byte, wherever the keys stand;
// the default fit of the same pictures is another.
TEST_F(EndToEnd, NearestAndNoDitherGiveTheEarlierPadFiles) {
    const fs::path jpeg = Picture("photo.jpg");
    NoiseImage(203, 157, 5).SaveToJPGFile(jpeg.string());
    const fs::path bmp = CopyPicture("bmpsuite/g/rgb24.bmp", "b.bmp");
    const TRunResult result =
        Run({}, {"PromoScreen1=" + jpeg.string(), "FitFilter=nearest", "PromoScreen2=b.bmp", "Dither=off"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    const auto files = PadFiles();
    ASSERT_EQ(Names(files), (std::vector<std::string>{"PromoScreen1.img", "PromoScreen2.img"}));
    EXPECT_EQ(files.at("PromoScreen1.img"), NearestPlainPadFile(jpeg, 640, 480));
    EXPECT_EQ(files.at("PromoScreen2.img"), NearestPlainPadFile(bmp, 640, 480));
    EXPECT_FALSE(SamePixels(DecodePadFile(files.at("PromoScreen2.img")), ExpectedSlotPixels(bmp, 640, 480)))
        << "the default fit differs from the earlier one";
}

TEST_F(EndToEnd, NoSupportedPadExitsOne) {
    const fs::path png = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const TRunResult result = Run({"--type", "dovan"}, {"PromoScreen1=" + png.string()});
    ASSERT_TRUE(EndsWithCode(result, 1));
    EXPECT_TRUE(PadFiles().empty());
    EXPECT_EQ(Count(result.Log, "Start to Upload Resources..."), 0u);
}

// The milliseconds of the day at which the first log line holding Text was written; -1 without one.
std::int64_t LogTimeOf(const std::string &Log, const std::string &Text) {
    const std::regex line(R"((\d\d):(\d\d):(\d\d)\.(\d\d\d) : [^\r\n]*)");
    for (auto it = std::sregex_iterator(Log.begin(), Log.end(), line); it != std::sregex_iterator(); ++it)
        if (it->str().find(Text) != std::string::npos)
            return ((std::stoll((*it)[1]) * 60 + std::stoll((*it)[2])) * 60 + std::stoll((*it)[3])) * 1000 +
                   std::stoll((*it)[4]);
    return -1;
}

// A batch run on a desktop with no supported pad shows the retry box; nobody answers it, so it
// answers Cancel by itself after its 30 s countdown and the run ends with 1.
TEST_F(EndToEnd, BatchRunWithADisplayAnswersTheRetryBoxByItself) {
    const TXvfb xvfb;
    if (xvfb.Display().empty())
        GTEST_SKIP() << "no Xvfb to show the box on";
    const fs::path png = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const TRunResult result = Run(
        {"--type", "dovan"}, {"PromoScreen1=" + png.string()},
        {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", xvfb.Display()}, {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(EndsWithCode(result, 1));
    EXPECT_EQ(Count(result.Log, "No display to ask on"), 0u) << "the box was shown on the display";
    const std::int64_t asked = LogTimeOf(result.Log, "TPadFinder:: Try searching for PAd again?");
    const std::int64_t answered = LogTimeOf(
        result.Log, "TPadFinder:: Nobody answered the retry prompt within 30 s: it answered Cancel");
    ASSERT_GE(asked, 0) << result.Log;
    ASSERT_GE(answered, 0) << result.Log;
    const std::int64_t shown = (answered - asked + 86'400'000) % 86'400'000;
    EXPECT_GE(shown, 29'000);
    EXPECT_LE(shown, 31'000);
    EXPECT_TRUE(PadFiles().empty());
}

// A command line the program rejects writes nothing at all to the pad, whatever else it names.
struct TRejectedLine {
    const char *Case;
    std::vector<std::string> Arguments;
};

void PrintTo(const TRejectedLine &Line, std::ostream *Out) {
    *Out << Line.Case;
}

class EndToEndRejected : public EndToEnd, public ::testing::WithParamInterface<TRejectedLine> {};

TEST_P(EndToEndRejected, ExitsTwoAndLeavesThePadAlone) {
    const fs::path good = CopyPicture("pngsuite/png/basn2c08.png", "good.png");
    std::string png = ReadFile(good);
    std::ofstream(Picture("corrupt.png"), std::ios::binary) << png.substr(0, png.size() / 2);
    fs::copy_file(good, Picture("logo.gif"));
    TGfxImage(3000, 2).SaveToFile(Picture("line.png").string());
    PutPadFile("PromoScreen1.img", good, 640, 480);
    PutPadFile("SignInput.qxi", good, 640, 170);
    const auto before = PadFiles();
    std::vector<std::string> arguments{"PromoScreen2=good.png"};
    arguments.insert(arguments.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
    const TRunResult result = Run(TraceOption(), arguments);
    ASSERT_TRUE(EndsWithCode(result, 2));
    EXPECT_EQ(PadFiles(), before);
    EXPECT_EQ(Count(Trace(), "FILE_OPEN"), 0u);
    EXPECT_EQ(Count(Trace(), "FILE_DELETE"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EndToEndRejected,
    ::testing::Values(TRejectedLine{"UnknownOption", {"-verbose"}},
                      TRejectedLine{"DashOptionWithValue", {"-replace=1"}},
                      TRejectedLine{"BrightnessNotANumber", {"vBrightness=abc"}},
                      TRejectedLine{"MissingFile", {"PromoScreen3=missing.png"}},
                      TRejectedLine{"CorruptPng", {"PromoScreen3=corrupt.png"}},
                      TRejectedLine{"GifPicture", {"PromoScreen3=logo.gif"}},
                      TRejectedLine{"UnknownResource", {"PromoScreen3=NO_SUCH_BITMAP"}},
                      TRejectedLine{"NothingLeftOnceFitted", {"PromoScreen3=line.png"}},
                      TRejectedLine{"QtOptionsAreOurs", {"-platform", "xcb", "-reverse"}}),
    [](const ::testing::TestParamInfo<TRejectedLine> &info) { return std::string(info.param.Case); });

// A command line with a mistake in it ends the batch run with 2 before any search, also on a machine
// without a supported pad, so that a script learns of its typo at once: every pair is logged, each
// refused one followed by its error lines, and nothing else until the exit code.
struct TRefusedLine {
    const char *Case;
    std::vector<std::string> Arguments;
    // The log's lines from the first pair's on, without their times.
    std::vector<std::string> Lines;
};

void PrintTo(const TRefusedLine &Line, std::ostream *Out) {
    *Out << Line.Case;
}

class EndToEndRefusedBeforeTheSearch : public EndToEnd, public ::testing::WithParamInterface<TRefusedLine> {};

// The log's lines without their times, from the first that holds From on.
std::vector<std::string> LogLinesFrom(const std::string &Log, const std::string &From) {
    static const std::regex time(R"(^\d\d:\d\d:\d\d\.\d\d\d : )");
    std::vector<std::string> lines;
    std::istringstream in(Log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = std::regex_replace(line, time, "");
        if (!lines.empty() || line.find(From) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

TEST_P(EndToEndRefusedBeforeTheSearch, ExitsTwoWithItsErrorLinesAndNoSearch) {
    const TRefusedLine &c = GetParam();
    const TRunResult result = Run({"--type", "dovan"}, c.Arguments);
    ASSERT_TRUE(EndsWithCode(result, 2));
    std::vector<std::string> expected = c.Lines;
    expected.push_back("[Info]:ErrorCode:2");
    EXPECT_EQ(LogLinesFrom(result.Log, "TFrameBase.ReadCommandLine"), expected) << result.Log;
    EXPECT_EQ(Count(result.Log, "TPadFinder"), 0u) << result.Log;
    std::string errors;
    for (const std::string &line : c.Lines)
        if (line.starts_with("[ERROR]:"))
            errors += line + "\n";
    EXPECT_EQ(result.Err, errors);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EndToEndRefusedBeforeTheSearch,
    ::testing::Values(
        TRefusedLine{"DoubleDashOption",
                     {"--bogus"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(--bogus,)",
                      "[ERROR]:Error:: wrong Parameter {--bogus/}"}},
        TRefusedLine{"MistypedVersion",
                     {"--versio"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(--versio,)",
                      "[ERROR]:Error:: wrong Parameter {--versio/}"}},
        TRefusedLine{"MissingPicture",
                     {"PromoScreen1=/missing.png"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(PromoScreen1,/missing.png)",
                      "[ERROR]:resourcefile not found. /missing.png"}},
        TRefusedLine{"UnknownKey",
                     {"Bogus=1"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(Bogus,1)",
                      "[ERROR]:Error:: wrong Parameter {Bogus/1}"}},
        TRefusedLine{"BrightnessNotANumber",
                     {"vBrightness=abc"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(vBrightness,abc)",
                      "[ERROR]:ReadCommandLine:: Exception class name = EConvertError",
                      "[ERROR]:ReadCommandLine:: Exception message = 'abc' is not an integer",
                      "[ERROR]:Error:: wrong Parameter {vBrightness/abc}"}},
        TRefusedLine{"NoSuchBitmap",
                     {"SignInfoBg=NO_SUCH_BITMAP"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(SignInfoBg,NO_SUCH_BITMAP)",
                      "[ERROR]:ReadCommandLine:: Exception class name = EConvertError",
                      "[ERROR]:ReadCommandLine:: Exception message = no picture file extension and no "
                      "bitmap resource named 'NO_SUCH_BITMAP'",
                      "[ERROR]:Error:: wrong Parameter {SignInfoBg/NO_SUCH_BITMAP}"}},
        TRefusedLine{"SeveralMistakesAmongGoodArguments",
                     {"-update", "Bogus=1", "justtext", "PromoScreen1=missing.png", "vBrightness=40"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(-update,)",
                      "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(Bogus,1)",
                      "[ERROR]:Error:: wrong Parameter {Bogus/1}",
                      "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(PromoScreen1,missing.png)",
                      "[ERROR]:resourcefile not found. missing.png",
                      "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(vBrightness,40)"}},
        TRefusedLine{"CheckWithValue",
                     {"-check=1", "-onlychanged", "-verify"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(-check=1,)",
                      "[ERROR]:Error:: wrong Parameter {-check=1/}",
                      "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(-onlychanged,)",
                      "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(-verify,)"}},
        TRefusedLine{"ReportWithoutFile",
                     {"Report="},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(Report,)",
                      "[ERROR]:ReadCommandLine:: Exception class name = EConvertError",
                      "[ERROR]:ReadCommandLine:: Exception message = Report needs a file name, or - for "
                      "standard output",
                      "[ERROR]:Error:: wrong Parameter {Report/}"}},
        TRefusedLine{
            "ReportInAMissingFolder",
            {"Report=/no-such-folder/report.json"},
            {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(Report,/no-such-folder/report.json)",
             "[ERROR]:ReadCommandLine:: Exception class name = EConvertError",
             "[ERROR]:ReadCommandLine:: Exception message = the report file "
             "'/no-such-folder/report.json' cannot be written: its folder is missing or not writable",
             "[ERROR]:Error:: wrong Parameter {Report//no-such-folder/report.json}"}},
        TRefusedLine{"ReportOnADevice",
                     {"Report=/dev/null"},
                     {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(Report,/dev/null)",
                      "[ERROR]:ReadCommandLine:: Exception class name = EConvertError",
                      "[ERROR]:ReadCommandLine:: Exception message = the report file '/dev/null' is there "
                      "and is not a regular file",
                      "[ERROR]:Error:: wrong Parameter {Report//dev/null}"}}),
    [](const ::testing::TestParamInfo<TRefusedLine> &info) { return std::string(info.param.Case); });

// An output report the pad does not take once: the file is written again from its start, the run
// ends normally and standard error stays quiet.
TEST_F(EndToEnd, AWriteThatFailsOnceIsWrittenAgainAndExitsZero) {
    const fs::path old = CopyPicture("pngsuite/png/basn0g08.png", "old.png");
    const fs::path png = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    PutPadFile("PromoScreen1.img", old, 640, 480);
    const TRunResult result = Run({"--fault", "write-fail=3"}, {"PromoScreen1=a.png"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_EQ(result.Err, "");
    EXPECT_TRUE(PadHolds("PromoScreen1.img", png, 640, 480));
    EXPECT_EQ(Count(result.Log, "PromoScreen1.img is written whole on the second try"), 1u);
}

// The pad leaves in the middle of a file: the run says which file may be cut short, exits 5, and
// the same command again ends with the picture whole.
TEST_F(EndToEnd, APadThatLeavesDuringAnUploadNamesTheFileAndTheRerunConverges) {
    const fs::path old = CopyPicture("pngsuite/png/basn0g08.png", "old.png");
    WriteNoisePicture(Picture("n.png"), 160, 120, 7);
    PutPadFile("PromoScreen1.img", old, 640, 480);
    const std::vector<std::string> arguments{"PromoScreen1=n.png"};
    const TRunResult failed = Run({"--fault", "unplug-after=150"}, arguments);
    ASSERT_TRUE(EndsWithCode(failed, 5));
    EXPECT_TRUE(std::regex_search(
        failed.Err, std::regex("PromoScreen1\\.img: the upload broke off after [0-9]+ of [0-9]+ "
                               "bytes; the pad left, so PromoScreen1\\.img on the pad may be cut "
                               "short or gone; run the same command again\n")))
        << failed.Err;
    EXPECT_EQ(Count(failed.Err, "upload incomplete: written none; deleted none; skipped none; lost "
                                "PromoScreen1.img; failed: PromoScreen1.img: the upload broke off"),
              1u)
        << failed.Err;
    EXPECT_EQ(Count(failed.Err, "\n"), 1u) << "one line on standard error:\n" << failed.Err;
    EXPECT_EQ(Count(failed.Log, "the pad is left as it is"), 0u);

    const TRunResult again = Run({}, arguments);
    ASSERT_TRUE(EndsWithCode(again, 0));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", Picture("n.png"), 640, 480));
}

// Update mode against a pad that holds four promo screens and a sign screen, with slots 1 and 3
// given: two promo files numbered 1 and 2 remain, holding those pictures; the sign file stays.
TEST_F(EndToEnd, UpdateModeRenumbersAndDeletesStalePromoFiles) {
    const fs::path old = CopyPicture("pngsuite/png/basn0g08.png", "old.png");
    const fs::path first = CopyPicture("pngsuite/png/basn2c08.png", "first.png");
    const fs::path third = CopyPicture("bmpsuite/g/rgb24.bmp", "third.bmp");
    for (int i = 1; i <= 4; ++i)
        PutPadFile("PromoScreen" + std::to_string(i) + ".img", old, 640, 480);
    PutPadFile("SignInput.qxi", old, 640, 170);
    const std::string sign = PadFiles().at("SignInput.qxi");
    const TRunResult result = Run({}, {"-update", "PromoScreen1=first.png", "PromoScreen3=third.bmp"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_EQ(Names(PadFiles()),
              (std::vector<std::string>{"PromoScreen1.img", "PromoScreen2.img", "SignInput.qxi"}));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", first, 640, 480));
    EXPECT_TRUE(PadHolds("PromoScreen2.img", third, 640, 480));
    EXPECT_EQ(PadFiles().at("SignInput.qxi"), sign);
}

// A pad filled to its capacity: the new first picture is larger than the old one and fits only in
// the room that the stale promo files free. The update deletes those before it writes any slot.
TEST_F(EndToEnd, UpdateModeFreesTheStaleFilesRoomBeforeItWrites) {
    const fs::path small = CopyPicture("pngsuite/png/basn0g08.png", "small.png");
    WriteNoisePicture(Picture("big.png"), 640, 480, 11);
    WriteNoisePicture(Picture("new.png"), 640, 480, 12);
    PutPadFile("PromoScreen1.img", small, 640, 480);
    for (int i = 2; i <= 4; ++i)
        PutPadFile("PromoScreen" + std::to_string(i) + ".img", Picture("big.png"), 640, 480);
    std::size_t held = 0;
    for (const auto &[name, bytes] : PadFiles())
        held += bytes.size();
    const std::vector<std::string> padsim{"--capacity", std::to_string(held)};

    const TRunResult result = Run(padsim, {"-update", "PromoScreen1=new.png", "PromoScreen2=big.png"});
    ASSERT_TRUE(EndsWithCode(result, 0)) << result.Err;
    EXPECT_EQ(Names(PadFiles()), (std::vector<std::string>{"PromoScreen1.img", "PromoScreen2.img"}));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", Picture("new.png"), 640, 480));
    EXPECT_TRUE(PadHolds("PromoScreen2.img", Picture("big.png"), 640, 480));

    // Pictures that do not fit even on an emptied pad: the line names the file and its size, says
    // what was written and what is gone, and does not send the caller round again.
    WriteNoisePicture(Picture("other.png"), 640, 480, 13);
    const TRunResult full = Run({"--capacity", "1000"}, {"-update", "PromoScreen1=other.png"});
    ASSERT_TRUE(EndsWithCode(full, 5)) << full.Err;
    EXPECT_EQ(Count(full.Err, "\n"), 1u) << full.Err;
    EXPECT_NE(full.Err.find("the pad is full: PromoScreen1.img ("), std::string::npos) << full.Err;
    EXPECT_NE(full.Err.find("deleted PromoScreen2.img"), std::string::npos) << full.Err;
    EXPECT_EQ(full.Err.find("run the same command again"), std::string::npos) << full.Err;
    EXPECT_FALSE(PadFiles().contains("PromoScreen2.img"));
}

TEST_F(EndToEnd, ReplaceModeKeepsNamesAndDeletesNothing) {
    const fs::path old = CopyPicture("pngsuite/png/basn0g08.png", "old.png");
    const fs::path first = CopyPicture("pngsuite/png/basn2c08.png", "first.png");
    const fs::path third = CopyPicture("bmpsuite/g/rgb24.bmp", "third.bmp");
    for (int i = 1; i <= 4; ++i)
        PutPadFile("PromoScreen" + std::to_string(i) + ".img", old, 640, 480);
    const auto before = PadFiles();
    const TRunResult result =
        Run(TraceOption(), {"-replace", "PromoScreen1=first.png", "PromoScreen3=third.bmp"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    const auto after = PadFiles();
    EXPECT_EQ(Names(after), Names(before));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", first, 640, 480));
    EXPECT_TRUE(PadHolds("PromoScreen3.img", third, 640, 480));
    EXPECT_EQ(after.at("PromoScreen2.img"), before.at("PromoScreen2.img"));
    EXPECT_EQ(after.at("PromoScreen4.img"), before.at("PromoScreen4.img"));
    EXPECT_EQ(Count(Trace(), "FILE_DELETE"), 0u);
}

// A sign screen makes the pad restart; the run finds the same pad again by its serial number, also
// one longer than nine characters, and then sets the brightness.
class EndToEndReset : public EndToEnd, public ::testing::WithParamInterface<const char *> {};

TEST_P(EndToEndReset, SignScreenResetsFindsThePadAgainAndSetsBrightness) {
    const fs::path sign = CopyPicture("pngsuite/png/basn2c08.png", "sign.png");
    const fs::path info = CopyPicture("bmpsuite/g/rgb24.bmp", "info.bmp");
    std::vector<std::string> padsim = TraceOption();
    padsim.insert(padsim.end(), {"--serial", GetParam(), "--reset-delay", "500"});
    const TRunResult result =
        Run(padsim, {"SignInfoBg=sign.png", "SignInfoFg=info.bmp", "vBrightness=40", "pBrightness=1"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_EQ(Names(PadFiles()), (std::vector<std::string>{"SignInfoBg.qxi", "SignInput.qxi"}))
        << "SignInfoBg fills the sign-input slot, SignInfoFg the sign-info background";
    EXPECT_TRUE(PadHolds("SignInput.qxi", sign, 640, 170));
    EXPECT_TRUE(PadHolds("SignInfoBg.qxi", info, 640, 310));
    const std::string trace = Trace();
    const auto reset = trace.find("-> feature RESET");
    ASSERT_NE(reset, std::string::npos) << trace;
    const auto brightness = trace.find("-> feature SET_BRIGHTNESS value=40");
    ASSERT_NE(brightness, std::string::npos);
    EXPECT_GT(brightness, reset) << "the brightness goes to the pad after its restart";
    EXPECT_NE(trace.find("-> feature PERSIST_BRIGHTNESS flag=1", reset), std::string::npos);
    EXPECT_EQ(Count(result.Log, "TPadFinder:: Collection is Completed"), 2u) << "found before and after";
}

INSTANTIATE_TEST_SUITE_P(Serials, EndToEndReset, ::testing::Values("VP0000001", "VP1234567890"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return "Serial" + std::to_string(std::string(info.param).size());
                         });

TEST_F(EndToEnd, PadNotBackAfterResetExitsOne) {
    const fs::path sign = CopyPicture("pngsuite/png/basn2c08.png", "sign.png");
    std::vector<std::string> padsim = TraceOption();
    padsim.insert(padsim.end(), {"--fault", "no-return", "--reset-delay", "500"});
    const TRunResult result = Run(padsim, {"SignInfoBg=sign.png", "vBrightness=40"});
    ASSERT_TRUE(EndsWithCode(result, 1));
    EXPECT_EQ(Count(Trace(), "SET_BRIGHTNESS"), 0u) << "no brightness for a pad that is gone";
    EXPECT_NE(result.Err.find("[ERROR]:UploadFilesClick:: the pictures are written, but the pad was not "
                              "found again after its restart: written "
                              "SignInput.qxi; the brightness was not set\n"),
              std::string::npos)
        << "the run says why it ends with 1: " << result.Err;
}

// A brightness outside 0 to 100 sets nothing: the pictures are written, the run says in one error
// line that the brightness was not applied, and its status stays 0.
TEST_F(EndToEnd, BrightnessOutsideTheRangeWritesThePicturesAndSetsNothing) {
    const fs::path png = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const TRunResult result = Run(TraceOption(), {"PromoScreen1=a.png", "vBrightness=150"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", png, 640, 480));
    EXPECT_EQ(Count(Trace(), "SET_BRIGHTNESS"), 0u);
    EXPECT_EQ(result.Err,
              "[ERROR]:SetPadBrightness:: the brightness 150 lies outside 0 to 100 and was not applied\n");
}

// A pad that leaves at the third slot keeps what was done (no rollback) and says so; the same
// command run again ends with exactly the intended files.
TEST_F(EndToEnd, FaultAtSlotThreeThenRerunConverges) {
    const fs::path old = CopyPicture("pngsuite/png/basn0g08.png", "old.png");
    std::vector<fs::path> pictures;
    for (int i = 1; i <= 4; ++i) {
        pictures.push_back(Picture("p" + std::to_string(i) + ".png"));
        WriteNoisePicture(pictures.back(), 64, 48, static_cast<unsigned>(i));
    }
    for (int i = 1; i <= 4; ++i)
        PutPadFile("PromoScreen" + std::to_string(i) + ".img", old, 640, 480);
    // The output reports of the first two files, then one into the third.
    int reports = 0;
    for (int i = 0; i < 2; ++i) {
        TGfxImage image(pictures[static_cast<std::size_t>(i)].string());
        image.ResizeProportional(640, 480, 0);
        const auto size = static_cast<int>(image.RLECompress(1, iType565)->str().size());
        for (int block = 0; block < size; block += 4096)
            reports += (std::min(4096, size - block) + 57) / 58;
    }
    const std::vector<std::string> arguments{"-update", "PromoScreen1=p1.png", "PromoScreen2=p2.png",
                                             "PromoScreen4=p4.png"};
    const TRunResult failed = Run({"--fault", "unplug-after=" + std::to_string(reports + 1)}, arguments);
    ASSERT_TRUE(EndsWithCode(failed, 5));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", pictures[0], 640, 480)) << "written before the fault";
    EXPECT_TRUE(PadHolds("PromoScreen2.img", pictures[1], 640, 480));

    const TRunResult again = Run({}, arguments);
    ASSERT_TRUE(EndsWithCode(again, 0));
    EXPECT_EQ(Names(PadFiles()),
              (std::vector<std::string>{"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img"}));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", pictures[0], 640, 480));
    EXPECT_TRUE(PadHolds("PromoScreen2.img", pictures[1], 640, 480));
    EXPECT_TRUE(PadHolds("PromoScreen3.img", pictures[3], 640, 480));
}

// SIGTERM during an upload acts as closing the window: the file being written is finished, the
// pad goes back to mode 1, nothing more is written and the run ends with 4.
TEST_F(EndToEnd, SigtermDuringUploadFinishesTheFileAndExitsFour) {
    for (int i = 1; i <= 2; ++i)
        WriteNoisePicture(Picture("n" + std::to_string(i) + ".png"), 640, 480, static_cast<unsigned>(i));
    std::vector<std::string> padsim = TraceOption();
    padsim.push_back("--usb-timing");
    const pid_t child = Start(padsim, {"PromoScreen1=n1.png", "PromoScreen2=n2.png"});
    bool writing = false;
    for (int i = 0; i < 1200 && !writing; ++i) {
        std::this_thread::sleep_for(50ms);
        writing = Trace().find("-> output ") != std::string::npos;
    }
    ASSERT_TRUE(writing) << "the upload never started";
    ASSERT_EQ(kill(child, SIGTERM), 0);
    const TRunResult result = Finish(child);
    ASSERT_TRUE(EndsWithCode(result, 4));
    EXPECT_EQ(Names(PadFiles()), (std::vector<std::string>{"PromoScreen1.img"}));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", Picture("n1.png"), 640, 480)) << "the file is whole";
    const std::string trace = Trace();
    const auto lastMode = trace.rfind("-> feature SET_PAD_MODE");
    ASSERT_NE(lastMode, std::string::npos);
    EXPECT_NE(trace.find("mode=1", lastMode), std::string::npos) << "the pad is sent back to mode 1";
    EXPECT_NE(result.Log.find("SIGTERM received"), std::string::npos);
}

// A second copy started while the first uploads does nothing and says so; the first finishes.
TEST_F(EndToEnd, SecondCopyDuringAnUploadExitsOneAndTheFirstFinishes) {
    WriteNoisePicture(Picture("n.png"), 640, 480, 7);
    std::vector<std::string> padsim = TraceOption();
    padsim.insert(padsim.end(), {"--usb-timing", "--env-file", (FDir / "bus.env").string()});
    const pid_t first = Start(padsim, {"PromoScreen1=n.png"});
    bool writing = false;
    for (int i = 0; i < 1200 && !writing; ++i) {
        std::this_thread::sleep_for(50ms);
        writing = Trace().find("-> output ") != std::string::npos;
    }
    ASSERT_TRUE(writing);
    // The second copy runs beside the same pad, as a second program on a machine would.
    TEnvChanges beside = Environment();
    const TEnvChanges testbed = TestbedEnvironment(FDir / "bus.env");
    ASSERT_TRUE(testbed.contains("UMOCKDEV_DIR")) << ReadFile(FDir / "bus.env");
    beside.insert(testbed.begin(), testbed.end());
    const pid_t second = Spawn({(FDir / "QXpicLoader").string(), "PromoScreen2=n.png"}, beside, FDir,
                               RunnerUidBase, FDir / "out2.txt", FDir / "err2.txt");
    EXPECT_EQ(WaitForExit(second), 1);
    // The second copy names the first: the program padsim runs.
    const std::string err = ReadFile(FDir / "err2.txt");
    std::smatch pid;
    ASSERT_TRUE(std::regex_match(err, pid,
                                 std::regex("QXpicLoader: QXpicLoader \\(pid ([0-9]+)\\) is using the pad; "
                                            "nothing was done.\n")))
        << err;
    EXPECT_NE(ReadFile("/proc/" + pid[1].str() + "/status").find("\nPPid:\t" + std::to_string(first) + "\n"),
              std::string::npos);
    const TRunResult result = Finish(first);
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_EQ(Names(PadFiles()), (std::vector<std::string>{"PromoScreen1.img"}));
}

// With LogHIDdata=1 the run records the pad beside its log; the recording's pad, played by padsim,
// takes the same command line again (the sign screens make the pad restart in between), and a
// changed brightness fails at the brightness command.
TEST_F(EndToEnd, LogHIDdataRecordsASessionThatReplaysAndAChangedRunFailsAtItsLine) {
    std::ofstream(FDir / "QXpicLoader.ini", std::ios::app) << "LogHIDdata=1\n";
    CopyPicture("pngsuite/png/basn2c08.png", "sign.png");
    CopyPicture("bmpsuite/g/rgb24.bmp", "info.bmp");
    const std::vector<std::string> arguments{"SignInfoBg=sign.png", "SignInfoFg=info.bmp"};
    std::vector<std::string> first = arguments;
    first.push_back("vBrightness=80");
    ASSERT_TRUE(EndsWithCode(Run({"--reset-delay", "500"}, first), 0));
    const std::string recording = ReadFile(FDir / "run.log.hid");
    EXPECT_EQ(recording.rfind("pad vid=", 13), 13u) << recording.substr(0, 200);
    EXPECT_EQ(ReadFile(FDir / "run.log").find(" | 00 "), std::string::npos) << "the log itself is unchanged";
    std::ofstream(FDir / "recorded.hid") << recording;
    std::istringstream lines(recording);
    int reset = 0;
    int brightness = 0;
    std::string line;
    for (int n = 1; std::getline(lines, line) && brightness == 0; ++n) {
        if (line.ends_with("-> feature | 00 fc"))
            reset = n;
        if (line.ends_with("-> feature | 00 78 50"))
            brightness = n;
    }
    ASSERT_GT(reset, 1) << "the reset command (252)";
    ASSERT_GT(brightness, reset) << "the brightness command (120) with 80, after the restart";

    const auto replay = [&](const std::string &value) {
        GiveToRunner();
        std::vector<std::string> command{FPadsim, "--replay", (FDir / "recorded.hid").string(), "--",
                                         (FDir / "QXpicLoader").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back("vBrightness=" + value);
        return Finish(Spawn(command, Environment(), FDir, RunnerUidBase, FDir / "out.txt", FDir / "err.txt"));
    };
    const TRunResult same = replay("80");
    EXPECT_TRUE(EndsWithCode(same, 0));
    EXPECT_EQ(same.Err.find("replay:"), std::string::npos) << same.Err;

    const TRunResult changed = replay("60");
    EXPECT_EQ(changed.ExitCode, 125);
    EXPECT_NE(changed.Err.find("replay: line " + std::to_string(brightness) +
                               " expected if0 -> feature 00 78 50, host sent if0 -> feature 00 78 3c\n"),
              std::string::npos)
        << changed.Err;
}
// ---- the batch run on a terminal

namespace {

// Runs the program beside the pad with standard error on a pseudo-terminal; Err is what the
// terminal received (its line ends as "\r\n").
TRunResult RunOnTerminal(const std::vector<std::string> &Command, const TEnvChanges &Env,
                         const fs::path &Directory, const fs::path &Out) {
    TRunResult result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return result;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string screen;
    // The terminal is read while the program runs, so that it never blocks on a full terminal.
    std::thread reader([master, &screen] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                screen.append(buffer, static_cast<std::size_t>(n));
    });
    const pid_t child = Spawn(Command, Env, Directory, RunnerUidBase, in, out, slave);
    close(in);
    close(out);
    close(slave);
    result.ExitCode = WaitForExit(child);
    reader.join();
    close(master);
    result.Err = screen;
    return result;
}

struct TTerminalCase {
    const char *Case;
    std::vector<std::string> Padsim;
    std::vector<std::string> Arguments;
    bool Colour;
    int ExitCode;
    // Patterns the terminal's text must match, in order.
    std::vector<std::string> Shows;
};

class EndToEndTerminal : public EndToEnd, public ::testing::WithParamInterface<TTerminalCase> {};

} // namespace

// Whether this machine can make a pseudo-terminal (a chroot without /dev/pts cannot).
bool PseudoTerminalsAvailable() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    bool available = false;
    if (grantpt(master) == 0 && unlockpt(master) == 0) {
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        available = slave >= 0;
        if (slave >= 0)
            close(slave);
    }
    close(master);
    return available;
}

TEST_P(EndToEndTerminal, ShowsTheProgressLineAndOneSummaryLine) {
    if (!PseudoTerminalsAvailable())
        GTEST_SKIP() << "no pseudo-terminal can be made here";
    const TTerminalCase &c = GetParam();
    WriteNoisePicture(Picture("n1.png"), 640, 480, 3);
    WriteNoisePicture(Picture("n2.png"), 640, 480, 4);
    GiveToRunner();
    TEnvChanges env = Environment();
    env["TERM"] = "xterm";
    env["NO_COLOR"] = c.Colour ? std::nullopt : std::optional<std::string>("1");
    std::vector<std::string> command{FPadsim, "--dir", (FDir / "pad").string()};
    command.insert(command.end(), c.Padsim.begin(), c.Padsim.end());
    command.push_back("--");
    command.push_back((FDir / "QXpicLoader").string());
    command.insert(command.end(), c.Arguments.begin(), c.Arguments.end());
    const TRunResult result = RunOnTerminal(command, env, FDir, FDir / "out.txt");

    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err;
    std::size_t from = 0;
    for (const std::string &pattern : c.Shows) {
        std::smatch match;
        const std::string rest = result.Err.substr(from);
        ASSERT_TRUE(std::regex_search(rest, match, std::regex(pattern)))
            << "\"" << pattern << "\" not found after position " << from << " in:\n"
            << result.Err;
        from += static_cast<std::size_t>(match.position(0) + match.length(0));
    }
    EXPECT_EQ(Count(result.Err, "QXpicLoader: wrote "), 1u) << "one summary line";
    EXPECT_EQ(result.Err.find("\033[3") != std::string::npos, c.Colour) << result.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EndToEndTerminal,
    ::testing::Values(
        TTerminalCase{
            "Upload",
            {},
            {"PromoScreen1=n1.png", "PromoScreen2=n2.png", "vBrightness=40"},
            false,
            0,
            {R"(slot 1/2 PromoScreen1\.img  [0-9.]+ [KM]?i?B/[0-9.]+ [KM]?i?B  )",
             R"(slot 1/2 PromoScreen1\.img .*\[####################\])",
             R"(slot 2/2 PromoScreen2\.img .*\[####################\])",
             R"((\n|\x1b\[K)QXpicLoader: wrote 2 \(PromoScreen1\.img, PromoScreen2\.img\), deleted 0, )"
             R"(skipped 0, lost 0; brightness 40; [0-9]+\.[0-9] s; exit 0: done\r\n$)"}},
        TTerminalCase{
            "BrokenOffWriteInColour",
            {"--fault", "unplug-after=150"},
            {"PromoScreen1=n1.png", "PromoScreen2=n2.png"},
            true,
            5,
            {R"(slot 1/2 PromoScreen1\.img)",
             // The error line written over the progress line erases what is left of it.
             R"(\r\[ERROR\]:UploadFilesClick:: upload incomplete: [^\r\n]*\x1b\[K\r\n)",
             R"(\x1b\[31mQXpicLoader: wrote 0, deleted 0, skipped 1 \(PromoScreen2\), lost 1 )"
             R"(\(PromoScreen1\.img\); brightness unchanged; [0-9.]+ s; exit 5: writing failed )"
             R"(\(PromoScreen1\.img: the upload broke off after [0-9]+ of [0-9]+ bytes; the pad left)"
             R"([^\r\n]+\)\x1b\[0m\r\n$)"}},
        TTerminalCase{
            "TwoPadsTheFirstNamed",
            {"--second-pad", "VP0000002"},
            {"PromoScreen1=n1.png"},
            false,
            0,
            {R"(QXpicLoader: wrote 1 \(PromoScreen1\.img\), deleted 0, skipped 0, lost 0; brightness )"
             R"(unchanged; [0-9.]+ s; exit 0: done; pad VP0000001 of 2 attached \(VP0000001, VP0000002\)\r\n$)"}},
        TTerminalCase{
            "NoSupportedPad",
            {"--type", "dovan"},
            {"PromoScreen1=n1.png"},
            false,
            1,
            {R"(QXpicLoader: wrote 0, deleted 0, skipped 0, lost 0; [0-9.]+ s; exit 1: no supported )"
             R"(pad\r\n$)"}}),
    [](const ::testing::TestParamInfo<TTerminalCase> &info) { return std::string(info.param.Case); });

// ---- PadSerial= with two pads attached: the first pad keeps its files in the test's folder, the
// second (serial VP0000002) in memory.

struct TSerialCase {
    const char *Case;
    const char *Serial;
    int ExitCode;
    bool FirstPadWritten;
};

class EndToEndPadSerial : public EndToEnd, public ::testing::WithParamInterface<TSerialCase> {};

TEST_P(EndToEndPadSerial, WritesToThePadWithThatSerialOnly) {
    const TSerialCase &c = GetParam();
    const fs::path png = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const TRunResult result =
        Run({"--second-pad", "VP0000002"}, {"PadSerial=" + std::string(c.Serial), "PromoScreen1=a.png"});
    ASSERT_TRUE(EndsWithCode(result, c.ExitCode));
    EXPECT_EQ(Names(PadFiles()),
              c.FirstPadWritten ? std::vector<std::string>{"PromoScreen1.img"} : std::vector<std::string>{});
    EXPECT_NE(result.Log.find("TPadFinder:: Searching for Pad... by (serial number)"), std::string::npos);
    // A serial number that matches none names those seen.
    EXPECT_EQ(result.Log.find("no supported pad with serial number VP0000009; serial numbers seen: "
                              "VP0000001, VP0000002") != std::string::npos,
              c.ExitCode == 1)
        << result.Log;
}

INSTANTIATE_TEST_SUITE_P(Serials, EndToEndPadSerial,
                         ::testing::Values(TSerialCase{"FirstPad", "VP0000001", 0, true},
                                           TSerialCase{"SecondPad", "VP0000002", 0, false},
                                           TSerialCase{"NoSuchPad", "VP0000009", 1, false}),
                         [](const ::testing::TestParamInfo<TSerialCase> &info) {
                             return std::string(info.param.Case);
                         });

// ---- rollouts: -onlychanged, -check, -verify and the JSON report

namespace {

// The report of a run, checked against its schema: every key there with its type, every action one
// of the known words. A failure names what is wrong.
::testing::AssertionResult ValidReport(const std::string &Text, QJsonObject &Report) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(Text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ::testing::AssertionFailure() << "no JSON object: " << Text;
    Report = document.object();
    const auto fail = [&](const char *what) {
        return ::testing::AssertionFailure() << what << " in " << Text;
    };
    if (Report.size() != 10)
        return fail("not ten keys");
    for (const QJsonValue &serial : Report["pads"].toArray())
        if (!serial.isString())
            return fail("a serial number in pads that is no string");
    if (!Report["exit"].isDouble() || !Report["changed"].isBool() || !Report["check"].isBool() ||
        !Report["seconds"].isDouble() || !Report["reset"].isBool() || !Report["files"].isArray() ||
        !Report["pads"].isArray())
        return fail("a key of the wrong type");
    if (!std::regex_match(Report["started"].toString().toStdString(),
                          std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        return fail("started is no ISO time");
    if (!Report["brightness"].isNull() && !Report["brightness"].isDouble())
        return fail("brightness neither null nor a number");
    const QJsonValue pad = Report["pad"];
    if (!pad.isNull() && !(pad.isObject() && pad["serial"].isString() && pad["type"].isString() &&
                           pad["firmware"].isString() && pad.toObject().size() == 3))
        return fail("pad neither null nor serial, type and firmware");
    static const std::vector<QString> actions{"written", "unchanged", "deleted",     "skipped",
                                              "lost",    "failed",    "would-write", "would-delete"};
    for (const QJsonValue &file : Report["files"].toArray())
        if (!file.isObject() || !(file["slot"].isNull() || file["slot"].isString()) ||
            !file["name"].isString() ||
            std::find(actions.begin(), actions.end(), file["action"].toString()) == actions.end() ||
            !(file["bytes"].isNull() || file["bytes"].isDouble()) || file.toObject().size() != 4)
            return fail("a file entry out of the schema");
    return ::testing::AssertionSuccess();
}

// The report's files as "slot name action" lines, in their order ("- name action" for a stale file).
std::vector<std::string> ReportFiles(const QJsonObject &Report) {
    std::vector<std::string> lines;
    for (const QJsonValue &file : Report["files"].toArray())
        lines.push_back((file["slot"].isNull() ? std::string("-") : file["slot"].toString().toStdString()) +
                        " " + file["name"].toString().toStdString() + " " +
                        file["action"].toString().toStdString());
    return lines;
}

// Each pad file's size, a hash of its bytes and its modification time, as text that a failure shows.
std::map<std::string, std::string> PadFileStates(const fs::path &Dir) {
    std::map<std::string, std::string> states;
    for (const auto &entry : fs::directory_iterator(Dir)) {
        const std::string bytes = ReadFile(entry.path());
        states[entry.path().filename().string()] =
            std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes)) +
            ", time " + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    }
    return states;
}

using TLines = std::vector<std::string>;

} // namespace

// Two pads and no PadSerial=: the first is written, and the report names it and both serials seen.
TEST_F(EndToEnd, TwoPadsWithoutASerialTheReportNamesThePadTaken) {
    CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const TRunResult result =
        Run({"--second-pad", "VP0000002"}, {"PromoScreen1=a.png", "Report=report.json"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_EQ(Names(PadFiles()), std::vector<std::string>{"PromoScreen1.img"});
    QJsonObject report;
    ASSERT_TRUE(ValidReport(ReadFile(Picture("report.json")), report));
    EXPECT_EQ(report["pad"].toObject()["serial"].toString().toStdString(), "VP0000001");
    EXPECT_EQ(report["pads"].toArray(), (QJsonArray{"VP0000001", "VP0000002"}));
}

// The same -onlychanged rollout twice: the first writes and restarts the pad, the second touches no
// pad file (bytes and modification times the same), restarts nothing and says so in its report.
TEST_F(EndToEnd, ASecondIdenticalOnlyChangedRunTouchesNoPadFile) {
    CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    CopyPicture("bmpsuite/g/rgb24.bmp", "b.bmp");
    const fs::path old = CopyPicture("pngsuite/png/basn0g08.png", "old.png");
    PutPadFile("PromoScreen3.img", old, 640, 480);
    const std::vector<std::string> arguments{
        "-update",          "-onlychanged",   "PromoScreen1=a.png", "PromoScreen2=b.bmp",
        "SignInfoBg=a.png", "vBrightness=60", "Report=report.json"};
    const TRunResult first = Run({}, arguments);
    ASSERT_TRUE(EndsWithCode(first, 0));
    QJsonObject report;
    ASSERT_TRUE(ValidReport(ReadFile(Picture("report.json")), report));
    EXPECT_EQ(report["exit"].toInt(), 0);
    EXPECT_TRUE(report["changed"].toBool());
    EXPECT_TRUE(report["reset"].toBool());
    EXPECT_EQ(report["brightness"].toInt(), 60);
    const QJsonObject pad = report["pad"].toObject();
    EXPECT_EQ(pad["serial"].toString().toStdString(), "VP0000001");
    EXPECT_EQ(pad["type"].toString().toStdString(), "Velisto Pad Lirra");
    EXPECT_EQ(pad["firmware"].toString().toStdString(), "5.0.0.1500");
    EXPECT_EQ(ReportFiles(report),
              (TLines{"- PromoScreen3.img deleted", "PromoScreen1 PromoScreen1.img written",
                      "PromoScreen2 PromoScreen2.img written", "SignInfoBg SignInput.qxi written"}));
    const auto files = PadFiles();
    EXPECT_EQ(report["files"].toArray()[1].toObject()["bytes"].toDouble(),
              static_cast<double>(files.at("PromoScreen1.img").size()));
    const auto before = PadFileStates(FDir / "pad");

    const TRunResult second = Run(TraceOption(), arguments);
    ASSERT_TRUE(EndsWithCode(second, 0));
    EXPECT_EQ(PadFileStates(FDir / "pad"), before);
    for (const char *command : {"FILE_WRITE", "FILE_DELETE", "RESET"})
        EXPECT_EQ(Count(Trace(), command), 0u) << command;
    EXPECT_GT(Count(Trace(), "SET_BRIGHTNESS"), 0u) << "the brightness is sent either way";
    ASSERT_TRUE(ValidReport(ReadFile(Picture("report.json")), report));
    EXPECT_FALSE(report["changed"].toBool());
    EXPECT_FALSE(report["reset"].toBool());
    EXPECT_EQ(ReportFiles(report),
              (TLines{"PromoScreen1 PromoScreen1.img unchanged", "PromoScreen2 PromoScreen2.img unchanged",
                      "SignInfoBg SignInput.qxi unchanged"}));
    EXPECT_EQ(second.Err, "");
}

// -check after a picture changed: the report says what would be written and deleted, and nothing on
// the pad changes; no brightness, no restart.
TEST_F(EndToEnd, ACheckChangesNothingAndSaysWhatWouldBeWritten) {
    const fs::path a = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const fs::path b = CopyPicture("bmpsuite/g/rgb24.bmp", "b.bmp");
    ASSERT_TRUE(EndsWithCode(
        Run({}, {"-update", "PromoScreen1=a.png", "PromoScreen2=a.png", "PromoScreen3=a.png"}), 0));
    const auto before = PadFileStates(FDir / "pad");
    const TRunResult result =
        Run(TraceOption(), {"-update", "-check", "-verify", "PromoScreen1=a.png", "PromoScreen2=b.bmp",
                            "SignInfoBg=a.png", "vBrightness=50", "Report=report.json"});
    ASSERT_TRUE(EndsWithCode(result, 0));
    EXPECT_EQ(PadFileStates(FDir / "pad"), before);
    for (const char *command : {"FILE_WRITE", "FILE_DELETE", "RESET", "BRIGHTNESS"})
        EXPECT_EQ(Count(Trace(), command), 0u) << command;
    QJsonObject report;
    ASSERT_TRUE(ValidReport(ReadFile(Picture("report.json")), report));
    EXPECT_TRUE(report["check"].toBool());
    EXPECT_FALSE(report["changed"].toBool());
    EXPECT_TRUE(report["reset"].toBool()) << "a sign screen would be written";
    EXPECT_TRUE(report["brightness"].isNull());
    EXPECT_EQ(ReportFiles(report),
              (TLines{"- PromoScreen3.img would-delete", "PromoScreen1 PromoScreen1.img unchanged",
                      "PromoScreen2 PromoScreen2.img would-write", "SignInfoBg SignInput.qxi would-write"}));
}

// -verify: a pad that stores one output report's data wrong once gets the file again and holds the
// picture; a pad whose flash changes every file ends the run with 5, the file deleted and named.
TEST_F(EndToEnd, VerifyRepairsACorruptWriteAndDeletesWhatABrokenFlashCannotKeep) {
    const fs::path a = CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    const TRunResult repaired =
        Run({"--fault", "corrupt-write=30", "--fault", "busy=1"}, {"-verify", "PromoScreen1=a.png"});
    ASSERT_TRUE(EndsWithCode(repaired, 0));
    EXPECT_TRUE(PadHolds("PromoScreen1.img", a, 640, 480));
    EXPECT_EQ(Count(repaired.Log, "PromoScreen1.img: the file read back differs from what was written; it is "
                                  "written again from its start"),
              1u);
    EXPECT_EQ(repaired.Err, "");

    fs::remove(FDir / "pad" / "PromoScreen1.img");
    const TRunResult broken =
        Run({"--fault", "corrupt-store"}, {"-verify", "PromoScreen2=a.png", "Report=-"});
    ASSERT_TRUE(EndsWithCode(broken, 5));
    EXPECT_TRUE(PadFiles().empty());
    EXPECT_NE(broken.Err.find("PromoScreen2.img: the file read back differs from what was written; "
                              "PromoScreen2.img is not on the pad; run the same command again"),
              std::string::npos)
        << broken.Err;
    QJsonObject report;
    ASSERT_TRUE(ValidReport(ReadFile(FDir / "out.txt"), report)) << "standard output holds the report alone";
    EXPECT_EQ(report["exit"].toInt(), 5);
    EXPECT_EQ(ReportFiles(report), (TLines{"PromoScreen2 PromoScreen2.img failed"}));
}

// Every run past the lock writes a valid report, also one that found no pad or refused its command
// line; an old report is gone first.
struct TReportCase {
    const char *Case;
    std::vector<std::string> Padsim;
    std::vector<std::string> Arguments;
    int Exit;
    bool Pad;
    // A pad file was written, deleted or lost.
    bool Changed;
};

void PrintTo(const TReportCase &Case, std::ostream *Out) {
    *Out << Case.Case;
}

class EndToEndReport : public EndToEnd, public ::testing::WithParamInterface<TReportCase> {};

TEST_P(EndToEndReport, EveryRunWritesAValidReport) {
    const TReportCase &c = GetParam();
    CopyPicture("pngsuite/png/basn2c08.png", "a.png");
    std::ofstream(Picture("report.json")) << "left by an earlier run";
    std::vector<std::string> arguments = c.Arguments;
    arguments.push_back("Report=report.json");
    const TRunResult result = Run(c.Padsim, arguments);
    ASSERT_TRUE(EndsWithCode(result, c.Exit));
    QJsonObject report;
    ASSERT_TRUE(ValidReport(ReadFile(Picture("report.json")), report));
    EXPECT_EQ(report["exit"].toInt(), c.Exit);
    EXPECT_EQ(report["pad"].isObject(), c.Pad);
    EXPECT_EQ(report["changed"].toBool(), c.Changed);
    for (const auto &entry : fs::directory_iterator(FDir))
        EXPECT_EQ(entry.path().filename().string().find("report.json."), std::string::npos)
            << "no temporary file is left beside the report";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EndToEndReport,
    ::testing::Values(
        TReportCase{"Success", {}, {"PromoScreen1=a.png"}, 0, true, true},
        TReportCase{"NoPad", {"--type", "dovan"}, {"PromoScreen1=a.png"}, 1, false, false},
        TReportCase{"BadCommandLine", {}, {"PromoScreen1=a.png", "Bogus=1"}, 2, false, false},
        // The pad leaves in the middle of the file: what it keeps of it is lost.
        TReportCase{"WriteFailed", {"--fault", "unplug-after=5"}, {"PromoScreen1=a.png"}, 5, true, true}),
    [](const ::testing::TestParamInfo<TReportCase> &info) { return std::string(info.param.Case); });
