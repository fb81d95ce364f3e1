// The progress of a transfer on a terminal: one line on standard error, rewritten in place (slot n of
// m, the pad file's name, bytes done of total, the rate, a bar), and at the end one summary line. It
// takes the bytes from the transfer's progress helpers (it is the log's progress view, passing every
// value on to the view it replaces) and the files from the upload's watch and report.
#pragma once

#include "core/UploadWatch.h"
#include "diag/HidLogFile.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The progress line: "slot 2/3 PROMO2.IMG  40.0 KiB/153.6 KiB  12.5 KiB/s [#####---------------]".
std::string ProgressLineText(int Slot, int Count, const std::string &Name, std::int64_t Done,
                             std::int64_t Total, double Seconds);
// "1.5 KiB", "12 B", "3.2 MiB".
std::string ByteSizeText(std::int64_t Bytes);
// The batch run's exit code in words ("done", "no supported pad", ...).
std::string BatchExitText(int ExitCode);
// The brightness an upload set: "unchanged", "80", "80, kept over a restart", "not set".
std::string BrightnessText(const TPicSlots &Slots, const TUploadReport &Report, int ExitCode);
// The batch run's summary line, without the program's name. Brightness: BrightnessText; an empty
// one (no upload ran) leaves it out.
std::string UploadSummaryText(const TUploadReport &Report, const std::string &Brightness, double Seconds,
                              int ExitCode);
// Which pad a run without a serial number took when several were attached: "pad VP0000001 of 2
// attached (VP0000001, VP0000002)"; empty when fewer than two were seen.
std::string PadChoiceText(const std::string &Used, const std::vector<std::string> &Seen);
// A failed upload in short, for a status line that has room for two lines: what failed first (without
// the command line's advice to run it again), the lost files it does not name already, and the slots
// not written: "PromoScreen1.img: the upload broke off after 8192 of 53720 bytes; the old
// PromoScreen1.img is gone; not written: PromoScreen2".
std::string UploadFailureText(const TUploadReport &Report, int ExitCode);

class TTerminalProgress final : public TLogProgressView, public TUploadWatcher {
public:
    // Program: the name the summary starts with. Out: the terminal (standard error). Colour: the exit
    // words of the summary in colour.
    TTerminalProgress(std::string Program, std::FILE *Out, bool Colour);
    ~TTerminalProgress() override;
    TTerminalProgress(const TTerminalProgress &) = delete;
    TTerminalProgress &operator=(const TTerminalProgress &) = delete;

    // Becomes the log's progress view and the upload's watcher until it goes; the view it replaces
    // keeps getting every value.
    void Install();

    void SetMaximum(int Max) override;
    void SetPosition(int Position) override;
    int Position() const override { return FPosition; }

    void FileStarting(const TPicSlots &Slots, int FID, const std::string &Name) override;
    void UploadEnded(const TPicSlots &Slots, const TUploadReport &Report) override;

    // A single file outside an upload (qxpad get/put): slot 1 of 1.
    void BeginFile(const std::string &Name);
    // Clears the progress line and writes Text as the summary line, after "PROGRAM: ".
    void Summary(const std::string &Text, bool Success);
    // The batch run's summary from the upload's report (an empty one when no upload ran); a
    // PadChoiceText that is not empty follows it.
    void BatchSummary(int ExitCode, const std::string &PadChoice = {});
    // Seconds since it was made.
    double Elapsed() const;

private:
    void Draw(bool Force);
    void ClearLine();

    std::string FProgram;
    std::FILE *FOut;
    bool FColour;
    bool FInstalled = false;
    TLogProgressView *FForward = nullptr;
    TUploadWatcher *FPreviousWatcher = nullptr;
    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FFileStart;
    std::chrono::steady_clock::time_point FLastDraw;
    int FMaximum = 0;
    int FPosition = 0;
    int FSlot = 0;
    int FCount = 0;
    std::string FName;
    bool FLineShown = false;
    std::optional<TUploadReport> FReport;
    std::string FBrightness;
};
