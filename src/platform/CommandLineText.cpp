/*
 * Cuts, trims and compares command-line text byte by byte with ASCII rules, hands integer parsing
 * to ParseIniInteger, and keeps the program's arguments in a function-local static vector.
 */
#include "platform/CommandLineText.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <utility>

std::string TextBefore(const std::string &Text, const std::string &Marker) {
    // Finding an empty string would return 0 and cut everything, so an empty Marker is mapped to
    // npos.
    const auto at = Marker.empty() ? std::string::npos : Text.find(Marker);
    return at == std::string::npos ? Text : Text.substr(0, at);
}

std::string TrimBlanks(std::string_view Text) {
    // The cast to unsigned char keeps bytes of 128 and above, such as UTF-8 parts, from counting
    // as blanks.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(Text.begin(), Text.end(), isBlank);
    const auto last = std::find_if_not(Text.rbegin(), Text.rend(), isBlank).base();
    // When every byte is blank, first reaches the end and last the beginning, so this test covers
    // both all-blank and empty text.
    return first < last ? std::string(first, last) : std::string();
}

bool SameTextAscii(std::string_view A, std::string_view B) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

bool SplitKeyValue(const std::string &Arg, std::string &Key, std::string &Value) {
    Key.clear();
    Value.clear();
    // Example: " x = 1 ! y" is cut to " x = 1 ", giving key "x" and value "1"; "-v # note" gives
    // key "-v".
    const std::string text = TextBefore(TextBefore(Arg, "#"), "!");
    if (!text.empty() && text.front() == '-') {
        Key = TrimBlanks(text);
    } else if (const auto at = text.find('='); at != std::string::npos) {
        // "=5" leaves Value "5" but an empty key, so the call returns false.
        Key = TrimBlanks(std::string_view(text).substr(0, at));
        Value = TrimBlanks(std::string_view(text).substr(at + 1));
    }
    return !Key.empty();
}

std::optional<std::int32_t> TextToInteger(std::string_view Text) {
    return ParseIniInteger(TrimBlanks(Text));
}

std::optional<bool> TextToBoolean(std::string_view Text) {
    const std::string word = TrimBlanks(Text);
    if (SameTextAscii(word, "true"))
        return true;
    if (SameTextAscii(word, "false"))
        return false;
    if (const auto number = TextToInteger(word))
        return *number != 0;
    return std::nullopt;
}

namespace {
std::vector<std::string> &StoredProgramArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

void SetProgramArguments(std::vector<std::string> Arguments) {
    StoredProgramArguments() = std::move(Arguments);
}

const std::vector<std::string> &ProgramArguments() {
    return StoredProgramArguments();
}
