// BMP codec: the BMP Suite (good files against the 24-bit reference picture, questionable files decode or
// fail cleanly, bad files fail), hand-built run-length and bit-field files, truncation, and round trips.
#include "CodecTestUtil.h"

#include "gfx/Bmp.h"
#include "gfx/GfxError.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The suite's good, questionable and bad files are read from its g, q and b subfolders.
const std::filesystem::path SuiteDir = TestDataDir() / "bmpsuite";

// Reads the whole file into memory and decodes it; info may stay null when no header fields are
// needed.
TPixelBuffer DecodeSuite(const std::string &name, TBmpInfo *info = nullptr) {
    return BmpDecode(ReadBytes(SuiteDir / name), info);
}

// Gives the largest absolute difference among red, green and blue, ignoring alpha. Pixels
// differing by 3 in red and 1 in blue give 3.
int MaxChannelError(std::uint32_t a, std::uint32_t b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// Little-endian file builder for hand-made cases.
struct TBmpBuilder {
    std::vector<std::uint8_t> FBytes;
    void U8(unsigned v) { FBytes.push_back(static_cast<std::uint8_t>(v)); }
    // Low byte comes first: U16(0x1234) appends 0x34 then 0x12, and U32 splits the same way, so
    // 0x11223344 becomes 44 33 22 11.
    void U16(unsigned v) { U8(v & 0xFF), U8(v >> 8 & 0xFF); }
    void U32(std::uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    void Bytes(std::initializer_list<unsigned> values) {
        for (unsigned v : values)
            U8(v);
    }
};

// A file with a 40-byte header (or a 124-byte one when masks are given for alpha), the palette and the
// pixel data as given; file size and offset are filled in.
std::vector<std::uint8_t> MakeBmp(int width, int height, int bitCount, std::uint32_t compression,
                                  const std::vector<std::uint32_t> &palette,
                                  const std::vector<std::uint8_t> &pixels,
                                  const std::vector<std::uint32_t> &v5Masks = {}) {
    // The pixel offset is the 14-byte file header, then the info header, then 4 bytes per palette
    // entry. Two colours without masks give 14 + 40 + 8 = 62.
    const std::uint32_t headerSize = v5Masks.empty() ? 40 : 124;
    const std::uint32_t offset = 14 + headerSize + 4 * static_cast<std::uint32_t>(palette.size());
    TBmpBuilder b;
    b.Bytes({'B', 'M'});
    // Fields follow the BMP order: file size, a reserved zero, the pixel offset, then the info
    // header beginning with its own size.
    b.U32(offset + static_cast<std::uint32_t>(pixels.size()));
    b.U32(0);
    b.U32(offset);
    b.U32(headerSize);
    b.U32(static_cast<std::uint32_t>(width));
    // Width and height are written as raw 32-bit values. A negative height such as -16384 lands in
    // the file in two's complement, which BMP readers take as a top-down picture.
    b.U32(static_cast<std::uint32_t>(height));
    b.U16(1);
    b.U16(static_cast<unsigned>(bitCount));
    // Compression codes follow the BMP format: 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 4 JPEG.
    b.U32(compression);
    // The image size is the pixel byte count given, whether or not it fits the stated dimensions,
    // so headers that lie can be built.
    b.U32(static_cast<std::uint32_t>(pixels.size()));
    b.U32(2835), b.U32(2835);
    // Colours used equals the palette length; important colours is zero.
    b.U32(static_cast<std::uint32_t>(palette.size()));
    b.U32(0);
    // Masks follow the 40-byte part in red, green, blue, alpha order, then zeros fill the header
    // to 124 bytes, 138 with the file header.
    if (!v5Masks.empty()) {
        for (std::uint32_t m : v5Masks)
            b.U32(m);
        while (b.FBytes.size() < 14 + headerSize)
            b.U8(0);
    }
    // Palette entries are little-endian words, so 0xFF0000 becomes the bytes 00 00 FF 00 (blue,
    // green, red, reserved) and reads as red.
    for (std::uint32_t c : palette)
        b.U32(c);
    b.FBytes.insert(b.FBytes.end(), pixels.begin(), pixels.end());
    return b.FBytes;
}

TEST(BmpCodec, GoodFilesShowTheReferencePicture) {
    const TPixelBuffer reference = DecodeSuite("g/rgb24.bmp");
    ASSERT_EQ(reference.Width, 127);
    ASSERT_EQ(reference.Height, 64);
    // file, largest channel error against rgb24.bmp (5-bit channels lose up to 4 in scaling)
    const std::map<std::string, int> variants = {
        {"g/rgb24pal.bmp", 0},     {"g/rgb32.bmp", 0},        {"g/rgb32bf.bmp", 0},
        {"g/rgb32bfdef.bmp", 0},   {"g/rgb16.bmp", 4},        {"g/rgb16bfdef.bmp", 4},
        {"g/rgb16-565.bmp", 4},    {"g/rgb16-565pal.bmp", 4}, {"q/rgb32fakealpha.bmp", 0},
        {"q/rgb32-xbgr.bmp", 0},   {"q/rgb32h52.bmp", 0},     {"q/rgb24largepal.bmp", 0},
        {"q/rgb16faketrns.bmp", 4}};
    // Sizes are asserted equal before reference.Pixels is indexed with the same i, and every
    // decoded pixel must also be fully opaque.
    for (const auto &[name, tolerance] : variants) {
        SCOPED_TRACE(name);
        const TPixelBuffer image = DecodeSuite(name);
        ASSERT_EQ(image.Width, reference.Width);
        ASSERT_EQ(image.Height, reference.Height);
        int worst = 0;
        for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
            worst = std::max(worst, MaxChannelError(image.Pixels[i], reference.Pixels[i]));
            ASSERT_EQ(Alpha(image.Pixels[i]), 0xFF);
        }
        EXPECT_LE(worst, tolerance);
    }
}

TEST(BmpCodec, PaletteVariantsAgreePixelForPixel) {
    // every header, order and coding of the 8-bit picture gives the same pixels as pal8.bmp
    const std::pair<const char *, std::vector<const char *>> groups[] = {
        {"g/pal8.bmp",
         {"g/pal8-0.bmp", "g/pal8topdown.bmp", "g/pal8os2.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp",
          "g/pal8rle.bmp", "q/pal8offs.bmp", "q/pal8os2sp.bmp", "q/pal8os2v2.bmp", "q/pal8os2v2-16.bmp",
          "q/pal8oversizepal.bmp"}},
        {"g/pal4.bmp", {"g/pal4rle.bmp"}},
        {"g/pal1.bmp", {"g/pal1wb.bmp"}},
    };
    // Each base file is decoded once, and its variants must match it exactly, with no tolerance.
    for (const auto &[base, others] : groups) {
        const TPixelBuffer expected = DecodeSuite(base);
        for (const char *name : others) {
            SCOPED_TRACE(name);
            EXPECT_EQ(DecodeSuite(name).Pixels, expected.Pixels);
        }
    }
}

TEST(BmpCodec, TwoColourAndGrayPicturesKeepTheirShape) {
    const TPixelBuffer pal1 = DecodeSuite("g/pal1.bmp");
    // pal1.bmp must contain only opaque black and opaque white.
    const std::set<std::uint32_t> blackWhite(pal1.Pixels.begin(), pal1.Pixels.end());
    EXPECT_EQ(blackWhite, (std::set<std::uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
    // pal1bg paints the same shape in two other colours
    const TPixelBuffer pal1bg = DecodeSuite("g/pal1bg.bmp");
    // Maps each pal1 colour to the set of pal1bg colours at the same positions. Exactly one colour
    // each, and two different ones, means the same shape in two other colours.
    std::map<std::uint32_t, std::set<std::uint32_t>> mapping;
    for (std::size_t i = 0; i < pal1.Pixels.size(); ++i)
        mapping[pal1.Pixels[i]].insert(pal1bg.Pixels[i]);
    ASSERT_EQ(mapping.size(), 2u);
    EXPECT_EQ(mapping[0xFF000000u].size(), 1u);
    EXPECT_EQ(mapping[0xFFFFFFFFu].size(), 1u);
    EXPECT_NE(*mapping[0xFF000000u].begin(), *mapping[0xFFFFFFFFu].begin());

    // Grey files must have equal red, green and blue in every pixel and more than two shades, so a
    // two-tone decode fails here.
    for (const char *name : {"g/pal4gs.bmp", "g/pal8gs.bmp"}) {
        SCOPED_TRACE(name);
        const TPixelBuffer gray = DecodeSuite(name);
        std::set<std::uint32_t> shades;
        for (std::uint32_t p : gray.Pixels) {
            ASSERT_TRUE(Red(p) == Green(p) && Green(p) == Blue(p));
            shades.insert(p);
        }
        EXPECT_GT(shades.size(), 2u);
    }
}

TEST(BmpCodec, EveryGoodFileDecodesWithItsSize) {
    const std::map<std::string, std::pair<int, int>> sizes = {{"pal8nonsquare.bmp", {127, 32}},
                                                              {"pal8w124.bmp", {124, 61}},
                                                              {"pal8w125.bmp", {125, 62}},
                                                              {"pal8w126.bmp", {126, 63}}};
    int count = 0;
    for (const auto &file : FilesIn(SuiteDir / "g", ".bmp")) {
        SCOPED_TRACE(file.filename().string());
        TBmpInfo info;
        TPixelBuffer image;
        ASSERT_NO_THROW(image = BmpDecode(ReadBytes(file), &info));
        const auto it = sizes.find(file.filename().string());
        // The size is 127 x 64 unless the file is listed in sizes.
        const std::pair<int, int> expected = it == sizes.end() ? std::pair{127, 64} : it->second;
        EXPECT_EQ(image.Width, expected.first);
        EXPECT_EQ(image.Height, expected.second);
        EXPECT_EQ(image.Pixels.size(), static_cast<std::size_t>(image.Width) * image.Height);
        EXPECT_FALSE(info.FHasAlpha);
        ++count;
    }
    // The count catches an empty or incomplete folder, where the loop would otherwise pass having
    // checked nothing.
    EXPECT_EQ(count, 27);
}

// ImageMagick's own BMP reader as an independent reference for every good file.
TEST(BmpCodec, GoodFilesMatchImageMagick) {
    // The test is skipped rather than failed when convert is not on the path.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick convert not installed";
    for (const auto &file : FilesIn(SuiteDir / "g", ".bmp")) {
        SCOPED_TRACE(file.filename().string());
        const TPixelBuffer image = BmpDecode(ReadBytes(file));
        const std::string command = "convert '" + file.string() + "' -depth 8 rgba:-";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // One byte more than the picture needs is requested, so longer output makes got differ
        // from the expected size.
        std::vector<std::uint8_t> rgba(image.Pixels.size() * 4 + 1);
        const std::size_t got = std::fread(rgba.data(), 1, rgba.size(), pipe);
        pclose(pipe);
        ASSERT_EQ(got, image.Pixels.size() * 4);
        int mismatches = 0;
        for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
            // Repacks convert's R, G, B, A byte order into the A<<24 | R<<16 | G<<8 | B word the
            // codec returns.
            const std::uint32_t expected = std::uint32_t{rgba[i * 4 + 3]} << 24 |
                                           std::uint32_t{rgba[i * 4]} << 16 |
                                           std::uint32_t{rgba[i * 4 + 1]} << 8 | rgba[i * 4 + 2];
            // Colour may differ by 1 per channel, but alpha must match exactly. Only the first
            // three mismatches of a file are reported, to keep output short.
            if (MaxChannelError(image.Pixels[i], expected) > 1 || Alpha(image.Pixels[i]) != Alpha(expected))
                if (++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << i << ": " << std::hex << image.Pixels[i] << " instead of "
                                  << expected;
        }
    }
}

TEST(BmpCodec, AlphaMasksGiveTranslucentPixels) {
    for (const char *name :
         {"q/rgba32-1.bmp", "q/rgba32-2.bmp", "q/rgba32abf.bmp", "q/rgba32h56.bmp", "q/rgba32-81284.bmp",
          "q/rgba32-1010102.bmp", "q/rgba16-4444.bmp", "q/rgba16-5551.bmp"}) {
        SCOPED_TRACE(name);
        TBmpInfo info;
        const TPixelBuffer image = DecodeSuite(name, &info);
        // Each file must report alpha and show at least two different alpha values.
        EXPECT_TRUE(info.FHasAlpha);
        std::set<int> alphas;
        for (std::uint32_t p : image.Pixels)
            alphas.insert(Alpha(p));
        EXPECT_GT(alphas.size(), 1u);
    }
    // a V5 file whose alpha mask holds only zeros is opaque
    std::vector<std::uint8_t> pixels = {0x40, 0x40, 0x40, 0, 0x40, 0x40, 0x40, 0};
    // Both pixels carry alpha byte 0 under an alpha mask. An all-zero alpha channel is read as
    // opaque, giving 0xFF404040.
    const auto file = MakeBmp(2, 1, 32, 3, {}, pixels, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
    TBmpInfo info;
    const TPixelBuffer image = BmpDecode(file, &info);
    EXPECT_FALSE(info.FHasAlpha);
    EXPECT_EQ(image.Pixels, (std::vector<std::uint32_t>{0xFF404040u, 0xFF404040u}));
    // and one with real alpha keeps it
    pixels = {0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30, 0xFF};
    const TPixelBuffer translucent =
        BmpDecode(MakeBmp(2, 1, 32, 3, {}, pixels, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
    EXPECT_EQ(translucent.Pixels, (std::vector<std::uint32_t>{0x80302010u, 0xFF302010u}));
}

TEST(BmpCodec, QuestionableFilesDecodeOrFailForTheirReason) {
    // the codings we do not read, each refused for what it is; every other file decodes
    const std::map<std::string, std::string> refused = {
        {"pal1huffmsb.bmp", "unsupported OS/2 compression 3"},
        {"rgb24rle24.bmp", "unsupported OS/2 compression 4"},
        {"rgb24jpeg.bmp", "unsupported compression 4"},
        {"rgb24png.bmp", "unsupported compression 5"},
        {"rgba64.bmp", "unsupported bit count 64"},
    };
    int decoded = 0;
    for (const auto &file : FilesIn(SuiteDir / "q", ".bmp")) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const auto reason = refused.find(name);
        // A decoded file must be absent from refused and have the suite's 127 x 64 size. A thrown
        // one must be listed, and its message must be exactly "BMP: " followed by the reason.
        try {
            const TPixelBuffer image = BmpDecode(ReadBytes(file));
            EXPECT_EQ(reason, refused.end()) << "decoded";
            EXPECT_EQ(image.Width, 127);
            EXPECT_EQ(image.Height, 64);
            EXPECT_EQ(image.Pixels.size(), 127u * 64u);
            ++decoded;
        } catch (const EGfxError &error) {
            ASSERT_NE(reason, refused.end()) << error.what();
            EXPECT_EQ(error.what(), "BMP: " + reason->second);
        }
    }
    // Only files that decode are counted, so a missing, added or newly refused file changes this
    // number.
    EXPECT_EQ(decoded, 38);
}

TEST(BmpCodec, EveryBadFileIsRejected) {
    int count = 0;
    for (const auto &file : FilesIn(SuiteDir / "b", ".bmp")) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_THROW(BmpDecode(ReadBytes(file)), EGfxError);
        ++count;
    }
    // All files in b must throw EGfxError; the count guards against a missing or changed folder.
    EXPECT_EQ(count, 20);
}

TEST(BmpCodec, EveryTruncationOfAGoodFileIsRejected) {
    for (const auto &file : FilesIn(SuiteDir / "g", ".bmp")) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<std::uint8_t> bytes = ReadBytes(file);
        // Every length from 0 to 199 is tried, then every 61st one (200, 261, 322 and so on), up
        // to one byte short of the whole file.
        for (std::size_t size = 0; size < bytes.size(); size += size < 200 ? 1 : 61)
            EXPECT_THROW(BmpDecode(std::span(bytes.data(), size)), EGfxError) << size << " bytes";
    }
}

TEST(BmpCodec, RejectsLyingHeaders) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF};
    const std::vector<std::uint8_t> row(4, 0xAA);
    struct TCase {
        const char *FWhat;
        std::vector<std::uint8_t> FFile;
    };
    std::vector<TCase> cases;
    // huge sizes with a header that is otherwise fine
    cases.push_back({"16384 x 16384 from 4 bytes", MakeBmp(16384, 16384, 24, 0, {}, row)});
    cases.push_back({"16385 x 16384 top-down from 4 bytes", MakeBmp(16385, -16384, 24, 0, {}, row)});
    cases.push_back({"zero height", MakeBmp(1, 0, 24, 0, {}, row)});
    // INT32_MIN as a height has no positive counterpart in 32 bits.
    cases.push_back({"INT_MIN high", MakeBmp(1, INT32_MIN, 24, 0, {}, row)});
    // offsets out of the file
    auto badOffset = MakeBmp(8, 1, 1, 0, palette, row);
    // Bytes 10 and 11 are the low half of the pixel offset, which MakeBmp set to 62. 0xFFFF puts
    // it far past the end of the 66-byte file.
    badOffset[10] = 0xFF, badOffset[11] = 0xFF;
    cases.push_back({"offset past the end", badOffset});
    auto overlapping = MakeBmp(8, 1, 1, 0, palette, row);
    // An offset of 20 points into the 40-byte info header, which spans bytes 14 to 54.
    overlapping[10] = 20, overlapping[11] = 0;
    cases.push_back({"offset inside the header", overlapping});
    // bit fields that make no sense
    const std::vector<std::uint8_t> pixels32(4, 0);
    // Red and green share bits 16 to 23.
    cases.push_back({"overlapping masks", MakeBmp(1, 1, 32, 3, {}, pixels32, {0xFF0000, 0xFFFF00, 0xFF, 0})});
    // The red mask has a gap between its two byte-wide parts.
    cases.push_back({"split mask", MakeBmp(1, 1, 32, 3, {}, pixels32, {0xFF00FF, 0xFF00, 0xFF0000, 0})});
    // At 16 bits the red mask reaches bits 16 to 20, above the pixel's width.
    cases.push_back(
        {"mask wider than 16 bits", MakeBmp(1, 1, 16, 3, {}, pixels32, {0x1F0000, 0x7E0, 0x1F, 0})});
    cases.push_back(
        {"bit fields at 24 bits", MakeBmp(1, 1, 24, 3, {}, pixels32, {0xFF0000, 0xFF00, 0xFF, 0})});
    cases.push_back({"RLE8 at 4 bits", MakeBmp(2, 1, 4, 1, palette, {0, 1})});
    cases.push_back({"JPEG inside", MakeBmp(2, 1, 24, 4, {}, {0, 1})});
    // A 1-bit picture needs a palette and is given none.
    cases.push_back({"no palette", MakeBmp(8, 1, 1, 0, {}, row)});
    for (const TCase &c : cases)
        EXPECT_THROW(BmpDecode(c.FFile), EGfxError) << c.FWhat;
}

TEST(BmpCodec, RunLengthCodesPlacePixels) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    constexpr std::uint32_t K = 0xFF000000u, R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, T = 0;
    // 5 x 3, bottom row first: a run, an absolute run with padding, end of line, a delta, end of picture
    const std::vector<std::uint8_t> rle8 = {0, 3, 1, 1, 2, 0, 2, 3, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1};
    TBmpInfo info;
    // Traced: 0 3 is an absolute run of indices 1 1 2 plus a pad byte, and 2 3 adds two blues to
    // finish the bottom row R R G B B. Then 0 0 ends the line, 0 2 2 1 moves right 2 and up 1 to
    // the top row, 2 3 paints two blues there, and 0 1 ends the picture.
    TPixelBuffer image = BmpDecode(MakeBmp(5, 3, 8, 1, palette, rle8), &info);
    EXPECT_EQ(image.Pixels, (std::vector<std::uint32_t>{T, T, B, B, T, //
                                                        T, T, T, T, T, //
                                                        R, R, G, B, B}));
    // The middle row and the skipped pixels are never written and come out transparent, so the
    // picture reports alpha.
    EXPECT_TRUE(info.FHasAlpha);
    EXPECT_EQ(info.FCompression, 1);

    // RLE4: alternating nibbles in a run, an odd absolute run padded to a word
    const std::vector<std::uint8_t> rle4 = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 2, 0x00, 0, 1};
    // Traced: 5 0x12 paints 1 2 1 2 1 as the bottom row and 0 0 ends it. Then 0 3 takes nibbles 3
    // 1 2 from 0x31 0x20, leaving the last nibble unused. 2 0x00 adds two blacks and 0 1 ends the
    // picture. Every pixel is written, so there is no alpha.
    image = BmpDecode(MakeBmp(5, 2, 4, 2, palette, rle4), &info);
    EXPECT_EQ(image.Pixels, (std::vector<std::uint32_t>{B, R, G, K, K, //
                                                        R, G, R, G, R}));
    EXPECT_FALSE(info.FHasAlpha);

    // a stream that ends with the last pixel but without the end code is accepted
    image = BmpDecode(MakeBmp(2, 1, 8, 1, palette, {2, 3}));
    EXPECT_EQ(image.Pixels, (std::vector<std::uint32_t>{B, B}));
}

TEST(BmpCodec, RunLengthOverrunsAreRejected) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000};
    const std::vector<std::vector<std::uint8_t>> streams = {
        {6, 1, 0, 1},                   // run longer than the row
        {0, 6, 1, 1, 1, 1, 1, 1, 0, 1}, // absolute run longer than the row
        {0, 0, 0, 0, 0, 0, 1, 1, 0, 1}, // rows past the top
        {0, 2, 6, 0, 0, 1},             // delta right past the row
        {0, 2, 0, 3, 1, 1, 0, 1},       // delta up past the picture, then a pixel
        {3, 1},                         // data ends before the picture does
        {0, 4, 1, 1},                   // absolute run cut short
        {2, 5, 0, 1},                   // colour outside the palette
    };
    // Each stream goes into a 5 x 2 RLE8 picture with a two-colour palette, so a row holds at most
    // 5 pixels and index 1 is the highest colour.
    for (std::size_t i = 0; i < streams.size(); ++i)
        EXPECT_THROW(BmpDecode(MakeBmp(5, 2, 8, 1, palette, streams[i])), EGfxError) << "stream " << i;
}

TEST(BmpCodec, RunLengthStreamsMustJustifyTheirPictureBeforeAllocating) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF};
    // a picture end at once: 16384 x 16384 transparent pixels from two bytes, RLE8 and RLE4
    for (auto [bits, compression] : {std::pair{8, 1u}, std::pair{4, 2u}}) {
        SCOPED_TRACE(bits);
        try {
            // This must be refused before a 16384 x 16384 buffer is allocated, with a message
            // naming the stream length and the picture size.
            BmpDecode(MakeBmp(16384, 16384, bits, compression, palette, {0, 1}));
            ADD_FAILURE() << "decoded";
        } catch (const EGfxError &e) {
            EXPECT_STREQ(
                e.what(),
                "BMP: run-length data of 2 bytes is too short for a picture of 16384 x 16384 pixels");
        }
    }
    // a sparse picture within what its stream can stand for still decodes
    const TPixelBuffer sparse = BmpDecode(MakeBmp(1024, 2, 8, 1, palette, {0, 1}));
    EXPECT_EQ(sparse.Pixels, std::vector<std::uint32_t>(2048, 0));
}

TEST(BmpCodec, Encode24RoundTripsAndWritesAPlainHeader) {
    for (auto [width, height] :
         {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}, std::pair{5, 7}, std::pair{127, 64}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const TPixelBuffer source = TestPicture(width, height);
        const std::vector<std::uint8_t> file = BmpEncode24(source);
        // Rows are padded to 4 bytes: width 5 needs 15 bytes and gets 16, width 127 needs 381 and
        // gets 384. The file is the 54 header bytes plus one padded row per line.
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        ASSERT_EQ(file.size(), 54 + stride * height);
        // Byte 28 is the low byte of the bit count, 14 bytes into the info header.
        EXPECT_EQ(file[28], 24);
        TBmpInfo info;
        const TPixelBuffer back = BmpDecode(file, &info);
        EXPECT_EQ(info.FBitCount, 24);
        EXPECT_FALSE(info.FTopDown);
        EXPECT_FALSE(info.FHasAlpha);
        ASSERT_EQ(back.Width, width);
        ASSERT_EQ(back.Height, height);
        // Decoded pixels must equal the source with alpha forced opaque.
        for (std::size_t i = 0; i < source.Pixels.size(); ++i)
            ASSERT_EQ(back.Pixels[i], source.Pixels[i] | 0xFF000000u) << "pixel " << i;
    }
    EXPECT_THROW(BmpEncode24(TPixelBuffer{}), EGfxError);
    // A buffer holding 3 pixels does not match its 2 x 2 size and is refused, as is an empty
    // buffer.
    EXPECT_THROW(BmpEncode24(TPixelBuffer{2, 2, std::vector<std::uint32_t>(3)}), EGfxError);
}

TEST(BmpCodec, WrittenFileIsAcceptedByImageMagick) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick identify not installed";
    const auto path = TempPath("qx_bmp_codec_test.bmp");
    const std::vector<std::uint8_t> file = BmpEncode24(TestPicture(33, 17));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    const std::string command =
        "identify -regard-warnings '" + path.string() + "' 2>&1 | grep -q ' BMP3\\? 33x17 '";
    // identify must accept the file with warnings treated as errors and report it as BMP or BMP3
    // of 33 x 17.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // EXPECT_EQ does not abort, so the temporary file is removed whether or not the check passed.
    std::filesystem::remove(path);
}

} // namespace
