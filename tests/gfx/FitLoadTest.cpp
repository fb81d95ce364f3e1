// Loading a file fitted while it decodes must give exactly what loading the whole picture and fitting it
// gives: the same pixels, the same transparency, the same pad file, and the same refusals.
#include "CodecTestUtil.h"
#include "gfx/Bmp.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "gfx/Png.h"

// jpeglib.h needs FILE and size_t declared first
#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

// The encoder settings CompressJpeg applies per kind: chroma sampling 4:2:0, 4:4:4 or 4:2:2,
// baseline or progressive scans, one grey channel, four CMYK channels, or restart markers.
enum class TJpegKind {
    Baseline420,
    Progressive420,
    Baseline444,
    Progressive444,
    Baseline422,
    Grey,
    Cmyk,
    Restarts
};

// OnJpegError casts the error-manager pointer libjpeg hands it back to TJpegError, which holds
// only because FMgr is the first member; moving it breaks the cast.
struct TJpegError {
    jpeg_error_mgr FMgr;
    std::jmp_buf FJump;
};

// Jumps back to the setjmp in MakeJpeg so a libjpeg error ends the encoding there instead of in
// libjpeg's default error exit.
void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TJpegError *>(cinfo->err)->FJump, 1);
}

// The ways a camera or an editor writes a JPEG, made with libjpeg from the test picture.
bool CompressJpeg(jpeg_compress_struct &c, const TPixelBuffer &picture, TJpegKind kind,
                  std::vector<JSAMPLE> &row) {
    const bool grey = kind == TJpegKind::Grey, cmyk = kind == TJpegKind::Cmyk;
    c.image_width = static_cast<JDIMENSION>(picture.Width);
    c.image_height = static_cast<JDIMENSION>(picture.Height);
    // The component count has to agree with in_color_space and with the row layout written below:
    // 1 for grey, 4 for CMYK, 3 for RGB.
    c.input_components = grey ? 1 : cmyk ? 4 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults picks its defaults from in_color_space, so it must follow that line, and
    // every override below must follow it or it would be reset.
    jpeg_set_defaults(&c);
    // TRUE limits the quantisation tables to baseline-compatible values.
    jpeg_set_quality(&c, 85, TRUE);
    if (cmyk)
        jpeg_set_colorspace(&c, JCS_YCCK);
    // Luma's default 2 x 2 sampling gives 4:2:0; 1 x 1 gives 4:4:4, and halving only the vertical
    // factor gives 4:2:2.
    if (kind == TJpegKind::Baseline444 || kind == TJpegKind::Progressive444)
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    if (kind == TJpegKind::Baseline422)
        c.comp_info[0].v_samp_factor = 1;
    if (kind == TJpegKind::Progressive420 || kind == TJpegKind::Progressive444)
        jpeg_simple_progression(&c);
    // A restart marker after every MCU row.
    if (kind == TJpegKind::Restarts)
        c.restart_in_rows = 1;
    jpeg_start_compress(&c, TRUE);
    // Sized for four samples per pixel, the widest of the three layouts, and reused for every
    // scanline.
    row.resize(static_cast<std::size_t>(picture.Width) * 4);
    // next_scanline is advanced by jpeg_write_scanlines, which ends the loop.
    while (c.next_scanline < c.image_height) {
        const std::uint32_t *src = picture.Row(static_cast<int>(c.next_scanline));
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint32_t p = src[x];
            if (grey) {
                // Grey is the integer mean of the three channels, e.g. (30 + 60 + 91) / 3 = 60.
                row[x] = static_cast<JSAMPLE>((Red(p) + Green(p) + Blue(p)) / 3);
            } else if (cmyk) {
                // Adobe's inverted inks, as libjpeg writes them with an Adobe marker
                row[4 * x] = static_cast<JSAMPLE>(Red(p));
                row[4 * x + 1] = static_cast<JSAMPLE>(Green(p));
                row[4 * x + 2] = static_cast<JSAMPLE>(Blue(p));
                // The fourth ink comes from alpha: 255 - Alpha / 2, so alpha 0 gives 255, 255
                // gives 128 and 200 gives 155.
                row[4 * x + 3] = static_cast<JSAMPLE>(255 - Alpha(p) / 2);
            } else {
                row[3 * x] = static_cast<JSAMPLE>(Red(p));
                row[3 * x + 1] = static_cast<JSAMPLE>(Green(p));
                row[3 * x + 2] = static_cast<JSAMPLE>(Blue(p));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // Reached only when no error jumped out, telling MakeJpeg that size is valid.
    return true;
}

// Returns the encoded bytes, or an empty vector when libjpeg reported an error.
std::vector<std::uint8_t> MakeJpeg(const TPixelBuffer &picture, TJpegKind kind) {
    jpeg_compress_struct c{};
    TJpegError error{};
    c.err = jpeg_std_error(&error.FMgr);
    error.FMgr.error_exit = OnJpegError;
    unsigned char *out = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row;
    bool done = false;
    // setjmp returns 0 on the direct call; a longjmp from OnJpegError returns 1 here, skips the
    // encoding and leaves done false.
    if (!setjmp(error.FJump)) {
        jpeg_create_compress(&c);
        jpeg_mem_dest(&c, &out, &size);
        done = CompressJpeg(c, picture, kind, row);
    }
    // Runs on both paths, releasing libjpeg's state whether or not encoding finished.
    jpeg_destroy_compress(&c);
    // On failure the size is ignored, so the result is empty; callers assert it is not.
    std::vector<std::uint8_t> bytes(out, out + (done ? size : 0));
    // The jpeg_mem_dest buffer is allocated by libjpeg and released with free.
    std::free(out);
    return bytes;
}

// The stream is a temporary closed at the end of the statement, so the file is complete before the
// path is returned; an empty vector writes an empty file.
std::filesystem::path WriteFile(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::filesystem::path path = TempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A picture with no alpha (JPEG, BMP, plain PNG); alpha only where asked for.
TPixelBuffer Picture(int width, int height, bool alpha) {
    TPixelBuffer picture = TestPicture(width, height);
    // TestPicture may carry alpha; forcing the top byte to 0xFF makes every pixel opaque.
    if (!alpha)
        for (std::uint32_t &p : picture.Pixels)
            p |= 0xFF000000u;
    return picture;
}

struct TTarget {
    int FWidth, FHeight;
};

// Up and down, extreme aspect ratios both ways, odd sizes, one pixel, none, and the pad's slot size.
const std::vector<TTarget> Targets = {{1, 1},   {640, 480}, {97, 61},  {1000, 3}, {3, 1000},
                                      {2, 777}, {333, 1},   {59, 113}, {16, 16},  {0, 7}};
// For the corpora of small files: the same kinds at smaller sizes.
const std::vector<TTarget> SmallTargets = {{1, 1}, {97, 61}, {300, 2}, {2, 300}, {59, 113}, {0, 7}};

// The bit-for-bit comparison of both ways for every target; also that both refuse the same files.
void ExpectSameAsFullFit(const std::filesystem::path &path, std::uint32_t bgcolor = 0,
                         const std::vector<TTarget> &targets = Targets) {
    for (const TTarget &t : targets) {
        SCOPED_TRACE(path.filename().string() + " into " + std::to_string(t.FWidth) + " x " +
                     std::to_string(t.FHeight));
        TGfxImage full, fitted;
        // Only EGfxError is recorded; any other exception leaves the test and fails it.
        std::optional<std::string> fullError, fittedError;
        try {
            full.LoadFromFile(path.string());
            full.ResizeProportional(t.FWidth, t.FHeight, bgcolor);
        } catch (const EGfxError &e) {
            fullError = e.what();
        }
        try {
            fitted.LoadFromFileFitted(path.string(), t.FWidth, t.FHeight, bgcolor);
        } catch (const EGfxError &e) {
            fittedError = e.what();
        }
        // Only whether each way failed is compared, not the wording of the messages.
        ASSERT_EQ(fullError.has_value(), fittedError.has_value())
            << (fullError ? *fullError : "full load succeeded") << " / "
            << (fittedError ? *fittedError : "fitted load succeeded");
        if (fullError) {
            // The fitted image was default-constructed, so after a refusal it must still be empty.
            EXPECT_EQ(fitted.Width(), 0);
            continue;
        }
        ASSERT_EQ(fitted.Width(), full.Width());
        ASSERT_EQ(fitted.Height(), full.Height());
        ASSERT_EQ(fitted.Buffer().Pixels, full.Buffer().Pixels);
        EXPECT_EQ(fitted.Transparent(), full.Transparent());
        EXPECT_EQ(fitted.TransparentColor(), full.TransparentColor());
        EXPECT_EQ(fitted.HasAlpha(), full.HasAlpha());
        // Transparent pictures are packed with conType 2, others with 1, and the pad bytes of both
        // ways must match.
        const int conType = full.Transparent() ? 2 : 1;
        EXPECT_EQ(fitted.RLECompress(conType, iType565)->str(), full.RLECompress(conType, iType565)->str());
    }
}

struct TJpegCase {
    const char *FName;
    TJpegKind FKind;
};

const TJpegCase JpegCases[] = {{"baseline420", TJpegKind::Baseline420},
                               {"progressive420", TJpegKind::Progressive420},
                               {"baseline444", TJpegKind::Baseline444},
                               {"progressive444", TJpegKind::Progressive444},
                               {"baseline422", TJpegKind::Baseline422},
                               {"grey", TJpegKind::Grey},
                               {"cmyk", TJpegKind::Cmyk},
                               {"restarts", TJpegKind::Restarts}};

TEST(FitLoad, JpegKindsGiveTheFullFitBitForBit) {
    // Sizes that are not whole MCUs, and a tall one whose rows the fit skips in long stretches.
    for (const auto &[width, height] : {std::pair{203, 157}, std::pair{61, 1300}, std::pair{1, 1}})
        for (const TJpegCase &c : JpegCases) {
            // Alpha is asked for only for CMYK, so that the fourth ink varies across the picture.
            const std::vector<std::uint8_t> bytes =
                MakeJpeg(Picture(width, height, c.FKind == TJpegKind::Cmyk), c.FKind);
            ASSERT_FALSE(bytes.empty()) << c.FName;
            // The width in the name keeps the three sizes apart: 203, 61 and 1.
            const auto path = WriteFile(std::string(c.FName) + std::to_string(width) + ".jpg", bytes);
            ExpectSameAsFullFit(path);
            std::filesystem::remove(path);
        }
}

// Damage anywhere, also in rows that a small target never samples: both ways refuse it or both give
// the same picture.
TEST(FitLoad, DamagedJpegsAreRefusedAlike) {
    for (const TJpegCase &c : JpegCases) {
        const std::vector<std::uint8_t> bytes = MakeJpeg(Picture(96, 400, false), c.FKind);
        std::vector<std::vector<std::uint8_t>> damaged;
        // Cuts at a third, at nine tenths, and before the last two bytes, which drops the
        // end-of-image marker.
        for (const std::size_t keep : {bytes.size() / 3, bytes.size() * 9 / 10, bytes.size() - 2})
            damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        // Each position gives two files, one with a byte flipped and one with an end-of-image
        // marker written into the data, so with the three cuts there are nine damaged files per
        // kind.
        for (const std::size_t at : {bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 40}) {
            damaged.push_back(bytes);
            damaged.back()[at] ^= 0x5A;
            damaged.push_back(bytes);
            damaged.back()[at] = 0xFF; // a marker in the middle of the data
            damaged.back()[at + 1] = 0xD9;
        }
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            const auto path =
                WriteFile(std::string(c.FName) + "_damaged" + std::to_string(i) + ".jpg", damaged[i]);
            // SmallTargets keep the nine files per kind quick while still sampling only a few
            // rows.
            ExpectSameAsFullFit(path, 0, SmallTargets);
            std::filesystem::remove(path);
        }
    }
}

TEST(FitLoad, PngSuiteGivesTheFullFitBitForBit) {
    int files = 0;
    for (const auto &path : FilesIn(TestDataDir() / "pngsuite" / "png", ".png")) {
        // A non-black background, so margins and transparent pixels cannot pass for black pixels
        // of the picture.
        ExpectSameAsFullFit(path, 0x336699, SmallTargets);
        ++files;
    }
    // More than 150 files, so an empty or missing directory fails instead of passing with nothing
    // checked.
    EXPECT_GT(files, 150);
}

TEST(FitLoad, GeneratedPngsGiveTheFullFitBitForBit) {
    for (const bool interlaced : {false, true})
        for (const bool alpha : {false, true}) {
            TPngWriteOptions options;
            options.FInterlaced = interlaced;
            options.FWriteAlpha = alpha;
            // The picture keeps its alpha only where the file is written with alpha.
            const std::vector<std::uint8_t> bytes = PngEncode(Picture(301, 187, alpha), options);
            const auto path = WriteFile(
                std::string("fit") + (interlaced ? "_i" : "") + (alpha ? "_a" : "") + ".png", bytes);
            ExpectSameAsFullFit(path, 0x102030);
            // damaged in the last rows and at the very end (the end chunk's checksum)
            for (const std::size_t at : {bytes.size() - 30, bytes.size() - 1}) {
                std::vector<std::uint8_t> bad = bytes;
                // Flipping the lowest bit damages the data near the end, or the end chunk's
                // checksum at the last byte.
                bad[at] ^= 0x01;
                const auto badPath = WriteFile("fit_bad.png", bad);
                ExpectSameAsFullFit(badPath);
                std::filesystem::remove(badPath);
            }
            // Drops the last 20 bytes.
            const auto cutPath = WriteFile("fit_cut.png", {bytes.begin(), bytes.end() - 20});
            ExpectSameAsFullFit(cutPath);
            std::filesystem::remove(cutPath);
            std::filesystem::remove(path);
        }
}

TEST(FitLoad, BmpSuiteGivesTheFullFitBitForBit) {
    // The suite's g, q and b directories each go through both ways.
    for (const char *dir : {"g", "q", "b"})
        for (const auto &path : FilesIn(TestDataDir() / "bmpsuite" / dir, ".bmp"))
            ExpectSameAsFullFit(path, 0, SmallTargets);
    // bottom-up and top-down of the same picture, larger than the suite's
    const std::vector<std::uint8_t> bottomUp = BmpEncode24(Picture(257, 131, false));
    std::vector<std::uint8_t> topDown = bottomUp;
    // 24-bit rows are padded to a multiple of four bytes: 257 * 3 = 771 rounds up to 772.
    const std::size_t stride = (257 * 3 + 3) / 4 * 4;
    // Row y of the top-down file is row 130 - y of the bottom-up one; the encoder's pixel rows
    // start at byte 54.
    for (std::size_t y = 0; y < 131; ++y)
        std::copy_n(bottomUp.begin() + 54 + static_cast<std::ptrdiff_t>((130 - y) * stride), stride,
                    topDown.begin() + 54 + static_cast<std::ptrdiff_t>(y * stride));
    const std::int32_t negative = -131;
    // The height field sits at byte 22; a negative height marks top-down rows.
    std::memcpy(topDown.data() + 22, &negative, 4);
    for (const auto &[name, bytes] :
         {std::pair{"fit_up.bmp", bottomUp}, std::pair{"fit_down.bmp", topDown}}) {
        const auto path = WriteFile(name, bytes);
        ExpectSameAsFullFit(path);
        std::filesystem::remove(path);
    }
}

TEST(FitLoad, MissingFilesAndOtherFormatsAreHandledAlike) {
    // A directory with an image extension must be refused alike.
    const auto dir = TempPath("fit_dir.png");
    std::filesystem::create_directory(dir);
    ExpectSameAsFullFit(dir);
    std::filesystem::remove(dir);
    ExpectSameAsFullFit(TempPath("fit_missing.jpg"));
    // a named pipe without a writer: refused, never waited on
    const auto fifo = TempPath("fit_fifo.png");
    // 0600 creates the pipe for the owner only; the test stops if it cannot be made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ExpectSameAsFullFit(fifo);
    std::filesystem::remove(fifo);
    // An empty file, then a five-byte text file, each under an image extension.
    ExpectSameAsFullFit(WriteFile("fit_empty.jpg", {}));
    ExpectSameAsFullFit(WriteFile("fit_text.png", {'h', 'e', 'l', 'l', 'o'}));
    // the pad format and an unknown extension (read as PNG)
    TGfxImage(5, 3).SaveToFile(TempPath("fit_pad.img").string());
    ExpectSameAsFullFit(TempPath("fit_pad.img"));
    // A real PNG behind an unknown extension, loaded as PNG both ways.
    const auto png = WriteFile("fit_png.gif", PngEncode(Picture(40, 30, false)));
    ExpectSameAsFullFit(png);
    // The directory and the pipe were removed above; these are the files written under fixed
    // names.
    for (const char *name : {"fit_empty.jpg", "fit_text.png", "fit_pad.img", "fit_png.gif"})
        std::filesystem::remove(TempPath(name));
}

TEST(FitLoad, AFailedLoadKeepsThePicture) {
    TGfxImage image(7, 5);
    // The lambda builds a baseline JPEG and keeps only its first half.
    const auto path = WriteFile("fit_cut.jpg", [] {
        std::vector<std::uint8_t> bytes = MakeJpeg(Picture(64, 64, false), TJpegKind::Baseline420);
        bytes.resize(bytes.size() / 2);
        return bytes;
    }());
    // Even the smallest target refuses the cut file.
    EXPECT_THROW(image.LoadFromFileFitted(path.string(), 1, 1, 0), EGfxError);
    // The refusal leaves the earlier 7 x 5 picture untouched.
    EXPECT_EQ(image.Width(), 7);
    EXPECT_EQ(image.Height(), 5);
    std::filesystem::remove(path);
}

} // namespace
