// The rules of the pad's picture slots, without any window: the slot table for the attached pad type
// and firmware (the pad file name and size of every slot), the job flag that decides how an upload
// names and deletes promo files, the next promo number, the reset request after an upload, the
// brightness options, the slots held because their pad file could not be read, and where each slot's
// picture came from.
#pragma once

#include "pad/HidGlobals.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How an upload names and deletes promo files.
enum TCMDJOB : std::uint8_t {
    FLAGE_UNKNOWN = 0, // no job chosen: names kept, nothing deleted
    FLAGE_UPLOAD = 1,  // update mode: enabled promo slots renumbered from PromoScreen1, stale ones deleted
    FLAGE_REPLACE = 2  // replace mode: names kept, nothing deleted
};

// Rows of the slot table (the slot index FID): 0 to 3 the promo screens, 4 the sign input, 5 the
// sign-info background, 6 the sign-info foreground (no frame slot fills it).
constexpr int PicInfoRowCount = 7;

// The six slots a frame shows and an upload writes, by slot index FID (also the row of the table).
constexpr int FrameSlotCount = 6;
extern const std::array<const char *, FrameSlotCount> FrameSlotNames;

// Where a slot's picture came from.
enum TSlotOrigin : std::uint8_t {
    soNothing, // no picture
    soDefault, // a picture the program carries
    soPad,     // what the pad holds: read from it, or written to it, since the slot table was built
    soOpened   // a picture file opened (by the operator or the command line) and not yet written
};

// The pad file names of a message: runs of promo screens shortened ("PromoScreen1-4.img"), the last
// two joined by "and" ("PromoScreen1-4.img and SignInput.qxi").
std::string PadFileNamesText(const std::vector<std::string> &Names);

// Older firmware: major version below 5 and revision below 1423 (both).
bool IsOlderFirmware(const TFirmwareInfo &Info);
// The seven rows for a pad type and firmware generation: a type of the 4:3 display family has the
// 4:3 table, every other type the 16:9 one. Rows start not enabled, with an empty location.
std::vector<TFileDescriptor> PicInfoSlotTable(TPadType PadType, bool OlderFirmware);

// How an upload meets what the pad holds already (the batch run's -onlychanged, -check, -verify).
struct TUploadChecks {
    bool OnlyChanged = false; // a slot whose pad file holds its picture byte for byte is not written
    bool Check = false;       // everything up to the first write, then nothing; compares as OnlyChanged
    bool Verify = false;      // every file written is read back and compared
};

class TPicSlots {
public:
    const TUploadChecks &UploadChecks() const { return FUploadChecks; }
    // The firmware version Initialize read (all fields 0 before it; INT32_MIN when it was not read).
    const TFirmwareInfo &Firmware() const { return FFirmware; }
    void SetUploadChecks(const TUploadChecks &Value) { FUploadChecks = Value; }
    TCMDJOB DoJobFlage() const { return FDoJobFlage; }
    void SetDoJobFlage(TCMDJOB Value) { FDoJobFlage = Value; }
    bool NeedToReset() const { return FNeedToReset; }
    void SetNeedToReset(bool Value) { FNeedToReset = Value; }
    // -1: leave the brightness unchanged.
    std::int32_t VBrightness() const { return FVBrightness; }
    void SetVBrightness(std::int32_t Value) { FVBrightness = Value; }
    bool PBrightness() const { return FPBrightness; }
    void SetPBrightness(bool Value) { FPBrightness = Value; }
    // Number of the next promo file in update mode.
    std::uint32_t LastImageID() const { return FlastImageID; }
    void SetLastImageID(std::uint32_t Value) { FlastImageID = Value; }

    // The slot table, one row per slot (index = FID).
    std::vector<TFileDescriptor> FFileInfo;

    // The options of a new run: update mode in the interactive run, no job in a batch run (its
    // command line chooses), brightness unchanged, promo numbers from 1, no reset requested, every
    // slot written without comparing.
    void ResetOptions(bool Interactive);
    // Rebuilds the slot table for the attached pad (type of endpoint 0, firmware read from the pad).
    // A version that cannot be read counts as older firmware and logs an error line. Releases every
    // held row.
    void Initialize();
    // Sends the brightness options: VBrightness 0 to 100 is set, -1 sets nothing, any other value sets
    // nothing and logs an error line; with PBrightness the brightness is then made persistent (checked
    // against the pad's minimum, 255 when VBrightness is -1). 0 on success, else the pad's result.
    std::int32_t SetPadBrightness();
    // Whether the row's current pad file is to be deleted before its upload: only in update mode, for
    // a row at or beyond the number of enabled promo rows whose file the pad directory lists, and
    // never for a held row. False for an index outside the table.
    bool ImageCanBeDeleted(int Fid) const;
    // The pad file name the upload of the row writes. In update mode a promo row gets
    // "PromoScreen%d.img" with LastImageID, which then advances when the row is enabled; numbers
    // that a held row's file carries are skipped, and a held row keeps its own name. Otherwise the
    // row's own name. Empty for an index outside the table.
    std::string GetNextImageName(int Fid);
    // The first row whose name matches fname, both without extension, case-insensitively (ASCII);
    // -1 when none does.
    int GetFileInfoIndex(const std::string &fname) const;
    // Appends a row (not enabled, empty location) and returns its index. Names keep at most 255
    // characters.
    int AddNewFileInfo(const std::string &Fname, int width, int height, bool transparent);
    // Sets name and flags of the row matching key (appending a row of size 0 x 0 when none does);
    // returns the row's index.
    int OverWriteFileInfo(const std::string &key, const std::string &FName, bool enabled, bool transparent);

    // A held row's pad file is listed but could not be read: no upload deletes it or writes another
    // slot's picture over it, until the hold is released (a successful download of the row) or the
    // table is rebuilt (a new frame). Indexes outside the table are ignored.
    void SetRowHeld(int Fid, bool Held);
    bool RowHeld(int Fid) const;

    // Whether an upload would write or delete anything: an enabled frame slot, or a promo file that
    // update mode deletes by the pad directory held now.
    bool SlotWorkDue() const;

    // Where the slot's picture came from; soNothing for an index outside the table. The table's
    // rebuild (Initialize) sets every slot to soNothing.
    void SetSlotOrigin(int Fid, TSlotOrigin Origin);
    TSlotOrigin SlotOrigin(int Fid) const;
    // The slot's download is over: a held slot has nothing; otherwise its pad file, when the pad gave
    // one, is known and the slot holds what the pad holds.
    void SlotDownloaded(int Fid);
    // The slot's picture has just been written as the pad file Name.
    void SlotWritten(int Fid, const std::string &Name);
    // Whether this table read the pad file or wrote it (names compare without extension).
    bool PadFileKnown(const std::string &Name) const;
    // The pad files, as the directory lists them, that an upload started now would delete or write
    // over although this table never read them, in slot order. Nothing is sent to the pad.
    std::vector<std::string> UnreadPadFilesAtRisk() const;
    // The frame slots holding an opened picture that no upload has written yet.
    std::vector<int> OpenedSlotsNotWritten() const;

private:
    bool NumberHeld(std::uint32_t Number) const;
    int EnabledPromoRows() const;

    TCMDJOB FDoJobFlage = FLAGE_UNKNOWN;
    TUploadChecks FUploadChecks;
    TFirmwareInfo FFirmware;
    bool FNeedToReset = false;
    std::int32_t FVBrightness = -1;
    bool FPBrightness = false;
    std::uint32_t FlastImageID = 1;
    std::vector<bool> FHeld;
    std::vector<TSlotOrigin> FOrigin;
    std::vector<std::string> FKnownPadFiles;
};
