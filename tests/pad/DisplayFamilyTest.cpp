// The display family of every pad type, and the set of types that have one.
#include "pad/DisplayFamily.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

TEST(DisplayFamily, EveryPadTypeHasItsFamily) {
    constexpr std::pair<TPadType, TDisplayFamily> cases[] = {
        {ptUnknown, dfNone}, {ptBootLoader, dfNone}, {ptTamber1x, dfNone}, {ptTamber3x, dfNone},
        {ptLirraPad, df4x3}, {ptDovanPad, dfNone},   {ptWennaPad, df16x9}, {ptZeltoPad, df16x9},
        {ptOrbiPad, dfNone}, {ptHeskPad, dfNone}};
    // The static_assert stops the build when a pad type is added without a case here.
    static_assert(std::size(cases) == PadTypeCount, "one case per pad type");
    for (const auto &[type, family] : cases)
        EXPECT_EQ(int{DisplayFamilyOf(type)}, int{family}) << PadTypeNames[type];
    // Values past the last pad type, up to 255, map to dfNone.
    EXPECT_EQ(DisplayFamilyOf(static_cast<TPadType>(PadTypeCount)), dfNone);
    EXPECT_EQ(DisplayFamilyOf(static_cast<TPadType>(255)), dfNone);
}

// The result is the set of PadTypeBit values of the three types whose family above is not dfNone.
TEST(DisplayFamily, TheTypesWithADisplayAreLirraWennaAndZelto) {
    EXPECT_EQ(PadTypesWithDisplay(),
              PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad));
}
