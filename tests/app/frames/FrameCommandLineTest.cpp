// The command line applied by a frame, and the loading of pictures into slots (from the command
// line and from the open button), without a pad.
#include "FrameTestSupport.h"

#include "platform/BitmapResources.h"

#include <QMouseEvent>
#include <QTabBar>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the argument table: the arguments passed in one run, the status expected in
// SharedPadState afterwards, and log lines that must each appear somewhere in the log.
struct TArgCase {
    std::vector<std::string> Args;
    std::uint8_t Status;
    std::vector<std::string> Lines; // log lines expected (besides others)
};

// The fixture every command-line test uses: each check builds a padless Lirra frame through Apply
// and then reads the registry rows that the arguments filled.
class FrameCommandLineTest : public FrameFixture {
protected:
    // Applies the arguments to a fresh padless Lirra frame.
    TTestFrame<TFrameLirraPad> &Apply(std::vector<std::string> args) {
        // The arguments are stored first and the frame is obtained afterwards. The log and the
        // status are then reset, so only what ReadCommandLine writes is checked, and no earlier
        // case can leak a line or a status into the next one.
        Arguments(std::move(args));
        auto &frame = PadlessLirra();
        FLog.clear();
        SharedPadState.Status = 0;
        frame.ReadCommandLine();
        return frame;
    }
    // fid must be a valid row index: operator[] does not check its argument.
    const TFileDescriptor &Row(int fid) { return FormPicInfo->FFileInfo[static_cast<std::size_t>(fid)]; }
};

TEST_F(FrameCommandLineTest, ArgumentTable) {
    // The second picture is written as a PNG and then renamed to .gif. Its bytes are a valid
    // picture, but the table expects that extension to be refused with "wrong Parameter", not
    // reported as missing.
    const std::string png = Picture("pic.png").string();
    const std::string gif = Picture("logo.png").string();
    fs::rename(gif, FDir / "logo.gif");
    // The table shows several parsing rules. A '#' cuts off a trailing comment. A key that starts
    // with '#' and text without '=' are ignored. A dash option with a value, or with a blank in
    // front, is not taken as an option. "a=b=c" splits at the first '=', giving key a and value
    // b=c. Keys match regardless of case. An integer accepts hex and negatives but not 2147483648,
    // one past the 32-bit signed maximum. Booleans take TRUE or 0, not yes.
    const std::vector<TArgCase> cases = {
        {{"PromoScreen1=" + png + "#comment"},
         0,
         {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(PromoScreen1," + png + ")"}},
        {{"PromoScreen1=" + png + "!x"}, 0, {}},
        {{"#PromoScreen1=nothing"}, 0, {}},
        {{" -replace"}, 0, {}},
        {{"-replace=1"}, 2, {"[ERROR]:Error:: wrong Parameter {-replace=1/}"}},
        {{"a=b=c"}, 2, {"[ERROR]:Error:: wrong Parameter {a/b=c}"}},
        {{"=x"}, 0, {}},
        {{"-UPDATE"}, 0, {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(-UPDATE,)"}},
        {{"promoscreen1=" + png}, 0, {}},
        {{"vBrightness=abc"}, 2, {"[ERROR]:Error:: wrong Parameter {vBrightness/abc}"}},
        {{"vBrightness=2147483648"}, 2, {"[ERROR]:Error:: wrong Parameter {vBrightness/2147483648}"}},
        {{"vBrightness=0x32"}, 0, {}},
        {{"vBrightness=-1"}, 0, {}},
        {{"pBrightness=TRUE"}, 0, {}},
        {{"pBrightness=0"}, 0, {}},
        {{"pBrightness=yes"}, 2, {"[ERROR]:Error:: wrong Parameter {pBrightness/yes}"}},
        {{"PromoScreen2=" + (FDir / "missing.png").string()},
         2,
         {"[ERROR]:resourcefile not found. " + (FDir / "missing.png").string()}},
        {{"PromoScreen2=" + (FDir / "logo.gif").string()},
         2,
         {"[ERROR]:Error:: wrong Parameter {PromoScreen2/" + (FDir / "logo.gif").string() + "}"}},
        {{"SignInfoBg=NoSuchBitmapResource"},
         2,
         {"[ERROR]:Error:: wrong Parameter {SignInfoBg/NoSuchBitmapResource}"}},
        {{"PromoScreen3="}, 0, {"[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(PromoScreen3,)"}},
        {{"justtext"}, 0, {}},
    };
    for (const TArgCase &c : cases) {
        // Each failure is labelled with the case's first argument, so a failing row in the table
        // can be found.
        SCOPED_TRACE(c.Args.front());
        Apply(c.Args);
        EXPECT_EQ(SharedPadState.Status, c.Status);
        for (const std::string &line : c.Lines)
            EXPECT_TRUE(Logged(line)) << line;
        if (c.Status == 0) {
            // The streamed Errors().front() is only evaluated when the assertion fails, and that
            // happens only when Errors() is non-empty.
            EXPECT_TRUE(Errors().empty()) << Errors().front();
        }
    }
}

// An unknown key is reported with exactly one line; a value that does not convert also says why.
TEST_F(FrameCommandLineTest, ErrorLines) {
    Apply({"a=b=c"});
    // An unknown key yields exactly one error line and no further lines about why.
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:Error:: wrong Parameter {a/b=c}"});
    Apply({"vBrightness=12abc"});
    // A value that starts with digits but carries trailing text is refused, and the reason names
    // the whole value.
    EXPECT_TRUE(LoggedPart("'12abc' is not an integer"));
    // The "wrong Parameter" line comes after the reason, so it is the last error.
    EXPECT_EQ(Errors().back(), "[ERROR]:Error:: wrong Parameter {vBrightness/12abc}");
}

TEST_F(FrameCommandLineTest, OptionsReachTheRegistryAndSlots) {
    const std::string png = Picture("pic.png").string();
    // All four arguments are applied in one run. The key promoscreen1 is lower case and still
    // fills row 0.
    Apply({"-UPDATE", "vBrightness=0x32", "pBrightness=TRUE", "promoscreen1=" + png});
    EXPECT_EQ(FormPicInfo->DoJobFlage(), FLAGE_UPLOAD);
    // The value 0x32 is read as hexadecimal: 3·16 + 2 = 50.
    EXPECT_EQ(FormPicInfo->VBrightness(), 50);
    EXPECT_TRUE(FormPicInfo->PBrightness());
    EXPECT_TRUE(Row(0).Enabled);
    // The row records the path exactly as it was given on the command line.
    EXPECT_EQ(Row(0).location, png);
    EXPECT_FALSE(Row(0).Transparent);
    EXPECT_EQ(FLirra->imgPromo1->Picture().size(), QSize(640, 480));

    // The option after the dash option is applied; a dash option with a blank in front is none.
    Apply({"-replace", " -update"});
    EXPECT_EQ(FormPicInfo->DoJobFlage(), FLAGE_REPLACE);
    Apply({"pBrightness=0", "vBrightness=-1"});
    EXPECT_FALSE(FormPicInfo->PBrightness());
    EXPECT_EQ(FormPicInfo->VBrightness(), -1);
}

TEST_F(FrameCommandLineTest, CutValuesAndEmptyValues) {
    const std::string png = Picture("pic.png").string();
    // "#" cuts the comment, the file is loaded.
    Apply({"PromoScreen4=" + png + "#comment"});
    EXPECT_TRUE(Row(3).Enabled);
    // A name cut at "!" before its extension names no resource: refused, not silently skipped.
    Apply({"PromoScreen4=" + (FDir / "pic").string() + "!.png"});
    EXPECT_EQ(SharedPadState.Status, 2);
    EXPECT_FALSE(Row(3).Enabled);
    // An empty value means no picture, silently.
    Apply({"PromoScreen4="});
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_FALSE(Row(3).Enabled);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FrameCommandLineTest, SignKeysFillTheSlotsTheyAlwaysFilled) {
    const std::string a = Picture("a.png").string();
    const std::string b = Picture("b.png").string();
    // SignInfoBg fills row 4 and SignInfoFg fills row 5. Row 6 is not named by either key and
    // stays disabled.
    Apply({"SignInfoBg=" + a, "SignInfoFg=" + b});
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Row(4).location, a);
    EXPECT_EQ(Row(5).location, b);
    // Each sign preview takes its own slot size: 640 x 170 for the first, 640 x 310 for the
    // second.
    EXPECT_EQ(FLirra->imgSign1->Picture().size(), QSize(640, 170));
    EXPECT_EQ(FLirra->imgSign2->Picture().size(), QSize(640, 310));
    EXPECT_FALSE(Row(6).Enabled);
}

TEST_F(FrameCommandLineTest, EveryArgumentIsProcessedAndTheLastOneWins) {
    const std::string a = Picture("a.png").string();
    const std::string b = Picture("b.png").string();
    // The bogus key does not stop the later arguments. The status set by its error stays at 2 even
    // though everything after it succeeds.
    Apply({"PromoScreen1=" + a, "bogus=1", "-update", "PromoScreen1=" + b, "vBrightness=7", "vBrightness=8"});
    EXPECT_EQ(SharedPadState.Status, 2);
    EXPECT_TRUE(Logged("[ERROR]:Error:: wrong Parameter {bogus/1}"));
    EXPECT_EQ(FormPicInfo->DoJobFlage(), FLAGE_UPLOAD);
    // Both arguments for PromoScreen1 load, and the later one decides the row's location.
    EXPECT_EQ(Row(0).location, b);
    EXPECT_EQ(FormPicInfo->VBrightness(), 8);
    // Each value gets its own log line, so the line for 8 appears exactly once.
    EXPECT_EQ(CountLog("[Info]:TFrameBase.ReadCommandLine => (Key,Value) =(vBrightness,8)"), 1);
}

TEST_F(FrameCommandLineTest, AMissingFileIsReportedOnceAndLeavesTheSlot) {
    const std::string png = Picture("pic.png").string();
    const std::string missing = (FDir / "gone.png").string();
    // The second value names a file that does not exist. The row keeps the picture that the first
    // value loaded.
    Apply({"PromoScreen2=" + png, "PromoScreen2=" + missing});
    EXPECT_EQ(SharedPadState.Status, 2);
    EXPECT_TRUE(Logged("[ERROR]:resourcefile not found. " + missing));
    // A missing file is reported only by the "not found" line, never by "wrong Parameter" as well.
    EXPECT_FALSE(LoggedPart("wrong Parameter"));
    EXPECT_EQ(Row(1).location, png);
}

// Every picture that yields no pixels is a failed load on the command line: status 2 and the
// "wrong Parameter" line, and the slot is not enabled.
TEST_F(FrameCommandLineTest, PicturesThatCannotBeLoadedAreRejected) {
    // Files that exist but do not decode to a picture. Two of them are empty, with the .img and
    // .qxi extensions.
    WriteBytes(FDir / "bad.png", "\x89PNG\r\n\x1a\nnot really a png");
    WriteBytes(FDir / "bad.jpg", "\xff\xd8\xff\xe0 truncated jpeg");
    WriteBytes(FDir / "bad.bmp", "BM this is no bitmap at all");
    WriteBytes(FDir / "empty.img", "");
    WriteBytes(FDir / "empty.qxi", "");
    // The directory named x.png is used by the second loop, where it must count as present but not
    // a regular file.
    fs::create_directories(FDir / "x.png");
    for (const std::string name : {"bad.png", "bad.jpg", "bad.bmp", "empty.img", "empty.qxi"}) {
        SCOPED_TRACE(name);
        const std::string path = (FDir / name).string();
        Apply({"PromoScreen1=" + path});
        EXPECT_EQ(SharedPadState.Status, 2);
        EXPECT_TRUE(Logged("[ERROR]:Error:: wrong Parameter {PromoScreen1/" + path + "}"));
        EXPECT_FALSE(Row(0).Enabled);
        // A refused load leaves the preview empty, not holding a partial picture.
        EXPECT_TRUE(FLirra->imgPromo1->Picture().isNull());
    }
    // A directory, a FIFO or a device is there but is no picture file: that is what the line says.
    const std::string dir = (FDir / "x.png").string();
    const std::string fifo = (FDir / "fifo.png").string();
    // A FIFO created with mode 0600, so only the test's user can open it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = (FDir / "null.png").string();
    // The symlink points to a device, so the path exists but resolves to no regular file.
    fs::create_symlink("/dev/null", device);
    for (const std::string &path : {dir, fifo, device}) {
        SCOPED_TRACE(path);
        Apply({"PromoScreen1=" + path});
        EXPECT_EQ(SharedPadState.Status, 2);
        EXPECT_TRUE(Logged("[ERROR]:resourcefile is not a regular file. " + path));
        EXPECT_FALSE(Row(0).Enabled);
    }
}

// A picture that keeps none of its pixels once fitted to its slot (3000 x 2 in 640 x 480) is no
// picture: on the command line it is rejected (status 2), at the open button it is an error.
TEST_F(FrameCommandLineTest, APictureThatKeepsNothingOnceFittedIsRejected) {
    // Fitting 3000 x 2 into 640 x 480 scales by 640/3000, about 0.21. The 2 rows shrink to about
    // 0.43 of a row, so no row of pixels is left.
    const std::string path = Picture("line.png", 3000, 2).string();
    Apply({"PromoScreen1=" + path});
    EXPECT_EQ(SharedPadState.Status, 2);
    EXPECT_TRUE(Logged("[ERROR]:Error:: wrong Parameter {PromoScreen1/" + path + "}"));
    EXPECT_FALSE(Row(0).Enabled);
    EXPECT_TRUE(FLirra->imgPromo1->Picture().isNull());

    // The arguments are emptied so the next frame loads nothing from the command line, and the
    // same picture reaches the open button instead.
    Arguments({});
    auto &frame = PadlessLirra();
    // FAnswers holds the path that the frame's open dialog returns.
    frame.FAnswers.push_back(path);
    frame.OpenFile(frame.imgPromo1, 0);
    // At the open button the failure is an error box recorded in FErrors, not a status change.
    ASSERT_EQ(frame.FErrors.size(), 1u);
    EXPECT_NE(
        frame.FErrors[0].find("a picture of 3000 x 2 pixels fitted into 640 x 480 keeps none of its pixels"),
        std::string::npos)
        << frame.FErrors[0];
    EXPECT_FALSE(Row(0).Enabled);
}

// A relative name is taken from the working directory when the file is there, else from the
// executable's directory; the slot records the path that was read.
TEST_F(FrameCommandLineTest, RelativeNamesResolveOneWay) {
    const fs::path cwd = fs::current_path();
    Picture("here.png");
    // The working directory is changed to FDir, where here.png exists, so the relative name
    // resolves there.
    fs::current_path(FDir);
    Apply({"PromoScreen1=here.png"});
    EXPECT_EQ(SharedPadState.Status, 0);
    // The row stores the resolved absolute path, not the relative name that was passed.
    EXPECT_EQ(Row(0).location, (FDir / "here.png").string());

    char self[4096] = {};
    // Reading at most size - 1 bytes keeps the last zero of the buffer as the string's terminator.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The process id goes into the name so runs at the same time do not share the file beside the
    // executable.
    const fs::path besideExe =
        fs::path(self).parent_path() / ("qx_frames_exe_" + std::to_string(getpid()) + ".png");
    QuadrantPicture(20, 20).SaveToFile(besideExe.string());
    // Only the file name is passed. The working directory (FDir) has no such file, so the
    // executable's directory is used.
    Apply({"PromoScreen2=" + besideExe.filename().string()});
    fs::remove(besideExe);
    // The file is removed and the working directory restored before the checks, so later tests run
    // from the old directory.
    fs::current_path(cwd);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Row(1).location, besideExe.string());
}

TEST_F(FrameCommandLineTest, BitmapResourcesFillSlotsUnchanged) {
    if (!BitmapResourceExists("RESSORCE5_4X3"))
        GTEST_SKIP() << "the artwork is not linked";
    // The key's value is in lower case while the existence check uses upper case, so resource
    // names match regardless of case.
    Apply({"SignInfoBg=ressorce5_4x3"});
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_TRUE(Row(4).Enabled);
    // A bitmap resource fills the slot but records no file location.
    EXPECT_TRUE(Row(4).location.empty());
    EXPECT_EQ(FLirra->imgSign1->Picture().size(), QSize(640, 170));
}

// ---- the open, save and delete buttons

class FrameSlotTest : public FrameFixture {};

TEST_F(FrameSlotTest, AWidePictureIsFittedWithBlackBands) {
    auto &frame = PadlessLirra();
    const fs::path wide = FDir / "wide.png";
    {
        // A 2:1 white picture. Scaled by 640/1000 it becomes 640 x 320 in the 480-row slot,
        // leaving (480 − 320) / 2 = 80 black rows above and below.
        QImage image(1000, 500, QImage::Format_RGB32);
        image.fill(qRgb(255, 255, 255));
        TGfxImage picture;
        AssignPicture(picture, image);
        picture.SaveToFile(wide.string());
    }
    frame.FAnswers.push_back(wide.string());
    frame.OpenFile(frame.imgPromo1, 0);
    const QImage shown = frame.imgPromo1->Picture();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    for (int y : {0, 79, 400, 479})
        EXPECT_EQ(shown.pixel(320, y) & 0xFFFFFF, 0u) << y;
    for (int y : {80, 240, 399})
        EXPECT_EQ(shown.pixel(320, y) & 0xFFFFFF, 0xFFFFFFu) << y;
    // Rows 80 through 399 are white across the full width, from column 0 to column 639.
    EXPECT_EQ(shown.pixel(0, 80) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(639, 399) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(FormPicInfo->FFileInfo[0].Enabled);
    EXPECT_EQ(FormPicInfo->FFileInfo[0].location, wide.string());

    const fs::path saved = FDir / "saved.bmp";
    frame.FAnswers.push_back(saved.string());
    // Saving writes the fitted 640 x 480 picture, not the original 1000 x 500.
    frame.SaveFile(frame.imgPromo1, 0);
    const TGfxImage back(saved.string());
    EXPECT_EQ(back.Width(), 640);
    EXPECT_EQ(back.Height(), 480);
}

// A failed load shows an error and changes nothing of the slot, its location included.
TEST_F(FrameSlotTest, AFailedOpenLeavesTheSlotAsItWas) {
    auto &frame = PadlessLirra();
    const fs::path good = Picture("good.png");
    frame.FAnswers.push_back(good.string());
    frame.OpenFile(frame.imgPromo2, 1);
    // The picture shown after the good load, compared after each failed attempt.
    const QImage before = frame.imgPromo2->Picture();
    WriteBytes(FDir / "bad.jpg", "\xff\xd8\xff garbage");
    WriteBytes(FDir / "empty.qxi", "");
    Picture("logo.png");
    fs::rename(FDir / "logo.png", FDir / "logo.gif");
    fs::create_directories(FDir / "x.png");
    // Five failures: a corrupt JPEG, an empty .qxi, a PNG renamed to .gif, a directory, and a file
    // that does not exist.
    for (const std::string name : {"bad.jpg", "empty.qxi", "logo.gif", "x.png", "missing.bmp"}) {
        SCOPED_TRACE(name);
        // Clearing errors and the log each round means the count of 1 belongs to this name alone.
        frame.FErrors.clear();
        FLog.clear();
        frame.FAnswers.push_back((FDir / name).string());
        frame.OpenFile(frame.imgPromo2, 1);
        EXPECT_EQ(frame.FErrors.size(), 1u);
        EXPECT_TRUE(LoggedPart("OpenFile:: Exception message = "));
        EXPECT_EQ(FormPicInfo->FFileInfo[1].location, good.string());
        EXPECT_TRUE(FormPicInfo->FFileInfo[1].Enabled);
        EXPECT_EQ(frame.imgPromo2->Picture(), before);
    }
    // Failures at the open button never touch the shared status.
    EXPECT_EQ(SharedPadState.Status, 0);
}

TEST_F(FrameSlotTest, SaveAndDeleteFollowTheSlotState) {
    auto &frame = PadlessLirra();
    // Nothing to save: no dialog at all.
    frame.SaveFile(frame.imgPromo3, 2);
    EXPECT_EQ(frame.FDialogs, 0);
    frame.FAnswers.push_back(Picture("p.png").string());
    frame.OpenFile(frame.imgPromo3, 2);
    // Cancelled: nothing written.
    frame.SaveFile(frame.imgPromo3, 2);
    EXPECT_EQ(frame.FDialogs, 2);
    // A file that cannot be written: an error box, no crash.
    frame.FAnswers.push_back((FDir / "no" / "such" / "dir.bmp").string());
    frame.SaveFile(frame.imgPromo3, 2);
    EXPECT_EQ(frame.FErrors.size(), 1u);
    // Deleting clears the enabled flag, the location and the preview together.
    frame.DeleteFile(frame.imgPromo3, 2);
    EXPECT_FALSE(FormPicInfo->FFileInfo[2].Enabled);
    EXPECT_TRUE(FormPicInfo->FFileInfo[2].location.empty());
    EXPECT_TRUE(frame.imgPromo3->Picture().isNull());
}

// Press and release through the mouse: released inside (edges included) the button acts after its
// pause, released outside it only gets its place back.
TEST_F(FrameSlotTest, ReleaseInsideActsOutsideOnlyRestores) {
    auto &frame = PadlessLirra();
    frame.show();
    TImage *open = frame.imgOpenFile1;
    const QPoint home = open->pos();
    const auto press = [&](QPoint at, QPoint releaseAt) {
        QMouseEvent down(QEvent::MouseButtonPress, at, open->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(open, &down);
        // Pressing moves the button by 3 pixels right and down. Releasing always puts it back,
        // whether or not it acts.
        EXPECT_EQ(open->pos(), home + QPoint(3, 3));
        QMouseEvent up(QEvent::MouseButtonRelease, releaseAt, open->mapToGlobal(releaseAt), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(open, &up);
        EXPECT_EQ(open->pos(), home);
    };
    // Releasing at (40, 5) lies outside the button, so no dialog opens.
    press({5, 5}, {40, 5});
    EXPECT_EQ(frame.FDialogs, 0);
    // A release at (32, 32) still counts as inside and opens the dialog. A release at (−1, 10) is
    // just outside the left edge.
    press({5, 5}, {32, 32});
    EXPECT_EQ(frame.FDialogs, 1);
    press({5, 5}, {-1, 10});
    EXPECT_EQ(frame.FDialogs, 1);
    // Another mouse button neither presses nor releases the button.
    const auto send = [&](QEvent::Type type, Qt::MouseButton button) {
        // The buttons held carry the button only on a press. On a release no button is held any
        // more.
        QMouseEvent event(type, QPointF(5, 5), open->mapToGlobal(QPointF(5, 5)), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(open, &event);
    };
    // A right press does not move the button.
    send(QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(open->pos(), home);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    // A right release after a left press neither acts nor restores the button, which stays moved
    // until the left button is released.
    send(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(open->pos(), home + QPoint(3, 3));
    EXPECT_EQ(frame.FDialogs, 1);
    send(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(open->pos(), home);
    EXPECT_EQ(frame.FDialogs, 2);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(ActionRunning());
}

// During a button's pause every image is disabled and clicks are ignored; afterwards each image
// has its own state back (the 16:9 frame's sign-input save button stays disabled).
TEST_F(FrameSlotTest, ClicksDuringAButtonsPauseAreIgnored) {
    FZelto = std::make_unique<TTestFrame<TFrameZelto>>();
    // The Zelto frame is given the Zelto slot table before it is built.
    FormPicInfo->FFileInfo = PicInfoSlotTable(ptZeltoPad, false);
    auto &frame = *FZelto;
    frame.show();
    bool checked = false;
    // FHook runs while the pause pumps events. The checked flag makes only the first call run the
    // checks and the extra click.
    FPump.FHook = [&](int) {
        if (checked)
            return;
        checked = true;
        EXPECT_TRUE(ActionRunning());
        EXPECT_FALSE(frame.imgOpenFile2->isEnabled());
        EXPECT_FALSE(frame.imgPromo1->isEnabled());
        // Another button's click in the pause does nothing.
        frame.ImageMouseDown(*frame.imgOpenFile2, {1, 1});
        frame.ImageMouseUp(*frame.imgOpenFile2, {1, 1});
    };
    frame.ImageMouseDown(*frame.imgOpenFile1, {1, 1});
    frame.ImageMouseUp(*frame.imgOpenFile1, {1, 1});
    FPump.FHook = nullptr;
    EXPECT_TRUE(checked);
    EXPECT_EQ(frame.FDialogs, 1);
    EXPECT_TRUE(frame.imgOpenFile2->isEnabled());
    // Once the pause ends, the Zelto frame's sign-input save button goes back to disabled rather
    // than enabled.
    EXPECT_FALSE(frame.imgSaveFile5->isEnabled());
}

TEST_F(FrameSlotTest, FrameClassPerFamilyAndLayout) {
    // The registry rows come from the Lirra table for every family in the loop.
    FormPicInfo->FFileInfo = PicInfoSlotTable(ptLirraPad, false);
    QWidget owner;
    for (const auto &[type, lirra, zelto] :
         std::vector<std::tuple<TPadType, bool, bool>>{{ptLirraPad, true, false},
                                                       {ptWennaPad, false, true},
                                                       {ptZeltoPad, false, true},
                                                       {ptDovanPad, false, false},
                                                       {ptUnknown, false, false}}) {
        // Wenna and Zelto pads both get the Zelto frame class. Dovan and unknown pads get no
        // frame, so the later checks are skipped for them.
        TFrameBase *frame = CreatePadFrame(type, &owner);
        EXPECT_EQ(dynamic_cast<TFrameLirraPad *>(frame) != nullptr, lirra);
        EXPECT_EQ(dynamic_cast<TFrameZelto *>(frame) != nullptr, zelto);
        if (frame == nullptr)
            continue;
        EXPECT_EQ(frame->parent(), &owner);
        EXPECT_EQ(frame->size(), QSize(775, 540));
        EXPECT_EQ(frame->tsPageControl->currentWidget(), frame->tsRessource);
        EXPECT_EQ(frame->imgOpenFile3->Tag(), TagOpen);
        EXPECT_EQ(frame->imgSaveFile6->Tag(), TagSave);
        EXPECT_EQ(frame->imgDelete4->Tag(), TagDelete);
        EXPECT_EQ(frame->imgSaveFile5->Hint(), "SignInput");
        EXPECT_EQ(frame->imgOpenFile6->Hint(), "SignInfoBg");
        // The sign-input save button starts enabled only on the Lirra frame.
        EXPECT_EQ(frame->imgSaveFile5->isEnabled(), lirra);
        if (lirra) {
            EXPECT_EQ(frame->imgPromo3->geometry(), QRect(83, 270, 275, 207));
            EXPECT_EQ(frame->imgScreen4->geometry(), QRect(453, 256, 306, 246));
            EXPECT_EQ(frame->imgSign1->geometry(), QRect(83, 150, 275, 74));
            EXPECT_EQ(frame->imgLeiste6->geometry(), QRect(9, 3, 60, 246));
        } else {
            EXPECT_EQ(frame->imgPromo4->geometry(), QRect(453, 293, 276, 156));
            EXPECT_EQ(frame->imgScreen6->geometry(), QRect(439, 29, 306, 188));
            EXPECT_EQ(frame->imgDelete2->geometry(), QRect(402, 112, 32, 32));
        }
        // Disabling every control leaves the page control enabled. Re-enabling turns on the
        // sign-input save button even in the Zelto frame.
        frame->SetAllControlls(false);
        EXPECT_FALSE(frame->imgScreen1->isEnabled());
        EXPECT_TRUE(frame->tsPageControl->isEnabled());
        frame->SetAllControlls(true);
        EXPECT_TRUE(frame->imgSaveFile5->isEnabled());
        // Deleting the frame also removes it from owner's children, so owner does not destroy it a
        // second time.
        delete frame;
    }
}

TEST_F(FrameSlotTest, TabsAreDrawnFromTheirBitmapsWithoutCaptions) {
    auto &frame = PadlessLirra();
    frame.show();
    // The page control is grabbed before the resource is checked, so the grab happens even when
    // the test is then skipped.
    const QImage shot = frame.tsPageControl->grab().toImage();
    EXPECT_TRUE(frame.tsPageControl->tabText(0).isEmpty());
    EXPECT_TRUE(frame.tsPageControl->tabText(1).isEmpty());
    const QImage promo = LoadBitmapResource("Tab_Promo");
    if (promo.isNull())
        GTEST_SKIP() << "the artwork is not linked";
    const QRect tab = frame.tsPageControl->tabBar()->tabRect(0);
    EXPECT_EQ(tab.size(), QSize(80, 30));
    // The tab rectangle is in the tab bar's coordinates, so it is mapped into the page control's
    // coordinates before cropping the grab.
    const QPoint at = frame.tsPageControl->tabBar()->mapTo(frame.tsPageControl, tab.topLeft());
    // Both images are converted to RGB32 so that only their pixels are compared, not their
    // formats.
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32).copy(QRect(at, QSize(80, 30))),
              promo.convertToFormat(QImage::Format_RGB32));
}

} // namespace
