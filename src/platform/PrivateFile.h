// Opening the files a run writes for itself (the log, the HID recording, the file logger's files) in
// folders other users may write to: never through a link, never blocking, never another's file.
#pragma once

#include <cstdio>
#include <string>

// Opens Path for writing: a symbolic link as its last part is refused, the open never waits (a FIFO
// is refused, with or without a reader), a new file is made with mode 0600 whatever the umask, and
// only a regular file of the user's own is taken. Truncate empties it once those checks have passed;
// without it every write appends. nullptr with Error (in words) when it is refused or cannot be
// opened. The descriptor is closed on exec.
std::FILE *OpenPrivateFile(const std::string &Path, bool Truncate, std::string &Error);
