/*
 * Sends the pad's control commands: unlock, version query, reset, brightness and mode change. Each
 * one starts a frame with NewPadCommand, fills argument bytes with SetCommandByte or
 * SetCommandWord and sends it with SendPadCommand, whose result 0 is the only one after which
 * answer bytes are read from AnswerReport. SharedPadState supplies the pad type and the unlock
 * code. A mode change polls the pad state until it reports the requested mode, and a pad that
 * never gets there is remembered in StuckModePad so that later changes poll it only briefly.
 */
#include "pad/Hidutilitys.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "pad/HidutilitysInternal.h"
#include "pad/PadClock.h"
#include "platform/TextUnits.h"

#include <cstdio>
#include <exception>

namespace {

// With 250 passes this pause gives a mode change a poll budget of about 25 seconds, plus the time
// the state commands take.
constexpr std::chrono::milliseconds StatePollPause{100};
constexpr std::uint64_t ResetWaitMs = 8000;
constexpr std::uint64_t BrightnessWaitMs = 1000;
constexpr int ModePollPasses = 250;
// The mode polls for a pad whose mode stayed where it was before (StuckModePad).
constexpr int BrokenPadModePasses = 5;
// The unlock code is cut to this many bytes before it is sent.
constexpr std::size_t UnlockCodeMax = 32;

std::string PadStateLine(unsigned Index, int Value) {
    char text[64];
    std::snprintf(text, sizeof text, "CmdGetPadState[%u] = %d --> DONE!", Index, Value);
    return text;
}

// The pad-state command: the channel's result, and byte Index of the answer when it is 0.
std::uint8_t QueryPadState(unsigned Index, std::uint8_t &Value) {
    NewPadCommand(HID_CMD_GET_PAD_STATE);
    Value = PadChannelFailure;
    // An index past the frame's last byte is refused before anything is sent, and Value keeps
    // PadChannelFailure.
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

std::uint8_t cmdUnlockPad(const std::string &Code) {
    if (Code.empty()) {
        LogMessage(0, "cmdUnlockPad:: Ignore call Function cmdUnlockPad");
        return 0;
    }
    // Only the low byte of each code unit is sent, at most 32 of them; the length word tells the
    // pad how many data bytes follow.
    const std::string bytes = LowBytesOfCodeUnits(Code).substr(0, UnlockCodeMax);
    NewPadCommand(HID_CMD_UNLOCK);
    SetCommandWord(FrameTransferLength, static_cast<std::uint16_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        SetCommandByte(static_cast<int>(FrameTransferData + i), static_cast<std::uint8_t>(bytes[i]));
    return SendPadCommand(100);
}

void cmdGetVersionInfo(TFirmwareInfo &Info) {
    LogMessage(0, "call Function cmdGetVersionInfo");
    // A pad in its boot loader is asked with its own version command.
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
        // An unknown pad returns 1 at once. Otherwise the send's result is not looked at, an
        // exception is only logged, and the call always waits 8 seconds and returns 1.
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
    // On a failed send the minimum is reported as 0.
    MinValue = r == 0 ? AnswerReport[AnswerMinimalBrightness] : 0;
    LogMessage(0, "Minimal Brightness value = " + std::to_string(MinValue));
    return r;
}

std::uint8_t cmdSetPersistBrightnes(std::uint8_t Flag, std::uint8_t Value) {
    LogMessage(0, "call Function cmdSetPersistBrightnes: " + std::to_string(Flag));
    std::uint8_t min = 0;
    std::uint8_t r = cmdMinimalBrightness(min);
    // A failed minimum query passes its result on. A value below the minimum returns 0 without
    // sending anything: for example, a value of 20 against a minimum of 30 returns 0.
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
    // With OnlyIfNeeded, only the three mode-switching types are changed, and they are unlocked
    // first with the stored code; an empty code skips the unlock.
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
    // A ptTamber1x pad is not polled and always reports success, whatever the send returned.
    if (SharedPadState.PadType == ptTamber1x)
        return 0;
    LogMessage(0, "please wait calling CmdGetPadState in loop...");
    const THidDevice *device = PadDeviceByIndex(0);
    // The first pad gets 5 passes if it is the remembered stuck pad, otherwise 250.
    const int passes = device != nullptr && device == StuckModePad ? BrokenPadModePasses : ModePollPasses;
    bool reached = false;
    std::uint8_t last = 0;
    for (int pass = 0; pass < passes && !PadAbortRequested(); ++pass) {
        PadClock().Sleep(StatePollPause);
        std::uint8_t state = 0;
        const std::uint8_t channel = QueryPadState(AnswerPadStateMode, state);
        last = channel;
        const std::uint8_t s = channel == 0 ? state : PadChannelFailure;
        LogMessage(0, PadStateLine(AnswerPadStateMode, s));
        // A send result of 9 ends the poll as reached, whatever state was read.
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
        PadDeviceByIndex(0) == device && !PadAbortRequested() && StuckModePad != device) {
        // The mark is set only after all 250 passes ran out with every state read answered, the
        // same device still first and no abort requested.
        StuckModePad = device;
        LogMessage(0, "CmdPadChangeMode: the pad stays out of mode " + std::to_string(Mode) +
                          "; later mode changes wait for it only briefly");
    }
    // Both the logged value and the returned value are 0 when the mode was reached; otherwise they
    // are the mode command's send result.
    LogMessage(0, PadStateLine(AnswerPadStateMode, r));
    return r;
}
