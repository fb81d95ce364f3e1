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
    // Holds only the identity; the other overrides are stubs, so a test using this pad exercises
    // the identity queries and nothing that needs an answer from the pad.
    explicit TIdentityPad(TPadUsbIdentity Identity) : FIdentity(std::move(Identity)) {}
    TPadUsbIdentity Identity() const override { return FIdentity; }
    void SetFeature(int, std::span<const std::uint8_t>) override {}
    // Every feature read, for any report number, yields 65 zero bytes, and nothing passed to
    // SetFeature is kept.
    std::vector<std::uint8_t> GetFeature(int) override { return std::vector<std::uint8_t>(65, 0); }
    // Every write reports failure and ReadInput never has data, so any exchange with this pad gets
    // no reply.
    bool Output(int, std::span<const std::uint8_t>) override { return false; }
    std::optional<std::vector<std::uint8_t>> ReadInput(int) override { return std::nullopt; }
    bool UsbTiming() const override { return false; }

private:
    const TPadUsbIdentity FIdentity;
};

// Manufacturer and product strings are fixed. The vid and pid are narrowed to 16 bits, so only
// values up to 0xFFFF survive unchanged. The endpoints argument sets how many interface names, all
// empty, the pad reports.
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

// StartWith, Start, FLog and CountLog used below all come from PadTestbedFixture.
class PadIdentityTest : public PadTestbedFixture {};

} // namespace

// With no pad started, the four queries fall back to their empty answers, and the handle message
// is logged three times in all.
TEST_F(PadIdentityTest, WithoutAPadTheQueriesAnswerUnknownAndEmpty) {
    EXPECT_EQ(GetPadType(), ptUnknown);
    EXPECT_EQ(GetPadName(), "unknown type");
    EXPECT_EQ(GetPadSerial(), "");
    EXPECT_TRUE(EndpointsMissing(1));
    EXPECT_EQ(CountLog("[Info]:No assigned Device Handle found"), 3);

    // FinalizeHidGlobals changes which message the queries log. FLog is cleared first so the exact
    // comparison sees only the two lines written during the two queries below.
    FinalizeHidGlobals();
    FLog.clear();
    EXPECT_EQ(GetPadType(), ptUnknown);
    EXPECT_TRUE(EndpointsMissing(1));
    EXPECT_EQ(FLog, (std::vector<std::string>{"[Info]:No assigned Device List found",
                                              "[Info]:No assigned Device List found"}));
}

// Each case probes a border or a collision in the product table. Under VID_B, 0x087F is the last
// Wenna id and 0x0880 falls in the gap before Zelto at 0x0881. VID_D starts Tamber3x at 0x0500.
// 0xFE12 means a boot loader under VID_A but a Tamber1x under VID_B.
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
    // Serials of 0, 9, 10 and 20 characters must come back unchanged, with nothing cut and nothing
    // padded.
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

// While ExcludedInterfaceName is set, two endpoints satisfy a need of 3. Once it is cleared, 3
// counts as missing and 2 is enough.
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
    EXPECT_FALSE(EndpointsMissing(10)) << "also with fewer than it is expected to have";
    // An empty endpoint list is the only state that makes a boot loader count as missing.
    HidEndPoints->clear();
    EXPECT_TRUE(EndpointsMissing(3));
}

// FinalizeDeviceTypes nulls all three list pointers. The second call checks that finalizing again,
// with nothing left, still runs.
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

// An empty list accepts no id, not even 0. Add appends without checking for duplicates, and
// 0xFFFFFFFF is stored and found like any other id.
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

namespace {

// The product table written out a second time, on purpose: padsim takes its ids from the product's
// own table, so only a copy kept here can see a row typed as another type or a range moved.
struct TProductRow {
    // Min and Max are inclusive bounds of a product id range under that vendor id.
    std::int32_t Vid;
    std::int32_t Min;
    std::int32_t Max;
    TPadType Type;
};

// clang-format off
const std::vector<TProductRow> ExpectedProductTable = {
    {VID_A, 0xFE12, 0xFE12, ptBootLoader}, {VID_B, 0x0001, 0x00FF, ptBootLoader},
    {VID_A, 0x2000, 0x2000, ptTamber1x},   {VID_B, 0x2000, 0x2000, ptTamber1x},
    {VID_B, 0xFE12, 0xFE12, ptTamber1x},   {VID_A, 0x2001, 0x2001, ptTamber3x},
    {VID_B, 0x2001, 0x2001, ptTamber3x},   {VID_A, 0x2002, 0x2002, ptLirraPad},
    {VID_B, 0x2002, 0x2002, ptLirraPad},   {VID_B, 0x0501, 0x05FF, ptTamber3x},
    {VID_B, 0x0601, 0x06FF, ptLirraPad},   {VID_B, 0x0701, 0x07FF, ptDovanPad},
    {VID_B, 0x0801, 0x087F, ptWennaPad},   {VID_B, 0x0881, 0x08FF, ptZeltoPad},
    {VID_B, 0x0901, 0x09E0, ptOrbiPad},    {VID_B, 0x09E1, 0x09FF, ptHeskPad},
    {VID_C, 0x0501, 0x05FF, ptTamber3x},   {VID_C, 0x0601, 0x06FF, ptLirraPad},
    {VID_C, 0x0701, 0x07FF, ptDovanPad},   {VID_C, 0x0801, 0x087F, ptWennaPad},
    {VID_C, 0x0881, 0x08FF, ptZeltoPad},   {VID_C, 0x0901, 0x09E0, ptOrbiPad},
    {VID_C, 0x09E1, 0x09FF, ptHeskPad},    {VID_D, 0x0500, 0x05FF, ptTamber3x},
    {VID_D, 0x0600, 0x06FF, ptLirraPad},   {VID_D, 0x0700, 0x07FF, ptDovanPad},
    {VID_D, 0x0800, 0x087F, ptWennaPad},   {VID_D, 0x0881, 0x08FF, ptZeltoPad},
    {VID_D, 0x0901, 0x09E0, ptOrbiPad},    {VID_D, 0x09E1, 0x09FF, ptHeskPad},
};
// clang-format on

// The type the written-out table gives: its first matching row.
TPadType ExpectedType(std::int32_t Vid, std::int32_t Pid) {
    // Rows are tried in table order and the first hit wins. An id covered by no row gives
    // ptUnknown, e.g. VID_B with 0x0880, which lies between Wenna ending at 0x087F and Zelto
    // starting at 0x0881.
    for (const TProductRow &row : ExpectedProductTable)
        if (row.Vid == Vid && row.Min <= Pid && Pid <= row.Max)
            return row.Type;
    return ptUnknown;
}

} // namespace

TEST(ProductTable, EveryRowMatchesTheTableWrittenOutHere) {
    // The sizes are asserted first so the index loop cannot read past the shorter table.
    ASSERT_EQ(ProductInfoList.size(), ExpectedProductTable.size());
    for (std::size_t i = 0; i < ProductInfoList.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(ProductInfoList[i].VID, ExpectedProductTable[i].Vid);
        EXPECT_EQ(ProductInfoList[i].PMIN, ExpectedProductTable[i].Min);
        EXPECT_EQ(ProductInfoList[i].PMAX, ExpectedProductTable[i].Max);
        EXPECT_EQ(ProductInfoList[i].PType, ExpectedProductTable[i].Type);
    }
}

// Both borders of every range, one id outside each, under every vendor id and ids beside them.
TEST(ProductTable, BothBordersOfEveryRangeGiveTheirType) {
    // The later loops treat each vendor as its own key, which needs the four ids to differ.
    const std::vector<std::int32_t> vendors{VID_A, VID_B, VID_C, VID_D};
    for (std::size_t i = 0; i < vendors.size(); ++i)
        for (std::size_t j = i + 1; j < vendors.size(); ++j)
            EXPECT_NE(vendors[i], vendors[j]) << "the four vendor ids are distinct";
    for (const TProductRow &row : ExpectedProductTable) {
        // For the VID_B Wenna row this probes 0x0800, 0x0801, 0x087F and 0x0880. Under VID_B the
        // outer two hit no row and expect ptUnknown, while under VID_D 0x0800 expects Wenna
        // because that vendor's range starts there.
        for (const std::int32_t pid : {row.Min - 1, row.Min, row.Max, row.Max + 1}) {
            SCOPED_TRACE(std::to_string(row.Vid) + ":" + std::to_string(pid));
            // This checks the written table itself: if an earlier row covered a border id,
            // first-match lookup would give that row's type instead.
            if (pid == row.Min || pid == row.Max) {
                EXPECT_EQ(ExpectedType(row.Vid, pid), row.Type) << "no earlier row covers a border";
            }
            // Every probe is checked under all four vendors, so a range moved under one vendor but
            // not another is seen.
            for (const std::int32_t vid : vendors)
                EXPECT_EQ(PadTypeFromIds(vid, pid), ExpectedType(vid, pid)) << "vendor " << vid;
            // Neighbouring vendor ids are looked up in the same written table, so an id that
            // appears in no row expects ptUnknown.
            for (const std::int32_t vid : {row.Vid - 1, row.Vid + 1})
                EXPECT_EQ(PadTypeFromIds(vid, pid), ExpectedType(vid, pid)) << "vendor " << vid;
        }
    }
}
