#include "pad/Hidutilitys.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "pad/PadClock.h"
#include "platform/EventPump.h"
#include "platform/TextUnits.h"
#include "platform/hid/HidDevice.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds PollPause{25};
constexpr milliseconds StatePollPause{100};
constexpr std::uint64_t ResetWaitMs = 8000;
constexpr std::uint64_t BrightnessWaitMs = 1000;
constexpr int ModePollPasses = 250;
constexpr std::size_t UnlockCodeMax = 32;

// Guards alive (TPollDespiteAbort); GUI thread only.
int PollDespiteAbortDepth = 0;
// The first failed command since ClearFirstRefusal; GUI thread only.
TPadRefusal Refusal;

// A pad that answered nothing usable to a whole poll budget (its answers echo another command, or
// the channel fails) or whose mode stayed where it was: later commands to the same endpoint 0 get a
// short budget, so that a broken pad ends a run soon instead of holding every command for its full
// budget. A healthy pad never gets here; another endpoint 0 (a pad plugged in again) starts afresh.
// GUI thread only.
const THidDevice *UnusableAnswers = nullptr;
const THidDevice *StuckMode = nullptr;
constexpr int BrokenPadPolls = 4;
constexpr int BrokenPadModePasses = 5;

int PollBudget(int PollCount) {
    const THidDevice *device = HidEndPoints && !HidEndPoints->empty() ? HidEndPoints->front() : nullptr;
    return device != nullptr && device == UnusableAnswers ? std::min(PollCount, BrokenPadPolls) : PollCount;
}

void ProcessPendingEvents() {
    EventPump().ProcessPendingEvents();
}

// The length of the feature reports exchanged with a device: its own, but never more than the
// 65-byte report buffers hold.
std::size_t FeatureLength(const THidDevice &Device) {
    return std::min(Device.Caps().FeatureReportByteLength, CommandReport.size());
}

std::string ResultText(const std::string &Message, int Code) {
    char text[32];
    std::snprintf(text, sizeof text, "[%d] ", Code);
    return text + Message;
}

template <std::size_t N> std::string TableText(const std::array<THidError, N> &Table, int Code) {
    for (const THidError &row : Table)
        if (row.ErrorCode == Code)
            return ResultText(std::string(row.ErrorMsg), Code);
    return ResultText("UNKNOWN", Code);
}

std::string PadStateLine(unsigned Index, int Value) {
    char text[64];
    std::snprintf(text, sizeof text, "CmdGetPadState[%u] = %d --> DONE!", Index, Value);
    return text;
}

// The pad-state command: the channel's result, and byte Index of the answer when it is 0.
std::uint8_t QueryPadState(unsigned Index, std::uint8_t &Value) {
    NewPadCommand(HID_CMD_GET_PAD_STATE);
    Value = PadChannelFailure;
    if (Index > static_cast<unsigned>(FrameLastByte))
        return PadChannelFailure;
    const std::uint8_t r = SendPadCommand(1000);
    if (r == 0)
        Value = AnswerReport[Index];
    return r;
}

bool SwitchesModes(TPadType Type) {
    return Type == ptLirraPad || Type == ptWennaPad || Type == ptZeltoPad;
}

} // namespace

void NewPadCommand(std::uint8_t Code) {
    CommandReport.fill(0);
    CommandReport[FrameCommandCode] = Code;
}

THidDevice *PadDeviceByIndex(int Index) {
    if (!HidEndPoints) {
        LogMessage(0, "No assigned Device List found");
        return nullptr;
    }
    THidDevice *device = nullptr;
    if (Index >= 0 && static_cast<std::size_t>(Index) < HidEndPoints->size())
        device = (*HidEndPoints)[static_cast<std::size_t>(Index)];
    if (device == nullptr)
        LogMessage(0, "No assigned Device Handle found");
    return device;
}

std::uint8_t ReadPadAnswer() {
    AnswerReport.fill(0);
    THidDevice *device = PadDeviceByIndex(0);
    if (device == nullptr)
        return PadChannelFailure;
    if (!device->GetFeature(std::span(AnswerReport).first(FeatureLength(*device))))
        return PadChannelFailure;
    return AnswerReport[FrameAnswerEcho] == CommandReport[FrameCommandCode] ? AnswerReport[FrameAnswerStatus]
                                                                            : PadChannelFailure;
}

TPollDespiteAbort::TPollDespiteAbort() {
    ++PollDespiteAbortDepth;
}

TPollDespiteAbort::~TPollDespiteAbort() {
    --PollDespiteAbortDepth;
}

std::uint8_t SendPadCommand(int PollCount, std::uint8_t FinalStatus) {
    std::uint8_t result = PadChannelFailure;
    THidDevice *device = PadDeviceByIndex(0);
    if (device == nullptr)
        return result;
    if (device->SetFeature(std::span(CommandReport).first(FeatureLength(*device)))) {
        result = 0;
        ProcessPendingEvents();
        // Endpoint 0 is looked up again for every read: an unplug handled while events are pumped
        // can take it away.
        const int budget = PollBudget(PollCount);
        int polls = 0;
        for (; polls < budget && (PollDespiteAbortDepth > 0 || !PadAbortRequested()); ++polls) {
            ProcessPendingEvents();
            result = ReadPadAnswer();
            if (result == 0 || (FinalStatus != 0 && result == FinalStatus))
                break;
            PadClock().Sleep(PollPause);
        }
        if (polls == budget && result == PadChannelFailure && budget > BrokenPadPolls &&
            UnusableAnswers != device && PadDeviceByIndex(0) == device) {
            UnusableAnswers = device;
            LogMessage(0, "cmd=(" + std::to_string(CommandReport[FrameCommandCode]) +
                              ") the pad gave no usable answer; later commands wait for it only briefly");
        }
    }
    if (PollCount > 0 && result != 0 && (FinalStatus == 0 || result != FinalStatus)) {
        const std::string text =
            SharedPadState.PadType == ptBootLoader ? RetvalFuText(result) : RetvalText(result);
        char head[64];
        std::snprintf(head, sizeof head, "cmd=(%d) ==> Result: (%d | ", CommandReport[FrameCommandCode],
                      result);
        // A command's result code is the log's detail: the step that failed says why on standard
        // error in words of its own.
        const TQuietStdErr quiet;
        LogMessage(1, head + text + ")");
        if (Refusal.Status == 0)
            Refusal = {CommandReport[FrameCommandCode], result};
    }
    return result;
}

TPadRefusal FirstRefusal() {
    return Refusal;
}

void ClearFirstRefusal() {
    Refusal = {};
}

void ForgetBrokenPad(const THidDevice *Device) {
    if (Device == nullptr || Device == UnusableAnswers)
        UnusableAnswers = nullptr;
    if (Device == nullptr || Device == StuckMode)
        StuckMode = nullptr;
}

std::string RetvalFuText(int Code) {
    return TableText(RetvalFuTable, Code);
}

std::string RetvalText(int Code) {
    return TableText(RetvalTable, Code);
}

std::uint8_t cmdUnlockPad(const std::string &Code) {
    if (Code.empty()) {
        LogMessage(0, "cmdUnlockPad:: Ignore call Function cmdUnlockPad");
        return 0;
    }
    const std::string bytes = LowBytesOfCodeUnits(Code).substr(0, UnlockCodeMax);
    NewPadCommand(HID_CMD_UNLOCK);
    SetCommandWord(FrameTransferLength, static_cast<std::uint16_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        SetCommandByte(static_cast<int>(FrameTransferData + i), static_cast<std::uint8_t>(bytes[i]));
    return SendPadCommand(100);
}

std::uint8_t cmdReadFromTransfareRam(int Offset) {
    NewPadCommand(HID_CMD_READ_TRANSFER_RAM);
    SetCommandWord(FrameTransferOffset, static_cast<std::uint16_t>(Offset & 0xFFFF));
    return SendPadCommand(0);
}

std::uint8_t CollectDataFromTransferRam(int Offset, TBytes &Data) {
    std::uint8_t s = PadChannelFailure;
    if (Offset < 0 || static_cast<std::size_t>(Offset) > TransferRamSize) {
        LogMessage(1, "CollectDataFromTransferRam: res = " + std::to_string(s));
        return s;
    }
    Data.resize(static_cast<std::size_t>(Offset));
    const std::uint8_t r = cmdReadFromTransfareRam(Offset);
    if (r != 0) {
        LogMessage(0, "cmdReadFromTransfareRam failded res=" + std::to_string(r));
        return r;
    }
    std::size_t n = 0;
    int failedReads = 0;
    do {
        s = ReadPadAnswer();
        if (s != 0) {
            // A pad that keeps failing would be asked again for ever: give up after a run of failures.
            if (++failedReads >= TransferRamRetryLimit)
                break;
            cmdReadFromTransfareRam(Offset);
            ProcessPendingEvents();
            continue;
        }
        failedReads = 0;
        // The length field can claim more than the answer holds; the answer's data ends with the report.
        n = std::min<std::size_t>(static_cast<std::size_t>(GetAnswerWord(FrameTransferLength)),
                                  TransferChunkMax);
        if (Data.size() + n > TransferRamSize) {
            s = PadChannelFailure;
            break;
        }
        Data.insert(Data.end(), AnswerReport.begin() + FrameTransferData,
                    AnswerReport.begin() + FrameTransferData + static_cast<std::ptrdiff_t>(n));
        Offset += static_cast<int>(n);
        StepLogProgress(static_cast<int>(n));
    } while (n != 0 && !PadAbortRequested());
    if (s != 0)
        LogMessage(1, "CollectDataFromTransferRam: res = " + std::to_string(s));
    return s;
}

void cmdGetVersionInfo(TFirmwareInfo &Info) {
    LogMessage(0, "call Function cmdGetVersionInfo");
    NewPadCommand(SharedPadState.PadType == ptBootLoader ? HID_CMD_BL_GET_VERSION : HID_CMD_GET_VERSION);
    // The data is taken from a second read of the answer.
    if (SendPadCommand(1000) != 0 || ReadPadAnswer() != 0)
        return;
    Info.major = GetAnswerDWord(AnswerVersionMajor);
    Info.minor = GetAnswerDWord(AnswerVersionMinor);
    Info.patch = GetAnswerDWord(AnswerVersionPatch);
    Info.revision = GetAnswerDWord(AnswerVersionRevision);
    Info.manufacture = GetAnswerString(AnswerVersionMaker, FrameNameBytes);
}

std::uint8_t cmdResetPad() {
    LogMessage(0, "call Function cmdReset");
    try {
        const TPadType type = SharedPadState.PadType;
        if (type == ptUnknown)
            return 1;
        NewPadCommand(type == ptBootLoader ? HID_CMD_BL_RESET : HID_CMD_RESET);
        SendPadCommand(0);
    } catch (const std::exception &error) {
        LogExceptionLines("cmdResetPad", ExceptionClassName(error), error.what());
    }
    DelayWithMessages(ResetWaitMs);
    return 1;
}

std::uint8_t cmdMinimalBrightness(std::uint8_t &MinValue) {
    LogMessage(0, "call Function cmdMinimalBrightness: ");
    NewPadCommand(HID_CMD_GET_MIN_BRIGHTNESS);
    const std::uint8_t r = SendPadCommand(100);
    DelayWithMessages(BrightnessWaitMs);
    MinValue = r == 0 ? AnswerReport[AnswerMinimalBrightness] : 0;
    LogMessage(0, "Minimal Brightness value = " + std::to_string(MinValue));
    return r;
}

std::uint8_t cmdSetPersistBrightnes(std::uint8_t Flag, std::uint8_t Value) {
    LogMessage(0, "call Function cmdSetPersistBrightnes: " + std::to_string(Flag));
    std::uint8_t min = 0;
    std::uint8_t r = cmdMinimalBrightness(min);
    if (r != 0 || Value < min) {
        LogMessage(0, "Value is below PADS-MIN-VALUE.");
        // Nothing is sent and the run's result stays as it is: say so where a failure is looked for.
        if (r == 0)
            LogMessage(1, "cmdSetPersistBrightnes:: the brightness " + std::to_string(Value) +
                              " lies below the pad's minimum " + std::to_string(min) +
                              "; it is not made persistent");
        return r;
    }
    NewPadCommand(HID_CMD_PERSIST_BRIGHTNESS);
    SetCommandByte(FrameArgument, Flag);
    r = SendPadCommand(100);
    DelayWithMessages(BrightnessWaitMs);
    return r;
}

std::uint8_t cmdSetBrightness(std::uint8_t Value) {
    LogMessage(0, "call Function cmdSetBrightness: " + std::to_string(Value));
    NewPadCommand(HID_CMD_SET_BRIGHTNESS);
    SetCommandByte(FrameArgument, Value);
    const std::uint8_t r = SendPadCommand(100);
    DelayWithMessages(BrightnessWaitMs);
    return r;
}

std::uint8_t CmdGetPadState(unsigned Index) {
    std::uint8_t value = 0;
    return QueryPadState(Index, value) == 0 ? value : PadChannelFailure;
}

std::uint8_t CmdPadChangeMode(std::uint8_t Mode, std::uint8_t Argument, bool OnlyIfNeeded) {
    LogMessage(0, "call Function CmdPadChangeMode: mode=" + std::to_string(Mode));
    std::uint8_t r = 0;
    if (OnlyIfNeeded) {
        if (!SwitchesModes(SharedPadState.PadType))
            return 0;
        LogMessage(0, "Need to change mode! padtype in  [ptLirraPad,ptWennaPad,ptZeltoPad]");
        r = cmdUnlockPad(SharedPadState.UnlockCode);
        if (r != 0)
            return r;
    }
    NewPadCommand(HID_CMD_SET_PAD_MODE);
    SetCommandByte(FrameArgument, Mode);
    SetCommandByte(FrameModeArgument, Argument);
    r = SendPadCommand(100);
    if (SharedPadState.PadType == ptTamber1x)
        return 0;
    LogMessage(0, "please wait calling CmdGetPadState in loop...");
    const THidDevice *device = PadDeviceByIndex(0);
    const int passes = device != nullptr && device == StuckMode ? BrokenPadModePasses : ModePollPasses;
    bool reached = false;
    std::uint8_t last = 0;
    for (int pass = 0; pass < passes && !PadAbortRequested(); ++pass) {
        PadClock().Sleep(StatePollPause);
        std::uint8_t state = 0;
        const std::uint8_t channel = QueryPadState(AnswerPadStateMode, state);
        last = channel;
        const std::uint8_t s = channel == 0 ? state : PadChannelFailure;
        LogMessage(0, PadStateLine(AnswerPadStateMode, s));
        if (s == Mode || r == 9) {
            r = 0;
            reached = true;
            break;
        }
        // A pad that does not answer the state command would hold every further pass for the
        // whole poll budget.
        if (channel != 0)
            break;
    }
    // A state poll that failed in the channel is the channel's matter, not a stuck mode.
    if (!reached && last == 0 && passes == ModePollPasses && device != nullptr &&
        PadDeviceByIndex(0) == device && !PadAbortRequested() && StuckMode != device) {
        StuckMode = device;
        LogMessage(0, "CmdPadChangeMode: the pad stays out of mode " + std::to_string(Mode) +
                          "; later mode changes wait for it only briefly");
    }
    LogMessage(0, PadStateLine(AnswerPadStateMode, r));
    return r;
}

namespace {

constexpr std::uint8_t PadEndOfFile = 34;
constexpr std::uint8_t PadEndOfListing = 35;
constexpr std::uint8_t DownloadFailed = 5;

std::size_t CodeUnitCount(const std::string &Text) {
    return Utf8ToUtf16(Text).size();
}

// The extension of a name: from its last '.' after the directory part on, empty when it has none.
std::string FileExtension(const std::string &Name) {
    const std::size_t start = Name.rfind('/') == std::string::npos ? 0 : Name.rfind('/') + 1;
    const std::size_t dot = Name.rfind('.');
    return dot == std::string::npos || dot < start ? std::string() : Name.substr(dot);
}

std::string WithoutExtension(const std::string &Name) {
    return Name.substr(0, Name.size() - FileExtension(Name).size());
}

// Latin-1 case folding of each UTF-16 code unit; code units above U+00FF stay as they are.
std::u16string FoldedName(const std::string &Name) {
    std::u16string units = Utf8ToUtf16(Name);
    for (char16_t &c : units)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 32);
    return units;
}

void PutCommandDWord(int Pos, std::int32_t Value) {
    const auto bits = static_cast<std::uint32_t>(Value);
    SetCommandWord(Pos, static_cast<std::uint16_t>(bits & 0xFFFF));
    SetCommandWord(Pos + 2, static_cast<std::uint16_t>(bits >> 16));
}

// Reads the open file block by block into Stream until the pad's end of file; the result of the
// loop (34 at a complete end).
std::uint8_t ReadOpenFile(std::stringstream &Stream, std::int32_t Expected) {
    // The pad never sends more than about Expected bytes; at least one block, for files under 58
    // bytes.
    const std::int64_t blockLimit =
        std::max<std::int64_t>(1, Expected / static_cast<std::int64_t>(TransferChunkMax));
    // A pad that sends more than the listed size and one block more is lying: the read fails there.
    const std::int64_t byteLimit = std::max<std::int64_t>(Expected, 0) + TransferRamSize;
    std::int64_t received = 0;
    std::int64_t blocks = 0;
    std::uint8_t result = 0;
    TBytes data;
    data.reserve(TransferRamSize);
    while (result == 0 && !PadAbortRequested()) {
        result = CmdPadFileRead(static_cast<std::int32_t>(TransferRamSize));
        if (result != 0)
            break;
        result = CollectDataFromTransferRam(0, data);
        if (result != 0)
            break;
        received += static_cast<std::int64_t>(data.size());
        if (received > byteLimit) {
            LogMessage(1, "cmdPadReadFileFromPad: the pad sends more than the listed " +
                              std::to_string(Expected) + " bytes");
            result = DownloadFailed;
            break;
        }
        Stream.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
        if (++blocks > blockLimit) {
            LogMessage(1, "cmdPadReadFileFromPad: reading file failed!");
            result = DownloadFailed;
            break;
        }
    }
    return result;
}

} // namespace

std::string PadFileBaseName(const std::string &FileName) {
    const std::size_t slash = FileName.rfind('/');
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

std::uint8_t CmdPadFileOpen(const std::string &FileName, const std::string &Mode) {
    LogMessage(0, "call Function CmdPadFileOpen: " + FileName);
    const std::string name = PadFileBaseName(FileName);
    if (CodeUnitCount(name) > PadNameMaxChars) {
        LogMessage(1, "CmdPadFileOpen:: Check filename length FAILED!");
        return PadChannelFailure;
    }
    const std::uint8_t r = cmdUnlockPad(SharedPadState.UnlockCode);
    if (r != 0)
        return r;
    LogMessage(0, "Send command CmdPadFileOpen: " + FileName);
    NewPadCommand(HID_CMD_FILE_OPEN);
    SetCommandString(FrameArgument, name);
    const std::string modeBytes = LowBytesOfCodeUnits(Mode);
    SetCommandByte(FrameOpenMode, modeBytes.empty() ? 0 : static_cast<std::uint8_t>(modeBytes[0]));
    return SendPadCommand(150);
}

std::uint8_t CmdPadFileClose() {
    LogMessage(0, "CmdPadFileOpen: Send command HID_CMD_FILE_CLOSE");
    NewPadCommand(HID_CMD_FILE_CLOSE);
    return SendPadCommand(100);
}

std::uint8_t CmdPadFileDelete(const std::string &FileName) {
    LogMessage(0, "call Function CmdPadFileDelete: " + FileName);
    // Only the first 20 characters would travel: a longer name could remove another file that
    // shares them.
    const std::string name = PadFileBaseName(FileName);
    if (CodeUnitCount(name) > PadNameMaxChars) {
        LogMessage(1, "CmdPadFileDelete:: Check filename length FAILED!");
        return PadChannelFailure;
    }
    const std::uint8_t r = cmdUnlockPad(SharedPadState.UnlockCode);
    if (r != 0) {
        LogMessage(1, "CmdPadFileDelete failed");
        return r;
    }
    NewPadCommand(HID_CMD_FILE_DELETE);
    SetCommandString(FrameArgument, name);
    return SendPadCommand(100);
}

std::uint8_t CmdPadFileWrite(std::int32_t Count) {
    NewPadCommand(HID_CMD_FILE_WRITE);
    PutCommandDWord(FrameArgument, Count);
    return SendPadCommand(100);
}

std::uint8_t CmdPadFileRead(std::int32_t Count) {
    NewPadCommand(HID_CMD_FILE_READ);
    PutCommandDWord(FrameArgument, Count);
    return SendPadCommand(100, PadEndOfFile);
}

std::uint8_t CmdPadListFileDirectory(bool Merge) {
    LogMessage(0, "call Function CmdPadListFileDirectory");
    NewPadCommand(HID_CMD_FILE_LIST);
    std::uint8_t s = SendPadCommand(0);
    if (!Merge)
        PadDirectory.clear();
    int entries = 0;
    while (!PadAbortRequested()) {
        s = ReadPadAnswer();
        if (s != 0)
            break;
        if (++entries > PadDirectoryMaxEntries) {
            LogMessage(1, "CmdPadListFileDirectory: the listing does not end after " +
                              std::to_string(PadDirectoryMaxEntries) + " entries!");
            s = PadChannelFailure;
            break;
        }
        const std::string name = GetAnswerString(AnswerEntryName, FrameNameBytes);
        if (name.empty())
            continue;
        int index = Merge ? FindPadFile(name, true) : -1;
        if (index < 0) {
            PadDirectory.emplace_back();
            index = static_cast<int>(PadDirectory.size()) - 1;
        }
        TFileDescriptor &entry = PadDirectory[static_cast<std::size_t>(index)];
        entry.Enabled = false;
        entry.FName = name;
        entry.Ident = GetAnswerDWord(AnswerEntryIdent);
        entry.Size = GetAnswerDWord(AnswerEntrySize);
    }
    return s == PadEndOfListing ? 0 : s;
}

int FindPadFile(const std::string &Name, bool Retry) {
    const bool bare = FileExtension(Name).empty();
    const std::u16string wanted = FoldedName(Name);
    for (std::size_t i = 0; i < PadDirectory.size(); ++i) {
        const std::string &listed = PadDirectory[i].FName;
        if (FoldedName(bare ? WithoutExtension(listed) : listed) == wanted)
            return static_cast<int>(i);
    }
    return Retry ? FindPadFile(WithoutExtension(Name), false) : -1;
}

std::uint8_t cmdPadReadFileFromPad(const std::string &FileName, std::stringstream *Stream) {
    LogMessage(0, "call Function cmdPadReadFileFromPad");
    if (Stream == nullptr) {
        LogMessage(1, "cmdPadReadFileFromPad: Invalid File Pointer!");
        return PadChannelFailure;
    }
    const int index = FindPadFile(FileName, true);
    const std::int32_t expected =
        index >= 0 ? PadDirectory[static_cast<std::size_t>(index)].Size : DefaultPadFileSize;
    // A stream that held more before would keep a stale tail after a shorter file.
    Stream->str(std::string());
    Stream->clear();
    SetLogProgress(expected, 0);
    std::uint8_t result = PadChannelFailure;
    const auto finish = [&] {
        SetLogProgress(expected, expected);
        if (CmdPadFileClose() != 0)
            result = DownloadFailed;
    };
    try {
        result = CmdPadFileOpen(FileName, "r");
        if (result == 0)
            result = ReadOpenFile(*Stream, expected);
        result = result == PadEndOfFile ? 0 : DownloadFailed;
        if (result != 0)
            LogMessage(1, "cmdPadReadFileFromPad: reading file failed!");
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (result != 0)
        LogMessage(1, "cmdPadReadFileFromPad: FileClose failed res = " + std::to_string(result));
    return result;
}
