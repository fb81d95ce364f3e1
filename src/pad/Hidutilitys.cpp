#include "pad/Hidutilitys.h"

#include "diag/HidLogFile.h"
#include "pad/HidutilitysInternal.h"
#include "pad/PadClock.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDevice.h"

#include <algorithm>
#include <cstdio>
#include <span>

const THidDevice *StuckModePad = nullptr;

namespace {

using std::chrono::milliseconds;

constexpr milliseconds PollPause{25};

// Guards alive (TPollDespiteAbort); GUI thread only.
int PollDespiteAbortDepth = 0;
// The first failed command since ClearFirstRefusal; GUI thread only.
TPadRefusal Refusal;

// A pad that answered nothing usable to a whole poll budget (its answers echo another command, or
// the channel fails) or whose mode stayed where it was (StuckModePad): later commands to the same
// endpoint 0 get a short budget, so that a broken pad ends a run soon instead of holding every
// command for its full budget. A healthy pad never gets here; another endpoint 0 (a pad plugged in
// again) starts afresh. GUI thread only.
const THidDevice *UnusableAnswers = nullptr;
constexpr int BrokenPadPolls = 4;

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
    if (Device == nullptr || Device == StuckModePad)
        StuckModePad = nullptr;
}

std::string RetvalFuText(int Code) {
    return TableText(RetvalFuTable, Code);
}

std::string RetvalText(int Code) {
    return TableText(RetvalTable, Code);
}
