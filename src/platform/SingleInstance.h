// The single-instance lock: an exclusive lock on a file named after the program in the user's
// runtime directory ($XDG_RUNTIME_DIR, else a private 0700 directory of the user). Held until the
// object is destroyed or the process ends.
#pragma once

#include <string>

class TSingleInstanceLock {
public:
    explicit TSingleInstanceLock(const std::string &name);
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock &) = delete;
    TSingleInstanceLock &operator=(const TSingleInstanceLock &) = delete;

    // False when another holder has the lock, or the lock file could not be made (treated alike).
    bool Acquired() const { return FFd >= 0; }
    const std::string &Path() const { return FPath; }

private:
    std::string FPath;
    int FFd = -1;
};
