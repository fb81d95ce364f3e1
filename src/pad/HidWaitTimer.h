// The pad search's wait: on the GUI thread, with events pumped, until no device event has re-armed
// the timer for a while (3.9 s), re-armable for 30 s from the start of the wait, or until what it
// waits for is known to have come. It also carries the pad finder's search criteria. A deadline on the pad
// clock and an armed flag stand in for a kernel timer object.
#pragma once

#include "pad/HidGlobals.h"
#include "pad/PadClock.h"

#include <cstdint>
#include <functional>
#include <string>

class THidWaitTimer {
public:
    // Tells the wait whether window input (a key or a mouse event) has come since it last asked.
    using TInputProbe = std::function<bool()>;
    // Tells the wait whether what it waits for is complete.
    using TDoneProbe = std::function<bool()>;

    // Stops the timer, which resets the criteria and sets SharedPadState.Status to 1.
    THidWaitTimer();
    THidWaitTimer(const THidWaitTimer &) = delete;
    THidWaitTimer &operator=(const THidWaitTimer &) = delete;

    // Waits until the timer fires: 3.9 s after the latest re-arm, at once after StopWaitableTimer.
    // While SharedPadState.Status is 0 the first window input also ends the wait. Once the done
    // probe says so, the wait ends without another pause, whatever re-armed the timer (at once
    // when it says so before the wait).
    void RunWaitableTimer();
    // Re-arms a running wait for mseconds x 0.65 ms from now; 0 while the application terminates.
    // Nothing when no wait runs or the wait began more than 30 s ago.
    void UpdateWaitableTimer(std::int32_t mseconds);
    // Ends a running wait at once and resets the criteria; SharedPadState.Status := 1.
    void StopWaitableTimer();
    // Milliseconds since FstartTime (32-bit wrap-around).
    std::int32_t GetElapsedTime() const;
    void ResetTimeCounter();

    // The window input source of the wait; without one no input ever ends it.
    void SetInputProbe(TInputProbe Probe) { FInputProbe = std::move(Probe); }
    // Without one only the timer (or input) ends the wait.
    void SetDoneProbe(TDoneProbe Probe) { FDoneProbe = std::move(Probe); }

    std::int32_t FlHandle = 0;    // 1 while a wait runs (the timer exists), else 0
    std::int32_t FlBusy = 0;      // result of the latest wait step: 0 the timer fired, 1 window input
    std::uint32_t FstartTime = 0; // tick count (ms) at the start of the current wait
    TPadSearch FSearchType = psDefault;
    std::string FPadSerial;
    TPadTypeSet FPadTypes = PadTypeBit(ptUnknown);

private:
    static std::uint32_t TickCount();
    // Waits for the timer or for window input: 0 when the timer has fired, 1 on input, -1 when
    // neither has happened yet.
    std::int32_t WaitStep();

    TPadTime FDueTime{};
    TInputProbe FInputProbe;
    TDoneProbe FDoneProbe;
};
