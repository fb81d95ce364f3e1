/*
 * Converts text between UTF-8, UTF-16 and Latin-1, cuts text to a count of UTF-16 code units,
 * splits it at a separator and escapes it for a terminal. Two private UTF-8 decoders serve
 * different callers: NextCodePoint turns a malformed byte into U+FFFD and moves on by one byte,
 * and it feeds the UTF-16 conversions; Utf8Sequence only reports failure, so TerminalText can show
 * the raw byte instead. CutToCodeUnits and LowBytesOfCodeUnits go through Utf8ToUtf16, so their
 * results are measured in UTF-16 units.
 */
#include "platform/TextUnits.h"

#include <cstdio>

namespace {

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input yields U+FFFD for one byte.
char32_t NextCodePoint(std::string_view text, std::size_t &i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last continuation byte lies at i + extra and must be inside the text: a lone "\xC3" at
    // the end gives U+FFFD.
    if (i + extra >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        // Only the lead byte is consumed on failure, so "\xC3A" gives U+FFFD and then 'A'.
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // The minimum catches overlong forms: "\xC0\x80" decodes to 0, below 0x80, and gives U+FFFD;
    // surrogate values and anything past U+10FFFF are refused too.
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

void AppendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // A UTF-16 string never has more units than the UTF-8 input has bytes, since each unit takes
    // at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        if (cp >= 0x10000) {
            // Surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose top bits 0x3D give 0xD83D and
            // whose low ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate followed by a low one is joined: 0xD83D, 0xDE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string CutToCodeUnits(std::string_view text, std::size_t count) {
    std::u16string units = Utf8ToUtf16(text);
    if (units.size() <= count)
        return std::string(text);
    units.resize(count);
    // A pair must not be split: "ab" followed by U+1F600 is four units, and a count of 3 leaves a,
    // b and 0xD83D, so the lone high half is dropped and "ab" remains.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF)
        units.pop_back();
    return Utf16ToUtf8(units);
}

std::string LowBytesOfCodeUnits(std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    // One byte per UTF-16 unit, keeping only the low eight bits: U+00E9 gives 0xE9, U+20AC gives
    // 0xAC, and a character outside the BMP gives two bytes.
    std::string out(units.size(), '\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        out[i] = static_cast<char>(units[i] & 0xFF);
    return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

void SplitByChar(std::string Text, char Sep, std::vector<std::string> &Parts) {
    // The do-while runs at least once, so an empty Text yields one empty part; a trailing
    // separator yields none: "a,b," gives "a" and "b", while ",a" gives "" and "a". Parts is
    // appended to, not cleared.
    do {
        const auto at = Text.find(Sep);
        if (at == std::string::npos) {
            Parts.push_back(Text);
            Text.clear();
        } else {
            Parts.push_back(Text.substr(0, at));
            Text.erase(0, at + 1);
        }
    } while (!Text.empty());
}

namespace {

// The length of the valid UTF-8 sequence at the start of Text (0 when it is none) and its code point.
std::size_t Utf8Sequence(std::string_view Text, char32_t &Code) {
    const auto byte = [&Text](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
    const unsigned char lead = byte(0);
    // The lead ranges leave out C0 and C1, whose two-byte forms are always overlong, and F5 to FF,
    // which would go past U+10FFFF; continuation bytes 80 to BF as leads give 0.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || length > Text.size())
        return 0;
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    Code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        Code = Code << 6 | (byte(i) & 0x3F);
    }
    // No overlong form, no surrogate, nothing past U+10FFFF.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (Code < least[length] || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

std::string TerminalText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&shown](std::string_view bytes) {
        for (const char c : bytes) {
            char hex[5];
            // Each byte becomes four characters, for example ESC (0x1B) becomes "\x1b"; hex holds
            // those four and the terminating zero.
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            shown += hex;
        }
    };
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text, code);
        // Only the first byte of an invalid sequence is escaped and decoding resumes at the next
        // byte, so one bad byte does not swallow a valid character after it.
        if (length == 0) {
            escape(text.substr(0, 1));
            text.remove_prefix(1);
            continue;
        }
        // C0 controls, DEL and C1 controls are escaped byte by byte, so U+0085 (C2 85) shows as
        // "\xc2\x85"; every other character keeps its original bytes.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            escape(text.substr(0, length));
        else
            shown += text.substr(0, length);
        text.remove_prefix(length);
    }
    return shown;
}
