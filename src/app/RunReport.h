// The batch run's report (Report=FILE): one JSON document saying what the run did to the pad, for a
// configuration tool or a script. It is written at the end of every run that took the lock, whatever
// the run's end, through a temporary file beside FILE that is synced and renamed, or to standard
// output for "-". Its keys keep their meaning; the README describes them.
#pragma once

#include "core/PadTransaction.h"
#include "core/UploadWatch.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The pad the run used.
struct TReportPad {
    std::string Serial;
    std::string Type;
    std::string Firmware;
};

// What the report says of a run.
struct TReportRun {
    int ExitCode = 0;
    // The upload's report; none when no upload ran.
    std::optional<TUploadReport> Upload;
    std::optional<TReportPad> Pad;
    // The serial numbers of the supported pads the search saw, in the order they came.
    std::vector<std::string> Pads;
    // ISO 8601 in UTC ("2026-12-18T03:22:28Z").
    std::string Started;
    double Seconds = 0;
};

// The document, one line ended by a line break.
std::string RunReportJson(const TReportRun &Run);

// The command-line key of a slot (PromoScreen1-4, SignInfoBg, SignInfoFg).
const char *SlotOptionKey(int FID);

// Listens to the run's upload and writes the report at the end.
class TRunReport final : public TUploadWatcher {
public:
    // The pad attached now, if any.
    using TPadNow = std::function<std::optional<TReportPad>()>;
    // The serial numbers of the supported pads seen so far.
    using TPadsSeen = std::function<std::vector<std::string>()>;
    // Removes an old File (not "-") and listens to the upload, passing on to the watcher it replaces.
    // The pad is taken when the first file is written (a pad may leave in the middle), else at the end.
    TRunReport(std::string File, TPadNow PadNow, TPadsSeen PadsSeen);
    ~TRunReport() override;
    TRunReport(const TRunReport &) = delete;
    TRunReport &operator=(const TRunReport &) = delete;

    void FileStarting(const TPicSlots &Slots, int FID, const std::string &Name) override;
    void UploadEnded(const TPicSlots &Slots, const TUploadReport &Report) override;

    // Writes the document with the run's exit code; an error line when it cannot.
    void Write(int ExitCode);

private:
    std::string FFile;
    TPadNow FPadNow;
    TPadsSeen FPadsSeen;
    std::optional<TReportPad> FPad;
    TUploadWatcher *FPrevious;
    std::optional<TUploadReport> FUpload;
    std::chrono::system_clock::time_point FStarted;
    std::chrono::steady_clock::time_point FClock;
};
