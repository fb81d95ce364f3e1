// Program entry of QXpicLoader: the slot registry and the main window, then one of the two run
// modes. Without arguments the main window is shown modally and its loop is the program's; with
// arguments its Initialize runs the search and the whole upload, and no window is shown.
#include "app/DlgMainWindow.h"
#include "app/DlgPicInfo.h"
#include "app/ProgramEntry.h"
#include "core/TerminalProgress.h"
#include "pad/HidGlobals.h"
#include "platform/Terminal.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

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
        FImageLoader->Initialize();
        if (terminal)
            terminal->BatchSummary(SharedPadState.Status);
    }

private:
    std::unique_ptr<TFormPicInfo> FPicInfo;
    std::unique_ptr<TFormImageLoader> FImageLoader;
};

} // namespace

int main(int argc, char **argv) {
    return RunQXpicLoader(argc, argv, [] { return std::make_unique<TQXpicLoaderRun>(); });
}
