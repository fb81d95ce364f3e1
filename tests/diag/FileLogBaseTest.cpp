/*
 * Tests TFileLogCore in a temporary tree. SetUp points the executable path into the tree, so the
 * logger reads its ini from beside that path; each test writes the ini, builds a logger, logs, and
 * reads the CRLF-separated files back. The ini's [Common] section sets the main target and its
 * options: the enabled flag, user and date name prefixes, age-based deletion, memory prefixes and
 * clearing on start. Other sections name extra targets, chosen by AddLine's section argument.
 * Lines after the start-up header are checked against a regex of date, time, process id and thread
 * id. Helper formatting, file saving and thread safety are covered as well.
 */
#include "diag/FileLogBase.h"
#include "platform/Process.h"

#include "DiagTestSupport.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <numeric>
#include <pwd.h>
#include <regex>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

// The expected user name is worked out here on its own through getpwuid, with "Unknown" when the
// uid has no entry.
std::string UserName() {
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_name : "Unknown";
}

// Lines splits only on CRLF, so a bare LF stays inside a line. Any text after the last CRLF fails
// the EXPECT, which requires every written line to end in CRLF.
std::vector<std::string> Lines(const std::string &Text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = Text.find("\r\n"); end != std::string::npos; end = Text.find("\r\n", start)) {
        lines.push_back(Text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, Text.size()) << "text after the last line end";
    return lines;
}

// The prefix "dd-mmm-yyyy hh:mm:ss.zzz (pid, tid): " of this process and the calling thread.
std::string PrefixPattern() {
    // Holds this process's pid and the calling thread's tid, so it matches only lines written from
    // the test's main thread. Lines from worker threads are matched with a generic pattern in
    // ConcurrentLinesNeverInterleave.
    return R"(\d\d-[A-Za-z]{3}-\d{4} \d\d:\d\d:\d\d\.\d{3} \()" + std::to_string(getpid()) + ", " +
           std::to_string(gettid()) + R"(\): )";
}

class TFileLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the logger look for bin/QXpicLoader_log.ini inside the tree instead of beside the
        // real test binary. TearDown clears the path so later tests start with no module path.
        FModule = FTree.Path("bin/QXpicLoader");
        SetExecutablePath(FModule);
    }
    void TearDown() override { SetExecutablePath(""); }

    void WriteIni(const std::string &Text) { WriteTextFile(FTree.Path("bin/QXpicLoader_log.ini"), Text); }
    // An ini that enables the logger with plain (undecorated) target names.
    void WritePlainIni(const std::string &Extra = "") {
        // FileTimeStamp=0 and FileCurrentUser=0 keep the target named exactly pad.log, and
        // FileDeleteOlderThan=-1 deletes no old files (see DeletesOldFilesByAge).
        WriteIni(
            "[Common]\nEnabled=1\nFileTimeStamp=0\nFileCurrentUser=0\nFileDeleteOlderThan=-1\nFileName=" +
            LogPath("pad.log") + "\n" + Extra);
    }
    // FTree.Path creates the logs directory as a side effect, so listing "logs" works even in
    // tests where the logger writes nothing.
    std::string LogPath(const std::string &Name) { return FTree.Path("logs/" + Name); }
    // The lines after the start-up header, which ends with the last line of 76 dashes.
    std::vector<std::string> LinesAfterHeader(const std::string &FileName) {
        const auto lines = Lines(ReadTextFile(FileName));
        // The search runs from the back because the file may hold several headers, for example
        // after earlier runs. The reverse iterator's base() points one past the dash line; with
        // dashes at index 3 of 6 lines, indices 4 and 5 are returned.
        const auto last = std::find(lines.rbegin(), lines.rend(), std::string(76, '-'));
        EXPECT_NE(last, lines.rend());
        return std::vector<std::string>(last.base(), lines.end());
    }

    TTempTree FTree;
    std::string FModule;
};

// A set compares listings regardless of order. The directory must exist, since directory_iterator
// throws for a missing one.
std::set<std::string> DirectoryNames(const fs::path &Directory) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(Directory))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(FileLogHelpers, PathAndNameHelpers) {
    // Despite its name, the function appends a forward slash. It leaves an empty string empty and
    // does not double a slash that is already there.
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash("/var/log"), "/var/log/");
    EXPECT_EQ(AddTrailingBackslash("/var/log/"), "/var/log/");

    EXPECT_EQ(ExtractFileNameAnySlash("/usr/bin/QXpicLoader"), "QXpicLoader");
    // A backslash separates the name just as '/' does, whatever the host platform.
    EXPECT_EQ(ExtractFileNameAnySlash("C:\\Tools\\QXpicLoader.exe"), "QXpicLoader.exe");
    EXPECT_EQ(ExtractFileNameAnySlash("plain"), "plain");

    const struct {
        const char *Name;
        const char *Expected;
    } extensions[] = {
        {"/opt/qx/QXpicLoader.bin", "/opt/qx/QXpicLoader"},
        {"/opt/qx/QXpicLoader", "/opt/qx/QXpicLoader"},
        {"/home/ann/.local/bin/QXpicLoader", "/home/ann/.local/bin/QXpicLoader"},
        {"/opt/qx/a.b.c", "/opt/qx/a.b"},
        {"/opt/qx/.hidden", "/opt/qx/.hidden"},
    };
    // Only the last dot within the final name part counts; a name that begins with a dot, such as
    // ".hidden", keeps it.
    for (const auto &c : extensions)
        EXPECT_EQ(RemoveExtension(c.Name), c.Expected) << c.Name;

    const std::string user = UserName();
    EXPECT_EQ(CurrentUserName(), user);
    // The user and date prefixes go in front of the file-name part, after any directory, and are
    // joined with '-'.
    EXPECT_EQ(AddUserPrefix("/var/log/pad.log"), "/var/log/" + user + "-pad.log");
    EXPECT_EQ(AddUserPrefix("pad.log"), user + "-pad.log");
    EXPECT_EQ(AddDatePrefix("/var/log/pad.log"), "/var/log/" + TodayStamp() + "-pad.log");
    EXPECT_EQ(AddDatePrefix("pad.log"), TodayStamp() + "-pad.log");
}

// Layout traced from the rows: one sign character ('-' or space), the number right-aligned in four
// columns, a space, and the unit right-aligned in two. Values under 1024 stay in B; larger ones
// are divided down to KB, MB or GB and truncated, so 1536 gives 1 KB. Zero gives eight spaces.
// INT64_MIN is -2^63, which is -2^33 GB, so its digits overflow the column.
TEST(FileLogHelpers, FormatMemUsage) {
    const struct {
        std::int64_t Delta;
        const char *Text;
    } cases[] = {
        {0, "        "},
        {100, "  100  B"},
        {-100, "- 100  B"},
        {1023, " 1023  B"},
        {1536, "    1 KB"},
        {-2048, "-   2 KB"},
        {1048576, "    1 MB"},
        {-5LL * 1073741824, "-   5 GB"},
        {INT64_MIN, "-8589934592 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatMemUsage(c.Delta), c.Text) << c.Delta;
}

// Without an ini, every call here is a no-op, including SaveStringToFile, and the tree's only
// entry stays the empty bin directory. The ini name is still derived as the module path plus
// "_log.ini".
TEST_F(TFileLogTest, NoIniFileWritesNothing) {
    TFileLogCore log;
    for (int i = 0; i < 3; ++i)
        log.AddLine("line", true);
    log.PrintLastError("x", ENOENT);
    log.SaveStringToFile(FTree.Path("saved.txt"), std::string("data"));
    EXPECT_FALSE(log.Enabled());
    EXPECT_EQ(log.IniFileName(), FModule + "_log.ini");
    EXPECT_TRUE(log.LogFileNames().empty());
    EXPECT_EQ(DirectoryNames(FTree.Root()), std::set<std::string>{"bin"});
    EXPECT_TRUE(DirectoryNames(FTree.Root() / "bin").empty());
}

TEST_F(TFileLogTest, IniFileIsNamedAfterTheModuleWithoutExtension) {
    const std::string module = FTree.Path("bin/Tool.bin");
    WriteTextFile(module, "");
    SetExecutablePath(module);
    // The ".bin" extension is dropped before "_log.ini" is appended.
    EXPECT_EQ(TFileLogCore().IniFileName(), FTree.Path("bin/Tool_log.ini"));
    // A link is followed to the real file, beside which the ini file lies.
    fs::create_symlink(module, FTree.Path("other/QXpicLoader"));
    SetExecutablePath(FTree.Path("other/QXpicLoader"));
    EXPECT_EQ(TFileLogCore().IniFileName(), FTree.Path("bin/Tool_log.ini"));
}

// The process-wide UserFileLog() logger and FinalizeFileLogBase likewise create no file when there
// is no ini.
TEST_F(TFileLogTest, UserFileLogWithoutIniCreatesNoFile) {
    UserFileLog().AddLine("one", true);
    UserFileLog().AddLine("Pad", "two", true);
    FinalizeFileLogBase();
    EXPECT_EQ(DirectoryNames(FTree.Root()), std::set<std::string>{"bin"});
    EXPECT_TRUE(DirectoryNames(FTree.Root() / "bin").empty());
}

TEST_F(TFileLogTest, GarbledIniLeavesLoggerDisabled) {
    // Each case leaves the logger off: binary garbage; "true", which is not taken as an integer;
    // keys with no [Common] section header; and an explicit Enabled=0.
    const std::string cases[] = {
        std::string("\x01\x02\xff\xfe[[[=\n\0\0garbage", 18),
        "[Common]\nEnabled=true\nFileName=" + LogPath("pad.log") + "\n",
        "Enabled=1\nFileName=" + LogPath("pad.log") + "\n",
        "[Common]\nEnabled=0\nFileName=" + LogPath("pad.log") + "\n",
    };
    for (const auto &text : cases) {
        WriteIni(text);
        TFileLogCore log;
        log.AddLine("line", true);
        EXPECT_FALSE(log.Enabled());
        EXPECT_TRUE(DirectoryNames(FTree.Root() / "logs").empty());
    }
}

// Each key that fails to parse as an integer keeps its default. Both name prefixes stay on, and
// files one day old or more are deleted, so the pad.log dated three days back is gone once the
// logger is built.
TEST_F(TFileLogTest, GarbledValuesKeepTheirDefaults) {
    // Not integers: the name flags stay on, old files are deleted after one day.
    const std::string old = LogPath("pad.log");
    WriteTextFile(old, "old");
    SetModificationTime(old, TodayAt(-3, 12, 0, 0));
    WriteIni(
        "[Common]\nEnabled=1\nFileTimeStamp=no\nFileCurrentUser=off\nFileDeleteOlderThan=soon\nFileName=" +
        LogPath("pad.log") + "\n");
    TFileLogCore log;
    ASSERT_TRUE(log.Enabled());
    EXPECT_FALSE(fs::exists(old));
    ASSERT_EQ(log.LogFileNames().size(), 1u);
    // With both prefixes, the user comes first, then the date, then the configured name.
    EXPECT_EQ(log.LogFileNames()[0].second, LogPath(UserName() + "-" + TodayStamp() + "-pad.log"));
}

TEST_F(TFileLogTest, TargetFileNamesFollowTheNameFlags) {
    const std::string user = UserName(), date = TodayStamp();
    const struct {
        int TimeStamp;
        int CurrentUser;
        std::string Name;
    } cases[] = {
        {-2, -2, user + "-" + date + "-pad.log"}, // both at their defaults
        {1, 1, user + "-" + date + "-pad.log"},
        {0, 1, user + "-pad.log"},
        {1, 0, date + "-pad.log"},
        {0, 0, "pad.log"},
    };
    for (const auto &c : cases) {
        // Emptying logs gives a listing that holds only this case's file.
        fs::remove_all(FTree.Root() / "logs");
        std::string ini = "[Common]\nEnabled=1\nFileName=" + LogPath("pad.log") + "\n";
        if (c.TimeStamp != -2)
            ini += "FileTimeStamp=" + std::to_string(c.TimeStamp) + "\n";
        if (c.CurrentUser != -2)
            ini += "FileCurrentUser=" + std::to_string(c.CurrentUser) + "\n";
        WriteIni(ini);
        {
            // The logger is destroyed at the inner brace before its file is listed and read.
            TFileLogCore log;
            log.AddLine("hello", true);
        }
        EXPECT_EQ(DirectoryNames(FTree.Root() / "logs"), std::set<std::string>{c.Name}) << c.Name;
        const auto lines = LinesAfterHeader(LogPath(c.Name));
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex(PrefixPattern() + "hello"))) << lines.back();
    }
}

// The list disables logging when it contains the module's name in any letter case, even with other
// text around it. A shorter fragment of the name, or an empty list, leaves logging on.
TEST_F(TFileLogTest, DisabledHostsInOtherLetterCase) {
    const struct {
        const char *Hosts;
        bool Enabled;
    } cases[] = {
        {"notepad.exe;QXPICLOADER", false},
        {"qxpicloader", false},
        {"a,b,xQxPiCLoAdErx", false},
        {"QXpicLoade", true},
        {"", true},
    };
    for (const auto &c : cases) {
        fs::remove_all(FTree.Root() / "logs");
        WritePlainIni("DisabledHosts=" + std::string(c.Hosts) + "\n");
        TFileLogCore log;
        log.AddLine("hello", true);
        EXPECT_EQ(log.Enabled(), c.Enabled) << c.Hosts;
        EXPECT_EQ(fs::exists(LogPath("pad.log")), c.Enabled) << c.Hosts;
    }
}

TEST_F(TFileLogTest, DeletesOldFilesByAge) {
    // Ages count whole days by local midnight: one second before the midnight that starts
    // yesterday is one day old.
    const std::time_t old = TodayAt(-2, 23, 59, 59);    // before yesterday's midnight: one day old
    const std::time_t yesterday = TodayAt(-1, 0, 0, 1); // after yesterday's midnight: zero days
    const std::time_t today = std::time(nullptr);
    struct TFile {
        std::string Name;
        std::time_t Time;
    };
    // Candidates are pad.log and names ending in "-pad.log", whatever the prefix.
    const std::vector<TFile> candidates = {{"pad.log", old},
                                           {"ann-20200101-pad.log", old},
                                           {"20240101-pad.log", yesterday},
                                           {"bob-pad.log", today}};
    // Never touched: other names, hidden, read-only, directory, symbolic link.
    const std::set<std::string> bystanders = {"notepad.log", "pad.log.1",    ".x-pad.log", "ro-pad.log",
                                              "dir-pad.log", "link-pad.log", "keep.txt"};
    const struct {
        const char *Setting;
        std::set<std::string> Deleted;
    } cases[] = {
        {"1", {"pad.log", "ann-20200101-pad.log"}},
        {"0", {"pad.log", "ann-20200101-pad.log", "20240101-pad.log", "bob-pad.log"}},
        {"2", {}},
        {"-1", {}},
        {"65536", {}},
    };
    for (const auto &c : cases) {
        fs::remove_all(FTree.Root() / "logs");
        for (const auto &f : candidates) {
            WriteTextFile(LogPath(f.Name), "x");
            SetModificationTime(LogPath(f.Name), f.Time);
        }
        for (const char *name : {"notepad.log", "pad.log.1", ".x-pad.log", "ro-pad.log", "keep.txt"}) {
            WriteTextFile(LogPath(name), "x");
            SetModificationTime(LogPath(name), old);
        }
        // The read-only file could still be unlinked from this writable directory, so its survival
        // shows that the logger skips it on its own.
        fs::permissions(LogPath("ro-pad.log"), fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory(LogPath("dir-pad.log"));
        SetModificationTime(LogPath("dir-pad.log"), old);
        fs::create_symlink(LogPath("keep.txt"), LogPath("link-pad.log"));
        // SetModificationTime uses AT_SYMLINK_NOFOLLOW, so the old time lands on the link itself
        // and not on keep.txt.
        SetModificationTime(LogPath("link-pad.log"), old);

        // Logging is disabled here, yet deletion still runs when the logger is built, using the
        // name from the [Other] section's FileName.
        WriteIni("[Common]\nEnabled=0\nFileDeleteOlderThan=" + std::string(c.Setting) +
                 "\n[Other]\nFileName=" + LogPath("pad.log") + "\n");
        TFileLogCore log;

        std::set<std::string> expected = bystanders;
        for (const auto &f : candidates)
            if (!c.Deleted.contains(f.Name))
                expected.insert(f.Name);
        EXPECT_EQ(DirectoryNames(FTree.Root() / "logs"), expected) << "FileDeleteOlderThan=" << c.Setting;
    }
}

TEST_F(TFileLogTest, DirectoryAsTargetDeletesNothing) {
    WriteTextFile(LogPath("any.log"), "x");
    SetModificationTime(LogPath("any.log"), TodayAt(-30, 0, 0, 0));
    // A FileName ending in a slash names a directory: with FileDeleteOlderThan=0, a 30-day-old
    // file inside it still survives, and AddLine does not fail.
    WriteIni("[Common]\nEnabled=1\nFileDeleteOlderThan=0\nFileName=" + (FTree.Root() / "logs/").string() +
             "\n");
    TFileLogCore log;
    log.AddLine("line", true);
    EXPECT_TRUE(fs::exists(LogPath("any.log")));
}

TEST_F(TFileLogTest, LineFormatsAndBranches) {
    WritePlainIni("[Pad]\nFileName=" + LogPath("pad2.log") + "\n[NoFile]\nOther=1\n");
    {
        TFileLogCore log;
        // A false flag writes the text with no prefix. An empty text gets no prefix even when the
        // flag is true, as common[3] shows.
        log.AddLine("plain", false);
        log.AddLine("", true);
        log.AddLine("prefixed", true);
        log.AddLine("pAD", "to pad", true);
        // [NoFile] has no FileName and "Unknown" has no section, so both lines are dropped. "pAD"
        // reaches [Pad], which shows that section names ignore letter case.
        log.AddLine("NoFile", "lost", true);
        log.AddLine("Unknown", "lost", true);
        log.QxPadComLogAddLine("no branch");
        const std::uint8_t bytes[] = {0x01, 0xAB};
        // Byte dumps are the label, then each byte as a space-separated two-digit upper-case hex
        // value. A count of 0 leaves only the label.
        log.AddLine("Rx:", bytes, 2);
        log.AddLine("Pad", "Tx:", bytes, 0);
        log.AddLine("Pad", "Tx:", bytes, 1);
    }
    const auto common = LinesAfterHeader(LogPath("pad.log"));
    // Six lines: the logger's two creation lines, then the plain line, the empty line, the
    // prefixed line and the Rx dump. The "no branch" line does not appear in this file.
    ASSERT_EQ(common.size(), 6u);
    EXPECT_TRUE(
        std::regex_match(common[0], std::regex(PrefixPattern() + R"(TFileLogCore\.Create: Exited\.)")));
    EXPECT_TRUE(std::regex_match(
        common[1], std::regex(PrefixPattern() + R"(TFileLogCore\.Create:  object is created)")));
    EXPECT_EQ(common[2], "plain");
    EXPECT_EQ(common[3], "");
    EXPECT_TRUE(std::regex_match(common[4], std::regex(PrefixPattern() + "prefixed"))) << common[4];
    EXPECT_TRUE(std::regex_match(common[5], std::regex(PrefixPattern() + "Rx: 01 AB"))) << common[5];

    const auto pad = LinesAfterHeader(LogPath("pad2.log"));
    ASSERT_EQ(pad.size(), 3u);
    EXPECT_TRUE(std::regex_match(pad[0], std::regex(PrefixPattern() + "to pad"))) << pad[0];
    EXPECT_TRUE(std::regex_match(pad[1], std::regex(PrefixPattern() + "Tx:"))) << pad[1];
    EXPECT_TRUE(std::regex_match(pad[2], std::regex(PrefixPattern() + "Tx: 01"))) << pad[2];
    EXPECT_EQ(DirectoryNames(FTree.Root() / "logs"), (std::set<std::string>{"pad.log", "pad2.log"}));
}

TEST_F(TFileLogTest, MemoryChangePrefix) {
    // LogMemoryUsage=1 puts "(change) ==> " in front of every line, header lines included.
    WritePlainIni("LogMemoryUsage=1\n");
    {
        TFileLogCore log;
        // Touch 32 MB of fresh pages so that the working set grows between two lines.
        constexpr std::size_t Size = 32u << 20;
        void *block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        std::memset(block, 0, Size);
        log.AddLine("grown", true);
        munmap(block, Size);
    }
    const auto lines = Lines(ReadTextFile(LogPath("pad.log")));
    ASSERT_GE(lines.size(), 3u);
    // The first line of the logger is the empty line before the header: the first change is zero.
    EXPECT_EQ(lines[0], "(        ) ==> ");
    // substr(9) skips "(" and the eight-column change field, whatever its value, and keeps the
    // rest of the header dash line.
    EXPECT_EQ(lines[1].substr(9), ") ==> " + std::string(76, '-'));
    const std::regex grown(PrefixPattern() + R"(\( +(\d+) MB\) ==> grown)");
    std::smatch match;
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string &l) { return l.find("grown") != std::string::npos; });
    ASSERT_NE(it, lines.end());
    ASSERT_TRUE(std::regex_match(*it, match, grown)) << *it;
    // The check asks for at least 30 MB of the 32 MB touched.
    EXPECT_GE(std::stoi(match[1]), 30);
}

TEST_F(TFileLogTest, VirtualMemUsageIsTheChangeSinceTheLastCall) {
    TFileLogCore log(false);
    // The first call right after construction returns 0. Each later call returns the change since
    // the previous call: +16 MB once the pages are touched, then about -16 MB after munmap.
    EXPECT_EQ(log.VirtualMemUsage(), 0);
    // Fresh pages straight from the kernel, so that the allocator's reuse does not blur the change.
    constexpr std::size_t Size = 16u << 20;
    void *block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, Size);
    EXPECT_GE(log.VirtualMemUsage(), 15 << 20);
    munmap(block, Size);
    EXPECT_LE(log.VirtualMemUsage(), -(15 << 20));
}

// PackBWImage packs one bit per pixel, row by row with the most significant bit first, and prints
// the bytes in hex after the label. The 4x4 image with a white top row gives 1111 0000 0000 0000,
// which is F000.
TEST_F(TFileLogTest, PackBWImage) {
    WritePlainIni();
    {
        TFileLogCore log;
        TLogBitmap topRowWhite{4, 4, std::vector<std::uint32_t>(16, 0)};
        std::fill_n(topRowWhite.Pixels.begin(), 4, 0x00FFFFFFu);
        log.PackBWImage("Image: ", topRowWhite);
        // Nine pixels: the ninth bit is an incomplete byte and dropped; any non-black color is a 1,
        // the top byte does not count.
        log.PackBWImage("3x3:",
                        TLogBitmap{3, 3, {0x000001, 0, 0x0100, 0xFF000000, 0x010000, 0, 0, 0, 0xFFFFFF}});
        // A zero width gives the label alone. Three pixels for a 2x2 image first log an error line
        // with strerror(EINVAL), then the label with no data.
        log.PackBWImage("none:", TLogBitmap{0, 5, {}});
        log.PackBWImage("bad:", TLogBitmap{2, 2, {1, 2, 3}});
    }
    const auto lines = LinesAfterHeader(LogPath("pad.log"));
    // Seven lines: the two creation lines, Image, 3x3, none, the error, and bad.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(PrefixPattern() + "Image: F000"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(PrefixPattern() + "3x3:A8"))) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(PrefixPattern() + "none:"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(PrefixPattern() +
                                                      R"(TFileLogBase\.PackBWImage: GetDIBits failed\. )" +
                                                      std::strerror(EINVAL))))
        << lines[5];
    EXPECT_TRUE(std::regex_match(lines[6], std::regex(PrefixPattern() + "bad:"))) << lines[6];
}

TEST_F(TFileLogTest, PrintLastError) {
    WritePlainIni();
    {
        TFileLogCore log;
        // A separating space is added only when the text does not already end in one. The variant
        // without a code uses the current errno, and the variant without a text logs the message
        // alone.
        log.PrintLastError("Open", ENOENT);
        log.PrintLastError("Open: ", EACCES);
        log.PrintLastError(EINVAL);
        errno = EBADF;
        log.PrintLastError("last");
        // For code 99999, the expected lines are a fallback line giving the code and the text,
        // followed by a line with strerror(EINVAL).
        log.PrintLastError("Odd", 99999);
    }
    const auto lines = LinesAfterHeader(LogPath("pad.log"));
    const std::vector<std::string> texts = {
        std::string("Open ") + std::strerror(ENOENT),
        std::string("Open: ") + std::strerror(EACCES),
        std::strerror(EINVAL),
        std::string("last ") + std::strerror(EBADF),
        "TFileLogCore.PrintLastError: FormatMessage failed. Error code = 99999, message = Odd",
        std::strerror(EINVAL),
    };
    ASSERT_EQ(lines.size(), texts.size() + 2);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(std::regex_replace(lines[i + 2], std::regex(PrefixPattern()), ""), texts[i])
            << lines[i + 2];
}

TEST_F(TFileLogTest, SavingFiles) {
    WritePlainIni();
    TFileLogCore log;
    // UTF-16 text is written as little-endian code units with no byte-order mark: 'A' becomes 41
    // 00, U+00E4 becomes E4 00, and U+20AC becomes AC 20.
    log.SaveStringToFile(FTree.Path("out/u16.bin"), std::u16string(u"A\u00e4\u20ac"));
    EXPECT_EQ(ReadTextFile(FTree.Path("out/u16.bin")), std::string("A\0\xe4\0\xac\x20", 6));
    log.SaveStringToFile(FTree.Path("out/a.txt"), std::string("first, longer"));
    // Saving again truncates the file, so the shorter second text leaves no tail from the first.
    log.SaveStringToFile(FTree.Path("out/a.txt"), std::string("second"));
    EXPECT_EQ(ReadTextFile(FTree.Path("out/a.txt")), "second");
    // With the last argument true, a relative name is placed in the main log file's directory.
    log.SaveStringToFile("temp.txt", std::string("beside the log"), true);
    EXPECT_EQ(ReadTextFile(LogPath("temp.txt")), "beside the log");
    const std::uint8_t bytes[] = {0, 1, 2, 255};
    log.SaveDataToFile(FTree.Path("out/data.bin"), bytes, sizeof bytes);
    EXPECT_EQ(ReadTextFile(FTree.Path("out/data.bin")), std::string("\0\1\2\xff", 4));
    // A file that cannot be created: nothing happens.
    log.SaveDataToFile((FTree.Root() / "nodir/data.bin").string(), bytes, sizeof bytes);
    // Parent directories are not created, so the failed save leaves no trace.
    EXPECT_FALSE(fs::exists(FTree.Root() / "nodir"));

    // Once logging is disabled, string saves are skipped.
    log.SetEnabled(false);
    log.SaveStringToFile(FTree.Path("out/off.txt"), std::string("x"));
    EXPECT_FALSE(fs::exists(FTree.Path("out/off.txt")));
}

// Bitmap saving runs even with no ini. It writes a 24-bit BMP: a 54-byte header plus two rows of 6
// pixel bytes, each padded to 8, for 70 bytes in total.
TEST_F(TFileLogTest, SaveBitmapToFileWritesBmpEvenWhenDisabled) {
    TFileLogCore log;
    ASSERT_FALSE(log.Enabled());
    // 2 x 2, toolkit colors 0x00BBGGRR: red, green / blue, white; rows padded to 8 bytes.
    log.SaveBitmapToFile(FTree.Path("out/pic.bmp"),
                         TLogBitmap{2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}});
    const std::string bmp = ReadTextFile(FTree.Path("out/pic.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 16u);
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bmp[at])) | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 70u);
    // The header is read at these offsets: 2 file size, 10 pixel-data offset, 18 width, 22 height,
    // 28 bits per pixel.
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 2u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(bmp[28], 24);
    // Bottom row first, each pixel B, G, R.
    EXPECT_EQ(bmp.substr(54), std::string("\xff\0\0\xff\xff\xff\0\0"
                                          "\0\0\xff\0\xff\0\0\0",
                                          16));
    // One pixel for a 3x3 image does not match width times height, so no file is written.
    log.SaveBitmapToFile(FTree.Path("out/bad.bmp"), TLogBitmap{3, 3, {1}});
    EXPECT_FALSE(fs::exists(FTree.Path("out/bad.bmp")));
}

TEST_F(TFileLogTest, TargetThatCannotBeOpenedLosesOnlyTheLine) {
    WriteIni("[Common]\nEnabled=1\nFileTimeStamp=0\nFileCurrentUser=0\nFileName=" +
             (FTree.Root() / "missing/pad.log").string() + "\n[Pad]\nFileName=" + LogPath("pad2.log") + "\n");
    TFileLogCore log;
    // The flag is already set once construction meets a [Common] target whose directory is
    // missing.
    EXPECT_TRUE(log.AddLineMsgShown);
    log.AddLine("lost", true);
    log.AddLine("Pad", "kept", true);
    log.AddLine("lost again", true);
    log.AddLine("Pad", "kept again", true);
    EXPECT_TRUE(log.Enabled());
    // The logger does not create missing directories. The failing target loses its own lines while
    // [Pad] lines still arrive, and logging stays enabled.
    EXPECT_FALSE(fs::exists(FTree.Root() / "missing"));
    const auto lines = LinesAfterHeader(LogPath("pad2.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(PrefixPattern() + "kept")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(PrefixPattern() + "kept again")));
}

// ClearOnStartup=1 truncates the target, so the file begins directly with the header's dash line.
// The PadDataFile is deleted, and AddPadDataLine then appends raw text with no prefix and no added
// line end.
TEST_F(TFileLogTest, ClearOnStartupEmptiesTargetsAndDeletesPadDataFile) {
    WriteTextFile(LogPath("pad.log"), "old content\r\n");
    WriteTextFile(LogPath("paddata.bin"), "old pad data");
    WritePlainIni("ClearOnStartup=1\nPadDataFile=" + LogPath("paddata.bin") + "\n");
    {
        TFileLogCore log;
        log.AddPadDataLine("ab");
        log.AddPadDataLine("\xc3\xa4\r\n");
        log.AddPadDataLine("cd");
    }
    const std::string text = ReadTextFile(LogPath("pad.log"));
    EXPECT_EQ(text.find("old content"), std::string::npos);
    EXPECT_EQ(text.substr(0, 78), std::string(76, '-') + "\r\n");
    EXPECT_EQ(ReadTextFile(LogPath("paddata.bin")), "ab\xc3\xa4\r\ncd");
}

TEST_F(TFileLogTest, WithoutClearOnStartupOldLinesStay) {
    WriteTextFile(LogPath("pad.log"), "old content\r\n");
    WritePlainIni("PadDataFile=" + LogPath("paddata.bin") + "\n");
    WriteTextFile(LogPath("paddata.bin"), "kept");
    { TFileLogCore log; }
    const std::string text = ReadTextFile(LogPath("pad.log"));
    // Without clearing, the header is appended after the old content and preceded by an empty
    // line, which gives the doubled CRLF.
    EXPECT_EQ(text.substr(0, 15), "old content\r\n\r\n");
    EXPECT_EQ(ReadTextFile(LogPath("paddata.bin")), "kept");
}

// 4 threads write 200 long lines each. A line mixed from two writes would fail the whole-line
// regex, and the count is 800 plus the two creation lines.
TEST_F(TFileLogTest, ConcurrentLinesNeverInterleave) {
    WritePlainIni();
    constexpr int Threads = 4, LinesPerThread = 200;
    {
        TFileLogCore log;
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < LinesPerThread; ++i)
                    log.AddLine("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                    std::string(100, 'x'),
                                true);
            });
        for (auto &thread : threads)
            thread.join();
    }
    const auto lines = LinesAfterHeader(LogPath("pad.log"));
    ASSERT_EQ(lines.size(), std::size_t{Threads * LinesPerThread + 2});
    const std::regex line(
        R"(\d\d-[A-Za-z]{3}-\d{4} \d\d:\d\d:\d\d\.\d{3} \(\d+, \d+\): thread \d line \d+x{100})");
    for (std::size_t i = 2; i < lines.size(); ++i)
        ASSERT_TRUE(std::regex_match(lines[i], line)) << lines[i];
}

namespace {

// Stands in for the memory counters: every measurement is numbered, and the odd ones take a while, so
// that a measurement taken outside the logger's lock would be overtaken by another thread's line.
class TNumberedMemoryLog final : public TFileLogCore {
public:
    // Odd-numbered measurements sleep 2 ms after taking their number. If AddLine measured before
    // taking its lock, another thread could write its line during that sleep, and the numbers
    // would appear out of order in the file.
    std::int64_t VirtualMemUsage() override {
        const int n = ++FMeasurements;
        if (n % 2 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return n;
    }

private:
    // Atomic because eight threads take measurements at once.
    std::atomic<int> FMeasurements{0};
};

} // namespace

// Each line's memory prefix is the change since the line before it in the file: eight threads log,
// and the numbered measurements appear in the file in the order they were taken.
TEST_F(TFileLogTest, MemoryPrefixFollowsTheOrderOfTheLines) {
    WritePlainIni("LogMemoryUsage=1\n");
    constexpr int Threads = 8, LinesPerThread = 10;
    {
        TNumberedMemoryLog log;
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < LinesPerThread; ++i)
                    log.AddLine("thread " + std::to_string(t), true);
            });
        for (auto &thread : threads)
            thread.join();
    }
    // Numbers below 1024 are shown in B, so the measurement number appears in the prefix
    // unchanged. Header lines contain no "thread" text and are skipped.
    const std::regex numbered(R"(\( +(\d+)  B\) ==> .*thread \d)");
    std::vector<int> order;
    std::smatch match;
    for (const std::string &line : Lines(ReadTextFile(LogPath("pad.log"))))
        if (std::regex_search(line, match, numbered))
            order.push_back(std::stoi(match[1]));
    std::vector<int> expected(Threads * LinesPerThread);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(order, expected);
}

TEST_F(TFileLogTest, LogParamsCountsTheParameters) {
    WritePlainIni();
    {
        TFileLogCore log;
        log.LogParams();
    }
    const auto lines = LinesAfterHeader(LogPath("pad.log"));
    ASSERT_GE(lines.size(), 3u);
    std::smatch match;
    // The count depends on how the test process was started, so it is read from the line, and
    // exactly that many "Param(i) = " lines, numbered from 1, must follow.
    ASSERT_TRUE(std::regex_match(lines[2], match, std::regex(PrefixPattern() + R"(Params count = (\d+))")));
    const std::size_t count = std::stoul(match[1]);
    ASSERT_EQ(lines.size(), 3 + count);
    for (std::size_t i = 1; i <= count; ++i)
        EXPECT_TRUE(std::regex_search(lines[2 + i], std::regex("Param\\(" + std::to_string(i) + "\\) = ")));
}

TEST_F(TFileLogTest, VersionLinesAndInfoBlock) {
    const std::string module = FTree.Path("bin/QXpicLoader");
    // The running test binary is copied in as the module, so a real file exists whose time can be
    // set and read.
    fs::copy_file("/proc/self/exe", module);
    SetModificationTime(module, LocalTime(2024, 3, 2, 4, 5, 6));
    const std::string desktop = FTree.Path("share/applications/com.velisto.QXpicLoader.desktop");
    WriteTextFile(desktop, "[Desktop Entry]\n");
    SetModificationTime(desktop, LocalTime(2025, 12, 31, 23, 59, 58));

    TFileLogCore log(false);
    // One line per file: the name in a left-aligned column, the file's modification time, three
    // spaces, and a version. The module gets QX_PROJECT_VERSION; other files get "unknown".
    EXPECT_EQ(log.LogVersionInfoString("QXpicLoader"),
              "QXpicLoader                              02.03.2024 04:05:06   " +
                  std::string(QX_PROJECT_VERSION) + "\r\n");
    // Relative names resolve against the module's directory. A name longer than the column is
    // followed by a single space, and a missing file or a directory gives an empty string.
    EXPECT_EQ(log.LogVersionInfoString("../share/applications/com.velisto.QXpicLoader.desktop"),
              "../share/applications/com.velisto.QXpicLoader.desktop 31.12.2025 23:59:58   unknown\r\n");
    EXPECT_EQ(log.LogVersionInfoString("padsim"), "");
    EXPECT_EQ(log.LogVersionInfoString("../share"), "");

    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const std::string dashes(76, '-');
    // The info block has a dash line, then the uname system name and release, the version, the
    // module's time, and the install path with a trailing slash. An empty line follows, then the
    // same two version lines and a closing dash line.
    EXPECT_EQ(log.GetCompleteInfoString(),
              dashes + "\r\n" + "System  : " + system.sysname + " " + system.release + "\r\n" +
                  "Version : " + QX_PROJECT_VERSION + "\r\n" + "modified: 02.03.2024 04:05:06\r\n" +
                  "InstallPath: " + (FTree.Root() / "bin/").string() + "\r\n\r\n" +
                  log.LogVersionInfoString("QXpicLoader") +
                  log.LogVersionInfoString("../share/applications/com.velisto.QXpicLoader.desktop") + dashes +
                  "\r\n");
}

// A logger's file that is a link or a FIFO is refused and never written through or waited on; a new
// file is the user's alone.
TEST_F(TFileLogTest, ALinkOrAFifoAsTargetIsRefusedAndANewFileIsPrivate) {
    fs::create_directories(FTree.Path("logs"));
    WriteTextFile(FTree.Path("victim"), "precious");
    // pad.log is a link to victim; the checks below show victim keeps its text through both
    // AddLine and SaveStringToFile.
    fs::create_symlink(FTree.Path("victim"), LogPath("pad.log"));
    // Nothing reads the FIFO, so a blocking open for writing would hang this test.
    ASSERT_EQ(mkfifo(LogPath("fifo.log").c_str(), 0600), 0);
    // With umask 0, own.log's mode is exactly the mode the logger asks for; the old mask is
    // restored afterwards.
    const mode_t old = umask(0);
    WritePlainIni("[Pad]\nFileName=" + LogPath("fifo.log") + "\n[Own]\nFileName=" + LogPath("own.log") +
                  "\n");
    {
        TFileLogCore log;
        log.AddLine("through the link", true);
        log.AddLine("Pad", "into the FIFO", true);
        log.AddLine("Own", "kept", true);
        log.SaveStringToFile(LogPath("pad.log"), std::string("saved through the link"));
    }
    umask(old);
    EXPECT_EQ(ReadTextFile(FTree.Path("victim")), "precious");
    // The new file gets only owner read and write, with no group or other bits, even though umask
    // 0 would allow them.
    EXPECT_EQ(fs::status(LogPath("own.log")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const auto lines = LinesAfterHeader(LogPath("own.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(PrefixPattern() + "kept")));
}
