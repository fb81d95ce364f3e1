// The public corpora through the container: what the slot frames do with an operator's file.
#include "CodecTestUtil.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include <gtest/gtest.h>

namespace {

// Load, fit into a slot, encode for the pad, decode again: the road of an upload and a download.
void ExpectUsable(const TGfxImage &loaded, const std::string &name) {
    ASSERT_GT(loaded.Width(), 0) << name;
    TGfxImage slot = loaded;
    slot.ResizeProportional(320, 240, 0);
    const auto stream = slot.RLECompress(slot.Transparent() ? 2 : 1, iType565);
    TGfxImage back;
    back.LoadFromIMGStream(stream.get());
    ASSERT_EQ(back.Width(), 320) << name;
    for (std::int64_t i = 0; i < 320 * 240; ++i)
        ASSERT_EQ(back.GetPixel(i, iType565), slot.GetPixel(i, iType565)) << name << " pixel " << i;
}

TEST(CorpusContainer, PngSuiteLoadsOrFailsKeepingThePicture) {
    int good = 0, bad = 0;
    for (const auto &path : FilesIn(TestDataDir() / "pngsuite" / "png", ".png")) {
        const std::string name = path.filename().string();
        TGfxImage image(2, 2);
        if (name[0] == 'x') {
            EXPECT_THROW(image.LoadFromFile(path.string()), EGfxError) << name;
            EXPECT_EQ(image.Width(), 2) << name;
            ++bad;
            continue;
        }
        image.LoadFromFile(path.string());
        ExpectUsable(image, name);
        // A tRNS colour of a gray or RGB file of up to 8 bits becomes the transparent color; one of 16
        // bits only gives alpha, as no 8-bit color names it exactly.
        if (name == "tbrn2c08.png" || name == "tbbn0g04.png") {
            EXPECT_TRUE(image.Transparent()) << name;
            EXPECT_TRUE(image.HasAlpha()) << name;
        }
        if (name == "tbbn2c16.png" || name == "tbwn0g16.png") {
            EXPECT_FALSE(image.Transparent()) << name;
            EXPECT_TRUE(image.HasAlpha()) << name;
        }
        if (name.starts_with("basn") || name.starts_with("basi")) {
            EXPECT_FALSE(image.Transparent()) << name;
        }
        ++good;
    }
    EXPECT_GT(good, 100);
    EXPECT_GT(bad, 10);
}

TEST(CorpusContainer, BmpSuiteLoadsOrFailsKeepingThePicture) {
    int good = 0, bad = 0;
    for (const auto &path : FilesIn(TestDataDir() / "bmpsuite" / "g", ".bmp")) {
        const TGfxImage image(path.string());
        ExpectUsable(image, path.filename().string());
        ++good;
    }
    for (const auto &path : FilesIn(TestDataDir() / "bmpsuite" / "b", ".bmp")) {
        TGfxImage image(2, 2);
        EXPECT_THROW(image.LoadFromBmpFile(path.string()), EGfxError) << path.filename();
        EXPECT_EQ(image.Width(), 2);
        ++bad;
    }
    EXPECT_GT(good, 20);
    EXPECT_GT(bad, 10);
}

} // namespace
