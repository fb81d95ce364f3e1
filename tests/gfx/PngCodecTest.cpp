// PNG codec: the PngSuite corpus against its reference pixels, corrupt files, and round trips through
// every write option, checked with libpng itself where the option leaves no trace in the pixels.
#include "CodecTestUtil.h"

#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "gfx/Png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <sstream>

namespace {

const std::filesystem::path PngDir = TestDataDir() / "pngsuite" / "png";
const std::filesystem::path JsonDir = TestDataDir() / "pngsuite" / "json";

// The reference files are flat JSON arrays of integers.
std::vector<int> ReadJsonInts(const std::filesystem::path &path) {
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int> values;
    // Each run of digits becomes one value and every other character is skipped, including a minus
    // sign, so only non-negative values come back; "[0, 255,12]" gives 0, 255, 12. std::stoi
    // reports in end how many characters it used, so i jumps past the whole number.
    for (std::size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            std::size_t end = i;
            values.push_back(std::stoi(text.substr(i), &end));
            i += end;
        } else {
            ++i;
        }
    }
    return values;
}

// One PNG chunk's four-letter type and its data, without the length and CRC fields around them.
struct TChunk {
    std::string FType;
    std::vector<std::uint8_t> FData;
};

// Walks from offset 8, past the signature. Each chunk is a 4-byte big-endian length, a 4-byte
// type, the data and a 4-byte CRC, so the next one starts 12 + length bytes on; an IHDR of length
// 13 at offset 8 puts the next chunk at 33. The loop stops once fewer than 12 bytes, the size of
// an empty chunk, remain.
std::vector<TChunk> ChunksOf(const std::vector<std::uint8_t> &file) {
    std::vector<TChunk> chunks;
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::size_t length = std::size_t{file[pos]} << 24 | std::size_t{file[pos + 1]} << 16 |
                                   std::size_t{file[pos + 2]} << 8 | file[pos + 3];
        TChunk chunk{std::string(file.begin() + pos + 4, file.begin() + pos + 8), {}};
        chunk.FData.assign(file.begin() + pos + 8, file.begin() + pos + 8 + length);
        chunks.push_back(std::move(chunk));
        pos += 12 + length;
    }
    return chunks;
}

// Corrupt suite files are told apart by name alone: their name starts with 'x'.
bool IsCorrupt(const std::filesystem::path &file) {
    return file.filename().string()[0] == 'x';
}

// Only files whose name does not start with 'x' are checked. The final count guards against a
// missing or misplaced corpus: an empty directory would skip the loop and otherwise pass.
TEST(PngCodec, EveryGoodSuiteFileDecodesToItsReferencePixels) {
    int checked = 0;
    for (const auto &file : FilesIn(PngDir, ".png")) {
        if (IsCorrupt(file))
            continue;
        SCOPED_TRACE(file.filename().string());
        TPixelBuffer image;
        TPngInfo info;
        ASSERT_NO_THROW(image = PngDecode(ReadBytes(file), &info));
        // 16-bit references hold the file's own samples; the decoder scales them with rounding
        std::vector<int> expected = ReadJsonInts(JsonDir / (file.stem().string() + ".json"));
        // Rounds to the nearest 8-bit value: 32768 gives (32768 * 255 + 32767) / 65535 = 128, and
        // 65535 gives 255.
        if (info.FBitDepth == 16)
            for (int &v : expected)
                v = (v * 255 + 32767) / 65535;
        // A reference holds four values per pixel, R, G, B, A, in pixel order, so its length must
        // be four times the pixel count before channels are compared.
        ASSERT_EQ(expected.size(), image.Pixels.size() * 4);
        // Every mismatch is counted, but only the first three of a file are reported, so one bad
        // file cannot flood the output.
        int mismatches = 0;
        for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
            const std::uint32_t p = image.Pixels[i];
            const int got[4] = {Red(p), Green(p), Blue(p), Alpha(p)};
            for (int c = 0; c < 4; ++c)
                if (got[c] != expected[i * 4 + c] && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << got[c] << " instead of "
                                  << expected[i * 4 + c];
        }
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

TEST(PngCodec, EveryCorruptSuiteFileIsRejected) {
    int checked = 0;
    for (const auto &file : FilesIn(PngDir, ".png")) {
        if (!IsCorrupt(file))
            continue;
        SCOPED_TRACE(file.filename().string());
        EXPECT_THROW(PngDecode(ReadBytes(file)), EGfxError);
        ++checked;
    }
    // The exact count catches corrupt files that have been added to or lost from the suite.
    EXPECT_EQ(checked, 14);
}

TEST(PngCodec, ReportsHeaderAndTransparency) {
    struct TCase {
        const char *FName;
        int FBitDepth, FColorType;
        bool FInterlaced, FHasAlpha, FHasTransparentColor;
        std::uint32_t FTransparentColor;
    };
    // By these expectations, palette files with tRNS report alpha but no transparent colour, the
    // 8-bit RGB file tbrn2c08 reports both, and the 16-bit gray file tbwn0g16 reports alpha only.
    const TCase cases[] = {
        {"basn0g01", 1, 0, false, false, false, 0},      {"basi3p04", 4, 3, true, false, false, 0},
        {"basn6a16", 16, 6, false, true, false, 0},      {"tbbn3p08", 8, 3, false, true, false, 0},
        {"tbrn2c08", 8, 2, false, true, true, 0xFFFFFF}, {"tbwn0g16", 16, 0, false, true, false, 0},
        {"tm3n3p02", 2, 3, false, true, false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FName);
        TPngInfo info;
        PngDecode(ReadBytes(PngDir / (std::string(c.FName) + ".png")), &info);
        EXPECT_EQ(info.FBitDepth, c.FBitDepth);
        EXPECT_EQ(info.FColorType, c.FColorType);
        EXPECT_EQ(info.FInterlaced, c.FInterlaced);
        EXPECT_EQ(info.FHasAlpha, c.FHasAlpha);
        EXPECT_EQ(info.FHasTransparentColor, c.FHasTransparentColor);
        EXPECT_EQ(info.FTransparentColor, c.FTransparentColor);
    }
}

// A 16-bit gray (1 sample per pixel) or RGB (3) file of one row, with a tRNS colour, written by libpng.
std::vector<std::uint8_t> SixteenBitRow(int colorType, const std::vector<std::uint16_t> &samples,
                                        const png_color_16 &transparent) {
    // Width is the sample count over the channels: nine RGB samples give a width of 3.
    const int channels = colorType == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The capture-less lambda converts to the plain function pointer libpng takes, so it reaches
    // the output vector through png_get_io_ptr rather than a capture.
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, std::size_t size) {
            auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(samples.size() / channels), 1, 16, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // With no alpha array and a count of zero, only the transparent colour is set; libpng takes
    // its gray or its RGB fields, according to the colour type.
    png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    std::vector<std::uint8_t> row;
    // Each 16-bit sample goes high byte first, as PNG stores it: 0xFFC0 becomes 0xFF, 0xC0.
    for (std::uint16_t v : samples)
        row.insert(row.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// A 16-bit tRNS colour makes exactly its own pixels transparent; pixels that differ from it only in the
// low 8 bits stay opaque, also when the picture is fitted onto a black field.
TEST(PngCodec, SixteenBitTransparentColourIsMatchedExactly) {
    png_color_16 white{};
    // All four fields are set, so one struct serves both the gray and the RGB file.
    white.red = white.green = white.blue = white.gray = 0xFFFF;
    const std::pair<const char *, std::vector<std::uint8_t>> files[] = {
        {"RGB",
         SixteenBitRow(PNG_COLOR_TYPE_RGB, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFC0, 0xFFC0, 0xFFC0, 0, 0, 0}, white)},
        {"gray", SixteenBitRow(PNG_COLOR_TYPE_GRAY, {0xFFFF, 0xFFC0, 0}, white)},
    };
    for (const auto &[what, file] : files) {
        SCOPED_TRACE(what);
        TPngInfo info;
        const TPixelBuffer image = PngDecode(file, &info);
        // The middle pixel's 0xFFC0 samples round to 255, the same 8-bit value as white, yet it
        // must stay opaque: only the first pixel, equal to the tRNS colour in all 16 bits, gets
        // alpha 0.
        EXPECT_EQ(image.Pixels, (std::vector<std::uint32_t>{0x00FFFFFFu, 0xFFFFFFFFu, 0xFF000000u}));
        EXPECT_TRUE(info.FHasAlpha);
        // For a 16-bit file the transparent colour is expected to appear only as alpha in the
        // pixels, never as a reported colour.
        EXPECT_FALSE(info.FHasTransparentColor);

        TGfxImage picture;
        std::istringstream stream(std::string(file.begin(), file.end()));
        picture.LoadFromPngStream(&stream);
        // Fitting 3 x 1 into 6 x 2 doubles each pixel; the transparent white lands on the black
        // field, so each row reads black, black, white, white, black, black.
        picture.ResizeProportional(6, 2, 0x000000);
        const std::vector<std::uint32_t> row = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu,
                                                0xFFFFFFFFu, 0xFF000000u, 0xFF000000u};
        std::vector<std::uint32_t> expected = row;
        expected.insert(expected.end(), row.begin(), row.end());
        EXPECT_EQ(picture.Buffer().Pixels, expected);
    }
}

TEST(PngCodec, RejectsTruncatedFilesAndHeadersLargerThanTheData) {
    const std::vector<std::uint8_t> good = ReadBytes(PngDir / "basn2c08.png");
    // 0 is empty, 7 an incomplete signature, 8 the signature alone and 33 the signature plus IHDR
    // (8 + 12 + 13) with no image data.
    for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{33}, good.size() / 2,
                             good.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(PngDecode(std::span(good.data(), size)), EGfxError);
    }
    // the same header claiming 16384 x 16384 pixels, with a correct CRC: far more than the data can hold
    std::vector<std::uint8_t> huge = good;
    // Offsets 16 and 20 hold IHDR's width and height, after the 8-byte signature, 4-byte length
    // and 4-byte type; bytes 0, 0, 0x40, 0 read big-endian as 16384.
    for (int i : {16, 20}) {
        huge[i] = 0, huge[i + 1] = 0, huge[i + 2] = 0x40, huge[i + 3] = 0;
    }
    // The CRC covers the type and data, 4 + 13 = 17 bytes from offset 12, and is stored big-endian
    // right after them at offset 29.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    EXPECT_THROW(PngDecode(huge), EGfxError);
}

// Keeps the decoded pixels, the header info and the raw chunk list of one encoded file, so a test
// can check pixels and layout together.
struct TReadBack {
    TPixelBuffer FImage;
    TPngInfo FInfo;
    std::vector<TChunk> FChunks;
};

TReadBack Encode(const TPixelBuffer &image, const TPngWriteOptions &options) {
    const std::vector<std::uint8_t> file = PngEncode(image, options);
    TReadBack back;
    back.FImage = PngDecode(file, &back.FInfo);
    back.FChunks = ChunksOf(file);
    return back;
}

TEST(PngCodec, RoundTripKeepsPixelsForEveryLayoutOption) {
    const TPixelBuffer source = TestPicture(37, 23);
    for (bool alpha : {false, true})
        for (bool interlaced : {false, true})
            for (int level : {0, 7, 9}) {
                SCOPED_TRACE(testing::Message()
                             << "alpha " << alpha << " Adam7 " << interlaced << " level " << level);
                TPngWriteOptions options;
                options.FWriteAlpha = alpha;
                options.FInterlaced = interlaced;
                options.FCompressionLevel = level;
                const TReadBack back = Encode(source, options);
                EXPECT_EQ(back.FInfo.FColorType, alpha ? 6 : 2);
                EXPECT_EQ(back.FInfo.FInterlaced, interlaced);
                ASSERT_EQ(back.FImage.Width, source.Width);
                ASSERT_EQ(back.FImage.Height, source.Height);
                for (std::size_t i = 0; i < source.Pixels.size(); ++i) {
                    // Colour type 2 writes no alpha, so decoded pixels come back opaque; with type
                    // 6 each source pixel, alpha included, must return unchanged.
                    const std::uint32_t expected = alpha ? source.Pixels[i] : source.Pixels[i] | 0xFF000000u;
                    ASSERT_EQ(back.FImage.Pixels[i], expected) << "pixel " << i;
                }
            }
}

TEST(PngCodec, DataChunksAreCutAtTheLargestSize) {
    const TPixelBuffer source = TestPicture(300, 200);
    for (std::size_t largest : {std::size_t{100}, std::size_t{4096}, std::size_t{65535}}) {
        SCOPED_TRACE(largest);
        TPngWriteOptions options;
        options.FMaxIdatSize = largest;
        // With RGB as the default layout, 200 rows of 1 + 300 * 3 bytes are 180,200 bytes before
        // zlib framing, more than even the 65535-byte limit.
        options.FCompressionLevel = 0; // stored blocks: more data than the largest chunk
        const TReadBack back = Encode(source, options);
        std::size_t idats = 0, full = 0;
        for (const TChunk &chunk : back.FChunks)
            if (chunk.FType == "IDAT") {
                ++idats;
                EXPECT_LE(chunk.FData.size(), largest);
                full += chunk.FData.size() == largest;
            }
        // Every IDAT but the last must be filled to exactly the limit; full being above zero shows
        // the data was in fact split.
        EXPECT_GE(full, idats - 1);
        EXPECT_GT(full, 0u);
        EXPECT_EQ(back.FImage.Pixels.size(), source.Pixels.size());
    }
}

TEST(PngCodec, EveryRowUsesTheSubFilter) {
    const TPixelBuffer source = TestPicture(64, 40);
    const TReadBack back = Encode(source, {});
    std::vector<std::uint8_t> compressed;
    for (const TChunk &chunk : back.FChunks)
        if (chunk.FType == "IDAT")
            compressed.insert(compressed.end(), chunk.FData.begin(), chunk.FData.end());
    // Each row is one filter-type byte and then 3 bytes per pixel, since default options write RGB
    // without Adam7; 40 rows of 193 bytes are 7720 bytes, which uncompress must fill exactly.
    const std::size_t stride = 1 + 64 * 3;
    std::vector<std::uint8_t> raw(stride * 40);
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (std::size_t y = 0; y < 40; ++y)
        EXPECT_EQ(raw[y * stride], PNG_FILTER_VALUE_SUB) << "row " << y;
}

// Reads the ancillary chunks back with libpng.
struct TPngMeta {
    // FTexts and FCompression run in parallel: entry i of each belongs to the same text chunk.
    std::vector<std::pair<std::string, std::string>> FTexts;
    std::vector<int> FCompression;
    bool FHasTime = false;
    png_time FTime{};
};

TPngMeta ReadMeta(const std::vector<std::uint8_t> &file) {
    TPngMeta meta;
    struct TSource {
        const std::vector<std::uint8_t> *FFile;
        std::size_t FPos;
    } source{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Copies the next n bytes from the vector at FPos and advances FPos.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, std::size_t n) {
        auto *s = static_cast<TSource *>(png_get_io_ptr(p));
        std::memcpy(out, s->FFile->data() + s->FPos, n);
        s->FPos += n;
    });
    // setjmp returns zero on the first pass; if libpng reports an error it jumps back here with a
    // non-zero value, the reads are skipped, and meta holds whatever was gathered before.
    if (!setjmp(png_jmpbuf(png))) {
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        for (int i = 0; i < count; ++i) {
            // The value is taken by text_length rather than by its terminator.
            meta.FTexts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
            meta.FCompression.push_back(texts[i].compression);
        }
        png_timep time = nullptr;
        if (png_get_tIME(png, info, &time)) {
            meta.FHasTime = true;
            meta.FTime = *time;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return meta;
}

TEST(PngCodec, WritesTransparentColourTextsAndTime) {
    TPixelBuffer source = TestPicture(20, 10);
    // This pixel is given the transparent colour with full alpha, so after decoding it alone must
    // read back with alpha 0, while its neighbour stays opaque.
    source.Row(3)[4] = 0xFF102030;
    TPngWriteOptions options;
    options.FTransparentColor = 0x102030;
    options.FInterlaced = true;
    options.FMaxIdatSize = 100;
    options.FCompressedTexts = {{"Made using", "libpng 1.6"}, {"Website", "http://www.libpng.org/"}};
    options.FTime = TPngTime{2006, 5, 5, 21, 24, 21};
    const std::vector<std::uint8_t> file = PngEncode(source, options);

    TPngInfo info;
    const TPixelBuffer image = PngDecode(file, &info);
    EXPECT_TRUE(info.FHasTransparentColor);
    EXPECT_EQ(info.FTransparentColor, 0x102030u);
    EXPECT_EQ(image.Row(3)[4], 0x00102030u);
    EXPECT_EQ(image.Row(3)[5], source.Row(3)[5] | 0xFF000000u);

    const TPngMeta meta = ReadMeta(file);
    ASSERT_EQ(meta.FTexts.size(), 2u);
    EXPECT_EQ(meta.FTexts[0], std::make_pair(std::string("Made using"), std::string("libpng 1.6")));
    EXPECT_EQ(meta.FTexts[1], std::make_pair(std::string("Website"), std::string("http://www.libpng.org/")));
    // Both texts go out compressed; counting the chunks confirms that the file holds exactly two
    // zTXt chunks.
    EXPECT_EQ(meta.FCompression, (std::vector<int>{PNG_TEXT_COMPRESSION_zTXt, PNG_TEXT_COMPRESSION_zTXt}));
    ASSERT_TRUE(meta.FHasTime);
    EXPECT_EQ(meta.FTime.year, 2006);
    EXPECT_EQ(meta.FTime.month, 5);
    EXPECT_EQ(meta.FTime.day, 5);
    EXPECT_EQ(meta.FTime.hour, 21);
    EXPECT_EQ(meta.FTime.minute, 24);
    EXPECT_EQ(meta.FTime.second, 21);
    int zTxt = 0;
    for (const TChunk &chunk : ChunksOf(file))
        zTxt += chunk.FType == "zTXt";
    EXPECT_EQ(zTxt, 2);
}

TEST(PngCodec, RejectsInvalidPicturesAndOptions) {
    const TPixelBuffer good = TestPicture(4, 4);
    const TPixelBuffer empty;
    // Claims 4 x 4 = 16 pixels but holds only 3.
    const TPixelBuffer lying{4, 4, std::vector<std::uint32_t>(3)};
    EXPECT_THROW(PngEncode(empty, {}), EGfxError);
    EXPECT_THROW(PngEncode(lying, {}), EGfxError);

    // Each option set changes one field from the default: compression level 10, an IDAT limit of
    // 5, alpha together with a transparent colour, an empty keyword, an 80-character keyword, and
    // month 13. A throw can then come only from that one change.
    std::vector<TPngWriteOptions> bad(6);
    bad[0].FCompressionLevel = 10;
    bad[1].FMaxIdatSize = 5;
    bad[2].FWriteAlpha = true, bad[2].FTransparentColor = 0;
    bad[3].FCompressedTexts = {{"", "value"}};
    bad[4].FCompressedTexts = {{std::string(80, 'k'), "value"}};
    bad[5].FTime = TPngTime{2006, 13, 5, 21, 24, 21};
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_THROW(PngEncode(good, bad[i]), EGfxError) << "case " << i;
}

TEST(PngCodec, WrittenFileIsAcceptedByImageMagick) {
    // identify is looked up on the PATH through the shell; without it the test is skipped, not
    // failed.
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick identify not installed";
    const auto path = TempPath("qx_png_codec_test.png");
    TPngWriteOptions options;
    options.FInterlaced = true;
    options.FMaxIdatSize = 100;
    options.FTime = TPngTime{2006, 5, 5, 21, 24, 21};
    const std::vector<std::uint8_t> file = PngEncode(TestPicture(33, 17), options);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    // -regard-warnings makes identify fail on warnings as well, and grep -q succeeds only if the
    // line names PNG at exactly 33x17.
    const std::string command =
        "identify -regard-warnings '" + path.string() + "' 2>&1 | grep -q ' PNG 33x17 '";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(path);
}

} // namespace
