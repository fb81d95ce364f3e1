// The pad collector without any widget: emulated pads in an in-process test bed, an observer that
// records what a person would see, and the searches' results in HidEndPoints and the status. Time is
// the counting pad clock except where a pad presents its interfaces with gaps.
#include "PadTestSupport.h"

#include "discovery/PadCollector.h"
#include "pad/HidGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records what the collector tells; its answers to the retry question are the test's.
class TRecordingObserver final : public TPadSearchObserver {
public:
    void SearchShown(bool Silent) override { FCalls.push_back(Silent ? "shown silent" : "shown"); }
    void SearchHidden() override { FCalls.push_back("hidden"); }
    bool AskRetry(bool Silent) override {
        FCalls.push_back(Silent ? "retry? silent" : "retry?");
        return std::exchange(FRetries, FRetries > 0 ? FRetries - 1 : 0) > 0;
    }
    void DeviceArrived(const THidDevice &Device) override { FArrived.push_back(Device.ProductName()); }
    void EndpointUnplugged(const THidDevice &) override { ++FUnplugged; }

    std::vector<std::string> FCalls;
    std::vector<std::string> FArrived;
    int FRetries = 0;
    int FUnplugged = 0;
};

class PadCollectorTest : public PadGlobalsFixture {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication("test_discovery"); }
    void SetUp() override {
        PadGlobalsFixture::SetUp();
        FBus.Serve(FTestbed);
    }
    void TearDown() override {
        FCollector.reset();
        PadGlobalsFixture::TearDown();
    }

    TModelPad &AddPad(TPadType Type, const std::string &Serial, TPadArrival Arrival = {}) {
        TPadOptions options;
        options.Type = Type;
        options.Serial = Serial;
        options.ResetDelayMs = 300;
        FPads.push_back(std::make_unique<TModelPad>(options));
        FPadIndex.push_back(FTestbed.AddPad(*FPads.back(), Arrival));
        return *FPads.back();
    }
    TPadCollector &Collector(TPadSearchObserver *Observer) {
        FCollector.reset();
        FCollector = std::make_unique<TPadCollector>();
        FCollector->SetObserver(Observer);
        return *FCollector;
    }
    std::vector<int> EndpointInterfaces() const {
        std::vector<int> numbers;
        for (THidDevice *device : *HidEndPoints)
            numbers.push_back(device->InterfaceNumber());
        return numbers;
    }
    std::vector<std::string> EndpointSerials() const {
        std::vector<std::string> serials;
        for (THidDevice *device : *HidEndPoints)
            serials.push_back(device->SerialNumber());
        return serials;
    }
    int CountLog(const std::string &Start) const {
        return static_cast<int>(std::count_if(
            FLog.begin(), FLog.end(), [&](const std::string &line) { return line.starts_with(Start); }));
    }

    // The pads outlive the test bed, the test bed outlives the collector.
    std::vector<std::unique_ptr<TModelPad>> FPads;
    std::vector<int> FPadIndex;
    TPadTestbed FTestbed;
    // The observer outlives the collector, which tells it of its end.
    TRecordingObserver FObserver;
    std::unique_ptr<TPadCollector> FCollector;
};

constexpr TPadTypeSet FrameTypes = PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad);

} // namespace

// Interfaces that come 400 ms apart, the first one last: a search without any observer waits for
// all of them, keeps them in interface order and ends once the last has come, with no question.
TEST_F(PadCollectorTest, ASilentSearchWaitsForEveryInterfaceOfThePad) {
    SetPadClock(nullptr);
    AddPad(ptLirraPad, "VP0000001", {400, aoReverse, 0});
    SharedPadState.Status = rsWriteFailed;
    TPadCollector &collector = Collector(nullptr);
    EXPECT_EQ(SharedPadState.Status, rsWriteFailed) << "a new collector leaves the status alone";
    SharedPadState.Status = rsSuccess;
    const auto start = std::chrono::steady_clock::now();
    collector.FindPadHandle(FrameTypes, true);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(EndpointInterfaces(), (std::vector<int>{0, 1}));
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Search ended complete after "), 1);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Collection is Completed: count=2"), 1);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Try searching for PAd again?"), 0);
    EXPECT_LT(took, std::chrono::milliseconds(3900)) << "the wait did not run out";
}

// A pad expected with more endpoints than it has is never complete, even once every HID interface of
// it is seen: the wait runs out and the search ends without the pad.
TEST_F(PadCollectorTest, APadWithFewerEndpointsThanExpectedIsNotComplete) {
    AddPad(ptLirraPad, "VP0000001");
    // "Interface 2" is excluded: three endpoints are needed, the pad has two.
    SharedPadState.ExpectedEndpoints = 4;
    Collector(nullptr).FindPadHandle(FrameTypes, true);

    EXPECT_EQ(EndpointInterfaces(), (std::vector<int>{0, 1}));
    EXPECT_EQ(SharedPadState.Status, rsNoPad);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Search ended complete after "), 0);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Collection is Completed"), 0);
}

// The observer sees the search shown (silent or not) and hidden, every device the controller
// reports (the excluded interface too), and the retry question when nothing complete came; a yes
// runs the wait once more.
TEST_F(PadCollectorTest, TheObserverSeesTheSearchAndAnswersTheRetryQuestion) {
    const struct {
        bool Silent;
        int Retries;
        std::vector<std::string> Calls;
    } cases[] = {
        {true, 0, {"shown silent", "retry? silent", "hidden"}},
        {false, 0, {"shown", "retry?", "hidden"}},
        {true, 1, {"shown silent", "retry? silent", "hidden"}},
    };
    AddPad(ptLirraPad, "VP0000001");
    std::vector<std::int64_t> took;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "silent " << c.Silent << ", retries " << c.Retries);
        FCollector.reset();
        FObserver = {};
        FObserver.FRetries = c.Retries;
        FLog.clear();
        const std::int64_t start = FClock.ElapsedMs();
        // A pad of another family: seen, never collected.
        Collector(&FObserver).FindPadHandle(PadTypeBit(ptZeltoPad), c.Silent);
        took.push_back(FClock.ElapsedMs() - start);
        EXPECT_EQ(FObserver.FCalls, c.Calls);
        EXPECT_EQ(FObserver.FArrived,
                  (std::vector<std::string>{"Velisto Pad Lirra", "Velisto Pad Lirra", "Interface 2"}));
        EXPECT_TRUE(HidEndPoints->empty());
        EXPECT_EQ(SharedPadState.Status, 1);
        EXPECT_EQ(CountLog("[Info]:TPadFinder:: Try searching for PAd again?"), 1);
    }
    EXPECT_GE(took[0], 3900) << "one wait";
    EXPECT_GE(took[2], took[0] + 3900) << "a second wait after the yes";
}

// A serial search takes the endpoints of the pad with that serial only, beside a second pad. A
// cancel during the wait ends it at once (a person's cancel button); the question still comes.
TEST_F(PadCollectorTest, ASerialSearchTakesThatPadAndACancelEndsTheWait) {
    AddPad(ptLirraPad, "VP0000001");
    AddPad(ptLirraPad, "VP0000002");
    TPadCollector &collector = Collector(&FObserver);
    collector.FindPadHandle(std::string("VP0000002"), true);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(EndpointSerials(), (std::vector<std::string>{"VP0000002", "VP0000002"}));

    FObserver.FCalls.clear();
    FPump.FHook = [&collector](int) {
        if (collector.HIDWaitTimer->FlHandle != 0)
            collector.Cancel();
    };
    const std::int64_t start = FClock.ElapsedMs();
    collector.FindPadHandle(std::string("VP0000009"), true);
    FPump.FHook = nullptr;
    EXPECT_LT(FClock.ElapsedMs() - start, 3900) << "the wait ended early";
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_TRUE(HidEndPoints->empty());
    EXPECT_EQ(FObserver.FCalls, (std::vector<std::string>{"shown silent", "retry? silent", "hidden"}));
}

// After new sign screens the pad is reset, leaves the bus and comes back: the reset search finds
// the same pad again after the pause; between searches the controller follows the pad.
TEST_F(PadCollectorTest, TheResetSearchFindsThePadAgainAfterItsReset) {
    SetPadClock(nullptr);
    TModelPad &pad = AddPad(ptLirraPad, "VP0000001");
    TPadCollector &collector = Collector(&FObserver);
    collector.FindPadHandle(FrameTypes, true);
    ASSERT_EQ(SharedPadState.Status, 0);
    int left = 0;
    pad.OnLeaveBus = [&left] { ++left; };

    collector.ResetAndSearch(true);
    EXPECT_EQ(left, 1) << "the pad was reset";
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(EndpointInterfaces(), (std::vector<int>{0, 1}));
    EXPECT_EQ(FObserver.FUnplugged, 2) << "the old endpoints left with the old controller";
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Searching for Pad... default"), 1);
}
