// Which endpoints belong to one pad, with two pads attached: the rule the finder, qxpad and the
// writer share.
#include "PadFileTestSupport.h"

#include "pad/PadEndpoints.h"
#include "platform/hid/HidDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PadEndpointsTest : public PadFileFixture {
protected:
    // The index of the pad (in the order started) whose node Device is.
    int PadOf(const THidDevice &Device) {
        for (std::size_t i = 0; i < FStarted.size(); ++i) {
            const auto nodes = FTestbed.DeviceNodes(FStarted[i]);
            if (std::find(nodes.begin(), nodes.end(), Device.DevicePath()) != nodes.end())
                return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(PadEndpointsTest, EndpointsAreOfOnePadExactlyWhenTheyShareTheirUsbDevice) {
    for (const bool sameSerial : {true, false}) {
        SCOPED_TRACE(sameSerial);
        TPadOptions first;
        TPadOptions second = first;
        second.Endpoints = 3;
        if (!sameSerial)
            second.Serial = "VP0000002";
        StartPads({first, second});
        ASSERT_EQ(HidEndPoints->size(), 5u);
        int pairs = 0;
        for (const THidDevice *a : *HidEndPoints)
            for (const THidDevice *b : *HidEndPoints) {
                ASSERT_GE(PadOf(*a), 0);
                EXPECT_EQ(EndpointsOfSamePad(*a, *b), PadOf(*a) == PadOf(*b))
                    << a->DevicePath() << " and " << b->DevicePath();
                ++pairs;
            }
        EXPECT_EQ(pairs, 25);
    }
}

} // namespace
