/*
 * Tests the program's entry point RunQXpicLoader in two ways. Some tests call it inside this
 * process, with the run given as a callback or as a TProgramRun factory. Others start a copy of
 * the executable named by QXPICLOADER_EXE as a separate process through Spawn. The fixture gives
 * each test its own folder, ini file, lock path and lock root: Start, Finish and Run spawn a run
 * and collect its exit code and output files, and RunInteractiveUntil waits for a condition before
 * sending a signal. THolder and StartHolder start the QX_LOCK_HOLDER program so that the
 * single-instance lock is already held. In-process tests set the executable path before calling
 * RunQXpicLoader, and TearDown clears it and the lock root again.
 */
#include "app/ProgramEntry.h"
#include "ProcessTestSupport.h"
#include "diag/HidLogFile.h"
#include "pad/HidGlobals.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSize>
#include <QtGlobal>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The outcome of one spawned run: ExitCode follows WaitForExit (-1 when the child could not be
// waited for, 128 plus the signal number when a signal ended it), and Out and Err are the whole
// contents of out.txt and err.txt.
struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// The programs under test run as a user of their own when the tests run as root (as here and in
// CI); the end-to-end tests take user IDs from another range.
constexpr uid_t RunnerUidBase = 2'000'000;

// A second process that holds (or tries to hold) the lock until it is stopped.
struct THolder {
    // The holder's process ID; -1 once it has been waited for or was never started.
    pid_t Pid = -1;
    // The write end of the holder's standard input; -1 once closed.
    int Input = -1;
    // The first line the holder wrote to its standard output, without the newline; the tests
    // expect "held".
    std::string Answer;

    // Stop runs here too, so a holder that an ASSERT left running is still closed and reaped.
    ~THolder() { Stop(); }
    // Closes the input before waiting; std::exchange marks each step as done, so a second Stop (an
    // explicit one followed by the destructor) does nothing.
    void Stop() {
        if (Input >= 0)
            close(std::exchange(Input, -1));
        if (Pid > 0)
            WaitForExit(std::exchange(Pid, -1));
    }
};

// Each test gets its own copy of the program (its ini file lies beside it), a folder the runner
// owns, and its own lock place for the runs inside this process.
class ProgramEntryTest : public ::testing::Test {
protected:
    // FUid comes from the same base and the same getpid() that Spawn passes to RunnerUid, so it is
    // exactly the user ID the spawned runs get.
    void SetUp() override {
        FUid = RunnerUid(RunnerUidBase);
        // /tmp, not $TMPDIR, when the runs switch users: the runner must reach the folder.
        const fs::path temp = geteuid() == 0 ? fs::path("/tmp") : fs::temp_directory_path();
        // Folder name from this process's ID and the test's name, so that test programs running
        // side by side and tests within one program never share a folder; remove_all clears what a
        // run with the same ID left behind.
        FDir = temp / ("qx-entry-" + std::to_string(getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir / "runtime");
        // The locks folder serves only the in-process runs through SetLockRootDirectory; it is not
        // given to the runner.
        fs::create_directories(FDir / "locks");
        // Mode 0700 exactly (replace, not add), as a runtime directory is expected to be private
        // to its user.
        fs::permissions(FDir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const char *exe = std::getenv("QXPICLOADER_EXE");
        // A failed ASSERT in SetUp ends SetUp; the test body is then skipped.
        ASSERT_NE(exe, nullptr) << "QXPICLOADER_EXE names the program under test";
        // The copy lies in FDir, so the ini that WriteIni puts in FDir is the one beside it.
        fs::copy_file(exe, FDir / "QXpicLoader");
        // Mode 0755, so that a runner with another user ID can read and execute the copy.
        fs::permissions(FDir / "QXpicLoader",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::replace);
        // Only the folder and runtime are given, not everything under them; files the tests create
        // later are given one by one where the runner must write to them.
        GiveToRunner(FDir);
        GiveToRunner(FDir / "runtime");
        FLog = FDir / "run.log";
        // The per-user lock path named in RunnerUid's comment, for this run's user ID; the spawned
        // runs lock there.
        FLock = "/tmp/QXpicLoader-" + std::to_string(FUid);
        // Only as root is the user ID this run's own, so only then is a leftover lock removed;
        // without root it is the real user's lock and stays.
        if (geteuid() == 0)
            fs::remove_all(FLock);
        SetLockRootDirectory((FDir / "locks").string());
    }
    // Both globals are reset to empty so that the next test's in-process runs start without this
    // test's executable path or lock root.
    void TearDown() override {
        SetLockRootDirectory("");
        SetExecutablePath("");
        if (geteuid() == 0) {
            fs::remove_all(FLock);
            struct stat st {};
            // lstat, so a link named /tmp/runtime- is not followed; the folder is removed only
            // when it belongs to this run's user ID, and another user's folder of that name stays.
            if (lstat("/tmp/runtime-", &st) == 0 && st.st_uid == FUid)
                fs::remove_all("/tmp/runtime-");
        }
        fs::remove_all(FDir);
    }
    // ASSERT_TRUE in a void helper records the failure and returns from the helper only; the test
    // goes on.
    void GiveToRunner(const fs::path &path) { ASSERT_TRUE(GiveTo(path, FUid)); }
    void WriteIni(const std::string &common) {
        // Writes FileName first, then the caller's text under the same [Common] section;
        // WriteIni("Enabled=1\nLogLevel=0\n") gives
        // "[Common]\nFileName=<FDir>/run.log\nEnabled=1\nLogLevel=0\n". The caller's text must end
        // its own lines.
        std::ofstream(FDir / "QXpicLoader.ini") << "[Common]\nFileName=" << FLog.string() << "\n" << common;
    }
    // The environment of a run: a private runtime directory and a home in the test's folder.
    TEnvChanges Environment() const { return RunEnvironment(FDir); }
    // Starts the copy without waiting for it; out is -1 for out.txt, or a descriptor that Start
    // takes over and closes.
    pid_t Start(const std::vector<std::string> &arguments, const TEnvChanges &changes = {}, int out = -1) {
        TEnvChanges env = Environment();
        // The caller's changes replace RunEnvironment's entries of the same name; a nullopt
        // removes the variable, as in TEnvChanges.
        for (const auto &[name, value] : changes)
            env[name] = value;
        std::vector<std::string> command{(FDir / "QXpicLoader").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // err.txt is emptied on every start, so Finish reads only this run's error output.
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0)
            out = open((FDir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open((FDir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // FDir is the working directory; the user ID follows from RunnerUidBase inside Spawn.
        const pid_t child = Spawn(command, env, FDir, RunnerUidBase, in, out, err);
        close(in);
        close(out);
        close(err);
        return child;
    }
    // Waits first and reads the files afterwards, so everything the child wrote is in them.
    TRunResult Finish(pid_t child) {
        const int code = WaitForExit(child);
        return {code, ReadFile(FDir / "out.txt"), ReadFile(FDir / "err.txt")};
    }
    TRunResult Run(const std::vector<std::string> &arguments, const TEnvChanges &changes = {}) {
        // Start and Finish in one step, for runs that end by themselves.
        return Finish(Start(arguments, changes));
    }
    // An interactive run (the window on the offscreen platform, searching for a pad that is not
    // there) that is sent a signal once `ready` holds; its result.
    TRunResult RunInteractiveUntil(const std::function<bool()> &ready, int signal = SIGTERM,
                                   const TEnvChanges &changes = {}, int out = -1) {
        // No arguments makes the run interactive.
        const pid_t child = Start({}, changes, out);
        // Polls every 10 ms, at most 2000 times, so a run gets about 20 s to become ready.
        for (int i = 0; i < 2000 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The signal is sent even when the condition never held, so the child does not outlive the
        // test and Finish still returns.
        EXPECT_TRUE(ready()) << "the run never got ready";
        kill(child, signal);
        return Finish(child);
    }
    // Reads the whole log again on each call, so polling sees what the child has written since the
    // last call.
    bool LogHas(const std::string &text) const { return ReadFile(FLog).find(text) != std::string::npos; }
    // Starts the lock holder as the runner with the given environment and waits for its answer.
    void StartHolder(THolder &holder, const TEnvChanges &env) {
        // The holder program comes from the environment; without it the test stops here.
        const char *program = std::getenv("QX_LOCK_HOLDER");
        ASSERT_NE(program, nullptr) << "QX_LOCK_HOLDER names the lock holder";
        // input becomes the holder's standard input and output its standard output; O_CLOEXEC
        // keeps the pipe ends out of any other child.
        int input[2], output[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        const int err = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // The holder runs as the same runner user ID as the program and is given the program's
        // name.
        holder.Pid = Spawn({program, "QXpicLoader"}, env, FDir, RunnerUidBase, input[0], output[1], err);
        close(err);
        // The parent closes the child's ends, so the read below sees end-of-file if the holder
        // ends without a newline.
        close(input[0]);
        close(output[1]);
        // The write end stays open in holder.Input until Stop closes it.
        holder.Input = input[1];
        char c;
        // Reads one byte at a time up to the first newline or end-of-file, so this call blocks
        // until the holder answers or ends.
        while (read(output[0], &c, 1) == 1 && c != '\n')
            holder.Answer += c;
        close(output[0]);
    }

    // The runner's user ID, its folder, the log file named in the ini, and the lock path for that
    // user ID.
    uid_t FUid = 0;
    fs::path FDir;
    fs::path FLog;
    fs::path FLock;
};

// The last non-empty line of text; for "a\nb\n\n" it is "b", and "" for empty text.
std::string LastLine(const std::string &text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

} // namespace

// An in-process run with a callback that does nothing, once with argc 1 and once with argc 2.
TEST_F(ProgramEntryTest, RunLogsItsExitCodeLast) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    SetExecutablePath((FDir / "QXpicLoader").string());
    // argv holds both texts each time; argc alone decides whether "anything" reaches the run.
    char name[] = "QXpicLoader";
    char argument[] = "anything";
    for (int argc : {1, 2}) {
        char *argv[] = {name, argument, nullptr};
        ::testing::internal::CaptureStdout();
        const int code = RunQXpicLoader(argc, argv, [](const std::vector<std::string> &) {});
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0);
        const std::string log = ReadFile(FLog);
        // regex_match must cover the whole file: the header, then nothing but Qt information
        // lines, then "ErrorCode:0" as the last line; after the second pass the log holds that
        // run's lines only.
        EXPECT_TRUE(
            std::regex_match(log, std::regex(R"(-{57}\r\n\[LogStart\]  [^\r]*\r\n\[Computer\]  [^\r]*\r\n)"
                                             R"(\[Username\]  [^\r]*\r\n\[Autorname\] Default\r\n-{58}\r\n)"
                                             R"((?:[^\r]* : \[Info\]:Qt:: [^\r]*\r\n)*)"
                                             R"(\d\d:\d\d:\d\d\.\d{3} : \[Info\]:ErrorCode:0\r\n)")))
            << log;
        // The console copy ends with the same line, without time or CR.
        EXPECT_EQ(LastLine(out), "[Info]:ErrorCode:0") << "the console copy";
    }
}

// The windows' teardown stops the pad finder, which writes the status again: the exit code is the
// status the run left, and "ErrorCode:" comes after everything the teardown logs.
TEST_F(ProgramEntryTest, StatusIsTakenBeforeTheWindowsGo) {
    // LogLevel=0 so that the "windows gone" line is written.
    WriteIni("Enabled=1\nLogLevel=0\n");
    SetExecutablePath((FDir / "QXpicLoader").string());
    // Run leaves status 4; the destructor, run when the entry point destroys the run object, sets
    // status 1 and logs.
    struct TTeardownRun final : TProgramRun {
        ~TTeardownRun() override {
            SharedPadState.Status = 1;
            LogMessage(0, "windows gone");
        }
        void Run(const std::vector<std::string> &) override { SharedPadState.Status = 4; }
    };
    char name[] = "QXpicLoader";
    char *argv[] = {name, nullptr};
    // An exit code of 4 shows the status was read before the object was destroyed; 1 would show it
    // was read after.
    const int code = RunQXpicLoader(1, argv, [] { return std::make_unique<TTeardownRun>(); });
    EXPECT_EQ(code, 4);
    // Anchored with $: the ErrorCode line is the last one and comes right after the destructor's
    // line.
    EXPECT_TRUE(std::regex_search(ReadFile(FLog),
                                  std::regex(R"(\[Info\]:windows gone\r\n[^\r]*\[Info\]:ErrorCode:4\r\n$)")))
        << ReadFile(FLog);
}

// The command line is ours alone: Qt sees only the program's name, so its own options change
// nothing in the application and reach the run mode untouched.
TEST_F(ProgramEntryTest, QtGetsOnlyTheProgramName) {
    SetExecutablePath((FDir / "QXpicLoader").string());
    // Standard Qt options; a Qt that read them would use xcb, reverse the layout and change the
    // style.
    std::vector<std::string> texts{"QXpicLoader", "-platform", "xcb", "-reverse", "-style", "windows"};
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> seen;
    QStringList qtArguments;
    QString platform;
    // Starts at RightToLeft, so the check below fails when the callback never runs.
    Qt::LayoutDirection direction = Qt::RightToLeft;
    const int code = RunQXpicLoader(static_cast<int>(texts.size()), argv.data(),
                                    [&](const std::vector<std::string> &arguments) {
                                        seen = arguments;
                                        qtArguments = QCoreApplication::arguments();
                                        platform = QGuiApplication::platformName();
                                        direction = QGuiApplication::layoutDirection();
                                    });
    EXPECT_EQ(code, 0);
    // The run receives every argument but the program's name, Qt options included.
    EXPECT_EQ(seen, std::vector<std::string>(texts.begin() + 1, texts.end()));
    EXPECT_EQ(qtArguments, QStringList{"QXpicLoader"});
    // offscreen, although -platform asks for xcb.
    EXPECT_EQ(platform, "offscreen");
    // LeftToRight, so -reverse had no effect.
    EXPECT_EQ(direction, Qt::LeftToRight);
}

// The window belongs to the installed desktop entry (its file name is the desktop id, on Wayland the
// app id) and carries the application icon in each size the package installs.
TEST_F(ProgramEntryTest, TheApplicationNamesItsDesktopEntryAndCarriesTheIcon) {
    SetExecutablePath((FDir / "QXpicLoader").string());
    std::string name = "QXpicLoader";
    char *argv[] = {name.data(), nullptr};
    QString desktopName;
    QList<QSize> sizes, drawn;
    const int code = RunQXpicLoader(1, argv, [&](const std::vector<std::string> &) {
        desktopName = QGuiApplication::desktopFileName();
        const QIcon icon = QGuiApplication::windowIcon();
        sizes = icon.availableSizes();
        for (const QSize &size : sizes)
            drawn.append(icon.pixmap(size).size());
    });
    EXPECT_EQ(code, 0);
    // QX_DESKTOP_ENTRY is a path to the desktop entry; its file name is desktopFileName plus
    // ".desktop".
    EXPECT_EQ(desktopName + ".desktop", std::filesystem::path(QX_DESKTOP_ENTRY).filename().string().c_str());
    // Exactly three sizes in this order; pixmap(size) must return each size unchanged, so each is
    // a real picture and not a scaled one.
    const QList<QSize> installed{{48, 48}, {128, 128}, {256, 256}};
    EXPECT_EQ(sizes, installed);
    EXPECT_EQ(drawn, installed) << "each size is a picture";
}

// Without a platform set, Qt is given the session's display systems and then offscreen.
TEST_F(ProgramEntryTest, DefaultPlatformListEndsWithOffscreen) {
    // Each case gives QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (nullptr unsets the variable)
    // and the list expected from DefaultQtPlatforms.
    const struct {
        const char *Platform;
        const char *Display;
        const char *Wayland;
        // As traced through the cases: an empty DISPLAY counts as no display
        // ("wayland;offscreen"), an empty QT_QPA_PLATFORM counts as unset ("xcb;offscreen"), and a
        // platform that is set gives an empty list.
        std::string Expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "offscreen"},
        {nullptr, ":0", nullptr, "xcb;offscreen"},
        {nullptr, ":0", "wayland-0", "wayland;xcb;offscreen"},
        {nullptr, "", "wayland-0", "wayland;offscreen"},
        {"", ":0", nullptr, "xcb;offscreen"},
        {"xcb", ":0", nullptr, ""},
    };
    // The current value, or nullopt when the variable is unset, so that unset can be told from
    // empty.
    const auto keep = [](const char *name) {
        const char *value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Sets with overwrite, or removes for nullopt.
    const auto put = [](const char *name, const std::optional<std::string> &value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    const char *names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    // The three variables are saved before the cases and restored after them; EXPECT never stops
    // the loop, so the restoring is always reached.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i] = keep(names[i]);
    for (const auto &c : cases) {
        const char *values[] = {c.Platform, c.Display, c.Wayland};
        for (int i = 0; i < 3; ++i)
            put(names[i], values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
        EXPECT_EQ(DefaultQtPlatforms(), c.Expected)
            << (c.Platform ? c.Platform : "-") << " " << (c.Display ? c.Display : "-");
    }
    for (int i = 0; i < 3; ++i)
        put(names[i], saved[i]);
}

// SIGTERM and SIGINT close the window as the operator does: status 4, "ErrorCode:4" last.
TEST_F(ProgramEntryTest, SignalsCloseTheInteractiveRunWithFour) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    // The log is removed before each signal, so "SIGTERM received" or "SIGINT received" must come
    // from the run that got that signal.
    for (const int signal : {SIGTERM, SIGINT}) {
        std::filesystem::remove(FLog);
        const TRunResult result = RunInteractiveUntil(
            [this] { return LogHas("TPadFinder:: Searching for Pad... by type"); }, signal);
        EXPECT_EQ(result.ExitCode, 4) << result.Err;
        EXPECT_TRUE(std::regex_search(
            ReadFile(FLog), std::regex(signal == SIGTERM ? "SIGTERM received" : "SIGINT received")));
        // Anchored with $: "ErrorCode:4" is the last log line.
        EXPECT_TRUE(std::regex_search(ReadFile(FLog), std::regex(R"(\[Info\]:ErrorCode:4\r\n$)")))
            << ReadFile(FLog);
    }
}

// Without a reachable display (Qt fell back to offscreen) the interactive run says that its window
// cannot be shown and ends at once with 4: it searches for no pad and does not keep the lock. An
// offscreen platform that the environment names is a choice: that run opens its window as usual.
TEST_F(ProgramEntryTest, InteractiveRunWithoutDisplaySaysSoAndEndsAtOnce) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    // No platform is set and DISPLAY names :77, so Qt must pick a platform itself and the run sees
    // it ended on offscreen.
    const TRunResult result =
        Run({}, {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(result.ExitCode, 4);
    EXPECT_NE(
        result.Err.find("[ERROR]:QXpicLoader:: no display can be reached, so the window cannot be shown; "
                        "the run ends"),
        std::string::npos)
        << result.Err;
    // The search never started.
    EXPECT_FALSE(LogHas("Searching for Pad"));
    EXPECT_TRUE(std::regex_search(ReadFile(FLog), std::regex(R"(\[Info\]:ErrorCode:4\r\n$)")))
        << ReadFile(FLog);

    std::filesystem::remove(FLog);
    // The second run keeps RunEnvironment's QT_QPA_PLATFORM=offscreen, a chosen platform, so it
    // searches until the signal.
    const TRunResult chosen = RunInteractiveUntil([this] { return LogHas("Searching for Pad"); });
    EXPECT_EQ(chosen.ExitCode, 4);
    // Only the first run gives the display message.
    EXPECT_EQ(chosen.Err.find("no display can be reached"), std::string::npos) << chosen.Err;
}

// A reader of the console copy that goes away does not end the run.
TEST_F(ProgramEntryTest, ClosedOutputPipeDoesNotEndTheRun) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    // The read end is closed at once, so any write the run makes to standard output meets a pipe
    // without a reader.
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    close(pipeEnds[0]);
    // The write end becomes the run's standard output; Start closes this process's copy.
    const TRunResult result = RunInteractiveUntil(
        [this] { return LogHas("TPadFinder:: Searching for Pad... by type"); }, SIGTERM, {}, pipeEnds[1]);
    // A run killed by SIGPIPE (13 on Linux) would give 128 + 13 = 141; 4 shows it was closed by
    // SIGTERM as usual.
    EXPECT_EQ(result.ExitCode, 4) << "not killed by SIGPIPE";
}

TEST_F(ProgramEntryTest, SharedLoggerRecordsTheUnitsEndInOrder) {
    // A second ini beside the copy, read by the shared logger, which writes to units.log and not
    // to the run's log.
    std::ofstream(FDir / "QXpicLoader_log.ini") << "[Common]\nEnabled=1\nFileTimeStamp=0\nFileCurrentUser=0\n"
                                                << "FileName=" << (FDir / "units.log").string() << "\n";
    WriteIni("Enabled=1\nLogLevel=0\n");
    const TRunResult result = RunInteractiveUntil([this] { return LogHas("Searching for Pad"); });
    EXPECT_EQ(result.ExitCode, 4);
    const std::string log = ReadFile(FDir / "units.log");
    // Anchored with $: from the creation line on, the unit lines end in this order, and the
    // FileLogBase line is the last in the file.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\): UserFileLog is created now!\r\n)"
                                                  R"([^\r]*\): DeviceTypes: unit finalization\.\r\n)"
                                                  R"([^\r]*\): ResourceSupport;: unit finalization\.\r\n)"
                                                  R"([^\r]*\): FileLogBase\.finalization: entering\r\n$)")))
        << log;
}

// An installed executable has no ini of its own beside it: both ini files are then read from the
// user's configuration folder (~/.config/QXpicLoader without XDG_CONFIG_HOME).
TEST_F(ProgramEntryTest, IniFilesComeFromTheUsersConfigurationFolderWhenNoneIsBeside) {
    // HOME is FDir in RunEnvironment, so ~/.config/QXpicLoader lies under the test's folder; the
    // copy in FDir has no ini beside it here.
    const fs::path config = FDir / ".config" / "QXpicLoader";
    fs::create_directories(config);
    // Each level is given on its own, since GiveTo does not descend.
    GiveToRunner(FDir / ".config");
    GiveToRunner(config);
    std::ofstream(config / "QXpicLoader.ini")
        << "[Common]\nFileName=" << FLog.string() << "\nEnabled=1\nLogLevel=0\n";
    std::ofstream(config / "QXpicLoader_log.ini")
        << "[Common]\nEnabled=1\nFileTimeStamp=0\nFileCurrentUser=0\n"
        << "FileName=" << (FDir / "units.log").string() << "\n";
    // XDG_CONFIG_HOME is removed so that the folder falls back to the one under HOME.
    const TRunResult result = RunInteractiveUntil([this] { return LogHas("Searching for Pad"); }, SIGTERM,
                                                  {{"XDG_CONFIG_HOME", std::nullopt}});
    EXPECT_EQ(result.ExitCode, 4);
    EXPECT_TRUE(LogHas("ErrorCode:4"));
    // The shared logger names the path it loaded its ini from.
    EXPECT_NE(
        ReadFile(FDir / "units.log").find("INIFile loaded from " + (config / "QXpicLoader_log.ini").string()),
        std::string::npos)
        << ReadFile(FDir / "units.log");
}

TEST_F(ProgramEntryTest, HelpAndVersionNeedNoLock) {
    THolder holder;
    // The holder runs with the program's environment, so it holds the same lock the runs below
    // would take.
    StartHolder(holder, Environment());
    ASSERT_EQ(holder.Answer, "held");
    // With the lock held, --version still ends with 0 and prints only the name and version.
    TRunResult result = Run({"--version"});
    EXPECT_EQ(result.ExitCode, 0);
    // QX_EXPECTED_VERSION is a string literal joined to the text at compile time.
    EXPECT_EQ(result.Out, "QXpicLoader " QX_EXPECTED_VERSION "\n");
    result = Run({"--help"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_NE(result.Out.find("Usage: QXpicLoader"), std::string::npos);
    // The two historic key names say which slots they fill.
    EXPECT_NE(result.Out.find("SignInfoBg=FILE   the sign-input screen"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("SignInfoFg=FILE   the sign-info background"), std::string::npos) << result.Out;
}

// Two copies of one user meet the same lock whatever their environments: a desktop session with a
// runtime directory, and a cron job without one or with other temporary and home folders.
TEST_F(ProgramEntryTest, SecondCopyEndsAtOnceWhateverItsEnvironment) {
    // ClearOnStartup=1 would empty the log if a second copy got as far as logging.
    WriteIni("Enabled=1\nLogLevel=0\nClearOnStartup=1\n");
    // The log is given to the runner so that the final run can write to it.
    std::ofstream(FLog) << "first copy's log\r\n";
    GiveToRunner(FLog);
    fs::create_directories(FDir / "a");
    fs::create_directories(FDir / "b");
    GiveToRunner(FDir / "a");
    GiveToRunner(FDir / "b");
    THolder first;
    // The first copy has its own runtime, temporary and home folders, all under FDir.
    StartHolder(first, {{"XDG_RUNTIME_DIR", (FDir / "runtime").string()},
                        {"TMPDIR", (FDir / "a").string()},
                        {"HOME", (FDir / "a").string()}});
    ASSERT_EQ(first.Answer, "held");
    // The lock folder for this user ID holds a QXpicLoader entry while the holder has it.
    EXPECT_TRUE(fs::exists(FLock / "QXpicLoader"));

    // The first case has no runtime directory and other temporary and home folders; the second has
    // another runtime directory and no temporary or home folder.
    const TEnvChanges others[] = {
        {{"XDG_RUNTIME_DIR", std::nullopt},
         {"TMPDIR", (FDir / "b").string()},
         {"HOME", (FDir / "b").string()}},
        {{"XDG_RUNTIME_DIR", (FDir / "b").string()}, {"TMPDIR", std::nullopt}, {"HOME", std::nullopt}},
    };
    for (const TEnvChanges &env : others) {
        // A second interactive copy ends with 0 and names the holder's process ID on standard
        // error.
        TRunResult result = Run({}, env);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "QXpicLoader is already running (pid " + std::to_string(first.Pid) + ")\n");

        // A second copy with a setting to load ends with 1 instead, because nothing was done.
        result = Run({"PromoScreen1=a.png"}, env);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "QXpicLoader: QXpicLoader (pid " + std::to_string(first.Pid) +
                                  ") is using the pad; nothing was done.\n");
    }
    // Neither copy touched the log, although ClearOnStartup=1.
    EXPECT_EQ(ReadFile(FLog), "first copy's log\r\n");
    first.Stop();
    // After Stop, a run with the first case's environment takes the lock and changes the log; the
    // run is ready when the log text differs.
    EXPECT_EQ(
        RunInteractiveUntil([this] { return ReadFile(FLog) != "first copy's log\r\n"; }, SIGTERM, others[0])
            .ExitCode,
        4)
        << "the lock goes with its holder";
    EXPECT_NE(ReadFile(FLog), "first copy's log\r\n");
}

// The names of the top-level windows on an X display, as xwininfo lists them ("" without xwininfo).
std::string XWindowNames(const std::string &Display) {
    // Without xwininfo the result is "", and the test below then skips its look at the window.
    if (access("/usr/bin/xwininfo", X_OK) != 0)
        return {};
    // Runs through the shell; the display name comes from TXvfb and has the form ":<number>".
    const std::string command = "/usr/bin/xwininfo -root -children -display " + Display + " 2>/dev/null";
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // fread returns 0 at end of output, which ends the loop.
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// A second copy started on a desktop shows its line in a small box too, which closes by itself.
TEST_F(ProgramEntryTest, SecondCopyOnADisplayShowsItsLineInABoxThatClosesByItself) {
    // Skips when no Xvfb could be started, so the box has no display to show on.
    const TXvfb xvfb;
    if (xvfb.Display().empty())
        GTEST_SKIP() << "no Xvfb to show the box on";
    THolder first;
    StartHolder(first, Environment());
    ASSERT_EQ(first.Answer, "held");
    const auto start = std::chrono::steady_clock::now();
    // DISPLAY names the Xvfb server and no platform is set, so the second copy opens a real
    // display.
    const pid_t second = Start(
        {},
        {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", xvfb.Display()}, {"WAYLAND_DISPLAY", std::nullopt}});
    const bool canList = access("/usr/bin/xwininfo", X_OK) == 0;
    bool boxSeen = false;
    // Polls every 100 ms, at most 100 times (about 10 s); xwininfo prints window names in quotes,
    // so the quoted name is searched.
    for (int i = 0; canList && i < 100 && !boxSeen; ++i) {
        boxSeen = XWindowNames(xvfb.Display()).find("\"QXpicLoader\"") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const TRunResult result = Finish(second);
    // Despite its name, seconds holds milliseconds since the second copy started.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, "QXpicLoader is already running (pid " + std::to_string(first.Pid) + ")\n");
    if (canList) {
        EXPECT_TRUE(boxSeen) << "a window titled QXpicLoader on the display";
    }
    // At least 9000 ms and at most 20000 ms: the box closes by itself after about 10 s, with room
    // for start-up and polling.
    EXPECT_GE(seconds, 9'000) << "the box stays until it closes itself after 10 s";
    EXPECT_LE(seconds, 20'000);
}

// A lock place that another user prepared, or that is not private, is no other copy: both run
// modes say which path and why on standard error, exit 1 and leave the log alone.
TEST_F(ProgramEntryTest, LockThatCannotBeCreatedIsReportedInEitherRunMode) {
    // The cases change owners with lchown and need a runner user ID unlike root's.
    if (geteuid() != 0)
        GTEST_SKIP() << "preparing another user's lock place needs root";
    WriteIni("Enabled=1\nLogLevel=0\n");
    const std::string uid = std::to_string(FUid);
    // Each case gives the owner and mode of the lock place, whether it is a link, and the reason
    // the run must print.
    const struct {
        const char *Case;
        uid_t Owner;
        fs::perms Mode;
        bool Link;
        std::string Reason;
    } cases[] = {
        {"another user's directory", 0,
         fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec, false,
         "belongs to user ID 0, not to this user (ID " + uid + ")"},
        {"another user's closed directory", 0, fs::perms::owner_all, false,
         "belongs to user ID 0, not to this user (ID " + uid + ")"},
        {"own directory open to others", FUid, fs::perms::all, false,
         "has mode 0777; it must be private to its owner (0700)"},
        {"symbolic link", FUid, fs::perms::owner_all, true, "is a symbolic link"},
    };
    for (const auto &c : cases) {
        // remove_all on a link removes the link, not the folder it points to.
        fs::remove_all(FLock);
        // For the link case the real folder is FDir/elsewhere and FLock becomes a link to it.
        const fs::path real = c.Link ? FDir / "elsewhere" : FLock;
        fs::create_directory(real);
        fs::permissions(real, c.Mode, fs::perm_options::replace);
        // lchown on a folder (not a link) changes that folder.
        ASSERT_EQ(lchown(real.c_str(), c.Owner, c.Owner), 0);
        if (c.Link) {
            fs::create_directory_symlink(real, FLock);
            ASSERT_EQ(lchown(FLock.c_str(), c.Owner, c.Owner), 0);
        }
        // Both run modes: interactive (no arguments) and one setting to load.
        for (const std::vector<std::string> &arguments :
             {std::vector<std::string>{}, std::vector<std::string>{"PromoScreen1=a.png"}}) {
            const TRunResult result = Run(arguments);
            EXPECT_EQ(result.ExitCode, 1) << c.Case;
            EXPECT_EQ(result.Out, "") << c.Case;
            EXPECT_EQ(result.Err, "QXpicLoader: the single-instance lock cannot be taken: " + FLock.string() +
                                      " " + c.Reason + "; nothing was done.\n")
                << c.Case << ", " << arguments.size() << " arguments";
        }
        // The lock is checked before the log is opened, so no case creates the log.
        EXPECT_FALSE(fs::exists(FLog)) << c.Case << ": no log";
        // Nothing was created inside the folder a link points to.
        EXPECT_FALSE(fs::exists(FDir / "elsewhere" / "QXpicLoader")) << c.Case;
        // Cleared so that the next case starts without it.
        fs::remove_all(FDir / "elsewhere");
    }
}

TEST_F(ProgramEntryTest, LogFileWithoutPermissionIsReportedOnStandardError) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a folder the run may not write to needs another user";
    // The folder is created by this process, not given to the runner, and keeps its default mode,
    // so the runner cannot create run.log inside it.
    fs::create_directories(FDir / "closed");
    const fs::path log = FDir / "closed" / "run.log";
    // Written directly because FileName differs from WriteIni's.
    std::ofstream(FDir / "QXpicLoader.ini")
        << "[Common]\nEnabled=1\nLogLevel=0\nFileName=" << log.string() << "\n";
    // The run is ready when the console copy in out.txt shows the search, since it has no log.
    const TRunResult result = RunInteractiveUntil(
        [this] { return ReadFile(FDir / "out.txt").find("Searching for Pad") != std::string::npos; });
    EXPECT_EQ(result.ExitCode, 4) << "the run goes on without its log";
    // The path and the system's error text go to standard error, and the run goes on.
    EXPECT_EQ(result.Err, "QXpicLoader: cannot open the log file " + log.string() + ": Permission denied\n");
    EXPECT_EQ(LastLine(result.Out), "[Info]:ErrorCode:4") << "the console copy stays";
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(ProgramEntryTest, QtWarningsGoToTheLogNotToStandardError) {
    // The main window starts the log again; kept, the lines of the start stay.
    WriteIni("Enabled=1\nLogLevel=0\nClearOnStartup=0\n");
    // A regular file, not a folder.
    std::ofstream(FDir / "not-a-directory") << "x";
    // Qt warns about a runtime directory that is not one.
    const TRunResult result = RunInteractiveUntil([this] { return LogHas("not-a-directory"); }, SIGTERM,
                                                  {{"XDG_RUNTIME_DIR", (FDir / "not-a-directory").string()}});
    EXPECT_EQ(result.ExitCode, 4);
    // Nothing reached standard error.
    EXPECT_EQ(result.Err, "");
    EXPECT_TRUE(
        std::regex_search(ReadFile(FLog), std::regex(R"(: \[Info\]:Qt:: [^\r]*not-a-directory[^\r]*\r\n)")))
        << ReadFile(FLog);
}

// Each of the four kinds is sent from inside the run.
TEST_F(ProgramEntryTest, QtMessagesOfEveryKindButFatalAreLogLines) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    SetExecutablePath((FDir / "QXpicLoader").string());
    char name[] = "QXpicLoader";
    char *argv[] = {name, nullptr};
    const int code = RunQXpicLoader(1, argv, [](const std::vector<std::string> &) {
        qDebug("debug probe");
        qInfo("info probe");
        qWarning("warning probe %d", 7);
        qCritical("critical probe");
    });
    EXPECT_EQ(code, 0);
    const std::string log = ReadFile(FLog);
    // The four lines come in the order sent, each as an Info line, before the final ErrorCode
    // line.
    EXPECT_TRUE(
        std::regex_search(log, std::regex(R"(: \[Info\]:Qt:: debug probe\r\n.*: \[Info\]:Qt:: info probe\r\n)"
                                          R"(.*: \[Info\]:Qt:: warning probe 7\r\n)"
                                          R"(.*: \[Info\]:Qt:: critical probe\r\n.*ErrorCode:0\r\n$)")))
        << log;
    // The messages leave no error text in the shared state.
    EXPECT_EQ(SharedPadState.LastErrorText, "") << "Qt's messages are information";
}

TEST_F(ProgramEntryTest, FatalQtMessageKeepsQtsOwnHandling) {
    // With the threadsafe style the child runs this test's binary again and runs the test from its
    // start, SetUp included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetExecutablePath((FDir / "QXpicLoader").string());
    char name[] = "QXpicLoader";
    char *argv[] = {name, nullptr};
    // The dying child runs this test from its start in a folder of its own, which no tear-down
    // removes: it removes the folder itself before it dies.
    const fs::path dir = FDir;
    // The child must die, and its standard error must match "fatal probe".
    EXPECT_DEATH(RunQXpicLoader(1, argv,
                                [dir](const std::vector<std::string> &) {
                                    fs::remove_all(dir);
                                    qFatal("fatal probe");
                                }),
                 "fatal probe");
}

// An exception that the run does not catch reaches the entry point.
TEST_F(ProgramEntryTest, ExceptionReachingTheEntryBecomesStatusFive) {
    WriteIni("Enabled=1\nLogLevel=0\n");
    SetExecutablePath((FDir / "QXpicLoader").string());
    char name[] = "QXpicLoader";
    char argument[] = "PromoScreen1=x.png";
    char *argv[] = {name, argument, nullptr};
    std::vector<std::string> seen;
    const int code = RunQXpicLoader(2, argv, [&](const std::vector<std::string> &arguments) {
        seen = arguments;
        throw std::out_of_range("slot 9 does not exist");
    });
    // 5 is the status for an exception; both its class name and its message are logged, before
    // ErrorCode:5 as the last line.
    EXPECT_EQ(code, 5);
    // The run received the argument before it threw.
    EXPECT_EQ(seen, (std::vector<std::string>{"PromoScreen1=x.png"}));
    const std::string log = ReadFile(FLog);
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(: \[ERROR\]:QXpicLoader:: Exception class name = std::out_of_range\r\n)"
                        R"(.*: \[ERROR\]:QXpicLoader:: Exception message = slot 9 does not exist\r\n)"
                        R"(.*: \[Info\]:ErrorCode:5\r\n$)")))
        << log;
}

// Three in-process runs in a row share SharedPadState.
TEST_F(ProgramEntryTest, EarlierFailureKeepsItsStatus) {
    SetExecutablePath((FDir / "QXpicLoader").string());
    char name[] = "QXpicLoader";
    char *argv[] = {name, nullptr};
    bool interactive = false;
    // Sets status 2 and throws an int; the exit code stays 2 and does not become 5.
    int code = RunQXpicLoader(1, argv, [&](const std::vector<std::string> &arguments) {
        // No arguments beyond the name means an interactive run.
        interactive = arguments.empty();
        SharedPadState.Status = 2;
        throw 42;
    });
    EXPECT_TRUE(interactive);
    EXPECT_EQ(code, 2);
    // A run that sets 4 without an exception ends with 4.
    code = RunQXpicLoader(1, argv, [](const std::vector<std::string> &) { SharedPadState.Status = 4; });
    EXPECT_EQ(code, 4);
    // A run that sets nothing ends with 0, so each run resets the status left by the run before.
    code = RunQXpicLoader(1, argv, [](const std::vector<std::string> &) {});
    EXPECT_EQ(code, 0) << "every run starts from status 0";
}
