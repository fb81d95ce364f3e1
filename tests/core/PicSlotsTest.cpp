// The slot rules without any window: slot tables per pad type and firmware (from padsim's pad),
// update-mode naming and deletion against a listed pad directory, the row lookups, held rows, the
// options of a new run, whether an upload has work, what a download leaves, the files an upload
// puts at risk, the names of a message, the brightness options sent to padsim's pad, and the pad
// files that docs/protocol.md lists.
#include "../pad/DocTables.h"
#include "../pad/PadFileTestSupport.h"

#include "core/PicSlots.h"
#include "pad/DisplayFamily.h"
#include "pad/Hidutilitys.h"

#include <gtest/gtest.h>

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

} // namespace

// docs/protocol.md lists the table of each display family and firmware: every type of the family
// gets it.
TEST(PicInfoTable, TheProtocolDocumentHoldsEachFamilysTable) {
    const TDocTable doc = DocTable(ReadTextFile(QX_PROTOCOL_DOC), "Pad files");
    ASSERT_EQ(doc.Header, (TDocRow{"family", "firmware", "row", "pad file", "width", "height", "transparent"}));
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

namespace {

// The slot rules over padsim's pad.
class PicSlotsPadTest : public PadTestbedFixture {
protected:
    void TearDown() override {
        PadDirectory.clear();
        PadTestbedFixture::TearDown();
    }

    // A fresh table of the 16:9 pads of newer firmware, built without a pad.
    void FreshWideTable() {
        FSlots = TPicSlots();
        for (const auto &row : PicInfoSlotTable(ptZeltoPad, false))
            FSlots.AddNewFileInfo(row.FName, row.Width, row.Height, row.Transparent);
    }
    // The pad directory as a listing left it.
    static void List(const std::vector<std::string> &Names) {
        PadDirectory.clear();
        for (const std::string &name : Names) {
            PadDirectory.emplace_back();
            PadDirectory.back().FName = name;
        }
    }

    // Plugs in a pad model behind a recorder that can refuse a command.
    TFaultPad &StartRecorded(const TPadOptions &Options) {
        auto pad = std::make_unique<TFaultPad>(Options);
        TFaultPad &recorded = *pad;
        StartWith(std::move(pad));
        recorded.ClearEvents();
        return recorded;
    }

    TPicSlots FSlots;
};

int CommandCount(const TFaultPad &Pad, std::uint8_t Code) {
    return static_cast<int>(Pad.CommandsOf(Code).size());
}

} // namespace

TEST(PicSlotsFirmware, OlderMeansMajorBelowFiveAndRevisionBelow1423) {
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

TEST(PicSlotsTable, EveryTypeButLirraGetsTheWideTable) {
    ExpectTable(PicInfoSlotTable(ptLirraPad, true), Lirra4x3Older);
    ExpectTable(PicInfoSlotTable(ptLirraPad, false), Lirra4x3Newer);
    for (const TPadType type : {ptWennaPad, ptZeltoPad, ptUnknown, ptTamber1x}) {
        SCOPED_TRACE(PadTypeNames[type]);
        ExpectTable(PicInfoSlotTable(type, true), Wide16x9Older);
        ExpectTable(PicInfoSlotTable(type, false), Wide16x9Newer);
    }
}

// A new run starts from the same options whatever the run before left, but for the job flag.
TEST(PicSlotsOptions, ANewRunChoosesTheJobFlagByTheRunModeAndResetsTheRest) {
    EXPECT_EQ(TPicSlots().DoJobFlage(), FLAGE_UNKNOWN);
    const std::pair<bool, TCMDJOB> cases[] = {{true, FLAGE_UPLOAD}, {false, FLAGE_UNKNOWN}};
    for (const auto &[interactive, job] : cases) {
        SCOPED_TRACE(interactive ? "interactive" : "batch");
        TPicSlots run;
        run.SetDoJobFlage(FLAGE_REPLACE);
        run.SetLastImageID(7);
        run.SetVBrightness(50);
        run.SetPBrightness(true);
        run.SetNeedToReset(true);
        run.ResetOptions(interactive);
        EXPECT_EQ(run.DoJobFlage(), job);
        EXPECT_EQ(run.LastImageID(), 1u);
        EXPECT_EQ(run.VBrightness(), -1);
        EXPECT_FALSE(run.PBrightness());
        EXPECT_FALSE(run.NeedToReset());
    }
}

// Initialize reads the type and the firmware of padsim's pad.
TEST_F(PicSlotsPadTest, InitializeBuildsTheTableOfThePadTypeAndFirmware) {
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
        FSlots.AddNewFileInfo("Stale.img", 1, 1, false);
        FSlots.SetRowHeld(0, true);
        FSlots.SlotWritten(0, "Stale.img");
        FSlots.Initialize();
        ExpectTable(FSlots.FFileInfo, *c.Expected);
        EXPECT_FALSE(FSlots.RowHeld(0));
        EXPECT_EQ(FSlots.SlotOrigin(0), soNothing);
        EXPECT_FALSE(FSlots.PadFileKnown("Stale.img"));
        EXPECT_EQ(CountLog("[Info]:call Function cmdGetVersionInfo"), 1);
        const auto errors = Errors();
        const bool versionError = std::any_of(errors.begin(), errors.end(), [](const std::string &line) {
            return line.find("firmware version could not be read") != std::string::npos;
        });
        EXPECT_EQ(versionError, c.Unreadable);
    }
}

TEST_F(PicSlotsPadTest, WithoutAPadTheTableIsTheWideOneOfOlderFirmwareAndTheErrorIsLogged) {
    FSlots.Initialize();
    ExpectTable(FSlots.FFileInfo, Wide16x9Older);
    EXPECT_EQ(CountLog("[ERROR]:TFormPicInfo.Initialize:: the pad's firmware version could not be read; the "
                       "picture names of older firmware are used"),
              1);
}

namespace {

// One update-mode case: which slots (1 to 4 the promo screens, 5 the sign input) hold a picture,
// which rows are held, which pad files the listing shows; what each promo row's upload is named and
// deletes, and what the pad holds afterwards (file name -> slot number whose picture it holds; 0 =
// the old file).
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
    // An enabled sign slot is no promo picture: it does not keep a promo file from its deletion.
    {"update {1} and the sign input",
     FLAGE_UPLOAD,
     {1, 5},
     {},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen2.img", "PromoScreen2.img"},
     {false, true, true, true},
     {{"PromoScreen1.img", 1}}},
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
    // Every held number in a row is skipped, not only the first.
    {"update {3}, slots 1 and 2 held",
     FLAGE_UPLOAD,
     {3},
     {1, 2},
     All4,
     {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"},
     {false, false, true, true},
     {{"PromoScreen1.img", 0}, {"PromoScreen2.img", 0}, {"PromoScreen3.img", 3}}},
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
TEST_F(PicSlotsPadTest, UpdateModeRenumbersAndDeletesOnlyWhatTheListingHolds) {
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

        FSlots.Initialize();
        FSlots.SetDoJobFlage(c.Job);
        for (int slot : c.EnabledSlots)
            FSlots.FFileInfo[slot - 1].Enabled = true;
        for (int slot : c.HeldSlots)
            FSlots.SetRowHeld(slot - 1, true);

        std::map<std::string, int> pad;
        for (int n : c.Listed)
            pad["PromoScreen" + std::to_string(n) + ".img"] = 0;
        FSlots.SetLastImageID(1);
        std::vector<std::string> names;
        std::vector<bool> deletes;
        for (int fid = 0; fid < 4; ++fid) {
            const std::string current = FSlots.FFileInfo[fid].FName;
            names.push_back(FSlots.GetNextImageName(fid));
            deletes.push_back(FSlots.ImageCanBeDeleted(fid));
            if (deletes.back())
                pad.erase(current);
            if (FSlots.FFileInfo[fid].Enabled)
                pad[names.back()] = fid + 1;
        }
        EXPECT_EQ(names, c.Names);
        EXPECT_EQ(deletes, c.Deletes);
        EXPECT_EQ(pad, c.PadAfter);
        // The sign rows keep their names in every mode.
        EXPECT_EQ(FSlots.GetNextImageName(4), "SignInput.qxi");
        EXPECT_EQ(FSlots.GetNextImageName(5), "SignInfoBg.qxi");
    }
}

TEST_F(PicSlotsPadTest, RowIndexesOutsideTheTableAreHarmless) {
    FSlots.AddNewFileInfo("PromoScreen1.img", 640, 480, false);
    PadDirectory.resize(1);
    PadDirectory[0].FName = "PromoScreen1.img";
    for (const TCMDJOB job : {FLAGE_UNKNOWN, FLAGE_UPLOAD}) {
        SCOPED_TRACE("job " + std::to_string(job));
        FSlots.SetDoJobFlage(job);
        for (const int fid : {-1, 1, 7, 1000000}) {
            EXPECT_EQ(FSlots.GetNextImageName(fid), "");
            EXPECT_FALSE(FSlots.ImageCanBeDeleted(fid));
            FSlots.SetRowHeld(fid, true);
            EXPECT_FALSE(FSlots.RowHeld(fid));
        }
        EXPECT_EQ(FSlots.LastImageID(), 1u);
    }
}

TEST_F(PicSlotsPadTest, FileInfoRowsAreFoundWithoutExtensionAndLetterCase) {
    EXPECT_EQ(FSlots.GetFileInfoIndex("PromoScreen1.img"), -1);
    for (const auto &row : PicInfoSlotTable(ptZeltoPad, false))
        FSlots.AddNewFileInfo(row.FName, row.Width, row.Height, row.Transparent);
    const std::pair<const char *, int> cases[] = {{"promoscreen2.qxi", 1},
                                                  {"PROMOSCREEN2", 1},
                                                  {"PromoScreen4.img", 3},
                                                  {"signinfofg.bmp", 6},
                                                  {"SignInput", 4},
                                                  {"PromoScreen", -1},
                                                  {"", -1},
                                                  {"PromoScreen2.img.bak", -1},
                                                  {"dir/SignInput.x", -1},
                                                  {"SignInput.d/x", -1},
                                                  {"sign input", -1}};
    for (const auto &[key, index] : cases)
        EXPECT_EQ(FSlots.GetFileInfoIndex(key), index) << key;
}

TEST_F(PicSlotsPadTest, RowsAreAppendedOrOverwritten) {
    EXPECT_EQ(FSlots.AddNewFileInfo("PromoScreen1.img", 640, 480, false), 0);
    EXPECT_EQ(FSlots.AddNewFileInfo("SignInfoFg.qxi", 480, 272, true), 1);
    EXPECT_EQ(FSlots.OverWriteFileInfo("promoscreen1.bmp", "PromoScreen9.img", true, true), 0);
    EXPECT_EQ(FSlots.FFileInfo[0].FName, "PromoScreen9.img");
    EXPECT_EQ(FSlots.FFileInfo[0].Width, 640);
    EXPECT_EQ(FSlots.FFileInfo[0].Height, 480);
    EXPECT_TRUE(FSlots.FFileInfo[0].Enabled);
    EXPECT_TRUE(FSlots.FFileInfo[0].Transparent);
    EXPECT_EQ(FSlots.OverWriteFileInfo("Logo", "Logo.img", false, false), 2);
    ASSERT_EQ(FSlots.FFileInfo.size(), 3u);
    EXPECT_EQ(FSlots.FFileInfo[2].FName, "Logo.img");
    EXPECT_EQ(FSlots.FFileInfo[2].Width, 0);
    EXPECT_EQ(FSlots.FFileInfo[2].Height, 0);
    // Names keep at most 255 characters.
    const int row = FSlots.AddNewFileInfo(std::string(300, 'x') + ".img", 1, 1, false);
    EXPECT_EQ(FSlots.FFileInfo[row].FName, std::string(255, 'x'));
    EXPECT_EQ(FSlots.OverWriteFileInfo("Logo", std::string(300, 'y'), false, false), 2);
    EXPECT_EQ(FSlots.FFileInfo[2].FName, std::string(255, 'y'));
}

namespace {

// Which rows (0 to 6) hold a picture, which are held, which files the listing shows, and whether an
// upload would write or delete anything.
struct TWorkDueCase {
    const char *Title;
    TCMDJOB Job;
    std::set<int> EnabledRows;
    std::set<int> HeldRows;
    std::vector<std::string> Listed;
    bool Due;
};

} // namespace

TEST_F(PicSlotsPadTest, AnUploadHasWorkForAnEnabledFrameSlotOrAPromoFileToDelete) {
    const std::vector<std::string> promos{"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img",
                                          "PromoScreen4.img"};
    const TWorkDueCase cases[] = {
        {"update, promo files listed", FLAGE_UPLOAD, {}, {}, promos, true},
        {"update, nothing listed", FLAGE_UPLOAD, {}, {}, {}, false},
        {"replace, promo files listed", FLAGE_REPLACE, {}, {}, promos, false},
        {"replace, promo slot 2 enabled", FLAGE_REPLACE, {1}, {}, {}, true},
        {"update, the sign input enabled", FLAGE_UPLOAD, {4}, {}, {}, true},
        // Update mode deletes promo files only.
        {"update, the sign files listed", FLAGE_UPLOAD, {}, {}, {"SignInput.qxi", "SignInfoBg.qxi"}, false},
        // No frame slot fills the sign-info foreground.
        {"update, the sign-info foreground enabled", FLAGE_UPLOAD, {6}, {}, {}, false},
        {"update, the listed promo file held", FLAGE_UPLOAD, {}, {0}, {"PromoScreen1.img"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        FreshWideTable();
        FSlots.SetDoJobFlage(c.Job);
        for (int fid : c.EnabledRows)
            FSlots.FFileInfo[fid].Enabled = true;
        for (int fid : c.HeldRows)
            FSlots.SetRowHeld(fid, true);
        List(c.Listed);
        EXPECT_EQ(FSlots.SlotWorkDue(), c.Due);
    }
}

namespace {

// One slot's download: whether it gave the slot a picture, whether the row is held; then where the
// slot's picture came from and whether its pad file counts as read, asked under another extension.
struct TDownloadCase {
    int Fid;
    bool Enabled;
    bool Held;
    const char *Asked;
    TSlotOrigin Origin;
    bool Known;
};

} // namespace

// The listing holds the promo files and the sign input under another extension than its row's.
TEST_F(PicSlotsPadTest, ADownloadedSlotHoldsWhatThePadHoldsUnlessItIsHeld) {
    const TDownloadCase cases[] = {
        {0, true, false, "promoscreen1.bmp", soPad, true},
        {1, false, false, "PromoScreen2.qxi", soNothing, true},
        {2, true, true, "PromoScreen3.img", soNothing, false},
        {4, true, false, "SignInput.qxi", soPad, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Asked);
        FreshWideTable();
        List({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img",
              "SignInput.img"});
        FSlots.FFileInfo[c.Fid].Enabled = c.Enabled;
        FSlots.SetRowHeld(c.Fid, c.Held);
        FSlots.SetSlotOrigin(c.Fid, soOpened);
        FSlots.SlotDownloaded(c.Fid);
        EXPECT_EQ(FSlots.SlotOrigin(c.Fid), c.Origin);
        EXPECT_EQ(FSlots.PadFileKnown(c.Asked), c.Known);
        EXPECT_FALSE(FSlots.PadFileKnown("PromoScreen4.img"));
        EXPECT_TRUE(FSlots.OpenedSlotsNotWritten().empty());
    }
}

// Slot 2 is held: promo slot 3's picture goes to PromoScreen3.img, which update mode also deletes
// first. The question runs the upload's numbering from 1 whatever this table's next number is. The
// sign input, which the listing does not hold, risks nothing; a file written is no longer at risk.
TEST_F(PicSlotsPadTest, TheFilesAtRiskFollowTheUploadsNumberingAndAreNamedOnce) {
    FreshWideTable();
    List({"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img", "PromoScreen4.img"});
    FSlots.SetDoJobFlage(FLAGE_UPLOAD);
    for (const int fid : {0, 2, 4})
        FSlots.FFileInfo[fid].Enabled = true;
    FSlots.SetRowHeld(1, true);
    FSlots.SetLastImageID(3);
    EXPECT_EQ(FSlots.UnreadPadFilesAtRisk(),
              (std::vector<std::string>{"PromoScreen1.img", "PromoScreen3.img", "PromoScreen4.img"}));
    EXPECT_EQ(FSlots.LastImageID(), 3u);
    FSlots.SlotWritten(2, "PromoScreen3.img");
    EXPECT_EQ(FSlots.SlotOrigin(2), soPad);
    EXPECT_EQ(FSlots.UnreadPadFilesAtRisk(),
              (std::vector<std::string>{"PromoScreen1.img", "PromoScreen4.img"}));
}

// Promo numbers have up to six digits; a longer one is no promo number and starts no run.
TEST(PicSlotsNames, PromoRunsOfSeveralDigitsAreShortened) {
    const struct {
        std::vector<std::string> In;
        const char *Text;
    } cases[] = {
        {{"PromoScreen9.img", "PromoScreen10.img", "PromoScreen11.img"}, "PromoScreen9-11.img"},
        {{"PromoScreen999998.img", "PromoScreen999999.img"}, "PromoScreen999998-999999.img"},
        {{"PromoScreen999999.img", "PromoScreen1000000.img"},
         "PromoScreen999999.img and PromoScreen1000000.img"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PadFileNamesText(c.In), c.Text);
}

namespace {

struct TBrightnessCase {
    std::int32_t VBrightness;
    bool PBrightness;
    bool Fails;           // the pad answers with another command's code
    std::uint8_t Refused; // the status the pad answers the set command with (0: it is carried out)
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
TEST_F(PicSlotsPadTest, BrightnessOptionsReachThePad) {
    const char *notChanged = "[Info]:Note: Brightness will not be changed!";
    const char *changedTo60 = "[Info]:Note: Brightness will be changed! --> 60";
    const std::uint8_t notImplemented = 5;
    const TBrightnessCase cases[] = {
        {-1, false, false, 0, 0, notChanged, 0, 0, 100, 100, false},
        {0, false, false, 0, 0, "[Info]:Note: Brightness will be changed! --> 0", 1, 0, 10, 100, false},
        {55, false, false, 0, 0, "[Info]:Note: Brightness will be changed! --> 55", 1, 0, 55, 100, false},
        {100, false, false, 0, 0, "[Info]:Note: Brightness will be changed! --> 100", 1, 0, 100, 100, false},
        {101, false, false, 0, 0, "[Info]:Note: Brightness will be changed! --> 101", 0, 0, 100, 100, true},
        {-5, false, false, 0, 0, "[Info]:Note: Brightness will be changed! --> -5", 0, 0, 100, 100, true},
        {60, true, false, 0, 0, changedTo60, 1, 1, 60, 60, false},
        // Persist alone is checked with 255 against the minimum, so it is sent.
        {-1, true, false, 0, 0, notChanged, 0, 1, 100, 100, false},
        // Below the pad's minimum the persist command is not sent, and that is no failure.
        {5, true, false, 0, 0, "[Info]:Note: Brightness will be changed! --> 5", 1, 0, 10, 100, false},
        {60, true, true, 0, PadChannelFailure, changedTo60, 1, 0, -1, 100, false},
        // A refused set is the result, and nothing is made persistent after it.
        {60, false, false, notImplemented, notImplemented, changedTo60, 1, 0, 100, 100, false},
        {60, true, false, notImplemented, notImplemented, changedTo60, 1, 0, 100, 100, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("vBrightness " + std::to_string(c.VBrightness) + (c.PBrightness ? " persist" : "") +
                     (c.Fails ? " failing pad" : "") + (c.Refused != 0 ? " set refused" : ""));
        TPadOptions options;
        options.Faults.BadEcho = c.Fails;
        TFaultPad &pad = StartRecorded(options);
        ASSERT_FALSE(HasFatalFailure());
        if (c.Refused != 0)
            pad.Refuse(HID_CMD_SET_BRIGHTNESS, 1, c.Refused);
        ASSERT_EQ(pad.FModel.Brightness(), 100);
        FSlots.SetVBrightness(c.VBrightness);
        FSlots.SetPBrightness(c.PBrightness);
        EXPECT_EQ(FSlots.SetPadBrightness(), c.Result);
        EXPECT_EQ(CountLog(c.Note), 1);
        EXPECT_EQ(CommandCount(pad, HID_CMD_SET_BRIGHTNESS), c.SetCommands);
        EXPECT_EQ(CommandCount(pad, HID_CMD_PERSIST_BRIGHTNESS), c.PersistCommands);
        if (c.Brightness >= 0) {
            EXPECT_EQ(pad.FModel.Brightness(), c.Brightness);
        }
        EXPECT_EQ(pad.FModel.PersistentBrightness(), c.PersistentBrightness);
        const std::string outside = "[ERROR]:SetPadBrightness:: the brightness " +
                                    std::to_string(c.VBrightness) +
                                    " lies outside 0 to 100 and was not applied";
        EXPECT_EQ(CountLog(outside), c.OutsideError ? 1 : 0);
    }
}
