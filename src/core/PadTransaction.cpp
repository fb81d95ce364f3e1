#include "core/PadTransaction.h"

#include "core/UploadWatch.h"
#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/PadCollector.h"
#include "pad/HidGlobals.h"
#include "pad/HidWritter.h"
#include "pad/Hidutilitys.h"
#include "platform/EventPump.h"
#include "platform/TextUnits.h"
#include "platform/hid/HidDevice.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <utility>

namespace {

constexpr char Hyphens[] = "--------------------------------------";

// The failure of a step: the first command that failed in it gives the pad's answer.
// The pad's answer when its files would not fit (RETVAL_OUT_OF_MEMORY).
constexpr std::uint8_t PadOutOfMemory = 37;

TPadFailure StepFailure(TPadStep Step, const std::string &File = std::string()) {
    return {Step, FirstRefusal().Status, File, {}};
}

// Keeps the first failure of an upload.
void Record(TUploadReport &Report, TPadFailure Failure) {
    if (!Report.Failure)
        Report.Failure = std::move(Failure);
}

// The one line a failed upload shows on standard error: what it did and what failed.
void LogUploadSummary(const TUploadReport &Report) {
    if (Report.Skipped.empty() && Report.Lost.empty())
        return;
    std::string line = "UploadFilesClick:: upload incomplete: written " + NameListText(Report.Written) +
                       "; deleted " + NameListText(Report.Deleted) + "; skipped " +
                       NameListText(Report.Skipped) + "; lost " + NameListText(Report.Lost);
    if (Report.Failure)
        line += "; failed: " + PadFailureLine(Report.Failure);
    LogMessage(1, line);
}

// The pad left the bus for its reset and was not found again: what the pad holds now is what was
// written before, and nothing after the reset reached it.
void LogPadNotBack(const TUploadReport &Report) {
    std::string text = "UploadFilesClick:: the pictures are written, but the pad was not found again after "
                       "its restart: written " +
                       NameListText(Report.Written);
    if (!Report.Deleted.empty())
        text += "; deleted " + NameListText(Report.Deleted);
    LogMessage(1, text + "; the brightness was not set");
}

// A stop request came after new signing screens were written: the pad shows them only after the
// restart that the run no longer makes.
void LogSignScreensNotShown(const TPicSlots &Slots, const TUploadReport &Report) {
    std::vector<std::string> signs;
    for (int fid = 4; fid < FrameSlotCount; ++fid) {
        const std::string &name = Slots.FFileInfo.at(static_cast<std::size_t>(fid)).FName;
        if (std::find(Report.Written.begin(), Report.Written.end(), name) != Report.Written.end())
            signs.push_back(name);
    }
    if (signs.empty())
        return;
    LogMessage(1, "UploadFilesClick:: the new signing screens are on the pad but it was not restarted: " +
                      NameListText(signs) +
                      " will show after the pad's next restart (the run was stopped before it)");
}

// Whether the pad's first endpoint is still attached, once the pending events (an unplug) have run.
bool PadStillThere() {
    EventPump().ProcessPendingEvents();
    const THidDevice *device = PadDeviceByIndex(0);
    return device != nullptr && device->IsPluggedIn();
}

// Whether the pad has left: a pad that stops answering is often leaving, and its removal comes a
// moment after, so a command without an answer waits for it a little.
bool PadLeft(std::uint8_t Answer) {
    for (int wait = 0; Answer == PadChannelFailure && wait < 10 && PadStillThere(); ++wait)
        DelayWithMessages(100);
    return !PadStillThere();
}

// What a single-file verb's failure says when the pad left during it: how far it got, in words.
std::string PadLeftDetail(const TPadFailure &Failure) {
    switch (Failure.Step) {
    case pstFileMode:
        return "the pad left; its files are as they were";
    case pstListing:
        return "the pad left while its directory was listed; its files are as they were";
    case pstRead:
        return "the pad left while " + Failure.File + " was read";
    case pstDelete:
        return "the pad left while " + Failure.File + " was deleted; it may still be on the pad";
    case pstWrite:
        return "the pad left, so " + Failure.File + " on the pad may be cut short or gone";
    default:
        return "the pad left before it returned to mode 1";
    }
}

// Mode 1, confirmed even after a close request. The pad's answer (255 when an exception left it).
std::uint8_t ChangeModeBack() {
    std::uint8_t result = PadChannelFailure;
    RunGuarded("CmdPadChangeMode", [&] {
        const TPollDespiteAbort confirm;
        result = CmdPadChangeMode(1, 0, true);
    });
    return result;
}

// Runs Operation between mode 7 and mode 1 for the single-file verbs.
// Each part starts with a clean refusal record, so that a failure names the answer of its own part.
// A failure that the pad's leaving caused says so.
template <typename TOperation> TPadFailure InFileMode(TOperation &&Operation) {
    const auto told = [](TPadFailure Failure) {
        if (Failure.Detail.empty() && PadLeft(Failure.Answer))
            Failure.Detail = PadLeftDetail(Failure);
        return Failure;
    };
    ClearFirstRefusal();
    if (CmdPadChangeMode(7, 0, true) != 0) {
        const TPadFailure failure = told(StepFailure(pstFileMode));
        // A stop request cuts the wait for the answer short: the pad may be in mode 7 all the same.
        if (TerminationRequested() && PadStillThere())
            ChangeModeBack();
        return failure;
    }
    ClearFirstRefusal();
    TPadFailure failure = Operation();
    if (failure)
        failure = told(std::move(failure));
    ClearFirstRefusal();
    const bool back = PadStillThere() && ChangeModeBack() == 0;
    if (!failure && !back)
        failure = told(StepFailure(pstModeBack));
    return failure;
}

bool PadNameFits(const std::string &Name) {
    return Utf8ToUtf16(PadFileBaseName(Name)).size() <= PadNameMaxChars;
}

TPadFailure NameTooLong(TPadStep Step, const std::string &Name) {
    return {Step, 0, Name,
            "the pad file name is longer than " + std::to_string(PadNameMaxChars) + " characters"};
}

std::int64_t StreamSize(std::istream &Stream) {
    Stream.seekg(0, std::ios::end);
    const std::int64_t size = Stream.tellg();
    Stream.seekg(0, std::ios::beg);
    return size;
}

// Whether the pad's file Name reads back as Picture. The directory learns the size just written, so
// that the read expects it.
bool ReadsBackAs(const std::string &Name, const std::string &Picture) {
    const int index = FindPadFile(Name, false);
    TFileDescriptor &entry =
        index >= 0 ? PadDirectory[static_cast<std::size_t>(index)] : PadDirectory.emplace_back();
    entry.FName = Name;
    entry.Size = static_cast<std::int32_t>(Picture.size());
    std::stringstream stream;
    return cmdPadReadFileFromPad(Name, &stream) == 0 && stream.view() == Picture;
}

// One upload of Name from its start; Size is the picture's size. With Verify the file is then read
// back; Differs tells that the write went through and the read-back did not match.
bool WriteOnce(const std::string &Name, const TSlotEncoder &Encode, std::int64_t &Size, bool Verify,
               bool &Differs) {
    Differs = false;
    std::unique_ptr<std::istream> stream;
    std::string picture;
    if (!Verify)
        stream = Encode();
    else if (EncodedPicture(Encode, picture))
        stream = std::make_unique<std::stringstream>(picture);
    Size = stream ? StreamSize(*stream) : -1;
    const std::int32_t written = HidCollectionWriteImgStream(std::move(stream), Name);
    if (Size < 0 || written != Size || PadDeviceByIndex(0) == nullptr)
        return false;
    if (!Verify)
        return true;
    Differs = !ReadsBackAs(Name, picture);
    return !Differs;
}

std::string BrokeOff(const std::string &Name, std::int32_t Committed, std::int64_t Size) {
    return Name + ": the upload broke off after " + std::to_string(Committed) + " of " +
           std::to_string(Size) + " bytes";
}

// After an upload that opened Name and failed: the file is deleted, so that the pad never keeps a
// picture known to be cut short. What is on the pad now, in the words of the failure line; Deleted
// tells whether the pad confirmed the delete.
std::string DeleteCutFile(const std::string &Name, bool WasListed, bool &Deleted) {
    Deleted = false;
    const bool there = PadStillThere();
    std::uint8_t answer = PadChannelFailure;
    if (there) {
        const TPollDespiteAbort confirm;
        answer = CmdPadFileDelete(Name);
    }
    if (answer == 0) {
        Deleted = true;
        if (const int index = FindPadFile(Name, false); index >= 0)
            PadDirectory.erase(PadDirectory.begin() + index);
        return WasListed ? "the old " + Name + " is gone" : Name + " is not on the pad";
    }
    if (!there || PadLeft(answer))
        return "the pad left, so " + Name + " on the pad may be cut short or gone";
    if (answer == PadChannelFailure)
        return "the pad does not answer, so " + Name + " on the pad may be cut short or gone";
    return Name + " on the pad is cut short and cannot be deleted (" +
           PadFailureText({pstDelete, answer, Name, {}}) + ")";
}

// Whether Text names the file Name as a word of its own ("the pad is full: NAME (N bytes)").
bool NamesFile(const std::string &Text, const std::string &Name) {
    for (std::size_t at = Text.find(Name); at != std::string::npos; at = Text.find(Name, at + 1)) {
        const std::size_t end = at + Name.size();
        if ((at == 0 || Text[at - 1] == ' ') &&
            (end == Text.size() || Text[end] == ' ' || Text[end] == ':' || Text[end] == ';'))
            return true;
    }
    return false;
}

} // namespace

TPadFailure WriteWholePadFile(const std::string &Name, const TSlotEncoder &Encode, bool &Lost, bool Verify) {
    Lost = false;
    const bool listed = FindPadFile(Name, false) >= 0;
    const TQuietStdErr quiet;
    std::int64_t size = 0;
    bool differs = false;
    ClearFirstRefusal();
    if (WriteOnce(Name, Encode, size, Verify, differs))
        return {};
    TWriteProgress progress = WriteProgress;
    TPadFailure failure = StepFailure(pstWrite, Name);
    const auto whatFailed = [&] {
        return differs ? Name + ": the file read back differs from what was written"
                       : BrokeOff(Name, progress.Committed, size);
    };
    // A full pad refuses the same file again: it is not tried once more, and no run of the same
    // command helps.
    const bool full = failure.Answer == PadOutOfMemory;
    if (!full && size >= 0 && PadStillThere() && !PadAbortRequested()) {
        LogMessage(0, whatFailed() + "; it is written again from its start");
        ClearFirstRefusal();
        if (WriteOnce(Name, Encode, size, Verify, differs)) {
            LogMessage(0, Name + " is written whole on the second try");
            return {};
        }
        failure = StepFailure(pstWrite, Name);
        if (WriteProgress.Opened)
            progress = WriteProgress;
    }
    if (!progress.Opened)
        return failure;
    bool deleted = false;
    const std::string onPad = DeleteCutFile(Name, listed, deleted);
    Lost = listed || !deleted;
    failure.Detail =
        full ? "the pad is full: " + Name + " (" + std::to_string(size) + " bytes) does not fit; " + onPad
             : whatFailed() + "; " + onPad + "; run the same command again";
    return failure;
}

std::string NameListText(const std::vector<std::string> &Names) {
    std::string text;
    for (const std::string &name : Names)
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? std::string("none") : text;
}

std::string PadFailureText(const TPadFailure &Failure) {
    if (!Failure.Detail.empty())
        return Failure.Detail;
    if (Failure.Answer != 0 && Failure.Answer != PadChannelFailure) {
        // The table's text carries the code itself ("[33]RETVAL_DELETE_FAILED").
        for (const THidError &row : SharedPadState.PadType == ptBootLoader
                                        ? std::vector<THidError>(RetvalFuTable.begin(), RetvalFuTable.end())
                                        : std::vector<THidError>(RetvalTable.begin(), RetvalTable.end()))
            if (row.ErrorCode == Failure.Answer)
                return std::string(row.ErrorMsg);
        return "[" + std::to_string(Failure.Answer) + "] UNKNOWN";
    }
    if (Failure.Answer == PadChannelFailure)
        return "the pad did not answer (255)";
    switch (Failure.Step) {
    case pstNone:
        return "done";
    case pstWrite:
        return "the transfer to the pad failed";
    case pstRead:
        return "the transfer from the pad failed";
    case pstDelete:
        return "the name cannot be deleted on the pad";
    case pstUnexpected:
        return "an unexpected error (see the log)";
    case pstFileMode:
        return "the pad refused file mode 7";
    case pstModeBack:
        return "the pad refused to return to mode 1";
    case pstListing:
        return "the pad's directory cannot be listed";
    default:
        return "failed";
    }
}

std::string PadFailureLine(const TPadFailure &Failure) {
    const std::string text = PadFailureText(Failure);
    if (Failure.File.empty() || NamesFile(text, Failure.File))
        return text;
    return Failure.File + ": " + text;
}

TPadFailure ReadPadDirectory(const std::string &Operation) {
    TPadFailure failure;
    if (!RunGuarded(Operation, [&] {
            // The listing is asked for even when the pad refused mode 7.
            ClearFirstRefusal();
            if (CmdPadChangeMode(7, 0, true) != 0)
                failure = StepFailure(pstFileMode);
            ClearFirstRefusal();
            if (CmdPadListFileDirectory(false) != 0 && !failure)
                failure = StepFailure(pstListing);
        }))
        failure = {pstUnexpected, 0, {}, {}};
    std::uint8_t back = PadChannelFailure;
    if (!RunGuarded(Operation, [&] {
            const TPollDespiteAbort confirm;
            back = CmdPadChangeMode(1, 0, true);
        }))
        back = PadChannelFailure;
    if (!failure && back != 0)
        failure = {pstModeBack, back, {}, {}};
    return failure;
}

bool PadUploadMayStart() {
    return SharedPadState.Status == rsSuccess && !PadAbortRequested();
}

namespace {

// Deletes the slot's old pad file (as listed) before the slot is written. A refusal is status 5 and
// the upload's failure; false then.
bool DeleteSlotFile(const std::string &Listed, const std::string &Slot, TUploadReport &Report) {
    ClearFirstRefusal();
    if (const std::uint8_t answer = CmdPadFileDelete(Listed); answer != 0) {
        const TQuietStdErr quiet;
        LogMessage(1, "UploadImage:: the pad refused to delete " + Listed + "; " + Slot + " is not written");
        SetRunStatus(rsWriteFailed, srFailure);
        Record(Report, {pstDelete, FirstRefusal().Status != 0 ? FirstRefusal().Status : answer, Listed, {}});
        return false;
    }
    Report.Deleted.push_back(Listed);
    if (const int index = FindPadFile(Listed, false); index >= 0)
        PadDirectory.erase(PadDirectory.begin() + index);
    return true;
}

// Writes the enabled slot FID as Target. Deleted: the slot's old file, deleted to make room, which is
// lost too when the write fails.
void WriteSlot(TPicSlots &Slots, int FID, const std::string &Target, const TSlotEncoder &Encode,
               const std::string &Deleted, TUploadReport &Report) {
    const std::string slot = FrameSlotNames.at(static_cast<std::size_t>(FID));
    Slots.SetNeedToReset(FID >= 4);
    if (TUploadWatcher *watcher = UploadWatcher())
        watcher->FileStarting(Slots, FID, Target);
    bool lost = false;
    if (TPadFailure failure = WriteWholePadFile(Target, Encode, lost, Slots.UploadChecks().Verify)) {
        // The summary line says it on standard error.
        const TQuietStdErr quiet;
        if (!failure.Detail.empty()) {
            LogMessage(1, failure.Detail);
            if (lost)
                Report.Lost.push_back(Target);
            else
                Report.Skipped.push_back(slot);
        } else {
            LogMessage(1, "UploadImage:: " + Target + " cannot be written on the pad (" +
                              PadFailureText(failure) + "); " + slot + " is not written");
            Report.Skipped.push_back(slot);
        }
        // The old picture deleted to make room is gone too, also when the new one had its name.
        if (!Deleted.empty() && (!SameTextAscii(Deleted, Target) || !lost))
            Report.Lost.push_back(Deleted);
        SetRunStatus(rsWriteFailed, srFailure);
        Record(Report, std::move(failure));
        return;
    }
    Report.Written.push_back(Target);
    Slots.SlotWritten(FID, Target);
}

// The planned slot FID: an unchanged one is left alone, a written one goes as the plan names it.
// Deleted: its old file, gone already as a stale one.
void UploadPlannedSlot(TPicSlots &Slots, int FID, const TPlannedSlot &Planned, const TSlotEncoder &Encode,
                       const std::string &Deleted, TUploadReport &Report) {
    LogMessage(0, "UploadImage:: => " + ShowSlotCounter(Slots, FID));
    const std::string slot = FrameSlotNames.at(static_cast<std::size_t>(FID));
    if (Planned.Action == paNone)
        return;
    if (PadAbortRequested()) {
        Report.Skipped.push_back(slot);
        if (!Deleted.empty())
            Report.Lost.push_back(Deleted);
        return;
    }
    if (Planned.Action == paUnchanged) {
        LogMessage(0, "UploadImage:: " + Planned.Name + " holds the picture of " + slot +
                          " already; not written");
        Report.Unchanged.push_back(Planned.Name);
        Slots.SlotWritten(FID, Planned.Name);
        return;
    }
    WriteSlot(Slots, FID, Planned.Name, Encode, Deleted, Report);
}

// What a -check run found, in the log.
void LogCheckedPlan(const TUploadPlan &Plan) {
    std::vector<std::string> writes;
    std::vector<std::string> unchanged;
    std::vector<std::string> deletes;
    for (const TPlannedSlot &slot : Plan.Slots)
        if (slot.Action == paWrite)
            writes.push_back(slot.Name);
        else if (slot.Action == paUnchanged)
            unchanged.push_back(slot.Name);
    for (const TStaleFile &stale : Plan.Deletes)
        deletes.push_back(stale.Name);
    LogMessage(0, "UploadFilesClick:: checked, nothing sent: would write " + NameListText(writes) +
                      "; would delete " + NameListText(deletes) + "; unchanged " + NameListText(unchanged) +
                      "; the pad would " + (Plan.ResetDue() ? "restart" : "not restart"));
}

} // namespace

void UploadPadSlot(TPicSlots &Slots, int FID, bool bDeleteAble, const TSlotEncoder &Encode,
                   TUploadReport &Report) {
    const std::string slot = FrameSlotNames.at(static_cast<std::size_t>(FID));
    const TFileDescriptor &row = Slots.FFileInfo.at(static_cast<std::size_t>(FID));
    if (PadAbortRequested()) {
        if (row.Enabled)
            Report.Skipped.push_back(slot);
        return;
    }
    const std::string current = row.FName;
    const std::string target = Slots.GetNextImageName(FID);
    std::string deleted;
    if (bDeleteAble && Slots.ImageCanBeDeleted(FID)) {
        // The lookup may have found the file under another extension: delete what the pad listed.
        const int index = FindPadFile(current, true);
        const std::string listed = index >= 0 ? PadDirectory[static_cast<std::size_t>(index)].FName : current;
        if (!DeleteSlotFile(listed, slot, Report)) {
            if (row.Enabled)
                Report.Skipped.push_back(slot);
            return;
        }
        deleted = listed;
    }
    if (row.Enabled)
        WriteSlot(Slots, FID, target, Encode, deleted, Report);
}

TPadFailure CompareWithPad(TUploadPlan &Plan, const TSlotPictures &Pictures) {
    Plan.Compared = true;
    for (std::size_t fid = 0; fid < Plan.Slots.size(); ++fid) {
        TPlannedSlot &slot = Plan.Slots[fid];
        std::string picture;
        // A picture that does not encode is left to the write, which says so.
        if (slot.Action != paWrite || !EncodedPicture(Pictures[fid], picture))
            continue;
        slot.Bytes = static_cast<std::int64_t>(picture.size());
        const int index = FindPadFile(slot.Name, false);
        if (index < 0 || PadDirectory[static_cast<std::size_t>(index)].Size != slot.Bytes)
            continue;
        std::stringstream stream;
        ClearFirstRefusal();
        if (cmdPadReadFileFromPad(slot.Name, &stream) != 0)
            return StepFailure(pstRead, slot.Name);
        if (stream.view() == picture) {
            slot.Action = paUnchanged;
            Plan.KeepUnchanged(slot.Name);
        }
    }
    return {};
}

std::string ShowSlotCounter(const TPicSlots &Slots, int FID) {
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d/%d", FID + 1, static_cast<int>(Slots.FFileInfo.size()) - 1);
    if (AppLogging.LogLabel != nullptr)
        AppLogging.LogLabel->SetText(counter);
    return counter;
}

void UploadPadImage(TPicSlots &Slots, int FID, bool bDeleteAble, const TSlotEncoder &Encode,
                    TUploadReport &Report) {
    LogMessage(0, "UploadImage:: => " + ShowSlotCounter(Slots, FID));
    UploadPadSlot(Slots, FID, bDeleteAble, Encode, Report);
}

void UploadPad(TPicSlots &Slots, TUploadReport &Report, const TSlotPictures &Pictures,
               TPadCollector *Collector, bool Silent) {
    LogMessage(0, Hyphens);
    LogMessage(0, "Start to Upload Resources...");
    LogMessage(0, Hyphens);
    Report = {};
    // An exception in the slots fails the upload only after the reset step: a sign screen written
    // before it is still shown.
    bool raised = false;
    if (!RunGuarded("UploadFilesClick", [&] {
            Slots.SetLastImageID(1);
            Slots.SetNeedToReset(false);
            const bool workDue = Slots.SlotWorkDue();
            const TUploadChecks checks = Slots.UploadChecks();
            const bool compare = checks.OnlyChanged || checks.Check;
            ClearFirstRefusal();
            if (CmdPadChangeMode(7, 0, true) != 0) {
                if (workDue) {
                    LogMessage(1, "UploadFilesClick:: the pad refused file mode 7; nothing is written");
                    SetRunStatus(rsWriteFailed, srFailure);
                    Record(Report, StepFailure(pstFileMode));
                }
                return;
            }
            if ((Slots.DoJobFlage() == FLAGE_UPLOAD || compare) && CmdPadListFileDirectory(false) != 0) {
                LogMessage(1, "UploadFilesClick:: the pad's directory cannot be listed; nothing is written");
                SetRunStatus(rsWriteFailed, srFailure);
                Record(Report, StepFailure(pstListing));
                return;
            }
            Report.Plan = PlanUpload(Slots);
            if (compare) {
                if (TPadFailure failure = CompareWithPad(Report.Plan, Pictures)) {
                    LogMessage(1, "UploadFilesClick:: " + failure.File +
                                      " cannot be read back to compare it; nothing is written");
                    SetRunStatus(rsWriteFailed, srFailure);
                    Record(Report, std::move(failure));
                    return;
                }
            }
            if (checks.Check) {
                Report.Checked = true;
                LogCheckedPlan(Report.Plan);
                return;
            }
            // Stale promo files go before any slot is written, so that a full pad has room.
            std::array<std::string, FrameSlotCount> deleted;
            for (const TStaleFile &stale : Report.Plan.Deletes) {
                if (PadAbortRequested())
                    break;
                const std::string slot = FrameSlotNames.at(static_cast<std::size_t>(stale.FID));
                if (DeleteSlotFile(stale.Name, slot, Report))
                    deleted.at(static_cast<std::size_t>(stale.FID)) = stale.Name;
            }
            for (int fid = 0; fid < FrameSlotCount; ++fid)
                UploadPlannedSlot(Slots, fid, Report.Plan.Slots.at(static_cast<std::size_t>(fid)),
                                  Pictures.at(static_cast<std::size_t>(fid)),
                                  deleted.at(static_cast<std::size_t>(fid)), Report);
        })) {
        raised = true;
        Record(Report, {pstUnexpected, 0, {}, {}});
    }
    LogUploadSummary(Report);
    ClearFirstRefusal();
    const std::uint8_t back = ChangeModeBack();
    const bool reset = Slots.NeedToReset() && SharedPadState.Status == rsSuccess && !Report.Checked;
    if (Slots.NeedToReset() && SharedPadState.Status == rsTerminated)
        LogSignScreensNotShown(Slots, Report);
    if (back != 0 && !reset && SharedPadState.Status == rsSuccess) {
        LogMessage(1, "UploadFilesClick:: the pad refused to return to mode 1");
        SharedPadState.Status = rsWriteFailed;
        Record(Report, {pstModeBack, back, {}, {}});
    }
    if (!RunGuarded("UploadFilesClick", [&] {
            if (reset) {
                if (Collector != nullptr) {
                    Collector->ResetAndSearch(Silent);
                } else {
                    LogMessage(1, "UploadFilesClick:: no pad finder to search for the pad after its reset");
                    SetRunStatus(rsNoPad, srResult);
                }
                Report.Reset = true;
                if (SharedPadState.Status == rsNoPad) {
                    Record(Report, {pstReset, 0, {}, "the pad did not come back after its reset"});
                    LogPadNotBack(Report);
                } else if (SharedPadState.Status != rsSuccess) {
                    Record(Report, {pstReset, 0, {}, {}});
                }
            }
            if (raised)
                SetRunStatus(rsWriteFailed, srFailure);
            ClearFirstRefusal();
            if (SharedPadState.Status != rsSuccess || Report.Checked)
                return;
            if (static_cast<std::uint32_t>(Slots.VBrightness()) <= 100)
                Report.BrightnessSent = Slots.VBrightness();
            if (Slots.SetPadBrightness() != 0) {
                SetRunStatus(rsWriteFailed, srFailure);
                Record(Report, StepFailure(pstBrightness));
            }
        })) {
        SetRunStatus(rsWriteFailed, srFailure);
        Record(Report, {pstUnexpected, 0, {}, {}});
    }
    if (TUploadWatcher *watcher = UploadWatcher())
        watcher->UploadEnded(Slots, Report);
}

TSlotDownload DownloadPadSlot(TPicSlots &Slots, int FID, bool DirectoryListed, std::string &Data) {
    Data.clear();
    const std::string name = Slots.FFileInfo.at(static_cast<std::size_t>(FID)).FName;
    // A file the fresh listing does not hold is no picture: asking the pad for it would only log
    // the pad's "no such file" as an error for every empty slot.
    if (DirectoryListed && FindPadFile(name, true) < 0) {
        Slots.SetRowHeld(FID, false);
        return sdNotListed;
    }
    std::stringstream stream;
    if (cmdPadReadFileFromPad(name, &stream) != 0) {
        Slots.SetRowHeld(FID, true);
        if (!PadStillThere()) {
            LogMessage(1, "DownLoadImage:: the pad is gone; " + name + " was not read");
            return sdUnreadable;
        }
        LogMessage(1, "DownLoadImage:: " + name +
                          " is on the pad but cannot be read; no upload deletes or replaces it until it "
                          "is downloaded");
        return sdUnreadable;
    }
    Data = std::move(stream).str();
    if (Data.empty()) {
        Slots.SetRowHeld(FID, false);
        return sdEmpty;
    }
    return sdRead;
}

TPadFailure DownloadPad(const std::function<void(int FID, bool DirectoryListed)> &DownloadSlot) {
    LogMessage(0, Hyphens);
    LogMessage(0, "Start to download Resources...");
    LogMessage(0, Hyphens);
    SharedPadState.Status = rsSuccess;
    TPadFailure failure;
    // A pad that left is not asked for its files one by one: the slots from there on stay as they are.
    const auto padGone = [&failure](int FID) {
        if (PadStillThere())
            return false;
        const std::string rest = FID == 0 ? std::string("nothing is read")
                                          : std::string(FrameSlotNames.at(static_cast<std::size_t>(FID))) +
                                                " and the slots after it are not read";
        const std::string line = "the pad is gone; " + rest + "; search for the pad again";
        LogMessage(1, "DownLoadFilesClick:: " + line);
        SharedPadState.Status = rsNoPad;
        // The pad's leaving says more than the step it broke.
        failure = {pstRead, PadChannelFailure, {}, line};
        return true;
    };
    if (padGone(0))
        return failure;
    if (!RunGuarded("DownLoadFilesClick", [&] {
            ClearFirstRefusal();
            if (CmdPadChangeMode(7, 0, true) != 0) {
                failure = StepFailure(pstFileMode);
                return;
            }
            ClearFirstRefusal();
            const bool listed = CmdPadListFileDirectory(false) == 0;
            if (!listed)
                failure = StepFailure(pstListing);
            for (int fid = 0; fid < FrameSlotCount && !padGone(fid); ++fid)
                DownloadSlot(fid, listed);
        })) {
        SetRunStatus(rsWriteFailed, srFailure);
        failure = {pstUnexpected, 0, {}, {}};
    }
    if (PadStillThere())
        ChangeModeBack();
    return failure;
}

TPadFailure ListPadFiles(std::vector<TFileDescriptor> &Files) {
    return InFileMode([&] {
        if (CmdPadListFileDirectory(false) != 0)
            return StepFailure(pstListing);
        Files = PadDirectory;
        return TPadFailure{};
    });
}

TPadFailure ReadPadFile(const std::string &Name, std::string &Data) {
    if (!PadNameFits(Name))
        return NameTooLong(pstRead, Name);
    return InFileMode([&] {
        if (CmdPadListFileDirectory(false) != 0)
            return StepFailure(pstListing, Name);
        std::stringstream stream;
        if (cmdPadReadFileFromPad(Name, &stream) != 0)
            return StepFailure(pstRead, Name);
        Data = std::move(stream).str();
        return TPadFailure{};
    });
}

TPadFailure WritePadFile(const std::string &Name, std::string Data) {
    if (!PadNameFits(Name))
        return NameTooLong(pstWrite, Name);
    return InFileMode([&] {
        bool lost = false;
        return WriteWholePadFile(
            Name, [&Data] { return std::make_unique<std::stringstream>(Data); }, lost);
    });
}

TPadFailure DeletePadFile(const std::string &Name) {
    if (!PadNameFits(Name))
        return NameTooLong(pstDelete, Name);
    return InFileMode([&] {
        if (const std::uint8_t answer = CmdPadFileDelete(Name); answer != 0)
            return TPadFailure{
                pstDelete, FirstRefusal().Status != 0 ? FirstRefusal().Status : answer, Name, {}};
        return TPadFailure{};
    });
}
