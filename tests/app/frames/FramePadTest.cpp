// The frames against an emulated pad: one slot up and down, the whole-pad upload and download, and
// how they behave when the pad refuses a step.
#include "FrameTestSupport.h"

#include "platform/BitmapResources.h"

namespace {

const std::vector<std::string> PromoFiles = {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img",
                                             "PromoScreen4.img"};

class FramePadTest : public FrameFixture {
protected:
    // A pad holding PromoScreen1-4 (each a different picture) and a sign-input screen.
    void FillPad() {
        for (std::size_t i = 0; i < PromoFiles.size(); ++i)
            Pad().PutFile(PromoFiles[i], PadPicture(20 + static_cast<int>(i), 10));
        Pad().PutFile("SignInput.qxi", PadPicture(30, 10));
    }
    // Opens a picture into a slot as the operator does.
    void Open(TTestFrame<TFrameLirraPad> &frame, int fid, const fs::path &path) {
        frame.FAnswers.push_back(path.string());
        frame.OpenFile(frame.SlotPreview(fid), fid);
        ASSERT_TRUE(FormPicInfo->FFileInfo[static_cast<std::size_t>(fid)].Enabled);
    }
    // What the upload of a preview writes to the pad.
    static TBytes Encoded(const TImage *preview) {
        TGfxImage picture;
        AssignPicture(picture, preview->Picture());
        const std::string bytes = picture.RLECompress(1, iType565)->str();
        return TBytes(bytes.begin(), bytes.end());
    }
    // The interactive frame with the promo slots and sign slots cleared, then the given promo slots
    // opened from pictures.
    TTestFrame<TFrameLirraPad> &PromoSlots(std::initializer_list<int> filled) {
        auto &frame = BuildLirra();
        for (int fid = 0; fid < FrameSlotCount; ++fid)
            frame.DeleteFile(frame.SlotPreview(fid), fid);
        for (int fid : filled)
            Open(frame, fid, Picture("slot" + std::to_string(fid) + ".png", 40 + fid, 30));
        return frame;
    }
};

// One slot opened from a JPEG, saved as BMP, uploaded and read back: the pad holds exactly the
// slot's picture, and the downloaded slot shows it again.
TEST_F(FramePadTest, OneSlotUpAndDownUnchanged) {
    auto &frame = LirraOnPad();
    const fs::path jpeg = FDir / "photo.jpg";
    QuadrantPicture(800, 600).SaveToFile(jpeg.string());
    Open(frame, 0, jpeg);
    const fs::path bmp = FDir / "slot.bmp";
    frame.FAnswers.push_back(bmp.string());
    frame.SaveFile(frame.imgPromo1, 0);
    const TGfxImage saved(bmp.string());
    ASSERT_EQ(saved.Width(), 640);
    ASSERT_EQ(CmdPadChangeMode(7, 0, true), 0);
    FLabel.FTexts.clear();
    frame.UploadImage(nullptr, frame.imgPromo1, 0, true);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_TRUE(Logged("[Info]:UploadImage:: => 1/6"));
    EXPECT_EQ(FLabel.FTexts, std::vector<std::string>{"1/6"});
    const std::string expected = saved.RLECompress(1, iType565)->str();
    EXPECT_EQ(Pad().FileBytes("PromoScreen1.img"), TBytes(expected.begin(), expected.end()));

    const QImage uploaded = frame.imgPromo1->Picture();
    frame.DeleteFile(frame.imgPromo1, 0);
    frame.DownLoadImage(frame.imgPromo1, 0);
    EXPECT_TRUE(Logged("[Info]:DownLoadImage:: ===>> 1/6"));
    EXPECT_EQ(FLabel.FTexts.back(), "1/6");
    EXPECT_TRUE(FormPicInfo->FFileInfo[0].Enabled);
    ASSERT_EQ(frame.imgPromo1->Picture().size(), QSize(640, 480));
    // The pad keeps 5-6-5 colours: what comes back encodes to the very same pad file.
    EXPECT_EQ(Encoded(frame.imgPromo1), Pad().FileBytes("PromoScreen1.img"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FramePadTest, UpdateModeRenumbersAndDeletesStaleFiles) {
    StartPad();
    FillPad();
    auto &frame = PromoSlots({0, 2});
    const TBytes first = Encoded(frame.imgPromo1), third = Encoded(frame.imgPromo3);
    FLog.clear();
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Pad().FileBytes("PromoScreen1.img"), first);
    EXPECT_EQ(Pad().FileBytes("PromoScreen2.img"), third);
    EXPECT_FALSE(OnPad("PromoScreen3.img"));
    EXPECT_FALSE(OnPad("PromoScreen4.img"));
    EXPECT_EQ(Pad().FileBytes("SignInput.qxi"), PadPicture(30, 10));
    EXPECT_EQ(Deleted(), (std::vector<std::string>{"PromoScreen3.img", "PromoScreen4.img"}));
    EXPECT_EQ(OpenedForWrite(), (std::vector<std::string>{"PromoScreen1.img", "PromoScreen2.img"}));
    EXPECT_EQ(ModesSent().back(), 1);
    EXPECT_TRUE(FResets.empty());
    const std::string hyphens(38, '-');
    ASSERT_GE(FLog.size(), 3u);
    EXPECT_EQ(FLog[0], "[Info]:" + hyphens);
    EXPECT_EQ(FLog[1], "[Info]:Start to Upload Resources...");
    EXPECT_EQ(FLog[2], "[Info]:" + hyphens);
    EXPECT_EQ(FLabel.FTexts.back(), "6/6");
    EXPECT_TRUE(frame.imgPromo1->isEnabled());
    EXPECT_FALSE(ActionRunning());
}

TEST_F(FramePadTest, ReplaceModeKeepsNamesAndDeletesNothing) {
    StartPad();
    FillPad();
    Arguments({"-replace"});
    auto &frame = PromoSlots({0, 2});
    const TBytes third = Encoded(frame.imgPromo3);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Pad().FileBytes("PromoScreen3.img"), third);
    EXPECT_EQ(Pad().FileBytes("PromoScreen2.img"), PadPicture(21, 10));
    EXPECT_EQ(Pad().FileBytes("PromoScreen4.img"), PadPicture(23, 10));
    EXPECT_TRUE(Deleted().empty());
    // No listing is needed in replace mode.
    EXPECT_TRUE(Pad().CommandsOf(HID_CMD_FILE_LIST).empty());
}

// A written sign screen asks for the reset and the new search (silent in a batch run), then the
// brightness; NeedToReset starts every upload cleared.
TEST_F(FramePadTest, SignScreensResetThePadOnce) {
    StartPad();
    Arguments({"SignInfoBg=" + Picture("sign.png").string(), "vBrightness=40"});
    auto &frame = BuildLirra();
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(FResets, std::vector<bool>{true});
    EXPECT_TRUE(OnPad("SignInput.qxi"));
    EXPECT_EQ(Pad().CommandsOf(HID_CMD_SET_BRIGHTNESS).size(), 1u);

    // The next upload writes no sign screen: no reset.
    frame.DeleteFile(frame.imgSign1, 4);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(FResets.size(), 1u);
    EXPECT_FALSE(FormPicInfo->NeedToReset());
}

TEST_F(FramePadTest, PadLostAfterTheResetSkipsTheBrightness) {
    StartPad();
    Arguments({"SignInfoFg=" + Picture("sign.png").string(), "vBrightness=40"});
    auto &frame = BuildLirra();
    FStatusAfterReset = 1;
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_TRUE(Pad().CommandsOf(HID_CMD_SET_BRIGHTNESS).empty());
}

TEST_F(FramePadTest, AnUploadAfterAFailedUploadDoesNothing) {
    StartPad();
    auto &frame = PromoSlots({0});
    Pad().Refuse(HID_CMD_FILE_OPEN, 1, 30, 2);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 5);
    Pad().ClearEvents();
    FLog.clear();
    frame.UploadFilesClick(nullptr);
    EXPECT_TRUE(FLog.empty());
    EXPECT_TRUE(Pad().Events().empty());
    EXPECT_EQ(SharedPadState.Status, 5);
}

// A refused mode 7 with work due is a failure: no slot, mode 1 still sent, no reset, no brightness.
TEST_F(FramePadTest, RefusedFileModeWithWorkDue) {
    StartPad();
    Arguments({"SignInfoBg=" + Picture("sign.png").string(), "vBrightness=40"});
    auto &frame = BuildLirra();
    Pad().Refuse(HID_CMD_SET_PAD_MODE, 1, 41);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_TRUE(OpenedForWrite().empty());
    EXPECT_EQ(ModesSent(), (std::vector<int>{7, 1}));
    EXPECT_TRUE(FResets.empty());
    EXPECT_TRUE(Pad().CommandsOf(HID_CMD_SET_BRIGHTNESS).empty());
    EXPECT_TRUE(frame.imgSign1->isEnabled());
}

// Nothing to write or delete: a refused mode 7 is no failure, and the brightness is still set.
TEST_F(FramePadTest, RefusedFileModeWithoutWork) {
    StartPad();
    Arguments({"vBrightness=40"});
    auto &frame = BuildLirra();
    Pad().Refuse(HID_CMD_SET_PAD_MODE, 1, 41);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Pad().CommandsOf(HID_CMD_SET_BRIGHTNESS).size(), 1u);
}

TEST_F(FramePadTest, RefusedReturnToMode1) {
    StartPad();
    auto &frame = PromoSlots({0});
    Pad().Refuse(HID_CMD_SET_PAD_MODE, 2, 41);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_TRUE(OnPad("PromoScreen1.img"));

    // With a sign screen written the reset follows, which brings the pad back in mode 1.
    SharedPadState.Status = 0;
    Open(frame, 4, Picture("sign.png"));
    Pad().ClearEvents();
    Pad().Refuse(HID_CMD_SET_PAD_MODE, 2, 41);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(FResets.size(), 1u);
}

// Update mode lists the pad again at every upload: a file written after the frame was built is
// deleted when its slot is emptied; a failed listing writes nothing.
TEST_F(FramePadTest, UpdateModeListsAgainAtEveryUpload) {
    StartPad();
    auto &frame = PromoSlots({0, 1});
    frame.UploadFilesClick(nullptr);
    ASSERT_TRUE(OnPad("PromoScreen2.img"));
    frame.DeleteFile(frame.imgPromo2, 1);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_FALSE(OnPad("PromoScreen2.img"));

    Pad().ClearEvents();
    Pad().Refuse(HID_CMD_FILE_LIST, 1, 4);
    Open(frame, 1, Picture("again.png"));
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_TRUE(OpenedForWrite().empty());
    EXPECT_TRUE(Deleted().empty());
    EXPECT_EQ(ModesSent().back(), 1);
}

// The pad file may carry another extension than the slot's name: the listed name is deleted.
TEST_F(FramePadTest, DeletesTheNameAsListed) {
    StartPad();
    Pad().PutFile("PromoScreen2.qxi", PadPicture(8, 8));
    auto &frame = PromoSlots({0});
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Deleted(), std::vector<std::string>{"PromoScreen2.qxi"});
    EXPECT_FALSE(OnPad("PromoScreen2.qxi"));
}

// A refused delete fails the upload, and that slot is not written over the file left behind. The
// stale files go before any slot is written, so no slot is written at all.
TEST_F(FramePadTest, RefusedDeleteStopsTheSlot) {
    StartPad();
    FillPad();
    auto &frame = PromoSlots({0, 2});
    Pad().Refuse(HID_CMD_FILE_DELETE, 1, 33);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_EQ(OpenedForWrite(), std::vector<std::string>{});
    EXPECT_EQ(Pad().FileBytes("PromoScreen3.img"), PadPicture(22, 10));
    EXPECT_TRUE(LoggedPart("skipped PromoScreen1, PromoScreen3"));
}

// A fault at the third slot: the pad keeps what was done, one line says what, exit status 5; the
// same batch run again ends with the intended set.
TEST_F(FramePadTest, PartlyFailedBatchConvergesOnRerun) {
    StartPad();
    FillPad();
    const std::vector<std::string> args = {"-update", "PromoScreen1=" + Picture("a.png").string(),
                                           "PromoScreen3=" + Picture("c.png").string(),
                                           "SignInfoBg=" + Picture("s.png").string()};
    Arguments(args);
    auto &frame = BuildLirra();
    // The second file cannot be opened, on either try.
    Pad().Refuse(HID_CMD_FILE_OPEN, 2, 30, 2);
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_TRUE(FResets.empty());
    EXPECT_TRUE(LoggedPart(
        "written PromoScreen1.img; deleted PromoScreen3.img, PromoScreen4.img; skipped PromoScreen3, "
        "SignInput"));

    SharedPadState.Status = 0;
    Arguments(args);
    auto &again = BuildLirra();
    again.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Pad().FileBytes("PromoScreen1.img"), Encoded(again.imgPromo1));
    EXPECT_EQ(Pad().FileBytes("PromoScreen2.img"), Encoded(again.imgPromo3));
    EXPECT_FALSE(OnPad("PromoScreen3.img"));
    EXPECT_FALSE(OnPad("PromoScreen4.img"));
    EXPECT_EQ(Pad().FileBytes("SignInput.qxi"), Encoded(again.imgSign1));
    EXPECT_EQ(FResets.size(), 1u);
}

// A close request during the first file: that file completes, no other starts, mode 1 is sent.
TEST_F(FramePadTest, CloseRequestFinishesTheCurrentFile) {
    StartPad();
    auto &frame = PromoSlots({0, 1});
    bool requested = false;
    FPump.FHook = [&](int) {
        if (!requested && !OpenedForWrite().empty()) {
            requested = true;
            TerminateApplication();
        }
    };
    frame.UploadFilesClick(nullptr);
    FPump.FHook = nullptr;
    ASSERT_TRUE(requested);
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_EQ(OpenedForWrite(), std::vector<std::string>{"PromoScreen1.img"});
    EXPECT_EQ(Pad().FileBytes("PromoScreen1.img"), Encoded(frame.imgPromo1));
    EXPECT_EQ(ModesSent().back(), 1);
    EXPECT_TRUE(Pad().EachConfirmed(HID_CMD_SET_PAD_MODE));

    // Nothing starts after it.
    Pad().ClearEvents();
    frame.UploadFilesClick(nullptr);
    frame.DownLoadFilesClick(nullptr);
    EXPECT_TRUE(Pad().Events().empty());
    EXPECT_EQ(SharedPadState.Status, 4);
}

TEST_F(FramePadTest, DownloadFillsTheSlotsFromThePad) {
    StartPad();
    FillPad();
    auto &frame = PromoSlots({});
    SharedPadState.Status = 5;
    FLog.clear();
    frame.DownLoadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(FLog[1], "[Info]:Start to download Resources...");
    // Each pad file holds a picture smaller than its slot: shown fitted, and the log says so.
    for (int fid = 0; fid < 4; ++fid) {
        EXPECT_TRUE(FormPicInfo->FFileInfo[static_cast<std::size_t>(fid)].Enabled) << fid;
        EXPECT_EQ(frame.SlotPreview(fid)->Picture().size(), QSize(640, 480));
        EXPECT_TRUE(
            Logged("[Info]:DownLoadImage:: PromoScreen" + std::to_string(fid + 1) +
                   ".img holds a picture of " + std::to_string(20 + fid) +
                   " x 10 pixels, the slot has 640 x 480: it is shown fitted, and an upload writes it "
                   "fitted"))
            << fid;
    }
    EXPECT_TRUE(FormPicInfo->FFileInfo[4].Enabled);
    // Not on the pad: no picture, and nothing held.
    EXPECT_FALSE(FormPicInfo->FFileInfo[5].Enabled);
    EXPECT_FALSE(FormPicInfo->RowHeld(5));
    EXPECT_FALSE(LoggedPart("cannot be read"));
    EXPECT_EQ(ModesSent().back(), 1);
    EXPECT_TRUE(frame.imgSign2->isEnabled());
}

TEST_F(FramePadTest, DownloadOfAnEmptyPadLeavesEverySlotEmpty) {
    StartPad();
    auto &frame = BuildLirra();
    Pad().ClearEvents();
    frame.DownLoadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        EXPECT_FALSE(FormPicInfo->FFileInfo[static_cast<std::size_t>(fid)].Enabled);
        EXPECT_TRUE(frame.SlotPreview(fid)->Picture().isNull());
    }
    // Empty slots are an ordinary state: the pad is not asked for files it does not list, and no
    // error line is written.
    EXPECT_TRUE(Pad().CommandsOf(HID_CMD_FILE_OPEN).empty());
    EXPECT_FALSE(LoggedPart("[ERROR]"));
}

// A listed pad file that cannot be decoded is an error, and no update-mode upload deletes it or
// writes another picture over it until it is downloaded.
TEST_F(FramePadTest, AnUnreadablePadFileIsKept) {
    StartPad();
    FillPad();
    // A header claiming 65535 x 65535 pixels.
    const TBytes garbage = {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0x00};
    Pad().FModel.Files().Remove("PromoScreen2.img");
    Pad().PutFile("PromoScreen2.img", garbage);
    auto &frame = PromoSlots({});
    frame.DownLoadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_TRUE(LoggedPart("DownLoadImage:: PromoScreen2.img cannot be decoded"));
    EXPECT_FALSE(FormPicInfo->FFileInfo[1].Enabled);
    EXPECT_TRUE(FormPicInfo->RowHeld(1));

    // Slots 1 and 3 emptied, slot 4 filled: slot 1's old file is deleted, the held file is kept.
    frame.DeleteFile(frame.imgPromo1, 0);
    frame.DeleteFile(frame.imgPromo3, 2);
    Pad().ClearEvents();
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(Pad().FileBytes("PromoScreen2.img"), garbage);
    const auto deleted = Deleted();
    EXPECT_EQ(std::count(deleted.begin(), deleted.end(), "PromoScreen2.img"), 0);
    const auto written = OpenedForWrite();
    EXPECT_EQ(std::count(written.begin(), written.end(), "PromoScreen2.img"), 0);
}

// A pad file's header alone says how large its picture is. What the download makes of a pad file
// in the 640 x 480 slot PromoScreen1: a file claiming more than four times the slot's pixels is not
// decoded, and a file that yields no picture (none at all, or one that keeps nothing once fitted) is
// a failed download. Either holds the slot, and the next upload neither deletes the file nor
// renumbers another picture over it.
TBytes PadHeaderOnly(int w, int h) {
    return {0x01,
            0x00,
            static_cast<std::uint8_t>(w & 0xFF),
            static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h & 0xFF),
            static_cast<std::uint8_t>(h >> 8),
            0x10,
            0x00};
}

TEST_F(FramePadTest, APadFileThatGivesNoSlotPictureHoldsItsSlot) {
    const struct {
        const char *Case;
        TBytes File;
        bool Shown;
        const char *Line; // the error line of a held slot, after the file's name
    } cases[] = {
        {"the slot's size", PadPicture(640, 480), true, nullptr},
        {"four times the slot's pixels", PadHeaderOnly(1280, 960), true, nullptr},
        {"more than four times", PadHeaderOnly(1281, 960), false,
         "cannot be decoded (its header claims 1281 x 960 pixels, more than four times the slot's 640 x 480; "
         "not decoded)"},
        {"16384 x 16384 in 8 bytes", PadHeaderOnly(16384, 16384), false,
         "cannot be decoded (its header claims 16384 x 16384 pixels, more than four times the slot's 640 x "
         "480; not decoded)"},
        {"no pixels", PadHeaderOnly(0, 480), false, "cannot be decoded (the slot's picture cannot be made)"},
        {"nothing left after fitting", PadPicture(3000, 2), false,
         "cannot be decoded (a picture of 3000 x 2 pixels fitted into 640 x 480 keeps none of its pixels)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        StartPad();
        FillPad();
        Pad().FModel.Files().Remove("PromoScreen1.img");
        Pad().PutFile("PromoScreen1.img", c.File);
        auto &frame = PromoSlots({});
        FLog.clear();
        frame.DownLoadFilesClick(nullptr);
        EXPECT_EQ(SharedPadState.Status, 0);
        EXPECT_EQ(FormPicInfo->FFileInfo[0].Enabled, c.Shown);
        EXPECT_EQ(FormPicInfo->RowHeld(0), !c.Shown);
        if (c.Shown) {
            EXPECT_EQ(frame.imgPromo1->Picture().size(), QSize(640, 480));
            EXPECT_FALSE(LoggedPart("[ERROR]"));
            continue;
        }
        EXPECT_TRUE(LoggedPart("[ERROR]:DownLoadImage:: PromoScreen1.img " + std::string(c.Line) +
                               "; no upload deletes or replaces it until it is downloaded"))
            << c.Line;
        EXPECT_TRUE(FormPicInfo->FFileInfo[1].Enabled) << "the other slots are read as usual";

        // Update mode, slot 2 emptied: PromoScreen2's picture would take number 1 without the hold.
        frame.DeleteFile(frame.imgPromo2, 1);
        Pad().ClearEvents();
        frame.UploadFilesClick(nullptr);
        EXPECT_EQ(SharedPadState.Status, 0);
        EXPECT_EQ(Pad().FileBytes("PromoScreen1.img"), c.File);
        const auto written = OpenedForWrite();
        EXPECT_EQ(std::count(written.begin(), written.end(), "PromoScreen1.img"), 0);
    }
}

// A download after the pad left says so once and leaves every slot as it was; the search comes next.
TEST_F(FramePadTest, ADownloadAfterThePadLeftSaysThatThePadIsGone) {
    StartPad();
    FillPad();
    auto &frame = PromoSlots({0});
    const QImage before = frame.imgPromo1->Picture();
    FTestbed.Unplug(FStarted.front());
    ASSERT_TRUE(WaitFor([] { return HidEndPoints->empty(); }));
    FLog.clear();
    frame.DownLoadFilesClick(nullptr);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "[ERROR]:DownLoadFilesClick:: the pad is gone; nothing is read; search for the pad "
                  "again"}));
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_EQ(frame.imgPromo1->Picture(), before);
    EXPECT_TRUE(FormPicInfo->FFileInfo[0].Enabled);
    EXPECT_FALSE(FormPicInfo->RowHeld(1));
}

// A listed file whose read fails is kept too; once a download reads it, the hold goes.
TEST_F(FramePadTest, AFailedReadHoldsTheSlotUntilADownloadSucceeds) {
    StartPad();
    FillPad();
    auto &frame = PromoSlots({});
    Pad().Refuse(HID_CMD_FILE_READ, 1, 4);
    frame.DownLoadFilesClick(nullptr);
    EXPECT_TRUE(LoggedPart("DownLoadImage:: PromoScreen1.img is on the pad but cannot be read"));
    EXPECT_TRUE(FormPicInfo->RowHeld(0));
    EXPECT_FALSE(FormPicInfo->FFileInfo[0].Enabled);
    EXPECT_EQ(SharedPadState.Status, 0);
    frame.DownLoadFilesClick(nullptr);
    EXPECT_FALSE(FormPicInfo->RowHeld(0));
    EXPECT_TRUE(FormPicInfo->FFileInfo[0].Enabled);
}

// A failure inside a whole-pad action: the two exception lines, status 5, mode 1, the controls back.
TEST_F(FramePadTest, AFailureInsideAWholePadActionIsCaught) {
    StartPad();
    auto &frame = PromoSlots({0});
    FLabel.FThrow = true;
    frame.UploadFilesClick(nullptr);
    EXPECT_TRUE(Logged("[ERROR]:UploadFilesClick:: Exception class name = std::runtime_error"));
    EXPECT_TRUE(Logged("[ERROR]:UploadFilesClick:: Exception message = label gone"));
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_EQ(ModesSent().back(), 1);
    EXPECT_TRUE(frame.imgPromo1->isEnabled());
    EXPECT_FALSE(ActionRunning());

    Pad().ClearEvents();
    frame.DownLoadFilesClick(nullptr);
    EXPECT_TRUE(Logged("[ERROR]:DownLoadFilesClick:: Exception message = label gone"));
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_EQ(ModesSent().back(), 1);
    EXPECT_TRUE(frame.imgPromo1->isEnabled());
    FLabel.FThrow = false;
}

} // namespace

namespace {

class FrameDefaultsTest : public FrameFixture {};

// Interactively the sign slots show the family's default pictures and the promo slots start empty;
// a batch run keeps only what its command line loaded.
TEST_F(FrameDefaultsTest, DefaultPicturesOnlyInTheInteractiveRun) {
    StartPad();
    auto &lirra = BuildLirra();
    for (int fid = 0; fid < 4; ++fid)
        EXPECT_FALSE(FormPicInfo->FFileInfo[static_cast<std::size_t>(fid)].Enabled) << fid;
    EXPECT_TRUE(FormPicInfo->FFileInfo[4].Enabled);
    EXPECT_TRUE(FormPicInfo->FFileInfo[5].Enabled);
    EXPECT_EQ(lirra.imgSign1->Picture().size(), QSize(640, 170));
    EXPECT_EQ(lirra.imgSign2->Picture().size(), QSize(640, 310));

    // The 16:9 family's sign-input picture (640 x 310) on this 4:3 pad is fitted to its slot.
    FZelto = std::make_unique<TTestFrame<TFrameZelto>>();
    FZelto->Initialize();
    EXPECT_TRUE(FormPicInfo->FFileInfo[4].Enabled);
    EXPECT_EQ(FZelto->imgSign1->Picture().size(), QSize(640, 170));

    Arguments({"-replace"});
    auto &batch = BuildLirra();
    EXPECT_FALSE(FormPicInfo->FFileInfo[4].Enabled);
    EXPECT_TRUE(batch.imgSign1->Picture().isNull());
}

// Every default picture fits its slot on every 16:9 pad: RESSORCE5_16X9 (640 x 310) goes into the
// 480 x 272 sign input, RESSORCE6_16X9 into older firmware's 480 x 272 g8SignInfoBg.img; an upload
// writes what the slots show.
TEST_F(FrameDefaultsTest, DefaultPicturesAreFittedToTheSlotsOf16x9Pads) {
    if (!BitmapResourceExists("RESSORCE5_16X9"))
        GTEST_SKIP() << "the artwork is not linked";
    const struct {
        const char *Case;
        std::array<std::uint32_t, 4> Firmware;
        QSize SignInfo;
        const char *SignInfoFile;
    } cases[] = {{"newer firmware", {5, 0, 0, 1500}, {640, 310}, "SignInfoBg.qxi"},
                 {"older firmware", {4, 0, 0, 1000}, {480, 272}, "g8SignInfoBg.img"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TPadOptions options;
        options.Type = ptZeltoPad;
        options.Firmware = c.Firmware;
        StartPad(options);
        FZelto = std::make_unique<TTestFrame<TFrameZelto>>();
        FZelto->Initialize();
        EXPECT_EQ(FZelto->imgSign1->Picture().size(), QSize(480, 272));
        EXPECT_EQ(FZelto->imgSign2->Picture().size(), c.SignInfo);
        FZelto->UploadFilesClick(nullptr);
        EXPECT_EQ(SharedPadState.Status, 0);
        const std::string signInput = c.Firmware[0] == 5 ? "SignInput.qxi" : "SignInput.img";
        for (const auto &[file, size] : {std::pair<std::string, QSize>{signInput, QSize(480, 272)},
                                         std::pair<std::string, QSize>{c.SignInfoFile, c.SignInfo}}) {
            const std::optional<TBytes> bytes = FFaultPads.back()->FileBytes(file);
            ASSERT_TRUE(bytes) << file;
            const TGfxSize written = GfxPadImageHeaderSize(*bytes);
            EXPECT_EQ(QSize(written.Width, written.Height), size) << file;
        }
        FZelto.reset();
    }
}

// The frame build leaves the pad in mode 1 after listing its directory in mode 7.
TEST_F(FrameDefaultsTest, InitializeListsInFileModeAndReturnsToMode1) {
    StartPad();
    Pad().PutFile("PromoScreen1.img", PadPicture(4, 4));
    FLirra = std::make_unique<TTestFrame<TFrameLirraPad>>();
    FLirra->Initialize();
    EXPECT_EQ(ModesSent(), (std::vector<int>{7, 1}));
    EXPECT_EQ(Pad().CommandsOf(HID_CMD_FILE_LIST).size(), 1u);
    EXPECT_GE(FindPadFile("PromoScreen1.img", false), 0);
    EXPECT_EQ(FormPicInfo->FFileInfo.size(), 7u);
    EXPECT_EQ(Pad().FModel.Mode(), 1);
}

// Without a pad finder the pad cannot be found again after its reset: status 1, not success.
TEST_F(FrameDefaultsTest, NoFinderForTheSearchAfterTheReset) {
    StartPad();
    Arguments({"SignInfoBg=" + Picture("sign.png").string()});
    auto &frame = BuildLirra();
    PadCollector = nullptr;
    frame.UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_TRUE(OnPad("SignInput.qxi"));
}

} // namespace
