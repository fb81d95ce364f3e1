// What the file-command and upload tests share: a pad model behind a recorder that can refuse a
// chosen command or hold an output report, and a fixture that plugs in one or more such pads,
// collects their endpoints the way the pad finder does and switches the first pad to mode 7.
#pragma once

#include "PadTestSupport.h"

#include "pad/Hidutilitys.h"

#include <condition_variable>
#include <map>
#include <numeric>
#include <set>

inline TBytes Pattern(std::size_t size, unsigned seed = 1) {
    TBytes data(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto &b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

// One thing the pad saw or answered, in order.
struct TPadEvent {
    enum TKind { ekCommand, ekAnswer, ekOutput } Kind;
    int Interface;
    std::uint8_t Code;   // command code (ekCommand, ekAnswer) or report code (ekOutput)
    std::uint8_t Status; // ekAnswer: the status answered
    std::uint32_t Value; // ekCommand: bytes 2-5; ekOutput: the chunk's offset
    std::string Name;    // ekCommand: bytes 2-21 up to the first 0
    std::uint8_t Byte22; // ekCommand
};

// The pad model seen through a recorder. It can refuse the n-th command of a code with a status
// (the model never sees that command) and hold the n-th output report until Release.
class TFaultPad final : public TModelPad {
public:
    using TModelPad::TModelPad;
    ~TFaultPad() override { Release(); }

    // The Nth command of Code from now on, and the Times - 1 after it, are answered with Status.
    void Refuse(std::uint8_t Code, int Nth, std::uint8_t Status, int Times = 1) {
        const std::lock_guard lock(FMutex);
        FRefusals[Code] = {FSeen[Code] + Nth, FSeen[Code] + Nth + Times - 1, Status};
    }
    // The Nth output report (counted from 1) on a data interface other than the first waits until
    // Release; the first interface, which also carries the commands, is never held.
    void Hold(int Interface, int Nth) {
        const std::lock_guard lock(FMutex);
        FHoldInterface = Interface;
        FHoldAt = Nth;
        FHeld = false;
        FReleased = false;
    }
    void Release() {
        const std::lock_guard lock(FMutex);
        FReleased = true;
        FWake.notify_all();
    }
    bool Holding() const {
        const std::lock_guard lock(FMutex);
        return FHeld && !FReleased;
    }

    TPadUsbIdentity Identity() const override { return FModel.Identity(); }
    void SetFeature(int iface, std::span<const std::uint8_t> report) override {
        const std::uint8_t code = report.size() > 1 ? report[1] : 0;
        bool refuse = false;
        {
            const std::lock_guard lock(FMutex);
            TPadEvent event{TPadEvent::ekCommand, iface, code, 0, 0, {}, 0};
            if (report.size() >= 23) {
                event.Value = report[2] | report[3] << 8 | report[4] << 16 |
                              static_cast<std::uint32_t>(report[5]) << 24;
                for (std::size_t i = 2; i < 22 && report[i] != 0; ++i)
                    event.Name += static_cast<char>(report[i]);
                event.Byte22 = report[22];
            }
            FEvents.push_back(event);
            const int seen = ++FSeen[code];
            const auto refusal = FRefusals.find(code);
            FRefusing =
                refusal != FRefusals.end() && refusal->second.First <= seen && seen <= refusal->second.Last;
            if (FRefusing) {
                FRefusal.fill(0);
                FRefusal[1] = code;
                FRefusal[2] = refusal->second.Status;
                refuse = true;
            }
        }
        if (!refuse) {
            const std::lock_guard model(FModelMutex);
            FModel.SetFeature(iface, report);
        }
    }
    std::vector<std::uint8_t> GetFeature(int iface) override {
        std::vector<std::uint8_t> answer;
        {
            const std::lock_guard lock(FMutex);
            if (FRefusing)
                answer.assign(FRefusal.begin(), FRefusal.end());
        }
        if (answer.empty()) {
            const std::lock_guard model(FModelMutex);
            answer = FModel.GetFeature(iface);
        }
        const std::lock_guard lock(FMutex);
        FEvents.push_back({TPadEvent::ekAnswer,
                           iface,
                           answer.size() > 1 ? answer[1] : std::uint8_t{0},
                           answer.size() > 2 ? answer[2] : std::uint8_t{0},
                           0,
                           {},
                           0});
        return answer;
    }
    bool Output(int iface, std::span<const std::uint8_t> report) override {
        {
            std::unique_lock lock(FMutex);
            const int nth = iface == FHoldInterface ? ++FHoldCount : 0;
            FEvents.push_back(
                {TPadEvent::ekOutput,
                 iface,
                 report.size() > 1 ? report[1] : std::uint8_t{0},
                 0,
                 report.size() > 4 ? static_cast<std::uint32_t>(report[3] | report[4] << 8) : 0u,
                 {},
                 0});
            if (nth != 0 && nth == FHoldAt) {
                FHeld = true;
                FWake.wait(lock, [this] { return FReleased; });
            }
        }
        const std::lock_guard model(FModelMutex);
        return FModel.Output(iface, report);
    }

    std::vector<TPadEvent> Events() const {
        const std::lock_guard lock(FMutex);
        return FEvents;
    }
    void ClearEvents() {
        const std::lock_guard lock(FMutex);
        FEvents.clear();
    }
    // The commands of a code, in order.
    std::vector<TPadEvent> CommandsOf(std::uint8_t code) const {
        std::vector<TPadEvent> result;
        for (const auto &event : Events())
            if (event.Kind == TPadEvent::ekCommand && event.Code == code)
                result.push_back(event);
        return result;
    }
    int OutputCount() const {
        int n = 0;
        for (const auto &event : Events())
            n += event.Kind == TPadEvent::ekOutput;
        return n;
    }
    // Whether every command of a code was polled until it answered 0 before anything else happened.
    bool EachConfirmed(std::uint8_t code) const {
        const auto events = Events();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].Kind != TPadEvent::ekCommand || events[i].Code != code)
                continue;
            std::size_t j = i + 1;
            while (j < events.size() && events[j].Kind == TPadEvent::ekAnswer && events[j].Status != 0)
                ++j;
            if (j == events.size() || events[j].Kind != TPadEvent::ekAnswer || events[j].Code != code)
                return false;
        }
        return true;
    }

    std::optional<TBytes> FileBytes(const std::string &name) {
        const std::lock_guard model(FModelMutex);
        const auto size = FModel.Files().SizeOf(name);
        if (!size)
            return std::nullopt;
        auto data = FModel.Files().Read(name, 0, static_cast<std::size_t>(*size));
        if (!data)
            return std::nullopt;
        return TBytes(data->begin(), data->end());
    }
    void PutFile(const std::string &name, const TBytes &data) {
        const std::lock_guard model(FModelMutex);
        ASSERT_TRUE(FModel.Files().Create(name));
        ASSERT_TRUE(FModel.Files().Append(name, data));
    }

private:
    mutable std::mutex FMutex;
    // The test thread reaches the pad's files directly: every call into the model is made under
    // this lock, so that the file accesses are ordered with the reports' (the hidraw path hides
    // that order from ThreadSanitizer).
    std::mutex FModelMutex;
    std::condition_variable FWake;
    std::vector<TPadEvent> FEvents;
    std::map<std::uint8_t, int> FSeen;
    struct TRefusal {
        int First;
        int Last;
        std::uint8_t Status;
    };
    std::map<std::uint8_t, TRefusal> FRefusals;
    bool FRefusing = false;
    TReport FRefusal{};
    int FHoldInterface = -1;
    int FHoldCount = 0;
    int FHoldAt = 0;
    bool FHeld = false;
    bool FReleased = false;
};

// The progress bar: its latest maximum and position.
class TProgressRecorder final : public TLogProgressView {
public:
    void SetMaximum(int Max) override { FMax = Max; }
    void SetPosition(int Position) override { FPosition = Position; }
    int Position() const override { return FPosition; }

    int FMax = -1;
    int FPosition = -1;
};

class PadFileFixture : public PadTestbedFixture {
protected:
    void TearDown() override {
        AppLogging.LogProgBar = nullptr;
        for (TFaultPad *pad : FFaultPads)
            pad->Release();
        PadTestbedFixture::TearDown();
    }

    // Plugs in one pad and switches it to mode 7, ready for file commands.
    TFaultPad &StartPad(TPadOptions options = {}) {
        std::vector<TPadOptions> list{std::move(options)};
        StartPads(list);
        return *FFaultPads.front();
    }

    // Plugs in all the pads at once, collects their endpoints (the first pad's first) and switches
    // the first pad to mode 7.
    void StartPads(std::vector<TPadOptions> options) {
        FCollector.reset();
        for (const int index : FStarted)
            FTestbed.Unplug(index);
        FStarted.clear();
        ClearPadEndpoints();
        FFaultPads.clear();
        FTestbed.SetBusExecutor([](std::function<void()> request) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(request), Qt::QueuedConnection);
        });
        for (auto &option : options) {
            option.ResetDelayMs = std::min(option.ResetDelayMs, 200);
            auto pad = std::make_unique<TFaultPad>(option);
            FFaultPads.push_back(pad.get());
            FPads.push_back(std::move(pad));
            FPadIndex = FTestbed.AddPad(*FPads.back());
            FStarted.push_back(FPadIndex);
        }
        Collect();
        ASSERT_FALSE(HidEndPoints->empty()) << "the pads' endpoints were not collected";
        ASSERT_EQ(CmdPadChangeMode(7, 0, true), 0);
        for (TFaultPad *pad : FFaultPads)
            pad->ClearEvents();
        FLog.clear();
        FClock.FSleeps.clear();
    }

    void WatchProgress() { AppLogging.LogProgBar = &FProgress; }

    std::vector<TFaultPad *> FFaultPads;
    std::vector<int> FStarted;
    TProgressRecorder FProgress;
};
