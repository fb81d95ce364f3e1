// The single-instance lock: an exclusive lock on the file "<name>" in the user's private lock
// directory "/tmp/<name>-<uid>". The place depends on the user alone, never on the session's
// environment (home, runtime or temporary folder), so every copy of one user meets the same lock.
// The one exception is an emulated bus: inside a umockdev test bed (padsim, the tests) the lock
// directory lies in the test bed's own folder, since only programs in that test bed can reach its
// pads; test beds side by side never meet, two programs in one test bed do. Held until the object
// is destroyed.
// The holder writes its pid and program name into the file ("4242 QXpicLoader"), so that whoever
// finds the lock held can say who holds it.
#pragma once

#include <string>
#include <sys/types.h>

enum TLockState { lsAcquired, lsHeldElsewhere, lsFailed };

class TSingleInstanceLock {
public:
    // Holder: the program name the file records while this object holds the lock; empty: name.
    explicit TSingleInstanceLock(const std::string &name, const std::string &holder = "");
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock &) = delete;
    TSingleInstanceLock &operator=(const TSingleInstanceLock &) = delete;

    TLockState State() const { return FState; }
    bool Acquired() const { return FState == lsAcquired; }
    // The lock file's path.
    const std::string &Path() const { return FPath; }
    // Why the lock could not be created (lsFailed): the path concerned and the reason.
    const std::string &Failure() const { return FFailure; }
    // Who holds the lock (lsHeldElsewhere), as its file says: the pid (0 when the file does not
    // say, for example while the holder is still writing it) and the program name.
    pid_t HolderPid() const { return FHolderPid; }
    const std::string &HolderName() const { return FHolderName; }
    // "QXpicLoader (pid 4242)", or "another QXpicLoader" while the pid is not known.
    std::string HolderText() const;

private:
    void Fail(const std::string &path, const std::string &reason);
    void ReadHolder(int fd);
    void WriteHolder(int fd, const std::string &holder);

    std::string FPath;
    std::string FFailure;
    TLockState FState = lsFailed;
    int FFd = -1;
    std::string FName;
    pid_t FHolderPid = 0;
    std::string FHolderName;
};

// The directory that holds the user's lock directory: inside a umockdev test bed (UMOCKDEV_DIR names
// an absolute folder) that folder, else DefaultLockRootDirectory(). Tests point it elsewhere (an
// empty text restores the default); the program never changes it.
std::string LockRootDirectory();
// Where a user's lock lies outside a test bed, the same for every session of the user (a cron job,
// a desktop) whatever their environment: UserLockRoot of the home the password database gives the
// effective user ID, "/tmp" when it has none.
std::string DefaultLockRootDirectory();
// Home + "/.cache" when Home is absolute and Home and that folder are folders (not links) that Uid
// owns and nobody else may write to; else "/tmp", where another user could take the name first.
std::string UserLockRoot(const std::string &Home, uid_t Uid);
void SetLockRootDirectory(const std::string &path);
