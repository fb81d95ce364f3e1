// padsim: emulates a Velisto pad as USB hidraw devices in a umockdev test bed and runs a command
// beside it, so that the command talks to the pad through libudev and hidapi like to a real one.
#include "discovery/ToolVersion.h"
#include "padsim/PadAccessFault.h"
#include "padsim/PadCommandLine.h"
#include "padsim/PadInputFeed.h"
#include "padsim/PadModel.h"
#include "padsim/PadReplay.h"
#include "padsim/PadTestbed.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int ExitPadsimFailed = 125;
constexpr int ExitCannotRun = 126;
constexpr int ExitNotFound = 127;
constexpr const char *Preload = "libumockdev-preload.so.0";

// The --input file and what reads it: a regular file is read to its end once; a FIFO is opened for
// reading and writing, so that it never reports an end and never blocks, and writers may come and
// go until padsim ends.
struct TInput {
    int Fd = -1;
    guint Source = 0; // while the file is being read
    std::unique_ptr<TPadInputFeed> Feed;
    ~TInput() {
        if (Fd >= 0)
            close(Fd);
    }
};

std::unique_ptr<TInput> OpenInput(const std::string &FileName, TPadModel &Pad) {
    auto input = std::make_unique<TInput>();
    struct stat st {};
    if (stat(FileName.c_str(), &st) != 0)
        throw std::runtime_error("cannot use --input " + FileName + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        throw std::runtime_error("--input " + FileName + " is neither a regular file nor a FIFO");
    input->Fd = open(FileName.c_str(), (S_ISFIFO(st.st_mode) ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (input->Fd < 0)
        throw std::runtime_error("cannot open --input " + FileName + ": " + std::strerror(errno));
    const int interfaces = static_cast<int>(Pad.Identity().InterfaceNames.size());
    input->Feed = std::make_unique<TPadInputFeed>(
        interfaces,
        [&Pad](const TPadInputRecord &record) { Pad.QueueInput(record.Interface, record.Report); },
        [FileName](const std::string &text) {
            std::cerr << "padsim: --input " << FileName << ", " << text << "\n";
        });
    return input;
}

gboolean OnInput(gint fd, GIOCondition, gpointer data) {
    auto &input = *static_cast<TInput *>(data);
    char buffer[4096];
    const auto n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        input.Feed->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        return G_SOURCE_CONTINUE;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return G_SOURCE_CONTINUE;
    input.Feed->Finish();
    input.Source = 0;
    return G_SOURCE_REMOVE;
}

struct TPadRun {
    TPadModel *Pad = nullptr; // null: a replayed pad, which is not unplugged
    GMainLoop *Loop = nullptr;
    pid_t Child = 0;
    int Status = 0;
};

// The environment of this process (which holds the test bed's UMOCKDEV_DIR) with the umockdev
// preload put in front of any other preloads, and the no-access fault's library before it.
std::vector<std::string> ChildEnvironment(const TPadAccessFault *Fault) {
    std::vector<std::string> env;
    std::string preload = Preload;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("PADSIM_NO_ACCESS"))
            continue;
        if (entry.rfind("LD_PRELOAD=", 0) == 0) {
            const std::string others = entry.substr(std::strlen("LD_PRELOAD="));
            if (!others.empty() && others.find(Preload) == std::string::npos)
                preload += " " + others;
            else if (!others.empty())
                preload = others;
        } else {
            env.push_back(entry);
        }
    }
    if (Fault) {
        preload = Fault->Library() + " " + preload;
        for (const std::string &entry : Fault->Environment())
            env.push_back(entry);
    }
    env.push_back("LD_PRELOAD=" + preload);
    return env;
}

// Whether umockdev's preload library is in this process (Loaded) or can be loaded; without it the
// command would run outside the test bed, see no pad and fail long after.
bool PreloadAvailable(bool Loaded) {
    void *handle = dlopen(Preload, RTLD_LAZY | (Loaded ? RTLD_NOLOAD : 0));
    if (handle) {
        dlclose(handle);
        return true;
    }
    const char *error = dlerror();
    std::cerr << "padsim: umockdev's preload library " << Preload << " cannot be loaded ("
              << (error ? error : "it is named in LD_PRELOAD, yet not loaded")
              << "): install the umockdev package\n";
    return false;
}

// The test bed announces removals through libudev, which finds the emulated devices only under the
// preload; so padsim runs itself under it, as the tests run under umockdev-wrapper. False when the
// preload cannot be had.
bool RunUnderPreload(char **argv) {
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, Preload))
        return PreloadAvailable(true);
    if (!PreloadAvailable(false))
        return false;
    std::string value = Preload;
    if (preload && *preload)
        value += std::string(" ") + preload;
    setenv("LD_PRELOAD", value.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::cerr << "padsim: cannot restart under " << Preload << ": " << std::strerror(errno) << "\n";
    return true;
}

std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> result;
    for (auto &t : texts)
        result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

gboolean OnUnplug(gpointer data) {
    if (auto *pad = static_cast<TPadRun *>(data)->Pad)
        pad->Unplug();
    return G_SOURCE_CONTINUE;
}

gboolean OnPlug(gpointer data) {
    if (auto *pad = static_cast<TPadRun *>(data)->Pad)
        pad->Plug();
    return G_SOURCE_CONTINUE;
}

template <int Signal> gboolean Forward(gpointer data) {
    kill(static_cast<TPadRun *>(data)->Child, Signal);
    return G_SOURCE_CONTINUE;
}

void OnChildExit(GPid, gint status, gpointer data) {
    auto &run = *static_cast<TPadRun *>(data);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    g_main_loop_quit(run.Loop);
}

// Writes the entries of Env that place a program in this test bed to FileName, through a temporary
// name in the same folder and a rename, so that a reader finds the whole file or none.
bool WriteEnvironmentFile(const std::string &FileName, const std::vector<std::string> &Env,
                          const TPadAccessFault *Fault) {
    std::string text;
    for (const std::string &entry : Env) {
        bool wanted = entry.starts_with("UMOCKDEV_DIR=") || entry.starts_with("LD_PRELOAD=");
        if (Fault)
            for (const std::string &added : Fault->Environment())
                wanted = wanted || entry == added;
        if (wanted)
            text += entry + "\n";
    }
    const std::string temporary = FileName + ".part-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::cerr << "padsim: cannot write " << FileName << "\n";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), FileName.c_str()) != 0) {
        std::cerr << "padsim: cannot write " << FileName << ": " << std::strerror(errno) << "\n";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int RunBesidePad(TPadModel *pad, TInput *input, const TPadAccessFault *fault,
                 std::vector<std::string> command, const std::string &environmentFile) {
    TPadRun run;
    run.Pad = pad;
    run.Loop = g_main_loop_new(nullptr, FALSE);
    // Installed before the command starts, so that an early signal never ends padsim itself.
    const guint sources[] = {
        g_unix_signal_add(SIGUSR1, OnUnplug, &run),       g_unix_signal_add(SIGUSR2, OnPlug, &run),
        g_unix_signal_add(SIGINT, Forward<SIGINT>, &run), g_unix_signal_add(SIGTERM, Forward<SIGTERM>, &run),
        g_unix_signal_add(SIGHUP, Forward<SIGHUP>, &run),
    };

    auto env = ChildEnvironment(fault);
    if (!environmentFile.empty() && !WriteEnvironmentFile(environmentFile, env, fault)) {
        for (const guint source : sources)
            g_source_remove(source);
        g_main_loop_unref(run.Loop);
        return ExitPadsimFailed;
    }
    auto argv = Pointers(command);
    auto envp = Pointers(env);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : {SIGUSR1, SIGUSR2, SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawnp(&run.Child, argv[0], nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);

    int status;
    if (error != 0) {
        std::cerr << "padsim: cannot run " << command[0] << ": " << std::strerror(error) << "\n";
        status = error == ENOENT ? ExitNotFound : ExitCannotRun;
    } else {
        g_child_watch_add(run.Child, OnChildExit, &run);
        if (input)
            input->Source = g_unix_fd_add(input->Fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                          OnInput, input);
        g_main_loop_run(run.Loop);
        if (input && input->Source)
            g_source_remove(input->Source);
        status = run.Status;
    }
    for (const guint source : sources)
        g_source_remove(source);
    g_main_loop_unref(run.Loop);
    return status;
}

// COMMAND beside the pad of a recording; a difference from the recording ends padsim with 125.
int Replay(const std::string &FileName, const std::vector<std::string> &Command,
           const std::string &EnvironmentFile) {
    TPadReplay pad(ReadPadRecordingFile(FileName),
                   [](const std::string &text) { std::cerr << text << "\n"; });
    // The command learns which recording is played, so that its own recorder leaves it alone.
    setenv("PADSIM_REPLAY", std::filesystem::absolute(FileName).c_str(), 1);
    int status;
    {
        TPadTestbed testbed;
        testbed.AddPad(pad);
        status = RunBesidePad(nullptr, nullptr, nullptr, Command, EnvironmentFile);
    }
    return pad.Finish() ? status : ExitPadsimFailed;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << ToolVersionText("padsim");
        return 0;
    }
    TPadCommandLine line;
    try {
        line = ParsePadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EPadUsage &e) {
        std::cerr << "padsim: " << e.what() << "\nTry 'padsim --help' for more information.\n";
        return ExitPadsimFailed;
    }
    if (line.Help) {
        std::cout << PadUsageText();
        return 0;
    }
    if (!RunUnderPreload(argv))
        return ExitPadsimFailed;
    // Until the pad is ready, an unplug or plug request is dropped instead of ending padsim.
    std::signal(SIGUSR1, SIG_IGN);
    std::signal(SIGUSR2, SIG_IGN);
    try {
        if (!line.ReplayFile.empty())
            return Replay(line.ReplayFile, line.Command, line.EnvironmentFile);
        TPadModel pad(line.Options);
        const auto input = line.InputFile.empty() ? nullptr : OpenInput(line.InputFile, pad);
        const auto fault =
            line.NoAccessOpens ? std::make_unique<TPadAccessFault>(line.NoAccessOpens) : nullptr;
        // The second pad is a plain copy of the first under its own serial number; like the first,
        // it outlives the test bed.
        std::unique_ptr<TPadModel> second;
        TPadTestbed testbed;
        testbed.AddPad(pad, line.Arrival);
        if (!line.SecondPadSerial.empty()) {
            TPadOptions options = line.Options;
            options.Serial = line.SecondPadSerial;
            options.Directory.clear();
            options.TraceFile.clear();
            options.Faults = {};
            second = std::make_unique<TPadModel>(options);
            testbed.AddPad(*second, line.Arrival);
        }
        return RunBesidePad(&pad, input.get(), fault.get(), line.Command, line.EnvironmentFile);
    } catch (const std::exception &e) {
        std::cerr << "padsim: " << e.what() << "\n";
        return ExitPadsimFailed;
    }
}
