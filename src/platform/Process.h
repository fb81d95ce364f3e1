// What the program knows about its own process: the executable's path and the standard output.
#pragma once

#include <string>

// Full path of the running executable (from /proc/self/exe), or the path set by SetExecutablePath.
std::string ExecutablePath();
// Makes ExecutablePath answer `path` (an empty text restores the real one). Tests use it to place
// the ini files that the program looks for beside its executable.
void SetExecutablePath(const std::string &path);

// The directory of the executable, with a trailing "/".
std::string ExecutableDirectory();

// The computer's host name, empty when the system gives none.
std::string HostName();
// The name of the user running the program from the password database, empty when unknown.
std::string UserNameOfProcess();
