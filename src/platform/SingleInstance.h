// The single-instance lock: an exclusive lock on the file "<name>" in the user's private lock
// directory "/tmp/<name>-<uid>". The place depends on the user alone, never on environment
// variables, so every copy of one user meets the same lock. Held until the object is destroyed.
#pragma once

#include <string>

enum TLockState { lsAcquired, lsHeldElsewhere, lsFailed };

class TSingleInstanceLock {
public:
    explicit TSingleInstanceLock(const std::string &name);
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock &) = delete;
    TSingleInstanceLock &operator=(const TSingleInstanceLock &) = delete;

    TLockState State() const { return FState; }
    bool Acquired() const { return FState == lsAcquired; }
    // The lock file's path.
    const std::string &Path() const { return FPath; }
    // Why the lock could not be created (lsFailed): the path concerned and the reason.
    const std::string &Failure() const { return FFailure; }

private:
    void Fail(const std::string &path, const std::string &reason);

    std::string FPath;
    std::string FFailure;
    TLockState FState = lsFailed;
    int FFd = -1;
};

// The directory that holds the users' lock directories: "/tmp". Tests point it elsewhere (an empty
// text restores "/tmp"); the program never changes it.
std::string LockRootDirectory();
void SetLockRootDirectory(const std::string &path);
