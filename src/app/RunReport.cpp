/*
 * Builds the JSON report of a batch run and writes it when the run ends. For its lifetime
 * TRunReport is the upload watcher and passes every event on to the watcher it displaced. It
 * records the pad at the first file start and keeps the upload report at the upload's end. Write
 * adds the exit code, the pads seen, the start time and the elapsed seconds, and RunReportJson
 * renders one compact line whose file actions come from the upload report's lists.
 */
#include "app/RunReport.h"

#include "diag/HidLogFile.h"
#include "platform/TextUnits.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

// Indexed by the slot number FID; these are the command-line keys, reused as each file entry's
// slot field.
constexpr const char *SlotKeys[FrameSlotCount] = {"PromoScreen1", "PromoScreen2", "PromoScreen3",
                                                  "PromoScreen4", "SignInfoBg",   "SignInfoFg"};

// Names are matched ASCII case-insensitively, as the pad's file names are compared elsewhere.
bool Holds(const std::vector<std::string> &Names, const std::string &Name) {
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string &n) { return SameTextAscii(n, Name); });
}

// A negative count means the size is unknown and becomes JSON null.
QJsonValue Size(std::int64_t Bytes) {
    return Bytes >= 0 ? QJsonValue(static_cast<double>(Bytes)) : QJsonValue(QJsonValue::Null);
}

QJsonObject FileEntry(const QJsonValue &Slot, const std::string &Name, const char *Action,
                      std::int64_t Bytes) {
    return {
        {"slot", Slot}, {"name", QString::fromStdString(Name)}, {"action", Action}, {"bytes", Size(Bytes)}};
}

// What became of the planned slot FID.
const char *SlotAction(const TUploadReport &Report, int FID, const TPlannedSlot &Planned) {
    // A checked run only planned, so only the plan decides. Otherwise the first list holding the
    // file wins: written, then unchanged, then lost. A write failure on this very file gives
    // failed; a skip is looked up by the slot's name, not the file's. Whatever matches none of
    // these, such as a run that stopped before the slot, is failed.
    if (Report.Checked)
        return Planned.Action == paUnchanged ? "unchanged" : "would-write";
    if (Holds(Report.Written, Planned.Name))
        return "written";
    if (Holds(Report.Unchanged, Planned.Name))
        return "unchanged";
    if (Holds(Report.Lost, Planned.Name))
        return "lost";
    if (Report.Failure && Report.Failure.Step == pstWrite && SameTextAscii(Report.Failure.File, Planned.Name))
        return "failed";
    if (Holds(Report.Skipped, FrameSlotNames.at(static_cast<std::size_t>(FID))))
        return "skipped";
    return "failed";
}

const char *StaleAction(const TUploadReport &Report, const TStaleFile &Stale) {
    if (Report.Checked)
        return "would-delete";
    if (Holds(Report.Deleted, Stale.Name))
        return "deleted";
    if (Report.Failure && Report.Failure.Step == pstDelete && SameTextAscii(Report.Failure.File, Stale.Name))
        return "failed";
    // A planned deletion that neither happened nor failed was not reached.
    return "skipped";
}

QJsonArray Files(const TUploadReport &Report) {
    QJsonArray files;
    // Deletions come first and carry a null slot, since a stale file belongs to no slot.
    for (const TStaleFile &stale : Report.Plan.Deletes)
        files.append(FileEntry(QJsonValue::Null, stale.Name, StaleAction(Report, stale), stale.Bytes));
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        const TPlannedSlot &planned = Report.Plan.Slots.at(static_cast<std::size_t>(fid));
        // Slots without a planned action are left out of the report.
        if (planned.Action == paNone)
            continue;
        const char *action = SlotAction(Report, fid, planned);
        // Bytes are reported only for a file that is, or would be, on the pad; lost, failed or
        // skipped entries get -1, which becomes null.
        const bool there = std::string_view(action) == "written" || std::string_view(action) == "unchanged" ||
                           std::string_view(action) == "would-write";
        files.append(FileEntry(SlotKeys[fid], planned.Name, action, there ? planned.Bytes : -1));
    }
    return files;
}

std::string IsoTime(std::chrono::system_clock::time_point Time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(Time);
    std::tm tm{};
    // UTC, so the stamp ends in Z; the 20 characters fit the 32-byte buffer.
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

} // namespace

const char *SlotOptionKey(int FID) {
    // An out-of-range FID gives an empty key rather than reading past the table.
    return FID >= 0 && FID < FrameSlotCount ? SlotKeys[FID] : "";
}

std::string RunReportJson(const TReportRun &Run) {
    const TUploadReport none;
    // With no upload, a default report stands in, so every field is still written.
    const TUploadReport &upload = Run.Upload ? *Run.Upload : none;
    // A lost file or a reset also counts as a change, but a checked run never changes anything.
    const bool changed = !upload.Checked && (!upload.Written.empty() || !upload.Deleted.empty() ||
                                             !upload.Lost.empty() || upload.Reset);
    QJsonObject document{{"exit", Run.ExitCode},
                         {"changed", changed},
                         {"check", upload.Checked},
                         {"started", QString::fromStdString(Run.Started)},
                         {"seconds", Run.Seconds},
                         {"files", Files(upload)},
                         {"reset", upload.Checked ? upload.Plan.ResetDue() : upload.Reset},
                         {"brightness", upload.BrightnessSent >= 0 ? QJsonValue(upload.BrightnessSent)
                                                                   : QJsonValue(QJsonValue::Null)}};
    if (Run.Pad)
        document.insert("pad", QJsonObject{{"serial", QString::fromStdString(Run.Pad->Serial)},
                                           {"type", QString::fromStdString(Run.Pad->Type)},
                                           {"firmware", QString::fromStdString(Run.Pad->Firmware)}});
    else
        document.insert("pad", QJsonValue::Null);
    QJsonArray pads;
    for (const std::string &serial : Run.Pads)
        pads.append(QString::fromStdString(serial));
    document.insert("pads", pads);
    // One compact line with a newline, so Report=- leaves a single line on standard output.
    return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

TRunReport::TRunReport(std::string File, TPadNow PadNow, TPadsSeen PadsSeen)
    : FFile(std::move(File)), FPadNow(std::move(PadNow)), FPadsSeen(std::move(PadsSeen)),
      FPrevious(UploadWatcher()), FStarted(std::chrono::system_clock::now()),
      FClock(std::chrono::steady_clock::now()) {
    // A report left by an earlier run must not pass for this run's.
    if (FFile != "-")
        QFile::remove(QString::fromStdString(FFile));
    // The previous watcher is kept and chained, so watchers nest; the destructor restores it, so
    // reports must end in reverse order.
    SetUploadWatcher(this);
}

TRunReport::~TRunReport() {
    SetUploadWatcher(FPrevious);
}

void TRunReport::FileStarting(const TPicSlots &Slots, int FID, const std::string &Name) {
    // The pad is taken while the first file starts, when the run is sure to be on it.
    if (!FPad)
        FPad = FPadNow();
    if (FPrevious != nullptr)
        FPrevious->FileStarting(Slots, FID, Name);
}

void TRunReport::UploadEnded(const TPicSlots &Slots, const TUploadReport &Report) {
    FUpload = Report;
    if (FPrevious != nullptr)
        FPrevious->UploadEnded(Slots, Report);
}

void TRunReport::Write(int ExitCode) {
    TReportRun run;
    run.ExitCode = ExitCode;
    run.Upload = FUpload;
    // With no file started, the pad is asked for now.
    run.Pad = FPad ? FPad : FPadNow();
    run.Pads = FPadsSeen();
    run.Started = IsoTime(FStarted);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FClock).count();
    const std::string text = RunReportJson(run);
    if (FFile == "-") {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    // QSaveFile writes a temporary file beside the report, syncs it and renames it over the report.
    QSaveFile file(QString::fromStdString(FFile));
    // A failed write is only logged: the run's exit code stays as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        LogMessage(1, "Report:: the report " + FFile +
                          " cannot be written: " + file.errorString().toStdString());
}
