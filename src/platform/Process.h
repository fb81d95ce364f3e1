// What the program knows about its own process and where it runs: the executable's path, the
// computer and user names, whether a standard output exists, and which file names the system takes.
#pragma once

#include <array>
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

// The log header's names: the host name, and the user name or "Unknown" when there is none or it is
// longer than 254 characters.
std::string LocalComputerName();
std::string LocalUserName();

// Characters that a file name may not hold.
extern const std::array<char, 9> ForbiddenNameChars;
// False for an empty path; true for a path in no existing directory; otherwise whether the path holds
// none of ForbiddenNameChars.
bool CheckFileName(const std::string &Path);

// Whether the process has a standard output at all.
bool HasStdOutput();
