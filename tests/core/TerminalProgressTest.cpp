// The terminal's progress line and summary: the texts, and the view that draws the line while it
// passes every value on to the view it replaced.
#include "core/TerminalProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// One row of the progress-line table: slot number and slot count, bytes done and total, elapsed
// seconds, and the exact line ProgressLineText must return.
struct TLineCase {
    int Slot, Count;
    std::int64_t Done, Total;
    double Seconds;
    const char *Expected;
};

// Parameterised fixture: NamesSlotFileBytesRateAndBar runs once for each TLineCase row below.
class ProgressLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ProgressLineTest, NamesSlotFileBytesRateAndBar) {
    const TLineCase &c = GetParam();
    // The file name is the same for every row, so rows differ only in counts, bytes and time. The
    // bar is 20 cells wide: 4096 of 16384 is a quarter, which fills 5 cells with '#'. The rate is
    // Done / Seconds: 4096 / 2.0 = 2048 B/s, shown as 2.0 KiB/s.
    EXPECT_EQ(ProgressLineText(c.Slot, c.Count, "PromoScreen1.img", c.Done, c.Total, c.Seconds), c.Expected);
}

// Traced through the rows: zero seconds shows "-" in place of a rate, and sizes under 1024 stay
// whole bytes ("1000 B"). Larger sizes take one decimal in KiB or MiB, so 16384 B in 0.5 s is
// 32768 B/s, or 32.0 KiB/s. In the row where Done exceeds Total, Done is shown as 1000 rather than
// 5000, and the rate is 1000 B/s over 1.0 s.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLineTest,
    ::testing::Values(
        TLineCase{1, 2, 0, 0, 0.0, "slot 1/2 PromoScreen1.img  0 B/0 B  - [--------------------]"},
        TLineCase{1, 2, 4096, 16384, 2.0,
                  "slot 1/2 PromoScreen1.img  4.0 KiB/16.0 KiB  2.0 KiB/s [#####---------------]"},
        TLineCase{2, 2, 16384, 16384, 0.5,
                  "slot 2/2 PromoScreen1.img  16.0 KiB/16.0 KiB  32.0 KiB/s [####################]"},
        // More done than the total (a late step) fills the bar and no more.
        TLineCase{3, 3, 5000, 1000, 1.0,
                  "slot 3/3 PromoScreen1.img  1000 B/1000 B  1000 B/s [####################]"},
        TLineCase{1, 1, 3 * 1024 * 1024, 6 * 1024 * 1024, 1.0,
                  "slot 1/1 PromoScreen1.img  3.0 MiB/6.0 MiB  3.0 MiB/s [##########----------]"}));

// Each list is shown as a count, with names in parentheses only when the list is non-empty
// ("skipped 0"). The brightness text is passed in ready-made, seconds are shown with one decimal
// (1.24 becomes 1.2), and exit 0 with no failure reads "done".
TEST(UploadSummaryTest, SaysWhatWasDoneTheBrightnessTimeAndExit) {
    TUploadReport report;
    report.Written = {"PromoScreen1.img", "SignInfo.img"};
    report.Deleted = {"PromoScreen3.img"};
    EXPECT_EQ(UploadSummaryText(report, "40", 1.24, 0),
              "wrote 2 (PromoScreen1.img, SignInfo.img), deleted 1 (PromoScreen3.img), skipped 0, lost 0; "
              "brightness 40; 1.2 s; exit 0: done");
}

// With a Failure set, the exit text becomes the step's wording ("writing failed"). The parentheses
// hold the failure's file and a default description of the step, because the last field, the
// message, is empty here.
TEST(UploadSummaryTest, AFailedUploadNamesTheLostFilesAndTheFailure) {
    TUploadReport report;
    report.Deleted = {"PromoScreen2.img"};
    report.Skipped = {"PromoScreen2"};
    report.Lost = {"PromoScreen2.img"};
    report.Failure = {pstWrite, 0, "PromoScreen1.img", {}};
    EXPECT_EQ(UploadSummaryText(report, "not set", 0.3, 5),
              "wrote 0, deleted 1 (PromoScreen2.img), skipped 1 (PromoScreen2), lost 1 (PromoScreen2.img); "
              "brightness not set; 0.3 s; exit 5: writing failed (PromoScreen1.img: the transfer to the pad "
              "failed)");
}

// The message already begins with "PromoScreen1.img:", so it is placed in the parentheses
// unchanged instead of getting the file name put in front a second time.
TEST(UploadSummaryTest, AFailureThatNamesItsFileIsNotPrefixedTwice) {
    TUploadReport report;
    report.Lost = {"PromoScreen1.img"};
    report.Failure = {pstWrite, 36, "PromoScreen1.img",
                      "PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; the old "
                      "PromoScreen1.img is gone; run the same command again"};
    EXPECT_EQ(UploadSummaryText(report, "not set", 0.3, 5),
              "wrote 0, deleted 0, skipped 0, lost 1 (PromoScreen1.img); brightness not set; 0.3 s; exit 5: "
              "writing failed (PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; the old "
              "PromoScreen1.img is gone; run the same command again)");
}

// Name labels the generated test. Report is filled by aggregate order in the table below: four
// name lists, then the failure.
struct TFailureCase {
    const char *Name;
    TUploadReport Report;
    int Exit;
    const char *Expected;
};

// gtest finds this overload by argument lookup and prints only the case name when it reports a
// parameter, instead of a byte dump of the struct.
void PrintTo(const TFailureCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

class UploadFailureTextTest : public ::testing::TestWithParam<TFailureCase> {};

// The status line's short form leads with the failure and names each lost file once.
TEST_P(UploadFailureTextTest, LeadsWithTheFailureAndNamesWhatIsLostOnce) {
    // UploadFailureText is the short form: the failure message first, then "lost: ..." for lost
    // files the message does not already name, then "not written: ..." for skipped names. With no
    // failure recorded, it gives the exit code's text instead.
    EXPECT_EQ(UploadFailureText(GetParam().Report, GetParam().Exit), GetParam().Expected);
}

// The final lambda names each generated test after its case's Name, so a failing row is reported
// by name. In BrokeOffOverAnOldFile, the expected short form drops the message's closing "; run
// the same command again" clause and does not repeat the lost file the message already names.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadFailureTextTest,
    ::testing::Values(
        TFailureCase{"BrokeOffOverAnOldFile",
                     {{},
                      {},
                      {"PromoScreen2"},
                      {"PromoScreen1.img"},
                      {pstWrite, 36, "PromoScreen1.img",
                       "PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; the old "
                       "PromoScreen1.img is gone; run the same command again"}},
                     5,
                     "PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; the old "
                     "PromoScreen1.img is gone; not written: PromoScreen2"},
        TFailureCase{"DeletedToMakeRoom",
                     {{},
                      {"PromoScreen2.img"},
                      {"PromoScreen2"},
                      {"PromoScreen2.img"},
                      {pstWrite, 0, "PromoScreen1.img", {}}},
                     5,
                     "PromoScreen1.img: the transfer to the pad failed; lost: PromoScreen2.img; not written: "
                     "PromoScreen2"},
        TFailureCase{"NoFailureRecorded", {}, 1, "no supported pad"}),
    [](const auto &info) { return std::string(info.param.Name); });

// With an empty report and an empty brightness text, the brightness part is left out of the line
// altogether. BatchExitText gives the texts for exit codes 2 and 4; exit 1 reads "no supported
// pad".
TEST(UploadSummaryTest, WithoutAnUploadOnlyTheExitIsTold) {
    EXPECT_EQ(UploadSummaryText({}, "", 2.0, 1), "wrote 0, deleted 0, skipped 0, lost 0; 2.0 s; exit 1: no "
                                                 "supported pad");
    EXPECT_EQ(BatchExitText(2), "command line rejected");
    EXPECT_EQ(BatchExitText(4), "closed before the end");
}

// V is passed to SetVBrightness, P to SetPBrightness, and Failed becomes the report's failure
// step.
struct TBrightnessCase {
    int V;
    bool P;
    TPadStep Failed;
    int Exit;
    const char *Expected;
};

class BrightnessTextTest : public ::testing::TestWithParam<TBrightnessCase> {};

// As the rows show: -1 reads "unchanged", and a true P adds ", kept over a restart". A failure at
// the brightness step or the write step gives "not set", and so does 150 even when no step failed.
TEST_P(BrightnessTextTest, SaysWhatWasSet) {
    const TBrightnessCase &c = GetParam();
    TPicSlots slots;
    slots.SetVBrightness(c.V);
    slots.SetPBrightness(c.P);
    TUploadReport report;
    report.Failure.Step = c.Failed;
    EXPECT_EQ(BrightnessText(slots, report, c.Exit), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrightnessTextTest,
                         ::testing::Values(TBrightnessCase{-1, false, pstNone, 0, "unchanged"},
                                           TBrightnessCase{80, false, pstNone, 0, "80"},
                                           TBrightnessCase{80, true, pstNone, 0, "80, kept over a restart"},
                                           TBrightnessCase{-1, true, pstNone, 0,
                                                           "unchanged, kept over a restart"},
                                           TBrightnessCase{80, false, pstBrightness, 5, "not set"},
                                           TBrightnessCase{80, false, pstWrite, 5, "not set"},
                                           TBrightnessCase{150, false, pstNone, 0, "not set"}));

// The view the terminal replaces: it records what it is given.
class TRecordingView final : public TLogProgressView {
public:
    // Keeps the last maximum and position it was given, so the test can see that the terminal view
    // passes values on to the view it replaced.
    void SetMaximum(int Max) override { Maximum = Max; }
    void SetPosition(int Value) override { Position_ = Value; }
    int Position() const override { return Position_; }
    // Both start at -1, so a view that was never called can be told apart from one that was set to
    // 0.
    int Maximum = -1;
    int Position_ = -1;
};

// The flush pushes stdio-buffered output into the file. The rewind is needed because the writes
// left the position at the end. Reading goes on in 256-byte chunks until fread returns 0.
std::string Contents(std::FILE *File) {
    std::fflush(File);
    std::rewind(File);
    std::string text;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, File))
        text.append(buffer, n);
    return text;
}

class TerminalProgressTest : public ::testing::Test {
protected:
    // tmpfile gives each test a new, empty, unnamed file that is removed when it is closed.
    void SetUp() override { FFile = std::tmpfile(); }
    void TearDown() override {
        // The global view pointer may still point at a test's local view, such as `window` in the
        // first test. Clearing it keeps the next test from reaching that object after it is gone.
        AppLogging.LogProgBar = nullptr;
        std::fclose(FFile);
    }
    std::FILE *FFile = nullptr;
};

// Install puts the terminal in AppLogging.LogProgBar. The global SetLogProgress and
// StepLogProgress calls then reach it, and it passes each value on to `window`. When the terminal
// is destroyed at the closing brace, the earlier view is put back.
TEST_F(TerminalProgressTest, DrawsTheLinePassesValuesOnAndRestoresTheViewItReplaced) {
    TRecordingView window;
    AppLogging.LogProgBar = &window;
    {
        // The arguments are the prefix put before summary text, the output file, and colour off.
        TTerminalProgress terminal("qxpad", FFile, false);
        terminal.Install();
        EXPECT_EQ(AppLogging.LogProgBar, &terminal);
        terminal.BeginFile("LOGO.IMG");
        // Maximum 8192, then a step of 8192 from position 0: window and terminal both end at 8192,
        // which is the whole file.
        SetLogProgress(8192, 0);
        StepLogProgress(8192);
        EXPECT_EQ(window.Maximum, 8192);
        EXPECT_EQ(window.Position_, 8192);
        EXPECT_EQ(terminal.Position(), 8192);
        terminal.Summary("put LOGO.IMG: 8.0 KiB", true);
    }
    EXPECT_EQ(AppLogging.LogProgBar, &window);
    const std::string text = Contents(FFile);
    // Each drawn line begins with a carriage return and the erase-line escape, so it overwrites
    // the previous draw in place; with one file the slot reads 1/1.
    EXPECT_NE(text.find("\r\033[Kslot 1/1 LOGO.IMG  8.0 KiB/8.0 KiB"), std::string::npos) << text;
    EXPECT_NE(text.find("[####################]"), std::string::npos)
        << "the complete file is drawn: " << text;
    EXPECT_TRUE(text.ends_with("\r\033[Kqxpad: put LOGO.IMG: 8.0 KiB\n")) << text;
    // "\033[3" opens the foreground-colour escapes seen in ColourMarksTheOutcome, so finding none
    // shows that colour stays off.
    EXPECT_EQ(text.find("\033[3"), std::string::npos) << "no colour asked for";
}

TEST_F(TerminalProgressTest, ColourMarksTheOutcome) {
    {
        // Colour is on. No progress line is drawn before the summaries, and the expected text has
        // no erase sequence in front of them.
        TTerminalProgress terminal("QXpicLoader", FFile, true);
        terminal.Summary("ok", true);
        terminal.Summary("bad", false);
    }
    // A true outcome is wrapped in green (32) and a false one in red (31), each closed by a reset
    // (0) before the newline.
    EXPECT_EQ(Contents(FFile), "\033[32mQXpicLoader: ok\033[0m\n\033[31mQXpicLoader: bad\033[0m\n");
}

TEST_F(TerminalProgressTest, TheBatchSummaryTakesTheUploadsReport) {
    TTerminalProgress terminal("QXpicLoader", FFile, false);
    TPicSlots slots;
    slots.SetVBrightness(30);
    TUploadReport report;
    report.Written = {"PromoScreen1.img"};
    SharedPadState.Status = 0;
    // UploadEnded keeps the slots and report. BatchSummary later builds its line from them, with
    // the prefix, the exit code and brightness 30 from SetVBrightness.
    terminal.UploadEnded(slots, report);
    terminal.BatchSummary(0);
    const std::string text = Contents(FFile);
    EXPECT_TRUE(text.starts_with("QXpicLoader: wrote 1 (PromoScreen1.img), deleted 0, skipped 0, lost 0; "
                                 "brightness 30; "))
        << text;
    // The elapsed time depends on the run, so only the text before it and the text after it are
    // checked.
    EXPECT_TRUE(text.ends_with(" s; exit 0: done\n")) << text;
}

// A pad file's name holding ESC, CR and bytes that are not UTF-8 reaches the terminal as \xNN, in
// the progress line and in the summary; a valid UTF-8 name stays readable.
TEST_F(TerminalProgressTest, NamesFromThePadAreShownWithTheirControlBytesEscaped) {
    // The expected form shows CR as \x0d and ESC as \x1b. The bytes 0xff and the lone 0xc3, which
    // are not valid UTF-8, each become \xNN, while the printable "[2K" is kept.
    const std::string hostile = "Promo\r\x1b[2K\xff\xc3.img";
    const std::string shown = "Promo\\x0d\\x1b[2K\\xff\\xc3.img";
    {
        TTerminalProgress terminal("QXpicLoader", FFile, false);
        terminal.Install();
        TPicSlots slots;
        terminal.BeginFile(hostile);
        SetLogProgress(100, 0);
        StepLogProgress(100);
        TUploadReport report;
        // A name with a valid two-byte UTF-8 character, passed through unchanged in the summary.
        report.Written = {"Caf\u00e9.img"};
        report.Deleted = {hostile};
        SharedPadState.Status = 0;
        terminal.UploadEnded(slots, report);
        terminal.BatchSummary(0);
    }
    const std::string text = Contents(FFile);
    EXPECT_NE(text.find("\r\033[Kslot 1/1 " + shown + "  100 B/100 B"), std::string::npos) << text;
    EXPECT_NE(text.find("QXpicLoader: wrote 1 (Caf\u00e9.img), deleted 1 (" + shown + ")"), std::string::npos)
        << text;
    // Searching for the raw name and for a bare 0xff byte shows that the unescaped form appears
    // nowhere in the output.
    EXPECT_EQ(text.find(hostile), std::string::npos) << "the raw name reached the terminal";
    EXPECT_EQ(text.find('\xff'), std::string::npos) << text;
}

} // namespace
