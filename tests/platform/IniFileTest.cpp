/*
 * Tests the ini reader in four parts: integer parsing, lookup of sections and keys that ignores
 * ASCII case, defaults for missing or bad values, and the guard on what kind of file is read.
 * TIniFile is built either from text or from a path, and ReadString, ReadInteger and ReadBool
 * return the caller's default whenever no usable value is found. IniFileCandidates builds the
 * ordered list of places to look, and ReadFirstIniFile reads the first one that exists and reports
 * its path. SetSystemConfigDirectory changes the system folder for the whole process, so the
 * lookup test sets it back to empty before it ends.
 */
#include "platform/IniFile.h"

#include "TurkishLocale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// $FFFFFFFF is read as 32 bits and gives -1. $1FFFFFFFF needs 33 bits and is rejected, as is
// decimal 2147483648.
TEST(ParseIniInteger, AcceptsDecimalAndBothHexForms) {
    const struct {
        const char *text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"17", 17},
        {"-3", -3},
        {" 42 ", 42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$1F", 31},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"true", std::nullopt},
        {"12abc", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"1.5", std::nullopt},
        {"$1FFFFFFFF", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseIniInteger(c.text), c.value) << "text: '" << c.text << "'";
}

// "[common]" later in the text joins the earlier "[Common]" and keeps the first spelling. Its
// LogLevel is still found, but Enabled=1 from the first block wins over Enabled=0. Lines may end
// in CRLF or LF, ";" starts a comment, and values are trimmed.
TEST(IniFile, ReadsSectionsInFileOrderWithoutRegardToCase) {
    const auto ini = TIniFile::FromText("; comment\r\n[Common]\r\nEnabled=1\r\nFileName = a.log \r\n"
                                        "[Pad]\nfilename=b.log\n[common]\nLogLevel=$10\nEnabled=0\n");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Common", "Pad"}));
    EXPECT_EQ(ini.ReadString("COMMON", "filename", "x"), "a.log");
    EXPECT_EQ(ini.ReadString("pad", "FileName", "x"), "b.log");
    EXPECT_EQ(ini.ReadInteger("Common", "LogLevel", 1), 16);
    EXPECT_TRUE(ini.ReadBool("Common", "Enabled", false)) << "first occurrence of a key wins";
}

TEST(IniFile, MissingOrGarbledValuesGiveTheDefault) {
    // ReadBool does not take "true" here, so whichever default is passed comes back. An empty
    // value and a line without "=" also give the default.
    const auto ini = TIniFile::FromText("[Common]\nEnabled=true\nLogLevel=\nnoequals\n");
    EXPECT_FALSE(ini.ReadBool("Common", "Enabled", false));
    EXPECT_TRUE(ini.ReadBool("Common", "Enabled", true));
    EXPECT_EQ(ini.ReadInteger("Common", "LogLevel", 1), 1);
    EXPECT_EQ(ini.ReadInteger("Other", "LogLevel", 7), 7);
    EXPECT_EQ(ini.ReadString("Common", "Missing", "def"), "def");
}

TEST(IniFile, MissingFileIsEmpty) {
    // A path that cannot be read yields an object with no sections and only defaults, not an
    // error.
    const TIniFile ini("/nonexistent/dir/x.ini");
    EXPECT_FALSE(ini.Exists());
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_EQ(ini.ReadInteger("Common", "LogLevel", 1), 1);
}

TEST(IniFile, NamesCompareByAsciiRulesUnderATurkishLocale) {
    // TTurkishLocale is expected to make a Turkish locale active, as Active reports. The next
    // assertion confirms that tolower maps 'I' to something other than 'i', so a lookup built on
    // tolower would miss "FILENAME" against "FileName".
    const TTurkishLocale turkish;
    ASSERT_TRUE(turkish.Active()) << "localedef cannot build " << TTurkishLocale::Name();
    ASSERT_NE(std::tolower('I'), 'i') << "the locale folds I to a dotless i";
    const TIniFile ini = TIniFile::FromText("[COMMON]\nFILENAME=x.log\nenabled=1\n");
    EXPECT_TRUE(ini.HasSection("Common"));
    EXPECT_EQ(ini.ReadString("common", "FileName", "def"), "x.log");
    EXPECT_EQ(ini.ReadInteger("Common", "ENABLED", 0), 1);
}

// Only a regular file of at most 1 MiB is read; anything else gives the defaults and one line on
// standard error (a FIFO nobody writes to does not block, /dev/zero does not fill memory).
TEST(IniFile, OnlyARegularFileOfAtMost1MiBIsRead) {
    // The directory name includes the process id so separate runs do not share files.
    const fs::path dir = fs::path(::testing::TempDir()) / ("qx-ini-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.ini");
    const std::string header = "[Common]\nLogLevel=3\n";
    // fits.ini is exactly IniFileMaxBytes long and big.ini one byte longer. The filler is one long
    // comment line of ";" after the header.
    std::ofstream(dir / "fits.ini") << header << std::string(IniFileMaxBytes - header.size(), ';');
    std::ofstream(dir / "big.ini") << header << std::string(IniFileMaxBytes - header.size() + 1, ';');
    // Neither the FIFO nor the link to /dev/zero is a regular file. Reading the FIFO would wait
    // for a writer, and reading /dev/zero would never end.
    ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.ini");

    {
        ::testing::internal::CaptureStderr();
        const TIniFile ini((dir / "fits.ini").string());
        // An accepted file writes nothing to standard error.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(ini.ReadInteger("Common", "LogLevel", 1), 3) << "exactly 1 MiB is read";
    }
    for (const char *name : {"big.ini", "fifo.ini", "zero.ini", "folder.ini"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        ::testing::internal::CaptureStderr();
        const TIniFile ini(path);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ini.Exists());
        EXPECT_EQ(ini.ReadInteger("Common", "LogLevel", 1), 1);
        // The message names the rejected path and ends in a newline; find allows other output
        // around it.
        EXPECT_NE(
            err.find(path + " is not a regular file of at most 1 MiB; it is not read, the defaults apply\n"),
            std::string::npos)
            << err;
    }
    fs::remove_all(dir);
}

namespace {

// Sets or (nullptr) removes an environment variable for the life of the object.
class TEnvVar {
public:
    // The old value is saved before it is changed, so the destructor can restore it, or unset the
    // variable if it had none. FName keeps the caller's pointer, so the name must outlive the
    // object, as string literals do.
    TEnvVar(const char *Name, const char *Value) : FName(Name) {
        if (const char *old = std::getenv(Name))
            FOld = old;
        if (Value != nullptr)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~TEnvVar() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    // Copying is deleted because each copy would restore the variable again on destruction.
    TEnvVar(const TEnvVar &) = delete;
    TEnvVar &operator=(const TEnvVar &) = delete;

private:
    const char *FName;
    std::optional<std::string> FOld;
};

} // namespace

// Without an ini beside the executable the user's configuration folder is read, then the system's;
// the first file that exists wins and the others are not read.
TEST(IniFileLookup, BesideTheExecutableThenTheUsersThenTheSystemsFolder) {
    const fs::path dir = fs::temp_directory_path() / ("qx_ini_lookup_" + std::to_string(getpid()));
    fs::remove_all(dir);
    for (const char *sub : {"bin", "home/.config/QXpicLoader", "xdg/QXpicLoader", "etc/QXpicLoader"})
        fs::create_directories(dir / sub);
    // Points the system folder into the test tree so no real file under /etc is read.
    SetSystemConfigDirectory((dir / "etc").string());
    const std::string beside = (dir / "bin/QXpicLoader.ini").string();
    const std::string home = (dir / "home").string(), xdg = (dir / "xdg").string();
    const std::string homeIni = home + "/.config/QXpicLoader/QXpicLoader.ini";
    const std::string xdgIni = xdg + "/QXpicLoader/QXpicLoader.ini";
    const std::string etcIni = (dir / "etc/QXpicLoader/QXpicLoader.ini").string();

    const struct {
        const char *Case;
        // Null means XDG_CONFIG_HOME is unset for that case.
        const char *Xdg; // XDG_CONFIG_HOME
        std::vector<std::string> Present;
        std::string Used;
    } cases[] = {
        {"beside wins", xdg.c_str(), {beside, xdgIni, etcIni}, beside},
        {"the user's folder next", xdg.c_str(), {xdgIni, etcIni}, xdgIni},
        {"the system's folder last", xdg.c_str(), {etcIni}, etcIni},
        {"~/.config without XDG_CONFIG_HOME", nullptr, {homeIni, etcIni}, homeIni},
        {"a relative XDG_CONFIG_HOME counts as unset", "xdg", {homeIni}, homeIni},
        {"none: the empty ini named beside", xdg.c_str(), {}, beside},
    };
    // HOME points into the test tree, so ~/.config resolves there when XDG_CONFIG_HOME is unset or
    // relative.
    const TEnvVar homeVar("HOME", home.c_str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        // Set for each case; the destructor restores the previous value at the end of each
        // iteration.
        const TEnvVar xdgVar("XDG_CONFIG_HOME", c.Xdg);
        // All four candidates are removed first, so only the case's own files exist.
        for (const std::string &file : {beside, homeIni, xdgIni, etcIni})
            fs::remove(file);
        for (const std::string &file : c.Present)
            std::ofstream(file) << "[Common]\nFrom=" << file << "\n";
        std::string used;
        // When no file exists, used still names the file beside the executable and the ini is
        // empty.
        const TIniFile ini = ReadFirstIniFile(IniFileCandidates(beside), used);
        EXPECT_EQ(used, c.Used);
        EXPECT_EQ(ini.Exists(), !c.Present.empty());
        EXPECT_EQ(ini.ReadString("Common", "From", "none"), c.Present.empty() ? "none" : c.Used);
    }
    // The candidate names follow the name of the file beside the executable: QXpicLoader_log.ini
    // leads to the same name in the system folder.
    EXPECT_EQ(IniFileCandidates((dir / "bin/QXpicLoader_log.ini").string()).back(),
              (dir / "etc/QXpicLoader/QXpicLoader_log.ini").string());
    // An empty setting brings back the default system folder under /etc.
    SetSystemConfigDirectory("");
    EXPECT_EQ(IniFileCandidates(beside).back(), "/etc/QXpicLoader/QXpicLoader.ini");
    fs::remove_all(dir);
}
