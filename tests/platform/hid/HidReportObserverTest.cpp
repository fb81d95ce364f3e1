// The report observer: what a recording of a session sees of the devices, through libudev and hidapi
// on the hidraw nodes of a umockdev test bed in this process.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <mutex>
#include <thread>

#include "HidTestSupport.h"
#include "padsim/PadTestbed.h"
#include "platform/hid/HidDeviceController.h"
#include "platform/hid/HidReportObserver.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Every notification as one line: "claimed if0 Lirra,Lirra,Interface 2", "if1 output 00 05 ...".
class TObserverLog final : public THidReportObserver {
public:
    // Each claim becomes one line: the interface number, then the names joined by commas with no
    // trailing comma, so interface 0 with the names Lirra, Lirra and Interface 2 gives "claimed
    // if0 Lirra,Lirra,Interface 2".
    void Claimed(const THidDevice &Device, const std::vector<std::string> &InterfaceNames) override {
        std::string line = "claimed if" + std::to_string(Device.InterfaceNumber()) + " ";
        for (std::size_t i = 0; i < InterfaceNames.size(); ++i)
            line += (i ? "," : "") + InterfaceNames[i];
        Add(line);
    }
    void Report(const THidDevice &Device, THidReportKind Kind, std::span<const std::uint8_t> Bytes) override {
        // The table is indexed by the numeric value of Kind, so the order of these four names has
        // to follow the values of the THidReportKind enumerators.
        static const char *const kinds[] = {"feature-out", "feature-in", "output", "input"};
        std::string line =
            "if" + std::to_string(Device.InterfaceNumber()) + " " + kinds[static_cast<int>(Kind)];
        // Only the first six bytes are written, then the full size. A 65-byte feature report
        // starting 0, 58, 97 logs as "if0 feature-out 0 58 97 0 0 0 (65)".
        for (std::size_t i = 0; i < Bytes.size() && i < 6; ++i)
            line += " " + std::to_string(Bytes[i]);
        Add(line + " (" + std::to_string(Bytes.size()) + ")");
    }
    // Add and Lines share FMutex, so notifications from another thread never race with the test
    // reading the log. Lines returns a copy the test can compare at leisure.
    std::vector<std::string> Lines() const {
        const std::lock_guard lock(FMutex);
        return FLines;
    }

private:
    void Add(const std::string &line) {
        const std::lock_guard lock(FMutex);
        FLines.push_back(line);
    }
    mutable std::mutex FMutex;
    std::vector<std::string> FLines;
};

class HidReportObserverTest : public ::testing::Test {
protected:
    // GuiThreadExecutor posts bus requests to QCoreApplication::instance(), so the application has
    // to exist before any test adds a pad.
    static void SetUpTestSuite() { EnsureCoreApplication("test_hid"); }

    // The executor is set before the pad is added so bus requests run on this thread. The
    // controller is built after the pad so it finds its three interfaces. The observer is
    // installed last, so the log holds only what the test itself does.
    void SetUp() override {
        FTestbed.SetBusExecutor(GuiThreadExecutor());
        FTestbed.AddPad(FPad);
        FController = std::make_unique<THidDeviceController>();
        FController->SetOnDeviceChange([] {});
        ASSERT_EQ(FController->Devices().size(), 3u);
        SetHidReportObserver(FLog);
    }
    // The observer is removed before the controller goes, so no report of a device being torn down
    // reaches a log the next test no longer uses.
    void TearDown() override {
        SetHidReportObserver(nullptr);
        FController.reset();
    }
    // at() throws for an index past the device list instead of reading beyond it.
    THidDevice &Device(int iface) { return *FController->Devices().at(static_cast<std::size_t>(iface)); }

    // The three interface strings give the three devices that SetUp asserts.
    TEchoPad FPad{TPadUsbIdentity{0x1C01, 0x0001, "Velisto", "Lirra", "VP1", {"", "", "Interface 2"}}};
    TPadTestbed FTestbed;
    std::shared_ptr<TObserverLog> FLog = std::make_shared<TObserverLog>();
    std::unique_ptr<THidDeviceController> FController;
};

TEST_F(HidReportObserverTest, SeesTheClaimWithTheInterfacesOfThePadAndEveryCompletedReportInOrder) {
    ASSERT_TRUE(Device(0).CheckOut());
    ASSERT_TRUE(Device(1).CheckOut());
    // Byte 0 is the report number 0. Byte 2 holds 'a' (97). The echo pad answers with byte 2
    // replaced by the interface number + 1, so the feature-in line reads 0 58 1.
    TBytes command(65, 0);
    command[1] = 58;
    command[2] = 'a';
    ASSERT_TRUE(Device(0).SetFeature(command));
    TBytes answer(65, 0);
    ASSERT_TRUE(Device(0).GetFeature(answer));
    // In the echo pad's output layout this is marker 9, offset 0 (bytes 2 and 3), length 1 and
    // data 42, so the pad takes it and the output line ends "1 42".
    TBytes chunk(65, 0);
    chunk[1] = 9;
    chunk[4] = 1;
    chunk[5] = 42;
    std::size_t written = 0;
    ASSERT_TRUE(Device(1).WriteFile(chunk, written));
    // A transfer that fails is no report: the third interface is not claimed.
    EXPECT_FALSE(Device(2).SetFeature(command));

    // Claims come first, in the order of CheckOut, then each completed transfer in the order it
    // was made.
    const std::vector<std::string> expected{
        "claimed if0 Lirra,Lirra,Interface 2", "claimed if1 Lirra,Lirra,Interface 2",
        "if0 feature-out 0 58 97 0 0 0 (65)",  "if0 feature-in 0 58 1 0 0 0 (65)",
        "if1 output 0 9 0 0 1 42 (65)",
    };
    EXPECT_EQ(FLog->Lines(), expected);
}

TEST_F(HidReportObserverTest, SeesInputReportsAndNothingOnceRemoved) {
    ASSERT_TRUE(Device(0).CheckOut());
    Device(0).SetOnData([](THidDevice &, std::uint8_t, std::span<const std::uint8_t>) {});
    FPad.QueueInput(0, TBytes{3, 7, 0, 0, 0, 0});
    // Two lines are the claim and the queued input report. The input arrives asynchronously, so
    // the test waits for it while pumping events.
    ASSERT_TRUE(WaitFor([&] { return FLog->Lines().size() == 2; }));
    EXPECT_EQ(FLog->Lines().back(), "if0 input 3 7 0 0 0 0 (6)");

    // With no observer set, a transfer that succeeds leaves the log at its two lines.
    SetHidReportObserver(nullptr);
    TBytes command(65, 0);
    ASSERT_TRUE(Device(0).SetFeature(command));
    EXPECT_EQ(FLog->Lines().size(), 2u);
}

} // namespace
