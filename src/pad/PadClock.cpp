/*
 * Gives the pad layer its clock through an atomic pointer, using a file-local steady clock that
 * really sleeps whenever none is installed.
 */
#include "pad/PadClock.h"

#include <atomic>
#include <thread>

namespace {

class TSteadyClock final : public TPadClock {
public:
    TPadTime Now() const override { return std::chrono::steady_clock::now(); }
    void Sleep(std::chrono::milliseconds Duration) override { std::this_thread::sleep_for(Duration); }
};

TSteadyClock SteadyClock;
std::atomic<TPadClock *> CurrentClock{nullptr};

} // namespace

TPadClock &PadClock() {
    // The pointer is loaded once, so a concurrent SetPadClock cannot change it between the null
    // test and its use.
    TPadClock *clock = CurrentClock.load();
    return clock != nullptr ? *clock : SteadyClock;
}

void SetPadClock(TPadClock *clock) {
    CurrentClock.store(clock);
}
