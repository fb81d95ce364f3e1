// Devices held by threads the HID layer does not know (an upload's endpoint writers) across an
// unplug and across the controller's destruction, report calls on devices that are gone, idle
// readers, the order of a pad's interfaces and a pad that comes back.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "HidTestSupport.h"
#include "padsim/PadTestbed.h"
#include "platform/hid/HidDeviceController.h"

namespace {

using namespace std::chrono_literals;

TPadUsbIdentity Identity(std::vector<std::string> interfaceNames = {"", "", "Interface 2"}) {
    return {0x1C01, 0x0001, "Velisto", "Lirra", "VP0000001", std::move(interfaceNames)};
}

// Counts the read requests that reach each interface.
class TCountingPad : public TEchoPad {
public:
    using TEchoPad::TEchoPad;
    std::optional<std::vector<std::uint8_t>> ReadInput(int iface) override {
        ++FReads[iface == 0 ? 0 : 1];
        return TEchoPad::ReadInput(iface);
    }
    int Reads(int iface) const { return FReads[iface == 0 ? 0 : 1]; }

private:
    std::atomic<int> FReads[2] = {0, 0};
};

class HidDeviceLifetimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication("test_hid"); }
    void SetUp() override { FTestbed.SetBusExecutor(GuiThreadExecutor()); }

    // Claims the first two endpoints with the pad finder's unplug handler: stop the reader, check in.
    static std::vector<THidDevice *> ClaimTwo(THidDeviceController &controller, int &unplugs) {
        controller.SetOnDeviceChange([] {});
        std::vector<THidDevice *> claimed;
        for (THidDevice *device : controller.Devices()) {
            if (claimed.size() == 2)
                break;
            EXPECT_TRUE(device->CheckOut());
            device->SetOnUnplug([&unplugs](THidDevice &gone) {
                ++unplugs;
                gone.SetOnData(nullptr);
                gone.CheckIn();
            });
            claimed.push_back(device);
        }
        return claimed;
    }

    static std::vector<std::uint8_t> ChunkReport() {
        std::vector<std::uint8_t> report(65, 0);
        report[1] = 25;
        report[4] = 58;
        return report;
    }

    TPadTestbed FTestbed;
};

// Writers loop on WriteFile with references of their own, as the upload's endpoint writers do.
class TWriters {
public:
    explicit TWriters(const std::vector<THidDevice *> &devices) {
        for (THidDevice *device : devices)
            for (int i = 0; i < 2; ++i)
                FThreads.emplace_back([this, endpoint = device->shared_from_this()] { Run(*endpoint); });
    }
    ~TWriters() { Join(); }

    // From now on every write that starts must fail cleanly.
    void ExpectFailures() { FMustFail = true; }
    void Join() {
        FStop = true;
        for (auto &thread : FThreads)
            if (thread.joinable())
                thread.join();
    }
    int Succeeded() const { return FSucceeded; }
    int FailedAfterwards() const { return FFailedAfterwards; }
    int WrongResults() const { return FWrongResults; }

private:
    void Run(THidDevice &device) {
        const std::vector<std::uint8_t> report(65, 0);
        while (!FStop) {
            const bool mustFail = FMustFail;
            std::size_t written = 99;
            const bool ok = device.WriteFile(report, written);
            if (ok && written == report.size())
                ++FSucceeded;
            else if (!ok && written == 0)
                ++(mustFail ? FFailedAfterwards : FFailedBefore);
            else
                ++FWrongResults;
            if (mustFail && ok)
                ++FWrongResults;
            // Every report is read back by name, as the writer's error line does.
            if (device.ProductName().empty() != device.ProductName().empty())
                ++FWrongResults;
        }
    }

    std::vector<std::thread> FThreads;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FMustFail{false};
    std::atomic<int> FSucceeded{0};
    std::atomic<int> FFailedBefore{0};
    std::atomic<int> FFailedAfterwards{0};
    std::atomic<int> FWrongResults{0};
};

// The device outlives its controller entry while writers hold it, and goes with the last writer.
TEST_F(HidDeviceLifetimeTest, WritersKeepTheirDeviceAcrossUnplugAndControllerDestruction) {
    enum TEnd { eUnplug, eDestroyController };
    TEchoPad pad(Identity());
    FTestbed.AddPad(pad);
    for (const TEnd end : {eDestroyController, eUnplug}) {
        SCOPED_TRACE(end == eUnplug ? "unplug" : "controller destroyed");
        auto controller = std::make_unique<THidDeviceController>();
        int unplugs = 0;
        const auto devices = ClaimTwo(*controller, unplugs);
        ASSERT_EQ(devices.size(), 2u);
        controller->SetOnDeviceData([](THidDevice &, std::uint8_t, std::span<const std::uint8_t>) {});
        std::vector<std::weak_ptr<THidDevice>> watched;
        for (THidDevice *device : devices)
            watched.push_back(device->weak_from_this());

        TWriters writers(devices);
        ASSERT_TRUE(WaitFor([&] { return writers.Succeeded() >= 20; }, 10000));
        if (end == eUnplug) {
            FTestbed.Unplug();
            ASSERT_TRUE(WaitFor([&] { return unplugs == 2 && controller->Devices().empty(); }, 10000));
        } else {
            controller.reset();
            EXPECT_EQ(unplugs, 2);
        }
        writers.ExpectFailures();
        // Time for the sweep that drops the checked-in devices, while the writers go on.
        PumpFor(200);
        ASSERT_TRUE(WaitFor([&] { return writers.FailedAfterwards() >= 20; }, 10000));
        for (const auto &device : watched)
            EXPECT_FALSE(device.expired()) << "a writer still holds it";
        writers.Join();
        EXPECT_EQ(writers.WrongResults(), 0);
        for (const auto &device : watched)
            EXPECT_TRUE(device.expired()) << "the last writer let go of a device the controller dropped";
    }
}

// Report calls on a device that is not (or no longer) usable answer false and hand nothing back.
TEST_F(HidDeviceLifetimeTest, ReportCallsFailCleanlyOnDevicesThatAreNotUsable) {
    struct TCase {
        const char *Name;
        // Leaves the first endpoint in the state under test; the pad is plugged in at the start.
        std::function<void(THidDeviceController &, THidDevice &, TPadTestbed &)> Prepare;
    };
    const TCase cases[] = {
        {"never claimed", [](THidDeviceController &, THidDevice &, TPadTestbed &) {}},
        {"checked in",
         [](THidDeviceController &controller, THidDevice &device, TPadTestbed &) {
             ASSERT_TRUE(device.CheckOut());
             controller.CheckIn(&device);
         }},
        // The node is gone but the controller has not heard of it yet: the transfer itself fails.
        {"node gone, not yet seen",
         [](THidDeviceController &, THidDevice &device, TPadTestbed &testbed) {
             ASSERT_TRUE(device.CheckOut());
             testbed.Unplug();
             ASSERT_TRUE(device.IsPluggedIn());
         }},
        {"unplugged, still claimed",
         [](THidDeviceController &, THidDevice &device, TPadTestbed &testbed) {
             ASSERT_TRUE(device.CheckOut());
             testbed.Unplug();
             ASSERT_TRUE(WaitFor([&] { return !device.IsPluggedIn(); }));
             ASSERT_TRUE(device.IsCheckedOut());
         }},
    };
    TEchoPad pad(Identity());
    FTestbed.AddPad(pad);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.Name);
        FTestbed.Plug();
        THidDeviceController controller;
        controller.SetOnDeviceChange([] {});
        std::shared_ptr<THidDevice> device = controller.Devices().front()->shared_from_this();
        test.Prepare(controller, *device, FTestbed);
        if (::testing::Test::HasFatalFailure())
            return;

        std::vector<std::uint8_t> answer(65, 0xEE);
        EXPECT_FALSE(device->GetFeature(answer));
        EXPECT_EQ(answer, std::vector<std::uint8_t>(65, 0xEE));
        EXPECT_FALSE(device->SetFeature(std::vector<std::uint8_t>(65, 0)));
        std::size_t written = 99;
        EXPECT_FALSE(device->WriteFile(ChunkReport(), written));
        EXPECT_EQ(written, 0u);
        controller.CheckIn(device.get());
    }
}

// Reading a feature report of nothing fails before any transfer.
TEST_F(HidDeviceLifetimeTest, EmptyReportsFailOnAClaimedDevice) {
    TEchoPad pad(Identity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    controller.SetOnDeviceChange([] {});
    THidDevice *device = controller.Devices().front();
    ASSERT_TRUE(device->CheckOut());
    std::size_t written = 99;
    EXPECT_FALSE(device->GetFeature({}));
    EXPECT_FALSE(device->SetFeature({}));
    EXPECT_FALSE(device->WriteFile({}, written));
    EXPECT_EQ(written, 0u);
    std::vector<std::uint8_t> answer(65, 0);
    EXPECT_TRUE(device->GetFeature(answer)) << "the same device answers a real request";
}

// An idle claimed endpoint is looked at about ten times a second on an emulated node, not in a spin.
TEST_F(HidDeviceLifetimeTest, IdleClaimedEndpointsDoNotSpin) {
    TCountingPad pad(Identity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    int unplugs = 0;
    ASSERT_EQ(ClaimTwo(controller, unplugs).size(), 2u);
    controller.SetOnDeviceData([](THidDevice &, std::uint8_t, std::span<const std::uint8_t>) {});
    ASSERT_TRUE(WaitFor([&] { return pad.Reads(0) >= 2 && pad.Reads(1) >= 2; }))
        << "the readers still look for reports";

    const int reads0 = pad.Reads(0), reads1 = pad.Reads(1);
    const auto start = std::chrono::steady_clock::now();
    PumpFor(1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Waits end by their timeout, so a busy machine makes the rate lower, never higher.
    EXPECT_LE((pad.Reads(0) - reads0) / seconds, 15.0);
    EXPECT_LE((pad.Reads(1) - reads1) / seconds, 15.0);
}

// A device that is marked unplugged reads nothing more, even when its node still answers: here its
// controller is destroyed while the device lives on in another reference.
TEST_F(HidDeviceLifetimeTest, DeviceMarkedUnpluggedStopsReading) {
    TEchoPad pad(Identity());
    FTestbed.AddPad(pad);
    auto controller = std::make_unique<THidDeviceController>();
    controller->SetOnDeviceChange([] {});
    THidDevice *first = controller->Devices().front();
    ASSERT_TRUE(first->CheckOut());
    std::shared_ptr<THidDevice> held = first->shared_from_this();
    int delivered = 0;
    controller->SetOnDeviceData(
        [&](THidDevice &, std::uint8_t, std::span<const std::uint8_t>) { ++delivered; });
    pad.QueueInput(0, std::vector<std::uint8_t>(64, 1));
    ASSERT_TRUE(WaitFor([&] { return delivered == 1; }));

    controller.reset();
    EXPECT_FALSE(held->IsPluggedIn());
    EXPECT_TRUE(held->IsCheckedOut()) << "no unplug handler checked it in";
    pad.QueueInput(0, std::vector<std::uint8_t>(64, 2));
    PumpFor(400);
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(pad.ReadInput(0).has_value()) << "the report stays with the pad";
    held->SetOnData([&](THidDevice &, std::uint8_t, std::span<const std::uint8_t>) { ++delivered; });
    PumpFor(200);
    EXPECT_EQ(delivered, 1) << "no reader starts on a device without its controller";
    held->CheckIn();
    EXPECT_FALSE(held->IsCheckedOut());
}

// udev's order puts interface 10 before interface 2 (sysfs paths compare as text); the controller
// reports a pad's interfaces in ascending number, at enumeration and when the pad comes back.
TEST_F(HidDeviceLifetimeTest, InterfacesAreReportedInAscendingNumberAtEnumerationAndHotPlug) {
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i)
        names.push_back("If" + std::to_string(i));
    TEchoPad pad(Identity(names));
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    std::vector<std::string> arrivals;
    controller.SetOnArrival([&](THidDevice &device) { arrivals.push_back(device.ProductName()); });
    controller.SetOnDeviceChange([] {});
    EXPECT_EQ(arrivals, names);
    std::vector<std::string> listed;
    for (THidDevice *device : controller.Devices())
        listed.push_back(device->ProductName());
    EXPECT_EQ(listed, names);

    arrivals.clear();
    FTestbed.Unplug();
    ASSERT_TRUE(WaitFor([&] { return controller.Devices().empty(); }));
    FTestbed.Plug();
    ASSERT_TRUE(WaitFor([&] { return arrivals.size() == names.size(); }));
    EXPECT_EQ(arrivals, names);
}

// A pad that comes back is a new set of devices; the old objects are unplugged for good and fail
// cleanly, whatever paths and node numbers the new ones have.
TEST_F(HidDeviceLifetimeTest, PadThatComesBackIsNewDevicesAndOldOnesStayDead) {
    TEchoPad pad(Identity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    controller.SetOnDeviceChange([] {});
    std::shared_ptr<THidDevice> old = controller.Devices().front()->shared_from_this();
    ASSERT_TRUE(old->CheckOut());
    bool unplugged = false;
    old->SetOnUnplug([&](THidDevice &) { unplugged = true; });

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        FTestbed.Unplug();
        ASSERT_TRUE(WaitFor([&] { return controller.Devices().empty(); }));
        FTestbed.Plug();
        ASSERT_TRUE(WaitFor([&] { return controller.Devices().size() == 3; }));
        const auto devices = controller.Devices();
        for (std::size_t i = 0; i < devices.size(); ++i)
            EXPECT_EQ(devices[i]->DevicePath(), FTestbed.DeviceNodes()[i]);
        THidDevice *fresh = devices.front();
        EXPECT_NE(fresh, old.get());
        ASSERT_TRUE(fresh->CheckOut());
        std::size_t written = 0;
        EXPECT_TRUE(fresh->WriteFile(ChunkReport(), written));
        EXPECT_EQ(written, 65u);
        controller.CheckIn(fresh);
    }
    EXPECT_TRUE(unplugged);
    EXPECT_FALSE(old->IsPluggedIn());
    EXPECT_FALSE(old->CheckOut());
    std::size_t written = 99;
    EXPECT_FALSE(old->WriteFile(ChunkReport(), written));
    EXPECT_EQ(written, 0u);
    old->CheckIn();
    EXPECT_FALSE(old->IsCheckedOut());
}

} // namespace
