// JPEG codec: round trips within the format's loss, the written file's form (baseline, quality), gray and
// CMYK input, and damaged or lying files.
#include "CodecTestUtil.h"

#include "gfx/GfxError.h"
#include "gfx/Jpeg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

namespace {

// Mean absolute difference per colour channel on the 0..255 scale, with alpha ignored; b needs at
// least as many pixels as a.
double MeanError(const TPixelBuffer &a, const TPixelBuffer &b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.Pixels.size(); ++i)
        sum += std::abs(Red(a.Pixels[i]) - Red(b.Pixels[i])) +
               std::abs(Green(a.Pixels[i]) - Green(b.Pixels[i])) +
               std::abs(Blue(a.Pixels[i]) - Blue(b.Pixels[i]));
    return sum / (3.0 * static_cast<double>(a.Pixels.size()));
}

// Markers of the file up to the first scan.
std::vector<int> MarkersOf(const std::vector<std::uint8_t> &file) {
    std::vector<int> markers;
    // The scan starts after the 2-byte SOI. Each segment's big-endian length counts itself but not
    // its 2 marker bytes, hence the extra 2. The loop stops at SOS (0xDA), because entropy-coded
    // data follows it and segment lengths no longer chain. It also stops on a byte other than 0xFF
    // or when fewer than 4 bytes remain.
    for (std::size_t pos = 2; pos + 4 <= file.size() && file[pos] == 0xFF;) {
        const int marker = file[pos + 1];
        markers.push_back(marker);
        if (marker == 0xDA)
            break;
        pos += 2 + (std::size_t{file[pos + 2]} << 8 | file[pos + 3]);
    }
    return markers;
}

std::size_t MarkerOffset(const std::vector<std::uint8_t> &file, int wanted) {
    // Returns the offset of the segment's 0xFF byte. 0 means not found; it cannot be a real
    // result, because offset 0 holds the SOI, not a segment.
    for (std::size_t pos = 2; pos + 4 <= file.size() && file[pos] == 0xFF;) {
        if (file[pos + 1] == wanted)
            return pos;
        pos += 2 + (std::size_t{file[pos + 2]} << 8 | file[pos + 3]);
    }
    return 0;
}

// Writes a file in a colour space our encoder does not produce, straight through libjpeg.
std::vector<std::uint8_t> EncodeRaw(int width, int height, J_COLOR_SPACE space, int components,
                                    const std::vector<std::uint8_t> &samples, bool progressive = false) {
    // libjpeg writes to a memory buffer that it grows itself. The bytes are copied out before the
    // compressor is destroyed, and the buffer is then released with std::free. Samples are
    // row-major with width * components bytes per row. The quality is 95 with baseline-compatible
    // tables.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them. The row start is derived from
        // next_scanline, so the loop needs no counter of its own.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return file;
}

// Smooth colour gradients: what a photo holds and what 4:2:0 keeps well.
TPixelBuffer SmoothPicture(int width, int height) {
    // The low byte of each pixel is replaced by a diagonal ramp (x + y) * 255 / (width + height),
    // which stays below 255. For 64 x 48, the corner 63,47 gives 110 * 255 / 112 = 250.
    TPixelBuffer image = TestPicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.Row(y)[x] = (image.Row(y)[x] & 0xFFFFFF00u) |
                              static_cast<std::uint32_t>((x + y) * 255 / (width + height));
    return image;
}

TEST(JpegCodec, RoundTripStaysWithinTheLoss) {
    // Sizes 1 x 1 and 17 x 9 are not multiples of the 8 or 16 pixel block, so partial edge blocks
    // are covered. The alpha check holds because JPEG stores no alpha.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{17, 9}, std::pair{64, 48}, std::pair{301, 200}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const TPixelBuffer source = SmoothPicture(width, height);
        const TPixelBuffer back = JpegDecode(JpegEncode(source));
        ASSERT_EQ(back.Width, width);
        ASSERT_EQ(back.Height, height);
        EXPECT_LT(MeanError(source, back), 3.0);
        for (std::uint32_t p : back.Pixels)
            ASSERT_EQ(Alpha(p), 0xFF);
    }
}

TEST(JpegCodec, LowerQualityLosesMore) {
    const TPixelBuffer source = SmoothPicture(128, 96);
    const auto q90 = JpegEncode(source);
    const auto q20 = JpegEncode(source, 20);
    EXPECT_LT(q20.size(), q90.size());
    EXPECT_LT(MeanError(source, JpegDecode(q90)), MeanError(source, JpegDecode(q20)));
}

TEST(JpegCodec, WritesBaselineColourAtTheGivenQuality) {
    const std::vector<std::uint8_t> file = JpegEncode(TestPicture(40, 30));
    const std::vector<int> markers = MarkersOf(file);
    EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC0), markers.end()); // baseline frame
    EXPECT_EQ(std::find(markers.begin(), markers.end(), 0xC2), markers.end()); // no progressive frame
    const std::size_t sof = MarkerOffset(file, 0xC0);
    ASSERT_NE(sof, 0u);
    // From the segment's 0xFF: length at +2..3, precision at +4, height at +5..6, width at +7..8,
    // and the component count at +9.
    EXPECT_EQ(file[sof + 9], 3); // components
    // quality 90 scales the standard luminance table by 20 %: its first entry 16 becomes 3
    const std::size_t dqt = MarkerOffset(file, 0xDB);
    ASSERT_NE(dqt, 0u);
    // +2..3 is the length and +4 the precision/table-id byte, so +5 is the first quantisation
    // entry. At quality 50 the scale is 100 %, which leaves 16 unchanged.
    EXPECT_EQ(file[dqt + 5], 3);
    const std::vector<std::uint8_t> q50 = JpegEncode(TestPicture(40, 30), 50);
    EXPECT_EQ(q50[MarkerOffset(q50, 0xDB) + 5], 16);
}

TEST(JpegCodec, DecodesGrayAndCmykFiles) {
    std::vector<std::uint8_t> gray(16 * 8);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<std::uint8_t>(i % 16 * 16);
    const TPixelBuffer g = JpegDecode(EncodeRaw(16, 8, JCS_GRAYSCALE, 1, gray));
    ASSERT_EQ(g.Pixels.size(), gray.size());
    for (std::size_t i = 0; i < gray.size(); ++i) {
        EXPECT_NEAR(Red(g.Pixels[i]), gray[i], 4);
        EXPECT_EQ(Red(g.Pixels[i]), Green(g.Pixels[i]));
        EXPECT_EQ(Red(g.Pixels[i]), Blue(g.Pixels[i]));
        EXPECT_EQ(Alpha(g.Pixels[i]), 0xFF);
    }
    // libjpeg marks CMYK files as Adobe's, whose inks are stored inverted: pure red is C=255 M=0 Y=0 K=255
    std::vector<std::uint8_t> cmyk;
    for (int i = 0; i < 16 * 16; ++i)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    const TPixelBuffer c = JpegDecode(EncodeRaw(16, 16, JCS_CMYK, 4, cmyk));
    for (std::uint32_t p : c.Pixels) {
        EXPECT_NEAR(Red(p), 255, 3);
        EXPECT_NEAR(Green(p), 0, 3);
        EXPECT_NEAR(Blue(p), 0, 3);
    }
}

TEST(JpegCodec, DecodesProgressiveFiles) {
    const TPixelBuffer source = SmoothPicture(50, 30);
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t p : source.Pixels)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(Red(p)), static_cast<std::uint8_t>(Green(p)),
                               static_cast<std::uint8_t>(Blue(p))});
    const std::vector<std::uint8_t> file = EncodeRaw(50, 30, JCS_RGB, 3, rgb, true);
    const std::vector<int> markers = MarkersOf(file);
    // Checked before decoding, so that a file libjpeg did not make progressive fails here rather
    // than passing as a baseline decode.
    ASSERT_NE(std::find(markers.begin(), markers.end(), 0xC2), markers.end());
    const TPixelBuffer back = JpegDecode(file);
    ASSERT_EQ(back.Pixels.size(), source.Pixels.size());
    EXPECT_LT(MeanError(source, back), 3.0);
}

TEST(JpegCodec, RejectsDamagedAndLyingFiles) {
    const std::vector<std::uint8_t> good = JpegEncode(TestPicture(64, 64));
    EXPECT_THROW(JpegDecode({}), EGfxError);
    EXPECT_THROW(JpegDecode(std::vector<std::uint8_t>(100, 0x42)), EGfxError);
    // The cut sizes keep only the SOI, end inside the headers, end in mid-scan, and drop only the
    // final EOI. Each one must throw.
    for (std::size_t size : {std::size_t{2}, std::size_t{20}, good.size() / 2, good.size() - 2}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(JpegDecode(std::span(good.data(), size)), EGfxError);
    }
    const std::size_t sof = MarkerOffset(good, 0xC0);
    // Height and width are big-endian at +5..8 of the 64 x 64 baseline frame. Each claimed size
    // disagrees with the data, and only an EGfxError is required, not a particular message.
    for (auto [height, width] :
         {std::pair{0, 64}, std::pair{16385, 64}, std::pair{64, 16385}, std::pair{16384, 16384}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        std::vector<std::uint8_t> lying = good;
        lying[sof + 5] = static_cast<std::uint8_t>(height >> 8),
                    lying[sof + 6] = static_cast<std::uint8_t>(height);
        lying[sof + 7] = static_cast<std::uint8_t>(width >> 8),
                    lying[sof + 8] = static_cast<std::uint8_t>(width);
        EXPECT_THROW(JpegDecode(lying), EGfxError);
    }
}

// A grey picture written by libjpeg with the given scan script (component 0 only).
std::vector<std::uint8_t> EncodeGreyWithScans(int width, int height,
                                              const std::vector<jpeg_scan_info> &scans) {
    // Every sample is 0x60. jpeg_set_defaults clears scan_info, so the script must be set after
    // it. A script whose scans split the spectrum makes libjpeg write a progressive file. The
    // vector must outlive jpeg_start_compress.
    const std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height, 0x60);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * width);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return file;
}

// A progressive script: the DC scan, then the 63 AC coefficients in `bands` spectral bands.
std::vector<jpeg_scan_info> SpectralBands(int bands) {
    // Each jpeg_scan_info entry holds component count, component indices, Ss, Se, Ah and Al. The
    // i-th band covers 1 + 63*i/bands up to 63*(i+1)/bands. With 15 bands, the first is 1..4 and
    // the last 59..63, which gives 1 DC + 15 = 16 passes.
    std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
    for (int i = 0; i < bands; ++i)
        scans.push_back({1, {0}, 1 + 63 * i / bands, 63 * (i + 1) / bands, 0, 0});
    return scans;
}

TEST(JpegCodec, ScansAndPassesAreBoundedBeforeDecoding) {
    struct TCase {
        const char *FWhat;
        std::vector<jpeg_scan_info> FScans;
        const char *FError; // nullptr: decodes
    };
    // DC in two steps and every AC coefficient in a scan of its own: 65 valid scans, more than the limit
    std::vector<jpeg_scan_info> everyCoefficient = {{1, {0}, 0, 0, 0, 1}, {1, {0}, 0, 0, 1, 0}};
    for (int k = 1; k <= 63; ++k)
        everyCoefficient.push_back({1, {0}, k, k, 0, 0});
    const TCase cases[] = {
        {"libjpeg's own progression", {}, nullptr},
        {"16 passes", SpectralBands(15), nullptr},
        {"17 passes", SpectralBands(16), "go over each block 17 times, more than the 16"},
        {"63 passes", SpectralBands(62), "go over each block 63 times"},
        {"65 scans", everyCoefficient, "65 scans, more than the 64"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FWhat);
        // An empty script means libjpeg's own progression, written by EncodeRaw with progressive
        // set.
        const std::vector<std::uint8_t> file =
            c.FScans.empty()
                ? EncodeRaw(40, 24, JCS_GRAYSCALE, 1, std::vector<std::uint8_t>(40 * 24, 0x60), true)
                : EncodeGreyWithScans(40, 24, c.FScans);
        if (c.FError == nullptr) {
            const TPixelBuffer image = JpegDecode(file);
            ASSERT_EQ(image.Pixels.size(), 40u * 24u);
            // Pixel 500 is column 20 of row 12, inside the 40 x 24 picture. The uniform 0x60 grey
            // is expected to decode exactly and opaque.
            EXPECT_EQ(image.Pixels[500], 0xFF606060u);
            continue;
        }
        try {
            JpegDecode(file);
            ADD_FAILURE() << "decoded";
        } catch (const EGfxError &e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.FError));
        }
    }
}

// The markers of a grey picture up to its first scan, without any entropy-coded data.
std::vector<std::uint8_t> GreyHeaderOnly(int sof, int width, int height) {
    // Writes SOI, then a DQT of length 67 (2 + 1 + 64) with every entry 1. Next comes a frame of
    // length 11: precision 8, height, width, and one component with id 1, sampling 0x11 and table
    // 0.
    std::vector<std::uint8_t> file = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    file.insert(file.end(), 64, 1);
    const std::uint8_t frame[] = {0xFF,
                                  static_cast<std::uint8_t>(sof),
                                  0,
                                  11,
                                  8,
                                  static_cast<std::uint8_t>(height >> 8),
                                  static_cast<std::uint8_t>(height),
                                  static_cast<std::uint8_t>(width >> 8),
                                  static_cast<std::uint8_t>(width),
                                  1,
                                  1,
                                  0x11,
                                  0};
    file.insert(file.end(), std::begin(frame), std::end(frame));
    // one DC and one AC table, each with a single one-bit code
    for (int table : {0x00, 0x10}) {
        // The 16 code counts start with 1 from this array and continue with 15 of the zeros
        // inserted next. The last inserted zero is the single symbol, so the length is 2 + 1 + 16
        // + 1 = 20.
        const std::uint8_t dht[] = {0xFF, 0xC4, 0, 20, static_cast<std::uint8_t>(table), 1};
        file.insert(file.end(), std::begin(dht), std::end(dht));
        file.insert(file.end(), 16, 0);
    }
    // SOS of length 8 for component 1 with tables 0. A progressive frame gets a DC-only first scan
    // (Se 0), a baseline one the full 0..63 range. EOI follows at once, so there is no coefficient
    // data.
    const std::uint8_t sos[] = {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, static_cast<std::uint8_t>(sof == 0xC2 ? 0 : 63),
                                0};
    file.insert(file.end(), std::begin(sos), std::end(sos));
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

TEST(JpegCodec, PixelsAndCoefficientsShareOneBudget) {
    // 1 GiB of pixels fits; with the 512 MiB of coefficients a progressive file keeps, it does not
    try {
        JpegDecode(GreyHeaderOnly(0xC2, 16384, 16384));
        ADD_FAILURE() << "decoded";
    } catch (const EGfxError &e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(
                                  "16384 x 16384 pixels needs 1536 MiB to load, more than the 1280 MiB"));
    }
    // the baseline file of the same size is within the budget and fails only for its missing data
    try {
        JpegDecode(GreyHeaderOnly(0xC0, 16384, 16384));
        ADD_FAILURE() << "decoded";
    } catch (const EGfxError &e) {
        EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr("MiB")));
    }
}

TEST(JpegCodec, RejectsInvalidPicturesAndQuality) {
    // These cases are an empty buffer, 8 pixels where 3 x 3 needs 9, and qualities just outside
    // 1..100.
    EXPECT_THROW(JpegEncode(TPixelBuffer{}), EGfxError);
    EXPECT_THROW(JpegEncode(TPixelBuffer{3, 3, std::vector<std::uint32_t>(8)}), EGfxError);
    EXPECT_THROW(JpegEncode(TestPicture(3, 3), 0), EGfxError);
    EXPECT_THROW(JpegEncode(TestPicture(3, 3), 101), EGfxError);
}

TEST(JpegCodec, WrittenFileIsAcceptedByImageMagick) {
    // The test is skipped rather than failed when the external tool is absent.
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick identify not installed";
    const auto path = TempPath("qx_jpeg_codec_test.jpg");
    const std::vector<std::uint8_t> file = JpegEncode(TestPicture(33, 17));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    // -regard-warnings makes any libjpeg warning a failure. The grep then checks that the tool
    // reports the file as JPEG with the written size.
    const std::string command =
        "identify -regard-warnings '" + path.string() + "' 2>&1 | grep -q ' JPEG 33x17 '";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(path);
}

} // namespace
