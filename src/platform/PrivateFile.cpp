/*
 * Opens a file for writing so that a symbolic link, a FIFO, a device or another user's file is
 * refused, by setting open flags and then checking the open descriptor with fstat before handing
 * it to stdio. Each refusal after the open closes the descriptor and puts a reason in words into
 * Error.
 */
#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE *OpenPrivateFile(const std::string &Path, bool Truncate, std::string &Error) {
    // O_NOFOLLOW makes a trailing link fail with ELOOP, and with O_WRONLY a FIFO that has no
    // reader fails at once with ENXIO instead of blocking; O_TRUNC is left out so nothing is
    // emptied before the checks below.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (Truncate ? 0 : O_APPEND);
    const int fd = open(Path.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        Error = errno == ELOOP   ? "it is a symbolic link"
                : errno == ENXIO ? "it is not a regular file"
                                 : std::strerror(errno);
        return nullptr;
    }
    // Until fdopen succeeds no FILE owns the descriptor, so every refusal must close it here or it
    // would leak.
    const auto refuse = [fd, &Error](const std::string &Why) -> std::FILE * {
        close(fd);
        Error = Why;
        return nullptr;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    // A FIFO that does have a reader passes the open, so the S_ISREG test is what stops it; the
    // effective user ID is compared with the owner.
    if (st.st_uid != geteuid())
        return refuse("it belongs to another user");
    // Truncation comes only after the type and owner checks, so another user's file is never
    // emptied.
    if (Truncate && ftruncate(fd, 0) != 0)
        return refuse(std::strerror(errno));
    std::FILE *file = fdopen(fd, Truncate ? "wb" : "ab");
    if (file == nullptr)
        return refuse(std::strerror(errno));
    return file;
}
