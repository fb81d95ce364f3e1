#include "TestPictures.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Black = 0xFF000000u, White = 0xFFFFFFFFu;

// A picture whose every pixel is distinct, so that the sampled source pixel can be told.
TGfxImage Numbered(int width, int height) {
    TGfxBitmap bitmap;
    bitmap.Buffer.Width = width;
    bitmap.Buffer.Height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Buffer.Pixels.push_back(0xFF000000u | (static_cast<std::uint32_t>(y) << 12) |
                                           static_cast<std::uint32_t>(x) | 0x800000u);
    TGfxImage image;
    image.Assign(std::move(bitmap));
    return image;
}

// The drawn rectangle (exclusive right and bottom) of a fitted all-white picture on black.
TRect DrawnRect(const TGfxImage &fitted) {
    TGfxImage copy = fitted;
    TRect r = copy.SeperateFromBackGround(0x000000);
    return TRect{r.Left, r.Top, r.Right + 1, r.Bottom + 1};
}

TEST(ResizeProportional, DrawnRectanglesMatchTheTable) {
    struct {
        int width, height, dstWidth, dstHeight;
        TRect drawn;
    } const cases[] = {
        {100, 50, 320, 240, {0, 40, 320, 200}},
        {640, 480, 320, 240, {0, 0, 320, 240}},
        {1, 1, 320, 240, {40, 0, 280, 240}},
        {300, 100, 320, 240, {0, 67, 320, 173}},
        {1000, 10, 320, 240, {0, 118, 320, 122}},
        {3, 7, 320, 240, {109, 0, 211, 240}},
        {200, 100, 320, 241, {0, 40, 320, 201}},
        // scaled to no row at all: nothing is drawn, unless the odd margin leaves one row
        {3000, 2, 640, 480, {0, 240, 640, 240}},
        {3000, 2, 640, 481, {0, 240, 640, 241}},
        {2, 3000, 480, 640, {240, 0, 240, 640}},
    };
    for (const TFitFilter filter : {ffNearest, ffSmooth})
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " into " << c.dstWidth << " x "
                                            << c.dstHeight << (filter == ffSmooth ? " smooth" : " nearest"));
            EXPECT_EQ(GfxProportionalRect(c.width, c.height, c.dstWidth, c.dstHeight), c.drawn);
            EXPECT_EQ(GfxFitRect(c.width, c.height, c.dstWidth, c.dstHeight, fmContain), c.drawn);
            TGfxImage image = testpic::Filled(c.width, c.height, White);
            image.ResizeProportional(c.dstWidth, c.dstHeight, 0x000000, TFitOptions{filter, fmContain});
            ASSERT_EQ(image.Width(), c.dstWidth);
            ASSERT_EQ(image.Height(), c.dstHeight);
            if (c.drawn.Right <= c.drawn.Left || c.drawn.Bottom <= c.drawn.Top) {
                EXPECT_EQ(image.Buffer().Pixels,
                          std::vector<std::uint32_t>(image.Buffer().Pixels.size(), Black));
                continue;
            }
            const TRect drawn = DrawnRect(image);
            EXPECT_EQ(drawn, c.drawn) << "(" << drawn.Left << ", " << drawn.Top << ", " << drawn.Right << ", "
                                      << drawn.Bottom << ")";
        }
}

// Cover: the larger factor, the truncated sizes, floor(overflow / 2) cut on the left (top), the rest on
// the right (bottom); an axis truncated one short of the slot spans it. Every slot pixel is picture.
TEST(ResizeProportional, CoverFillsTheSlotAndCutsTheOverflow) {
    struct {
        int width, height;
        TRect drawn;
    } const cases[] = {
        {100, 50, {-79, 0, 400, 240}},       // 100 x 4.8 truncates to 479
        {640, 480, {0, 0, 320, 240}},        //
        {1, 1, {0, -40, 320, 280}},          // 320 x 320
        {300, 100, {-199, 0, 520, 240}},     // 300 x 2.4 truncates to 719, 100 x 2.4 to 239
        {1000, 10, {-11840, 0, 12160, 240}}, // 24000 x 240
        {3, 7, {0, -253, 320, 493}},         // 320 x 746
    };
    for (const TFitFilter filter : {ffNearest, ffSmooth})
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.width << " x " << c.height << (filter == ffSmooth ? " smooth" : " nearest"));
            EXPECT_EQ(GfxFitRect(c.width, c.height, 320, 240, fmCover), c.drawn);
            // the left and top columns show the source column and row the cut leaves first
            TGfxImage image = Numbered(c.width, c.height);
            image.ResizeProportional(320, 240, 0x0000FF, TFitOptions{filter, fmCover});
            ASSERT_EQ(image.Width(), 320);
            ASSERT_EQ(image.Height(), 240);
            for (const std::uint32_t p : image.Buffer().Pixels)
                ASSERT_NE(p, 0xFFFF0000u) << "a margin pixel";
            if (filter == ffNearest) {
                const std::uint32_t first = image.Buffer().Pixels.front();
                EXPECT_EQ(static_cast<std::int64_t>(first & 0xFFF),
                          std::int64_t{-c.drawn.Left} * c.width / (c.drawn.Right - c.drawn.Left));
                EXPECT_EQ(static_cast<std::int64_t>((first >> 12) & 0xFF),
                          std::int64_t{-c.drawn.Top} * c.height / (c.drawn.Bottom - c.drawn.Top));
            }
        }
}

TEST(SmoothFit, WholeFactorEnlargementsArePixelExact) {
    for (const auto &[w, h] :
         {std::pair{160, 120}, std::pair{320, 240}, std::pair{1, 1}, std::pair{80, 60}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        TGfxImage smooth = Numbered(w, h), nearest = Numbered(w, h);
        smooth.ResizeProportional(320, 240, 0, TFitOptions{});
        nearest.ResizeProportional(320, 240, 0, GfxNearestFit);
        EXPECT_EQ(smooth.Buffer().Pixels, nearest.Buffer().Pixels);
    }
}

// Each target pixel of a halving takes the mean of its four source pixels in linear light: black and
// white give 50 % light, sRGB 188 (an average of the stored values would give 128, nearest 0 or 255).
TEST(SmoothFit, ReductionsAverageInLinearLight) {
    TGfxBitmap checker;
    checker.Buffer.Width = 200;
    checker.Buffer.Height = 100;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            checker.Buffer.Pixels.push_back((x + y) % 2 ? White : Black);
    TGfxImage image;
    image.Assign(std::move(checker));
    image.ResizeProportional(100, 50, 0, TFitOptions{});
    for (const std::uint32_t p : image.Buffer().Pixels)
        ASSERT_EQ(p, 0xFFBCBCBCu);
    // a flat colour stays exactly itself at any factor, down or up
    for (const auto &[w, h] :
         {std::pair{1000, 10}, std::pair{300, 100}, std::pair{3, 7}, std::pair{917, 433}}) {
        TGfxImage flat = testpic::Filled(w, h, 0xFF123456u);
        flat.ResizeProportional(320, 240, 0, TFitOptions{});
        const TRect r = GfxProportionalRect(w, h, 320, 240);
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                ASSERT_EQ(flat.Buffer().Row(y)[x], 0xFF123456u) << w << " x " << h << " at " << x << "," << y;
    }
}

// Other enlargements interpolate: a black-to-white step grows a ramp, each value between its
// neighbours.
TEST(SmoothFit, OtherEnlargementsInterpolate) {
    TGfxBitmap step;
    step.Buffer.Width = 2;
    step.Buffer.Height = 1;
    step.Buffer.Pixels = {Black, White};
    TGfxImage image;
    image.Assign(std::move(step));
    image.ResizeProportional(15, 8, 0, TFitOptions{}); // 7.5 times
    const std::uint32_t *row = image.Buffer().Row(0);
    EXPECT_EQ(row[0], Black);
    EXPECT_EQ(row[14], White);
    int between = 0;
    for (int x = 1; x < 15; ++x) {
        ASSERT_GE(row[x] & 0xFF, row[x - 1] & 0xFF) << x;
        between += (row[x] & 0xFF) != 0 && (row[x] & 0xFF) != 255;
    }
    EXPECT_GE(between, 4);
}

// Pictures with transparency keep the nearest-neighbour drawing in the smooth fit.
TEST(SmoothFit, TransparentPicturesStayNearest) {
    TGfxImage keyed = Numbered(100, 50);
    keyed.SetTransparentColor(0x000080);
    TGfxImage nearest = keyed;
    keyed.ResizeProportional(320, 240, 0x00FF00, TFitOptions{});
    nearest.ResizeProportional(320, 240, 0x00FF00, GfxNearestFit);
    EXPECT_EQ(keyed.Buffer().Pixels, nearest.Buffer().Pixels);
    TGfxImage alpha = Numbered(100, 50);
    alpha.CreateAlpha();
    TGfxImage alphaNearest = alpha;
    alpha.ResizeProportional(320, 240, 0, TFitOptions{});
    alphaNearest.ResizeProportional(320, 240, 0, GfxNearestFit);
    EXPECT_EQ(alpha.Buffer().Pixels, alphaNearest.Buffer().Pixels);
}

// Nearest neighbour, checked by what it must look like rather than by a sampling formula: the margins
// keep the field's color, every drawn pixel is a source pixel, each drawn column (row) shows one source
// column (row) throughout, the source columns appear in order, each of them, from the first to the
// last, and each as often as the scale says: 320 / 100 = 3.2 and 160 / 50 = 3.2 times, so 3 or 4.
TEST(ResizeProportional, BordersTakeTheColorAndTheContentIsNearestNeighbour) {
    TGfxImage image = Numbered(100, 50);
    image.ResizeProportional(320, 240, 0x0000FF); // toolkit red
    const auto sourceX = [](std::uint32_t p) { return static_cast<int>(p & 0xFFF); };
    const auto sourceY = [](std::uint32_t p) { return static_cast<int>((p >> 12) & 0xFF); };
    std::vector<int> columns(320, -1), rows(240, -1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t p = image.Buffer().Row(y)[x];
            if (y < 40 || y >= 200) {
                ASSERT_EQ(p, 0xFFFF0000u) << x << "," << y;
                continue;
            }
            ASSERT_EQ(p & 0xFFF00000u, 0xFF800000u) << x << "," << y; // a pixel of Numbered
            if (columns[x] < 0)
                columns[x] = sourceX(p);
            if (rows[y] < 0)
                rows[y] = sourceY(p);
            ASSERT_EQ(sourceX(p), columns[x]) << x << "," << y;
            ASSERT_EQ(sourceY(p), rows[y]) << x << "," << y;
        }
    const auto expectEvenRepeats = [](const std::vector<int> &samples, int count) {
        std::vector<int> repeats(static_cast<std::size_t>(count), 0);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_GE(samples[i], 0);
            ASSERT_LT(samples[i], count);
            if (i > 0) {
                ASSERT_LE(samples[i - 1], samples[i]) << "at " << i;
            }
            ++repeats[static_cast<std::size_t>(samples[i])];
        }
        EXPECT_EQ(samples.front(), 0);
        EXPECT_EQ(samples.back(), count - 1);
        for (int n : repeats)
            EXPECT_TRUE(n == 3 || n == 4) << n;
    };
    expectEvenRepeats(columns, 100);
    expectEvenRepeats(std::vector<int>(rows.begin() + 40, rows.begin() + 200), 50);
}

TEST(ResizeProportional, SameSizeChangesNothing) {
    TGfxImage image = Numbered(64, 48);
    const std::vector<std::uint32_t> before = image.Buffer().Pixels;
    image.ResizeProportional(64, 48, 0x00FF00);
    EXPECT_EQ(image.Buffer().Pixels, before);
}

// A slot's picture: one of the slot's size stays as it is, any other is fitted; a picture that is
// empty or keeps none of its pixels once fitted is an error, never a black slot.
TEST(FitToSize, FitsOtherSizesAndRefusesPicturesThatKeepNothing) {
    const struct {
        int Width, Height, SlotWidth, SlotHeight;
        bool Keeps;
    } cases[] = {
        {640, 310, 480, 272, true}, {480, 272, 480, 272, true}, {20, 10, 640, 480, true},
        {3000, 2, 480, 272, false}, {3000, 2, 640, 480, false}, {2, 3000, 640, 170, false},
        {1000, 2, 640, 480, true},  {0, 5, 480, 272, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        EXPECT_EQ(GfxFitKeepsPixels(c.Width, c.Height, c.SlotWidth, c.SlotHeight), c.Keeps);
        TGfxImage image = c.Width > 0 ? Numbered(c.Width, c.Height) : TGfxImage();
        if (!c.Keeps) {
            EXPECT_THROW(image.FitToSize(c.SlotWidth, c.SlotHeight, 0), EGfxError);
            continue;
        }
        TGfxImage expected = image;
        if (c.Width != c.SlotWidth || c.Height != c.SlotHeight)
            expected.ResizeProportional(c.SlotWidth, c.SlotHeight, 0);
        image.FitToSize(c.SlotWidth, c.SlotHeight, 0);
        EXPECT_EQ(image.Width(), c.SlotWidth);
        EXPECT_EQ(image.Height(), c.SlotHeight);
        EXPECT_EQ(image.Buffer().Pixels, expected.Buffer().Pixels);
    }
}

// The size a pad file's header claims is read from its first three words, nothing decoded.
TEST(PadImageHeader, SizeIsReadWithoutDecoding) {
    const std::vector<std::uint8_t> claim{0x01, 0x00, 0x00, 0x40, 0x00, 0x40, 0x10, 0x00};
    const TGfxSize size = GfxPadImageHeaderSize(claim);
    EXPECT_EQ(size.Width, 16384);
    EXPECT_EQ(size.Height, 16384);
    const std::string encoded = Numbered(300, 7).RLECompress(2, iType565)->str();
    const TGfxSize real = GfxPadImageHeaderSize(
        std::span(reinterpret_cast<const std::uint8_t *>(encoded.data()), encoded.size()));
    EXPECT_EQ(real.Width, 300);
    EXPECT_EQ(real.Height, 7);
    const TGfxSize cut = GfxPadImageHeaderSize(std::span(claim.data(), 5));
    EXPECT_EQ(cut.Width, 0);
    EXPECT_EQ(cut.Height, 0);
}

TEST(ResizeProportional, TransparentPixelsShowTheBorderColor) {
    TGfxImage image = testpic::Filled(2, 1, White);
    TGfxColor black;
    GfxColorSetARGB(black, 255, 0, 0, 0);
    image.SetPixel(0, 0, black);
    image.SetTransparentColor(0x000000);
    image.ResizeProportional(2, 1, 0xFF0000); // toolkit blue
    EXPECT_EQ(image.Buffer().Pixels, (std::vector<std::uint32_t>{0xFF0000FFu, White}));
    EXPECT_TRUE(image.Transparent());
}

TEST(ResizeProportional, AlphaIsBlendedOverTheBorderColor) {
    TGfxImage image = testpic::Filled(1, 1, 0x80FFFFFFu);
    image.CreateAlpha(); // keeps nothing of the 0x80: every pixel becomes opaque
    EXPECT_EQ(image.Buffer().Pixels[0], White);
    TGfxBitmap bitmap;
    bitmap.Buffer = {2, 1, {0x00FFFFFFu, 0x80FFFFFFu}};
    bitmap.HasAlpha = true;
    image.Assign(std::move(bitmap));
    image.ResizeProportional(2, 1, 0x000000);
    EXPECT_EQ(image.Buffer().Pixels, (std::vector<std::uint32_t>{Black, 0xFF808080u}));
}

TEST(Resize, EmptyPicturesStayEmpty) {
    TGfxImage image;
    image.ResizeProportional(320, 240, 0);
    EXPECT_EQ(image.Width(), 0);
    image.ResizeToDimensions(320, 240);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.SeperateFromBackGround(0xFFFFFF), (TRect{0, 0, 0, 0}));
}

TEST(Resize, BadTargetSizesAreErrors) {
    TGfxImage image = Numbered(4, 4);
    EXPECT_THROW(image.ResizeProportional(-1, 10, 0), EGfxError);
    EXPECT_THROW(image.ResizeToDimensions(20000, 20000), EGfxError);
    EXPECT_EQ(image.Width(), 4);
}

TEST(ResizeToDimensions, RepeatsAndDropsRowsAndColumns) {
    TGfxImage image = testpic::From565(2, 2, {0x001F, 0x07E0, 0xF800, 0xFFFF});
    const auto &p = image.Buffer().Pixels;
    const std::uint32_t a = p[0], b = p[1], c = p[2], d = p[3];
    image.ResizeToDimensions(4, 4);
    EXPECT_EQ(image.Buffer().Pixels,
              (std::vector<std::uint32_t>{a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d}));
    image.ResizeToDimensions(2, 1);
    EXPECT_EQ(image.Buffer().Pixels, (std::vector<std::uint32_t>{a, b}));
    image.ResizeToDimensions(3, 2);
    EXPECT_EQ(image.Buffer().Pixels, (std::vector<std::uint32_t>{a, a, b, a, a, b}));
}

TEST(SeperateFromBackGround, CropsToContentIncludingLastColumnAndRow) {
    TGfxImage image = testpic::Filled(64, 48, White);
    TGfxColor black;
    GfxColorSetARGB(black, 255, 0, 0, 0);
    for (int y = 20; y <= 39; ++y)
        for (int x = 10; x <= 29; ++x)
            image.SetPixel(x, y, black);
    EXPECT_EQ(image.SeperateFromBackGround(0xFFFFFF), (TRect{10, 20, 29, 39}));
    EXPECT_EQ(image.Width(), 20);
    EXPECT_EQ(image.Height(), 20);
    for (const std::uint32_t p : image.Buffer().Pixels)
        ASSERT_EQ(p, Black);
}

TEST(SeperateFromBackGround, SinglePixelAndNothingFound) {
    TGfxImage image = testpic::Filled(5, 4, White);
    TGfxColor grey;
    GfxColorSetARGB(grey, 255, 1, 2, 3);
    image.SetPixel(3, 2, grey);
    EXPECT_EQ(image.SeperateFromBackGround(0xFFFFFF), (TRect{3, 2, 3, 2}));
    EXPECT_EQ(image.Buffer().Pixels, std::vector<std::uint32_t>{0xFF010203u});

    TGfxImage plain = testpic::Filled(5, 4, White);
    EXPECT_EQ(plain.SeperateFromBackGround(0xFFFFFF), (TRect{5, 4, 0, 0}));
    EXPECT_EQ(plain.Width(), 5);
    EXPECT_EQ(plain.Height(), 4);
}

TEST(SeperateFromBackGround, ExactComparisonWithTheGivenColor) {
    TGfxImage image = testpic::Filled(6, 6, 0xFFFF0000u); // red
    TGfxColor blue, nearRed;
    GfxColorSetARGB(blue, 255, 0, 0, 255);
    GfxColorSetARGB(nearRed, 255, 254, 0, 0);
    image.SetPixel(1, 1, blue);
    image.SetPixel(4, 2, nearRed);
    EXPECT_EQ(image.SeperateFromBackGround(0x0000FF), (TRect{1, 1, 4, 2}));
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 2);
}

TEST(Preapare4Analyse, CropsWhiteThenStretches) {
    TGfxImage image = testpic::Filled(50, 50, White);
    TGfxColor red, green;
    GfxColorSetARGB(red, 255, 255, 0, 0);
    GfxColorSetARGB(green, 255, 0, 255, 0);
    image.SetPixel(10, 10, red);
    image.SetPixel(11, 10, green);
    image.Preapare4Analyse(4, 2);
    EXPECT_EQ(image.Buffer().Pixels,
              (std::vector<std::uint32_t>{0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u,
                                          0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u}));
}

} // namespace
