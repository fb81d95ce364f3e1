// What the pad tests share: a pad clock that only counts, an event pump over the test's Qt event loop
// with a hook, a pad that counts the reports it sees, a queue that runs a test bed's bus requests on
// the test's thread, a fixture that binds the pad code's globals to these, and one that puts padsim's
// pad model in an in-process test bed and collects its endpoints into HidEndPoints the way the pad
// finder does.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../platform/hid/EventLoopTestSupport.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "discovery/PadCollector.h"
#include "pad/HidGlobals.h"
#include "pad/PadClock.h"
#include "padsim/PadModel.h"
#include "padsim/PadTestbed.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDeviceController.h"

// Pumps Qt events in real time until the condition holds; false when it still does not after the
// timeout (generous: the machine is shared).
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000) {
    return WaitWithin(timeoutMs, condition);
}

// Time that moves only when the code under test sleeps.
class TFakeClock final : public TPadClock {
public:
    TPadTime Now() const override { return FNow; }
    void Sleep(std::chrono::milliseconds Duration) override {
        FNow += Duration;
        FSleeps.push_back(Duration.count());
    }
    std::int64_t ElapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(FNow - TPadTime{}).count();
    }
    int Count(std::int64_t ms) const {
        return static_cast<int>(std::count(FSleeps.begin(), FSleeps.end(), ms));
    }

    TPadTime FNow{};
    std::vector<std::int64_t> FSleeps;
};

// Processes the test thread's Qt events, then runs the hook (if any) with the number of the call.
class TTestPump final : public TEventPump {
public:
    void ProcessPendingEvents() override {
        ++FCalls;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (FHook)
            FHook(FCalls);
    }
    bool Terminating() const override { return FTerminating; }
    void RequestTerminate() override { FTerminating = true; }

    std::function<void(int call)> FHook;
    int FCalls = 0;
    bool FTerminating = false;
};

// A device that hands every report to a pad model of its own and passes the model's bus events on;
// the recording pads derive from it and override the transfers they watch.
class TModelPad : public IPadDevice {
public:
    explicit TModelPad(TPadOptions Options) : FModel(std::move(Options)) {
        FModel.OnLeaveBus = [this] {
            if (OnLeaveBus)
                OnLeaveBus();
        };
        FModel.OnReturnToBus = [this] {
            if (OnReturnToBus)
                OnReturnToBus();
        };
    }

    TPadUsbIdentity Identity() const override { return FModel.Identity(); }
    void SetFeature(int iface, std::span<const std::uint8_t> report) override {
        FModel.SetFeature(iface, report);
    }
    std::vector<std::uint8_t> GetFeature(int iface) override { return FModel.GetFeature(iface); }
    bool Output(int iface, std::span<const std::uint8_t> report) override {
        return FModel.Output(iface, report);
    }
    std::optional<std::vector<std::uint8_t>> ReadInput(int iface) override { return FModel.ReadInput(iface); }
    bool UsbTiming() const override { return FModel.UsbTiming(); }
    int ReportError(TPadTransfer kind, int iface, std::span<const std::uint8_t> report) const override {
        return FModel.ReportError(kind, iface, report);
    }

    TPadModel FModel;
};

// The pad model seen through a counter: every feature report in and out, per interface, and the
// command code of every feature report sent to the pad.
class TCountingPad final : public TModelPad {
public:
    using TModelPad::TModelPad;

    void SetFeature(int iface, std::span<const std::uint8_t> report) override {
        {
            const std::lock_guard lock(FMutex);
            if (iface != 0)
                ++FOtherInterface;
            FCommands.push_back(report.size() > 1 ? report[1] : 0);
        }
        FModel.SetFeature(iface, report);
    }
    std::vector<std::uint8_t> GetFeature(int iface) override {
        {
            const std::lock_guard lock(FMutex);
            if (iface != 0)
                ++FOtherInterface;
            ++FReads;
        }
        return FModel.GetFeature(iface);
    }

    std::vector<std::uint8_t> Commands() const {
        const std::lock_guard lock(FMutex);
        return FCommands;
    }
    int Reads() const {
        const std::lock_guard lock(FMutex);
        return FReads;
    }
    int OtherInterface() const {
        const std::lock_guard lock(FMutex);
        return FOtherInterface;
    }
    void ClearCounts() {
        const std::lock_guard lock(FMutex);
        FCommands.clear();
        FReads = 0;
        FOtherInterface = 0;
    }

private:
    mutable std::mutex FMutex;
    std::vector<std::uint8_t> FCommands;
    int FReads = 0;
    int FOtherInterface = 0;
};

// The pad's bus requests wait in a queue of ours that a timer of the test's thread empties: posting
// them through Qt from the pad's thread would hide the hand-over from ThreadSanitizer, which does not
// see Qt's own locks. A fixture declares its queue before the test bed the queue serves.
class TBusQueue {
public:
    // Makes Testbed hand its bus requests to this queue and starts the timer (once).
    void Serve(TPadTestbed &Testbed) {
        Testbed.SetBusExecutor([this](std::function<void()> request) {
            const std::lock_guard lock(FMutex);
            FRequests.push_back(std::move(request));
        });
        if (!FTimer) {
            FTimer = std::make_unique<QTimer>();
            QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Run(); });
            FTimer->start(1);
        }
    }
    // Stops the timer; requests that still wait are not run.
    void Stop() { FTimer.reset(); }
    // Runs the requests that wait, in their order.
    void Run() {
        std::deque<std::function<void()>> requests;
        {
            const std::lock_guard lock(FMutex);
            requests.swap(FRequests);
        }
        for (auto &request : requests)
            request();
    }

private:
    std::mutex FMutex;
    std::deque<std::function<void()>> FRequests;
    std::unique_ptr<QTimer> FTimer;
};

// The pad code's globals for one test: fresh shared state, a pad clock that counts instead of
// sleeping, events through TTestPump and log lines into FLog. The bus queue is here so that it
// outlives the test bed of the fixture that derives from this one; TearDown stops it.
class PadGlobalsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitHidGlobals();
        SetPadClock(&FClock);
        SetEventPump(&FPump);
        SetLogBook(&FLog);
    }

    void TearDown() override {
        FBus.Stop();
        SetLogBook(nullptr);
        SetEventPump(nullptr);
        SetPadClock(nullptr);
        FinalizeHidGlobals();
    }

    TFakeClock FClock;
    TTestPump FPump;
    std::vector<std::string> FLog;
    TBusQueue FBus;
};

// Every pad type, an unknown one too: the fixtures' searches take every device of a test bed.
constexpr TPadTypeSet EveryPadType = static_cast<TPadTypeSet>((1u << PadTypeCount) - 1);

// One emulated pad in a test bed; its endpoints (all but "Interface 2") collected into HidEndPoints
// by the pad collector, as the program collects them, each removed and checked in when it is
// unplugged. The collector counts what it reports.
class PadTestbedFixture : public PadGlobalsFixture, public TPadSearchObserver {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication("test_pad"); }

    void TearDown() override {
        FCollector.reset();
        PadGlobalsFixture::TearDown();
    }

    // Plugs in a pad model (after unplugging the pad of an earlier start) and collects it.
    void Start(TPadOptions options = {}) {
        options.ResetDelayMs = std::min(options.ResetDelayMs, 200);
        auto pad = std::make_unique<TCountingPad>(options);
        FPad = pad.get();
        StartWith(std::move(pad));
        FPad->ClearCounts();
    }

    // Plugs in any pad (kept by the fixture, so that it outlives the test bed) and collects it.
    void StartWith(std::unique_ptr<IPadDevice> pad) {
        FCollector.reset();
        if (FPadIndex >= 0)
            FTestbed.Unplug(FPadIndex);
        ClearPadEndpoints();
        FPads.push_back(std::move(pad));
        FBus.Serve(FTestbed);
        FPadIndex = FTestbed.AddPad(*FPads.back());
        Collect();
        ASSERT_FALSE(HidEndPoints->empty()) << "the pad's endpoints were not collected";
        FLog.clear();
        FClock.FSleeps.clear();
    }

    // A fresh collector searches the test bed for devices of every type; between searches it keeps
    // collecting what comes back. The status stays as it was.
    void Collect() {
        const std::uint8_t status = SharedPadState.Status;
        FCollector = std::make_unique<TPadCollector>();
        FCollector->SetObserver(this);
        FCollector->FindPadHandle(EveryPadType, true);
        // The scan the new controller posted itself comes now, not in the middle of a test.
        QCoreApplication::processEvents();
        SharedPadState.Status = status;
    }

    void DeviceArrived(const THidDevice & /*Device*/) override { ++FArrivals; }
    void EndpointUnplugged(const THidDevice & /*Device*/) override { ++FUnplugs; }

    int CountLog(const std::string &line) const {
        return static_cast<int>(std::count(FLog.begin(), FLog.end(), line));
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        std::copy_if(FLog.begin(), FLog.end(), std::back_inserter(errors),
                     [](const std::string &line) { return line.starts_with("[ERROR]:"); });
        return errors;
    }

    std::atomic<int> FArrivals{0};
    std::atomic<int> FUnplugs{0};
    // The pad outlives the test bed, the test bed outlives the controller.
    std::vector<std::unique_ptr<IPadDevice>> FPads;
    TCountingPad *FPad = nullptr; // the latest pad model
    int FPadIndex = -1;
    TPadTestbed FTestbed;
    std::unique_ptr<TPadCollector> FCollector;
};
