// The pad finder against emulated pads in an in-process test bed, on the offscreen platform. Time
// is the counting pad clock (waits take no real time) except in the tests whose pad leaves the bus or
// presents its interfaces with gaps; the finder's one-second animation ticks are given on that clock
// by the pump hook where a test needs them.
#include "PadTestSupport.h"

#include "discovery/DlgPadFinder.h"
#include "discovery/HidPadExtender.h"
#include "pad/HidWritter.h"
#include "pad/Hidutilitys.h"
#include "discovery/PadAccessHelp.h"
#include "platform/BitmapResources.h"
#include "platform/hid/HidDevice.h"

#include <QApplication>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const TPadTypeSet MainWindowTypes = PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad);

// padsim's pad model with a renamed last interface ("Interface 2" in another letter case), or with
// that interface only, input reports of any length on interface 0, and a count of the output
// reports each interface took.
class TFinderPad final : public IPadDevice {
public:
    explicit TFinderPad(TPadOptions Options, std::string LastInterface = {})
        : FModel(std::move(Options)), FLastInterface(std::move(LastInterface)) {
        FModel.OnLeaveBus = [this] {
            ++FLeaves;
            if (OnLeaveBus)
                OnLeaveBus();
        };
        FModel.OnReturnToBus = [this] {
            if (OnReturnToBus)
                OnReturnToBus();
        };
    }

    TPadUsbIdentity Identity() const override {
        if (IdentityOverride)
            return *IdentityOverride;
        TPadUsbIdentity id = FModel.Identity();
        if (!FLastInterface.empty())
            id.InterfaceNames.back() = FLastInterface;
        if (FOnlyLastInterface)
            id.InterfaceNames.erase(id.InterfaceNames.begin(), id.InterfaceNames.end() - 1);
        return id;
    }
    // Another device's USB identity (a keyboard) in place of the pad's.
    std::optional<TPadUsbIdentity> IdentityOverride;

    void SetFeature(int iface, std::span<const std::uint8_t> report) override {
        FModel.SetFeature(iface, report);
    }
    std::vector<std::uint8_t> GetFeature(int iface) override { return FModel.GetFeature(iface); }
    bool Output(int iface, std::span<const std::uint8_t> report) override {
        ++FOutputs.at(static_cast<std::size_t>(iface));
        return FModel.Output(iface, report);
    }
    std::optional<std::vector<std::uint8_t>> ReadInput(int iface) override {
        {
            const std::lock_guard lock(FMutex);
            if (iface == 0 && !FRawInput.empty()) {
                std::vector<std::uint8_t> report = std::move(FRawInput.front());
                FRawInput.pop_front();
                ++FRawDelivered;
                return report;
            }
        }
        return FModel.ReadInput(iface);
    }
    bool UsbTiming() const override { return FModel.UsbTiming(); }

    void QueueRawInput(std::vector<std::uint8_t> Report) {
        const std::lock_guard lock(FMutex);
        FRawInput.push_back(std::move(Report));
    }
    int RawDelivered() const {
        const std::lock_guard lock(FMutex);
        return FRawDelivered;
    }

    TPadModel FModel;
    std::atomic<int> FLeaves{0};
    std::array<std::atomic<int>, 16> FOutputs{};
    bool FOnlyLastInterface = false; // set before the pad is added

private:
    const std::string FLastInterface;
    mutable std::mutex FMutex;
    std::deque<std::vector<std::uint8_t>> FRawInput;
    int FRawDelivered = 0;
};

TPadOptions PadOf(TPadType Type, std::string Serial) {
    TPadOptions options;
    options.Type = Type;
    options.Serial = std::move(Serial);
    options.ResetDelayMs = 300;
    return options;
}

class PadFinderTest : public PadGlobalsFixture {
protected:
    void SetUp() override {
        PadGlobalsFixture::SetUp();
        FBus.Serve(FTestbed);
        TFormPadFinder::SetRetryAnswer([this](QMessageBox &box) {
            ++FPrompts;
            return FAnswer ? FAnswer(box) : QMessageBox::Cancel;
        });
        FFinder = std::make_unique<TFormPadFinder>();
        FPump.FHook = [this](int) { OnPump(); };
    }

    void TearDown() override {
        FPump.FHook = nullptr;
        FFinder.reset();
        TFormPadFinder::SetRetryAnswer(nullptr);
        PadGlobalsFixture::TearDown();
    }

    TFinderPad &AddPad(TPadOptions Options, std::string LastInterface = {}, TPadArrival Arrival = {},
                       bool OnlyLastInterface = false) {
        FPads.push_back(std::make_unique<TFinderPad>(std::move(Options), std::move(LastInterface)));
        FPads.back()->FOnlyLastInterface = OnlyLastInterface;
        FPadIndex.push_back(FTestbed.AddPad(*FPads.back(), Arrival));
        return *FPads.back();
    }

    // Changes or (Value null) removes an attribute of the USB device of the latest pad in sysfs.
    void SetUsbAttribute(const char *Name, const char *Value) {
        const std::string file = FTestbed.RootDir() + FTestbed.UsbSysPath(FPadIndex.back()) + "/" + Name;
        if (Value) {
            std::ofstream(file, std::ios::trunc) << Value << "\n";
        } else {
            ASSERT_EQ(std::remove(file.c_str()), 0) << file;
        }
    }

    std::vector<int> EndpointInterfaces() const {
        std::vector<int> numbers;
        for (THidDevice *device : *HidEndPoints)
            numbers.push_back(device->InterfaceNumber());
        return numbers;
    }

    // Every pumping: the animation ticks on the pad clock (when asked for), the length of the
    // running wait, and the test's own step.
    void OnPump() {
        const THidWaitTimer &timer = *FFinder->HIDWaitTimer;
        if (FTicks && FFinder->tmrAnimationTimer->isActive() && FClock.ElapsedMs() / 1000 != FTickSecond) {
            FTickSecond = FClock.ElapsedMs() / 1000;
            QMetaObject::invokeMethod(FFinder->tmrAnimationTimer, "timeout");
        }
        if (timer.FlHandle == 0)
            return;
        if (FWaits.empty() || timer.FstartTime != FWaitStart) {
            FWaitStart = timer.FstartTime;
            FWaits.push_back(0);
        }
        FWaits.back() = timer.GetElapsedTime();
        if (FDuringWait)
            FDuringWait(FWaits.back());
    }

    std::vector<std::string> EndpointSerials() const {
        std::vector<std::string> serials;
        for (THidDevice *device : *HidEndPoints)
            serials.push_back(device->SerialNumber());
        return serials;
    }
    int CountLog(const std::string &line) const {
        const std::vector<std::string> lines = ReadLogBook();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    bool LogHas(const std::string &start) const {
        const std::vector<std::string> lines = ReadLogBook();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.starts_with(start); });
    }

    std::vector<std::unique_ptr<TFinderPad>> FPads;
    std::vector<int> FPadIndex;
    TPadTestbed FTestbed;

    int FPrompts = 0;
    std::function<QMessageBox::StandardButton(QMessageBox &)> FAnswer;
    bool FTicks = false;
    std::int64_t FTickSecond = -1;
    std::uint32_t FWaitStart = 0;
    std::vector<std::int32_t> FWaits; // the length of each wait on the pad clock, in ms
    std::function<void(std::int32_t waitMs)> FDuringWait;

    std::unique_ptr<TFormPadFinder> FFinder;
};

} // namespace

TEST_F(PadFinderTest, SearchByTypeCollectsBothLirraEndpointsButNeverInterface2InAnyCase) {
    for (const std::string name : {"Interface 2", "INTERFACE 2", "interface 2", "iNTERFACE 2"}) {
        SCOPED_TRACE(name);
        if (!FPadIndex.empty())
            FTestbed.Unplug(FPadIndex.back());
        AddPad(PadOf(ptLirraPad, "VP0000001"), name);
        FLog.clear();

        FFinder->FindPadHandle(MainWindowTypes, true);

        EXPECT_EQ(SharedPadState.Status, 0);
        ASSERT_EQ(HidEndPoints->size(), 2u);
        for (THidDevice *device : *HidEndPoints)
            EXPECT_NE(QString::fromStdString(device->ProductName()).toLower(), "interface 2");
        EXPECT_EQ(GetPadType(), ptLirraPad);
        EXPECT_EQ(CountLog("[Info]:TPadFinder:: Searching for Pad... by type"), 1);
        EXPECT_EQ(CountLog("[Info]:TPadFinder::  onArrival Event: 1C01/2002/Velisto Pad Lirra/VP0000001"), 2);
        EXPECT_EQ(CountLog("[Info]:TPadFinder:: Collection is Completed: count=2"), 1);
        EXPECT_EQ(FPrompts, 0);
        EXPECT_FALSE(FFinder->isVisible()) << "a silent search keeps the dialog hidden";
    }
}

// A keyboard has no serial number and ids outside the product table; with no pad collected yet it
// is no endpoint of "the collected pad" either.
TEST_F(PadFinderTest, ASerialLessDeviceOutsideTheTableIsNeverCollectedWhenNoPadIsListed) {
    TPadUsbIdentity id;
    id.VendorId = 0x046D;
    id.ProductId = 0xC31C;
    id.Manufacturer = "Logi";
    id.Product = "USB Keyboard";
    id.InterfaceNames = {""};
    auto keyboard = std::make_unique<TFinderPad>(PadOf(ptLirraPad, "K"));
    keyboard->IdentityOverride = id;
    FPads.push_back(std::move(keyboard));
    FPadIndex.push_back(FTestbed.AddPad(*FPads.back()));
    FTicks = true;

    FFinder->FindPadHandle(std::string(), true);

    EXPECT_TRUE(HidEndPoints->empty());
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_FALSE(LogHas("[Info]:TPadFinder::  onArrival Event:"));
}

TEST_F(PadFinderTest, Interface2IsNeverCollectedEvenByItsSerialOrItsType) {
    AddPad(PadOf(ptLirraPad, "VP0000001"), "INTERFACE 2");
    FFinder->FindPadHandle(std::string("VP0000001"), true);
    EXPECT_EQ(HidEndPoints->size(), 2u);
    FFinder->FindPadHandle(false, true);
    EXPECT_EQ(HidEndPoints->size(), 2u);
    FFinder->FindPadHandle(std::string("1C01"), std::string("2002"), true);
    EXPECT_EQ(HidEndPoints->size(), 2u);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Searching for Pad... by (vid/pid)"), 1);
    EXPECT_EQ(SharedPadState.Status, 0);
}

// No pad, a pad of another family, and a pad that presents only its "Interface 2": nothing is
// collected, so nothing tells the wait that the pad is complete.
TEST_F(PadFinderTest, WithoutAWantedPadTheWaitLasts34SecondsThenPromptsOnceAndEndsWithStatus1) {
    const struct {
        const char *Case;
        TPadType Type; // ptUnknown: no pad
        bool OnlyInterface2;
    } cases[] = {
        {"no pad", ptUnknown, false},
        {"a Tamber pad", ptTamber1x, false},
        {"a Lirra pad with Interface 2 only", ptLirraPad, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        for (int index : FPadIndex)
            FTestbed.Unplug(index);
        if (c.Type != ptUnknown)
            AddPad(PadOf(c.Type, "VT0000001"), {}, {}, c.OnlyInterface2);
        FTicks = true;
        FWaits.clear();
        FPrompts = 0;
        FLog.clear();

        FFinder->FindPadHandle(MainWindowTypes, true);

        EXPECT_TRUE(HidEndPoints->empty());
        EXPECT_EQ(SharedPadState.Status, 1);
        EXPECT_EQ(FPrompts, 1);
        EXPECT_EQ(CountLog("[Info]:TPadFinder:: Try searching for PAd again?"), 1);
        // The ticks keep re-arming while nothing is collected, until 30 s after the start of the
        // wait; then it ends 3.9 s after the last re-arm (the last tick came within the second
        // before). Cancel: no second wait.
        ASSERT_EQ(FWaits.size(), 1u);
        EXPECT_GE(FWaits[0], 32900);
        EXPECT_LE(FWaits[0], 34100);
        EXPECT_FALSE(LogHas("[Info]:TPadFinder:: Collection is Completed"));
        EXPECT_FALSE(LogHas("[Info]:TPadFinder:: Search ended complete"));
    }
}

TEST_F(PadFinderTest, OkStartsASecondWaitWithoutASecondPrompt) {
    AddPad(PadOf(ptTamber1x, "VT0000001"));
    FAnswer = [](QMessageBox &box) {
        EXPECT_EQ(box.text().toStdString(),
                  "Pad not found.\rPlease disconnect/reconnect the pad and press OK!");
        EXPECT_EQ(box.windowTitle(), "Information");
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        return QMessageBox::Ok;
    };

    FFinder->FindPadHandle(MainWindowTypes, true);

    EXPECT_EQ(FPrompts, 1);
    ASSERT_EQ(FWaits.size(), 2u);
    EXPECT_GE(FWaits[1], 3900);
    EXPECT_EQ(SharedPadState.Status, 1);

    // A pad plugged in while the operator reads the prompt is collected by the second wait.
    FWaits.clear();
    FAnswer = [this](QMessageBox &) {
        AddPad(PadOf(ptZeltoPad, "VZ0000001"));
        EXPECT_TRUE(WaitFor([] { return HidEndPoints->size() == 2; }));
        return QMessageBox::Ok;
    };
    FLog.clear();
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(FPrompts, 2);
    EXPECT_EQ(FWaits.size(), 1u) << "the pad is complete before the second wait, which ends at once";
    EXPECT_TRUE(LogHas("[Info]:TPadFinder:: Search ended complete after "));
    EXPECT_EQ(GetPadType(), ptZeltoPad);
    EXPECT_EQ(SharedPadState.Status, 0);
}

TEST_F(PadFinderTest, OnTheOffscreenPlatformThePromptAnswersCancelAndSaysSo) {
    TFormPadFinder::SetRetryAnswer(nullptr);
    FFinder->FindPadHandle(false, true);
    EXPECT_EQ(FWaits.size(), 1u);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: No display to ask on: the retry prompt answers Cancel"), 1);
    EXPECT_EQ(SharedPadState.Status, 1);
}

// A silent search (the batch run's) cannot wait for a person for ever: its prompt counts the
// seconds down and answers Cancel by itself. A search whose dialog is shown waits for the operator.
TEST_F(PadFinderTest, TheSilentSearchsPromptCountsDownAndAnswersCancelByItself) {
    TFormPadFinder::SetRetryTimeout(1500);
    std::vector<QString> texts;
    std::int64_t shownMs = -1;
    int answer = -1;
    FAnswer = [&](QMessageBox &box) {
        texts.push_back(box.informativeText());
        QTimer::singleShot(800, &box, [&] { texts.push_back(box.informativeText()); });
        const auto start = std::chrono::steady_clock::now();
        answer = box.exec();
        shownMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        return static_cast<QMessageBox::StandardButton>(answer);
    };
    FFinder->FindPadHandle(MainWindowTypes, true);
    TFormPadFinder::SetRetryTimeout(0);

    EXPECT_EQ(FPrompts, 1);
    EXPECT_EQ(answer, QMessageBox::Cancel);
    EXPECT_GE(shownMs, 1300);
    EXPECT_LE(shownMs, 4000);
    EXPECT_EQ(texts, (std::vector<QString>{"This box answers Cancel by itself in 2 s.",
                                           "This box answers Cancel by itself in 1 s."}));
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Nobody answered the retry prompt within 2 s: it answered Cancel"),
              1);
    EXPECT_EQ(FWaits.size(), 1u) << "Cancel: no second wait";
    EXPECT_EQ(SharedPadState.Status, 1);

    texts.clear();
    FAnswer = [&](QMessageBox &box) {
        texts.push_back(box.informativeText());
        return QMessageBox::Cancel;
    };
    FFinder->FindPadHandle(MainWindowTypes, false);
    EXPECT_EQ(texts, std::vector<QString>{QString()}) << "no countdown while the operator watches";

    texts.clear();
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(texts, std::vector<QString>{"This box answers Cancel by itself in 30 s."}) << "30 s by default";
}

TEST_F(PadFinderTest, ADefaultSearchFindsTheSamePadByItsWholeSerialOnly) {
    const struct {
        const char *Wanted;
        const char *Other;
    } cases[] = {{"VP0000001", "VP0000002"}, {"VP0000000012", "VP0000000013"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Wanted);
        for (int index : FPadIndex)
            FTestbed.Unplug(index);
        AddPad(PadOf(ptLirraPad, c.Wanted));
        FFinder->FindPadHandle(MainWindowTypes, true);
        ASSERT_EQ(EndpointSerials(), (std::vector<std::string>{c.Wanted, c.Wanted}));
        AddPad(PadOf(ptLirraPad, c.Other));
        // The second pad arrives while idle and is not the pad of endpoint 0: the default criterion
        // of the idle state takes it for its type.
        ASSERT_TRUE(WaitFor([] { return HidEndPoints->size() == 4; }));

        FFinder->FindPadHandle(false, true);

        EXPECT_EQ(EndpointSerials(), (std::vector<std::string>{c.Wanted, c.Wanted}));
        EXPECT_EQ(SharedPadState.Status, 0);
    }
}

TEST_F(PadFinderTest, ASerialSearchComparesAnySerialWhole) {
    AddPad(PadOf(ptLirraPad, "VP00000012"));
    AddPad(PadOf(ptLirraPad, "VP00000013"));
    FFinder->FindPadHandle("VP00000013", false);
    EXPECT_EQ(EndpointSerials(), (std::vector<std::string>{"VP00000013", "VP00000013"}));
    EXPECT_EQ(FFinder->windowTitle(), "Search by Serial: VP00000013");
    FFinder->FindPadHandle("VP0000001", true);
    EXPECT_TRUE(HidEndPoints->empty()) << "a serial is not matched by its beginning";
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_EQ(FFinder->windowTitle(), "Search by Serial: VP0000001");
}

TEST_F(PadFinderTest, ResetAndSearchAgainFindsThePadWhenItIsBack) {
    TFinderPad &pad = AddPad(PadOf(ptLirraPad, "VP0000000012"));
    AddPad(PadOf(ptLirraPad, "VP0000000013"));
    FFinder->FindPadHandle("VP0000000012", true);
    ASSERT_EQ(HidEndPoints->size(), 2u);
    FLog.clear();
    // The one search in real time: the pad leaves the bus and comes back while the finder waits.
    FPump.FHook = nullptr;
    SetPadClock(nullptr);

    FFinder->FindPadHandle(true, true);

    EXPECT_EQ(pad.FLeaves, 1) << "the pad was not reset";
    EXPECT_EQ(EndpointSerials(), (std::vector<std::string>{"VP0000000012", "VP0000000012"}));
    EXPECT_EQ(EndpointInterfaces(), (std::vector<int>{0, 1}));
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Searching for Pad... default"), 1);
    EXPECT_TRUE(LogHas("[Info]:TPadFinder:: Search ended complete after "));
}

TEST_F(PadFinderTest, UnplugAndReplugWhileIdleRemoveAndRecollectTheEndpoints) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    FFinder->FindPadHandle(MainWindowTypes, true);
    ASSERT_EQ(HidEndPoints->size(), 2u);
    FLog.clear();

    FTestbed.Unplug(FPadIndex[0]);
    ASSERT_TRUE(WaitFor([] { return HidEndPoints->empty(); }));
    EXPECT_EQ(CountLog("[Info]:TPadFinder::  onUnpluging Event: Velisto Pad Lirra"), 2);
    FTestbed.Plug(FPadIndex[0]);
    ASSERT_TRUE(WaitFor([] { return HidEndPoints->size() == 2; }));
    EXPECT_EQ(GetPadSerial(), "VP0000001");
    EXPECT_EQ(SharedPadState.Status, 0) << "idle events do not change the search result";
}

TEST_F(PadFinderTest, ReleasingTheCancelButtonInsideEndsTheWaitOutsideItGoesOn) {
    const struct {
        QPoint Release;
        bool Ends;
    } cases[] = {{{10, 10}, true},  {{0, 0}, true},    {{96, 39}, true},
                 {{97, 10}, false}, {{-1, 20}, false}, {{40, 40}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Release.x() << "," << c.Release.y());
        FWaits.clear();
        FPrompts = 0;
        bool clicked = false;
        FDuringWait = [&](std::int32_t ms) {
            if (ms < 1000 || clicked)
                return;
            clicked = true;
            QTest::mousePress(FFinder->imgBtnCancel, Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseRelease(FFinder->imgBtnCancel, Qt::LeftButton, {}, c.Release);
        };

        FFinder->FindPadHandle(MainWindowTypes, false);

        EXPECT_TRUE(clicked);
        ASSERT_EQ(FWaits.size(), 1u);
        if (c.Ends)
            EXPECT_LE(FWaits[0], 1100);
        else
            EXPECT_GE(FWaits[0], 3900);
        EXPECT_EQ(FPrompts, 1) << "nothing was collected, so the prompt still comes";
        EXPECT_EQ(SharedPadState.Status, 1);
        EXPECT_FALSE(FFinder->isVisible());
    }
}

TEST_F(PadFinderTest, TheDialogIsShownCentredDuringANonSilentSearch) {
    QWidget main;
    main.setGeometry(100, 100, 800, 600);
    main.show();
    TFormPadFinder finder(&main);
    bool seen = false;
    FPump.FHook = [&](int) {
        if (!finder.isVisible() || seen)
            return;
        seen = true;
        EXPECT_EQ(finder.size(), QSize(305, 193));
        EXPECT_TRUE(finder.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(finder.windowTitle().isEmpty());
        EXPECT_EQ(finder.imgBtnCancel->size(), QSize(96, 39));
        // Centred up to the window frame's margins.
        EXPECT_LE((finder.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 10);
        EXPECT_FALSE(finder.isModal());
    };
    finder.FindPadHandle(false, false);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(finder.isVisible());
}

// The pad is there when the search starts: the new controller reports all its interfaces at once,
// so the search ends without a pause and without waiting, its endpoints in interface order.
TEST_F(PadFinderTest, ACompletePadEndsTheFirstSearchAtOnce) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    FTicks = true;
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(EndpointInterfaces(), (std::vector<int>{0, 1}));
    EXPECT_EQ(FClock.ElapsedMs(), 0) << "no pause, no wait";
    EXPECT_TRUE(FWaits.empty());
    EXPECT_EQ(
        CountLog("[Info]:TPadFinder:: Search ended complete after 0 ms: every HID interface of the pad is "
                 "seen"),
        1);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: Collection is Completed: count=2"), 1);
    EXPECT_EQ(FPrompts, 0);
}

// Where sysfs cannot tell the pad's HID interfaces, the wait ends 3.9 s after the last event, as
// before; the pad is found all the same.
TEST_F(PadFinderTest, WithoutTheInterfaceCountTheWaitEnds39AfterTheLastEvent) {
    const struct {
        const char *Attribute;
        const char *Value;
    } cases[] = {{"bNumInterfaces", " 4"}, {"bNumInterfaces", nullptr}, {"bConfigurationValue", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Attribute << " " << (c.Value ? c.Value : "removed"));
        for (int index : FPadIndex)
            FTestbed.Unplug(index);
        AddPad(PadOf(ptLirraPad, "VP0000001"));
        SetUsbAttribute(c.Attribute, c.Value);
        FTicks = true;
        FWaits.clear();
        FLog.clear();

        FFinder->FindPadHandle(MainWindowTypes, true);

        EXPECT_EQ(SharedPadState.Status, 0);
        EXPECT_EQ(EndpointInterfaces(), (std::vector<int>{0, 1}));
        // The collection is complete, so ticks do not re-arm; the controller's own scan re-arms
        // once at the first pumping.
        ASSERT_EQ(FWaits.size(), 1u);
        EXPECT_GE(FWaits[0], 3900);
        EXPECT_LE(FWaits[0], 4100);
        EXPECT_FALSE(LogHas("[Info]:TPadFinder:: Search ended complete"));
        EXPECT_EQ(CountLog("[Info]:TPadFinder:: Collection is Completed: count=2"), 1);
    }
}

// The 2 s pause (80 pumping steps of 25 ms) comes only where a pad may still be leaving the bus:
// after a reset, and where the old controller held the pad.
TEST_F(PadFinderTest, ThePauseComesAfterAResetOrWhereTheOldControllerHeldThePad) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    const auto pausesOf = [this](const std::function<void()> &search) {
        FClock.FSleeps.clear();
        search();
        return FClock.Count(25);
    };
    EXPECT_EQ(pausesOf([this] { FFinder->FindPadHandle(MainWindowTypes, true); }), 0) << "the first search";
    ASSERT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(pausesOf([this] { FFinder->FindPadHandle(MainWindowTypes, true); }), 80) << "a pad was held";
    ASSERT_EQ(SharedPadState.Status, 0);

    FTestbed.Unplug(FPadIndex[0]);
    ASSERT_TRUE(WaitFor([] { return HidEndPoints->empty(); }));
    EXPECT_EQ(pausesOf([this] { FFinder->FindPadHandle(MainWindowTypes, true); }), 0) << "nothing was held";

    // A reset search on a finder that holds nothing (so no reset command goes out) pauses too.
    FFinder = std::make_unique<TFormPadFinder>();
    EXPECT_EQ(pausesOf([this] { FFinder->FindPadHandle(true, true); }), 80) << "a reset search";
}

// The pad presents its interfaces 1.5 s apart, in interface order, reversed or shuffled: the search
// waits for every one of them, keeps the endpoints in interface order (endpoint 0 is the first
// interface, which carries the commands) and ends as soon as the last has come; the upload then runs
// over both data interfaces.
TEST_F(PadFinderTest, InterfacesArrivingWithGapsInAnyOrderAreAllCollectedInInterfaceOrder) {
    const TPadArrival cases[] = {{1500, aoInterface, 0}, {1500, aoReverse, 0}, {1500, aoShuffle, 3}};
    SetPadClock(nullptr);
    for (const TPadArrival &arrival : cases) {
        SCOPED_TRACE(arrival.Order);
        for (int index : FPadIndex)
            FTestbed.Unplug(index);
        const auto plugIn = std::chrono::steady_clock::now();
        TFinderPad &pad = AddPad(PadOf(ptLirraPad, "VP0000001"), {}, arrival);
        const std::vector<int> order = FTestbed.ArrivalOrder(FPadIndex.back());
        if (arrival.Order != aoInterface) {
            ASSERT_NE(order.front(), 0) << "the first interface must not come first here";
        }
        FWaits.clear();
        FLog.clear();

        FFinder->FindPadHandle(MainWindowTypes, true);
        const auto searched = std::chrono::steady_clock::now() - plugIn;

        EXPECT_EQ(SharedPadState.Status, 0);
        EXPECT_EQ(EndpointInterfaces(), (std::vector<int>{0, 1}));
        EXPECT_EQ(EndpointSerials(), (std::vector<std::string>{"VP0000001", "VP0000001"}));
        EXPECT_EQ(FPrompts, 0);
        // The last interface came 3 s after the plug-in; the search did not go on for another 3.9 s
        // after it.
        EXPECT_GE(searched, std::chrono::milliseconds(2900));
        EXPECT_LT(searched, std::chrono::milliseconds(6500));
        EXPECT_TRUE(LogHas("[Info]:TPadFinder:: Search ended complete after "));

        ASSERT_EQ(CmdPadChangeMode(7, 0, false), 0);
        const std::string data(10000, 'x');
        EXPECT_EQ(HidCollectionWriteImgStream(std::make_unique<std::stringstream>(data), "gap.img"), 10000);
        EXPECT_GT(pad.FOutputs[0], 0);
        EXPECT_GT(pad.FOutputs[1], 0);
        EXPECT_EQ(pad.FOutputs[0] + pad.FOutputs[1], 71 + 71 + 32) << "three blocks in 58-byte chunks";
        EXPECT_EQ(pad.FOutputs[2], 0) << "Interface 2 carries no data";
    }
}

TEST_F(PadFinderTest, TheOldControllerIsGoneBeforeThePause) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    FFinder->FindPadHandle(MainWindowTypes, true);
    ASSERT_EQ(HidEndPoints->size(), 2u);
    std::size_t duringPause = 99;
    FPump.FHook = [&](int) {
        if (FFinder->HIDWaitTimer->FlHandle == 0 && duringPause == 99)
            duringPause = HidEndPoints->size();
    };
    FLog.clear();
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(duringPause, 0u);
    EXPECT_EQ(CountLog("[Info]:TPadFinder::  onUnpluging Event: Velisto Pad Lirra"), 2);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: InitHidcontroller allready in list count=2"), 1);
}

TEST_F(PadFinderTest, TheSlideShowContinuesAcrossSearches) {
    FTicks = true;
    AnimationFrame = 3; // where an earlier search left it
    int ticks = 0;
    QObject::connect(FFinder->tmrAnimationTimer, &QTimer::timeout, [&] { ++ticks; });
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(AnimationFrame, (3 + ticks) % 5);
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(AnimationFrame, (3 + ticks) % 5);
}

TEST_F(PadFinderTest, TerminationRequestedKeepsStatus4AndStartsNothing) {
    // A pad of another family: the wait runs.
    AddPad(PadOf(ptTamber1x, "VT0000001"));
    FTicks = true;
    bool terminated = false;
    FDuringWait = [&](std::int32_t ms) {
        if (ms >= 1000 && !terminated) {
            terminated = true;
            TerminateApplication();
        }
    };
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_TRUE(terminated);
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_EQ(FPrompts, 0);
    ASSERT_EQ(FWaits.size(), 1u);
    EXPECT_LE(FWaits[0], 2200) << "the next tick ends the wait";

    FLog.clear();
    FFinder->FindPadHandle(false, true);
    FFinder->FindPadHandle(MainWindowTypes, false);
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_EQ(CountLog("[Info]:TPadFinder:: The application is terminating: no search"), 2);
    EXPECT_FALSE(LogHas("[Info]:TPadFinder:: Stop searching for Pad!"));
    EXPECT_EQ(FWaits.size(), 1u);
    EXPECT_EQ(FPrompts, 0);
}

TEST_F(PadFinderTest, AStatusOf4BeforeTheSearchIsKept) {
    SharedPadState.Status = 4;
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_TRUE(FWaits.empty());
}

TEST_F(PadFinderTest, AFailedClaimNamesTheNodeAndTheUdevRule) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    const std::string node = FTestbed.DeviceNodes(FPadIndex[0]).front();
    ASSERT_TRUE(std::filesystem::remove(FTestbed.RootDir() + node));
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(HidEndPoints->size(), 1u);
    // The reason is the open's own.
    EXPECT_TRUE(LogHas("[ERROR]:TPadFinder:: onArrival cannot claim " + node +
                       " (No such file or directory): the udev rule 70-qxpicloader.rules gives access to the "
                       "pad's hidraw nodes"));
    // The rule the line names is the one the build generates and installs.
    const char *source = getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream packaging(std::string(source) + "/packaging/CMakeLists.txt");
    const std::string build((std::istreambuf_iterator<char>(packaging)), std::istreambuf_iterator<char>());
    EXPECT_NE(build.find(std::string("/") + PadUdevRuleName + ")"), std::string::npos);
    const std::vector<std::string> lines = ReadLogBook();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find(std::string("udev rule ") + PadUdevRuleName) != std::string::npos;
    }));
}

// A node that cannot be opened yet (udev's rules still at work) is claimed when the finder offers it
// again after its wait: the pad is collected whole, without an error line and without the prompt.
TEST_F(PadFinderTest, AFailedClaimIsTriedAgainAfterTheWaitWithoutAnError) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    const std::string node = FTestbed.RootDir() + FTestbed.DeviceNodes(FPadIndex[0]).front();
    std::filesystem::rename(node, node + ".away");
    FDuringWait = [&node](std::int32_t) {
        if (std::filesystem::exists(node + ".away"))
            std::filesystem::rename(node + ".away", node);
    };
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_EQ(HidEndPoints->size(), 2u);
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(FPrompts, 0);
    const std::vector<std::string> lines = ReadLogBook();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string &line) { return line.starts_with("[ERROR]:"); }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("TPadFinder:: Offered again the devices that could not be claimed: count=1") !=
               std::string::npos;
    }));
}

TEST_F(PadFinderTest, InputReportsReachTheRegisteredSurfaceAndAShortOneIsSafe) {
    TFinderPad &pad = AddPad(PadOf(ptLirraPad, "VP0000001"));
    FFinder->FindPadHandle(MainWindowTypes, true);
    ASSERT_EQ(HidEndPoints->size(), 2u);
    QImage surface(100, 40, QImage::Format_RGB32);
    surface.fill(Qt::white);
    const QRgb blue = qRgb(0, 0, 255);
    FFinder->RegisterSignaturImage(&surface, surface.width(), surface.height());

    // Byte 101 is column 1 of row block 1: bits 0 and 7 are rows 8 and 15.
    const std::uint8_t bits[] = {0x81};
    pad.QueueRawInput(PadSignatureReport(101, bits));
    ASSERT_TRUE(WaitFor([&] { return surface.pixel(1, 8) == blue; }));
    EXPECT_EQ(surface.pixel(1, 15), blue);
    EXPECT_EQ(FFinder->HIDRLEReports->Container().count(), 2);

    // Ten bytes end before the bitmap fields: the rest of the record is 0 and nothing is drawn.
    pad.QueueRawInput({0x03, 0x01, 0x65, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(WaitFor([&] { return pad.RawDelivered() == 2; }));
    const std::uint8_t more[] = {0x01};
    pad.QueueRawInput(PadSignatureReport(102, more));
    ASSERT_TRUE(WaitFor([&] { return FFinder->HIDRLEReports->Container().count() == 3; }));
    EXPECT_EQ(surface.pixel(2, 8), blue);
    EXPECT_EQ(HidEndPoints->size(), 2u);

    // A new search unregisters the surface.
    FFinder->FindPadHandle(MainWindowTypes, true);
    EXPECT_FALSE(FFinder->HIDRLEReports->IsActivated());
}

TEST_F(PadFinderTest, AnIdentifierListThatIsNoNumberEndsTheSearchNotFound) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    FFinder->FindPadHandle(MainWindowTypes, true);
    ASSERT_EQ(SharedPadState.Status, 0);
    FFinder->FindPadHandle(std::string("1C01"), std::string("20zz"), true);
    EXPECT_EQ(SharedPadState.Status, 1);
    EXPECT_TRUE(LogHas("[ERROR]:FindPadHandle:: Exception class name = "));
    EXPECT_TRUE(LogHas("[ERROR]:FindPadHandle:: Exception message = "));
    EXPECT_FALSE(FFinder->tmrAnimationTimer->isActive());
}

TEST_F(PadFinderTest, WindowInputEndsAWaitWhileAPadIsAttached) {
    AddPad(PadOf(ptLirraPad, "VP0000001"));
    FFinder->FindPadHandle(MainWindowTypes, true);
    ASSERT_EQ(SharedPadState.Status, 0);
    FWaits.clear();
    FDuringWait = [this](std::int32_t ms) {
        if (ms == 1000)
            QTest::keyClick(FFinder.get(), Qt::Key_Space);
    };
    FFinder->HIDWaitTimer->RunWaitableTimer();
    ASSERT_EQ(FWaits.size(), 1u);
    EXPECT_EQ(FWaits[0], 1000);
    EXPECT_EQ(FFinder->HIDWaitTimer->FlBusy, 1);
}

TEST_F(PadFinderTest, ThePicturesAreTheCarriedBitmapsOfTheirSizes) {
    ASSERT_EQ(FFinder->ilSlideshow.size(), 5u);
    for (const QImage &frame : FFinder->ilSlideshow)
        EXPECT_EQ(frame.size(), QSize(138, 113));
    ASSERT_EQ(FFinder->ilBtnCancel.size(), 2u);
    for (const QImage &button : FFinder->ilBtnCancel)
        EXPECT_EQ(button.size(), QSize(100, 40));
    EXPECT_EQ(FFinder->imgSlideShow->pixmap().size(), QSize(138, 113)) << "the start picture";
    EXPECT_EQ(FFinder->imgBtnCancel->Picture().size(), QSize(100, 40)) << "the released button";
    // The 96 x 39 button shows the middle of its 100 x 40 picture, unscaled.
    EXPECT_EQ(FFinder->imgBtnCancel->grab().toImage().convertToFormat(QImage::Format_RGB32),
              FFinder->ilBtnCancel[0].copy(2, 0, 96, 39).convertToFormat(QImage::Format_RGB32));
}

// The widgets need a QApplication, which must be gone before the program's exit handlers run.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Qt loads its image and icon plugins at their first use; done here, before any test bed runs
    // threads of its own, so that no plugin is loaded while umockdev's thread is busy.
    LoadBitmapResource(PadFinderSlidePictures[0]);
    QMessageBox(QMessageBox::Question, "", "").grab();
    return RUN_ALL_TESTS();
}
