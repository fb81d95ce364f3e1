/*
 * Tests the fixed product table that maps a vendor and product ID pair to a pad type through
 * inclusive product ID ranges. PadTypeFromIds looks up a single pair and returns ptUnknown when no
 * row matches. PadTypesFromIdLists parses a hex list of vendor IDs and a hex list of product IDs,
 * looks up every vendor and product combination, and ORs each result's PadTypeBit into a set. A
 * pair that matches no row still adds the ptUnknown bit.
 */
#include "discovery/HidPadExtender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

// Each row must name a known type and a non-empty range, PMIN <= PMAX.
TEST(ProductTable, ThirtyRowsOverFourDistinctVendors) {
    ASSERT_EQ(ProductInfoList.size(), 30u);
    EXPECT_EQ((std::set<std::int32_t>{VID_A, VID_B, VID_C, VID_D}).size(), 4u);
    for (const auto &row : ProductInfoList) {
        EXPECT_NE(row.PType, ptUnknown);
        EXPECT_LE(row.PMIN, row.PMAX);
    }
    EXPECT_EQ(ProductInfoList[0].VID, VID_A);
    EXPECT_EQ(ProductInfoList[0].PType, ptBootLoader);
    EXPECT_EQ(ProductInfoList[29].VID, VID_D);
    EXPECT_EQ(ProductInfoList[29].PMIN, 0x09E1);
    EXPECT_EQ(ProductInfoList[29].PType, ptHeskPad);
}

// Both range bounds are inclusive: for VID_B, 0x0001 and 0x00FF are BootLoader while 0x0000 and
// 0x0100 are not. 0x087F, 0x0880 and 0x0881 fall on either side of a one-ID gap. The same product
// ID maps differently per vendor, for example 0xFE12.
TEST(ProductTable, RangeBordersAsListed) {
    const struct {
        std::int32_t Vid;
        std::int32_t Pid;
        TPadType Type;
    } cases[] = {
        {VID_B, 0x0880, ptUnknown},    {VID_B, 0x0900, ptUnknown},    {VID_B, 0x087F, ptWennaPad},
        {VID_B, 0x0881, ptZeltoPad},   {VID_C, 0x0880, ptUnknown},    {VID_D, 0x0900, ptUnknown},
        {VID_D, 0x0500, ptTamber3x},   {VID_B, 0x0500, ptUnknown},    {VID_C, 0x0500, ptUnknown},
        {VID_D, 0x0600, ptLirraPad},   {VID_D, 0x0700, ptDovanPad},   {VID_D, 0x0800, ptWennaPad},
        {VID_A, 0xFE12, ptBootLoader}, {VID_B, 0xFE12, ptTamber1x},   {VID_B, 0x0000, ptUnknown},
        {VID_B, 0x0001, ptBootLoader}, {VID_B, 0x00FF, ptBootLoader}, {VID_B, 0x0100, ptUnknown},
        {VID_C, 0x2000, ptUnknown},    {VID_A, 0x2000, ptTamber1x},   {VID_A, 0x2001, ptTamber3x},
        {VID_A, 0x2002, ptLirraPad},   {VID_B, 0x2002, ptLirraPad},   {VID_C, 0x09E0, ptOrbiPad},
        {VID_C, 0x09E1, ptHeskPad},    {VID_D, 0x09FF, ptHeskPad},    {VID_D, 0x0A00, ptUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PadTypeFromIds(c.Vid, c.Pid), c.Type) << std::hex << c.Vid << ":" << c.Pid;
}

// IDs are not masked to 16 bits, so VID_B + 0x10000 misses the row that VID_B alone would hit, and
// -1 does not act as 0xFFFF.
TEST(ProductTable, IdsOutsideSixteenBitsMatchNoRow) {
    EXPECT_EQ(PadTypeFromIds(VID_B + 0x10000, 0x0601), ptUnknown);
    EXPECT_EQ(PadTypeFromIds(VID_B, 0x0601 + 0x10000), ptUnknown);
    EXPECT_EQ(PadTypeFromIds(-VID_B, 0x0601), ptUnknown);
    EXPECT_EQ(PadTypeFromIds(VID_B, -1), ptUnknown);
}

namespace {

// Formats the value as uppercase hex with no prefix, which is the list syntax the tests feed in.
std::string Hex(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

} // namespace

// Separators may be commas, spaces or both, a leading "$" and lowercase digits are accepted, and
// an empty list yields the empty set 0. With two vendors and two products, the four pairs produce
// only three bits because results repeat.
TEST(PadTypesFromIdLists, EveryPairOfTheTwoListsAddsItsType) {
    const struct {
        std::string Vids;
        std::string Pids;
        TPadTypeSet Types;
    } cases[] = {
        {Hex(VID_B), "601", PadTypeBit(ptLirraPad)},
        {Hex(VID_B), "601, 880", static_cast<TPadTypeSet>(PadTypeBit(ptLirraPad) | PadTypeBit(ptUnknown))},
        {Hex(VID_B) + "," + Hex(VID_D), "500,0801",
         static_cast<TPadTypeSet>(PadTypeBit(ptUnknown) | PadTypeBit(ptWennaPad) | PadTypeBit(ptTamber3x))},
        {"$" + Hex(VID_A), "FE12", PadTypeBit(ptBootLoader)},
        {Hex(VID_A) + " " + Hex(VID_C), "2002 09e1",
         static_cast<TPadTypeSet>(PadTypeBit(ptLirraPad) | PadTypeBit(ptUnknown) | PadTypeBit(ptHeskPad))},
        {"", "601", 0},
        {Hex(VID_B), "", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PadTypesFromIdLists(c.Vids, c.Pids), c.Types) << c.Vids << " / " << c.Pids;
}

// A non-hex digit such as "G" throws EConvertError, and so does the "0x" prefix, even though "$"
// is accepted.
TEST(PadTypesFromIdLists, AnItemThatIsNoHexNumberIsReportedToTheCaller) {
    EXPECT_THROW(PadTypesFromIdLists("1C02", "06G1"), EConvertError);
    EXPECT_THROW(PadTypesFromIdLists("0x1C02", "601"), EConvertError);
}
