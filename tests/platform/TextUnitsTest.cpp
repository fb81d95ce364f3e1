#include "platform/TextUnits.h"

#include <gtest/gtest.h>

TEST(TextUnits, CutCountsUtf16CodeUnits) {
    EXPECT_EQ(CutToCodeUnits("abc", 2), "ab");
    EXPECT_EQ(CutToCodeUnits("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6") << "two characters, four bytes";
    // U+1F600 is two code units: cutting between them drops the half.
    EXPECT_EQ(CutToCodeUnits("a\xF0\x9F\x98\x80", 2), "a");
    EXPECT_EQ(CutToCodeUnits("a\xF0\x9F\x98\x80", 3), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(ShortText(std::string(300, 'z')).size(), 255u);
}

TEST(TextUnits, LowBytesAndLatin1) {
    EXPECT_EQ(LowBytesOfCodeUnits("A\xC3\x84\xC5\x81"), std::string("A\xC4\x41"));
    EXPECT_EQ(Latin1ToUtf8("A\xC4"), "A\xC3\x84");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("x\xE2\x82\xAC\xF0\x9F\x98\x80")), "x\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("\xFF"), std::u16string(1, u'\uFFFD')) << "invalid bytes become U+FFFD";
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), std::u16string(2, u'\uFFFD')) << "a cut sequence";
}
