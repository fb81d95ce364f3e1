// The process frame of QXpicLoader: the single-instance lock, the units' start-up and shut-down in
// a fixed order, the Qt application with its platform choice, SIGINT, SIGTERM, SIGHUP and SIGQUIT as a close
// request, the choice of run mode, and the run status as exit code with its final log line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One run of the program: its long-lived windows and its run mode. The entry makes it after the
// units and Qt are up, calls Run once, takes the run status, and only then frees it (the windows'
// teardown, the pad finder's end, writes the status again).
class TProgramRun {
public:
    virtual ~TProgramRun() = default;
    // Arguments are the command-line arguments without the program name; an empty list is the
    // interactive run, any argument the batch run.
    virtual void Run(const std::vector<std::string> &Arguments) = 0;
};

using TProgramRunFactory = std::function<std::unique_ptr<TProgramRun>()>;

int RunQXpicLoader(int argc, char **argv, const TProgramRunFactory &Create);

// A run without windows of its own.
using TRunMode = std::function<void(const std::vector<std::string> &Arguments)>;
int RunQXpicLoader(int argc, char **argv, const TRunMode &Run);

// The platform list Qt is given when the environment sets none: the display systems the session
// offers, then "offscreen", so that a missing or dead display never ends the run. Empty when
// QT_QPA_PLATFORM is set (Qt then follows it).
std::string DefaultQtPlatforms();

// Asks the running program to end as the operator's close does: every modal window is closed (the
// main window in the interactive run) and TerminateApplication runs (status 4). SIGINT, SIGTERM, SIGHUP
// and SIGQUIT arrive here through the event loop.
void RequestProgramClose();

// The window's desktop identity: the desktop entry it belongs to (com.velisto.QXpicLoader.desktop;
// its name is also the Wayland app id and the AppStream id) and the application icon in the sizes
// the package installs.
void SetDesktopIdentity();
