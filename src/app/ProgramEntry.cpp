#include "app/ProgramEntry.h"

#include "app/QtEventPump.h"
#include "diag/FileLogBase.h"
#include "diag/HidLogFile.h"
#include "diag/ResourceSupport.h"
#include "discovery/DeviceTypes.h"
#include "pad/HidGlobals.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

constexpr char ProgramName[] = "QXpicLoader";

// Owns the units' lifetime: starts them in the program's start-up order and shuts them down in
// reverse order when it goes, instead of leaving that to the order of static destruction.
class TUnits {
public:
    TUnits() {
        InitHidGlobals();
        InitAppLog("Default");
        InitResourceSupport();
        InitDeviceTypes();
    }
    // The shared file logger goes last: the units before it log their end through it.
    ~TUnits() {
        FinalizeDeviceTypes();
        FinalizeResourceSupport();
        FinalizeAppLog();
        FinalizeHidGlobals();
        FinalizeFileLogBase();
    }
    TUnits(const TUnits &) = delete;
    TUnits &operator=(const TUnits &) = delete;
};

std::string ClassNameOf(const std::type_info &type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void LogException(const std::string &className, const std::string &message) {
    LogMessage(1, std::string(ProgramName) + ":: Exception class name = " + className);
    LogMessage(1, std::string(ProgramName) + ":: Exception message = " + message);
    if (SharedPadState.Status == 0)
        SharedPadState.Status = 5;
}

void PrintUsage() {
    std::printf(
        "Usage: %s [KEY=VALUE | -OPTION]...\n"
        "Without arguments the main window opens. With arguments the pictures and settings they\n"
        "name are uploaded to the attached pad without a window, and the exit code tells the result:\n"
        "  0 success, 1 no supported pad, 2 command line rejected, 4 window closed, 5 writing failed.\n"
        "  -h, --help     show this text and exit\n"
        "  --version      show the version and exit\n",
        ProgramName);
}

// Without a display there is no window system to talk to: run on the offscreen platform, where a
// batch run needs none and message boxes cannot wait for an answer.
void ChoosePlatform() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

QtMessageHandler QtOwnHandler = nullptr;

// Qt's own messages (warnings about the environment, for instance) go to our log as information:
// scripts read our standard error. A fatal message keeps Qt's handling: printed, then the abort.
void LogQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg) {
        if (QtOwnHandler != nullptr)
            QtOwnHandler(type, context, message);
        return;
    }
    LogMessage(0, "Qt:: " + message.toStdString());
}

// Routes Qt's messages into the log while the log's units are up.
class TQtMessageRoute {
public:
    TQtMessageRoute() { QtOwnHandler = qInstallMessageHandler(LogQtMessage); }
    ~TQtMessageRoute() { qInstallMessageHandler(QtOwnHandler); }
    TQtMessageRoute(const TQtMessageRoute &) = delete;
    TQtMessageRoute &operator=(const TQtMessageRoute &) = delete;
};

} // namespace

int RunQXpicLoader(int argc, char **argv, const TRunMode &Run) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        PrintUsage();
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::printf("%s %s\n", ProgramName, FileVersionText("").c_str());
        return 0;
    }

    // A lock that cannot be created is no other copy: the run cannot know that it alone drives the
    // pad, so it says why and does nothing, in either run mode.
    TSingleInstanceLock instance(ProgramName);
    if (instance.State() == lsFailed) {
        std::fprintf(stderr, "%s: the single-instance lock cannot be taken: %s; nothing was done.\n",
                     ProgramName, instance.Failure().c_str());
        return 1;
    }
    if (!instance.Acquired()) {
        if (arguments.empty())
            return 0;
        std::fprintf(stderr, "%s: another copy is running and holds the pad; nothing was done.\n",
                     ProgramName);
        return 1;
    }

    int exitCode = 0;
    {
        TUnits units;
        TQtMessageRoute qtMessages;
        ChoosePlatform();
        int qtArgc = argc;
        QApplication application(qtArgc, argv);
        TQtEventPump pump;
        SetEventPump(&pump);
        SetProgramArguments(arguments);
        try {
            Run(arguments);
        } catch (const std::exception &e) {
            LogException(ClassNameOf(typeid(e)), e.what());
        } catch (...) {
            LogException("unknown exception", "an exception of unknown type reached the program entry");
        }
        exitCode = SharedPadState.Status;
        LogMessage(0, "ErrorCode:" + std::to_string(exitCode));
        SetEventPump(nullptr);
    }
    return exitCode;
}
