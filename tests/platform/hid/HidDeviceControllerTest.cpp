// The controller and its devices against emulated pads, through libudev and hidapi on hidraw nodes
// of a umockdev test bed in this process.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <filesystem>
#include <thread>

#include "HidTestSupport.h"
#include "padsim/PadTestbed.h"
#include "platform/hid/HidDeviceController.h"

namespace {

// Builds a pad identity with fixed vendor and product IDs, manufacturer and product strings, the
// given serial, and three interface strings of which only the third is non-empty. The tests expect
// three hidraw nodes from it; the default serial can be overridden so that two pads differ.
TPadUsbIdentity LirraIdentity(const std::string &serial = "VP0000001") {
    return {0x1C01, 0x0001, "Velisto", "Lirra", serial, {"", "", "Interface 2"}};
}

// There is one core application for the whole test program and a fresh test bed for each test; the
// bus executor is handed over in SetUp, before any pad is added.
class HidControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication("test_hid"); }

    // Events in the order the controller delivered them.
    struct TLog {
        std::vector<std::string> Lines;
        void Add(const std::string &line) { Lines.push_back(line); }
        // Counts exact matches of a whole line, so "removal X" never matches a longer line.
        int Count(const std::string &line) const {
            return static_cast<int>(std::count(Lines.begin(), Lines.end(), line));
        }
        // Returns the position of the first match, or Lines.size() when the line is absent, so an
        // absent line orders after every present one.
        std::ptrdiff_t Index(const std::string &line) const {
            return std::find(Lines.begin(), Lines.end(), line) - Lines.begin();
        }
    };

    // Connects the handlers the way the pad finder does: arrival, removal, then device change.
    void Connect(THidDeviceController &controller, TLog &log) {
        // Arrival logs only the node path.
        controller.SetOnArrival([&log](THidDevice &device) { log.Add("arrival " + device.DevicePath()); });
        // Removal also logs the product name and the plugged state, so tests can see what a device
        // reports at the moment it is removed.
        controller.SetOnRemoval([&log](THidDevice &device) {
            log.Add("removal " + device.DevicePath() + " " + device.ProductName() +
                    (device.IsPluggedIn() ? " plugged" : " unplugged"));
        });
        controller.SetOnDeviceChange([&log] { log.Add("change"); });
    }

    // Linear search over the controller's current devices; returns null when no device has that
    // node path.
    static THidDevice *ByPath(THidDeviceController &controller, const std::string &path) {
        for (THidDevice *device : controller.Devices())
            if (device->DevicePath() == path)
                return device;
        return nullptr;
    }

    void SetUp() override { FTestbed.SetBusExecutor(GuiThreadExecutor()); }

    TPadTestbed FTestbed;
};

// With no pad on the bus, the controller reports nothing during the handler assignments, and later
// exactly one change, from the scan it posted when it was created.
TEST_F(HidControllerTest, MachineWithoutDevicesStartsCleanAndReportsNothing) {
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    EXPECT_TRUE(controller.Devices().empty());
    // No device appeared, so the assignment's scan does not notify; the posted scan does, once.
    EXPECT_TRUE(log.Lines.empty());
    ASSERT_TRUE(WaitFor([&] { return log.Count("change") == 1; }));
    // Extra pumping after the first change shows that no second one follows.
    PumpFor(100);
    EXPECT_EQ(log.Lines, std::vector<std::string>{"change"});
}

// Setting the arrival handler reports nothing; setting the device-change handler reports every
// device as an arrival, in node order, and then a single change, all before SetOnDeviceChange
// returns.
TEST_F(HidControllerTest, SettingDeviceChangeReportsEveryDeviceWithItsIdentityBeforeReturning) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    const auto nodes = FTestbed.DeviceNodes();
    // The identity's three interfaces give three hidraw nodes.
    ASSERT_EQ(nodes.size(), 3u);

    THidDeviceController controller;
    TLog log;
    std::vector<THidDevice *> arrived;
    controller.SetOnArrival([&](THidDevice &device) {
        arrived.push_back(&device);
        log.Add("arrival");
    });
    EXPECT_TRUE(arrived.empty()) << "setting the arrival handler alone reports nothing";
    controller.SetOnDeviceChange([&] { log.Add("change"); });
    ASSERT_EQ(arrived.size(), 3u);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"arrival", "arrival", "arrival", "change"}));

    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrived[i]->DevicePath(), nodes[i]);
        EXPECT_EQ(arrived[i]->Attributes().VendorID, 0x1C01);
        EXPECT_EQ(arrived[i]->Attributes().ProductID, 0x0001);
        EXPECT_EQ(arrived[i]->SerialNumber(), "VP0000001");
        EXPECT_TRUE(arrived[i]->IsPluggedIn());
        EXPECT_FALSE(arrived[i]->IsCheckedOut());
        EXPECT_EQ(arrived[i]->Caps().FeatureReportByteLength, 65u);
    }
    // Interfaces without an interface string carry the device's product string.
    EXPECT_EQ(arrived[0]->ProductName(), "Lirra");
    EXPECT_EQ(arrived[1]->ProductName(), "Lirra");
    EXPECT_EQ(arrived[2]->ProductName(), "Interface 2");

    // The scan posted at creation notifies once more and reports nothing twice.
    ASSERT_TRUE(WaitFor([&] { return log.Count("change") == 2; }));
    EXPECT_EQ(log.Count("arrival"), 3);
}

TEST_F(HidControllerTest, ClaimingFailsTwiceAndAfterUnplugAndWorksAgainAfterCheckIn) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    const auto nodes = FTestbed.DeviceNodes();
    THidDevice *device = ByPath(controller, nodes[0]);
    ASSERT_NE(device, nullptr);

    ASSERT_TRUE(device->CheckOut());
    EXPECT_TRUE(device->IsCheckedOut());
    // A second CheckOut on a device already claimed fails and leaves the claim in place.
    EXPECT_FALSE(device->CheckOut()) << "already claimed";
    controller.CheckIn(device);
    EXPECT_FALSE(device->IsCheckedOut());
    EXPECT_TRUE(device->IsPluggedIn()) << "a plugged-in device survives CheckIn";
    ASSERT_TRUE(device->CheckOut());
    controller.CheckIn(device);
    // CheckIn of a null device is accepted and does nothing visible.
    controller.CheckIn(nullptr);

    FTestbed.Unplug();
    ASSERT_TRUE(WaitFor([&] { return controller.Devices().empty(); }));
    // nodes[1] was never claimed, so its removal arrives with the device already marked as
    // unplugged.
    EXPECT_EQ(log.Count("removal " + nodes[1] + " Lirra unplugged"), 1);
}

// A node that cannot be opened yet (udev's rules have not given access) is offered again at its next
// udev event and on request, until a claim succeeds; a claimed or never-failed device is not.
TEST_F(HidControllerTest, AFailedClaimIsOfferedAgainAtTheNextUdevEventAndOnRequest) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    const auto nodes = FTestbed.DeviceNodes();
    const std::string node = FTestbed.RootDir() + nodes[0];
    // With the node renamed away, opening it fails, which stands in for a node that udev has not
    // yet opened to the user.
    std::filesystem::rename(node, node + ".away");
    THidDeviceController controller;
    TLog log;
    controller.SetOnArrival([&log](THidDevice &device) {
        // The handler tries to claim inside the arrival callback, so the log shows which claims
        // failed.
        log.Add("arrival " + device.DevicePath() + (device.CheckOut() ? " claimed" : " refused"));
    });
    // An empty change handler is still needed, because only setting it triggers the first report.
    controller.SetOnDeviceChange([] {});
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"arrival " + nodes[0] + " refused",
                                                   "arrival " + nodes[1] + " claimed",
                                                   "arrival " + nodes[2] + " claimed"}));
    ASSERT_TRUE(ByPath(controller, nodes[0])->ClaimFailed());

    log.Lines.clear();
    // The node is still missing, so the one failed device is offered again and refused again; the
    // count returned is the number of devices offered.
    EXPECT_EQ(controller.OfferFailedClaimsAgain(), 1u);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"arrival " + nodes[0] + " refused"}));

    log.Lines.clear();
    // The node is restored, then a udev event is triggered, so the next offer comes from the event
    // and not from a request.
    std::filesystem::rename(node + ".away", node);
    FTestbed.Trigger();
    ASSERT_TRUE(WaitFor([&] { return log.Count("arrival " + nodes[0] + " claimed") == 1; }));
    PumpFor(100);
    // Only the device whose claim failed is offered again; the two claimed ones are not.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"arrival " + nodes[0] + " claimed"}))
        << "the claimed endpoints are not offered again";
    EXPECT_FALSE(ByPath(controller, nodes[0])->ClaimFailed());
    // After a success, nothing is left to offer again.
    EXPECT_EQ(controller.OfferFailedClaimsAgain(), 0u);
    // A further udev event offers nothing, which leaves the log at its one line.
    FTestbed.Trigger();
    PumpFor(100);
    EXPECT_EQ(log.Lines.size(), 1u);
}

TEST_F(HidControllerTest, UnpluggedClaimedDeviceIsMarkedThenUnpluggedOnceThenRemoved) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    const auto nodes = FTestbed.DeviceNodes();
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    // Claim the first two endpoints as the pad finder does; the excluded one stays unclaimed.
    for (int i = 0; i < 2; ++i) {
        THidDevice *device = ByPath(controller, nodes[static_cast<std::size_t>(i)]);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->CheckOut());
        // The unplug handler checks the device in itself, as the pad finder does, and records
        // whether the device still says plugged.
        device->SetOnUnplug([&log, &controller](THidDevice &gone) {
            log.Add(std::string("unplug ") + gone.DevicePath() +
                    (gone.IsPluggedIn() ? " plugged" : " unplugged"));
            controller.CheckIn(&gone);
        });
    }
    log.Lines.clear();

    FTestbed.Unplug();
    // The unclaimed third interface is removed too; its removal line carries its interface string
    // as product name.
    ASSERT_TRUE(WaitFor([&] { return log.Count("removal " + nodes[2] + " Interface 2 unplugged") == 1; }));
    PumpFor(100);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string unplug = "unplug " + nodes[static_cast<std::size_t>(i)] + " unplugged";
        const std::string removal = "removal " + nodes[static_cast<std::size_t>(i)] + " Lirra unplugged";
        EXPECT_EQ(log.Count(unplug), 1);
        // Removal is reported even though the unplug handler has already checked the device in.
        EXPECT_EQ(log.Count(removal), 1) << "the removal still reads the checked-in device";
        // For each claimed device, unplug comes before removal.
        EXPECT_LT(log.Index(unplug), log.Index(removal));
    }
    EXPECT_EQ(log.Count("unplug " + nodes[2] + " unplugged"), 0) << "an unclaimed device has no unplug";
    EXPECT_GE(log.Count("change"), 1);
    EXPECT_TRUE(controller.Devices().empty());

    // Back on the bus: new device objects on new nodes, reported as arrivals without a new search.
    log.Lines.clear();
    // Replugging makes new device objects on new nodes, reported as arrivals without the handlers
    // being set again.
    FTestbed.Plug();
    ASSERT_TRUE(WaitFor([&] { return controller.Devices().size() == 3; }));
    const auto renewed = FTestbed.DeviceNodes();
    EXPECT_EQ(log.Count("arrival " + renewed[0]), 1);
    EXPECT_EQ(log.Count("arrival " + renewed[2]), 1);
    THidDevice *again = ByPath(controller, renewed[0]);
    ASSERT_NE(again, nullptr);
    // A device object made after replugging can be claimed.
    EXPECT_TRUE(again->CheckOut());
}

TEST_F(HidControllerTest, PadLeavingAndReturningFromItsOwnThreadIsSeenAsRemovalAndArrival) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    THidDevice *device = controller.Devices().front();
    ASSERT_TRUE(device->CheckOut());
    bool unplugged = false;
    device->SetOnUnplug([&](THidDevice &gone) {
        unplugged = true;
        controller.CheckIn(&gone);
    });

    // The pad leaves and returns on a thread of its own. The join finishes before any event is
    // pumped, so the controller sees both udev events only when WaitFor pumps.
    std::thread reset([&pad] {
        pad.OnLeaveBus();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pad.OnReturnToBus();
    });
    reset.join();
    // Success needs both the unplug of the old claimed device and three devices present again.
    ASSERT_TRUE(WaitFor([&] { return unplugged && controller.Devices().size() == 3; }));
    const auto devices = controller.Devices();
    EXPECT_EQ(devices.front()->SerialNumber(), "VP0000001");
    // The first device after the return has the same serial and can be claimed.
    EXPECT_TRUE(devices.front()->CheckOut());
}

TEST_F(HidControllerTest, DestroyingTheControllerRunsUnplugOfClaimedDevicesOnly) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    std::vector<std::string> unplugs;
    {
        THidDeviceController controller;
        TLog log;
        Connect(controller, log);
        const auto devices = controller.Devices();
        ASSERT_EQ(devices.size(), 3u);
        for (std::size_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(devices[i]->CheckOut());
            // Released without the controller, as the pad finder must while destroying it.
            devices[i]->SetOnUnplug([&unplugs](THidDevice &gone) {
                unplugs.push_back(gone.DevicePath() + (gone.IsPluggedIn() ? " plugged" : " unplugged"));
                gone.CheckIn();
            });
        }
        // The unclaimed device also gets an unplug handler; the expected list shows it never runs.
        devices[2]->SetOnUnplug([&unplugs](THidDevice &) { unplugs.push_back("unclaimed"); });
    }
    const auto nodes = FTestbed.DeviceNodes();
    // Destroying the controller ran the unplug handlers of the two claimed devices in node order,
    // each device already marked as unplugged.
    EXPECT_EQ(unplugs, (std::vector<std::string>{nodes[0] + " unplugged", nodes[1] + " unplugged"}));
}

// Input reports go only to claimed devices and are delivered on the application thread, in the
// order the pad queued them.
TEST_F(HidControllerTest, InputReportsReachTheHandlerOnTheControllersThreadInOrder) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    THidDevice *device = controller.Devices().front();

    std::vector<std::vector<std::uint8_t>> received;
    bool offThread = false;
    controller.SetOnDeviceData(
        [&](THidDevice &from, std::uint8_t reportId, std::span<const std::uint8_t> data) {
            // One call from another thread is enough to set the flag; it is never cleared.
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            EXPECT_EQ(&from, device);
            EXPECT_EQ(reportId, 0);
            received.emplace_back(data.begin(), data.end());
        });
    // Five 64-byte reports, each filled with its own number, are queued before any claim.
    for (std::uint8_t i = 1; i <= 5; ++i)
        pad.QueueInput(0, std::vector<std::uint8_t>(64, i));
    PumpFor(50);
    // Nothing is read while the device is unclaimed.
    EXPECT_TRUE(received.empty()) << "an unclaimed device has no reader";

    ASSERT_TRUE(device->CheckOut());
    // Claiming starts the reader, which then delivers the reports queued earlier.
    ASSERT_TRUE(WaitFor([&] { return received.size() == 5; }));
    EXPECT_FALSE(offThread);
    for (std::uint8_t i = 1; i <= 5; ++i)
        EXPECT_EQ(received[i - 1], std::vector<std::uint8_t>(64, i));

    // A null handler stops the reader: reports stay with the pad.
    device->SetOnData(nullptr);
    pad.QueueInput(0, std::vector<std::uint8_t>(64, 9));
    PumpFor(100);
    EXPECT_EQ(received.size(), 5u);
    // The report queued after the handler was removed is still waiting at the pad.
    EXPECT_TRUE(pad.ReadInput(0).has_value());
}

// A data handler that clears its own handler and checks the device in must not deadlock, and must
// receive no second report.
TEST_F(HidControllerTest, DataHandlerThatStopsItsOwnReaderDoesNotHang) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    THidDevice *device = controller.Devices().front();
    ASSERT_TRUE(device->CheckOut());
    int calls = 0;
    controller.SetOnDeviceData([&](THidDevice &from, std::uint8_t, std::span<const std::uint8_t>) {
        ++calls;
        from.SetOnData(nullptr);
        controller.CheckIn(&from);
    });
    pad.QueueInput(0, std::vector<std::uint8_t>(64, 1));
    pad.QueueInput(0, std::vector<std::uint8_t>(64, 2));
    ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
    PumpFor(50);
    // The second queued report is never delivered after the reader has stopped.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(device->IsCheckedOut());
}

TEST_F(HidControllerTest, FeatureReportsRoundTripPerEndpointAndFailWhenNotClaimed) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    const auto devices = controller.Devices();
    ASSERT_EQ(devices.size(), 3u);

    std::vector<std::uint8_t> command(65, 0);
    std::vector<std::uint8_t> answer(65, 0xEE);
    // Unclaimed, both feature calls fail, and GetFeature leaves the buffer untouched.
    EXPECT_FALSE(devices[0]->SetFeature(command));
    EXPECT_FALSE(devices[0]->GetFeature(answer));
    EXPECT_EQ(answer, std::vector<std::uint8_t>(65, 0xEE));

    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(devices[i]->CheckOut());
        for (std::size_t k = 1; k < command.size(); ++k)
            command[k] = static_cast<std::uint8_t>(k * 3 + i);
        ASSERT_TRUE(
            devices[i]->SetFeature(std::span(command).first(devices[i]->Caps().FeatureReportByteLength)));
        answer.assign(65, 0);
        ASSERT_TRUE(devices[i]->GetFeature(answer));
        std::vector<std::uint8_t> expected = command;
        // The expected answer is the command with byte 2 replaced by the endpoint index plus one.
        expected[2] = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(answer, expected);
    }
}

TEST_F(HidControllerTest, ParallelOutputReportsFromSeveralThreadsLandAtTheirOffsets) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    const auto devices = controller.Devices();
    ASSERT_EQ(devices.size(), 3u);
    ASSERT_TRUE(devices[0]->CheckOut());
    ASSERT_TRUE(devices[1]->CheckOut());

    // Chunks of 58 bytes, the even ones over endpoint 0 and the odd ones over endpoint 1, each
    // endpoint written from two threads at once, chunks in descending order.
    constexpr std::size_t Chunk = 58, Chunks = 120;
    // The byte pattern depends on position, so a chunk written at the wrong offset changes the RAM
    // contents.
    std::vector<std::uint8_t> expected(Chunk * Chunks);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::atomic<int> failures{0};
    // The two threads of each endpoint are first and first+2; each steps down by 4 from
    // Chunks-1-first.
    auto writer = [&](THidDevice *device, std::size_t first) {
        // When c drops below 4, c -= 4 wraps the unsigned value past Chunks and ends the loop. For
        // example, first=0 walks 119, 115, …, 3: 30 chunks per thread, 60 per endpoint.
        for (std::size_t c = Chunks - 1 - first; c < Chunks; c -= 4) {
            std::vector<std::uint8_t> report(65, 0);
            const std::size_t offset = c * Chunk;
            // The report layout is the command in byte 1, the offset in bytes 2 and 3 as low then
            // high byte, the length in byte 4, and data from byte 5. Chunk 119 has offset 6902 =
            // 0x1AF6, so byte 2 is 0xF6 and byte 3 is 0x1A.
            report[1] = 25;
            report[2] = static_cast<std::uint8_t>(offset & 0xFF);
            report[3] = static_cast<std::uint8_t>(offset >> 8);
            report[4] = Chunk;
            std::copy_n(expected.begin() + static_cast<std::ptrdiff_t>(offset), Chunk, report.begin() + 5);
            std::size_t written = 0;
            // A write counts only when it succeeds and reports all 65 bytes written.
            if (!device->WriteFile(report, written) || written != 65)
                ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t first = 0; first < 4; ++first)
        threads.emplace_back(writer, devices[first % 2], first);
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(failures, 0);
    // Each endpoint must have carried exactly half of the 120 chunks.
    EXPECT_EQ(pad.Outputs(0), static_cast<int>(Chunks / 2));
    EXPECT_EQ(pad.Outputs(1), static_cast<int>(Chunks / 2));
    const auto ram = pad.Ram();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ram.begin()));
}

TEST_F(HidControllerTest, WritesFailWithNothingWrittenWhenUnclaimedOrGone) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    THidDevice *device = controller.Devices().front();
    std::vector<std::uint8_t> report(65, 0);
    report[4] = 1;
    // written starts at 99 so the test can see that a failed write sets it back to 0.
    std::size_t written = 99;
    EXPECT_FALSE(device->WriteFile(report, written));
    EXPECT_EQ(written, 0u);

    ASSERT_TRUE(device->CheckOut());
    // A report the pad refuses (offset beyond its RAM) fails the write.
    report[3] = 0xFF;
    written = 99;
    EXPECT_FALSE(device->WriteFile(report, written));
    EXPECT_EQ(written, 0u);

    bool unplugged = false;
    device->SetOnUnplug([&](THidDevice &) { unplugged = true; });
    FTestbed.Unplug();
    ASSERT_TRUE(WaitFor([&] { return unplugged; }));
    report[3] = 0;
    // After the unplug, writes, feature reports and new claims all fail on the dead node; the
    // final CheckIn releases the earlier claim.
    EXPECT_FALSE(device->WriteFile(report, written)) << "the node of an unplugged pad is dead";
    EXPECT_FALSE(device->SetFeature(report));
    EXPECT_FALSE(device->CheckOut());
    controller.CheckIn(device);
}

TEST_F(HidControllerTest, SeveralPadsGetTheirOwnNodesAndSerials) {
    TEchoPad first(LirraIdentity("VP0000001"));
    // The second pad has a single interface, so the two pads give four nodes.
    TEchoPad second({0x1C02, 0x0007, "Velisto", "Zelto", "VZ0000002", {"Main"}});
    FTestbed.AddPad(first);
    FTestbed.AddPad(second);
    THidDeviceController controller;
    TLog log;
    Connect(controller, log);
    const auto devices = controller.Devices();
    ASSERT_EQ(devices.size(), 4u);
    // DeviceNodes(1) lists the second pad's nodes; its only node carries that pad's interface
    // string as product name.
    THidDevice *zelto = ByPath(controller, FTestbed.DeviceNodes(1)[0]);
    ASSERT_NE(zelto, nullptr);
    EXPECT_EQ(zelto->SerialNumber(), "VZ0000002");
    EXPECT_EQ(zelto->ProductName(), "Main");
    EXPECT_EQ(zelto->Attributes().VendorID, 0x1C02);
    EXPECT_EQ(zelto->Attributes().ProductID, 0x0007);

    // Unplugging one pad leaves the other.
    FTestbed.Unplug(0);
    ASSERT_TRUE(WaitFor([&] { return controller.Devices().size() == 1; }));
    // The remaining device is the same object as before the other pad left.
    EXPECT_EQ(controller.Devices().front(), zelto);
}

} // namespace

// Each node knows its interface number and the HID interfaces of its USB device's active
// configuration, as sysfs tells them; where the records do not add up, that list is empty.
TEST_F(HidControllerTest, DevicesKnowTheirInterfaceAndTheHidInterfacesOfTheirUsbDevice) {
    // Each case alters one sysfs attribute of the pad's USB device. bNumInterfaces must match the
    // interface records present, and bConfigurationValue must name the active configuration; any
    // mismatch empties the HID interface list.
    const struct {
        const char *Case;
        const char *Attribute; // of the USB device; null: as the test bed made it
        const char *Value;     // null: the attribute is removed
        std::vector<int> Expected;
    } cases[] = {
        {"as presented", nullptr, nullptr, {0, 1, 2}},
        {"a fourth interface counted that has no record", "bNumInterfaces", " 4", {}},
        {"fewer interfaces counted than recorded", "bNumInterfaces", " 2", {}},
        {"no interface count", "bNumInterfaces", nullptr, {}},
        {"unconfigured", "bConfigurationValue", "", {}},
        {"another configuration active", "bConfigurationValue", "2", {}},
    };
    // The vector keeps every case's pad alive, because each case adds a new pad to the same test
    // bed.
    std::vector<std::unique_ptr<TEchoPad>> pads;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        pads.push_back(std::make_unique<TEchoPad>(LirraIdentity()));
        const int index = FTestbed.AddPad(*pads.back());
        const std::string attribute =
            FTestbed.RootDir() + FTestbed.UsbSysPath(index) + "/" + (c.Attribute ? c.Attribute : "");
        if (c.Attribute && c.Value) {
            // The value is written followed by a newline, replacing the file's contents.
            std::ofstream(attribute, std::ios::trunc) << c.Value << "\n";
        } else if (c.Attribute) {
            // A case with no value removes the attribute altogether.
            ASSERT_EQ(std::remove(attribute.c_str()), 0) << attribute;
        }

        THidDeviceController controller;
        const auto devices = controller.Devices();
        ASSERT_EQ(devices.size(), 3u);
        for (std::size_t i = 0; i < devices.size(); ++i) {
            // The interface number follows node order, 0, 1, 2.
            EXPECT_EQ(devices[i]->InterfaceNumber(), static_cast<int>(i));
            EXPECT_EQ(devices[i]->UsbHidInterfaces(), c.Expected);
            EXPECT_EQ(devices[i]->UsbDevicePath(), FTestbed.UsbSysPath(index));
        }
        // This case's pad is unplugged before the next case adds its own.
        FTestbed.Unplug(index);
    }
}

// Interface records of another class (an audio interface beside the HID ones) count towards
// bNumInterfaces but are no HID interface.
TEST_F(HidControllerTest, OnlyClassThreeInterfacesAreHidInterfaces) {
    TEchoPad pad(LirraIdentity());
    FTestbed.AddPad(pad);
    const std::string usb = FTestbed.RootDir() + FTestbed.UsbSysPath();
    // Interface 1's class is rewritten to 01, which is not class 3, while its record stays in
    // place.
    std::ofstream(usb + "/1-1:1.1/bInterfaceClass", std::ios::trunc) << "01\n";
    THidDeviceController controller;
    ASSERT_EQ(controller.Devices().size(), 3u);
    // Only interfaces 0 and 2 remain in the list, though three records still count towards
    // bNumInterfaces.
    EXPECT_EQ(controller.Devices()[0]->UsbHidInterfaces(), (std::vector<int>{0, 2}));
}
