/*
 * Checks the single-instance lock: where its per-user directory and file are placed, who may hold
 * it, what its record says and how it fails. SetUp points SetLockRootDirectory at a fresh
 * temporary root, so every lock in a test lands in FRoot/Name-euid/Name unless a test moves the
 * root, and TearDown clears that override with an empty string. Tests build TSingleInstanceLock
 * objects one after another: the first acquires, and any later one made while it lives reports
 * lsHeldElsewhere. The later one reads the holder's "pid program" record back through HolderPid,
 * HolderName and HolderText.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The lock's name is the name of the lock file and the prefix of its directory. It is also the
// program written into the record when the constructor gets no program name, as the second half of
// TheHolderIsNamedByPidAndProgram expects.
constexpr char Name[] = "QXpicLoader";

// Each test gets its own root for the users' lock directories, so that it never meets the lock of
// a real copy of the program or of another test.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the trailing XXXXXX of the buffer in place and creates that directory,
        // so after the call pattern holds the real path; a null result aborts the test before any
        // field is set.
        std::string pattern = (fs::temp_directory_path() / "qx-lockroot-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FRoot = pattern;
        // The per-user directory the lock is expected to create, the name and the effective user
        // ID joined by a dash; for example, euid 1000 gives FRoot/QXpicLoader-1000.
        FDir = FRoot / (std::string(Name) + "-" + std::to_string(geteuid()));
        FFile = FDir / Name;
        // The override must be in place before any lock is constructed, because a lock fixes its
        // path when it is made.
        SetLockRootDirectory(FRoot.string());
    }
    void TearDown() override {
        // An empty root drops the override, so later code falls back to the environment and
        // default lookup that ATestbedKeepsALockOfItsOwn exercises.
        SetLockRootDirectory("");
        fs::remove_all(FRoot);
    }

    fs::path FRoot;
    fs::path FDir;
    fs::path FFile;
};

// Sets XDG_RUNTIME_DIR, TMPDIR and HOME all to one value for its lifetime, or unsets all three
// when the value is empty, and puts each back as it was when destroyed.
class TEnvironment {
public:
    explicit TEnvironment(const std::string &value) {
        for (const char *name : Names) {
            const char *old = std::getenv(name);
            // The bool records whether the variable existed, so the destructor can unset it again
            // instead of leaving it set to an empty string.
            FSaved.emplace_back(old != nullptr, old != nullptr ? old : "");
            if (value.empty())
                unsetenv(name);
            else
                setenv(name, value.c_str(), 1);
        }
    }
    ~TEnvironment() {
        // FSaved was filled in the order of Names, so index i of one matches index i of the other.
        for (std::size_t i = 0; i < std::size(Names); ++i)
            if (FSaved[i].first)
                setenv(Names[i], FSaved[i].second.c_str(), 1);
            else
                unsetenv(Names[i]);
    }

private:
    static constexpr const char *Names[] = {"XDG_RUNTIME_DIR", "TMPDIR", "HOME"};
    std::vector<std::pair<bool, std::string>> FSaved;
};

} // namespace

// The directory must come out as a real directory of mode 0700 owned by the effective user, and
// the file as a regular file of mode 0600. A second object in the same process still finds the
// lock taken, so holding belongs to each object and not to the process.
TEST_F(SingleInstanceTest, OneHolderAtATimeInAPrivateDirectory) {
    {
        TSingleInstanceLock first(Name);
        ASSERT_EQ(first.State(), lsAcquired) << first.Failure();
        EXPECT_EQ(first.Path(), FFile.string());
        struct stat st {};
        ASSERT_EQ(lstat(FDir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so any of them set would
        // also fail the comparison.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
        ASSERT_EQ(lstat(FFile.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        TSingleInstanceLock second(Name);
        EXPECT_EQ(second.State(), lsHeldElsewhere);
        EXPECT_FALSE(second.Acquired());
        // lsHeldElsewhere is a normal outcome, so Failure stays empty; only lsFailed carries a
        // message.
        EXPECT_EQ(second.Failure(), "") << "another holder is no failure";
    }
    // When first goes out of scope its destructor gives up the lock, so a fresh object acquires
    // it.
    TSingleInstanceLock again(Name);
    EXPECT_TRUE(again.Acquired()) << "the lock goes with its holder";
}

// The first lock is made while the three variables point at directory a. The later ones are made
// with them pointing at b and with all three unset; each must still land on the same path and meet
// the first.
TEST_F(SingleInstanceTest, PlaceDependsOnTheUserAloneNeverOnTheEnvironment) {
    fs::create_directories(FRoot / "a");
    fs::create_directories(FRoot / "b");
    std::optional<TSingleInstanceLock> first;
    {
        TEnvironment env((FRoot / "a").string());
        // The environment is restored when env leaves its scope, but first keeps the path it chose
        // and its hold on it.
        first.emplace(Name);
    }
    ASSERT_TRUE(first->Acquired()) << first->Failure();
    // Two environments are tried in turn: another existing directory, and the empty string, which
    // unsets every variable.
    for (const std::string &value : {(FRoot / "b").string(), std::string()}) {
        TEnvironment env(value);
        TSingleInstanceLock second(Name);
        EXPECT_EQ(second.Path(), first->Path()) << "environment: '" << value << "'";
        EXPECT_EQ(second.State(), lsHeldElsewhere) << "environment: '" << value << "'";
    }
}

// Inside an emulated bus the lock lies in the test bed's folder: two test beds side by side never
// meet, two copies in one test bed do, and outside any test bed (or with a relative name, which no
// test bed gives) the lock is the user's own in /tmp again.
TEST_F(SingleInstanceTest, ATestbedKeepsALockOfItsOwn) {
    // The fixture's override is dropped so that LockRootDirectory consults UMOCKDEV_DIR instead of
    // FRoot.
    SetLockRootDirectory("");
    const char *old = std::getenv("UMOCKDEV_DIR");
    // The caller's UMOCKDEV_DIR, if any, is saved so it can be put back after the variable has
    // been changed three times below.
    const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    const std::string user = std::string(Name) + "-" + std::to_string(geteuid());
    for (const char *bed : {"bed1", "bed2"})
        fs::create_directories(FRoot / bed);
    setenv("UMOCKDEV_DIR", (FRoot / "bed1").c_str(), 1);
    TSingleInstanceLock first(Name);
    // Same test bed, same lock path: this one must find first holding it.
    TSingleInstanceLock same(Name);
    setenv("UMOCKDEV_DIR", (FRoot / "bed2").c_str(), 1);
    TSingleInstanceLock other(Name);
    // A relative test bed path is not honoured, so the lookup returns the same default as with no
    // test bed at all.
    setenv("UMOCKDEV_DIR", "relative/bed", 1);
    const std::string relative = LockRootDirectory();
    unsetenv("UMOCKDEV_DIR");
    const std::string outside = LockRootDirectory();
    // When the variable was not set before, the unsetenv above already left it as it was.
    if (saved)
        setenv("UMOCKDEV_DIR", saved->c_str(), 1);

    EXPECT_TRUE(first.Acquired()) << first.Failure();
    EXPECT_EQ(first.Path(), (FRoot / "bed1" / user / Name).string());
    EXPECT_EQ(same.State(), lsHeldElsewhere) << "two copies in one test bed meet";
    EXPECT_TRUE(other.Acquired()) << "another test bed has its own lock: " << other.Failure();
    EXPECT_EQ(other.Path(), (FRoot / "bed2" / user / Name).string());
    EXPECT_EQ(relative, DefaultLockRootDirectory());
    EXPECT_EQ(outside, DefaultLockRootDirectory());
}

// Outside a test bed the lock lies in the user's own .cache, unless another user could write to it
// or to the home above it (or take it over through a link); then in /tmp as before.
TEST_F(SingleInstanceTest, TheUsersLockLiesInTheirCacheOnlyWhenNobodyElseCanWriteThere) {
    const uid_t me = geteuid();
    const fs::path home = FRoot / "home";
    // Creates Home/.cache and then gives the home and the cache the given modes, so that each case
    // differs from the private layout in one permission only.
    const auto make = [&](const fs::path &Home, mode_t HomeMode, mode_t CacheMode) {
        fs::create_directories(Home / ".cache");
        chmod(Home.c_str(), HomeMode);
        chmod((Home / ".cache").c_str(), CacheMode);
    };
    make(home, 0700, 0700);
    // Home and cache both 0700 and owned by the caller: the cache is accepted as the lock root.
    EXPECT_EQ(UserLockRoot(home.string(), me), (home / ".cache").string());
    make(FRoot / "open-cache", 0700, 0777);
    // A cache that anyone may write to sends the lock back to /tmp, although the home above it is
    // private.
    EXPECT_EQ(UserLockRoot((FRoot / "open-cache").string(), me), "/tmp");
    make(FRoot / "group-home", 0770, 0700);
    // A home that its group may write to sends the lock to /tmp, because another user could
    // replace the .cache inside it.
    EXPECT_EQ(UserLockRoot((FRoot / "group-home").string(), me), "/tmp");
    fs::create_directories(FRoot / "no-cache");
    EXPECT_EQ(UserLockRoot((FRoot / "no-cache").string(), me), "/tmp");
    fs::create_directories(FRoot / "linked");
    // The link points at the good cache made above, yet a .cache that is a symbolic link is still
    // refused.
    fs::create_directory_symlink(home / ".cache", FRoot / "linked" / ".cache");
    EXPECT_EQ(UserLockRoot((FRoot / "linked").string(), me), "/tmp");
    EXPECT_EQ(UserLockRoot("relative/home", me), "/tmp");
    EXPECT_EQ(UserLockRoot("", me), "/tmp");
    // The same private home, checked against another user ID, is refused because it does not
    // belong to that user.
    EXPECT_EQ(UserLockRoot(home.string(), me + 1), "/tmp") << "a home of another user";

    // The lock taken there is the one a later copy meets.
    SetLockRootDirectory(UserLockRoot(home.string(), me));
    TSingleInstanceLock first(Name);
    TSingleInstanceLock second(Name);
    EXPECT_TRUE(first.Acquired()) << first.Failure();
    EXPECT_EQ(first.Path(),
              (home / ".cache" / (std::string(Name) + "-" + std::to_string(me)) / Name).string());
    EXPECT_EQ(second.State(), lsHeldElsewhere);
}

// A place that another user prepared, or that is not private, is refused with the path and the
// reason; it is not taken for another copy, and nothing is created through a symbolic link.
TEST_F(SingleInstanceTest, LockThatCannotBeCreatedSaysWhy) {
    const fs::path elsewhere = FRoot / "elsewhere";
    const std::string me = std::to_string(geteuid());
    // Each case prepares one bad layout, then names the path the failure must quote and the reason
    // that must follow it; NeedsRoot marks cases that need chown to another user, which only root
    // may do.
    const struct {
        const char *Case;
        std::function<void()> Prepare;
        fs::path Path;
        std::string Reason;
        bool NeedsRoot;
    } cases[] = {
        {"directory of another user",
         [&] {
             fs::create_directory(FDir);
             fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::replace);
             // 4242 is an arbitrary foreign user and group ID; the expected reason quotes that
             // owner together with the caller's euid.
             ASSERT_EQ(chown(FDir.c_str(), 4242, 4242), 0);
         },
         FDir, "belongs to user ID 4242, not to this user (ID " + me + ")", true},
        {"directory open to others",
         [&] {
             fs::create_directory(FDir);
             // 0755 grants others no write access, yet it is still refused: the directory must be
             // exactly private, not merely unwritable by others.
             fs::permissions(FDir,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec,
                             fs::perm_options::replace);
         },
         FDir, "has mode 0755; it must be private to its owner (0700)", false},
        {"directory writable by its group",
         [&] {
             fs::create_directory(FDir);
             // Group write alone, mode 0720, is enough to be refused.
             fs::permissions(FDir, fs::perms::owner_all | fs::perms::group_write, fs::perm_options::replace);
         },
         FDir, "has mode 0720; it must be private to its owner (0700)", false},
        {"directory is a symbolic link",
         [&] {
             fs::create_directory(elsewhere);
             fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
             // The link leads to a directory that would pass every check, so only the link itself
             // can be the reason for refusal.
             fs::create_directory_symlink(elsewhere, FDir);
         },
         FDir, "is a symbolic link", false},
        {"dangling symbolic link", [&] { fs::create_directory_symlink(elsewhere, FDir); }, FDir,
         "is a symbolic link", false},
        {"file in the directory's place", [&] { std::ofstream(FDir) << "x"; }, FDir, "is not a directory",
         false},
        {"lock file is a symbolic link",
         [&] {
             fs::create_directory(FDir);
             fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::replace);
             // The lock file is a link to a path that does not exist; the checks after the
             // constructor make sure no file was created at its target.
             fs::create_symlink(elsewhere, FFile);
         },
         FFile, "is a symbolic link", false},
        {"lock file is a directory",
         [&] {
             fs::create_directory(FDir);
             fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::replace);
             // A directory where the file should be is reported with the open error's text, not
             // with a check of its own.
             fs::create_directory(FFile);
         },
         FFile, "cannot be opened: Is a directory", false},
        {"lock file is a named pipe",
         [&] {
             fs::create_directory(FDir);
             fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::replace);
             // A named pipe is refused as not being a regular file.
             ASSERT_EQ(mkfifo(FFile.c_str(), 0600), 0);
         },
         FFile, "is not a regular file", false},
    };
    for (const auto &c : cases) {
        // Without root the chown in the first case would fail, so that case is skipped with a note
        // on stdout instead of failing.
        if (c.NeedsRoot && geteuid() != 0) {
            std::printf("skipped without root: %s\n", c.Case);
            continue;
        }
        // Leftovers of the previous case are removed, so each case starts with neither the
        // per-user directory nor the link target present.
        fs::remove_all(FDir);
        fs::remove_all(elsewhere);
        c.Prepare();
        TSingleInstanceLock lock(Name);
        EXPECT_EQ(lock.State(), lsFailed) << c.Case;
        // The message is always the offending path, then a space, then the reason.
        EXPECT_EQ(lock.Failure(), c.Path.string() + " " + c.Reason) << c.Case;
        // No lock file may appear inside the link target, whichever link a case planted.
        EXPECT_FALSE(fs::exists(elsewhere / Name)) << c.Case << ": nothing is created through a link";
        EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_directory(elsewhere)) << c.Case;
    }
}

TEST_F(SingleInstanceTest, MissingRootSaysWhy) {
    // The root itself is absent; the lock does not create it, so creating the per-user directory
    // inside it fails with ENOENT.
    SetLockRootDirectory((FRoot / "missing").string());
    TSingleInstanceLock lock(Name);
    EXPECT_EQ(lock.State(), lsFailed);
    EXPECT_EQ(lock.Failure(),
              (FRoot / "missing" / (std::string(Name) + "-" + std::to_string(geteuid()))).string() +
                  " cannot be created: No such file or directory");
}

// The holder's file names its pid and program, so that whoever finds the lock held can say who.
TEST_F(SingleInstanceTest, TheHolderIsNamedByPidAndProgram) {
    // The record is the holder's pid, a space, the program name and a newline.
    const std::string pid = std::to_string(getpid());
    {
        // The explicit program name replaces Name in the record.
        TSingleInstanceLock first(Name, "qxpad");
        ASSERT_TRUE(first.Acquired()) << first.Failure();
        std::ifstream in(FFile);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), pid + " qxpad\n");
        TSingleInstanceLock second(Name);
        EXPECT_EQ(second.HolderPid(), getpid());
        EXPECT_EQ(second.HolderName(), "qxpad");
        EXPECT_EQ(second.HolderText(), "qxpad (pid " + pid + ")");
    }
    // The new holder writes its own record in full, with the default program name, over the old
    // one.
    TSingleInstanceLock first(Name);
    ASSERT_TRUE(first.Acquired());
    std::ifstream in(FFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), pid + " QXpicLoader\n")
        << "a new holder replaces the old record";
    // The temporary lock is made while first holds, so it reads first's record and names it in
    // HolderText.
    EXPECT_EQ(TSingleInstanceLock(Name).HolderText(), "QXpicLoader (pid " + pid + ")");
}

// A record that is missing, half written or not ours never yields a wrong pid.
TEST_F(SingleInstanceTest, AnUnreadableRecordNamesNoPid) {
    // Only a newline-terminated record of a positive pid that fits, followed by a name, yields a
    // pid. The empty, the unterminated, the non-numeric, the negative, the zero and the
    // overflowing ones give pid 0 and a text naming only "another" program. A name holding control
    // characters keeps the pid but is shown as Name, and text after the first newline is ignored.
    const struct {
        std::string Record;
        pid_t Pid;
        std::string Text;
    } cases[] = {
        {"", 0, "another QXpicLoader"},
        {"4242", 0, "another QXpicLoader"},
        {"4242 qxp", 0, "another QXpicLoader"},
        {"abc qxpad\n", 0, "another QXpicLoader"},
        {"-12 qxpad\n", 0, "another QXpicLoader"},
        {"0 qxpad\n", 0, "another QXpicLoader"},
        {"99999999999999 qxpad\n", 0, "another QXpicLoader"},
        {"4242 \x1b[2Jx\n", 4242, "QXpicLoader (pid 4242)"},
        {"4242 qxpad\nrest", 4242, "qxpad (pid 4242)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Record);
        // A real acquisition first creates the directory and file with correct modes; reset then
        // releases the lock so the test can take it by hand.
        std::optional<TSingleInstanceLock> made(std::in_place, Name);
        ASSERT_TRUE(made->Acquired());
        made.reset();
        // Another process's lock, held by a descriptor of its own, with the record as it stands.
        const int fd = open(FFile.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.Record.data(), c.Record.size()), static_cast<ssize_t>(c.Record.size()));
        // An exclusive flock on a separate descriptor stands in for a holder in another process.
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        TSingleInstanceLock second(Name);
        EXPECT_EQ(second.State(), lsHeldElsewhere);
        EXPECT_EQ(second.HolderPid(), c.Pid);
        EXPECT_EQ(second.HolderText(), c.Text);
        // Closing the descriptor frees the lock for the next case's acquisition.
        close(fd);
    }
}
