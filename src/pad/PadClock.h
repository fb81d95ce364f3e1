// The clock and the sleeps of the pad layer's waits (command polling, fixed protocol pauses, the
// wait timer). Tests install one that only advances a counter, so timing is checked without real
// waiting.
#pragma once

#include <chrono>

using TPadTime = std::chrono::steady_clock::time_point;

class TPadClock {
public:
    virtual ~TPadClock() = default;
    virtual TPadTime Now() const = 0;
    virtual void Sleep(std::chrono::milliseconds Duration) = 0;
};

// The clock in use. Without an installed one: the steady clock and real sleeps.
TPadClock &PadClock();
// Installs `clock` (not owned; nullptr restores the default). The owner keeps it alive while installed.
void SetPadClock(TPadClock *clock);
