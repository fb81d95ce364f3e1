// The command-line text helpers: the cut at a marker, the argument splitter with its cuts and
// trimming, the integer and Boolean conversions of option values, and the ASCII key comparison.
#include "platform/CommandLineText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

// Each row is text, marker and the expected result. The result is everything before the first
// occurrence of the marker, or the whole text when the marker is absent or empty.
TEST(CommandLineText, TextBeforeCutsAtTheFirstMarker) {
    const struct {
        const char *text, *marker, *before;
    } cuts[] = {
        {"a=b#comment", "#", "a=b"},
        {"a=b", "#", "a=b"},
        {"abc", "B", "abc"}, // case-sensitive
        {"a!b#c", "#", "a!b"},
        {"#all", "#", ""},
        {"abc", "", "abc"}, // an empty marker occurs nowhere
        {"", "", ""},
    };
    for (const auto &c : cuts)
        EXPECT_EQ(TextBefore(c.text, c.marker), c.before) << "'" << c.text << "' before '" << c.marker << "'";
}

// The splitter returns whether a key was found. "#" and then "!" cut the text first, the split is
// at the first "=", and both sides are trimmed; an empty key fails. An argument whose first byte
// is "-" becomes the whole key with an empty value. The "\x01" "50" literal is split so the escape
// does not take the digits with it.
TEST(SplitKeyValue, CutsTrimsAndSplitsOneArgument) {
    const struct {
        std::string Arg;
        bool Result;
        std::string Key;
        std::string Value;
    } cases[] = {
        {"PromoScreen1=a.png", true, "PromoScreen1", "a.png"},
        {"  PromoScreen1 =  my pic.png  ", true, "PromoScreen1", "my pic.png"},
        {"\tvBrightness\r=\x01"
         "50\n",
         true, "vBrightness", "50"},
        {"a=b=c", true, "a", "b=c"},
        {"key=", true, "key", ""},
        {"=x", false, "", "x"},
        {"  =x", false, "", "x"},
        {"novalue", false, "", ""},
        {"", false, "", ""},
        {"   ", false, "", ""},
        // Dash options: the test is on the first character before trimming.
        {"-replace", true, "-replace", ""},
        {"-UPDATE \t", true, "-UPDATE", ""},
        {" -replace", false, "", ""},
        {"-replace=1", true, "-replace=1", ""},
        {"- ", true, "-", ""},
        // "#" cuts first, then "!".
        {"PromoScreen1=pic#1.png", true, "PromoScreen1", "pic"},
        {"PromoScreen1=pic!1.png", true, "PromoScreen1", "pic"},
        {"key=val!x#y", true, "key", "val"},
        {"a!b=c#d", false, "", ""},
        {"a#b!c=d", false, "", ""},
        {"#-update", false, "", ""},
        {"!PromoScreen1=a.png", false, "", ""},
        {"-update#=x", true, "-update", ""},
        // Bytes of other characters are kept as they are.
        {"PromoScreen2=Bild \xc3\xa4.png", true, "PromoScreen2", "Bild \xc3\xa4.png"},
        {"\xc3\xa4=\xc2\xa0", true, "\xc3\xa4", "\xc2\xa0"},
    };
    for (const auto &c : cases) {
        // Both outputs start with stale text, so each row also checks that both are always
        // overwritten, even on false. For example, "=x" leaves the key "" and the value "x".
        std::string key = "stale key";
        std::string value = "stale value";
        EXPECT_EQ(SplitKeyValue(c.Arg, key, value), c.Result) << c.Arg;
        EXPECT_EQ(key, c.Key) << c.Arg;
        EXPECT_EQ(value, c.Value) << c.Arg;
    }
}

TEST(CommandLineValues, IntegersTakeDecimalOrPrefixedHexadecimalInThe32BitRange) {
    // INT32_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an int
    // before negation. Hex is read as 32 bits, so 0xFFFFFFFF gives -1 while decimal 2147483648 is
    // out of range. The last row, a non-ASCII byte sequence, is rejected.
    const std::pair<const char *, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"100", 100},
        {"101", 101},
        {"-1", -1},
        {"+7", 7},
        {" 42\t", 42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0x32", 50},
        {"0X32", 50},
        {"$32", 50},
        {"-0x10", -16},
        {"0xFFFFFFFF", -1},
        {"abc", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0x100000000", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"x32", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"5 0", std::nullopt},
        {"--5", std::nullopt},
        {"- 5", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"\xd9\xa3", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TextToInteger(text), expected) << "'" << text << "'";
}

// Any text TextToInteger accepts counts, with nonzero meaning true. Otherwise only "true" and
// "false" in any case, trimmed, are taken; every other word, and any number out of range, gives
// nullopt.
TEST(CommandLineValues, BooleansAreNumbersOrTrueAndFalseInAnyCase) {
    const std::pair<const char *, std::optional<bool>> cases[] = {
        {"0", false},
        {"1", true},
        {"-1", true},
        {"42", true},
        {"0x0", false},
        {"$10", true},
        {"TRUE", true},
        {"true", true},
        {"tRuE", true},
        {" True ", true},
        {"FALSE", false},
        {"False", false},
        {"yes", std::nullopt},
        {"no", std::nullopt},
        {"on", std::nullopt},
        {"1.5", std::nullopt},
        {"truex", std::nullopt},
        {"t", std::nullopt},
        {"", std::nullopt},
        {"2147483648", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TextToBoolean(text), expected) << "'" << text << "'";
}

TEST(CommandLineValues, KeysCompareByAsciiCaseWhateverTheLocale) {
    // The comparison must not depend on the locale; a Turkish one is tried where installed.
    const char *before = std::setlocale(LC_ALL, nullptr);
    // setlocale may return null, and its returned string may be overwritten by the next call, so a
    // copy is kept to restore later.
    const std::string saved = before != nullptr ? before : "C";
    for (const char *locale : {"C", "tr_TR.UTF-8", "tr_TR.ISO-8859-9"}) {
        // Locales that are not installed are skipped, so only "C" is sure to run.
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        SCOPED_TRACE(locale);
        EXPECT_TRUE(SameTextAscii("VBRIGHTNESS", "vBrightness"));
        EXPECT_TRUE(SameTextAscii("promoscreen1", "PromoScreen1"));
        EXPECT_TRUE(SameTextAscii("-UPDATE", "-update"));
        EXPECT_TRUE(SameTextAscii("", ""));
        EXPECT_FALSE(SameTextAscii("PromoScreen1", "PromoScreen2"));
        EXPECT_FALSE(SameTextAscii("PromoScreen", "PromoScreen1"));
        // Only ASCII letters fold: dotless and dotted i, and other non-ASCII letters, do not.
        EXPECT_FALSE(SameTextAscii("\xc4\xb1", "I"));
        EXPECT_FALSE(SameTextAscii("\xc4\xb0", "i"));
        EXPECT_FALSE(SameTextAscii("\xc3\xa4", "\xc3\x84"));
        EXPECT_FALSE(SameTextAscii("\xfd", "I"));
        // "@" and "`", like "[" and "{", differ by the same bit as an upper-case and a lower-case
        // letter. A fold that flipped that bit for every byte, not just letters, would fail here.
        EXPECT_FALSE(SameTextAscii("@", "`"));
        EXPECT_FALSE(SameTextAscii("[", "{"));
    }
    // Restores the starting locale so later tests in the same process are not run under a Turkish
    // one.
    std::setlocale(LC_ALL, saved.c_str());
}

// The space and the control bytes shown are cut from both ends. DEL (0x7f) is kept, as is
// everything between the first and last kept byte, including the UTF-8 no-break space bytes.
TEST(CommandLineValues, TrimmingDropsBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(TrimBlanks(" \t\r\n\x01\x1f a b \x7f\x1f "), "a b \x7f");
    EXPECT_EQ(TrimBlanks("\x01\x02"), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks("\xc2\xa0x\xc2\xa0"), "\xc2\xa0x\xc2\xa0");
}
