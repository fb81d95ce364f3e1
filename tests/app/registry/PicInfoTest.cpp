// The picture-slot registry: slot tables per pad type and firmware (from padsim's pad), update-mode
// naming and deletion against a listed pad directory, the row lookups, the brightness options sent
// to padsim's pad, and the picture-info dialog.
#include "DocTables.h"
#include "PadTestSupport.h"

#include "app/DlgPicInfo.h"
#include "pad/DisplayFamily.h"
#include "pad/Hidutilitys.h"
#include "platform/BitmapResources.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <map>
#include <set>

namespace {

struct TExpectedRow {
    std::string Name;
    int Width;
    int Height;
    bool Transparent;
};
using TExpectedTable = std::vector<TExpectedRow>;

const TExpectedTable Lirra4x3Older{
    {"PromoScreen1.img", 640, 480, false}, {"PromoScreen2.img", 640, 480, false},
    {"PromoScreen3.img", 640, 480, false}, {"PromoScreen4.img", 640, 480, false},
    {"SignInput.img", 640, 170, false},    {"SignInfoBg.img", 640, 310, false},
    {"SignInfoFg.img", 640, 310, false}};
const TExpectedTable Lirra4x3Newer{
    {"PromoScreen1.img", 640, 480, false}, {"PromoScreen2.img", 640, 480, false},
    {"PromoScreen3.img", 640, 480, false}, {"PromoScreen4.img", 640, 480, false},
    {"SignInput.qxi", 640, 170, false},    {"SignInfoBg.qxi", 640, 310, false},
    {"SignInfoFg.qxi", 640, 310, false}};
const TExpectedTable Wide16x9Older{
    {"PromoScreen1.img", 480, 272, false}, {"PromoScreen2.img", 480, 272, false},
    {"PromoScreen3.img", 480, 272, false}, {"PromoScreen4.img", 480, 272, false},
    {"SignInput.img", 480, 272, false},    {"g8SignInfoBg.img", 480, 272, false},
    {"g8SignInfoFg.img", 640, 310, false}};
const TExpectedTable Wide16x9Newer{
    {"PromoScreen1.img", 480, 272, false}, {"PromoScreen2.img", 480, 272, false},
    {"PromoScreen3.img", 480, 272, false}, {"PromoScreen4.img", 480, 272, false},
    {"SignInput.qxi", 480, 272, false},    {"SignInfoBg.qxi", 640, 310, false},
    {"SignInfoFg.qxi", 480, 272, true}};

void ExpectTable(const std::vector<TFileDescriptor> &table, const TExpectedTable &expected) {
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(table[i].FName, expected[i].Name);
        EXPECT_EQ(table[i].Width, expected[i].Width);
        EXPECT_EQ(table[i].Height, expected[i].Height);
        EXPECT_EQ(table[i].Transparent, expected[i].Transparent);
        EXPECT_FALSE(table[i].Enabled);
        EXPECT_TRUE(table[i].location.empty());
    }
}

// The registry window over padsim's pad.
class PicInfoPadTest : public PadTestbedFixture {
protected:
    void SetUp() override {
        PadTestbedFixture::SetUp();
        SetProgramArguments({});
        FForm = std::make_unique<TFormPicInfo>();
    }
    void TearDown() override {
        FForm.reset();
        PadDirectory.clear();
        PadTestbedFixture::TearDown();
    }

    int CommandCount(std::uint8_t code) const {
        const auto commands = FPad->Commands();
        return static_cast<int>(std::count(commands.begin(), commands.end(), code));
    }

    std::unique_ptr<TFormPicInfo> FForm;
};

} // namespace

TEST(PicInfoFirmware, OlderMeansMajorBelowFiveAndRevisionBelow1423) {
    const struct {
        std::int32_t Major, Revision;
        bool Older;
    } cases[] = {{4, 1422, true}, {4, 1423, false}, {5, 0, false}, {5, 1422, false},
                 {0, 0, true},    {4, 5000, false}, {6, 1, false}, {-1, -1, true}};
    for (const auto &c : cases) {
        TFirmwareInfo info;
        info.major = c.Major;
        info.revision = c.Revision;
        EXPECT_EQ(IsOlderFirmware(info), c.Older) << c.Major << " rev " << c.Revision;
    }
}

TEST(PicInfoTable, EveryTypeButLirraGetsTheWideTable) {
    ExpectTable(PicInfoSlotTable(ptLirraPad, true), Lirra4x3Older);
    ExpectTable(PicInfoSlotTable(ptLirraPad, false), Lirra4x3Newer);
    for (const TPadType type : {ptWennaPad, ptZeltoPad, ptUnknown, ptTamber1x}) {
        SCOPED_TRACE(PadTypeNames[type]);
        ExpectTable(PicInfoSlotTable(type, true), Wide16x9Older);
        ExpectTable(PicInfoSlotTable(type, false), Wide16x9Newer);
    }
}

// docs/protocol.md lists the table of each display family and firmware: every type of the family
// gets it.
TEST(PicInfoTable, TheProtocolDocumentHoldsEachFamilysTable) {
    const TDocTable doc = DocTable(ReadTextFile(QX_PROTOCOL_DOC), "Pad files");
    ASSERT_EQ(doc.Header,
              (TDocRow{"family", "firmware", "row", "pad file", "width", "height", "transparent"}));
    const std::map<std::string, TDisplayFamily> families{{"df4x3", df4x3}, {"df16x9", df16x9}};
    std::map<std::pair<TDisplayFamily, bool>, TExpectedTable> tables;
    for (const TDocRow &row : doc.Rows) {
        ASSERT_EQ(row.size(), 7u);
        ASSERT_TRUE(families.contains(row[0])) << row[0];
        ASSERT_TRUE(row[1] == "older" || row[1] == "newer") << row[1];
        ASSERT_TRUE(row[6] == "yes" || row[6] == "no") << row[6];
        TExpectedTable &table = tables[{families.at(row[0]), row[1] == "older"}];
        EXPECT_EQ(row[2], std::to_string(table.size())) << "rows in slot order";
        table.push_back({row[3], std::stoi(row[4]), std::stoi(row[5]), row[6] == "yes"});
    }
    EXPECT_EQ(tables.size(), 4u) << "two families, two firmware generations";
    int checked = 0;
    for (int t = 0; t < PadTypeCount; ++t) {
        const auto type = static_cast<TPadType>(t);
        if (DisplayFamilyOf(type) == dfNone)
            continue;
        for (const bool older : {true, false}) {
            SCOPED_TRACE(std::string(PadTypeNames[type]) + (older ? " older" : " newer"));
            ExpectTable(PicInfoSlotTable(type, older), tables[{DisplayFamilyOf(type), older}]);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6);
}

// Initialize reads the type and the firmware of padsim's pad.
TEST_F(PicInfoPadTest, InitializeBuildsTheTableOfThePadTypeAndFirmware) {
    const struct {
        TPadType Type;
        std::array<std::uint32_t, 4> Firmware;
        bool Unreadable;
        const TExpectedTable *Expected;
    } cases[] = {
        {ptLirraPad, {4, 9, 0, 1422}, false, &Lirra4x3Older},
        {ptLirraPad, {4, 0, 0, 1423}, false, &Lirra4x3Newer},
        {ptLirraPad, {5, 0, 0, 0}, false, &Lirra4x3Newer},
        {ptLirraPad, {5, 0, 0, 1500}, true, &Lirra4x3Older},
        {ptZeltoPad, {4, 9, 0, 1422}, false, &Wide16x9Older},
        {ptZeltoPad, {4, 0, 0, 1423}, false, &Wide16x9Newer},
        {ptZeltoPad, {5, 0, 0, 0}, false, &Wide16x9Newer},
        {ptZeltoPad, {5, 0, 0, 1500}, true, &Wide16x9Older},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(PadTypeNames[c.Type]) + " firmware " + std::to_string(c.Firmware[0]) +
                     " rev " + std::to_string(c.Firmware[3]) + (c.Unreadable ? " unreadable" : ""));
        TPadOptions options;
        options.Type = c.Type;
        options.Firmware = c.Firmware;
        // A pad whose answers echo another command never answers the version command.
        options.Faults.BadEcho = c.Unreadable;
        Start(options);
        FForm->AddNewFileInfo("Stale.img", 1, 1, false);
        FForm->SetRowHeld(0, true);
        FForm->Initialize();
        ExpectTable(FForm->FFileInfo, *c.Expected);
        EXPECT_FALSE(FForm->RowHeld(0));
        EXPECT_EQ(CountLog("[Info]:call Function cmdGetVersionInfo"), 1);
        const auto errors = Errors();
        const bool versionError = std::any_of(errors.begin(), errors.end(), [](const std::string &line) {
            return line.find("firmware version could not be read") != std::string::npos;
        });
        EXPECT_EQ(versionError, c.Unreadable);
    }
}

TEST_F(PicInfoPadTest, WithoutAPadTheTableIsTheWideOneOfOlderFirmwareAndTheErrorIsLogged) {
    FForm->Initialize();
    ExpectTable(FForm->FFileInfo, Wide16x9Older);
    EXPECT_EQ(CountLog("[ERROR]:TFormPicInfo.Initialize:: the pad's firmware version could not be read; the "
                       "picture names of older firmware are used"),
              1);
}

namespace {

// One update-mode case: which promo slots (1 to 4) hold a picture, which rows are held, which pad
// files the listing shows; what each promo row's upload is named and deletes, and what the pad
// holds afterwards (file name -> slot number whose picture it holds; 0 = the old file).
struct TUploadCase {
    const char *Title;
    TCMDJOB Job;
    std::set<int> EnabledSlots;
    std::set<int> HeldSlots;
    std::set<int> Listed; // PromoScreenN.img files on the pad
    std::vector<std::string> Names;
    std::vector<bool> Deletes;
    std::map<std::string, int> PadAfter;
};

const std::set<int> All4{1, 2, 3, 4};

const TUploadCase UploadCases[] = {
    {"update {1,3}",
     FLAGE_UPLOAD,
     {1, 3},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen2.img", "PromoScreen3.img"},
     {false, false, true, true},
     {{"PromoScreen1.img", 1}, {"PromoScreen2.img", 3}}},
    {"update {}",
     FLAGE_UPLOAD,
     {},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen1.img", "PromoScreen1.img", "PromoScreen1.img"},
     {true, true, true, true},
     {}},
    {"update {3,4}",
     FLAGE_UPLOAD,
     {3, 4},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen1.img", "PromoScreen1.img", "PromoScreen2.img"},
     {false, false, true, true},
     {{"PromoScreen1.img", 3}, {"PromoScreen2.img", 4}}},
    {"update {1,2,3,4}",
     FLAGE_UPLOAD,
     All4,
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"},
     {false, false, false, false},
     {{"PromoScreen1.img", 1}, {"PromoScreen2.img", 2}, {"PromoScreen3.img", 3}, {"PromoScreen4.img", 4}}},
    {"update {2}",
     FLAGE_UPLOAD,
     {2},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen1.img", "PromoScreen2.img", "PromoScreen2.img"},
     {false, true, true, true},
     {{"PromoScreen1.img", 2}}},
    // Only listed files are deleted: one an earlier upload of the same frame wrote is not listed.
    {"update {} with PromoScreen1-2 listed",
     FLAGE_UPLOAD,
     {},
     {},
     {1, 2},
     {"PromoScreen1.img", "PromoScreen1.img", "PromoScreen1.img", "PromoScreen1.img"},
     {true, true, false, false},
     {}},
    {"replace {2}",
     FLAGE_REPLACE,
     {2},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"},
     {false, false, false, false},
     {{"PromoScreen1.img", 0}, {"PromoScreen2.img", 2}, {"PromoScreen3.img", 0}, {"PromoScreen4.img", 0}}},
    {"no job {3,4}",
     FLAGE_UNKNOWN,
     {3, 4},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"},
     {false, false, false, false},
     {{"PromoScreen1.img", 0}, {"PromoScreen2.img", 0}, {"PromoScreen3.img", 3}, {"PromoScreen4.img", 4}}},
    {"no job {}",
     FLAGE_UNKNOWN,
     {},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"},
     {false, false, false, false},
     {{"PromoScreen1.img", 0}, {"PromoScreen2.img", 0}, {"PromoScreen3.img", 0}, {"PromoScreen4.img", 0}}},
    // A held file (listed, but not readable) is neither deleted nor written over by another slot.
    {"update {1,3}, slot 2 held",
     FLAGE_UPLOAD,
     {1, 3},
     {2},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"},
     {false, false, true, true},
     {{"PromoScreen1.img", 1}, {"PromoScreen2.img", 0}, {"PromoScreen3.img", 3}}},
    {"update {}, slot 1 held",
     FLAGE_UPLOAD,
     {},
     {1},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen2.img", "PromoScreen2.img"},
     {false, true, true, true},
     {{"PromoScreen1.img", 0}}},
    {"update {2,3,4}, slot 1 held",
     FLAGE_UPLOAD,
     {2, 3, 4},
     {1},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"},
     {false, false, false, true},
     {{"PromoScreen1.img", 0}, {"PromoScreen2.img", 2}, {"PromoScreen3.img", 3}, {"PromoScreen4.img", 4}}},
    // A held slot given a new picture is written in place, under its own name.
    {"update {1,4}, slot 4 held",
     FLAGE_UPLOAD,
     {1, 4},
     {4},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen2.img", "PromoScreen4.img"},
     {false, false, true, false},
     {{"PromoScreen1.img", 1}, {"PromoScreen2.img", 0}, {"PromoScreen4.img", 4}}},
};

} // namespace

// Runs the promo rows the way the whole-pad upload does (numbering restarted, rows in ascending
// order, the deletion before the write) against padsim's listing of PromoScreen1-4 and the sign
// files, and follows what the pad would hold.
TEST_F(PicInfoPadTest, UpdateModeRenumbersAndDeletesOnlyWhatTheListingHolds) {
    TPadOptions options;
    options.Type = ptZeltoPad;
    Start(options);
    for (const auto &c : UploadCases) {
        SCOPED_TRACE(c.Title);
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "PromoScreen" + std::to_string(n) + ".img";
            if (c.Listed.contains(n))
                FPad->FModel.Files().Create(name);
            else
                FPad->FModel.Files().Remove(name);
        }
        FPad->FModel.Files().Create("SignInput.qxi");
        ASSERT_EQ(CmdPadChangeMode(7, 0, true), 0);
        ASSERT_EQ(CmdPadListFileDirectory(false), 0);
        ASSERT_EQ(CmdPadChangeMode(1, 0, true), 0);

        FForm->Initialize();
        FForm->SetDoJobFlage(c.Job);
        for (int slot : c.EnabledSlots)
            FForm->FFileInfo[slot - 1].Enabled = true;
        for (int slot : c.HeldSlots)
            FForm->SetRowHeld(slot - 1, true);

        std::map<std::string, int> pad;
        for (int n : c.Listed)
            pad["PromoScreen" + std::to_string(n) + ".img"] = 0;
        FForm->SetLastImageID(1);
        std::vector<std::string> names;
        std::vector<bool> deletes;
        for (int fid = 0; fid < 4; ++fid) {
            const std::string current = FForm->FFileInfo[fid].FName;
            names.push_back(FForm->GetNextImageName(fid));
            deletes.push_back(FForm->ImageCanBeDeleted(fid));
            if (deletes.back())
                pad.erase(current);
            if (FForm->FFileInfo[fid].Enabled)
                pad[names.back()] = fid + 1;
        }
        EXPECT_EQ(names, c.Names);
        EXPECT_EQ(deletes, c.Deletes);
        EXPECT_EQ(pad, c.PadAfter);
        // The sign rows keep their names in every mode.
        EXPECT_EQ(FForm->GetNextImageName(4), "SignInput.qxi");
        EXPECT_EQ(FForm->GetNextImageName(5), "SignInfoBg.qxi");
    }
}

TEST_F(PicInfoPadTest, RowIndexesOutsideTheTableAreHarmless) {
    FForm->AddNewFileInfo("PromoScreen1.img", 640, 480, false);
    PadDirectory.resize(1);
    PadDirectory[0].FName = "PromoScreen1.img";
    for (const int fid : {-1, 1, 7, 1000000}) {
        EXPECT_EQ(FForm->GetNextImageName(fid), "");
        EXPECT_FALSE(FForm->ImageCanBeDeleted(fid));
        FForm->SetRowHeld(fid, true);
        EXPECT_FALSE(FForm->RowHeld(fid));
    }
    EXPECT_EQ(FForm->LastImageID(), 1u);
}

TEST_F(PicInfoPadTest, FileInfoRowsAreFoundWithoutExtensionAndLetterCase) {
    EXPECT_EQ(FForm->GetFileInfoIndex("PromoScreen1.img"), -1);
    for (const auto &row : PicInfoSlotTable(ptZeltoPad, false))
        FForm->AddNewFileInfo(row.FName, row.Width, row.Height, row.Transparent);
    const std::pair<const char *, int> cases[] = {{"promoscreen2.qxi", 1},
                                                  {"PROMOSCREEN2", 1},
                                                  {"PromoScreen4.img", 3},
                                                  {"signinfofg.bmp", 6},
                                                  {"SignInput", 4},
                                                  {"PromoScreen", -1},
                                                  {"", -1},
                                                  {"PromoScreen2.img.bak", -1},
                                                  {"dir/SignInput.x", -1},
                                                  {"sign input", -1}};
    for (const auto &[key, index] : cases)
        EXPECT_EQ(FForm->GetFileInfoIndex(key), index) << key;
}

TEST_F(PicInfoPadTest, RowsAreAppendedOrOverwritten) {
    EXPECT_EQ(FForm->AddNewFileInfo("PromoScreen1.img", 640, 480, false), 0);
    EXPECT_EQ(FForm->AddNewFileInfo("SignInfoFg.qxi", 480, 272, true), 1);
    EXPECT_EQ(FForm->OverWriteFileInfo("promoscreen1.bmp", "PromoScreen9.img", true, true), 0);
    EXPECT_EQ(FForm->FFileInfo[0].FName, "PromoScreen9.img");
    EXPECT_EQ(FForm->FFileInfo[0].Width, 640);
    EXPECT_EQ(FForm->FFileInfo[0].Height, 480);
    EXPECT_TRUE(FForm->FFileInfo[0].Enabled);
    EXPECT_TRUE(FForm->FFileInfo[0].Transparent);
    EXPECT_EQ(FForm->OverWriteFileInfo("Logo", "Logo.img", false, false), 2);
    ASSERT_EQ(FForm->FFileInfo.size(), 3u);
    EXPECT_EQ(FForm->FFileInfo[2].FName, "Logo.img");
    EXPECT_EQ(FForm->FFileInfo[2].Width, 0);
    EXPECT_EQ(FForm->FFileInfo[2].Height, 0);
    // Names keep at most 255 characters.
    const int row = FForm->AddNewFileInfo(std::string(300, 'x') + ".img", 1, 1, false);
    EXPECT_EQ(FForm->FFileInfo[row].FName, std::string(255, 'x'));
}

TEST_F(PicInfoPadTest, FormCreateChoosesTheJobFlagByTheRunMode) {
    EXPECT_EQ(FForm->DoJobFlage(), FLAGE_UPLOAD);
    EXPECT_EQ(FForm->LastImageID(), 1u);
    EXPECT_EQ(FForm->VBrightness(), -1);
    EXPECT_FALSE(FForm->PBrightness());
    EXPECT_FALSE(FForm->NeedToReset());
    SetProgramArguments({"PromoScreen1=a.png"});
    TFormPicInfo batch;
    EXPECT_EQ(batch.DoJobFlage(), FLAGE_UNKNOWN);
    SetProgramArguments({});
}

namespace {

struct TBrightnessCase {
    std::int32_t VBrightness;
    bool PBrightness;
    bool Fails; // the pad answers with another command's code
    std::int32_t Result;
    const char *Note;
    int SetCommands;
    int PersistCommands;
    int Brightness;           // the pad's display brightness afterwards (-1: not checked)
    int PersistentBrightness; // what the pad keeps over a restart afterwards
    bool OutsideError;
};

} // namespace

// The pad starts at brightness 100 (persistent 100) and has the minimum 10.
TEST_F(PicInfoPadTest, BrightnessOptionsReachThePad) {
    const char *notChanged = "[Info]:Note: Brightness will not be changed!";
    const TBrightnessCase cases[] = {
        {-1, false, false, 0, notChanged, 0, 0, 100, 100, false},
        {0, false, false, 0, "[Info]:Note: Brightness will be changed! --> 0", 1, 0, 10, 100, false},
        {55, false, false, 0, "[Info]:Note: Brightness will be changed! --> 55", 1, 0, 55, 100, false},
        {100, false, false, 0, "[Info]:Note: Brightness will be changed! --> 100", 1, 0, 100, 100, false},
        {101, false, false, 0, "[Info]:Note: Brightness will be changed! --> 101", 0, 0, 100, 100, true},
        {-5, false, false, 0, "[Info]:Note: Brightness will be changed! --> -5", 0, 0, 100, 100, true},
        {60, true, false, 0, "[Info]:Note: Brightness will be changed! --> 60", 1, 1, 60, 60, false},
        // Persist alone is checked with 255 against the minimum, so it is sent.
        {-1, true, false, 0, notChanged, 0, 1, 100, 100, false},
        // Below the pad's minimum the persist command is not sent, and that is no failure.
        {5, true, false, 0, "[Info]:Note: Brightness will be changed! --> 5", 1, 0, 10, 100, false},
        {60, true, true, PadChannelFailure, "[Info]:Note: Brightness will be changed! --> 60", 1, 0, -1, 100,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("vBrightness " + std::to_string(c.VBrightness) + (c.PBrightness ? " persist" : "") +
                     (c.Fails ? " failing pad" : ""));
        TPadOptions options;
        options.Faults.BadEcho = c.Fails;
        Start(options);
        ASSERT_EQ(FPad->FModel.Brightness(), 100);
        FForm->SetVBrightness(c.VBrightness);
        FForm->SetPBrightness(c.PBrightness);
        EXPECT_EQ(FForm->SetPadBrightness(), c.Result);
        EXPECT_EQ(CountLog(c.Note), 1);
        EXPECT_EQ(CommandCount(HID_CMD_SET_BRIGHTNESS), c.SetCommands);
        EXPECT_EQ(CommandCount(HID_CMD_PERSIST_BRIGHTNESS), c.PersistCommands);
        if (c.Brightness >= 0) {
            EXPECT_EQ(FPad->FModel.Brightness(), c.Brightness);
        }
        EXPECT_EQ(FPad->FModel.PersistentBrightness(), c.PersistentBrightness);
        const std::string outside = "[ERROR]:SetPadBrightness:: the brightness " +
                                    std::to_string(c.VBrightness) +
                                    " lies outside 0 to 100 and was not applied";
        EXPECT_EQ(CountLog(outside), c.OutsideError ? 1 : 0);
    }
}

namespace {

class PicInfoDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitHidGlobals();
        SetProgramArguments({});
    }
    void TearDown() override { FinalizeHidGlobals(); }
};

} // namespace

TEST_F(PicInfoDialogTest, LayoutIsAGreyFixedDialogWithTheSizePicture) {
    TFormPicInfo form;
    EXPECT_EQ(form.size(), QSize(248, 200));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(128, 128, 128));
    ASSERT_NE(form.img1, nullptr);
    EXPECT_EQ(form.img1->geometry(), QRect(26, 16, 195, 169));
}

TEST_F(PicInfoDialogTest, WithoutAPadTheSizePictureStaysAsItWas) {
    TFormPicInfo form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.img1->pixmap().isNull());
    form.close();
}

TEST_F(PicInfoDialogTest, AClickOnThePictureClosesTheDialog) {
    TFormPicInfo form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.img1, Qt::RightButton);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.img1, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(form.isVisible());
}

// The size picture of the attached pad's family, through padsim.
TEST_F(PicInfoPadTest, ShowingTheDialogLoadsTheSizePictureOfThePadFamily) {
    const std::pair<TPadType, const char *> cases[] = {
        {ptLirraPad, "PROMO_SIZE_4X3"}, {ptWennaPad, "PROMO_SIZE_16X9"}, {ptZeltoPad, "PROMO_SIZE_16X9"}};
    for (const auto &[type, name] : cases) {
        SCOPED_TRACE(name);
        const QImage expected = LoadBitmapResource(name);
        ASSERT_FALSE(expected.isNull()) << "the executable carries no " << name;
        TPadOptions options;
        options.Type = type;
        Start(options);
        TFormPicInfo form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.img1->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  expected.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(form.img1->geometry(), QRect(QPoint(26, 16), expected.size()));
        form.close();
    }
}

// The widgets need a QApplication that ends before the process does (Qt's input devices are freed
// with it).
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
