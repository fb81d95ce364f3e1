#include "platform/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::mutex RootLock;
std::string RootOverride;

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string OwnerFailure(uid_t owner) {
    return "belongs to user ID " + std::to_string(owner) + ", not to this user (ID " +
           std::to_string(geteuid()) + ")";
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why `path` cannot be opened as what we need: a symbolic link, another kind of file or a directory
// of another user is named as such, anything else by the system's error text.
std::string OpenFailure(const std::string &path, int error, bool directory) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return "is a symbolic link";
        if (directory && !S_ISDIR(st.st_mode))
            return "is not a directory";
        if (st.st_uid != geteuid())
            return OwnerFailure(st.st_uid);
    }
    return "cannot be opened: " + ErrorText(error);
}

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// The folder of the umockdev test bed this process runs in, empty outside one. Only the emulated
// bus's own variable moves the lock, and only to an absolute path.
std::string TestbedDirectory() {
    const char *dir = std::getenv("UMOCKDEV_DIR");
    if (dir == nullptr || dir[0] != '/')
        return {};
    return dir;
}

// A folder (not a link) that Uid owns and nobody else may write to.
bool PrivateFolder(const std::string &Path, uid_t Uid) {
    struct stat st {};
    return lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == Uid &&
           (st.st_mode & 022) == 0;
}

} // namespace

std::string UserLockRoot(const std::string &Home, uid_t Uid) {
    if (Home.empty() || Home[0] != '/' || !PrivateFolder(Home, Uid) || !PrivateFolder(Home + "/.cache", Uid))
        return "/tmp";
    return Home + "/.cache";
}

std::string DefaultLockRootDirectory() {
    const uid_t uid = geteuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return "/tmp";
    return UserLockRoot(found->pw_dir, uid);
}

std::string LockRootDirectory() {
    std::lock_guard lock(RootLock);
    if (!RootOverride.empty())
        return RootOverride;
    const std::string testbed = TestbedDirectory();
    return testbed.empty() ? DefaultLockRootDirectory() : testbed;
}

void SetLockRootDirectory(const std::string &path) {
    std::lock_guard lock(RootLock);
    RootOverride = path;
}

void TSingleInstanceLock::Fail(const std::string &path, const std::string &reason) {
    FState = lsFailed;
    FFailure = path + " " + reason;
}

// The directory is opened without following a symbolic link and checked through that open handle,
// and the lock file is created relative to it, so nothing can be swapped in between the checks and
// the use.
TSingleInstanceLock::TSingleInstanceLock(const std::string &name, const std::string &holder) : FName(name) {
    const uid_t uid = geteuid();
    const std::string dir = LockRootDirectory() + "/" + name + "-" + std::to_string(uid);
    FPath = dir + "/" + name;

    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        Fail(dir, "cannot be created: " + ErrorText(errno));
        return;
    }
    const TFd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.Get() < 0) {
        Fail(dir, OpenFailure(dir, errno, true));
        return;
    }
    struct stat st {};
    if (fstat(dirFd.Get(), &st) != 0) {
        Fail(dir, "cannot be examined: " + ErrorText(errno));
        return;
    }
    if (st.st_uid != uid) {
        Fail(dir, OwnerFailure(st.st_uid));
        return;
    }
    if ((st.st_mode & 077) != 0) {
        Fail(dir, "has mode " + ModeText(st.st_mode) + "; it must be private to its owner (0700)");
        return;
    }

    TFd fd(openat(dirFd.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
        Fail(FPath, OpenFailure(FPath, errno, false));
        return;
    }
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(FPath, "is not a regular file");
        return;
    }
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            FState = lsHeldElsewhere;
            ReadHolder(fd.Get());
        } else {
            Fail(FPath, "cannot be locked: " + ErrorText(errno));
        }
        return;
    }
    WriteHolder(fd.Get(), holder.empty() ? name : holder);
    FFd = fd.Release();
    FState = lsAcquired;
}

// The record is small and written with one call at offset 0 after the file was emptied; a reader
// that comes in between finds no pid, never a wrong one.
void TSingleInstanceLock::WriteHolder(int fd, const std::string &holder) {
    const std::string record = std::to_string(getpid()) + " " + holder + "\n";
    if (ftruncate(fd, 0) == 0)
        (void)!pwrite(fd, record.data(), record.size(), 0);
}

void TSingleInstanceLock::ReadHolder(int fd) {
    char buffer[128];
    const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    FHolderName = FName;
    if (n <= 0)
        return;
    const std::string record(buffer, static_cast<std::size_t>(n));
    const std::size_t end = record.find('\n');
    const std::size_t space = record.find(' ');
    if (end == std::string::npos || space == std::string::npos || space == 0 || space > end)
        return;
    pid_t pid = 0;
    const auto [last, ec] = std::from_chars(record.data(), record.data() + space, pid);
    if (ec != std::errc{} || last != record.data() + space || pid <= 0)
        return;
    const std::string program = record.substr(space + 1, end - space - 1);
    const bool printable = !program.empty() && std::all_of(program.begin(), program.end(),
                                                           [](char c) { return c > ' ' && c < 0x7F; });
    FHolderPid = pid;
    if (printable)
        FHolderName = program;
}

std::string TSingleInstanceLock::HolderText() const {
    const std::string holder = FHolderName.empty() ? FName : FHolderName;
    if (FHolderPid <= 0)
        return "another " + holder;
    return holder + " (pid " + std::to_string(FHolderPid) + ")";
}

TSingleInstanceLock::~TSingleInstanceLock() {
    if (FFd >= 0)
        close(FFd);
}
