/*
 * Implements the pad search wait as a polled deadline. RunWaitableTimer marks a wait as running
 * and arms FDueTime. It then sleeps 100 ms and pumps events in a loop until the done probe, the
 * deadline or window input ends it. Handlers run by the pump may call UpdateWaitableTimer to push
 * the deadline later or StopWaitableTimer to pull it to now. Both change FDueTime only while
 * FlHandle is 1.
 */
#include "pad/HidWaitTimer.h"

#include "platform/EventPump.h"

#include <algorithm>
#include <chrono>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds WaitPause{100};
// 6000 units × 0.65 ms = 3.9 s.
constexpr std::int32_t FirstArm = 6000;
constexpr std::int32_t RearmLimitMs = 30000;
// The timer's unit is 6500 x 100 ns: 0.65 ms.
constexpr std::int64_t MicrosecondsPerUnit = 650;

} // namespace

THidWaitTimer::THidWaitTimer() {
    FlHandle = 0;
    StopWaitableTimer();
}

std::uint32_t THidWaitTimer::TickCount() {
    const auto since = PadClock().Now().time_since_epoch();
    // Truncated to 32 bits; the unsigned subtraction in GetElapsedTime stays correct across
    // wrap-around.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<milliseconds>(since).count());
}

std::int32_t THidWaitTimer::GetElapsedTime() const {
    return static_cast<std::int32_t>(TickCount() - FstartTime);
}

void THidWaitTimer::ResetTimeCounter() {
    FstartTime = TickCount();
}

std::int32_t THidWaitTimer::WaitStep() {
    // The deadline is checked before the input probe, so a fired timer wins over input.
    if (PadClock().Now() >= FDueTime)
        return 0;
    if (FInputProbe && FInputProbe())
        return 1;
    return -1;
}

void THidWaitTimer::RunWaitableTimer() {
    FstartTime = TickCount();
    FlHandle = 1;
    FDueTime = PadClock().Now();
    UpdateWaitableTimer(FirstArm);
    for (;;) {
        if (FDoneProbe && FDoneProbe()) {
            FlBusy = 0;
            break;
        }
        PadClock().Sleep(WaitPause);
        EventPump().ProcessPendingEvents();
        const std::int32_t step = WaitStep();
        if (step < 0)
            continue;
        FlBusy = step;
        // Input ends the wait only when no abort is requested; otherwise the loop continues until
        // the timer fires.
        if (FlBusy == 0 || !PadAbortRequested())
            break;
    }
    FlHandle = 0;
}

void THidWaitTimer::UpdateWaitableTimer(std::int32_t mseconds) {
    if (EventPump().Terminating())
        mseconds = 0;
    // Once 30 s have passed since FstartTime, re-arms are ignored and the deadline keeps its last
    // value.
    if (GetElapsedTime() > RearmLimitMs)
        return;
    if (FlHandle != 0)
        FDueTime = PadClock().Now() +
                   std::chrono::microseconds(std::int64_t{std::max(mseconds, 0)} * MicrosecondsPerUnit);
}

void THidWaitTimer::StopWaitableTimer() {
    FPadSerial.clear();
    SharedPadState.Status = rsNoPad;
    FSearchType = psDefault;
    FPadTypes = PadTypeBit(ptUnknown);
    // Pulling the deadline to now makes the next WaitStep return 0.
    if (FlHandle != 0)
        FDueTime = PadClock().Now();
}
