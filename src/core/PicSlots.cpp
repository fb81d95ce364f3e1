/*
 * Builds the table of picture rows a pad holds for its display family and firmware, and keeps the
 * per-row state an upload or download works through. Initialize reads the firmware version and
 * fills the rows. GetNextImageName and ImageCanBeDeleted apply the upload's naming and deletion
 * rules on top of the held rows and the pad listing in PadDirectory. SlotDownloaded and
 * SlotWritten record the pad files whose contents the program has seen, which UnreadPadFilesAtRisk
 * checks. FHeld and FOrigin are grown lazily to FFileInfo's size, so a row added later counts as
 * not held and as soNothing until it is set.
 */
#include "core/PicSlots.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "pad/DisplayFamily.h"
#include "pad/Hidutilitys.h"
#include "platform/TextUnits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <limits>

// Index order matches the first six rows of every slot table, so a FID of 0 to 5 names the same
// slot in both.
const std::array<const char *, FrameSlotCount> FrameSlotNames = {
    "PromoScreen1", "PromoScreen2", "PromoScreen3", "PromoScreen4", "SignInput", "SignInfoBg"};

namespace {

// Used both as a substring test (IsPromoName) and as a case-insensitive prefix whose length is
// sizeof PromoMarker - 1 (SplitPromoName, PadFileNamesText).
constexpr char PromoMarker[] = "PromoScreen";
// What a firmware record holds when the pad did not answer the version command.
constexpr std::int32_t VersionNotRead = std::numeric_limits<std::int32_t>::min();

// One row of a slot table: the pad file name, the picture's size in pixels, and whether it is
// drawn transparent.
struct TSlotRow {
    const char *Name;
    int Width;
    int Height;
    bool Transparent;
};

using TSlotRows = std::array<TSlotRow, PicInfoRowCount>;

// PicInfoSlotTable picks one of the four tables by display family and firmware age. The older
// tables name the sign screens with .img and the newer ones with .qxi, while the promo names stay
// .img in all four.
constexpr TSlotRows Rows4x3Older{{{"PromoScreen1.img", 640, 480, false},
                                  {"PromoScreen2.img", 640, 480, false},
                                  {"PromoScreen3.img", 640, 480, false},
                                  {"PromoScreen4.img", 640, 480, false},
                                  {"SignInput.img", 640, 170, false},
                                  {"SignInfoBg.img", 640, 310, false},
                                  {"SignInfoFg.img", 640, 310, false}}};
constexpr TSlotRows Rows4x3Newer{{{"PromoScreen1.img", 640, 480, false},
                                  {"PromoScreen2.img", 640, 480, false},
                                  {"PromoScreen3.img", 640, 480, false},
                                  {"PromoScreen4.img", 640, 480, false},
                                  {"SignInput.qxi", 640, 170, false},
                                  {"SignInfoBg.qxi", 640, 310, false},
                                  {"SignInfoFg.qxi", 640, 310, false}}};
constexpr TSlotRows Rows16x9Older{{{"PromoScreen1.img", 480, 272, false},
                                   {"PromoScreen2.img", 480, 272, false},
                                   {"PromoScreen3.img", 480, 272, false},
                                   {"PromoScreen4.img", 480, 272, false},
                                   {"SignInput.img", 480, 272, false},
                                   {"g8SignInfoBg.img", 480, 272, false},
                                   {"g8SignInfoFg.img", 640, 310, false}}};
// The only row in any table marked transparent is this table's SignInfoFg.qxi.
constexpr TSlotRows Rows16x9Newer{{{"PromoScreen1.img", 480, 272, false},
                                   {"PromoScreen2.img", 480, 272, false},
                                   {"PromoScreen3.img", 480, 272, false},
                                   {"PromoScreen4.img", 480, 272, false},
                                   {"SignInput.qxi", 480, 272, false},
                                   {"SignInfoBg.qxi", 640, 310, false},
                                   {"SignInfoFg.qxi", 480, 272, true}}};

// The name without its extension: everything from the last "." of the last path part on is dropped.
std::string WithoutExtension(const std::string &Name) {
    // Only '/' counts as a path separator. "dir.v2/file" returns unchanged because its last dot
    // lies before the slash, and "PromoScreen1.img" gives "PromoScreen1".
    const auto dot = Name.rfind('.');
    const auto slash = Name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Name;
    return Name.substr(0, dot);
}

// Case-sensitive and anywhere in the name, unlike SplitPromoName, which needs the marker as a
// case-insensitive prefix.
bool IsPromoName(const std::string &Name) {
    return Name.find(PromoMarker) != std::string::npos;
}

// Always gives the .img extension, whatever the table uses. Callers that compare the result strip
// it with WithoutExtension.
std::string PromoFileName(std::uint32_t Number) {
    char text[32];
    std::snprintf(text, sizeof text, "PromoScreen%d.img", static_cast<int>(Number));
    return text;
}

// The number of a "PromoScreenN.ext" name and the extension; false for any other name.
bool SplitPromoName(const std::string &Name, int &Number, std::string &Extension) {
    // A name that is only the marker, or shorter, is refused before the substr.
    const std::size_t marker = sizeof PromoMarker - 1;
    if (Name.size() <= marker || !SameTextAscii(Name.substr(0, marker), PromoMarker))
        return false;
    std::size_t end = marker;
    while (end < Name.size() && std::isdigit(static_cast<unsigned char>(Name[end])) != 0)
        ++end;
    // At least one digit is required, and at most six so that stoi cannot overflow.
    // "PromoScreen12.qxi" gives 12 and ".qxi", while "PromoScreen.img" is refused.
    if (end == marker || end - marker > 6)
        return false;
    Number = std::stoi(Name.substr(marker, end - marker));
    Extension = Name.substr(end);
    return true;
}

// The listed name of a pad file (the directory may hold it under another extension); the name
// itself when the directory does not list it.
std::string ListedName(const std::string &Name) {
    // A negative index means PadDirectory does not list the name.
    const int index = FindPadFile(Name, true);
    return index >= 0 ? PadDirectory[static_cast<std::size_t>(index)].FName : Name;
}

} // namespace

// Joins the names with ", " and a final " and ", collapsing runs of promo names whose numbers rise
// by exactly one and share an extension. For example, PromoScreen1.img, PromoScreen2.img,
// PromoScreen3.img and SignInput.qxi give "PromoScreen1-3.img and SignInput.qxi". Descending
// numbers or mixed extensions stay separate, and an empty list gives an empty string.
std::string PadFileNamesText(const std::vector<std::string> &Names) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < Names.size();) {
        int first = 0;
        std::string extension;
        std::size_t next = i + 1;
        if (SplitPromoName(Names[i], first, extension)) {
            int last = first;
            int number = 0;
            std::string ext;
            while (next < Names.size() && SplitPromoName(Names[next], number, ext) && number == last + 1 &&
                   ext == extension) {
                last = number;
                ++next;
            }
            if (last > first) {
                // The prefix keeps the first name's own spelling of the marker, so its case is
                // preserved.
                parts.push_back(Names[i].substr(0, sizeof PromoMarker - 1) + std::to_string(first) + "-" +
                                std::to_string(last) + extension);
                i = next;
                continue;
            }
        }
        parts.push_back(Names[i]);
        i = i + 1;
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// Both parts must be low. Major 4 with revision 2000 counts as newer firmware.
bool IsOlderFirmware(const TFirmwareInfo &Info) {
    return Info.major < 5 && Info.revision < 1423;
}

// Any family other than df4x3 gets the 16x9 rows.
std::vector<TFileDescriptor> PicInfoSlotTable(TPadType PadType, bool OlderFirmware) {
    const TSlotRows &rows = DisplayFamilyOf(PadType) == df4x3
                                ? (OlderFirmware ? Rows4x3Older : Rows4x3Newer)
                                : (OlderFirmware ? Rows16x9Older : Rows16x9Newer);
    std::vector<TFileDescriptor> table;
    for (const TSlotRow &row : rows) {
        TFileDescriptor d;
        d.FName = row.Name;
        d.Width = row.Width;
        d.Height = row.Height;
        d.Transparent = row.Transparent;
        table.push_back(d);
    }
    return table;
}

// A non-interactive run starts with no job, so ImageCanBeDeleted and GetNextImageName keep the
// fixed names until the job is set. The promo numbering restarts at 1, and -1 leaves the
// brightness unchanged.
void TPicSlots::ResetOptions(bool Interactive) {
    FDoJobFlage = Interactive ? FLAGE_UPLOAD : FLAGE_UNKNOWN;
    FlastImageID = 1;
    FVBrightness = -1;
    FPBrightness = false;
    FNeedToReset = false;
    FUploadChecks = {};
}

// Clears all per-row state, so every earlier held mark, origin and known file is dropped.
void TPicSlots::Initialize() {
    FFileInfo.clear();
    FHeld.clear();
    FOrigin.clear();
    FKnownPadFiles.clear();
    // Both fields preset to the marker, so an exception or an unanswered command leaves them
    // recognisable below.
    TFirmwareInfo firmware;
    firmware.major = VersionNotRead;
    firmware.revision = VersionNotRead;
    try {
        cmdGetVersionInfo(firmware);
    } catch (const std::exception &error) {
        LogExceptionLines("TFormPicInfo.Initialize", ExceptionClassName(error), error.what());
    }
    FFirmware = firmware;
    bool older = true;
    if (firmware.major == VersionNotRead && firmware.revision == VersionNotRead) {
        // A warning for the log: a step that then fails says so on standard error.
        const TQuietStdErr quiet;
        LogMessage(1, "TFormPicInfo.Initialize:: the pad's firmware version could not be read; "
                      "the picture names of older firmware are used");
    } else {
        older = IsOlderFirmware(firmware);
    }
    // Rows are appended in table order, so FID i is the table's row i.
    for (const TFileDescriptor &row : PicInfoSlotTable(GetPadType(), older))
        AddNewFileInfo(row.FName, row.Width, row.Height, row.Transparent);
}

std::int32_t TPicSlots::SetPadBrightness() {
    if (FVBrightness == -1) {
        LogMessage(0, "Note: Brightness will not be changed!");
    } else {
        LogMessage(0, "Note: Brightness will be changed! --> " + std::to_string(FVBrightness));
    }
    std::int32_t result = 0;
    // The unsigned cast turns any negative value into a huge number, so one comparison admits only
    // 0 to 100. For example, -1 becomes 4294967295 and is skipped without the range message.
    if (static_cast<std::uint32_t>(FVBrightness) <= 100) {
        result = cmdSetBrightness(static_cast<std::uint8_t>(FVBrightness));
    } else if (FVBrightness != -1) {
        LogMessage(1, "SetPadBrightness:: the brightness " + std::to_string(FVBrightness) +
                          " lies outside 0 to 100 and was not applied");
    }
    // result stays 0 when no brightness command was sent, so here only FPBrightness decides
    // whether the persist command goes out. It carries the low byte of FVBrightness.
    if (result == 0 && FPBrightness)
        result = cmdSetPersistBrightnes(1, static_cast<std::uint8_t>(FVBrightness & 0xFF));
    return result;
}

int TPicSlots::EnabledPromoRows() const {
    int count = 0;
    for (const TFileDescriptor &row : FFileInfo)
        if (row.Enabled && IsPromoName(row.FName))
            ++count;
    return count;
}

// Compared without extension and without case, so a held "PromoScreen3.qxi" blocks number 3 just
// as "PromoScreen3.img" would.
bool TPicSlots::NumberHeld(std::uint32_t Number) const {
    const std::string name = WithoutExtension(PromoFileName(Number));
    for (std::size_t i = 0; i < FFileInfo.size(); ++i)
        if (RowHeld(static_cast<int>(i)) && SameTextAscii(WithoutExtension(FFileInfo[i].FName), name))
            return true;
    return false;
}

// Only in upload mode, for an unheld row that the pad lists, and only from FID onward past the
// count of enabled promo rows. With two enabled promo rows, FIDs 2 and up qualify. Callers limit
// this to FIDs 0 to 3.
bool TPicSlots::ImageCanBeDeleted(int Fid) const {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return false;
    if (FDoJobFlage != FLAGE_UPLOAD || RowHeld(Fid))
        return false;
    return Fid >= EnabledPromoRows() && FindPadFile(FFileInfo[Fid].FName, true) >= 0;
}

std::string TPicSlots::GetNextImageName(int Fid) {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return std::string();
    const TFileDescriptor &row = FFileInfo[Fid];
    if (FDoJobFlage != FLAGE_UPLOAD || !IsPromoName(row.FName) || RowHeld(Fid))
        return row.FName;
    while (NumberHeld(FlastImageID))
        ++FlastImageID;
    const std::string name = PromoFileName(FlastImageID);
    if (row.Enabled)
        ++FlastImageID;
    return name;
}

// Matches without extension and case, so "SignInput.img" finds a "SignInput.qxi" row. The first
// match wins, and -1 means no match.
int TPicSlots::GetFileInfoIndex(const std::string &fname) const {
    const std::string key = WithoutExtension(fname);
    for (std::size_t i = 0; i < FFileInfo.size(); ++i)
        if (SameTextAscii(WithoutExtension(FFileInfo[i].FName), key))
            return static_cast<int>(i);
    return -1;
}

// Enabled keeps the descriptor's default. The returned index is the new row's FID.
int TPicSlots::AddNewFileInfo(const std::string &Fname, int width, int height, bool transparent) {
    TFileDescriptor row;
    row.FName = ShortText(Fname);
    row.Width = width;
    row.Height = height;
    row.Transparent = transparent;
    FFileInfo.push_back(row);
    return static_cast<int>(FFileInfo.size()) - 1;
}

// Reuses the row matching key, or appends a default row. An existing row keeps its width and
// height, and a new row gets the defaults.
int TPicSlots::OverWriteFileInfo(const std::string &key, const std::string &FName, bool enabled,
                                 bool transparent) {
    int index = GetFileInfoIndex(key);
    if (index < 0) {
        FFileInfo.emplace_back();
        index = static_cast<int>(FFileInfo.size()) - 1;
    }
    TFileDescriptor &row = FFileInfo[index];
    row.FName = ShortText(FName);
    row.Enabled = enabled;
    row.Transparent = transparent;
    return index;
}

void TPicSlots::SetRowHeld(int Fid, bool Held) {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return;
    // Grows the marks to the table's size first, so rows added after the last call can be marked.
    if (FHeld.size() < FFileInfo.size())
        FHeld.resize(FFileInfo.size(), false);
    FHeld[Fid] = Held;
}

bool TPicSlots::RowHeld(int Fid) const {
    return Fid >= 0 && static_cast<std::size_t>(Fid) < FHeld.size() &&
           static_cast<std::size_t>(Fid) < FFileInfo.size() && FHeld[Fid];
}

// True when any of the six slots will be written, or one of the four promo slots has an old file
// to delete.
bool TPicSlots::SlotWorkDue() const {
    for (int fid = 0; fid < FrameSlotCount && static_cast<std::size_t>(fid) < FFileInfo.size(); ++fid)
        if (FFileInfo[static_cast<std::size_t>(fid)].Enabled || (fid < 4 && ImageCanBeDeleted(fid)))
            return true;
    return false;
}

void TPicSlots::SetSlotOrigin(int Fid, TSlotOrigin Origin) {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return;
    if (FOrigin.size() < FFileInfo.size())
        FOrigin.resize(FFileInfo.size(), soNothing);
    FOrigin[static_cast<std::size_t>(Fid)] = Origin;
}

TSlotOrigin TPicSlots::SlotOrigin(int Fid) const {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FOrigin.size() ||
        static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return soNothing;
    return FOrigin[static_cast<std::size_t>(Fid)];
}

// A held row is not recorded as known and loses its origin. Otherwise the name is recorded under
// the listing's spelling, and only an enabled row is marked as coming from the pad.
void TPicSlots::SlotDownloaded(int Fid) {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return;
    const TFileDescriptor &row = FFileInfo[static_cast<std::size_t>(Fid)];
    if (RowHeld(Fid)) {
        SetSlotOrigin(Fid, soNothing);
        return;
    }
    // A file the listing does not hold is known too: the pad has nothing under that name.
    if (!PadFileKnown(row.FName))
        FKnownPadFiles.push_back(ListedName(row.FName));
    SetSlotOrigin(Fid, row.Enabled ? soPad : soNothing);
}

// Records the name as written, which may differ from the listing's extension. PadFileKnown ignores
// extensions in any case.
void TPicSlots::SlotWritten(int Fid, const std::string &Name) {
    if (!PadFileKnown(Name))
        FKnownPadFiles.push_back(Name);
    SetSlotOrigin(Fid, soPad);
}

bool TPicSlots::PadFileKnown(const std::string &Name) const {
    const std::string key = WithoutExtension(Name);
    return std::any_of(FKnownPadFiles.begin(), FKnownPadFiles.end(),
                       [&](const std::string &known) { return SameTextAscii(WithoutExtension(known), key); });
}

// Returns the listed pad files that an upload starting now would delete or write over, although
// they were never downloaded or written here. Each is given once, in its listing spelling.
std::vector<std::string> TPicSlots::UnreadPadFilesAtRisk() const {
    // The upload's own naming rules, run on a copy so that this table's numbering stays as it is.
    TPicSlots upload = *this;
    // The counter restarts at 1 to match the start of an upload, while this table's own counter
    // stays untouched.
    upload.SetLastImageID(1);
    std::vector<std::string> risk;
    const auto note = [&](const std::string &Name) {
        if (FindPadFile(Name, true) < 0 || PadFileKnown(Name))
            return;
        const std::string listed = ListedName(Name);
        if (std::find(risk.begin(), risk.end(), listed) == risk.end())
            risk.push_back(listed);
    };
    for (int fid = 0; fid < FrameSlotCount && static_cast<std::size_t>(fid) < FFileInfo.size(); ++fid) {
        const TFileDescriptor &row = FFileInfo[static_cast<std::size_t>(fid)];
        if (fid < 4 && upload.ImageCanBeDeleted(fid))
            note(row.FName);
        // Called for every slot in order, so the copy's numbering advances exactly as the upload's
        // would.
        const std::string target = upload.GetNextImageName(fid);
        if (row.Enabled)
            note(target);
    }
    return risk;
}

// The frame slots left in the soOpened origin, in FID order.
std::vector<int> TPicSlots::OpenedSlotsNotWritten() const {
    std::vector<int> slots;
    for (int fid = 0; fid < FrameSlotCount; ++fid)
        if (SlotOrigin(fid) == soOpened)
            slots.push_back(fid);
    return slots;
}
