/* Loaded by padsim into the command it runs, before umockdev's preload: refuses opens of the test
 * bed's hidraw nodes with EACCES, as a kernel does for a user whom no udev rule gave access (and
 * for a moment after a hot plug, before udev has set the node's ACL). File modes do not stop root,
 * so the refusal has to come from here.
 *
 * PADSIM_NO_ACCESS: "all", or N: the first N opens of each node fail.
 * PADSIM_NO_ACCESS_DIR: where the opens are counted across processes: the Kth refused open of
 * /dev/hidrawX is the one that creates the file "hidrawX.K" there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*TOpen)(const char *, int, ...);
typedef int (*TOpenAt)(int, const char *, int, ...);

static TOpen RealOpen(void) {
    static TOpen real;
    if (!real)
        real = (TOpen)dlsym(RTLD_NEXT, "open");
    return real;
}

/* "hidrawN" when Path is a hidraw node of the test bed, else NULL. */
static const char *TestbedNode(const char *Path) {
    static const char prefix[] = "/dev/hidraw";
    if (!Path || strncmp(Path, prefix, sizeof prefix - 1) != 0)
        return NULL;
    const char *digits = Path + sizeof prefix - 1;
    if (*digits == '\0' || digits[strspn(digits, "0123456789")] != '\0')
        return NULL;
    const char *root = getenv("UMOCKDEV_DIR");
    char node[4096];
    struct stat st;
    if (!root || snprintf(node, sizeof node, "%s%s", root, Path) >= (int)sizeof node || stat(node, &st) != 0)
        return NULL;
    return Path + strlen("/dev/");
}

/* Whether this open of the node is one to refuse; counts it when it is. */
static int Refused(const char *Path) {
    const char *node = TestbedNode(Path);
    const char *limit = getenv("PADSIM_NO_ACCESS");
    if (!node || !limit)
        return 0;
    if (strcmp(limit, "all") == 0)
        return 1;
    const char *dir = getenv("PADSIM_NO_ACCESS_DIR");
    const long count = strtol(limit, NULL, 10);
    if (!dir)
        return 0;
    const int saved = errno;
    for (long k = 1; k <= count; ++k) {
        char ticket[4096];
        if (snprintf(ticket, sizeof ticket, "%s/%s.%ld", dir, node, k) >= (int)sizeof ticket)
            break;
        const int fd = RealOpen()(ticket, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return 1;
        }
        if (errno != EEXIST)
            break;
    }
    errno = saved;
    return 0;
}

static mode_t ModeOf(int Flags, va_list Args) {
    return (Flags & O_CREAT) || (Flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(Args, int) : 0;
}

static int Open(const char *Name, const char *Path, int Flags, mode_t Mode) {
    if (Refused(Path)) {
        errno = EACCES;
        return -1;
    }
    TOpen real = (TOpen)dlsym(RTLD_NEXT, Name);
    return real(Path, Flags, Mode);
}

static int OpenAt(const char *Name, int Dir, const char *Path, int Flags, mode_t Mode) {
    if (Refused(Path)) {
        errno = EACCES;
        return -1;
    }
    TOpenAt real = (TOpenAt)dlsym(RTLD_NEXT, Name);
    return real(Dir, Path, Flags, Mode);
}

int open(const char *Path, int Flags, ...) {
    va_list args;
    va_start(args, Flags);
    const mode_t mode = ModeOf(Flags, args);
    va_end(args);
    return Open("open", Path, Flags, mode);
}

int open64(const char *Path, int Flags, ...) {
    va_list args;
    va_start(args, Flags);
    const mode_t mode = ModeOf(Flags, args);
    va_end(args);
    return Open("open64", Path, Flags, mode);
}

int openat(int Dir, const char *Path, int Flags, ...) {
    va_list args;
    va_start(args, Flags);
    const mode_t mode = ModeOf(Flags, args);
    va_end(args);
    return OpenAt("openat", Dir, Path, Flags, mode);
}

int openat64(int Dir, const char *Path, int Flags, ...) {
    va_list args;
    va_start(args, Flags);
    const mode_t mode = ModeOf(Flags, args);
    va_end(args);
    return OpenAt("openat64", Dir, Path, Flags, mode);
}

/* The fortified forms that _FORTIFY_SOURCE builds call (never with O_CREAT). */
int __open_2(const char *Path, int Flags) {
    return Open("open", Path, Flags, 0);
}

int __open64_2(const char *Path, int Flags) {
    return Open("open64", Path, Flags, 0);
}
