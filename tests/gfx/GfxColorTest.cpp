/*
 * Tests the colour record and its helpers: 5-6-5 packing both ways, the setters that fill channels
 * and mode, the packed readers, equality, per-channel blending and the compose rules. Make and
 * ExpectColor build and check a whole record in one call, so each test gives channels and mode
 * side by side.
 */
#include "gfx/GfxColor.h"

#include <gtest/gtest.h>

namespace {

// The mode is set after GfxColorSetChannels because, as the fill test shows, that setter leaves
// the mode unchanged.
TGfxColor Make(int a, int r, int g, int b, TColorType mode) {
    TGfxColor c;
    GfxColorSetChannels(c, a, r, g, b);
    c.mode = mode;
    return c;
}

void ExpectColor(const TGfxColor &c, int a, int r, int g, int b, TColorType mode) {
    EXPECT_EQ(c.a, a);
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.mode, mode);
}

// Red goes in the low 5 bits, green in the middle 6 and blue in the top 5, each cut by a right
// shift. For example, 128,128,128 gives 16 | 32<<5 | 16<<11 = 0x8410, and red 8 gives 8>>3 = 1.
// The case 7,3,7 is below one step in every channel, so it packs to 0.
TEST(GfxColor, Pack565TruncatesAndPlacesRedLow) {
    struct {
        int r, g, b;
        std::uint32_t word;
    } const cases[] = {{255, 255, 255, 0xFFFF}, {255, 0, 0, 0x001F}, {0, 255, 0, 0x07E0}, {0, 0, 255, 0xF800},
                       {128, 128, 128, 0x8410}, {8, 0, 0, 0x0001},   {7, 3, 7, 0x0000},   {0, 0, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(Pack565(c.r, c.g, c.b), c.word) << c.r << "," << c.g << "," << c.b;
}

// Each field is shifted back up with zero low bits, so 0xFFFF gives 31<<3 = 248 and 63<<2 = 252
// rather than 255. Bits above 16 are dropped, so 0x1001F unpacks like 0x001F and puts red in the
// top byte of 0xRRGGBB.
TEST(GfxColor, Unpack565FillsLowBitsWithZerosAndIgnoresHighBits) {
    EXPECT_EQ(Unpack565(0xFFFF), (248u << 16) | (252u << 8) | 248u);
    EXPECT_EQ(Unpack565(0x8410), (128u << 16) | (128u << 8) | 128u);
    EXPECT_EQ(Unpack565(0x10000), 0u);
    EXPECT_EQ(Unpack565(0x1001F), 248u << 16);
}

// Unpack adds only zero bits, and Pack's truncation removes them, so every 16-bit word comes back
// unchanged. ASSERT stops at the first bad word instead of reporting thousands.
TEST(GfxColor, EveryWordSurvivesUnpackThenPack) {
    for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
        const std::uint32_t rgb = Unpack565(w);
        ASSERT_EQ(Pack565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF), w);
    }
}

TEST(GfxColor, FillingKeepsLow8BitsAndLeavesModeAlone) {
    TGfxColor c;
    c.mode = cmModeRGB;
    // Each channel keeps its low byte: 300 = 0x12C gives 0x2C = 44, -1 gives 255, 256 gives 0 and
    // 0x1234 gives 0x34.
    GfxColorSetChannels(c, 300, -1, 256, 0x1234);
    ExpectColor(c, 44, 255, 0, 0x34, cmModeRGB);
    GfxColorSetARGB(c, 1, 2, 3, 4);
    ExpectColor(c, 1, 2, 3, 4, cmModeARGB);
    // The TColor value stores red in its low byte, so 0x563412 gives r=0x12 and b=0x56. The alpha
    // 0x180 keeps only 0x80.
    GfxColorFromTColor(c, 0x180, 0x563412);
    ExpectColor(c, 0x80, 0x12, 0x34, 0x56, cmModeARGB);
    GfxColorFromRGB24(c, 0x123456);
    ExpectColor(c, 255, 0x12, 0x34, 0x56, cmModeARGB);
    GfxColorFrom565(c, 0x0001);
    ExpectColor(c, 255, 8, 0, 0, cmModeRGB);
    GfxColorClear(c);
    ExpectColor(c, 0, 0, 0, 0, cmModeUNKNOWN);
}

TEST(GfxColor, PackedReadersMaskEachChannel) {
    const TGfxColor c = Make(0, 0x12, 0x34, 0x56, cmModeUNKNOWN);
    EXPECT_EQ(GfxColorToTColor(c), 0x00563412u);
    EXPECT_EQ(GfxColorToRGB888(c), 0x00123456u);
    EXPECT_EQ(GfxColorToARGB8888(Make(0xAB, 0x12, 0x34, 0x56, cmModeARGB)), 0xAB123456u);
    // The readers mask each channel to 8 bits: 0x1FF and -1 become 0xFF and 0x100 becomes 0.
    // TColor has no alpha byte and stores blue high, which gives 0x0000FFFF.
    TGfxColor wide;
    wide.a = 0x1FF;
    wide.r = 0x1FF;
    wide.g = -1;
    wide.b = 0x100;
    EXPECT_EQ(GfxColorToARGB8888(wide), 0xFFFFFF00u);
    EXPECT_EQ(GfxColorToTColor(wide), 0x0000FFFFu);
    EXPECT_EQ(GfxColorTo565(Make(0, 255, 0, 0, cmModeUNKNOWN)), 0x001Fu);
}

TEST(GfxColor, EqualsIgnoresMode) {
    // Only the four channels are compared; the mode takes no part.
    EXPECT_TRUE(GfxColorEquals(Make(255, 1, 2, 3, cmModeRGB), Make(255, 1, 2, 3, cmModeARGB)));
    EXPECT_FALSE(GfxColorEquals(Make(254, 1, 2, 3, cmModeRGB), Make(255, 1, 2, 3, cmModeRGB)));
    EXPECT_FALSE(GfxColorEquals(Make(255, 1, 2, 4, cmModeRGB), Make(255, 1, 2, 3, cmModeRGB)));
}

TEST(GfxColor, BlendChannelRoundsToNearest) {
    // The first argument weights the third against the second: 255 yields the third and 0 yields
    // the second. For 128,255,0 the result is 255 - 128 = 127.
    EXPECT_EQ(BlendChannel(255, 17, 200), 200);
    EXPECT_EQ(BlendChannel(0, 17, 200), 17);
    EXPECT_EQ(BlendChannel(128, 0, 255), 128);
    EXPECT_EQ(BlendChannel(128, 255, 0), 127);
    EXPECT_EQ(BlendChannel(1, 0, 200), 1); // 0.78 rounds up
    EXPECT_EQ(BlendChannel(1, 0, 100), 0); // 0.39 rounds down
    EXPECT_EQ(BlendChannel(254, 0, 255), 254);
}

TEST(GfxColor, OverComposesAlpha) {
    // The second argument lies on top. Half-transparent white over opaque black gives 128 per
    // channel, and the result stays opaque.
    const TGfxColor r = GfxColorOver(Make(255, 0, 0, 0, cmModeARGB), Make(128, 255, 255, 255, cmModeARGB));
    ExpectColor(r, 255, 128, 128, 128, cmModeARGB);
    // With a fully transparent top, the channels below pass through, while the result mode is
    // ARGB.
    const TGfxColor t = GfxColorOver(Make(0, 10, 20, 30, cmModeUNKNOWN), Make(0, 50, 60, 70, cmModeARGB));
    ExpectColor(t, 0, 10, 20, 30, cmModeARGB);
}

TEST(GfxColor, ComposeDecidesByModes) {
    // This colour is ARGB with alpha 200. The first, second and last cases show that their results
    // do not depend on it.
    const TGfxColor below = Make(200, 9, 9, 9, cmModeARGB);
    // Rule 1 before everything: a fully transparent layer gives a cleared record.
    ExpectColor(GfxColorCompose(below, Make(0, 50, 60, 70, cmModeRGB)), 0, 0, 0, 0, cmModeUNKNOWN);
    // Rule 2: an opaque layer is copied whatever lies below.
    ExpectColor(GfxColorCompose(below, Make(17, 50, 60, 70, cmModeRGB)), 17, 50, 60, 70, cmModeRGB);
    // Rule 3: over an RGB color the channels blend, alpha 0, mode unknown.
    ExpectColor(GfxColorCompose(Make(255, 0, 255, 100, cmModeRGB), Make(128, 255, 0, 100, cmModeARGB)), 0,
                128, 127, 100, cmModeUNKNOWN);
    // Rule 4: the over operator.
    ExpectColor(GfxColorCompose(Make(255, 1, 2, 3, cmModeARGB), Make(255, 50, 60, 70, cmModeARGB)), 255, 50,
                60, 70, cmModeARGB);
    // Rule 5: a layer without mode gives a cleared record.
    ExpectColor(GfxColorCompose(below, Make(255, 50, 60, 70, cmModeUNKNOWN)), 0, 0, 0, 0, cmModeUNKNOWN);
}

} // namespace
