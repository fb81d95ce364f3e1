// The controller against padsim's pad model in the test bed: what the pad code will see of a pad
// through libudev and hidapi, its faults included.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <random>
#include <thread>

#include "HidTestSupport.h"
#include "padsim/PadModel.h"
#include "padsim/PadTestbed.h"
#include "platform/hid/HidDeviceController.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Drives the HID controller against padsim's pad model through the test bed and checks what pad
// code sees: identity and the interface left out by name, commands sent as feature reports and
// polled until done, output-report chunks written in parallel over two endpoints and read back,
// input reports delivered on the application thread, reset and return, and each configured fault.
// Frame and Chunk build 65-byte reports with the command code at byte 1. Start must run before
// Command, Count or any FEndPoints use; its handlers claim endpoints and log arrivals, unplugs and
// removals into FLog, which the tests then count or filter.
TBytes Frame(std::uint8_t code, std::vector<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
    TBytes report(65, 0);
    report[1] = code;
    for (const auto &[at, value] : bytes)
        report[at] = value;
    return report;
}

// An output report that puts data at an offset of the transfer RAM.
TBytes Chunk(std::size_t offset, std::span<const std::uint8_t> data) {
    // The offset is split little-endian over bytes 3 and 4 and the length goes in byte 5; offset
    // 4060 gives 0xDC and 0x0F.
    TBytes report = Frame(25, {{3, static_cast<std::uint8_t>(offset)},
                               {4, static_cast<std::uint8_t>(offset >> 8)},
                               {5, static_cast<std::uint8_t>(data.size())}});
    // Data starts at byte 7, so at most 58 bytes fit in the 65-byte report, which is why every
    // caller cuts chunks of 58.
    std::copy(data.begin(), data.end(), report.begin() + 7);
    return report;
}

class HidPadModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication("test_hid"); }

    // Puts the pad on the bus and claims its endpoints as the pad finder does: every device but the
    // one named "Interface 2", each with an unplug handler that logs and checks it in.
    void Start(TPadOptions options) {
        // Caps the reset delay at 200 ms, so reset tests finish fast; the later waits of 2 * 200 +
        // 100 ms are built on this cap.
        options.ResetDelayMs = std::min(options.ResetDelayMs, 200);
        FPad = std::make_unique<TPadModel>(options);
        // Set before the pad is added and the controller is created, so bus events from the first
        // one on go through this executor.
        FTestbed.SetBusExecutor(GuiThreadExecutor());
        FTestbed.AddPad(*FPad);
        FController = std::make_unique<THidDeviceController>();
        // The pad is already on the bus when the controller is created, and the identity test
        // expects all three devices listed right after Start.
        FController->SetOnArrival([this](THidDevice &device) {
            FLog.push_back("arrival " + device.ProductName());
            // Interface 2 is skipped by name, and an endpoint whose CheckOut fails is not
            // collected either.
            if (device.ProductName() == "Interface 2" || !device.CheckOut())
                return;
            FEndPoints.push_back(&device);
            // The handler drops the endpoint from FEndPoints and checks it in, so FEndPoints holds
            // only endpoints that are still claimed; the logged state lets tests check the device
            // already reports itself unplugged.
            device.SetOnUnplug([this](THidDevice &gone) {
                FLog.push_back(std::string("unplug ") + (gone.IsPluggedIn() ? "plugged" : "unplugged"));
                std::erase(FEndPoints, &gone);
                gone.CheckIn();
            });
        });
        FController->SetOnRemoval(
            [this](THidDevice &device) { FLog.push_back("removal " + device.ProductName()); });
        FController->SetOnDeviceChange([] {});
    }

    // A command on endpoint 0, polled until the pad is no longer busy; the last answer.
    TBytes Command(const TBytes &command, int *busyAnswers = nullptr) {
        // The command goes out on endpoint 0 only; answers are then read from the same endpoint.
        EXPECT_TRUE(FEndPoints.at(0)->SetFeature(command));
        TBytes answer(65, 0);
        for (int poll = 0; poll < 50; ++poll) {
            // Cleared on each poll so that a byte left over from a busy answer is never read as
            // part of the next one.
            answer.assign(65, 0);
            EXPECT_TRUE(FEndPoints[0]->GetFeature(answer));
            // Byte 2 of the answer is the status; 7 means busy. With Busy = 3 the first three
            // answers are busy and the fourth is returned. After 50 busy polls the last busy
            // answer is returned.
            if (answer[2] != 7)
                break;
            if (busyAnswers)
                ++*busyAnswers;
        }
        return answer;
    }

    int Count(const std::string &line) const {
        return static_cast<int>(std::count(FLog.begin(), FLog.end(), line));
    }

    // The pad outlives the test bed, the test bed and what the handlers use outlive the controller.
    std::unique_ptr<TPadModel> FPad;
    TPadTestbed FTestbed;
    // Pointers to devices the controller owns; the unplug handler removes each entry before
    // checking the device in.
    std::vector<THidDevice *> FEndPoints;
    std::vector<std::string> FLog;
    std::unique_ptr<THidDeviceController> FController;
};

TEST_F(HidPadModelTest, EndpointsCarryThePadsIdentityAndTheThirdInterfaceIsExcludedByName) {
    Start({});
    const TPadUsbIdentity identity = FPad->Identity();
    const auto devices = FController->Devices();
    ASSERT_EQ(devices.size(), 3u);
    ASSERT_EQ(FEndPoints.size(), 2u);
    for (THidDevice *device : devices) {
        EXPECT_EQ(device->Attributes().VendorID, identity.VendorId);
        EXPECT_EQ(device->Attributes().ProductID, identity.ProductId);
        EXPECT_EQ(device->SerialNumber(), "VP0000001");
    }
    EXPECT_EQ(devices[0]->ProductName(), identity.Product);
    EXPECT_EQ(devices[2]->ProductName(), "Interface 2");
    EXPECT_FALSE(devices[2]->IsCheckedOut());
}

TEST_F(HidPadModelTest, ModeCommandsAndThePadStateAnswerTravelAsFeatureReports) {
    Start({});
    // Byte 12 of the answer to code 39 holds the pad's mode, 1 at start.
    EXPECT_EQ(Command(Frame(39))[12], 1);
    // Code 1 with byte 2 set to 7 asks for mode 7; the answer echoes the code and reports status
    // 0.
    const TBytes answer = Command(Frame(1, {{2, 7}}));
    EXPECT_EQ(answer[1], 1);
    EXPECT_EQ(answer[2], 0);
    const TBytes state = Command(Frame(39));
    EXPECT_EQ(state[1], 39);
    EXPECT_EQ(state[12], 7);
    EXPECT_EQ(FPad->Mode(), 7);
}

TEST_F(HidPadModelTest, TransferRamFilledInParallelOverBothEndpointsReadsBackInChunks) {
    Start({});
    TBytes data(4096);
    std::mt19937 random(5);
    for (auto &byte : data)
        byte = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> offsets;
    // Offsets every 58 bytes: 71 chunks from 0 to 4060, the last one 36 bytes long.
    for (std::size_t offset = 0; offset < data.size(); offset += 58)
        offsets.push_back(offset);
    // Shuffled so that the chunks reach the transfer RAM out of order; seed 5 gives the same order
    // on every run.
    std::shuffle(offsets.begin(), offsets.end(), random);

    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (THidDevice *endpoint : FEndPoints)
        writers.emplace_back([&, endpoint] {
            // The shared atomic counter hands each chunk index to exactly one writer thread.
            for (std::size_t i; (i = next++) < offsets.size();) {
                const std::size_t length = std::min<std::size_t>(58, data.size() - offsets[i]);
                std::size_t written = 0;
                // A write counts only if it succeeds and reports all 65 bytes written.
                if (!endpoint->WriteFile(Chunk(offsets[i], std::span(data).subspan(offsets[i], length)),
                                         written) ||
                    written != 65)
                    ++failures;
            }
        });
    for (auto &writer : writers)
        writer.join();
    ASSERT_EQ(failures, 0);

    TBytes readBack;
    // Code 24 starts the read-back. Each answer carries its length little-endian in bytes 5 and 6
    // and its data from byte 7; length 0 ends the read, and 200 answers bounds the loop.
    ASSERT_TRUE(FEndPoints[0]->SetFeature(Frame(24)));
    for (int i = 0; i < 200; ++i) {
        TBytes answer(65, 0);
        ASSERT_TRUE(FEndPoints[0]->GetFeature(answer));
        ASSERT_EQ(answer[1], 24);
        const std::size_t length = answer[5] | (answer[6] << 8);
        if (length == 0)
            break;
        readBack.insert(readBack.end(), answer.begin() + 7,
                        answer.begin() + 7 + static_cast<std::ptrdiff_t>(length));
    }
    EXPECT_EQ(readBack, data);
}

TEST_F(HidPadModelTest, SignatureInputReportsArriveOnTheControllersThread) {
    Start({});
    std::vector<TBytes> received;
    bool offThread = false;
    FController->SetOnDeviceData([&](THidDevice &, std::uint8_t, std::span<const std::uint8_t> data) {
        // Flags any call of the data handler on a thread other than the application's main thread.
        offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        received.emplace_back(data.begin(), data.end());
    });
    const TBytes first = PadSignatureReport(0, TBytes{0x81, 0, 5, 1}, 1);
    const TBytes second = PadSignatureReport(4, TBytes{0x82, 1}, 2);
    FPad->QueueInput(0, first);
    FPad->QueueInput(0, second);
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(received[0], first);
    EXPECT_EQ(received[1], second);
}

TEST_F(HidPadModelTest, ResetLeavesTheBusThenTheSamePadComesBack) {
    Start({});
    FLog.clear();
    // Code 252 resets the pad; the answer still comes back with status 0 before the pad leaves the
    // bus.
    EXPECT_EQ(Command(Frame(252))[2], 0);
    // Waits until Interface 2 has arrived again and both endpoints are claimed again.
    ASSERT_TRUE(WaitFor([&] { return Count("arrival Interface 2") == 1 && FEndPoints.size() == 2; }));
    // Both endpoints were unplugged and removed before the pad came back.
    const std::vector<std::string> expected{"unplug unplugged", "unplug unplugged", "removal Interface 2",
                                            "arrival Interface 2"};
    std::vector<std::string> seen;
    // Only unplug lines and Interface 2 lines are kept, since the arrivals of the other interfaces
    // come in between them.
    std::copy_if(FLog.begin(), FLog.end(), std::back_inserter(seen), [](const std::string &line) {
        return line == "unplug unplugged" || line.ends_with("Interface 2");
    });
    EXPECT_EQ(seen, expected);
    // FEndPoints[0] is now a new device, the one claimed after the pad came back.
    EXPECT_EQ(FEndPoints[0]->SerialNumber(), "VP0000001");
    EXPECT_EQ(Command(Frame(39))[12], 1);
}

// Each fault as the controller shows it.
TEST_F(HidPadModelTest, BusyAnswersInProgressBeforeTheRealAnswer) {
    TPadOptions options;
    options.Faults.Busy = 3;
    Start(options);
    int busy = 0;
    const TBytes answer = Command(Frame(17), &busy);
    EXPECT_EQ(busy, 3);
    EXPECT_EQ(answer[1], 17);
    EXPECT_EQ(answer[2], 0);
}

TEST_F(HidPadModelTest, BadEchoAnswersWithAnotherCode) {
    TPadOptions options;
    options.Faults.BadEcho = true;
    Start(options);
    EXPECT_NE(Command(Frame(39))[1], 39);
}

TEST_F(HidPadModelTest, WriteFailRefusesTheNthOutputReportOnly) {
    TPadOptions options;
    options.Faults.WriteFail = 2;
    Start(options);
    const TBytes data(58, 0x5A);
    std::vector<bool> taken;
    // Writes alternate between the two endpoints, yet only the second report overall is refused,
    // so the pad counts output reports across both endpoints; a refused write reports 0 bytes
    // written.
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t written = 99;
        taken.push_back(FEndPoints[i % 2]->WriteFile(Chunk(i * 58, data), written));
        EXPECT_EQ(written, taken.back() ? 65u : 0u);
    }
    EXPECT_EQ(taken, (std::vector<bool>{true, false, true, true}));
}

TEST_F(HidPadModelTest, UnplugAfterLeavesTheBusForGoodWhileWriting) {
    TPadOptions options;
    options.Faults.UnplugAfter = 3;
    Start(options);
    THidDevice *endpoint = FEndPoints[0];
    const TBytes data(58, 1);
    std::size_t written = 0;
    // UnplugAfter = 3 lets exactly three writes through before the pad leaves the bus.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(endpoint->WriteFile(Chunk(i * 58, data), written));
    ASSERT_TRUE(WaitFor([&] { return Count("unplug unplugged") == 2; }));
    EXPECT_TRUE(FEndPoints.empty());
    // Waits longer than the capped reset delay, giving a returning pad time to reappear.
    PumpFor(2 * 200 + 100);
    EXPECT_TRUE(FController->Devices().empty()) << "the pad stays away";
    // The one arrival of Interface 2 is the one from Start.
    EXPECT_EQ(Count("arrival Interface 2"), 1);
}

TEST_F(HidPadModelTest, NoReturnKeepsThePadAwayAfterAReset) {
    TPadOptions options;
    options.Faults.NoReturn = true;
    Start(options);
    EXPECT_EQ(Command(Frame(252))[2], 0);
    ASSERT_TRUE(WaitFor([&] { return Count("removal Interface 2") == 1; }));
    PumpFor(2 * 200 + 100);
    EXPECT_TRUE(FController->Devices().empty());
    EXPECT_TRUE(FEndPoints.empty());
    // Plugged back by hand, it is collected again.
    FPad->Plug();
    ASSERT_TRUE(WaitFor([&] { return FEndPoints.size() == 2; }));
}

TEST_F(HidPadModelTest, ModeStuckKeepsReportingModeOne) {
    TPadOptions options;
    options.Faults.ModeStuck = true;
    Start(options);
    // The mode command is answered as done, but the mode still reads 1.
    EXPECT_EQ(Command(Frame(1, {{2, 7}}))[2], 0);
    EXPECT_EQ(Command(Frame(39))[12], 1);
}

} // namespace
