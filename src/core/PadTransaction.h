// The whole-pad work behind the window, the batch run and qxpad, without any window: the pad's file
// mode (7) around every file operation and the return to mode 1, the directory listing, deleting and
// writing the slot files of an upload and reading them back, and what follows an upload (the reset
// with the search for the pad, the brightness). Pictures arrive already encoded in the pad's format;
// what happened comes back as values, and the status rules of SharedPadState.Status are applied here.
// Everything runs on the GUI thread, one pad command at a time.
#pragma once

#include "core/PicSlots.h"
#include "core/UploadPlan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TPadCollector;

// The step of a pad transaction that failed.
enum TPadStep : std::uint8_t {
    pstNone,       // nothing failed
    pstFileMode,   // the switch to the pad's file mode 7
    pstListing,    // the directory listing
    pstDelete,     // deleting a pad file
    pstWrite,      // writing a pad file
    pstRead,       // reading a pad file
    pstModeBack,   // the return to mode 1
    pstReset,      // the reset and the search for the pad after it
    pstBrightness, // the brightness options
    pstUnexpected  // an exception left a step (logged with its two lines)
};

// A failed step: which one, the pad file it concerned (may be empty), and the pad's answer: the
// result code of the first command that failed in it (1 to 254 the pad's code, 255 the channel's own
// failure), 0 when no command failed (the name was refused before anything was sent, an endpoint was
// lost, or the step did not reach the pad).
struct TPadFailure {
    TPadStep Step = pstNone;
    std::uint8_t Answer = 0;
    std::string File;
    // What went wrong in words, where the step knows more than the answer says.
    std::string Detail;

    explicit operator bool() const { return Step != pstNone; }
};

// What a failure says in one line: its Detail, else the pad's result text for a code it sent
// ("[33]RETVAL_DELETE_FAILED"), else what went wrong in words.
std::string PadFailureText(const TPadFailure &Failure);
// The same, after the file's name when the failure has one and its words do not begin with it.
std::string PadFailureLine(const TPadFailure &Failure);

// Names separated by ", ", or "none".
std::string NameListText(const std::vector<std::string> &Names);

// What an upload did, in order: the pad files written and deleted, the slots skipped (not written),
// the pad files lost, and the first failure. Lost: a file whose upload broke off twice over an old
// file of that name (the old picture is gone) or that the pad may keep cut short (it left, or refused
// the delete), and a file deleted to make room for a slot's new picture that was then not written
// (the pad holds neither the old picture nor the new one). A new file that broke off twice and was
// deleted again lost nothing: its slot is skipped.
struct TUploadReport {
    std::vector<std::string> Written;
    std::vector<std::string> Deleted;
    std::vector<std::string> Skipped;
    std::vector<std::string> Lost;
    TPadFailure Failure;
    // The pad was reset after new sign screens and searched for again.
    bool Reset = false;
    // What the upload set out to do (a -check run: what it would do).
    TUploadPlan Plan{};
    // The pad files that hold their slot's picture already and were left alone.
    std::vector<std::string> Unchanged{};
    // A -check run: nothing was written, deleted or sent, and the pad was not reset.
    bool Checked = false;
    // The brightness sent to the pad after the upload, -1 when none was.
    std::int32_t BrightnessSent = -1;
};

// Writes the pad file Name whole, inside the file mode, its bytes taken from Encode. An upload that
// fails is tried once more from its start (Encode is called again) while the pad is there and no
// abort is requested. When that fails too after the file was opened, the file is deleted; Lost is
// set unless it was a new file that is gone again. The failure's Detail then says in one line how far
// the upload got and what the pad holds now ("PromoScreen1.img: the upload broke off after 8192 of 53720
// bytes; the old PromoScreen1.img is gone; run the same command again"). The pad code's error lines of the
// attempts go to the log, not to standard error.
// With Verify the file is read back after each write and compared with the picture; a difference
// counts as a failed write (one more try in all, then the file is deleted as above).
TPadFailure WriteWholePadFile(const std::string &Name, const TSlotEncoder &Encode, bool &Lost,
                              bool Verify = false);

// ---- a frame's build

// Mode 7, the directory listing into PadDirectory, mode 1 (confirmed even after a close request). An
// exception is logged with the two lines under Operation's name and ends the step.
TPadFailure ReadPadDirectory(const std::string &Operation);

// ---- an upload of the slots

// Whether a whole-pad upload may start: nothing failed before and no abort is requested.
bool PadUploadMayStart();
// The upload of one slot (FID 0 to 5) inside an upload: in update mode the slot's old promo file is
// deleted first when bDeleteAble and the slot rules allow it; an enabled slot is then written under
// the name the rules give, its picture taken from Encode. Failures set the status to 5 (never over an
// earlier result) and are recorded in Report.
void UploadPadSlot(TPicSlots &Slots, int FID, bool bDeleteAble, const TSlotEncoder &Encode,
                   TUploadReport &Report);
// The slot's place among the six ("1/6"), shown in the log label; returned for the slot's log line.
std::string ShowSlotCounter(const TPicSlots &Slots, int FID);
// UploadPadSlot with the slot's line ("UploadImage:: => 1/6") in the log and its counter shown.
void UploadPadImage(TPicSlots &Slots, int FID, bool bDeleteAble, const TSlotEncoder &Encode,
                    TUploadReport &Report);
// Compares every paWrite slot of Plan with the pad's file of its name (inside the file mode, with
// PadDirectory freshly listed): a different listed size is a change; the same size reads the file
// back, and equal bytes make the slot paUnchanged. Each compared slot's Bytes is its encoded size.
// A failed read-back is a pstRead failure; the comparisons stop there.
TPadFailure CompareWithPad(TUploadPlan &Plan, const TSlotPictures &Pictures);
// A whole-pad upload: mode 7; in update mode (or when comparing) a fresh listing; the plan
// (Report.Plan), compared with the pad under -onlychanged and -check; a -check run ends here. Then
// the plan's stale promo files are deleted, before any slot is written, and the six slots follow in
// order, each with its line and counter (an unchanged slot is neither deleted nor written); the
// summary line when a slot was skipped; mode 1; when a sign screen was written the pad's reset and
// the search for it again through Collector (SharedPadState.Status 0 when the pad is back, 1 when
// not; without a collector it cannot be found again: status 1); the brightness options.
void UploadPad(TPicSlots &Slots, TUploadReport &Report, const TSlotPictures &Pictures,
               TPadCollector *Collector, bool Silent);

// ---- a download of the slots

// What the download of one slot found.
enum TSlotDownload : std::uint8_t {
    sdNotListed,  // the fresh listing does not hold the slot's file: an empty slot, not asked for
    sdUnreadable, // listed, but the pad would not give it: an error line, the slot is held
    sdEmpty,      // the file is empty: no picture
    sdRead        // Data holds the file
};
// Reads the slot's pad file into Data. DirectoryListed: PadDirectory holds a fresh listing, so a file
// it does not list is not asked for. An unreadable file holds the slot (see TPicSlots::SetRowHeld);
// the other results release it, except sdRead, where the caller decides after decoding.
TSlotDownload DownloadPadSlot(TPicSlots &Slots, int FID, bool DirectoryListed, std::string &Data);
// A whole-pad download: the status starts at 0; mode 7; the listing; DownloadSlot for the six slots
// in order, told whether the listing succeeded; mode 1 (confirmed even after a close request). A
// refused mode 7 reads nothing. The failure of the mode change or the listing, or of an exception.
TPadFailure DownloadPad(const std::function<void(int FID, bool DirectoryListed)> &DownloadSlot);

// ---- single pad files (qxpad)

// Each runs inside the file mode: mode 7 first (a refusal is a pstFileMode failure and nothing more is
// sent), then the operation, then mode 1 (a refusal is a pstModeBack failure when the operation
// succeeded).
TPadFailure ListPadFiles(std::vector<TFileDescriptor> &Files);
// Lists the pad first, so that the read knows the file's size.
TPadFailure ReadPadFile(const std::string &Name, std::string &Data);
TPadFailure WritePadFile(const std::string &Name, std::string Data);
TPadFailure DeletePadFile(const std::string &Name);
