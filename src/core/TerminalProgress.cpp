/*
 * Formats the terminal's progress and summary texts and runs the progress line that shows them.
 * Once installed, TTerminalProgress stands in front of the log's progress view and the upload
 * watcher, passing each call on to the one it replaced. FileStarting or BeginFile sets the slot
 * and file now sent, SetPosition redraws the line (throttled, and forced at completion), and
 * UploadEnded clears it and keeps the report. BatchSummary or Summary then writes the single
 * closing line, and the destructor clears any line still shown and puts the replaced view and
 * watcher back.
 */
#include "core/TerminalProgress.h"

#include "pad/HidGlobals.h"
#include "platform/TextUnits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The bar's length in characters; the filled part is done * BarWidth / total, rounded down.
constexpr int BarWidth = 20;
// The line is redrawn at most this often, and always when a file is complete.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// "%.*f" takes the precision from Decimals, so Fixed(1.536, 1) gives "1.5".
std::string Fixed(double Value, int Decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
    return text;
}

// "2 (A.IMG, B.IMG)" or "0".
std::string Files(const std::vector<std::string> &Names) {
    // An empty list gives the count alone ("0"), with no brackets.
    const std::string count = std::to_string(Names.size());
    return Names.empty() ? count : count + " (" + NameListText(Names) + ")";
}

} // namespace

// 1023 gives "1023 B"; 1536 is 1.5 KiB, giving "1.5 KiB"; 3355443 is 3.2 MiB. Negative values fall
// into the first case and print as bytes.
std::string ByteSizeText(std::int64_t Bytes) {
    if (Bytes < 1024)
        return std::to_string(Bytes) + " B";
    if (Bytes < 1024 * 1024)
        return Fixed(static_cast<double>(Bytes) / 1024.0, 1) + " KiB";
    return Fixed(static_cast<double>(Bytes) / (1024.0 * 1024.0), 1) + " MiB";
}

std::string ProgressLineText(int Slot, int Count, const std::string &Name, std::int64_t Done,
                             std::int64_t Total, double Seconds) {
    // Done is held within 0 and the total, and a negative total counts as 0, so the bar never
    // overfills and the byte counts never go negative.
    const std::int64_t done = std::clamp<std::int64_t>(Done, 0, std::max<std::int64_t>(Total, 0));
    // With 40960 of 157286 bytes, 40960 * 20 / 157286 is 5, giving five '#' and fifteen '-'; a
    // total of 0 leaves the bar empty.
    const int filled = Total > 0 ? static_cast<int>(done * BarWidth / Total) : 0;
    std::string line = "slot " + std::to_string(Slot) + "/" + std::to_string(Count) + " " + Name + "  " +
                       ByteSizeText(done) + "/" + ByteSizeText(std::max<std::int64_t>(Total, 0)) + "  ";
    // The rate is bytes done over seconds since the file started: 40960 bytes in 3.2 s gives 12800
    // B/s, "12.5 KiB/s"; no elapsed time shows "-".
    line += Seconds > 0 ? ByteSizeText(std::llround(static_cast<double>(done) / Seconds)) + "/s" : "-";
    return line + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(BarWidth - filled), '-') + "]";
}

std::string BatchExitText(int ExitCode) {
    // Exit code 3 and every code not listed here read "failed".
    switch (ExitCode) {
    case 0:
        return "done";
    case 1:
        return "no supported pad";
    case 2:
        return "command line rejected";
    case 4:
        return "closed before the end";
    case 5:
        return "writing failed";
    default:
        return "failed";
    }
}

std::string PadChoiceText(const std::string &Used, const std::vector<std::string> &Seen) {
    // A single pad, or none, needs no choice stated, so the text is empty; an empty serial shows
    // as "(none)" both in the list and as the pad used.
    if (Seen.size() < 2)
        return {};
    std::string all;
    for (const std::string &serial : Seen)
        all += (all.empty() ? "" : ", ") + (serial.empty() ? std::string("(none)") : serial);
    return "pad " + (Used.empty() ? std::string("(none)") : Used) + " of " + std::to_string(Seen.size()) +
           " attached (" + all + ")";
}

std::string BrightnessText(const TPicSlots &Slots, const TUploadReport &Report, int ExitCode) {
    // With VBrightness -1 and PBrightness off, no brightness was asked for, whatever the upload
    // did.
    const bool asked = Slots.VBrightness() != -1 || Slots.PBrightness();
    if (!asked)
        return "unchanged";
    // The brightness follows a clean upload only, and is set when its own step did not fail.
    if (ExitCode != 0 || Report.Failure.Step == pstBrightness || Slots.VBrightness() < -1 ||
        Slots.VBrightness() > 100)
        return "not set";
    // Reaching here means VBrightness is -1 to 100; -1 with PBrightness reads "unchanged, kept
    // over a restart".
    std::string text =
        Slots.VBrightness() == -1 ? std::string("unchanged") : std::to_string(Slots.VBrightness());
    if (Slots.PBrightness())
        text += ", kept over a restart";
    return text;
}

std::string UploadSummaryText(const TUploadReport &Report, const std::string &Brightness, double Seconds,
                              int ExitCode) {
    // Each list shows its count and, when not empty, its names: "wrote 2 (A.IMG, B.IMG), deleted
    // 0, ...".
    std::string text = "wrote " + Files(Report.Written) + ", deleted " + Files(Report.Deleted) +
                       ", skipped " + Files(Report.Skipped) + ", lost " + Files(Report.Lost) + "; ";
    if (!Brightness.empty())
        text += "brightness " + Brightness + "; ";
    text += Fixed(Seconds, 1) + " s; exit " + std::to_string(ExitCode) + ": " + BatchExitText(ExitCode);
    if (Report.Failure)
        text += " (" + PadFailureLine(Report.Failure) + ")";
    return text;
}

std::string UploadFailureText(const TUploadReport &Report, int ExitCode) {
    // A failure ending in "; run the same command again" loses that advice, which fits a batch
    // run's command line but not a status line.
    std::string text = Report.Failure ? PadFailureLine(Report.Failure) : BatchExitText(ExitCode);
    const std::string again = "; run the same command again";
    if (text.ends_with(again))
        text.erase(text.size() - again.size());
    // A lost file already named in the failure text (found as a substring) is not listed a second
    // time.
    std::vector<std::string> lost;
    for (const std::string &name : Report.Lost)
        if (text.find(name) == std::string::npos)
            lost.push_back(name);
    if (!lost.empty())
        text += "; lost: " + NameListText(lost);
    if (!Report.Skipped.empty())
        text += "; not written: " + NameListText(Report.Skipped);
    return text;
}

// FStart is declared before FFileStart, so it is set first and FFileStart can copy it.
TTerminalProgress::TTerminalProgress(std::string Program, std::FILE *Out, bool Colour)
    : FProgram(std::move(Program)), FOut(Out), FColour(Colour), FStart(std::chrono::steady_clock::now()),
      FFileStart(FStart) {}

// The line is cleared even when never installed; only an installed instance restores the progress
// view and watcher it replaced.
TTerminalProgress::~TTerminalProgress() {
    ClearLine();
    if (!FInstalled)
        return;
    AppLogging.LogProgBar = FForward;
    SetUploadWatcher(FPreviousWatcher);
}

// A second call does nothing, so the saved view and watcher are never overwritten with this object
// itself.
void TTerminalProgress::Install() {
    if (FInstalled)
        return;
    FInstalled = true;
    FForward = AppLogging.LogProgBar;
    FPreviousWatcher = UploadWatcher();
    AppLogging.LogProgBar = this;
    SetUploadWatcher(this);
}

// Values are stored before forwarding so the line can be drawn from them while the replaced view
// still sees each value.
void TTerminalProgress::SetMaximum(int Max) {
    FMaximum = Max;
    if (FForward != nullptr)
        FForward->SetMaximum(Max);
}

void TTerminalProgress::SetPosition(int Position) {
    FPosition = Position;
    if (FForward != nullptr)
        FForward->SetPosition(Position);
    // Only while a file is in progress (FSlot above 0) is the line drawn; reaching the maximum
    // forces a redraw so the final state is never lost to the throttle.
    if (FSlot > 0)
        Draw(FMaximum > 0 && FPosition >= FMaximum);
}

void TTerminalProgress::FileStarting(const TPicSlots &Slots, int FID, const std::string &Name) {
    int slot = 0;
    int count = 0;
    // The slot shown is the count of enabled frame slots up to and including FID: with slots 0, 2
    // and 4 enabled and FID 2, slot is 2 and count 3, "slot 2/3".
    for (std::size_t i = 0; i < Slots.FFileInfo.size() && i < static_cast<std::size_t>(FrameSlotCount); ++i) {
        if (!Slots.FFileInfo[i].Enabled)
            continue;
        ++count;
        if (static_cast<int>(i) <= FID)
            slot = count;
    }
    // A FID that is not enabled, or no enabled slot at all, still shows at least "slot 1/1", and
    // count is never below slot.
    FSlot = std::max(slot, 1);
    FCount = std::max(count, FSlot);
    FName = Name;
    // Position and maximum start again at 0, since the previous file's values no longer apply to
    // the new file.
    FMaximum = 0;
    FPosition = 0;
    FFileStart = std::chrono::steady_clock::now();
    Draw(true);
    if (FPreviousWatcher != nullptr)
        FPreviousWatcher->FileStarting(Slots, FID, Name);
}

void TTerminalProgress::UploadEnded(const TPicSlots &Slots, const TUploadReport &Report) {
    FReport = Report;
    // The shared pad status serves as the exit code, so a failed upload reads "not set" for any
    // brightness asked.
    FBrightness = BrightnessText(Slots, Report, SharedPadState.Status);
    // FSlot 0 stops SetPosition from drawing until the next file starts.
    FSlot = 0;
    ClearLine();
    if (FPreviousWatcher != nullptr)
        FPreviousWatcher->UploadEnded(Slots, Report);
}

// Nothing is drawn here; the first SetPosition draws the line.
void TTerminalProgress::BeginFile(const std::string &Name) {
    FSlot = 1;
    FCount = 1;
    FName = Name;
    FFileStart = std::chrono::steady_clock::now();
}

void TTerminalProgress::Summary(const std::string &Text, bool Success) {
    ClearLine();
    FSlot = 0;
    // Names from the pad or a file may hold control bytes: the terminal sees them as \xNN.
    std::string line = TerminalText(FProgram + ": " + Text);
    // Green for success and red otherwise, with the colour reset at the end of the line.
    if (FColour)
        line = (Success ? "\033[32m" : "\033[31m") + line + "\033[0m";
    std::fputs((line + "\n").c_str(), FOut);
    std::fflush(FOut);
}

void TTerminalProgress::BatchSummary(int ExitCode, const std::string &PadChoice) {
    // Without a report no upload ran: an empty report is summarised and the brightness text is
    // left empty, so UploadSummaryText omits it.
    const TUploadReport report = FReport.value_or(TUploadReport{});
    const std::string text =
        UploadSummaryText(report, FReport ? FBrightness : std::string(), Elapsed(), ExitCode);
    Summary(PadChoice.empty() ? text : text + "; " + PadChoice, ExitCode == 0);
}

double TTerminalProgress::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
}

void TTerminalProgress::Draw(bool Force) {
    const auto now = std::chrono::steady_clock::now();
    // An unforced redraw is skipped within RedrawInterval of the last one, but only once a line is
    // shown, so the first draw always happens.
    if (!Force && FLineShown && now - FLastDraw < RedrawInterval)
        return;
    FLastDraw = now;
    // The rate uses the time since this file started, not since the run started.
    const double seconds = std::chrono::duration<double>(now - FFileStart).count();
    // The line is drawn from its start and the rest of the old one erased; the cursor stays at its
    // start, so that an error line written meanwhile begins at the left edge.
    std::fputs(("\r\033[K" +
                TerminalText(ProgressLineText(FSlot, FCount, FName, FPosition, FMaximum, seconds)) + "\r")
                   .c_str(),
               FOut);
    std::fflush(FOut);
    FLineShown = true;
}

void TTerminalProgress::ClearLine() {
    // Writes nothing when no line is shown, so the summary does not emit a stray erase sequence.
    if (!FLineShown)
        return;
    std::fputs("\r\033[K", FOut);
    std::fflush(FOut);
    FLineShown = false;
}
