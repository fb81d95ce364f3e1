/*
 * Explains whether a device node can be opened: it tries a non-blocking read-write open, then
 * stats the node and decodes its access ACL attribute into named user and group entries. Each step
 * stands alone, so a failed open still reports mode, owner and ACL. The udev helpers search a
 * fixed list of rule directories in order, and SessionSeat asks logind, through sd-login, for the
 * seat of the calling process's session.
 */
#include "platform/DeviceAccess.h"

#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string ModeText(mode_t mode) {
    // Any other file type, regular files, FIFOs and links among them, shows as "-".
    std::string text = S_ISCHR(mode)    ? "c"
                       : S_ISBLK(mode)  ? "b"
                       : S_ISDIR(mode)  ? "d"
                       : S_ISSOCK(mode) ? "s"
                                        : "-";
    const char *letters = "rwxrwxrwx";
    // 0400 >> bit walks the nine permission bits from owner read to others execute; mode 0660 on a
    // character device gives "crw-rw----", and setuid, setgid and sticky bits are not shown.
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

std::string UserName(uid_t uid) {
    const passwd *entry = getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group *entry = getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

std::string Rights(unsigned perm) {
    return std::string(perm & 4 ? "r" : "-") + (perm & 2 ? "w" : "-") + (perm & 1 ? "x" : "-");
}

// The named entries of a POSIX access ACL as the kernel stores it in "system.posix_acl_access": a
// 4-byte version (2), then 8-byte entries of tag (2 bytes), rights (2) and id (4), little endian.
std::vector<std::string> AclEntries(const std::vector<unsigned char> &data) {
    constexpr unsigned AclUser = 0x02, AclGroup = 0x08;
    std::vector<std::string> entries;
    // u16 reads two little-endian bytes; the size check and the loop bound keep at + 1 inside
    // data.
    const auto u16 = [&](std::size_t at) { return unsigned(data[at]) | unsigned(data[at + 1]) << 8; };
    if (data.size() < 4 || u16(0) != 2)
        return entries;
    // Trailing bytes short of a whole entry are ignored; the owner, owning group, mask and other
    // entries carry other tags and are skipped.
    for (std::size_t at = 4; at + 8 <= data.size(); at += 8) {
        const unsigned tag = u16(at);
        const unsigned perm = u16(at + 2);
        // The 32-bit id is its low half then its high half: bytes E8 03 00 00 give 1000.
        const unsigned id = u16(at + 4) | u16(at + 6) << 16;
        if (tag == AclUser)
            entries.push_back("user:" + UserName(id) + ":" + Rights(perm));
        else if (tag == AclGroup)
            entries.push_back("group:" + GroupName(id) + ":" + Rights(perm));
    }
    return entries;
}

} // namespace

TNodeAccess InspectNodeAccess(const std::string &Path) {
    TNodeAccess access;
    // O_NONBLOCK keeps the open from waiting on a node that blocks on open, and O_NOCTTY keeps a
    // terminal node from becoming the controlling terminal.
    const int fd = open(Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        access.CanOpen = true;
        close(fd);
    } else {
        // errno is read at once, before stat or getxattr can change it.
        access.Error = std::strerror(errno);
    }
    struct stat st {};
    if (stat(Path.c_str(), &st) == 0) {
        access.Examined = true;
        access.Mode = ModeText(st.st_mode);
        access.Owner = UserName(st.st_uid);
        access.Group = GroupName(st.st_gid);
    }
    // 1024 bytes hold the header and 127 entries; a larger ACL makes getxattr fail and none are
    // reported.
    std::vector<unsigned char> acl(1024);
    const ssize_t size = getxattr(Path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    if (size > 0) {
        acl.resize(static_cast<std::size_t>(size));
        access.Acl = AclEntries(acl);
    }
    return access;
}

std::vector<std::string> UdevRuleDirectories() {
    return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
            "/lib/udev/rules.d"};
}

std::optional<std::string> FindUdevRule(const std::string &Name,
                                        const std::vector<std::string> &Directories) {
    for (const std::string &dir : Directories) {
        // The error_code overload makes an unreadable directory count as not holding the file
        // instead of throwing.
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::path(dir) / Name;
        if (std::filesystem::is_regular_file(file, ec))
            return file.string();
    }
    return std::nullopt;
}

TSessionSeat SessionSeat() {
    TSessionSeat result;
    // Seats are logind's, and logind runs only where systemd booted the machine (a container may
    // still carry its directories).
    std::error_code ec;
    if (sd_booted() <= 0 || !std::filesystem::is_directory("/run/systemd/seats", ec))
        return result;
    char *session = nullptr;
    // Past the check logind is present, so any failure below means no seat rather than unknown.
    result.State = ssNoSeat;
    if (sd_pid_get_session(0, &session) < 0)
        return result;
    char *seat = nullptr;
    // An empty seat name counts as no seat.
    if (sd_session_get_seat(session, &seat) >= 0 && seat && *seat) {
        result.State = ssSeat;
        result.Seat = seat;
    }
    std::free(seat);
    std::free(session);
    return result;
}
