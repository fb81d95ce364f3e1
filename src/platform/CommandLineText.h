// The program's command line: the arguments as the program entry stored them, and the readers of
// their text (the key=value split, integer and Boolean option values, and the cutting, trimming and
// ASCII comparison they rest on).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text up to the first Marker, or all of it when Marker does not occur (an empty Marker occurs
// nowhere).
std::string TextBefore(const std::string &Text, const std::string &Marker);
// The text without leading and trailing blanks and control characters (every byte up to ' ').
std::string TrimBlanks(std::string_view Text);
// Equal apart from letter case, by ASCII rules whatever the locale (other bytes compare as they are).
bool SameTextAscii(std::string_view A, std::string_view B);
// One command-line argument as key and value: everything from the first "#" on is cut, then
// everything from the first "!" on. Text that then begins with "-" (before any trimming) is a dash
// option: the trimmed text is the key, the value empty. Otherwise text with "=" splits at the first
// "=" into key and value, both trimmed (the value may hold more "="). Anything else leaves both
// empty. True when the key is not empty.
bool SplitKeyValue(const std::string &Arg, std::string &Key, std::string &Value);
// A command-line integer: optional sign, then decimal digits, or hexadecimal digits after "0x", "0X"
// or "$" (the platform's text-to-number forms; hexadecimal names a 32-bit pattern, "$FFFFFFFF" is
// -1); decimal must fit the 32-bit signed range. Surrounding blanks are ignored; anything else
// (empty, "abc", "12abc", "2147483648", "1.5") gives nullopt.
std::optional<std::int32_t> TextToInteger(std::string_view Text);
// A command-line Boolean: a number as TextToInteger reads it (0 false, any other true) or the word
// "true" or "false" in any letter case (ASCII). Anything else ("yes", "on", "1.5", empty) gives
// nullopt.
std::optional<bool> TextToBoolean(std::string_view Text);

// The program's command-line arguments without the program name, as the program entry received
// them; empty in the interactive run. Windows and frames read them instead of the process's argv.
void SetProgramArguments(std::vector<std::string> Arguments);
const std::vector<std::string> &ProgramArguments();
