// What every part of the pad communication shares: pad types and records, the result-code tables,
// the shared pad state with the two 65-byte report buffers, the endpoint list, the pad directory,
// and small helpers (report accessors, environment queries, the message-pumping delay, the abort test).
// The command-line text and program paths of the platform come along with it.
#pragma once

#include "pad/PadFrames.h"
#include "platform/CommandLineText.h"
#include "platform/Process.h"
#include "platform/ProgramPaths.h"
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

// The run's status, kept in SharedPadState.Status (one byte): the process's exit code.
enum TRunStatus : std::uint8_t {
    rsSuccess = 0,     // everything asked was done
    rsNoPad = 1,       // no supported pad, or not found again after its reset
    rsCommandLine = 2, // the command line was rejected
    rsTerminated = 4,  // the window was closed, or the application asked to terminate
    rsWriteFailed = 5  // writing to the pad failed
};
// How a new status meets the one the run holds; a termination request (4) is never overwritten.
enum TStatusRule : std::uint8_t {
    srFailure, // a failure of a step: replaces success only, so the first failure is the result
    srResult   // the result of a whole step (a search, the command line): replaces any other status
};

struct TSharedPadState {
    std::uint8_t Status = rsSuccess; // a TRunStatus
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

// Raised by HexToInt for a text that is not a hexadecimal number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::int32_t HexToInt(const std::string &Text);
void HexListToIntArray(const std::string &Text, TIntArray &Values);

void DelayWithMessages(std::uint64_t Milliseconds);
std::string FileVersionText(const std::string &FileName);
bool PadAbortRequested();
void TerminateApplication();
// A termination was requested: the status is 4, or the application was asked to terminate.
bool TerminationRequested();
// Records Status as the run's status by Rule; nothing while termination is requested.
void SetRunStatus(TRunStatus Status, TStatusRule Rule);
