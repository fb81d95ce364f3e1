// How the test bed presents a pad as a kernel does: the USB device, with its interface count and
// active configuration, and all its interface records at once; then each interface's hid and hidraw
// records, the arrival gap apart and in the order asked for, at every plug-in.
#include "padsim/PadModel.h"
#include "padsim/PadTestbed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Attribute(const fs::path &file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

class PadArrivalTest : public ::testing::Test {
protected:
    // The bus changes run on the test's thread, while it looks at the nodes: umockdev's file
    // redirection is not safe for two threads at once.
    void SetUp() override {
        FTestbed.SetBusExecutor([this](std::function<void()> request) {
            const std::lock_guard lock(FMutex);
            FRequests.push_back(std::move(request));
        });
    }

    void RunRequests() {
        std::deque<std::function<void()>> requests;
        {
            const std::lock_guard lock(FMutex);
            requests.swap(FRequests);
        }
        for (auto &request : requests)
            request();
    }

    // Which interfaces of the pad's latest plug-in have their hidraw node.
    std::vector<int> Present(int pad) const {
        std::vector<int> present;
        const auto nodes = FTestbed.DeviceNodes(pad);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (fs::exists(FTestbed.RootDir() + nodes[i]))
                present.push_back(static_cast<int>(i));
        return present;
    }

    // Runs the bus requests until every interface is there (or 10 s have passed) and returns the
    // interfaces in the order in which their nodes appeared.
    std::vector<int> WatchArrivals(int pad) {
        std::vector<int> seen = Present(pad);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (seen.size() < FTestbed.DeviceNodes(pad).size() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
            RunRequests();
            for (int iface : Present(pad))
                if (std::find(seen.begin(), seen.end(), iface) == seen.end())
                    seen.push_back(iface);
        }
        return seen;
    }

    std::mutex FMutex;
    std::deque<std::function<void()>> FRequests;
    TPadTestbed FTestbed;
};

} // namespace

TEST_F(PadArrivalTest, TheUsbDeviceCarriesItsInterfaceCountAndActiveConfiguration) {
    const struct {
        int Endpoints;
        const char *Count; // as a kernel writes it
    } cases[] = {{1, " 2"}, {2, " 3"}, {15, "16"}};
    std::vector<std::unique_ptr<TPadModel>> pads;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Endpoints);
        TPadOptions options;
        options.Endpoints = c.Endpoints;
        pads.push_back(std::make_unique<TPadModel>(options));
        const int pad = FTestbed.AddPad(*pads.back());
        const fs::path usb = FTestbed.RootDir() + FTestbed.UsbSysPath(pad);
        EXPECT_EQ(Attribute(usb / "bNumInterfaces"), c.Count);
        EXPECT_EQ(Attribute(usb / "bConfigurationValue"), "1");
        const std::string name = usb.filename().string();
        for (int i = 0; i <= c.Endpoints; ++i) {
            const fs::path record = usb / (name + ":1." + std::to_string(i));
            EXPECT_EQ(Attribute(record / "bInterfaceClass"), "03") << record;
        }
        EXPECT_FALSE(fs::exists(usb / (name + ":1." + std::to_string(c.Endpoints + 1))));
    }
}

TEST_F(PadArrivalTest, InterfacesComeTheGapApartInTheOrderAskedForAtEveryPlugIn) {
    constexpr int Gap = 250;
    const struct {
        TArrivalOrder Order;
        unsigned Seed;
    } cases[] = {{aoInterface, 0}, {aoReverse, 0}, {aoShuffle, 7}, {aoShuffle, 0}};
    std::vector<std::unique_ptr<TPadModel>> pads;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.Order << ", seed " << c.Seed);
        pads.push_back(std::make_unique<TPadModel>(TPadOptions{}));
        const auto start = std::chrono::steady_clock::now();
        const int pad = FTestbed.AddPad(*pads.back(), {Gap, c.Order, c.Seed});
        for (int plugIn = 0; plugIn < 2; ++plugIn) {
            SCOPED_TRACE(plugIn);
            const std::vector<int> order = FTestbed.ArrivalOrder(pad);
            ASSERT_EQ(order.size(), 3u);
            if (c.Order == aoInterface)
                EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
            else if (c.Order == aoReverse)
                EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
            else
                EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
            // The device and its interface records are there at once, with only the first node.
            const fs::path usb = FTestbed.RootDir() + FTestbed.UsbSysPath(pad);
            EXPECT_EQ(Attribute(usb / "bNumInterfaces"), " 3");
            EXPECT_EQ(Present(pad), std::vector<int>{order[0]});
            EXPECT_EQ(WatchArrivals(pad), order);
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * Gap));

            FTestbed.Unplug(pad);
            EXPECT_TRUE(Present(pad).empty());
            FTestbed.Plug(pad);
        }
        FTestbed.Unplug(pad);
    }
}

TEST_F(PadArrivalTest, AnUnplugEndsThePresentationOfThatPlugIn) {
    TPadModel model{TPadOptions{}};
    const int pad = FTestbed.AddPad(model, {200, aoReverse, 0});
    const auto nodes = FTestbed.DeviceNodes(pad);
    EXPECT_EQ(Present(pad), std::vector<int>{2});
    FTestbed.Unplug(pad);
    const auto until = std::chrono::steady_clock::now() + 700ms;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        RunRequests();
    }
    for (const std::string &node : nodes)
        EXPECT_FALSE(fs::exists(FTestbed.RootDir() + node)) << node;
    EXPECT_FALSE(FTestbed.IsPlugged(pad));
}

// A reset takes the pad off the bus and back: its return is presented the same way.
TEST_F(PadArrivalTest, AReturnAfterAResetIsPresentedWithTheGap) {
    TPadOptions options;
    options.ResetDelayMs = 100;
    TPadModel model(options);
    const int pad = FTestbed.AddPad(model, {200, aoReverse, 0});
    ASSERT_EQ(WatchArrivals(pad), (std::vector<int>{2, 1, 0}));
    const auto first = FTestbed.DeviceNodes(pad);

    std::vector<std::uint8_t> reset(PadReportSize, 0);
    reset[1] = pcReset;
    model.SetFeature(0, reset);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (FTestbed.DeviceNodes(pad) == first && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
        RunRequests();
    }
    ASSERT_NE(FTestbed.DeviceNodes(pad), first) << "the pad did not come back";
    EXPECT_EQ(Present(pad), std::vector<int>{2});
    EXPECT_EQ(WatchArrivals(pad), (std::vector<int>{2, 1, 0}));
}
