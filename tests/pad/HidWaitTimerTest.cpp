// The pad search's wait on a clock that moves only when the wait sleeps: events are handled by a
// pump whose hook sees the clock, as device events and clicks would arrive during the wait.
#include "pad/HidWaitTimer.h"
#include "pad/PadClock.h"
#include "platform/EventPump.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// A clock that moves only when the code under test sleeps, so each test's wait lasts an exact
// number of simulated milliseconds and no real time passes.
class TClock final : public TPadClock {
public:
    TPadTime Now() const override { return FNow; }
    void Sleep(std::chrono::milliseconds Duration) override { FNow += Duration; }
    std::int64_t Ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(FNow - FStart).count();
    }

    // Ms counts from FStart; a test resets FStart to FNow so that the next wait is counted from
    // zero, since the fixture's clock keeps running across a test's cases.
    TPadTime FStart = TPadTime{} + 5h;
    TPadTime FNow = FStart;
};

// Runs the hook with the milliseconds since the wait began at every pumping.
class TPump final : public TEventPump {
public:
    explicit TPump(const TClock &Clock) : FClock(Clock) {}
    // The hook runs inside the wait itself, so whatever it changes on the timer or the pad state
    // is seen at the wait's next step.
    void ProcessPendingEvents() override {
        ++FCalls;
        if (FHook)
            FHook(FClock.Ms());
    }
    bool Terminating() const override { return FTerminating; }
    void RequestTerminate() override { FTerminating = true; }

    // The pump holds a reference, so the clock must outlive it; the fixture declares FClock before
    // FPump for this reason.
    const TClock &FClock;
    std::function<void(std::int64_t ms)> FHook;
    int FCalls = 0;
    bool FTerminating = false;
};

class HidWaitTimerTest : public ::testing::Test {
protected:
    // The fake clock and pump are installed before any timer is built and removed before the
    // globals are finalized, so no later test keeps this fixture's clock or pump.
    void SetUp() override {
        InitHidGlobals();
        SetPadClock(&FClock);
        SetEventPump(&FPump);
    }
    void TearDown() override {
        SetEventPump(nullptr);
        SetPadClock(nullptr);
        FinalizeHidGlobals();
    }

    TClock FClock;
    TPump FPump{FClock};
};

} // namespace

TEST_F(HidWaitTimerTest, CreatingItStopsItAndResetsTheCriteria) {
    SharedPadState.Status = 0;
    THidWaitTimer timer;
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_EQ(timer.FlHandle, 0);
    EXPECT_EQ(timer.FSearchType, psDefault);
    EXPECT_EQ(timer.FPadTypes, PadTypeBit(ptUnknown));
    EXPECT_TRUE(timer.FPadSerial.empty());

    timer.FSearchType = psSerialNo;
    timer.FPadSerial = "VP0000001";
    timer.FPadTypes = 208;
    SharedPadState.Status = 4;
    timer.StopWaitableTimer();
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_EQ(timer.FSearchType, psDefault);
    EXPECT_EQ(timer.FPadTypes, PadTypeBit(ptUnknown));
    EXPECT_TRUE(timer.FPadSerial.empty());
}

// The unarmed wait runs 3900 ms in 100 ms steps, pumping once per step, which gives 39 calls; the
// handle is set only while the wait runs.
TEST_F(HidWaitTimerTest, WithoutEventsTheWaitEndsAfter3900Ms) {
    THidWaitTimer timer;
    int handleDuringWait = 0;
    FPump.FHook = [&](std::int64_t) { handleDuringWait = timer.FlHandle; };
    timer.RunWaitableTimer();
    EXPECT_EQ(FClock.Ms(), 3900);
    EXPECT_EQ(timer.FlBusy, 0);
    EXPECT_NE(handleDuringWait, 0);
    EXPECT_EQ(timer.FlHandle, 0);
    EXPECT_EQ(FPump.FCalls, 39) << "a 100 ms pause, then the events";
}

// The hook re-arms the timer every 2000 ms, including at 32000 ms; the test expects only the arms
// up to 30000 ms to count, and the wait to end 3900 ms after the last of them.
TEST_F(HidWaitTimerTest, ReArmingExtendsTheWaitUntil30sFromItsStart) {
    THidWaitTimer timer;
    std::int64_t lastArm = -1;
    FPump.FHook = [&](std::int64_t ms) {
        if (ms % 2000 == 0) {
            timer.UpdateWaitableTimer(6000);
            if (ms <= 30000)
                lastArm = ms;
        }
    };
    timer.RunWaitableTimer();
    EXPECT_EQ(lastArm, 30000);
    EXPECT_EQ(FClock.Ms(), 30000 + 3900) << "re-arming after 30 s is ignored";
}

// Worked case: re-armed at 1000 ms with 1000, which the test counts as 650 ms from then, so the
// wait ends at 1700 ms rather than 3900.
TEST_F(HidWaitTimerTest, ReArmingWithSmallerValuesShortensTheDeadline) {
    THidWaitTimer timer;
    FPump.FHook = [&](std::int64_t ms) {
        if (ms == 1000)
            timer.UpdateWaitableTimer(1000); // 650 ms from now
    };
    timer.RunWaitableTimer();
    EXPECT_EQ(FClock.Ms(), 1700);
}

// The stop comes at 1200 ms and allows at most one more 100 ms step; stopping also sets Status
// back to 1.
TEST_F(HidWaitTimerTest, StopFromAHandlerEndsTheWaitWithinOneStep) {
    THidWaitTimer timer;
    FPump.FHook = [&](std::int64_t ms) {
        if (ms == 1200) {
            SharedPadState.Status = 4; // the cancel button
            timer.StopWaitableTimer();
        }
    };
    timer.RunWaitableTimer();
    EXPECT_LE(FClock.Ms(), 1300);
    EXPECT_EQ(timer.FlBusy, 0);
    EXPECT_EQ(SharedPadState.Status, 1);
}

// In both cases the probe is asked. With Status 0, input at 500 ms ends the wait and leaves FlBusy
// at 1; with Status 1, the wait runs its full 3900 ms.
TEST_F(HidWaitTimerTest, WindowInputEndsTheWaitOnlyWhileTheStatusIsZero) {
    for (const std::uint8_t status : {0, 1}) {
        SCOPED_TRACE(int{status});
        THidWaitTimer timer;
        FClock.FStart = FClock.FNow;
        SharedPadState.Status = status;
        int asked = 0;
        timer.SetInputProbe([&] {
            ++asked;
            return FClock.Ms() >= 500;
        });
        timer.RunWaitableTimer();
        EXPECT_GT(asked, 0);
        if (status == 0) {
            EXPECT_EQ(FClock.Ms(), 500);
            EXPECT_EQ(timer.FlBusy, 1);
        } else {
            EXPECT_EQ(FClock.Ms(), 3900);
            EXPECT_EQ(timer.FlBusy, 0);
        }
    }
}

TEST_F(HidWaitTimerTest, ReArmingWhileTheApplicationTerminatesFiresAtOnce) {
    THidWaitTimer timer;
    FPump.FHook = [&](std::int64_t ms) {
        if (ms == 800) {
            FPump.FTerminating = true;
            timer.UpdateWaitableTimer(6000);
        }
    };
    timer.RunWaitableTimer();
    EXPECT_EQ(FClock.Ms(), 800);
}

// Updating or stopping before any wait arms nothing, so the following run still lasts the full
// 3900 ms.
TEST_F(HidWaitTimerTest, OutsideAWaitUpdateAndStopArmNothing) {
    THidWaitTimer timer;
    timer.UpdateWaitableTimer(0);
    timer.StopWaitableTimer();
    EXPECT_EQ(timer.FlHandle, 0);
    timer.RunWaitableTimer();
    EXPECT_EQ(FClock.Ms(), 3900) << "nothing left over makes the next wait fire early";
}

// Worked case: the start is 0xFFFFFF00 ms, and 512 ms later the 32-bit count has wrapped to 0x100;
// the unsigned difference 0x100 - 0xFFFFFF00 is still 512.
TEST_F(HidWaitTimerTest, ElapsedTimeWrapsAround32Bits) {
    THidWaitTimer timer;
    FClock.FNow = TPadTime{} + std::chrono::milliseconds(0xFFFFFF00LL);
    timer.ResetTimeCounter();
    EXPECT_EQ(timer.FstartTime, 0xFFFFFF00u);
    FClock.FNow += 512ms;
    EXPECT_EQ(timer.GetElapsedTime(), 512);
}
