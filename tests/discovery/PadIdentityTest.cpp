// The identity queries on endpoint 0 of a pad in an in-process test bed, and the vendor lists.
#include "PadTestSupport.h"

#include "discovery/DeviceTypes.h"
#include "discovery/HidPadExtender.h"
#include "pad/Hidutilitys.h"

#include <gtest/gtest.h>

namespace {

// A pad that is nothing but a USB identity; it answers no command.
class TIdentityPad final : public IPadDevice {
public:
    explicit TIdentityPad(TPadUsbIdentity Identity) : FIdentity(std::move(Identity)) {}
    TPadUsbIdentity Identity() const override { return FIdentity; }
    void SetFeature(int, std::span<const std::uint8_t>) override {}
    std::vector<std::uint8_t> GetFeature(int) override { return std::vector<std::uint8_t>(65, 0); }
    bool Output(int, std::span<const std::uint8_t>) override { return false; }
    std::optional<std::vector<std::uint8_t>> ReadInput(int) override { return std::nullopt; }
    bool UsbTiming() const override { return false; }

private:
    const TPadUsbIdentity FIdentity;
};

std::unique_ptr<IPadDevice> IdentityPad(std::int32_t vid, std::int32_t pid, std::string serial,
                                        int endpoints = 1) {
    TPadUsbIdentity id;
    id.VendorId = static_cast<std::uint16_t>(vid);
    id.ProductId = static_cast<std::uint16_t>(pid);
    id.Manufacturer = "Velisto";
    id.Product = "Test Pad";
    id.Serial = std::move(serial);
    id.InterfaceNames.assign(static_cast<std::size_t>(endpoints), "");
    return std::make_unique<TIdentityPad>(id);
}

class PadIdentityTest : public PadTestbedFixture {};

} // namespace

TEST_F(PadIdentityTest, WithoutAPadTheQueriesAnswerUnknownAndEmpty) {
    EXPECT_EQ(GetPadType(), ptUnknown);
    EXPECT_EQ(GetPadName(), "unknown type");
    EXPECT_EQ(GetPadSerial(), "");
    EXPECT_TRUE(EndpointsMissing(1));
    EXPECT_EQ(CountLog("[Info]:No assigned Device Handle found"), 3);

    FinalizeHidGlobals();
    FLog.clear();
    EXPECT_EQ(GetPadType(), ptUnknown);
    EXPECT_TRUE(EndpointsMissing(1));
    EXPECT_EQ(FLog, (std::vector<std::string>{"[Info]:No assigned Device List found",
                                              "[Info]:No assigned Device List found"}));
}

TEST_F(PadIdentityTest, TypeAndNameComeFromTheIdsOfEndpointZero) {
    const struct {
        std::int32_t Vid;
        std::int32_t Pid;
        TPadType Type;
        const char *Name;
    } cases[] = {
        {VID_B, 0x087F, ptWennaPad, "Velisto Pad Wenna"},    {VID_B, 0x0880, ptUnknown, "unknown type"},
        {VID_D, 0x0500, ptTamber3x, "Velisto Pad Tamber 2"}, {VID_A, 0xFE12, ptBootLoader, "BootLoader"},
        {VID_B, 0xFE12, ptTamber1x, "Velisto Pad Tamber 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        StartWith(IdentityPad(c.Vid, c.Pid, "S1"));
        EXPECT_EQ(GetPadType(), c.Type);
        EXPECT_EQ(GetPadName(), c.Name);
    }
}

TEST_F(PadIdentityTest, TheSerialIsReturnedWhole) {
    for (const std::string serial : {"", "VP0000001", "VP00000012", "VP0000001234567890AB"}) {
        SCOPED_TRACE(serial);
        StartWith(IdentityPad(VID_B, 0x0601, serial));
        EXPECT_EQ(GetPadSerial(), serial);
    }
}

TEST_F(PadIdentityTest, SequentialLongSerialsStayApart) {
    TPadOptions options;
    options.Serial = "VP0000000012";
    Start(options);
    EXPECT_EQ(GetPadSerial(), "VP0000000012");
    EXPECT_NE(GetPadSerial(), "VP0000000013");
}

TEST_F(PadIdentityTest, EndpointsMissingCountsWhatEndpointZerosPadNeeds) {
    Start(); // a Lirra pad: two endpoints collected
    ASSERT_EQ(HidEndPoints->size(), 2u);
    EXPECT_FALSE(EndpointsMissing(1));
    EXPECT_FALSE(EndpointsMissing(3)) << "Interface 2 is not counted";
    EXPECT_TRUE(EndpointsMissing(4));
    ExcludedInterfaceName.clear();
    EXPECT_TRUE(EndpointsMissing(3));
    EXPECT_FALSE(EndpointsMissing(2));

    TPadOptions boot;
    boot.Type = ptBootLoader;
    Start(boot);
    EXPECT_FALSE(EndpointsMissing(3)) << "a boot loader is complete with any number of endpoints";
    HidEndPoints->clear();
    EXPECT_TRUE(EndpointsMissing(3));
}

TEST(DeviceTypes, TheVendorListsHoldTheirIdsInOrder) {
    InitDeviceTypes();
    ASSERT_TRUE(PadVendorIds1 && PadVendorIds2 && PadVendorIds3);
    EXPECT_EQ(PadVendorIds1->FVIDS, (std::vector<std::uint32_t>{VID_A, VID_D}));
    EXPECT_EQ(PadVendorIds2->FVIDS, (std::vector<std::uint32_t>{VID_B, VID_D}));
    EXPECT_EQ(PadVendorIds3->FVIDS, (std::vector<std::uint32_t>{VID_C}));
    EXPECT_TRUE(PadVendorIds2->IsValid(VID_D));
    EXPECT_FALSE(PadVendorIds3->IsValid(VID_A));
    FinalizeDeviceTypes();
    EXPECT_FALSE(PadVendorIds1 || PadVendorIds2 || PadVendorIds3);
    FinalizeDeviceTypes();
}

TEST(DeviceTypes, AddKeepsDuplicates) {
    TVidsArray ids;
    EXPECT_FALSE(ids.IsValid(0));
    ids.Add(7);
    ids.Add(7);
    ids.Add(0xFFFFFFFF);
    EXPECT_EQ(ids.FVIDS.size(), 3u);
    EXPECT_TRUE(ids.IsValid(7));
    EXPECT_TRUE(ids.IsValid(0xFFFFFFFF));
    EXPECT_FALSE(ids.IsValid(8));
}
