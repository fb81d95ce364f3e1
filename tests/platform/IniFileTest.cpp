#include "platform/IniFile.h"

#include "TurkishLocale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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
    const auto ini = TIniFile::FromText("[Common]\nEnabled=true\nLogLevel=\nnoequals\n");
    EXPECT_FALSE(ini.ReadBool("Common", "Enabled", false));
    EXPECT_TRUE(ini.ReadBool("Common", "Enabled", true));
    EXPECT_EQ(ini.ReadInteger("Common", "LogLevel", 1), 1);
    EXPECT_EQ(ini.ReadInteger("Other", "LogLevel", 7), 7);
    EXPECT_EQ(ini.ReadString("Common", "Missing", "def"), "def");
}

TEST(IniFile, MissingFileIsEmpty) {
    const TIniFile ini("/nonexistent/dir/x.ini");
    EXPECT_FALSE(ini.Exists());
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_EQ(ini.ReadInteger("Common", "LogLevel", 1), 1);
}

TEST(IniFile, NamesCompareByAsciiRulesUnderATurkishLocale) {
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
    const fs::path dir = fs::path(::testing::TempDir()) / ("qx-ini-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.ini");
    const std::string header = "[Common]\nLogLevel=3\n";
    std::ofstream(dir / "fits.ini") << header << std::string(IniFileMaxBytes - header.size(), ';');
    std::ofstream(dir / "big.ini") << header << std::string(IniFileMaxBytes - header.size() + 1, ';');
    ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.ini");

    {
        ::testing::internal::CaptureStderr();
        const TIniFile ini((dir / "fits.ini").string());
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
        EXPECT_NE(
            err.find(path + " is not a regular file of at most 1 MiB; it is not read, the defaults apply\n"),
            std::string::npos)
            << err;
    }
    fs::remove_all(dir);
}
