/*
 * Defines the shared pad state and tables declared in HidGlobals.h, along with the helpers that
 * read and write them. Commands are assembled byte by byte in CommandReport, and answers are read
 * from AnswerReport through bounds-checked little-endian accessors. Hexadecimal text and comma
 * lists are parsed into integers, and DelayWithMessages waits while keeping events flowing.
 * InitHidGlobals must run first: it resets everything and creates the endpoint list that
 * PadAbortRequested needs, and FinalizeHidGlobals removes that list again. The run status both
 * stops pad loops through PadAbortRequested and changes only under the rules of SetRunStatus.
 */
#include "pad/HidGlobals.h"

#include "diag/HidLogFile.h"
#include "pad/Hidutilitys.h"
#include "pad/PadClock.h"
#include "platform/EventPump.h"
#include "platform/FileVersion.h"
#include "platform/Process.h"
#include "platform/TextUnits.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

// Indexed by TPadType ordinal in the enum's order, so PadTypeNames[ptBootLoader] is "BootLoader".
const std::array<const char *, PadTypeCount> PadTypeNames = {
    "unknown type",      "BootLoader",        "Velisto Pad Tamber 1", "Velisto Pad Tamber 2",
    "Velisto Pad Lirra", "Velisto Pad Dovan", "Velisto Pad Wenna",    "Velisto Pad Zelto",
    "Velisto Pad Orbi",  "Velisto Pad Hesk"};

// Each text holds description and pattern pairs separated by '|', with ';' joining several
// patterns of one pair.
const std::array<const char *, 6> FileFilters = {
    "Firmware (*.bin)|*.bin",
    "Configuration (*.cfg)|*.cfg",
    "Text (*.txt)|*.txt",
    "Ini (*.ini)|*.ini",
    "Bitmap (*.bmp)|*.bmp|Cadrix Image |*.qxi;*.img|JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png",
    "(*.*)|*.bmp;*.qxi;*.img;*.jpg;*.jpeg;*.png|Bitmap (*.bmp)|*.bmp|Cadrix Image|*.qxi;*.img|JPEG (*.jpg, "
    "*.jpeg)|*.jpg;*.jpeg|PNG|*.png"};

// In both result tables each entry sits at the index equal to its own code, so a code in range can
// index the table directly.
const std::array<THidError, 13> RetvalFuTable = {{
    {0, "[00]RETVAL_FU_SUCCEED"},
    {1, "[01]RETVAL_FU_HASH_NOT_EQUAL"},
    {2, "[02]RETVAL_FU_FLASH_FAILURE"},
    {3, "[03]RETVAL_FU_COMPARE_FAILURE"},
    {4, "[04]RETVAL_FU_SECTOR_RANGE_ERROR"},
    {5, "[05]RETVAL_FU_FLASHUPDATE_NOT_ALLOWED"},
    {6, "[06]RETVAL_FU_SECTORNUM_ERROR"},
    {7, "[07]RETVAL_FU_RAM_NOT_CLEARED"},
    {8, "[08]RETVAL_FU_ADDRESS_ERROR "},
    {9, "[09]RETVAL_FU_OUT_OF_SECTOR"},
    {10, "[10]RETVAL_FU_KEY_ALREADY_SET "},
    {11, "[11]RETVAL_FU_KEY_NOT_SET"},
    {12, "[12]RETVAL_FU_CANT_OVERRIDE_VALID_FIRMWARE"},
}};

const std::array<THidError, 43> RetvalTable = {{
    {0, "[00]RETVAL_SUCCESS"},
    {1, "[01]RETVAL_WRITE_OUTSIDE_RAM"},
    {2, "[02]RETVAL_READ_OUTSIDE_RAM"},
    {3, "[03]RETVAL_WRONG_SEKTOR"},
    {4, "[04]RETVAL_FLASH_FAILURE"},
    {5, "[05]RETVAL_FUNCTION_NOT_IMPLEMENTED"},
    {6, "[06]RETVAL_WRONG_HASH"},
    {7, "[07]RETVAL_IN_RROGRESS"},
    {8, "[08]RETVAL_INVALID_SECTOR"},
    {9, "[09]RETVAL_SECTOR_READ_PROTECTED"},
    {10, "[10]RETVAL_SECTOR_WRITE_PROTECTED"},
    {11, "[11]RETVAL_SECTOR_ERASE_PROTECTED"},
    {12, "[12]RETVAL_WRITE_OUTSIDE_SECTOR"},
    {13, "[13]RETVAL_READ_OUTSIDE_SECTOR"},
    {14, "[14]RETVAL_ADMINKEY_SET"},
    {15, "[15]RETVAL_ADMINKEY_NOT_SET"},
    {16, "[16]RETVAL_ADMINKEY_ALREADY_SET"},
    {17, "[17]RETVAL_WRONG_ADMINKEY"},
    {18, "[18]RETVAL_PAD_IS_LOCKED"},
    {19, "[19]RETVAL_PRE_DOCHASH_NOT_SET"},
    {20, "[20]RETVAL_FINAL_DOCHASH_NOT_SET"},
    {21, "[21]RETVAL_AESCONTEXT_NOT_SET"},
    {22, "[22]RETVAL_THERE_IS_NO_SIGNBMP"},
    {23, "[23]RETVAL_NOT_IN_SIGNATURE_MODE"},
    {24, "[24]RETVAL_RSA_ENCRYPTION_FAILED"},
    {25, "[25]RETVAL_RSA_CHECK_PUBKEY_FAILED"},
    {26, "[26]RETVAL_PADMODE_IS_ALREADY_SET"},
    {27, "[27]RETVAL_SWITCHMODE_NOT_ALLOWED"},
    {28, "[28]RETVAL_INVALID_ADDRESS"},
    {29, "[29]RETVAL_FILE_ALREADY_OPEN"},
    {30, "[30]RETVAL_FOPEN_FAILED"},
    {31, "[31]RETVAL_FILE_NOT_OPEN"},
    {32, "[32]RETVAL_FCLOSE_FAILED"},
    {33, "[33]RETVAL_DELETE_FAILED"},
    {34, "[34]RETVAL_FILE_READ_FAILED"},
    {35, "[35]RETVAL_NO_DIRECTORY_ENTRY"},
    {36, "[36]RETVAL_DIFFRENT_LENGTH_WRITTEN"},
    {37, "[37]RETVAL_OUT_OF_MEMORY"},
    {38, "[38]RETVAL_FORMAT_FAILED"},
    {39, "[39]RETVAL_NOT_IN_CONFIGURATION_MODE"},
    {40, "[40]RETVAL_ACTION_NOT_ALLOWED"},
    {41, "[41]RETVAL_INVALID_VALUE"},
    {42, "[42]RETVAL_COMMAND_NOT_IMPLEMENTED"},
}};

TSharedPadState SharedPadState;
TReport CommandReport{};
TReport AnswerReport{};
std::vector<TFileDescriptor> PadDirectory;
std::optional<std::vector<THidDevice *>> HidEndPoints;
// Set here and again in InitHidGlobals, so a new start-up restores it after FinalizeHidGlobals
// cleared it.
std::string ExcludedInterfaceName = "Interface 2";

void InitHidGlobals() {
    SharedPadState = TSharedPadState{};
    CommandReport.fill(0);
    AnswerReport.fill(0);
    PadDirectory.clear();
    // Creates an empty endpoint list; until this runs, PadAbortRequested stays true.
    HidEndPoints.emplace();
    ForgetBrokenPad(nullptr);
    ExcludedInterfaceName = "Interface 2";
    // The log keeps its last error line in the shared state.
    SetLastErrorStore(&SharedPadState.LastErrorText);
}

void FinalizeHidGlobals() {
    // The error store is detached first, so later log errors no longer write into
    // SharedPadState.LastErrorText.
    SetLastErrorStore(nullptr);
    // Without the list PadAbortRequested reports true, so any pad loop still running stops at its
    // next test.
    HidEndPoints.reset();
    ExcludedInterfaceName.clear();
    PadDirectory.clear();
}

int GetAnswerByte(int Pos) {
    // Positions outside 0..FrameLastByte read as 0, so multi-byte reads near the end come back
    // zero-padded.
    return Pos >= 0 && Pos <= FrameLastByte ? AnswerReport[static_cast<std::size_t>(Pos)] : 0;
}

// Little-endian: bytes 0x34 then 0x12 give 0x1234.
int GetAnswerWord(int Pos) {
    return GetAnswerByte(Pos) + 256 * GetAnswerByte(Pos + 1);
}

std::int32_t GetAnswerDWord(int Pos) {
    // The high word is shifted up in unsigned arithmetic before the conversion, so bytes FF FF FF
    // FF read as -1 and a value above 0x7FFFFFFF comes out negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetAnswerWord(Pos)) +
                                     65536u * static_cast<std::uint32_t>(GetAnswerWord(Pos + 2)));
}

// Reads bytes from Pos up to the first zero byte or the end bound and treats them as Latin-1, so
// byte 0xE9 becomes the two UTF-8 bytes of 'é'. A MaxLen below 1 or above FrameNameBytes is
// replaced by FrameNameBytes.
std::string GetAnswerString(int Pos, int MaxLen) {
    if (MaxLen < 1 || MaxLen > FrameNameBytes)
        MaxLen = FrameNameBytes;
    const int end = std::min(Pos + MaxLen, FrameLastByte);
    std::string bytes;
    for (int i = Pos; i <= end; ++i) {
        const int b = GetAnswerByte(i);
        if (b == 0)
            break;
        bytes += static_cast<char>(b);
    }
    return Latin1ToUtf8(bytes);
}

void SetCommandByte(int Pos, std::uint8_t Value) {
    // The last byte is never written: commands end one byte short of the report.
    if (Pos >= 0 && Pos < FrameLastByte)
        CommandReport[static_cast<std::size_t>(Pos)] = Value;
}

// Low byte first, matching GetAnswerWord; a byte that falls on or past FrameLastByte is dropped.
void SetCommandWord(int Pos, std::uint16_t Value) {
    SetCommandByte(Pos, static_cast<std::uint8_t>(Value & 0xFF));
    SetCommandByte(Pos + 1, static_cast<std::uint8_t>(Value >> 8));
}

// Always writes FrameNameBytes bytes: the low byte of each UTF-16 code unit, then zeros. "ab"
// gives 'a', 'b' and zeros to the end, so earlier content of the field is cleared, and a longer
// name is cut.
void SetCommandString(int Pos, const std::string &Text) {
    const std::string bytes = LowBytesOfCodeUnits(Text);
    for (int i = 0; i < FrameNameBytes; ++i)
        SetCommandByte(Pos + i, i < static_cast<int>(bytes.size()) ? static_cast<std::uint8_t>(bytes[i]) : 0);
}

// Parses 1 to 8 hexadecimal digits, with an optional leading '$', into a 32-bit value: "$1F" gives
// 31 and "FFFFFFFF" gives -1. Empty text gives 0, but blanks only, "0x1F" or nine digits raise
// EConvertError.
std::int32_t HexToInt(const std::string &Text) {
    if (Text.empty())
        return 0;
    // Trimming drops blanks and every control character at both ends ("1F\r" from a CR LF file).
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(Text.begin(), Text.end(), isSpace);
    const auto last = std::find_if_not(Text.rbegin(), Text.rend(), isSpace).base();
    std::string digits = first < last ? std::string(first, last) : std::string();
    // Only a "$" in the very first place is the hexadecimal marker; anywhere else it is garbage.
    if (Text.front() == '$')
        digits.erase(0, 1);
    if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        throw EConvertError("'" + Text + "' is not a valid integer value");
    // Eight hexadecimal digits always fit in unsigned long, so stoul cannot overflow here.
    return static_cast<std::int32_t>(std::stoul(digits, nullptr, 16));
}

namespace {

// Splits delimited text the way the toolkit's string lists do: items end at the delimiter or at a
// blank (or control character) outside double quotes; "" inside quotes is one quote; a delimiter at
// the very end adds an empty item.
TStrArray SplitDelimitedText(const std::string &text, char delimiter) {
    // Example with ',': `a, "b""c" ,` gives "a", `b"c` and an empty item, and `a b` gives "a" and
    // "b", because a blank outside quotes also ends an item.
    TStrArray items;
    std::size_t p = 0;
    const auto blank = [&](std::size_t i) {
        return i < text.size() && text[i] != '\0' && static_cast<unsigned char>(text[i]) <= ' ';
    };
    while (blank(p))
        ++p;
    while (p < text.size()) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < text.size()) {
                if (text[p] == '"') {
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const std::size_t start = p;
            while (p < text.size() && static_cast<unsigned char>(text[p]) > ' ' && text[p] != delimiter)
                ++p;
            // Two delimiters in a row leave this branch reading nothing, so "a,,b" gives "a", ""
            // and "b".
            item = text.substr(start, p - start);
        }
        items.push_back(item);
        while (blank(p))
            ++p;
        if (p < text.size() && text[p] == delimiter) {
            if (p + 1 == text.size())
                items.emplace_back();
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

} // namespace

// Example: "1F, $20" gives {31, 32}. An item that is not a valid hex number throws EConvertError,
// leaving Values sized to the item count but filled only up to that item.
void HexListToIntArray(const std::string &Text, TIntArray &Values) {
    const TStrArray items = SplitDelimitedText(Text, ',');
    Values.assign(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i)
        Values[i] = HexToInt(items[i]);
}

// Waits in 25 ms sleeps and handles pending events after each, so the wait can run up to one step
// past Milliseconds. It ends early once the application is terminating, and 0 returns at once.
void DelayWithMessages(std::uint64_t Milliseconds) {
    TPadClock &clock = PadClock();
    const auto start = clock.Now();
    const auto elapsed = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count());
    };
    TEventPump &pump = EventPump();
    while (elapsed() < Milliseconds && !pump.Terminating()) {
        clock.Sleep(std::chrono::milliseconds(25));
        pump.ProcessPendingEvents();
    }
}

std::string FileVersionText(const std::string &FileName) {
    // An empty or all-blank name asks for the executable's own version.
    const bool blank = FileName.find_first_not_of(" \t\r\n") == std::string::npos;
    const auto version = ReadFileVersion(blank ? ExecutablePath() : FileName);
    if (!version)
        return "No version specification";
    return std::to_string((*version)[0]) + "." + std::to_string((*version)[1]) + "." +
           std::to_string((*version)[2]) + "." + std::to_string((*version)[3]);
}

bool PadAbortRequested() {
    // True before InitHidGlobals and after FinalizeHidGlobals, on termination, and as soon as any
    // failure status is recorded, so the first failure stops every pad loop that tests it.
    return !HidEndPoints.has_value() || EventPump().Terminating() || SharedPadState.Status != rsSuccess;
}

bool TerminationRequested() {
    return SharedPadState.Status == rsTerminated || EventPump().Terminating();
}

void SetRunStatus(TRunStatus Status, TStatusRule Rule) {
    // Example: after a write failure (5), a later srFailure with 1 leaves 5, while srResult with 0
    // restores success; once 4 is held, nothing changes it.
    if (TerminationRequested())
        return;
    if (Rule == srResult || SharedPadState.Status == rsSuccess)
        SharedPadState.Status = Status;
}

void TerminateApplication() {
    // The status becomes 4 first, so SetRunStatus ignores all later results and PadAbortRequested
    // is true from here on; pending events are then processed once after the request.
    SharedPadState.Status = rsTerminated;
    EventPump().RequestTerminate();
    EventPump().ProcessPendingEvents();
}
