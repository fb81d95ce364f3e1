// The whole-pad transaction without any window, through the real HID path against padsim's pad model:
// what an upload writes, deletes and skips, the failures it reports as values, the download of a
// slot, and the single-file operations of the shell tool.
#include "../pad/PadFileTestSupport.h"

#include "core/PadTransaction.h"
#include "core/UploadWatch.h"
#include "discovery/HidPadExtender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace {

std::string Text(const TBytes &Bytes) {
    return std::string(Bytes.begin(), Bytes.end());
}
TBytes Bytes(const std::string &Text) {
    return TBytes(Text.begin(), Text.end());
}

class PadTransactionTest : public PadFileFixture {
protected:
    // A pad holding Files, its slot table built, update mode.
    TFaultPad &Begin(const std::vector<std::string> &Files, TPadOptions Options = {}) {
        TFaultPad &pad = StartPad(std::move(Options));
        for (std::size_t i = 0; i < Files.size(); ++i)
            pad.PutFile(Files[i], Pattern(100 + i, static_cast<unsigned>(i + 7)));
        FSlots.ResetOptions(true);
        FSlots.Initialize();
        pad.ClearEvents();
        FLog.clear();
        return pad;
    }

    // The picture of slot FID: bytes that name it.
    static std::string PictureOf(int FID) { return "picture of slot " + std::to_string(FID); }
    static TSlotPictures Pictures() {
        TSlotPictures pictures;
        for (int fid = 0; fid < FrameSlotCount; ++fid)
            pictures.at(static_cast<std::size_t>(fid)) = [fid] {
                // Positioned at its end, as the pad encoder leaves its stream.
                auto stream = std::make_unique<std::stringstream>(PictureOf(fid));
                stream->seekg(0, std::ios::end);
                return stream;
            };
        return pictures;
    }

    // Enables the slots and uploads the whole pad; the reset search records its calls.
    void Upload(const std::vector<int> &Enabled) {
        for (int fid : Enabled)
            FSlots.FFileInfo.at(static_cast<std::size_t>(fid)).Enabled = true;
        UploadPad(FSlots, FReport, Pictures(), &FResetSearch, true);
    }

    // Enables slot FID alone and uploads the whole pad with the picture from Encode for it.
    void UploadWith(int FID, const TSlotEncoder &Encode) {
        FSlots.FFileInfo.at(static_cast<std::size_t>(FID)).Enabled = true;
        TSlotPictures pictures = Pictures();
        pictures.at(static_cast<std::size_t>(FID)) = Encode;
        UploadPad(FSlots, FReport, pictures, &FResetSearch, true);
    }
    void UploadBytes(int FID, const TBytes &Picture) {
        UploadWith(FID, [&] { return std::make_unique<std::stringstream>(Text(Picture)); });
    }
    int CountErrors(const std::string &Text) const { return CountLog("[ERROR]:" + Text); }

    TPicSlots FSlots;
    TUploadReport FReport;
    std::vector<bool> FResetSearches;
    // The search after the reset does not find the pad again.
    bool FPadGoneAfterReset = false;
    // Records the reset searches instead of resetting the pad; a pad gone after its reset is not found.
    struct TRecordingCollector final : TPadCollector {
        explicit TRecordingCollector(PadTransactionTest &Test) : FTest(Test) {}
        void ResetAndSearch(bool bsilent) override {
            FTest.FResetSearches.push_back(bsilent);
            if (FTest.FPadGoneAfterReset)
                SharedPadState.Status = 1;
        }
        PadTransactionTest &FTest;
    } FResetSearch{*this};
};

using Names = std::vector<std::string>;

TEST_F(PadTransactionTest, UpdateModeRenumbersTheEnabledPromoSlotsAndDeletesTheStaleFiles) {
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"});
    Upload({1, 3});

    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_FALSE(FReport.Failure);
    EXPECT_EQ(FReport.Written, (Names{"PromoScreen1.img", "PromoScreen2.img"}));
    EXPECT_EQ(FReport.Deleted, (Names{"PromoScreen3.img", "PromoScreen4.img"}));
    EXPECT_TRUE(FReport.Skipped.empty());
    EXPECT_TRUE(FReport.Lost.empty()) << "the deleted files belong to slots left empty";
    EXPECT_FALSE(FReport.Reset);
    EXPECT_TRUE(FResetSearches.empty());
    ASSERT_TRUE(pad.FileBytes("PromoScreen1.img"));
    EXPECT_EQ(Text(*pad.FileBytes("PromoScreen1.img")), PictureOf(1));
    EXPECT_EQ(Text(*pad.FileBytes("PromoScreen2.img")), PictureOf(3));
    EXPECT_FALSE(pad.FileBytes("PromoScreen3.img"));
    EXPECT_FALSE(pad.FileBytes("PromoScreen4.img"));
    EXPECT_EQ(pad.CommandsOf(HID_CMD_SET_PAD_MODE).back().Value & 0xFF, 1u) << "the pad ends in mode 1";
}

TEST_F(PadTransactionTest, ASignScreenResetsThePadAndSearchesForItSilently) {
    Begin({});
    FSlots.SetVBrightness(55);
    Upload({4});

    EXPECT_EQ(FReport.Written, (Names{"SignInput.qxi"}));
    EXPECT_TRUE(FReport.Reset);
    EXPECT_EQ(FResetSearches, (std::vector<bool>{true}));
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_FALSE(FReport.Failure);
}

// A pad that is not found again after its reset: status 1, and one error line that says what the
// pad holds now and that the brightness was not set; nothing is sent after the reset.
TEST_F(PadTransactionTest, APadThatDoesNotComeBackAfterItsResetIsSaidWithWhatWasWritten) {
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img"});
    FSlots.SetVBrightness(40);
    FPadGoneAfterReset = true;
    Upload({0, 4});

    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_TRUE(FReport.Reset);
    EXPECT_EQ(FReport.Failure.Step, pstReset);
    EXPECT_EQ(PadFailureText(FReport.Failure), "the pad did not come back after its reset");
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "[ERROR]:UploadFilesClick:: the pictures are written, but the pad was not found "
                            "again after its restart: written "
                            "PromoScreen1.img, SignInput.qxi; deleted PromoScreen2.img; the brightness was "
                            "not set"}));
    EXPECT_TRUE(pad.CommandsOf(HID_CMD_SET_BRIGHTNESS).empty());
}

struct TFailureCase {
    const char *Name;
    std::uint8_t Code; // the command the pad refuses
    int Nth;           // the how-many-th of it
    std::uint8_t Status;
    std::vector<int> Enabled;
    TPadStep Step;
    const char *File;
    Names Written;
    Names Skipped;
    int Times = 1; // how many of the command in a row are refused
    Names Lost = {};
};

class PadTransactionFailureTest : public PadTransactionTest,
                                  public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(PadTransactionFailureTest, TheFirstFailureComesBackWithThePadsAnswer) {
    const TFailureCase &c = GetParam();
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"});
    pad.Refuse(c.Code, c.Nth, c.Status, c.Times);
    Upload(c.Enabled);

    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_EQ(FReport.Failure.Step, c.Step);
    EXPECT_EQ(FReport.Failure.Answer, c.Status);
    EXPECT_EQ(FReport.Failure.File, c.File);
    EXPECT_EQ(FReport.Written, c.Written);
    EXPECT_EQ(FReport.Skipped, c.Skipped);
    EXPECT_EQ(FReport.Lost, c.Lost);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PadTransactionFailureTest,
    ::testing::Values(
        // The pad holds PromoScreen1-4.img. With one slot enabled, the stale files of slots 1 to 3 are
        // deleted before any slot is written; a refused delete stops the upload, so every enabled
        // slot is skipped.
        TFailureCase{
            "Delete", HID_CMD_FILE_DELETE, 1, 33, {0}, pstDelete, "PromoScreen2.img", {}, {"PromoScreen1"}},
        TFailureCase{"DeleteOfAnEnabledSlot",
                     HID_CMD_FILE_DELETE,
                     2,
                     33,
                     {0, 3},
                     pstDelete,
                     "PromoScreen4.img",
                     {},
                     {"PromoScreen1", "PromoScreen4"}},
        // An open refused on both tries leaves the old file as it was: the slot is skipped. A write
        // refused on both tries after the open emptied the file: the file is lost.
        TFailureCase{"Open",
                     HID_CMD_FILE_OPEN,
                     1,
                     30,
                     {0, 1},
                     pstWrite,
                     "PromoScreen1.img",
                     {},
                     {"PromoScreen1", "PromoScreen2"},
                     2},
        // Slot 2's picture goes to PromoScreen1.img (renumbered) after its own PromoScreen2.img is
        // deleted; both tries break off, so both old pictures are gone.
        TFailureCase{"Write",
                     HID_CMD_FILE_WRITE,
                     1,
                     36,
                     {1},
                     pstWrite,
                     "PromoScreen1.img",
                     {},
                     {},
                     2,
                     {"PromoScreen1.img", "PromoScreen2.img"}},
        // The first mode command is the switch to 7 (the pad is in 7 already, which its state shows),
        // the second the return to 1.
        TFailureCase{
            "ModeBack", HID_CMD_SET_PAD_MODE, 2, 27, {0}, pstModeBack, "", {"PromoScreen1.img"}, {}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(PadTransactionTest, AFailedUploadNamesWhatItWroteDeletedAndSkipped) {
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img"});
    pad.Refuse(HID_CMD_FILE_OPEN, 2, 30, 2);
    Upload({0, 2});

    EXPECT_EQ(FReport.Deleted, (Names{"PromoScreen3.img"}));
    EXPECT_EQ(FReport.Lost, (Names{"PromoScreen3.img"})) << "deleted for a picture that was not written";
    EXPECT_EQ(
        std::count(FLog.begin(), FLog.end(),
                   "[ERROR]:UploadFilesClick:: upload incomplete: written PromoScreen1.img; deleted "
                   "PromoScreen3.img; skipped PromoScreen3; lost PromoScreen3.img; failed: PromoScreen2.img: "
                   "[30]RETVAL_FOPEN_FAILED"),
        1);
    EXPECT_EQ(CountErrors("UploadImage:: PromoScreen2.img cannot be written on the pad "
                          "([30]RETVAL_FOPEN_FAILED); PromoScreen3 is not written"),
              1);
    ASSERT_TRUE(pad.FileBytes("PromoScreen2.img")) << "a file that was never opened is kept";
    EXPECT_EQ(*pad.FileBytes("PromoScreen2.img"), Pattern(101, 8));
}

// Slot 1 is held, so slot 2's picture goes to PromoScreen2.img, its own old file, which update mode
// deletes first. Both tries break off and the cut file is deleted: the old picture is lost, and the
// summary line says so.
TEST_F(PadTransactionTest, AnOldFileDeletedForANewOneOfItsNameIsLostWhenTheNewOneBreaksOff) {
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img"});
    FSlots.SetRowHeld(0, true);
    pad.Refuse(HID_CMD_FILE_WRITE, 2, 36);
    int encodes = 0;
    UploadWith(1, [&] {
        if (++encodes == 2)
            pad.Refuse(HID_CMD_FILE_WRITE, 2, 36);
        return std::make_unique<std::stringstream>(Text(Pattern(10000, 5)));
    });

    const std::string detail = "PromoScreen2.img: the upload broke off after 4096 of 10000 bytes; "
                               "PromoScreen2.img is not on the pad; run the same command again";
    EXPECT_EQ(encodes, 2);
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_EQ(FReport.Failure.Detail, detail);
    EXPECT_EQ(FReport.Deleted, (Names{"PromoScreen2.img"}));
    EXPECT_EQ(FReport.Lost, (Names{"PromoScreen2.img"}));
    EXPECT_EQ(FReport.Skipped, (Names{"PromoScreen2"}));
    EXPECT_EQ(CountErrors("UploadFilesClick:: upload incomplete: written none; deleted PromoScreen2.img; "
                          "skipped PromoScreen2; lost PromoScreen2.img; failed: " +
                          detail),
              1);
    EXPECT_FALSE(pad.FileBytes("PromoScreen2.img"));
    ASSERT_TRUE(pad.FileBytes("PromoScreen1.img")) << "the held file is left alone";
    EXPECT_EQ(*pad.FileBytes("PromoScreen1.img"), Pattern(100, 7));
}

// An exception in the slots fails the upload, but the pad still returns to mode 1 and is reset when
// a sign screen was written before it; the brightness is not changed.
TEST_F(PadTransactionTest, AnExceptionInTheSlotsStillRunsTheResetStep) {
    const struct {
        const char *Title;
        std::vector<int> Enabled;
        int Throwing;
        Names Written;
        bool Reset;
    } cases[] = {
        {"after the sign input", {4, 5}, 5, {"SignInput.qxi"}, true},
        {"before the sign input", {1, 4}, 1, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        TFaultPad &pad = Begin({});
        SharedPadState.Status = 0;
        FResetSearches.clear();
        FSlots.SetVBrightness(55);
        for (int fid : c.Enabled)
            FSlots.FFileInfo.at(static_cast<std::size_t>(fid)).Enabled = true;
        TSlotPictures pictures = Pictures();
        pictures.at(static_cast<std::size_t>(c.Throwing)) = []() -> std::unique_ptr<std::istream> {
            throw std::runtime_error("the picture cannot be encoded");
        };
        UploadPad(FSlots, FReport, pictures, &FResetSearch, true);

        EXPECT_EQ(SharedPadState.Status, 5);
        EXPECT_EQ(FReport.Failure.Step, pstUnexpected);
        EXPECT_EQ(FReport.Written, c.Written);
        EXPECT_EQ(FReport.Reset, c.Reset);
        EXPECT_EQ(FResetSearches, c.Reset ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(CountErrors("UploadFilesClick:: Exception message = the picture cannot be encoded"), 1);
        EXPECT_TRUE(pad.CommandsOf(HID_CMD_SET_BRIGHTNESS).empty());
        EXPECT_EQ(pad.CommandsOf(HID_CMD_SET_PAD_MODE).back().Value & 0xFF, 1u);
    }
}

// Records what the upload tells its watcher.
class TRecordingWatcher final : public TUploadWatcher {
public:
    void FileStarting(const TPicSlots &, int FID, const std::string &Name) override {
        Files.push_back(std::to_string(FID) + ":" + Name);
    }
    void UploadEnded(const TPicSlots &, const TUploadReport &Report) override {
        ++Ends;
        Written = Report.Written;
    }
    Names Files;
    int Ends = 0;
    Names Written;
};

TEST_F(PadTransactionTest, TheWatcherHearsOfEachFileBeforeItIsWrittenAndOfTheEnd) {
    TFaultPad &pad = Begin({"PromoScreen1.img"});
    // Both tries of the second file are refused.
    pad.Refuse(HID_CMD_FILE_OPEN, 2, 30, 2);
    TRecordingWatcher watcher;
    SetUploadWatcher(&watcher);
    Upload({1, 3, 4});
    SetUploadWatcher(nullptr);

    EXPECT_EQ(watcher.Files, (Names{"1:PromoScreen1.img", "3:PromoScreen2.img"}))
        << "the refused second file is announced, nothing after the failure is";
    EXPECT_EQ(watcher.Ends, 1);
    EXPECT_EQ(watcher.Written, (Names{"PromoScreen1.img"}));
}

TEST_F(PadTransactionTest, AnUploadThatBreaksOffOnceIsWrittenAgainFromItsStart) {
    TFaultPad &pad = Begin({"PromoScreen1.img"});
    const TBytes picture = Pattern(10000, 5);
    pad.Refuse(HID_CMD_FILE_WRITE, 2, 36);
    UploadBytes(0, picture);

    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_FALSE(FReport.Failure);
    EXPECT_EQ(FReport.Written, (Names{"PromoScreen1.img"}));
    EXPECT_TRUE(FReport.Lost.empty());
    ASSERT_TRUE(pad.FileBytes("PromoScreen1.img"));
    EXPECT_EQ(*pad.FileBytes("PromoScreen1.img"), picture);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_OPEN).size(), 2u) << "a new open for the second try";
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_WRITE).size(), 5u) << "every block again";
    EXPECT_EQ(CountLog("[Info]:PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; it is "
                       "written again from its start"),
              1);
    EXPECT_EQ(CountLog("[Info]:PromoScreen1.img is written whole on the second try"), 1);
    EXPECT_TRUE(AppLogging.ErrorsToStdErr) << "standard error gets the pad code's lines again";
}

struct TLostCase {
    const char *Name;
    std::vector<std::string> Files; // on the pad before
    int DeleteRefusals;             // the deletes of the cut file the pad refuses
    const char *Detail;
    // A new file deleted again lost nothing: its slot is skipped.
    Names Lost;
    Names Skipped;
};

void PrintTo(const TLostCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

class PadTransactionLostTest : public PadTransactionTest, public ::testing::WithParamInterface<TLostCase> {};

TEST_P(PadTransactionLostTest, AnUploadThatBreaksOffTwiceDeletesTheCutFileAndNamesIt) {
    const TLostCase &c = GetParam();
    TFaultPad &pad = Begin(c.Files);
    // Replace mode: the old file is not deleted before its slot is written; the frame's build listed
    // the pad.
    FSlots.SetDoJobFlage(FLAGE_REPLACE);
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    FSlots.FFileInfo.at(1).Enabled = true;
    // The second block of each try is refused.
    pad.Refuse(HID_CMD_FILE_WRITE, 2, 36);
    int encodes = 0;
    UploadWith(0, [&] {
        if (++encodes == 2) {
            pad.Refuse(HID_CMD_FILE_WRITE, 2, 36);
            if (c.DeleteRefusals > 0)
                pad.Refuse(HID_CMD_FILE_DELETE, 1, 33, c.DeleteRefusals);
        }
        return std::make_unique<std::stringstream>(Text(Pattern(10000, 5)));
    });

    EXPECT_EQ(encodes, 2);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_OPEN).size(), 2u);
    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_EQ(FReport.Failure.Step, pstWrite);
    EXPECT_EQ(FReport.Failure.Answer, 36);
    EXPECT_EQ(FReport.Failure.Detail, c.Detail);
    EXPECT_EQ(PadFailureText(FReport.Failure), c.Detail);
    EXPECT_EQ(FReport.Lost, c.Lost);
    EXPECT_EQ(FReport.Skipped, c.Skipped) << "nothing follows a failed file";
    EXPECT_TRUE(FReport.Written.empty());
    EXPECT_EQ(pad.FileBytes("PromoScreen1.img").has_value(), c.DeleteRefusals > 0);
    EXPECT_EQ(CountErrors(c.Detail), 1);
    const auto joined = [](const Names &names) {
        std::string text;
        for (const std::string &name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text.empty() ? std::string("none") : text;
    };
    EXPECT_EQ(CountErrors("UploadFilesClick:: upload incomplete: written none; deleted none; skipped " +
                          joined(c.Skipped) + "; lost " + joined(c.Lost) + "; failed: " + c.Detail),
              1);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_SET_PAD_MODE).back().Value & 0xFF, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadTransactionLostTest,
    ::testing::Values(TLostCase{"OverAnOldFile",
                                {"PromoScreen1.img"},
                                0,
                                "PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; the old "
                                "PromoScreen1.img is gone; run the same command again",
                                {"PromoScreen1.img"},
                                {"PromoScreen2"}},
                      TLostCase{"NewFile",
                                {},
                                0,
                                "PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; "
                                "PromoScreen1.img is not on the pad; run the same command again",
                                {},
                                {"PromoScreen1", "PromoScreen2"}},
                      // The pad lists the name under another extension only: that file is no old
                      // picture of this name.
                      TLostCase{"BesideAnotherExtension",
                                {"PromoScreen1.qxi"},
                                0,
                                "PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; "
                                "PromoScreen1.img is not on the pad; run the same command again",
                                {},
                                {"PromoScreen1", "PromoScreen2"}},
                      TLostCase{"DeleteRefused",
                                {"PromoScreen1.img"},
                                1,
                                "PromoScreen1.img: the upload broke off after 4096 of 10000 bytes; "
                                "PromoScreen1.img on the pad is cut short and cannot be deleted "
                                "([33]RETVAL_DELETE_FAILED); run the same command again",
                                {"PromoScreen1.img"},
                                {"PromoScreen2"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(PadTransactionTest, NoUploadStartsAfterAFailureOrAnAbort) {
    Begin({});
    EXPECT_TRUE(PadUploadMayStart());
    SharedPadState.Status = 5;
    EXPECT_FALSE(PadUploadMayStart());
    SharedPadState.Status = 0;
    FPump.RequestTerminate();
    EXPECT_FALSE(PadUploadMayStart());
}

TEST_F(PadTransactionTest, ADownloadReadsListedFilesHoldsUnreadableOnesAndSkipsTheRest) {
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img"});
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    std::string data;

    EXPECT_EQ(DownloadPadSlot(FSlots, 0, true, data), sdRead);
    EXPECT_EQ(data, Text(Pattern(100, 7)));
    pad.ClearEvents();
    EXPECT_EQ(DownloadPadSlot(FSlots, 2, true, data), sdNotListed);
    EXPECT_TRUE(pad.CommandsOf(HID_CMD_FILE_OPEN).empty()) << "an unlisted file is not asked for";
    EXPECT_FALSE(FSlots.RowHeld(2));

    pad.Refuse(HID_CMD_FILE_OPEN, 1, 30);
    EXPECT_EQ(DownloadPadSlot(FSlots, 1, true, data), sdUnreadable);
    EXPECT_TRUE(FSlots.RowHeld(1));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(DownloadPadSlot(FSlots, 1, true, data), sdRead);
    EXPECT_EQ(data, Text(Pattern(101, 8)));
}

TEST_F(PadTransactionTest, AWholeDownloadTellsEachSlotWhetherTheListingSucceeded) {
    TFaultPad &pad = Begin({"PromoScreen1.img"});
    std::vector<std::pair<int, bool>> calls;
    EXPECT_FALSE(DownloadPad([&](int fid, bool listed) { calls.emplace_back(fid, listed); }));
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{
                         {0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}}));
    EXPECT_EQ(pad.CommandsOf(HID_CMD_SET_PAD_MODE).back().Value & 0xFF, 1u);

    calls.clear();
    pad.Refuse(HID_CMD_FILE_LIST, 1, 35 + 1);
    const TPadFailure unlisted = DownloadPad([&](int fid, bool listed) { calls.emplace_back(fid, listed); });
    EXPECT_EQ(unlisted.Step, pstListing);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_FALSE(calls.front().second);

    calls.clear();
    pad.Refuse(HID_CMD_SET_PAD_MODE, 1, 27);
    EXPECT_EQ(DownloadPad([&](int fid, bool listed) { calls.emplace_back(fid, listed); }).Step, pstFileMode);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PadTransactionTest, SingleFilesRoundTripAndRefusalsCarryThePadsText) {
    TFaultPad &pad = Begin({});
    const std::string bytes = Text(Pattern(5000, 3));
    EXPECT_FALSE(WritePadFile("Copy.img", bytes));
    std::string back;
    EXPECT_FALSE(ReadPadFile("Copy.img", back));
    EXPECT_EQ(back, bytes);
    std::vector<TFileDescriptor> files;
    EXPECT_FALSE(ListPadFiles(files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].FName, "Copy.img");
    EXPECT_EQ(files[0].Size, 5000);

    EXPECT_FALSE(DeletePadFile("Copy.img"));
    const TPadFailure missing = DeletePadFile("Copy.img");
    EXPECT_EQ(missing.Step, pstDelete);
    EXPECT_EQ(missing.Answer, 33);
    EXPECT_EQ(PadFailureText(missing), "[33]RETVAL_DELETE_FAILED");
    const TPadFailure unread = ReadPadFile("Copy.img", back);
    EXPECT_EQ(unread.Step, pstRead);
    EXPECT_EQ(PadFailureText(unread), "[30]RETVAL_FOPEN_FAILED");
    EXPECT_EQ(pad.CommandsOf(HID_CMD_SET_PAD_MODE).back().Value & 0xFF, 1u) << "mode 1 after a failure too";
}

TEST_F(PadTransactionTest, SingleFileFailuresOutsideTheOperationNameTheirStep) {
    TFaultPad &pad = Begin({});
    pad.ClearEvents();
    const TPadFailure tooLong = WritePadFile("ANameOfTwentyOneChars", "x");
    EXPECT_EQ(tooLong.Step, pstWrite);
    EXPECT_EQ(PadFailureText(tooLong), "the pad file name is longer than 20 characters");
    EXPECT_TRUE(pad.Events().empty()) << "nothing is sent for a name the pad cannot take";

    pad.Refuse(HID_CMD_SET_PAD_MODE, 2, 27);
    const TPadFailure back = DeletePadFile("Nothing.img");
    EXPECT_EQ(back.Step, pstDelete) << "the operation's own failure comes first";
    std::vector<TFileDescriptor> files;
    pad.Refuse(HID_CMD_SET_PAD_MODE, 2, 27);
    const TPadFailure listed = ListPadFiles(files);
    EXPECT_EQ(listed.Step, pstModeBack);
    EXPECT_EQ(listed.Answer, 27);
}

// A pad that leaves during a single-file verb: the failure says that it left and what that means for
// its files, whatever step it broke.
TEST_F(PadTransactionTest, APadThatLeavesDuringASingleFileVerbIsSaidToHaveLeft) {
    struct TCase {
        const char *What;
        std::uint8_t LeaveAt; // the pad leaves once it got this command
        std::function<TPadFailure()> Verb;
        TPadStep Step;
        std::string Detail;
    };
    std::string back;
    std::vector<TFileDescriptor> files;
    const std::string bytes = Text(Pattern(20000, 5));
    for (const TCase &c : {
             TCase{"get, mode 7", HID_CMD_SET_PAD_MODE, [&] { return ReadPadFile("Copy.img", back); },
                   pstFileMode, "the pad left; its files are as they were"},
             TCase{"get, read", HID_CMD_FILE_READ, [&] { return ReadPadFile("Copy.img", back); }, pstRead,
                   "the pad left while Copy.img was read"},
             TCase{"ls", HID_CMD_FILE_LIST, [&] { return ListPadFiles(files); }, pstListing,
                   "the pad left while its directory was listed; its files are as they were"},
             TCase{"rm", HID_CMD_FILE_DELETE, [&] { return DeletePadFile("Copy.img"); }, pstDelete,
                   "the pad left while Copy.img was deleted; it may still be on the pad"},
             TCase{"put, open", HID_CMD_FILE_OPEN, [&] { return WritePadFile("New.img", bytes); }, pstWrite,
                   "the pad left, so New.img on the pad may be cut short or gone"},
         }) {
        SCOPED_TRACE(c.What);
        TFaultPad &pad = Begin({});
        pad.PutFile("Copy.img", Pattern(20000, 3));
        pad.ClearEvents();
        bool left = false;
        FPump.FHook = [&](int) {
            if (!left && !pad.CommandsOf(c.LeaveAt).empty()) {
                left = true;
                FTestbed.Unplug(FPadIndex);
                ASSERT_TRUE(WaitFor([] { return HidEndPoints->empty(); }));
            }
        };
        const TPadFailure failure = c.Verb();
        FPump.FHook = nullptr;
        EXPECT_TRUE(left);
        EXPECT_EQ(failure.Step, c.Step);
        EXPECT_NE(PadFailureText(failure).find(c.Detail), std::string::npos) << PadFailureText(failure);
    }
}

TEST_F(PadTransactionTest, TheFrameBuildListsThePadAndReturnsToModeOne) {
    TFaultPad &pad = Begin({"PromoScreen3.img"});
    PadDirectory.clear();
    EXPECT_FALSE(ReadPadDirectory("Initialize"));
    ASSERT_EQ(PadDirectory.size(), 1u);
    EXPECT_EQ(PadDirectory[0].FName, "PromoScreen3.img");
    EXPECT_EQ(pad.CommandsOf(HID_CMD_SET_PAD_MODE).back().Value & 0xFF, 1u);
}

TEST_F(PadTransactionTest, EndpointChangesKeepThePadTypeOfEndpointZero) {
    Begin({}, [] {
        TPadOptions options;
        options.Type = ptZeltoPad;
        return options;
    }());
    EXPECT_EQ(SharedPadState.PadType, ptZeltoPad);
    THidDevice *first = HidEndPoints->front();
    RemovePadEndpoint(*first);
    EXPECT_EQ(SharedPadState.PadType, ptZeltoPad) << "the pad's other endpoint is endpoint 0 now";
    ClearPadEndpoints();
    EXPECT_EQ(SharedPadState.PadType, ptUnknown);
    AddPadEndpoint(*first);
    AddPadEndpoint(*first);
    EXPECT_EQ(HidEndPoints->size(), 1u) << "a device is listed once";
    EXPECT_EQ(SharedPadState.PadType, ptZeltoPad);
}

} // namespace

TEST_F(PadTransactionTest, PadFileNamesShortenPromoRunsAndJoinTheLastTwoWithAnd) {
    const struct {
        Names In;
        const char *Text;
    } cases[] = {
        {{}, ""},
        {{"SignInput.qxi"}, "SignInput.qxi"},
        {{"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img", "SignInput.qxi"},
         "PromoScreen1-4.img and SignInput.qxi"},
        {{"PromoScreen1.img", "PromoScreen3.img", "PromoScreen4.img"},
         "PromoScreen1.img and PromoScreen3-4.img"},
        {{"PromoScreen2.img", "SignInput.img", "g8SignInfoBg.img"},
         "PromoScreen2.img, SignInput.img and g8SignInfoBg.img"},
        {{"PromoScreen1.img", "PromoScreen2.qxi"}, "PromoScreen1.img and PromoScreen2.qxi"},
        {{"PromoScreen.img", "promoscreen5.IMG", "promoscreen6.IMG"},
         "PromoScreen.img and promoscreen5-6.IMG"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PadFileNamesText(c.In), c.Text);
}

// Each slot knows where its picture came from, and the files an upload would delete or write over
// unread are those the table neither read nor wrote; held files are never among them.
TEST_F(PadTransactionTest, AnUploadRisksOnlyPadFilesThatTheTableNeitherReadNorWrote) {
    TFaultPad &pad =
        Begin({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img", "Other.img"});
    const std::string signInput = FSlots.FFileInfo[4].FName;
    pad.PutFile(signInput, Pattern(200, 3));
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    EXPECT_EQ(FSlots.SlotOrigin(0), soNothing);
    EXPECT_EQ(FSlots.SlotOrigin(9), soNothing);
    FSlots.SetDoJobFlage(FLAGE_REPLACE);
    EXPECT_TRUE(FSlots.UnreadPadFilesAtRisk().empty()) << "nothing enabled in replace mode";
    FSlots.SetDoJobFlage(FLAGE_UPLOAD);
    // A fresh window: the sign slots hold the program's pictures, the promo slots nothing.
    for (int fid : {4, 5}) {
        FSlots.FFileInfo[static_cast<std::size_t>(fid)].Enabled = true;
        FSlots.SetSlotOrigin(fid, soDefault);
    }
    EXPECT_EQ(FSlots.UnreadPadFilesAtRisk(), (Names{"PromoScreen1.img", "PromoScreen2.img",
                                                    "PromoScreen3.img", "PromoScreen4.img", signInput}));
    EXPECT_EQ(FSlots.LastImageID(), 1u) << "the question leaves the numbering alone";

    // Slot 3 is held, slot 1 was read: only the unread files an upload would touch stay.
    FSlots.SetRowHeld(2, true);
    FSlots.SlotDownloaded(2);
    EXPECT_EQ(FSlots.SlotOrigin(2), soNothing);
    FSlots.FFileInfo[0].Enabled = true;
    FSlots.SlotDownloaded(0);
    EXPECT_EQ(FSlots.SlotOrigin(0), soPad);
    EXPECT_TRUE(FSlots.PadFileKnown("PromoScreen1.IMG"));
    EXPECT_EQ(FSlots.UnreadPadFilesAtRisk(), (Names{"PromoScreen2.img", "PromoScreen4.img", signInput}));

    // Replace mode deletes nothing: only the names written over count.
    FSlots.SetDoJobFlage(FLAGE_REPLACE);
    EXPECT_EQ(FSlots.UnreadPadFilesAtRisk(), (Names{signInput}));

    // An opened picture counts as not written until its upload writes it.
    FSlots.SetSlotOrigin(1, soOpened);
    FSlots.FFileInfo[1].Enabled = true;
    EXPECT_EQ(FSlots.OpenedSlotsNotWritten(), (std::vector<int>{1}));
    EXPECT_EQ(FSlots.UnreadPadFilesAtRisk(), (Names{"PromoScreen2.img", signInput}));
    pad.ClearEvents();
    UploadPad(FSlots, FReport, Pictures(), &FResetSearch, true);
    ASSERT_FALSE(FReport.Failure);
    EXPECT_TRUE(FSlots.OpenedSlotsNotWritten().empty());
    EXPECT_EQ(FSlots.SlotOrigin(1), soPad);
    EXPECT_EQ(FSlots.SlotOrigin(5), soPad);
    EXPECT_TRUE(FSlots.UnreadPadFilesAtRisk().empty());
    EXPECT_FALSE(FSlots.PadFileKnown("Other.img"));

    // A new table forgets what it knew.
    FSlots.Initialize();
    EXPECT_FALSE(FSlots.PadFileKnown("PromoScreen1.img"));
    EXPECT_EQ(FSlots.SlotOrigin(1), soNothing);
}

// ---- the plan, the comparisons with the pad, -check and -verify

// Whether every delete came before the first file was opened.
bool DeletesBeforeFirstOpen(const std::vector<TPadEvent> &Events) {
    bool opened = false;
    for (const TPadEvent &event : Events) {
        if (event.Kind != TPadEvent::ekCommand)
            continue;
        if (event.Code == HID_CMD_FILE_OPEN)
            opened = true;
        if (event.Code == HID_CMD_FILE_DELETE && opened)
            return false;
    }
    return true;
}

TEST_F(PadTransactionTest, UpdateModeDeletesEveryStaleFileBeforeItWritesAnySlot) {
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"});
    Upload({2, 4});

    ASSERT_FALSE(FReport.Failure);
    EXPECT_EQ(FReport.Plan.Slots[2], (TPlannedSlot{paWrite, "PromoScreen1.img", -1}));
    EXPECT_EQ(FReport.Plan.Slots[4], (TPlannedSlot{paWrite, "SignInput.qxi", -1}));
    EXPECT_EQ(FReport.Plan.Slots[0].Action, paNone);
    EXPECT_EQ(FReport.Plan.Deletes,
              (std::vector<TStaleFile>{
                  {"PromoScreen2.img", 1, 101}, {"PromoScreen3.img", 2, 102}, {"PromoScreen4.img", 3, 103}}));
    EXPECT_TRUE(FReport.Plan.ResetDue());
    EXPECT_EQ(FReport.Deleted, (Names{"PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"}));
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_DELETE).size(), 3u);
    EXPECT_TRUE(DeletesBeforeFirstOpen(pad.Events()));
    EXPECT_EQ(FReport.Written, (Names{"PromoScreen1.img", "SignInput.qxi"}));
}

// The plan is the slot rules' own answer, computed without a pad command: a held row keeps its name
// and number, and a target that a stale row's file carries is deleted first, unless the comparison
// finds the pad holding that slot's picture already.
TEST_F(PadTransactionTest, ThePlanFollowsTheSlotRulesAndSendsNothing) {
    TFaultPad &pad = Begin({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen4.img"});
    pad.PutFile("PromoScreen3.img", Bytes(PictureOf(3)));
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    FSlots.SetRowHeld(0, true);
    FSlots.FFileInfo[1].Enabled = true;
    FSlots.FFileInfo[3].Enabled = true;
    FSlots.SetLastImageID(9);
    pad.ClearEvents();

    TUploadPlan plan = PlanUpload(FSlots);

    EXPECT_TRUE(pad.Events().empty());
    EXPECT_EQ(FSlots.LastImageID(), 9u) << "the table's numbering is left alone";
    EXPECT_EQ(plan.Slots[1].Name, "PromoScreen2.img") << "number 1 is the held row's";
    EXPECT_EQ(plan.Slots[3].Name, "PromoScreen3.img");
    const auto size = static_cast<std::int32_t>(PictureOf(3).size());
    EXPECT_EQ(plan.Deletes,
              (std::vector<TStaleFile>{{"PromoScreen3.img", 2, size}, {"PromoScreen4.img", 3, 102}}));
    EXPECT_FALSE(plan.ResetDue());
    EXPECT_TRUE(plan.Changes());

    ASSERT_FALSE(CompareWithPad(plan, Pictures()));
    EXPECT_EQ(plan.Slots[3].Action, paUnchanged);
    EXPECT_EQ(plan.Slots[1].Action, paWrite);
    EXPECT_EQ(plan.Deletes, (std::vector<TStaleFile>{{"PromoScreen4.img", 3, 102}}))
        << "an unchanged target is kept";

    FSlots.SetDoJobFlage(FLAGE_REPLACE);
    const TUploadPlan replace = PlanUpload(FSlots);
    EXPECT_TRUE(replace.Deletes.empty());
    EXPECT_EQ(replace.Slots[3].Name, "PromoScreen4.img");
}

struct TCompareCase {
    const char *Name;
    // What the pad holds under the slot's name before the upload; nullopt: nothing.
    std::optional<std::string> OnPad;
    TPlanAction Action;
};

void PrintTo(const TCompareCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

class PadTransactionCompareTest : public PadTransactionTest,
                                  public ::testing::WithParamInterface<TCompareCase> {};

// -onlychanged: a slot whose pad file holds its picture byte for byte is neither deleted nor written,
// and an unchanged sign screen does not restart the pad; a different size or byte is written.
TEST_P(PadTransactionCompareTest, OnlyAChangedSlotIsWritten) {
    const TCompareCase &c = GetParam();
    TFaultPad &pad = Begin({});
    const std::string name = FSlots.FFileInfo[4].FName;
    if (c.OnPad)
        pad.PutFile(name, Bytes(*c.OnPad));
    FSlots.SetUploadChecks({true, false, false});
    FSlots.SetVBrightness(30);
    Upload({4});

    EXPECT_EQ(SharedPadState.Status, 0);
    ASSERT_FALSE(FReport.Failure);
    EXPECT_TRUE(FReport.Plan.Compared);
    EXPECT_EQ(FReport.Plan.Slots[4].Action, c.Action);
    EXPECT_EQ(FReport.Plan.Slots[4].Bytes, static_cast<std::int64_t>(PictureOf(4).size()));
    const bool written = c.Action == paWrite;
    EXPECT_EQ(FReport.Written, written ? Names{name} : Names{});
    EXPECT_EQ(FReport.Unchanged, written ? Names{} : Names{name});
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_WRITE).empty(), !written);
    EXPECT_TRUE(pad.CommandsOf(HID_CMD_FILE_DELETE).empty());
    EXPECT_EQ(FReport.Reset, written);
    EXPECT_EQ(FResetSearches.size(), written ? 1u : 0u);
    EXPECT_EQ(FReport.BrightnessSent, 30) << "the brightness is sent either way";
    ASSERT_TRUE(pad.FileBytes(name));
    EXPECT_EQ(Text(*pad.FileBytes(name)), PictureOf(4));
}

INSTANTIATE_TEST_SUITE_P(Cases, PadTransactionCompareTest,
                         ::testing::Values(TCompareCase{"Same", "picture of slot 4", paUnchanged},
                                           TCompareCase{"OneByteOther", "Picture of slot 4", paWrite},
                                           TCompareCase{"OtherSize", "picture of slot 4!", paWrite},
                                           TCompareCase{"Absent", std::nullopt, paWrite}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Without -onlychanged every enabled slot is written, even over the same picture.
TEST_F(PadTransactionTest, WithoutComparingTheSamePictureIsWrittenAgain) {
    TFaultPad &pad = Begin({});
    pad.PutFile("PromoScreen1.img", Bytes(PictureOf(0)));
    Upload({0});

    EXPECT_FALSE(FReport.Plan.Compared);
    EXPECT_EQ(FReport.Written, (Names{"PromoScreen1.img"}));
    EXPECT_FALSE(pad.CommandsOf(HID_CMD_FILE_WRITE).empty());
}

// -check: the listing, the plan and the comparisons, then nothing: no write, delete, reset or
// brightness, and the pad back in mode 1.
TEST_F(PadTransactionTest, ACheckComparesAndPlansButSendsNothingThatChangesThePad) {
    TFaultPad &pad = Begin({"PromoScreen2.img", "PromoScreen3.img"});
    pad.PutFile("PromoScreen1.img", Bytes(PictureOf(0)));
    FSlots.SetUploadChecks({false, true, false});
    FSlots.SetVBrightness(30);
    Upload({0, 1, 4});

    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_TRUE(FReport.Checked);
    EXPECT_EQ(FReport.Plan.Slots[0].Action, paUnchanged);
    EXPECT_EQ(FReport.Plan.Slots[1],
              (TPlannedSlot{paWrite, "PromoScreen2.img", static_cast<std::int64_t>(PictureOf(1).size())}));
    EXPECT_EQ(FReport.Plan.Deletes, (std::vector<TStaleFile>{{"PromoScreen3.img", 2, 101}}));
    EXPECT_TRUE(FReport.Plan.ResetDue());
    EXPECT_TRUE(FReport.Written.empty());
    EXPECT_TRUE(FReport.Deleted.empty());
    EXPECT_FALSE(FReport.Reset);
    EXPECT_TRUE(FResetSearches.empty());
    EXPECT_EQ(FReport.BrightnessSent, -1);
    for (std::uint8_t code : {HID_CMD_FILE_WRITE, HID_CMD_FILE_DELETE, HID_CMD_SET_BRIGHTNESS, HID_CMD_RESET})
        EXPECT_TRUE(pad.CommandsOf(code).empty()) << int(code);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_SET_PAD_MODE).back().Value & 0xFF, 1u);
    EXPECT_EQ(CountLog("[Info]:UploadFilesClick:: checked, nothing sent: would write PromoScreen2.img, "
                       "SignInput.qxi; would delete PromoScreen3.img; unchanged PromoScreen1.img; the pad "
                       "would restart"),
              1);
    ASSERT_TRUE(pad.FileBytes("PromoScreen3.img"));
}

// A file that cannot be read back for the comparison ends the run with 5 before anything is written.
TEST_F(PadTransactionTest, AReadBackThatFailsEndsTheComparisonWithNothingWritten) {
    TFaultPad &pad = Begin({});
    pad.PutFile("PromoScreen1.img", Bytes(PictureOf(0)));
    pad.Refuse(HID_CMD_FILE_OPEN, 1, 30);
    FSlots.SetUploadChecks({true, false, false});
    Upload({0, 1});

    EXPECT_EQ(SharedPadState.Status, 5);
    EXPECT_EQ(FReport.Failure.Step, pstRead);
    EXPECT_EQ(FReport.Failure.File, "PromoScreen1.img");
    EXPECT_TRUE(pad.CommandsOf(HID_CMD_FILE_WRITE).empty());
    EXPECT_EQ(CountErrors("UploadFilesClick:: PromoScreen1.img cannot be read back to compare it; nothing is "
                          "written"),
              1);
}

struct TVerifyCase {
    const char *Name;
    TPadFaults Faults;
    bool Verify;
    std::uint8_t Status;
    // What the pad holds afterwards: the picture, a changed copy, or nothing.
    enum { fkPicture, fkChanged, fkNone } File;
    std::size_t Opens; // the opens for writing and for the read-backs
};

void PrintTo(const TVerifyCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

class PadTransactionVerifyTest : public PadTransactionTest,
                                 public ::testing::WithParamInterface<TVerifyCase> {};

// -verify reads every written file back: a pad that stored one byte wrong once is written again, and
// one that always does has the file deleted and the run ends with 5, the file named.
TEST_P(PadTransactionVerifyTest, AWrittenFileIsReadBackAndWrittenAgainOnce) {
    const TVerifyCase &c = GetParam();
    TPadOptions options;
    options.Faults = c.Faults;
    TFaultPad &pad = Begin({}, options);
    FSlots.SetUploadChecks({false, false, c.Verify});
    const TBytes picture = Pattern(9000, 3);
    UploadWith(0, [&] {
        auto stream = std::make_unique<std::stringstream>(Text(picture));
        stream->seekg(0, std::ios::end);
        return stream;
    });

    EXPECT_EQ(SharedPadState.Status, c.Status);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_OPEN).size(), c.Opens);
    const std::optional<TBytes> onPad = pad.FileBytes("PromoScreen1.img");
    switch (c.File) {
    case TVerifyCase::fkPicture:
        ASSERT_TRUE(onPad);
        EXPECT_EQ(*onPad, picture);
        EXPECT_EQ(FReport.Written, (Names{"PromoScreen1.img"}));
        break;
    case TVerifyCase::fkChanged:
        ASSERT_TRUE(onPad);
        EXPECT_EQ(onPad->size(), picture.size());
        EXPECT_NE(*onPad, picture);
        break;
    case TVerifyCase::fkNone:
        EXPECT_FALSE(onPad);
        EXPECT_TRUE(FReport.Written.empty());
        EXPECT_EQ(FReport.Skipped, (Names{"PromoScreen1"})) << "a new file deleted again lost nothing";
        EXPECT_EQ(CountErrors("PromoScreen1.img: the file read back differs from what was written; "
                              "PromoScreen1.img is not on the pad; run the same command again"),
                  1);
        break;
    }
}

TPadFaults CorruptWrite(int Nth) {
    TPadFaults faults;
    faults.CorruptWrite = Nth;
    return faults;
}
TPadFaults CorruptStore() {
    TPadFaults faults;
    faults.CorruptStore = true;
    return faults;
}

INSTANTIATE_TEST_SUITE_P(Cases, PadTransactionVerifyTest,
                         ::testing::Values(TVerifyCase{"CorruptWriteUnverified", CorruptWrite(2), false, 0,
                                                       TVerifyCase::fkChanged, 1},
                                           TVerifyCase{"CorruptWriteRepaired", CorruptWrite(2), true, 0,
                                                       TVerifyCase::fkPicture, 4},
                                           TVerifyCase{"CorruptStore", CorruptStore(), true, 5,
                                                       TVerifyCase::fkNone, 4},
                                           TVerifyCase{"Sound", {}, true, 0, TVerifyCase::fkPicture, 2}),
                         [](const auto &info) { return std::string(info.param.Name); });
