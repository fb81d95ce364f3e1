// Running a program under test as a process of its own: an environment changed from this process's
// own, a user ID of its own when the tests run as root, and standard streams of the test's choice.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

inline std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes to this process's environment for a child: a value sets the variable, nullopt removes it.
using TEnvChanges = std::map<std::string, std::optional<std::string>>;

// The environment of a program run in the folder Dir: the offscreen platform, a private runtime
// directory Dir/runtime, Dir as its home and no TMPDIR.
inline TEnvChanges RunEnvironment(const std::filesystem::path &Dir) {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", (Dir / "runtime").string()},
            {"HOME", Dir.string()},
            {"TMPDIR", std::nullopt}};
}

// The user a child runs as. As root (as in CI) a user ID that no one else has, Base plus this
// process's ID, so that the per-user single-instance lock /tmp/QXpicLoader-<uid> belongs to this
// test run alone; each test program has a Base of its own. Without root, the current user.
inline uid_t RunnerUid(uid_t Base) {
    return geteuid() == 0 ? static_cast<uid_t>(Base + static_cast<uid_t>(getpid())) : geteuid();
}

// As root, gives Path (not what a link points to) to Uid, so that a run as RunnerUid reaches it;
// as any other user there is nothing to give.
inline ::testing::AssertionResult GiveTo(const std::filesystem::path &Path, uid_t Uid) {
    if (geteuid() == 0 && lchown(Path.c_str(), Uid, Uid) != 0)
        return ::testing::AssertionFailure()
               << "cannot give " << Path << " to " << Uid << ": " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

// The same for the folder Dir and everything under it.
inline ::testing::AssertionResult GiveTreeTo(const std::filesystem::path &Dir, uid_t Uid) {
    if (geteuid() != 0)
        return ::testing::AssertionSuccess();
    for (const auto &entry : std::filesystem::recursive_directory_iterator(Dir))
        if (::testing::AssertionResult given = GiveTo(entry.path(), Uid); !given)
            return given;
    return GiveTo(Dir, Uid);
}

// Starts Command (its first item a path) as RunnerUid(UidBase) in Directory, with this process's
// environment changed by Changes and the given descriptors as its standard streams. The caller
// keeps and closes the descriptors.
inline pid_t Spawn(const std::vector<std::string> &command, const TEnvChanges &changes,
                   const std::filesystem::path &directory, uid_t UidBase, int in, int out, int err) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('='))))
            env.push_back(text);
    }
    for (const auto &[name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    std::vector<char *> argv, envp;
    for (const std::string &item : command)
        argv.push_back(const_cast<char *>(item.c_str()));
    argv.push_back(nullptr);
    for (const std::string &item : env)
        envp.push_back(const_cast<char *>(item.c_str()));
    envp.push_back(nullptr);
    const uid_t uid = RunnerUid(UidBase);
    const bool switchUser = geteuid() == 0;

    const pid_t child = fork();
    if (child == 0) {
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
            chdir(directory.c_str()) != 0)
            _exit(126);
        if (switchUser &&
            (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// The same with standard input from /dev/null and the output streams written to the files Out and
// Err (created or emptied).
inline pid_t Spawn(const std::vector<std::string> &command, const TEnvChanges &changes,
                   const std::filesystem::path &directory, uid_t UidBase, const std::filesystem::path &Out,
                   const std::filesystem::path &Err) {
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = Spawn(command, changes, directory, UidBase, in, out, err);
    close(in);
    close(out);
    close(err);
    return child;
}

// Waits for the child; its exit code, 128 + the signal's number when a signal ended it, -1 when it
// cannot be waited for.
inline int WaitForExit(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An X server of the test's own (Xvfb on a free display number, open to every local user, so that
// runs under other user IDs reach it), stopped when it goes. Display() is empty when none could be
// started (no Xvfb on the machine).
class TXvfb {
public:
    TXvfb() {
        const char *program = "/usr/bin/Xvfb";
        if (access(program, X_OK) != 0)
            return;
        int number[2];
        if (pipe2(number, O_CLOEXEC) != 0)
            return;
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int err = open("/dev/null", O_WRONLY | O_CLOEXEC);
        FPid = fork();
        if (FPid == 0) {
            if (dup2(in, STDIN_FILENO) < 0 || dup2(number[1], STDOUT_FILENO) < 0 ||
                dup2(err, STDERR_FILENO) < 0)
                _exit(126);
            execl(program, program, "-displayfd", "1", "-ac", "-nolisten", "tcp", "-screen", "0",
                  "1024x768x24", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in);
        close(err);
        close(number[1]);
        std::string text;
        char c;
        while (read(number[0], &c, 1) == 1 && c != '\n')
            text += c;
        close(number[0]);
        if (!text.empty())
            FDisplay = ":" + text;
    }
    ~TXvfb() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    TXvfb(const TXvfb &) = delete;
    TXvfb &operator=(const TXvfb &) = delete;

    const std::string &Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};
