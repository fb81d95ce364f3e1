#include "app/ProgramEntry.h"

#include "app/CommandLine.h"
#include "app/QtEventPump.h"
#include "diag/ExceptionLog.h"
#include "diag/FileLogBase.h"
#include "diag/HidLogFile.h"
#include "diag/ResourceSupport.h"
#include "discovery/DeviceTypes.h"
#include "discovery/DlgBoxCountdown.h"
#include "pad/HidGlobals.h"
#include "pad/HidRecorder.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSize>
#include <QSocketNotifier>
#include <QWidget>
#include <QtGlobal>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string.h>
#include <unistd.h>

namespace {

constexpr char ProgramName[] = "QXpicLoader";
// The notice of a second copy closes by itself: it only informs.
constexpr int AlreadyRunningNoticeMs = 10000;

// Owns the units' lifetime: starts them in the program's start-up order and shuts them down in
// reverse order when it goes, instead of leaving that to the order of static destruction.
class TUnits {
public:
    TUnits() {
        InitHidGlobals();
        InitAppLog("Default");
        InitHidRecording();
        InitResourceSupport();
        InitDeviceTypes();
    }
    // The shared file logger goes last: the units before it log their end through it.
    ~TUnits() {
        FinalizeDeviceTypes();
        FinalizeResourceSupport();
        FinalizeHidRecording();
        FinalizeAppLog();
        FinalizeHidGlobals();
        FinalizeFileLogBase();
    }
    TUnits(const TUnits &) = delete;
    TUnits &operator=(const TUnits &) = delete;
};

void LogException(const std::string &className, const std::string &message) {
    LogExceptionLines(ProgramName, className, message);
    SetRunStatus(rsWriteFailed, srFailure);
}

void PrintUsage() {
    std::printf(
        "Usage: %s [KEY=VALUE | -OPTION]...\n"
        "Without arguments the main window opens. With arguments the pictures and settings they\n"
        "name are uploaded to the attached pad without a window, and the exit code tells the result:\n"
        "  0 success, 1 no supported pad, 2 command line rejected, 4 window closed, 5 writing failed.\n"
        "\n"
        "Pictures (a file .bmp .jpg .jpeg .png .img .qxi, fitted to the slot; a name without\n"
        "extension is a bitmap the program carries, e.g. RESSORCE5_4X3):\n"
        "  PromoScreen1=FILE .. PromoScreen4=FILE   the four screens of the idle slide show\n"
        "  SignInfoBg=FILE   the sign-input screen (the screen on which a person signs)\n"
        "  SignInfoFg=FILE   the sign-info background\n"
        "                    (these two names are kept as they are for existing scripts)\n"
        "Promo file names:\n"
        "  -update           renumber the given promo screens from 1 and delete the pad's others\n"
        "  -replace          keep each slot's file name and delete nothing (also without either)\n"
        "Brightness, set after the upload:\n"
        "  vBrightness=N     display brightness 0 to 100\n"
        "  pBrightness=B     1 or True: keep the brightness over a restart of the pad\n"
        "How the pictures are fitted and packed (for every slot, wherever the key stands):\n"
        "  FitFilter=F       smooth (default: averages what a reduction merges) or nearest\n"
        "  FitMode=M         contain (default: the whole picture between margins) or cover\n"
        "                    (fills the slot, cutting what overflows)\n"
        "  FitColor=RRGGBB   the margins' colour, six hexadecimal digits (default 000000)\n"
        "  Dither=D          auto (default: error diffusion when the pad file grows by at most\n"
        "                    5 %%), on or off; FitFilter=nearest Dither=off give the earlier output\n"
        "                    byte for byte. A JPEG's or PNG's EXIF orientation is always applied.\n"
        "Pad:\n"
        "  PadSerial=S       write to the pad with serial number S when several are attached\n"
        "                    (exit 1 when none has it; its line lists the serial numbers seen,\n"
        "                    as 'qxpad list' does). Without it the first pad is written and,\n"
        "                    with several attached, the summary and the report name it\n"
        "Rollouts:\n"
        "  -onlychanged      write only the slots whose pad file differs (compared byte for\n"
        "                    byte); an unchanged sign screen does not restart the pad\n"
        "  -check            compare and plan, then stop: nothing is written, deleted or sent\n"
        "                    (exit 5 when the pad's files cannot be listed or read back)\n"
        "  -verify           read every written file back; a difference is written once more\n"
        "  Report=FILE       write a JSON report of the run to FILE (replaced at each run);\n"
        "                    Report=- writes it to standard output\n"
        "Text from '#' or '!' on is cut off an argument; keys are case-insensitive.\n"
        "On a terminal, standard error shows one progress line while the pictures are written\n"
        "and one summary line at the end; elsewhere it shows the error lines only. NO_COLOR\n"
        "turns the summary's colour off.\n"
        "\n"
        "  -h, --help        show this text and exit\n"
        "  --version         show the version and exit\n"
        "Example: %s -update PromoScreen1=/srv/pads/spring.jpg SignInfoBg=sign.png vBrightness=80\n",
        ProgramName, ProgramName);
}

// Qt reads its platform from the environment only: the command line is ours alone. True when the
// list is ours (the environment named no platform).
bool ChoosePlatform() {
    const std::string platforms = DefaultQtPlatforms();
    if (platforms.empty())
        return false;
    setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
    return true;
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

// SIGINT, SIGTERM, SIGHUP (a dropped session) and SIGQUIT become a close request on the GUI thread: the
// handler only writes the signal's number into a pipe, and a socket notifier reads it at the next event
// processing, so the request meets the program between two steps, as the operator's close does. A signal that
// comes before the event loop first runs waits in the pipe.
int SignalPipe[2] = {-1, -1};
constexpr std::array CloseSignalNumbers{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void OnCloseSignal(int signal) {
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &number, 1);
    errno = saved;
}

class TCloseSignals {
public:
    TCloseSignals() {
        if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            SignalPipe[0] = SignalPipe[1] = -1;
            return;
        }
        struct sigaction action {};
        action.sa_handler = OnCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : CloseSignalNumbers)
            sigaction(signal, &action, nullptr);
    }
    ~TCloseSignals() {
        if (SignalPipe[0] < 0)
            return;
        // The handlers go before the pipe, so that no late signal writes into a closed descriptor.
        for (const int signal : CloseSignalNumbers)
            std::signal(signal, SIG_DFL);
        close(SignalPipe[0]);
        close(SignalPipe[1]);
        SignalPipe[0] = SignalPipe[1] = -1;
    }
    TCloseSignals(const TCloseSignals &) = delete;
    TCloseSignals &operator=(const TCloseSignals &) = delete;

    // The watcher of the pipe; it needs the Qt application and must go before it.
    static std::unique_ptr<QSocketNotifier> Watch() {
        if (SignalPipe[0] < 0)
            return nullptr;
        auto notifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
            char number = 0;
            bool received = false;
            while (read(SignalPipe[0], &number, 1) == 1)
                received = true;
            if (!received)
                return;
            LogMessage(0, std::string(ProgramName) + ":: " + "SIG" + sigabbrev_np(number) +
                              " received: the run ends as when the window is closed");
            RequestProgramClose();
        });
        return notifier;
    }
};

void DropQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// A second copy without arguments was started by someone who wants the window: the line on standard
// error, and where a display can be reached the same text in a small box that closes by itself. The
// units are not up and the log is the first copy's: Qt's own messages are dropped.
void TellAlreadyRunning(char *program, const TSingleInstanceLock &instance) {
    std::string text = instance.HolderName() + " is already running";
    if (instance.HolderPid() > 0)
        text += " (pid " + std::to_string(instance.HolderPid()) + ")";
    std::fprintf(stderr, "%s\n", text.c_str());
    ChoosePlatform();
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        return;
    const QtMessageHandler previous = qInstallMessageHandler(DropQtMessage);
    {
        char *qtArgv[] = {program, nullptr};
        int qtArgc = 1;
        QApplication application(qtArgc, qtArgv);
        SetDesktopIdentity();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QMessageBox box(QMessageBox::Information, QString::fromLatin1(ProgramName),
                            QString::fromStdString(text), QMessageBox::Ok);
            new TBoxCountdown(box, QMessageBox::Ok, AlreadyRunningNoticeMs);
            box.exec();
        }
    }
    qInstallMessageHandler(previous);
}

// A run mode without windows of its own.
class TPlainRun final : public TProgramRun {
public:
    explicit TPlainRun(const TRunMode &Run) : FRun(Run) {}
    void Run(const std::vector<std::string> &Arguments) override { FRun(Arguments); }

private:
    const TRunMode &FRun;
};

} // namespace

std::string DefaultQtPlatforms() {
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("QT_QPA_PLATFORM"))
        return {};
    std::string platforms;
    if (set("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    if (set("DISPLAY"))
        platforms += "xcb;";
    return platforms + "offscreen";
}

void SetDesktopIdentity() {
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velisto.QXpicLoader"));
    QIcon icon;
    for (const int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/qxpicloader-%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
}

void RequestProgramClose() {
    // The windows learn first that the system asks: they close without questions.
    EventPump().RequestTerminate();
    // Closing a modal window ends its loop when control gets back to it; a window that refuses to
    // close stays, and the bound keeps this from spinning on it.
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            break;
        modal->close();
    }
    TerminateApplication();
}

int RunQXpicLoader(int argc, char **argv, const TRunMode &Run) {
    return RunQXpicLoader(argc, argv, [&Run] { return std::make_unique<TPlainRun>(Run); });
}

int RunQXpicLoader(int argc, char **argv, const TProgramRunFactory &Create) {
    // A reader that goes away (a closed pipe on standard output) must not end the run.
    std::signal(SIGPIPE, SIG_IGN);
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
    char programName[] = "QXpicLoader";
    char *program = argc > 0 && argv[0] != nullptr ? argv[0] : programName;
    if (!instance.Acquired()) {
        if (arguments.empty()) {
            TellAlreadyRunning(program, instance);
            return 0;
        }
        std::fprintf(stderr, "%s: %s is using the pad; nothing was done.\n", ProgramName,
                     instance.HolderText().c_str());
        return 1;
    }

    TCloseSignals closeSignals;

    int exitCode = 0;
    // Report=-: standard output carries the report alone, so the log's console copy goes to
    // standard error.
    AppLogging.ConsoleToStdErr = ReportToStandardOutput(arguments);
    {
        TUnits units;
        TQtMessageRoute qtMessages;
        const bool platformChosen = ChoosePlatform();
        // Qt gets the program's name only: every argument is ours ("-platform" or "-reverse" too).
        char *qtArgv[] = {program, nullptr};
        int qtArgc = 1;
        QApplication application(qtArgc, qtArgv);
        SetDesktopIdentity();
        // An interactive run that fell back to offscreen would show its window nowhere and hold the
        // lock until someone ends it: it says so and ends at once, as a closed window does. An
        // offscreen platform that the environment asked for is a choice and runs as usual.
        if (platformChosen && arguments.empty() && QGuiApplication::platformName() == "offscreen") {
            LogMessage(1, std::string(ProgramName) +
                              ":: no display can be reached, so the window cannot be shown; the run ends. "
                              "Give arguments for a batch run");
            SharedPadState.Status = rsTerminated;
            LogMessage(0, "ErrorCode:4");
            return rsTerminated;
        }
        TQtEventPump pump;
        SetEventPump(&pump);
        SetProgramArguments(arguments);
        const std::unique_ptr<QSocketNotifier> signalWatch = TCloseSignals::Watch();
        std::unique_ptr<TProgramRun> run;
        try {
            run = Create();
            run->Run(arguments);
        } catch (const std::exception &e) {
            LogException(ExceptionClassName(e), e.what());
        } catch (...) {
            LogException("unknown exception", "an exception of unknown type reached the program entry");
        }
        exitCode = SharedPadState.Status;
        // The windows go after the status is taken: their teardown stops the pad finder, which
        // writes the status once more.
        run.reset();
        LogMessage(0, "ErrorCode:" + std::to_string(exitCode));
        SetProgramArguments({});
        SetEventPump(nullptr);
    }
    AppLogging.ConsoleToStdErr = false;
    return exitCode;
}
