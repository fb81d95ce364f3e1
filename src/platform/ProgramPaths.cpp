/*
 * Turns program paths into usable ones by joining a relative path to a base directory, by default
 * the executable's, and normalising it lexically.
 */
#include "platform/ProgramPaths.h"

#include "platform/Process.h"

#include <filesystem>

std::string ResolvePath(const std::string &BaseDir, const std::string &Path) {
    if (!Path.empty() && Path.front() == '/')
        return Path;
    const std::string joined = BaseDir + Path;
    const std::string normal = std::filesystem::path(joined).lexically_normal().string();
    // For example "/opt/qx/" and "../etc/a.ini" give "/opt/etc/a.ini".
    return normal.empty() ? joined : normal;
}

std::string ResolveExePath(const std::string &Path) {
    return ResolvePath(ExecutableDirectory(), Path);
}
