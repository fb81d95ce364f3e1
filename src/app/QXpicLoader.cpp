// Program entry of QXpicLoader: the slot registry and the main window, then one of the two run
// modes. Without arguments the main window is shown modally and its loop is the program's; with
// arguments its Initialize runs the search and the whole upload, and no window is shown.
#include "app/CommandLine.h"
#include "app/DlgMainWindow.h"
#include "app/DlgPicInfo.h"
#include "app/ProgramEntry.h"
#include "app/RunReport.h"
#include "core/TerminalProgress.h"
#include "discovery/DlgPadFinder.h"
#include "discovery/HidPadExtender.h"
#include "pad/HidGlobals.h"
#include "pad/Hidutilitys.h"
#include "platform/Terminal.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The pad of the run for its report: endpoint 0, with the firmware the slot table read.
std::optional<TReportPad> ReportPad() {
    if (PadDeviceByIndex(0) == nullptr)
        return std::nullopt;
    TReportPad pad{GetPadSerial(), PadTypeNames.at(SharedPadState.PadType), {}};
    const TFirmwareInfo &firmware = FormPicInfo->Firmware();
    if (!FormPicInfo->FFileInfo.empty() && firmware.major != std::numeric_limits<std::int32_t>::min())
        pad.Firmware = std::to_string(firmware.major) + "." + std::to_string(firmware.minor) + "." +
                       std::to_string(firmware.patch) + "." + std::to_string(firmware.revision);
    return pad;
}

// The serial numbers of the supported pads the run's searches saw.
std::vector<std::string> PadsSeen() {
    std::vector<std::string> serials;
    // A refused command line ends the run before the finder is made.
    if (FormPadFinder == nullptr)
        return serials;
    for (const TSeenPad &pad : FormPadFinder->Collector().PadsSeen())
        serials.push_back(pad.Serial);
    return serials;
}

class TQXpicLoaderRun final : public TProgramRun {
public:
    TQXpicLoaderRun() {
        FPicInfo = std::make_unique<TFormPicInfo>();
        FormPicInfo = FPicInfo.get();
        FImageLoader = std::make_unique<TFormImageLoader>();
        FormImageLoader = FImageLoader.get();
    }
    ~TQXpicLoaderRun() override {
        FormImageLoader = nullptr;
        FImageLoader.reset();
        FormPicInfo = nullptr;
        FPicInfo.reset();
    }
    TQXpicLoaderRun(const TQXpicLoaderRun &) = delete;
    TQXpicLoaderRun &operator=(const TQXpicLoaderRun &) = delete;

    void Run(const std::vector<std::string> &Arguments) override {
        if (Arguments.empty()) {
            FImageLoader->exec();
            return;
        }
        // On a terminal the batch run shows its progress and ends with a summary line; elsewhere
        // only the error lines are written.
        std::optional<TTerminalProgress> terminal;
        if (StandardErrorIsTerminal()) {
            terminal.emplace("QXpicLoader", stderr, StandardErrorTakesColour());
            terminal->Install();
        }
        // Report=FILE: an old report goes now; the new one is written however the run ends.
        const std::string &reportFile = ProgramCommandLine().ReportFile;
        std::optional<TRunReport> report;
        if (!reportFile.empty())
            report.emplace(reportFile, ReportPad, PadsSeen);
        try {
            FImageLoader->Initialize();
        } catch (...) {
            if (report) {
                // As the program entry will record it.
                SetRunStatus(rsWriteFailed, srFailure);
                report->Write(SharedPadState.Status);
            }
            throw;
        }
        // With several pads attached and none named, the summary says which one was taken.
        if (terminal)
            terminal->BatchSummary(SharedPadState.Status,
                                   ProgramCommandLine().PadSerial.empty() && PadDeviceByIndex(0)
                                       ? PadChoiceText(GetPadSerial(), PadsSeen())
                                       : std::string());
        if (report)
            report->Write(SharedPadState.Status);
    }

private:
    std::unique_ptr<TFormPicInfo> FPicInfo;
    std::unique_ptr<TFormImageLoader> FImageLoader;
};

} // namespace

int main(int argc, char **argv) {
    return RunQXpicLoader(argc, argv, [] { return std::make_unique<TQXpicLoaderRun>(); });
}
