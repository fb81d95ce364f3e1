// The command line parsed into a value (keys, conversions, picture files and bitmaps checked, no
// picture read) and the log lines of a refused one.
#include "app/CommandLine.h"
#include "diag/HidLogFile.h"
#include "pad/HidGlobals.h"
#include "platform/BitmapResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// Found by gtest beside the type.
void PrintTo(const TCommandArgument &A, std::ostream *Out) {
    *Out << "{Key '" << A.Key << "', Value '" << A.Value << "', Pair " << A.Pair << ", Error "
         << static_cast<int>(A.Error) << ", Reason '" << A.Reason << "', FID " << A.FID << ", Picture '"
         << A.Picture << "'}";
}

namespace {

// An argument that is a pair, and what the parser adds to it.
TCommandArgument Pair(std::string Key, std::string Value = {}) {
    // Sets only Key, Value and Pair. FID, Picture, Error and Reason keep their defaults unless
    // Slot or Refused changes them.
    TCommandArgument argument;
    argument.Key = std::move(Key);
    argument.Value = std::move(Value);
    argument.Pair = true;
    return argument;
}

// An argument that is no pair but leaves a value (its key is empty).
TCommandArgument NoPair(std::string Value) {
    // Key stays empty and Pair keeps its default. In the table a plain {} stands for an argument
    // that leaves neither key nor value.
    TCommandArgument argument;
    argument.Value = std::move(Value);
    return argument;
}

// Adds the slot number and resolved picture path. The table uses 0 to 3 for PromoScreen1 to
// PromoScreen4, 4 for SignInfoBg and 5 for SignInfoFg, whatever the key's case.
TCommandArgument Slot(TCommandArgument Argument, int FID, std::string Picture = {}) {
    Argument.FID = FID;
    Argument.Picture = std::move(Picture);
    return Argument;
}

// Marks the argument refused with an error kind and, where the table checks it, the exact reason
// text.
TCommandArgument Refused(TCommandArgument Argument, TArgumentError Error, std::string Reason = {}) {
    Argument.Error = Error;
    Argument.Reason = std::move(Reason);
    return Argument;
}

// One table row: the arguments, the expected argument list and the settings the parse must derive.
// An empty optional means the setting was never given.
struct TParseCase {
    const char *Case;
    std::vector<std::string> Args;
    std::vector<TCommandArgument> Expected;
    std::optional<TCMDJOB> JobFlag;
    std::optional<std::int32_t> VBrightness;
    std::optional<bool> PBrightness;
    std::string PadSerial;
    bool Rejected;
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Uses one directory per process and test name, so parallel runs and separate tests never
        // share files. It is removed first in case one is left over.
        FDir = fs::temp_directory_path() / ("qx_commandline_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        // Log lines from the code under test go into FLog, which the tests compare line by line.
        SetLogBook(&FLog);
    }
    void TearDown() override {
        SetLogBook(nullptr);
        // Clears the program's arguments, so the parse ProgramCommandLine holds cannot reach the
        // next test.
        SetProgramArguments({});
        fs::remove_all(FDir);
    }
    // A file of that name; the parser never reads it, so its bytes need be no picture.
    std::string File(const std::string &Name) {
        // Only a few bytes are written: the parser only checks that a regular file exists.
        std::ofstream(FDir / Name) << "not read";
        return (FDir / Name).string();
    }
    // A path in the test directory; nothing is created there.
    std::string Path(const std::string &Name) const { return (FDir / Name).string(); }

    fs::path FDir;
    std::vector<std::string> FLog;
};

TEST_F(CommandLineTest, ArgumentTable) {
    // The Pictures row accepts "ressorce5_4x3" only if this bitmap is linked in and names are
    // matched regardless of case.
    ASSERT_TRUE(BitmapResourceExists("RESSORCE5_4X3")) << "the artwork is linked";
    const std::string png = File("pic.png");
    const std::string gif = File("logo.gif");
    const std::string missing = Path("missing.png");
    // A directory and a FIFO both exist but are not regular files. They must be refused as
    // aeNotAFile, not aeNoFile.
    fs::create_directories(FDir / "dir.png");
    const std::string dir = Path("dir.png");
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
    const std::string fifo = Path("fifo.png");
    // Columns are Case, Args, Expected, JobFlag, VBrightness, PBrightness, PadSerial, Rejected.
    // The rows show these rules. Keys match in any case, and a '#' cuts a value. A leading space
    // or no '=' leaves nothing, while "=x" leaves the value x. A key starting with '-' takes the
    // whole argument, so "-replace=1" is an unknown key. Only the first '=' splits. The last job
    // flag and the last vBrightness win, hex with 0x and negative values convert, PadSerial is
    // trimmed, and an empty PromoScreen value is accepted without a picture.
    const std::vector<TParseCase> cases = {
        {"Nothing", {}, {}, {}, {}, {}, "", false},
        {"Pictures",
         {"PromoScreen1=" + png, "signinfobg=ressorce5_4x3", "SignInfoFg=" + png + "#note",
          "PromoScreen4=", "PromoScreen2=" + gif},
         {Slot(Pair("PromoScreen1", png), 0, png),
          Slot(Pair("signinfobg", "ressorce5_4x3"), 4, "ressorce5_4x3"),
          Slot(Pair("SignInfoFg", png), 5, png), Slot(Pair("PromoScreen4"), 3),
          // A file of an unknown type is there: it is refused when it is read.
          Slot(Pair("PromoScreen2", gif), 1, gif)},
         {},
         {},
         {},
         "",
         false},
        {"JobFlagLastWins",
         {"-update", " -replace", "-REPLACE"},
         {Pair("-update"), {}, Pair("-REPLACE")},
         FLAGE_REPLACE,
         {},
         {},
         "",
         false},
        {"Settings",
         {"vBrightness=0x32", "pBrightness=TRUE", "VBRIGHTNESS=-1", "PadSerial=VP1", "padserial= VP2 "},
         {Pair("vBrightness", "0x32"), Pair("pBrightness", "TRUE"), Pair("VBRIGHTNESS", "-1"),
          Pair("PadSerial", "VP1"), Pair("padserial", "VP2")},
         {},
         -1,
         true,
         "VP2",
         false},
        {"NoPairs",
         {"justtext", "=x", "#PromoScreen1=" + png, ""},
         {{}, NoPair("x"), {}, {}},
         {},
         {},
         {},
         "",
         false},
        {"UnknownKeys",
         {"--bogus", "--versio", "Bogus=1", "-replace=1", "a=b=c"},
         {Refused(Pair("--bogus"), aeUnknownKey), Refused(Pair("--versio"), aeUnknownKey),
          Refused(Pair("Bogus", "1"), aeUnknownKey), Refused(Pair("-replace=1"), aeUnknownKey),
          Refused(Pair("a", "b=c"), aeUnknownKey)},
         {},
         {},
         {},
         "",
         true},
        {"ValuesThatDoNotConvert",
         {"vBrightness=7", "vBrightness=abc", "vBrightness=2147483648", "pBrightness=yes", "PadSerial="},
         {Pair("vBrightness", "7"),
          Refused(Pair("vBrightness", "abc"), aeBadValue, "'abc' is not an integer"),
          Refused(Pair("vBrightness", "2147483648"), aeBadValue, "'2147483648' is not an integer"),
          Refused(Pair("pBrightness", "yes"), aeBadValue, "'yes' is not a Boolean (a number, True or False)"),
          Refused(Pair("PadSerial"), aeBadValue, "PadSerial needs the pad's serial number")},
         {},
         7,
         {},
         "",
         true},
        {"PicturesThatAreNotThere",
         {"PromoScreen3=" + missing, "PromoScreen1=" + dir, "PromoScreen1=" + fifo,
          "PromoScreen2=NO_SUCH_BITMAP",
          // Cut at "!" before its extension: a name without extension, so a bitmap's.
          "PromoScreen4=" + Path("pic") + "!.png"},
         {Refused(Slot(Pair("PromoScreen3", missing), 2), aeNoFile),
          Refused(Slot(Pair("PromoScreen1", dir), 0), aeNotAFile),
          Refused(Slot(Pair("PromoScreen1", fifo), 0), aeNotAFile),
          Refused(Slot(Pair("PromoScreen2", "NO_SUCH_BITMAP"), 1), aeNoResource,
                  "no picture file extension and no bitmap resource named 'NO_SUCH_BITMAP'"),
          Refused(Slot(Pair("PromoScreen4", Path("pic")), 3), aeNoResource,
                  "no picture file extension and no bitmap resource named '" + Path("pic") + "'")},
         {},
         {},
         {},
         "",
         true},
    };
    // Each row is parsed on its own, and SCOPED_TRACE names it in any failure. The derived
    // settings are compared too, so refused values must leave earlier ones alone: in
    // ValuesThatDoNotConvert, VBrightness stays 7.
    for (const TParseCase &c : cases) {
        SCOPED_TRACE(c.Case);
        const TCommandLine line = ParseCommandLine(c.Args);
        EXPECT_EQ(line.Arguments, c.Expected);
        EXPECT_EQ(line.JobFlag, c.JobFlag);
        EXPECT_EQ(line.VBrightness, c.VBrightness);
        EXPECT_EQ(line.PBrightness, c.PBrightness);
        EXPECT_EQ(line.PadSerial, c.PadSerial);
        EXPECT_EQ(line.Rejected(), c.Rejected);
    }
    // ParseCommandLine never writes to the log book; only LogCommandLine does.
    EXPECT_TRUE(FLog.empty()) << "parsing logs nothing: " << FLog.front();
}

// FitFilter, FitMode, FitColor and Dither hold for every slot wherever they stand, the last of each
// wins; a wrong or empty value refuses the line.
TEST_F(CommandLineTest, PictureSettings) {
    const std::string png = File("pic.png");
    // One picture and no settings gives the defaults: smooth filter, contain mode, colour 0 and
    // automatic dithering.
    const TCommandLine defaults = ParseCommandLine({"PromoScreen1=" + png});
    EXPECT_EQ(defaults.Fit, (TFitOptions{ffSmooth, fmContain}));
    EXPECT_EQ(defaults.FitColor, 0u);
    EXPECT_EQ(defaults.Dither, dmAuto);
    EXPECT_FALSE(defaults.Rejected());

    // Settings may stand before or after the picture. Of two Dither and two FitColor values the
    // later wins, the 0x prefix is optional, and hex digits may be of either case.
    const TCommandLine set =
        ParseCommandLine({"fitfilter=NEAREST", "PromoScreen1=" + png, "FitMode=cover", "FitColor=0x336699",
                          "Dither=off", "Dither=On", "FitColor=A0b1C2"});
    EXPECT_EQ(set.Fit, (TFitOptions{ffNearest, fmCover}));
    // RRGGBB is stored reversed: A0b1C2 is red 0xA0, green 0xB1, blue 0xC2, and becomes 0xC2B1A0.
    EXPECT_EQ(set.FitColor, 0xC2B1A0u) << "a toolkit colour, 0x00BBGGRR";
    EXPECT_EQ(set.Dither, dmOn);
    EXPECT_FALSE(set.Rejected());
    EXPECT_EQ(ParseCommandLine({"FitFilter=smooth", "FitMode=contain", "Dither=auto"}).Dither, dmAuto);

    const struct {
        const char *Arg, *Reason;
    } wrong[] = {
        {"FitFilter=", "FitFilter takes one of smooth, nearest, not ''"},
        {"FitFilter=lanczos", "FitFilter takes one of smooth, nearest, not 'lanczos'"},
        {"FitMode=fill", "FitMode takes one of contain, cover, not 'fill'"},
        {"Dither=yes", "Dither takes one of auto, on, off, not 'yes'"},
        {"FitColor=", "FitColor takes six hexadecimal digits RRGGBB, not ''"},
        {"FitColor=12345", "FitColor takes six hexadecimal digits RRGGBB, not '12345'"},
        {"FitColor=1234567", "FitColor takes six hexadecimal digits RRGGBB, not '1234567'"},
        {"FitColor=0x12345G", "FitColor takes six hexadecimal digits RRGGBB, not '0x12345G'"},
        {"FitColor=#336699", "FitColor takes six hexadecimal digits RRGGBB, not ''"}, // cut at "#"
        {"FitColor=33 66 99", "FitColor takes six hexadecimal digits RRGGBB, not '33 66 99'"},
    };
    // Each wrong value is parsed alone. The line must hold exactly that one argument, refused as
    // aeBadValue with the reason text in full.
    for (const auto &w : wrong) {
        SCOPED_TRACE(w.Arg);
        const TCommandLine line = ParseCommandLine({w.Arg});
        ASSERT_EQ(line.Arguments.size(), 1u);
        EXPECT_TRUE(line.Rejected());
        EXPECT_EQ(line.Arguments[0].Error, aeBadValue);
        EXPECT_EQ(line.Arguments[0].Reason, w.Reason);
    }
    // refused as every bad value is: the exception lines, then the wrong-parameter line
    LogCommandLine(ParseCommandLine({"Dither=maybe"}));
    ASSERT_FALSE(FLog.empty());
    // Only the last line is checked here. The full sequence of lines for a refused value is
    // checked in ARefusedLineIsLoggedInArgumentOrder.
    EXPECT_NE(FLog.back().find("Error:: wrong Parameter {Dither/maybe}"), std::string::npos) << FLog.back();
}

// A relative name is found in the working directory when it is there, else beside the executable;
// the slot's picture is the path that was found.
TEST_F(CommandLineTest, RelativeNamesResolveOneWay) {
    File("here.png");
    const fs::path cwd = fs::current_path();
    // The working directory is changed only around the two parses and restored before any check.
    fs::current_path(FDir);
    const TCommandLine here = ParseCommandLine({"PromoScreen1=here.png", "PromoScreen2=./here.png"});
    const TCommandLine gone = ParseCommandLine({"PromoScreen1=gone.png"});
    fs::current_path(cwd);
    // Both "here.png" and "./here.png" resolve to the same absolute path in the working directory.
    EXPECT_EQ(here.Arguments[0].Picture, (FDir / "here.png").string());
    EXPECT_EQ(here.Arguments[1].Picture, (FDir / "here.png").string());
    EXPECT_EQ(gone.Arguments[0].Error, aeNoFile);

    // readlink does not add a terminating zero, so the buffer starts zeroed and one byte is kept
    // free.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const fs::path besideExe =
        fs::path(self).parent_path() / ("qx_commandline_exe_" + std::to_string(getpid()) + ".png");
    std::ofstream(besideExe) << "not read";
    // Only the file name is passed; the expected picture is the full path in the executable's
    // directory.
    const TCommandLine beside = ParseCommandLine({"PromoScreen3=" + besideExe.filename().string()});
    // Removed right after parsing, since the parse result already holds everything the checks
    // need.
    fs::remove(besideExe);
    EXPECT_EQ(beside.Arguments[0].Error, aeNone);
    EXPECT_EQ(beside.Arguments[0].Picture, besideExe.string());
}

// Every pair is logged in its order, each refused one followed by its error lines; an argument
// that is no pair is not logged.
TEST_F(CommandLineTest, ARefusedLineIsLoggedInArgumentOrder) {
    const std::string png = File("pic.png");
    const std::string missing = Path("missing.png");
    // Each pair gets an Info line. An unknown key adds only the wrong-parameter line, a bad value
    // or unknown bitmap adds the exception lines before it, and a missing file adds one
    // resourcefile line with no wrong-parameter line. "justtext" and "PromoScreen1" with an
    // existing file add nothing more.
    LogCommandLine(ParseCommandLine({"--bogus", "justtext", "PromoScreen1=" + png, "vBrightness=abc",
                                     "PromoScreen2=" + missing, "SignInfoBg=NO_SUCH_BITMAP", "Bogus=1"}));
    EXPECT_EQ(FLog, (std::vector<std::string>{
                        "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(--bogus,)",
                        "[ERROR]:Error:: wrong Parameter {--bogus/}",
                        "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(PromoScreen1," + png + ")",
                        "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(vBrightness,abc)",
                        "[ERROR]:ReadCommandLine:: Exception class name = EConvertError",
                        "[ERROR]:ReadCommandLine:: Exception message = 'abc' is not an integer",
                        "[ERROR]:Error:: wrong Parameter {vBrightness/abc}",
                        "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(PromoScreen2," + missing + ")",
                        "[ERROR]:resourcefile not found. " + missing,
                        "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(SignInfoBg,NO_SUCH_BITMAP)",
                        "[ERROR]:ReadCommandLine:: Exception class name = EConvertError",
                        "[ERROR]:ReadCommandLine:: Exception message = no picture file extension and no "
                        "bitmap resource named 'NO_SUCH_BITMAP'",
                        "[ERROR]:Error:: wrong Parameter {SignInfoBg/NO_SUCH_BITMAP}",
                        "[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(Bogus,1)",
                        "[ERROR]:Error:: wrong Parameter {Bogus/1}",
                    }));
    FLog.clear();
    fs::create_directories(FDir / "dir.png");
    LogCommandLine(ParseCommandLine({"PromoScreen1=" + Path("dir.png")}));
    // A directory gets its own message, distinct from the one for a missing file.
    EXPECT_EQ(FLog.back(), "[ERROR]:resourcefile is not a regular file. " + Path("dir.png"));
}

// The program's command line is the parse of the arguments the entry set, made once for them: the
// frame later applies what the main window checked.
TEST_F(CommandLineTest, TheProgramsArgumentsAreParsedOnceForEachList) {
    const std::string late = Path("late.png");
    SetProgramArguments({"PromoScreen1=" + late});
    // The file is not there yet. Creating it afterwards must not change the result, since the same
    // list is not parsed twice.
    EXPECT_EQ(ProgramCommandLine().Arguments.at(0).Error, aeNoFile);
    File("late.png");
    EXPECT_EQ(ProgramCommandLine().Arguments.at(0).Error, aeNoFile) << "not parsed again";
    // A new list is parsed afresh even though it repeats the picture, so it now finds the file.
    // "-update" gives FLAGE_UPLOAD.
    SetProgramArguments({"PromoScreen1=" + late, "-update"});
    EXPECT_EQ(ProgramCommandLine().Arguments.at(0).Picture, late);
    EXPECT_EQ(ProgramCommandLine().JobFlag, FLAGE_UPLOAD);
    SetProgramArguments({});
    // An empty list parses to no arguments.
    EXPECT_TRUE(ProgramCommandLine().Arguments.empty());
}

} // namespace
