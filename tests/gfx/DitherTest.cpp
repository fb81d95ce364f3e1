// Packing to the pad's 5-6-5 colours with and without error diffusion, and the choice between them.
#include "TestPictures.h"
#include "gfx/GfxImage.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

TGfxImage FromPixels(int width, int height, const std::function<std::uint32_t(int, int)> &pixel) {
    TGfxBitmap bitmap;
    bitmap.Buffer.Width = width;
    bitmap.Buffer.Height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Buffer.Pixels.push_back(0xFF000000u | pixel(x, y));
    TGfxImage image;
    image.Assign(std::move(bitmap));
    return image;
}

std::string Packed(const TGfxImage &image, TDitherMode mode, int conType = 1) {
    return image.RLECompress565(conType, mode)->str();
}

TGfxImage Decoded(const std::string &pad) {
    std::stringstream stream(pad);
    TGfxImage image;
    image.LoadFromIMGStream(&stream);
    return image;
}

// A camera's noise: no two neighbours alike, so there are no runs to lose.
TGfxImage Noise(int width, int height) {
    std::mt19937 random(7);
    return FromPixels(width, height, [&](int, int) { return random() & 0xFFFFFF; });
}

TEST(Dither, OffIsThePlainPackingByteForByte) {
    const TGfxImage photo = Noise(64, 48);
    EXPECT_EQ(Packed(photo, dmOff), testpic::Encode(photo, 1));
    const TGfxImage ramp =
        FromPixels(256, 16, [](int x, int) { return static_cast<std::uint32_t>(x * 0x010101); });
    EXPECT_EQ(Packed(ramp, dmOff), testpic::Encode(ramp, 1));
}

// A pad file downloaded and written again keeps its bytes, whatever the mode.
TEST(Dither, PicturesOf565ValuesKeepTheirBytesInEveryMode) {
    for (const TGfxImage &source : {Noise(97, 31), FromPixels(320, 240, [](int x, int y) {
                                        return static_cast<std::uint32_t>((x * 3 + y) % 256 * 0x010101);
                                    })}) {
        const std::string pad = Packed(source, dmOn);
        const TGfxImage downloaded = Decoded(pad);
        for (const TDitherMode mode : {dmAuto, dmOn, dmOff})
            EXPECT_EQ(Packed(downloaded, mode), pad) << "mode " << static_cast<int>(mode);
    }
}

// Cutting bits takes a flat 100 to 96; diffusing the error keeps the area's mean at 100.
TEST(Dither, OnKeepsTheMeanOfSmoothAreas) {
    const TGfxImage grey = FromPixels(64, 64, [](int, int) { return 0x646464u; });
    for (const TDitherMode mode : {dmOff, dmOn}) {
        const TGfxImage shown = Decoded(Packed(grey, mode));
        double red = 0, green = 0;
        for (const std::uint32_t p : shown.Buffer().Pixels) {
            red += p >> 16 & 0xFF;
            green += p >> 8 & 0xFF;
        }
        red /= 64 * 64;
        green /= 64 * 64;
        if (mode == dmOff) {
            EXPECT_EQ(red, 96);
            EXPECT_EQ(green, 100);
        } else {
            EXPECT_NEAR(red, 100, 0.5);
            EXPECT_NEAR(green, 100, 0.5);
        }
    }
}

// Auto dithers a photograph (its file grows by nothing) and leaves flat graphics and gradients plain
// (dithering breaks their runs and makes their files several times larger).
TEST(Dither, AutoDithersOnlyWhereItCostsAtMostFivePercent) {
    const TGfxImage photo = Noise(200, 100);
    EXPECT_EQ(Packed(photo, dmAuto), Packed(photo, dmOn));
    EXPECT_NE(Packed(photo, dmOn), Packed(photo, dmOff));
    for (const TGfxImage &graphic :
         {FromPixels(200, 100, [](int x, int) { return x < 100 ? 0x646464u : 0x3C8FD1u; }),
          FromPixels(200, 100, [](int, int y) { return static_cast<std::uint32_t>(y * 0x020202); })}) {
        EXPECT_GT(Packed(graphic, dmOn).size(), Packed(graphic, dmOff).size() * 105 / 100);
        EXPECT_EQ(Packed(graphic, dmAuto), Packed(graphic, dmOff));
    }
}

// Transparent slots and pictures with alpha are packed plain: the diffusion would move the key colour.
TEST(Dither, PicturesWithTransparencyArePackedPlain) {
    TGfxImage keyed = Noise(40, 30);
    keyed.SetTransparentColor(0x000000);
    EXPECT_EQ(Packed(keyed, dmOn), testpic::Encode(keyed, 1));
    const TGfxImage photo = Noise(40, 30);
    EXPECT_EQ(Packed(photo, dmOn, 2), testpic::Encode(photo, 2));
}

} // namespace
