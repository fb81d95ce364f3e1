/*
 * Checks the text helpers that count and cut text in UTF-16 code units, convert between UTF-8,
 * UTF-16 and Latin-1, and make text fit for printing on a terminal.
 */
#include "platform/TextUnits.h"

#include <gtest/gtest.h>

TEST(TextUnits, CutCountsUtf16CodeUnits) {
    EXPECT_EQ(CutToCodeUnits("abc", 2), "ab");
    // The limit counts code units, not bytes: two two-byte characters keep four bytes.
    EXPECT_EQ(CutToCodeUnits("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6")
        << "two characters, four bytes";
    // U+1F600 is two code units: cutting between them drops the half.
    EXPECT_EQ(CutToCodeUnits("a\xF0\x9F\x98\x80", 2), "a");
    // With a limit of three, the one-byte letter and both units of the four-byte sequence fit, so
    // nothing is cut.
    EXPECT_EQ(CutToCodeUnits("a\xF0\x9F\x98\x80", 3), "a\xF0\x9F\x98\x80");
    // ShortText cuts at 255 code units; with one-byte letters that is 255 bytes of the 300.
    EXPECT_EQ(ShortText(std::string(300, 'z')).size(), 255u);
}

TEST(TextUnits, LowBytesAndLatin1) {
    // Each UTF-16 code unit keeps only its low byte, so a unit above 0xFF loses its high byte
    // instead of being replaced.
    EXPECT_EQ(LowBytesOfCodeUnits("A\xC3\x84\xC5\x81"), std::string("A\xC4\x41"));
    EXPECT_EQ(Latin1ToUtf8("A\xC4"), "A\xC3\x84");
    // A round trip through UTF-16 must give back the same bytes, including a character that needs
    // a surrogate pair.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("x\xE2\x82\xAC\xF0\x9F\x98\x80")), "x\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("\xFF"), std::u16string(1, u'\uFFFD')) << "invalid bytes become U+FFFD";
    // Each byte of a truncated sequence becomes its own replacement character, so two bytes give
    // two.
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), std::u16string(2, u'\uFFFD')) << "a cut sequence";
}

// Valid UTF-8, multibyte letters included, is shown unchanged. C0 controls, DEL, NUL, encoded C1
// controls and every byte of an invalid, overlong, surrogate, out-of-range or truncated sequence
// are each shown as a lowercase \xHH escape.
TEST(TextUnits, TerminalTextShowsControlsAndBrokenUtf8AsHexAndKeepsValidNames) {
    const struct {
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"PromoScreen1.img", "PromoScreen1.img"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80.img",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80.img"},
        {"\r\x1b[2K../../x", "\\x0d\\x1b[2K../../x"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"a\tb\nc\x7f", "a\\x09b\\x0ac\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"}, // C1 CSI, encoded
        {"\x9b"
         "31m",
         "\\x9b31m"},                                 // a lone continuation byte
        {"\xc3(", "\\xc3("},                          // a sequence cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                   // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
        {"end\xe2\x82", "end\\xe2\\x82"},             // cut at the end
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"", ""},
    };
    // The shown text is also streamed into the failure message, so a mismatch names the case.
    for (const auto &c : cases)
        EXPECT_EQ(TerminalText(c.Text), c.Shown) << c.Shown;
}
