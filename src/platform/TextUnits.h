// Conversions between our UTF-8 strings and the UTF-16 code units that the pad protocol and the short
// texts count: cutting to a number of code units, and keeping the low 8 bits of each code unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text as UTF-16 code units. Invalid UTF-8 bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The first `count` UTF-16 code units of the text, as UTF-8. A surrogate pair cut in half is dropped.
std::string CutToCodeUnits(std::string_view text, std::size_t count);

// Short texts hold at most 255 characters.
inline std::string ShortText(std::string_view text) {
    return CutToCodeUnits(text, 255);
}

// One byte per UTF-16 code unit: its low 8 bits (what the pad receives of a name or code).
std::string LowBytesOfCodeUnits(std::string_view text);

// Each byte as the character with that code (bytes 128 to 255 become U+0080 to U+00FF), as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// The text as a terminal or a window may show it: control bytes (C0, DEL, and the C1 controls
// U+0080 to U+009F, each of their bytes) and bytes that are not valid UTF-8 become "\xNN"; valid
// UTF-8 stays as it is. A name from the pad or a file can then neither move the cursor nor set the
// terminal's title.
std::string TerminalText(std::string_view text);

// Appends the pieces of Text between the separators to Parts; an empty text is one empty piece, a
// separator at the end adds no empty piece.
void SplitByChar(std::string Text, char Sep, std::vector<std::string> &Parts);
