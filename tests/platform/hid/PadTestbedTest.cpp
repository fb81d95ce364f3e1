// The hidraw test bed itself, seen through the HID layer: interfaces served in parallel, the USB
// timing, requests on the nodes of an unplugged pad.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <set>
#include <thread>

#include "HidTestSupport.h"
#include "padsim/PadTestbed.h"
#include "platform/hid/HidDeviceController.h"

namespace {

// Each output report waits until the other interface has one in progress too: only interfaces that
// are served at the same time get past it.
class TRendezvousPad : public TEchoPad {
public:
    using TEchoPad::TEchoPad;
    bool Output(int iface, std::span<const std::uint8_t> report) override {
        {
            std::unique_lock lock(FMutex);
            FInside.insert(iface);
            FChanged.notify_all();
            if (!FChanged.wait_for(lock, std::chrono::seconds(3), [this] { return FInside.size() >= 2; }))
                FMissed = true;
        }
        return TEchoPad::Output(iface, report);
    }
    bool Missed() const {
        std::lock_guard lock(FMutex);
        return FMissed;
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::set<int> FInside;
    bool FMissed = false;
};

class PadTestbedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication("test_hid"); }

    std::vector<THidDevice *> ClaimAll(THidDeviceController &controller) {
        controller.SetOnDeviceChange([] {});
        auto devices = controller.Devices();
        for (THidDevice *device : devices)
            EXPECT_TRUE(device->CheckOut());
        return devices;
    }

    static std::vector<std::uint8_t> Report(std::size_t offset) {
        std::vector<std::uint8_t> report(65, 0);
        report[2] = static_cast<std::uint8_t>(offset);
        report[3] = static_cast<std::uint8_t>(offset >> 8);
        report[4] = 1;
        report[5] = 0xA5;
        return report;
    }
};

TEST_F(PadTestbedTest, EnvironmentPointsAtTheTestbedAndNodesAreListedPerInterface) {
    TEchoPad pad({0x1C01, 0x0001, "Velisto", "Lirra", "VP1", {"", "Interface 2"}});
    TPadTestbed testbed;
    testbed.AddPad(pad);
    const char *dir = std::getenv("UMOCKDEV_DIR");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(testbed.RootDir(), dir);
    EXPECT_EQ(testbed.DeviceNodes(), (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1"}));
    EXPECT_TRUE(testbed.IsPlugged());
    testbed.Unplug();
    EXPECT_FALSE(testbed.IsPlugged());
    EXPECT_THROW(testbed.Plug(1), std::out_of_range);
}

TEST_F(PadTestbedTest, InterfacesAreServedAtTheSameTime) {
    TRendezvousPad pad({0x1C01, 0x0001, "Velisto", "Lirra", "VP1", {"", ""}});
    TPadTestbed testbed;
    testbed.AddPad(pad);
    THidDeviceController controller;
    const auto devices = ClaimAll(controller);
    ASSERT_EQ(devices.size(), 2u);
    std::vector<std::thread> writers;
    std::atomic<int> taken{0};
    for (std::size_t i = 0; i < 2; ++i)
        writers.emplace_back([&, i] {
            std::size_t written = 0;
            taken += devices[i]->WriteFile(Report(i), written) ? 1 : 0;
        });
    for (auto &writer : writers)
        writer.join();
    EXPECT_FALSE(pad.Missed());
    EXPECT_EQ(taken, 2);
}

TEST_F(PadTestbedTest, UsbTimingTakesAMillisecondPerReport) {
    TEchoPad pad({0x1C01, 0x0001, "Velisto", "Lirra", "VP1", {""}});
    pad.SetUsbTiming(true);
    TPadTestbed testbed;
    testbed.AddPad(pad);
    THidDeviceController controller;
    const auto devices = ClaimAll(controller);
    ASSERT_EQ(devices.size(), 1u);
    constexpr int Reports = 60;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Reports; ++i) {
        std::size_t written = 0;
        ASSERT_TRUE(devices[0]->WriteFile(Report(static_cast<std::size_t>(i)), written));
    }
    // The first report completes at the end of the frame it arrives in, each later one a frame on.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(Reports - 1));
    EXPECT_EQ(pad.Outputs(0), Reports);
}

// The link runs on one 1 ms frame clock: however fast a host sends, no two reports of one
// interface complete within the same frame, and interfaces in parallel each get their own.
TEST_F(PadTestbedTest, UsbTimingCompletesAtMostOneReportPerFramePerInterface) {
    TEchoPad pad({0x1C01, 0x0001, "Velisto", "Lirra", "VP1", {"", ""}});
    pad.SetUsbTiming(true);
    TPadTestbed testbed;
    testbed.AddPad(pad);
    THidDeviceController controller;
    const auto devices = ClaimAll(controller);
    ASSERT_EQ(devices.size(), 2u);
    constexpr int Reports = 40;
    std::vector<std::vector<long long>> frames(2);
    std::vector<std::thread> writers;
    for (std::size_t i = 0; i < 2; ++i)
        writers.emplace_back([&, i] {
            for (int k = 0; k < Reports; ++k) {
                std::size_t written = 0;
                EXPECT_TRUE(devices[i]->WriteFile(Report(static_cast<std::size_t>(k)), written));
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                frames[i].push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
            }
        });
    for (auto &writer : writers)
        writer.join();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pad.Outputs(static_cast<int>(i)), Reports);
        EXPECT_TRUE(std::adjacent_find(frames[i].begin(), frames[i].end(),
                                       [](long long a, long long b) { return b <= a; }) == frames[i].end());
    }
}

} // namespace
