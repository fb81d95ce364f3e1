// The reason a device keeps of its latest failure: the failing call's own error (the open's errno,
// hidapi's text for a transfer) or why the call could not start, behind the node's path.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <functional>

#include "HidTestSupport.h"
#include "padsim/PadTestbed.h"
#include "platform/hid/HidDeviceController.h"

namespace {

TPadUsbIdentity Identity() {
    return {0x1C01, 0x0001, "Velisto", "Lirra", "VP0000001", {"", "", "Interface 2"}};
}

// A pad that takes no output report (the test bed fails the write with EIO).
class TRefusingPad : public TEchoPad {
public:
    using TEchoPad::TEchoPad;
    bool Output(int, std::span<const std::uint8_t>) override { return false; }
};

class HidDeviceErrorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication("test_hid"); }
    void SetUp() override { FTestbed.SetBusExecutor(GuiThreadExecutor()); }
    TPadTestbed FTestbed;
};

using TCall = std::function<bool(THidDevice &)>;

bool SetFeature(THidDevice &device) {
    return device.SetFeature(std::vector<std::uint8_t>(65, 0));
}
bool GetFeature(THidDevice &device) {
    std::vector<std::uint8_t> report(65, 0);
    return device.GetFeature(report);
}
bool Write(THidDevice &device) {
    std::size_t written = 0;
    return device.WriteFile(std::vector<std::uint8_t>(65, 0), written);
}

TEST_F(HidDeviceErrorTest, EachFailureKeepsItsOwnReasonBehindTheNodesPath) {
    struct TCase {
        const char *Name;
        // Leaves the first endpoint in the state under test; the pad is plugged in at the start.
        std::function<void(THidDevice &, TPadTestbed &)> Prepare;
        TCall Call;
        std::string Reason;
    };
    const TCase cases[] = {
        {"open of a node that is gone",
         [](THidDevice &device, TPadTestbed &testbed) {
             ASSERT_TRUE(std::filesystem::remove(testbed.RootDir() + device.DevicePath()));
         },
         [](THidDevice &device) { return device.CheckOut(); }, "No such file or directory"},
        {"second claim", [](THidDevice &device, TPadTestbed &) { ASSERT_TRUE(device.CheckOut()); },
         [](THidDevice &device) { return device.CheckOut(); }, "already claimed"},
        {"feature report on a device never claimed", [](THidDevice &, TPadTestbed &) {}, SetFeature,
         "not claimed"},
        {"output report on a device never claimed", [](THidDevice &, TPadTestbed &) {}, Write, "not claimed"},
        // The node is gone but the controller has not heard of it yet: the transfer itself fails,
        // and hidapi says how.
        {"feature report to a node that is gone",
         [](THidDevice &device, TPadTestbed &testbed) {
             ASSERT_TRUE(device.CheckOut());
             testbed.Unplug();
         },
         SetFeature, "ioctl (SFEATURE): No such device"},
        {"feature read from a node that is gone",
         [](THidDevice &device, TPadTestbed &testbed) {
             ASSERT_TRUE(device.CheckOut());
             testbed.Unplug();
         },
         GetFeature, "ioctl (GFEATURE): No such device"},
        {"unplugged, still claimed",
         [](THidDevice &device, TPadTestbed &testbed) {
             ASSERT_TRUE(device.CheckOut());
             testbed.Unplug();
             ASSERT_TRUE(WaitFor([&] { return !device.IsPluggedIn(); }));
         },
         Write, "no longer plugged in"},
    };
    TEchoPad pad(Identity());
    FTestbed.AddPad(pad);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.Name);
        FTestbed.Plug();
        THidDeviceController controller;
        controller.SetOnDeviceChange([] {});
        std::shared_ptr<THidDevice> device = controller.Devices().front()->shared_from_this();
        EXPECT_EQ(device->LastError(), "") << "nothing failed yet";
        test.Prepare(*device, FTestbed);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_FALSE(test.Call(*device));
        EXPECT_EQ(device->LastErrorText(), test.Reason);
        EXPECT_EQ(device->LastError(), device->DevicePath() + ": " + test.Reason);
        controller.CheckIn(device.get());
        FTestbed.Unplug();
    }
}

// A refused output report is the write's own failure; a later success does not hide it.
TEST_F(HidDeviceErrorTest, ARefusedWriteSaysWhatTheWriteGot) {
    TRefusingPad pad(Identity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    controller.SetOnDeviceChange([] {});
    THidDevice &device = *controller.Devices().at(1);
    ASSERT_TRUE(device.CheckOut());
    EXPECT_FALSE(Write(device));
    EXPECT_NE(device.LastErrorText().find("Input/output error"), std::string::npos) << device.LastErrorText();
    EXPECT_TRUE(SetFeature(device));
    EXPECT_NE(device.LastErrorText().find("Input/output error"), std::string::npos);
    controller.CheckIn(&device);
}

} // namespace
