/*
 * Answers questions about the running process from the system: the executable's path from
 * /proc/self/exe unless a test override is set, the host and user names, whether descriptor 1 is
 * open, and whether a path's name may be used. The override is kept under a mutex so it can be set
 * while other threads read it. ExecutableDirectory builds on ExecutablePath, and the log-header
 * names build on HostName and UserNameOfProcess.
 */
#include "platform/Process.h"

#include "platform/TextUnits.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
std::mutex PathLock;
std::string PathOverride;
} // namespace

std::string ExecutablePath() {
    {
        // The lock is held only while the override is read; readlink runs outside it.
        std::lock_guard lock(PathLock);
        if (!PathOverride.empty())
            return PathOverride;
    }
    std::vector<char> buffer(4096);
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure (-1) or an empty result gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

void SetExecutablePath(const std::string &path) {
    std::lock_guard lock(PathLock);
    PathOverride = path;
}

std::string ExecutableDirectory() {
    const std::string path = ExecutablePath();
    const auto slash = path.rfind('/');
    // Keeps the trailing slash: "/usr/bin/qx" gives "/usr/bin/"; a path without a slash, including
    // the empty one returned on failure, gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string HostName() {
    // gethostname is given one byte less than the zeroed buffer, so the last byte stays zero and
    // the name is always terminated.
    char name[257] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string UserNameOfProcess() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *result = nullptr;
    // getpwuid_r places the name's text in buffer; a failing lookup, including a buffer that is
    // too small, or an unknown user ID gives an empty name.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_name == nullptr)
        return {};
    return result->pw_name;
}

std::string LocalComputerName() {
    return HostName();
}

std::string LocalUserName() {
    // Room for 255 characters including the terminating zero, as the log header has always had.
    const std::string name = UserNameOfProcess();
    // The length is counted in UTF-16 code units, not bytes: a name of 200 two-byte UTF-8
    // characters is 400 bytes but 200 units and is kept.
    return name.empty() || Utf8ToUtf16(name).size() > 254 ? std::string("Unknown") : name;
}

const std::array<char, 9> ForbiddenNameChars = {'"', '*', '/', ':', '<', '>', '?', '\\', '|'};

bool CheckFileName(const std::string &Path) {
    if (Path.empty())
        return false;
    const auto slash = Path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
    // The error_code overload makes a failing is_directory call count as "not a directory" instead
    // of throwing.
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
        return true;
    return std::none_of(Path.begin(), Path.end(), [](char c) {
        return std::find(ForbiddenNameChars.begin(), ForbiddenNameChars.end(), c) != ForbiddenNameChars.end();
    });
}

bool HasStdOutput() {
    // F_GETFD fails only when descriptor 1 is not open, so this tells whether stdout exists, not
    // where it leads.
    return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}
