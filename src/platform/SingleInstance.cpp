#include "platform/SingleInstance.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A directory only this user can write to: $XDG_RUNTIME_DIR, else /tmp/<name>-<uid> made 0700 and
// checked to be ours, so that another user cannot take or fake the lock.
std::string LockDirectory(const std::string &name) {
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return runtime;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    dir += "/" + name + "-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return {};
    return dir;
}

} // namespace

TSingleInstanceLock::TSingleInstanceLock(const std::string &name) {
    const std::string dir = LockDirectory(name);
    if (dir.empty())
        return;
    FPath = dir + "/" + name;
    const int fd = open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    FFd = fd;
}

TSingleInstanceLock::~TSingleInstanceLock() {
    if (FFd >= 0)
        close(FFd);
}
