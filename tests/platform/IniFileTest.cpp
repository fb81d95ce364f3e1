#include "platform/IniFile.h"

#include <gtest/gtest.h>

TEST(ParseIniInteger, AcceptsDecimalAndBothHexForms) {
    const struct {
        const char *text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},           {"17", 17},        {"-3", -3},          {" 42 ", 42},
        {"0x1F", 31},       {"0X1f", 31},      {"$1F", 31},         {"$FFFFFFFF", -1},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
        {"", std::nullopt}, {"true", std::nullopt}, {"12abc", std::nullopt}, {"0x", std::nullopt},
        {"$", std::nullopt}, {"1.5", std::nullopt}, {"$1FFFFFFFF", std::nullopt},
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
