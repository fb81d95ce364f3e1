// What every part of the pad communication shares: pad types and records, the result-code tables,
// the shared pad state with the two 65-byte report buffers, the endpoint list, the pad directory,
// and small helpers (report accessors, environment queries, the message-pumping delay, the abort test).
#pragma once

#include "pad/PadFrames.h"
#include "platform/Process.h"
#include "platform/TextUnits.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class THidDevice;

using TBytes = std::vector<std::uint8_t>;
using TIntArray = std::vector<std::int32_t>;
using TStrArray = std::vector<std::string>;

struct THidError {
    std::int32_t ErrorCode;
    std::string_view ErrorMsg;
};

struct TFirmwareInfo {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::int32_t revision = 0;
    std::string manufacture;
};

enum TPadType : std::uint8_t {
    ptUnknown,
    ptBootLoader,
    ptTamber1x,
    ptTamber3x,
    ptLirraPad,
    ptDovanPad,
    ptWennaPad,
    ptZeltoPad,
    ptOrbiPad,
    ptHeskPad
};
constexpr int PadTypeCount = ptHeskPad + 1;

// A set of pad types: bit n stands for the type with ordinal n.
using TPadTypeSet = std::uint16_t;
constexpr TPadTypeSet PadTypeBit(TPadType t) {
    return static_cast<TPadTypeSet>(1u << t);
}
constexpr bool PadTypeIn(TPadType t, TPadTypeSet set) {
    return (set & PadTypeBit(t)) != 0;
}

enum TPadSearch : std::uint8_t { psDefault, psSerialNo, psPadTypes };

// One file of the pad's file system, or one picture slot. The three texts are short texts (at most
// 255 characters, see ShortText).
struct TFileDescriptor {
    std::int32_t Ident = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Size = 0;
    bool Enabled = false;
    bool Transparent = false;
    std::string location;
    std::string FName;
    std::string Description;
};

extern const std::array<const char *, PadTypeCount> PadTypeNames;
extern const std::array<const char *, 6> FileFilters;
extern const std::array<THidError, 13> RetvalFuTable;
extern const std::array<THidError, 43> RetvalTable;

struct TSharedPadState {
    std::uint8_t Status = 0;
    // The type of endpoint 0, kept current by whoever changes HidEndPoints (the product table that
    // tells it lies above the pad code).
    TPadType PadType = ptUnknown;
    std::string LastErrorText;
    std::string UnlockCode;
    std::int32_t ExpectedEndpoints = 1;
};

using TReport = std::array<std::uint8_t, FrameReportSize>;

extern TSharedPadState SharedPadState;
extern TReport CommandReport;
extern TReport AnswerReport;
extern std::vector<TFileDescriptor> PadDirectory;
// The attached pad's endpoints; does not own the devices. Empty optional: the list does not exist
// (before start-up and after shut-down).
extern std::optional<std::vector<THidDevice *>> HidEndPoints;
extern std::string ExcludedInterfaceName;

// Unit start-up and shut-down, called by the program's unit owner.
void InitHidGlobals();
void FinalizeHidGlobals();

// Report-buffer accessors; positions outside the buffers read as 0 and are not written.
int GetAnswerByte(int Pos);
int GetAnswerWord(int Pos);
std::int32_t GetAnswerDWord(int Pos);
std::string GetAnswerString(int Pos, int MaxLen);
void SetCommandByte(int Pos, std::uint8_t Value);
void SetCommandWord(int Pos, std::uint16_t Value);
void SetCommandString(int Pos, const std::string &Text);

std::string TextBefore(const std::string &Text, const std::string &Marker);

// Raised by HexToInt for a text that is not a hexadecimal number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::int32_t HexToInt(const std::string &Text);
void HexListToIntArray(const std::string &Text, TIntArray &Values);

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

void DelayWithMessages(std::uint64_t Milliseconds);
std::string ResolvePath(const std::string &BaseDir, const std::string &Path);
std::string ResolveExePath(const std::string &Path);
std::string FileVersionText(const std::string &FileName);
bool PadAbortRequested();
// The program's command-line arguments without the program name, as the program entry received
// them; empty in the interactive run. Windows and frames read them instead of the process's argv.
void SetProgramArguments(std::vector<std::string> Arguments);
const std::vector<std::string> &ProgramArguments();
void TerminateApplication();
