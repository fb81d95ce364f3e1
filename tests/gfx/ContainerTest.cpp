/*
 * Tests for how TGfxImage reads and writes files and streams: choosing a format by file extension,
 * round trips through PNG, BMP, JPEG and the .img/.qxi format, the exact bytes of PNG output, and
 * how loads and constructors react to missing, broken or foreign files. Tests built on
 * ContainerFiles write into their own temporary folder, which is created before each test and
 * removed after it. Picture and Smooth build the input images. Chunks splits a PNG so tests can
 * check the IHDR, IDAT, zTXt and tIME contents directly.
 */
#include "../platform/TurkishLocale.h"
#include "CodecTestUtil.h"
#include "TestPictures.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ContainerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so parallel test processes and
        // the tests within one run never share files.
        FDir = fs::temp_directory_path() / ("qx_container_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(FDir);
    }
    // remove_all deletes the whole folder, including the directories and symlinks that some tests
    // create, so every test starts from an empty folder.
    void TearDown() override { fs::remove_all(FDir); }
    std::string Path(const std::string &name) const { return (FDir / name).string(); }
    fs::path FDir;
};

// Sets the top byte of every pixel, so the picture is fully opaque. PngUsesTheContainersSettings
// depends on this when it expects 3 bytes per pixel in the decoded PNG rows.
TGfxImage Picture(int width, int height) {
    TGfxBitmap bitmap;
    bitmap.Buffer = TestPicture(width, height);
    for (std::uint32_t &p : bitmap.Buffer.Pixels)
        p |= 0xFF000000u;
    TGfxImage image;
    image.Assign(std::move(bitmap));
    return image;
}

// Smooth gradients, what JPEG is made for.
TGfxImage Smooth(int width, int height) {
    TGfxImage image = testpic::Filled(width, height, 0xFF000000u);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            TGfxColor c;
            // Each channel stays within 0..255. For the 37x23 picture, red at x=36 is
            // 36*255/37=248, and blue at the far corner is 58*127/60+60=182.
            GfxColorSetARGB(c, 255, x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height) + 60);
            image.SetPixel(x, y, c);
        }
    return image;
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

const std::string PngSignature("\x89PNG\r\n\x1a\n", 8);

struct TChunk {
    std::string Type;
    std::string Data;
};

// Parsing starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte
// type, the data and a 4-byte CRC, hence 12 + length. For example, IHDR with length 13 at offset 8
// puts the next chunk at 33. CRCs are not checked, and a trailing piece shorter than 12 bytes is
// ignored.
std::vector<TChunk> Chunks(const std::string &png) {
    std::vector<TChunk> chunks;
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const auto *b = reinterpret_cast<const unsigned char *>(png.data() + pos);
        // The first byte is widened to size_t before the shift by 24, so a high bit there cannot
        // overflow int.
        const std::size_t length = (std::size_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        chunks.push_back({png.substr(pos + 4, 4), png.substr(pos + 8, length)});
        pos += 12 + length;
    }
    return chunks;
}

// Only the last extension counts, and it is compared without case. A dot inside a directory name
// does not count, while "/", "\\" and a "c:" prefix all separate the name.
TEST(GfxFileTypeOf, ByExtensionWithoutCase) {
    struct {
        const char *name;
        TGfxFileType type;
    } const cases[] = {
        {"a.png", gftPNG},    {"A.PnG", gftPNG},         {"x/y.bmp", gftBMP},    {"p.JpEg", gftJPG},
        {"p.jpg", gftJPG},    {"s.qxi", gftIMG},         {"s.IMG", gftIMG},      {"a.png.bak", gftNone},
        {"noext", gftNone},   {"dir.png/file", gftNone}, {"c:name.bmp", gftBMP}, {"", gftNone},
        {".png", gftPNG},     {"a.", gftNone},           {"a.gif", gftNone},     {"x.d/noext", gftNone},
        {"a\\b.png", gftPNG},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GfxFileTypeOf(c.name), c.type) << c.name;
}

// Under a Turkish locale the C library upper-cases "i" to a dotted capital; extensions still compare
// by ASCII rules, and a dotless i (0xFD in that locale's character set) is no "i".
TEST(GfxFileTypeOf, ByAsciiRulesUnderATurkishLocale) {
    const TTurkishLocale turkish;
    ASSERT_TRUE(turkish.Active()) << "localedef cannot build " << TTurkishLocale::Name();
    // If the locale upper-cased i to plain I, this test would not exercise the dotted-capital case
    // at all, so the test stops here.
    ASSERT_NE(std::toupper('i'), 'I') << "the locale upper-cases i to a dotted capital";
    for (const char *name : {"a.img", "a.qxi", "a.Img", "a.QXI"})
        EXPECT_EQ(GfxFileTypeOf(name), gftIMG) << name;
    EXPECT_EQ(GfxFileTypeOf("a.jpg"), gftJPG);
    EXPECT_EQ(GfxFileTypeOf("a.\xFDmg"), gftNone);
}

// ".gif" is of type gftNone. SaveToFile and LoadFromFile handle an unknown extension as PNG, so
// the loaded size still matches. The path constructor, however, leaves the image blank (width 0)
// for that type.
TEST_F(ContainerFiles, RoundTripsThroughEveryFormat) {
    const TGfxImage image = Smooth(37, 23);
    for (const char *name : {"p.png", "p.bmp", "p.img", "p.QXI", "p.jpg", "p.jpeg", "p.gif"}) {
        SCOPED_TRACE(name);
        image.SaveToFile(Path(name));
        TGfxImage loaded;
        loaded.LoadFromFile(Path(name));
        ASSERT_EQ(loaded.Width(), 37);
        ASSERT_EQ(loaded.Height(), 23);
        const TGfxImage viaConstructor(Path(name));
        const auto type = GfxFileTypeOf(name);
        EXPECT_EQ(viaConstructor.Width(), type == gftNone ? 0 : 37);
        for (std::int64_t i = 0; i < 37 * 23; ++i) {
            const std::uint32_t want = static_cast<std::uint32_t>(image.GetPixel(i, iType8888));
            const std::uint32_t got = static_cast<std::uint32_t>(loaded.GetPixel(i, iType8888));
            // The .img format is only compared after both sides are converted to 565. JPEG is
            // lossy, so each channel may differ by up to 24. Every other format must match
            // exactly.
            if (type == gftIMG) {
                ASSERT_EQ(loaded.GetPixel(i, iType565), image.GetPixel(i, iType565)) << i;
            } else if (type == gftJPG) {
                ASSERT_NEAR(Red(got), Red(want), 24) << i;
                ASSERT_NEAR(Green(got), Green(want), 24) << i;
                ASSERT_NEAR(Blue(got), Blue(want), 24) << i;
            } else {
                ASSERT_EQ(got, want) << i;
            }
        }
    }
}

// The mean absolute error is taken over all 128*96*3 channel values and must stay below 2. The
// file must start with the JPEG start-of-image marker.
TEST_F(ContainerFiles, JpegStaysWithinItsLossOnAverage) {
    const TGfxImage image = Smooth(128, 96);
    image.SaveToJPGFile(Path("q.jpg"));
    TGfxImage loaded;
    loaded.LoadFromJPGFile(Path("q.jpg"));
    double error = 0;
    for (std::int64_t i = 0; i < 128 * 96; ++i) {
        const auto a = static_cast<std::uint32_t>(image.GetPixel(i, iType888));
        const auto b = static_cast<std::uint32_t>(loaded.GetPixel(i, iType888));
        error += std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
    }
    EXPECT_LT(error / (128 * 96 * 3), 2.0);
    const std::string jpeg = ReadText(Path("q.jpg"));
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_NE(jpeg.find("\xFF\xC0"), std::string::npos); // baseline frame
    EXPECT_EQ(jpeg.find("\xFF\xC2"), std::string::npos); // no progressive frame
}

TEST_F(ContainerFiles, SaveChoosesTheFormatByExtension) {
    const TGfxImage image = testpic::From565(2, 1, {0x001F, 0x001F});
    image.SaveToFile(Path("a.img"));
    // The .img output is compared byte for byte against a fixed header and two pixel values.
    EXPECT_EQ(ReadText(Path("a.img")), testpic::Bytes({1, 0, 2, 0, 1, 0, 16, 0, 0x1F, 0, 0x1F, 0}));
    image.SaveToFile(Path("a.txt"));
    // Both an unknown extension and no extension at all produce PNG output.
    EXPECT_EQ(ReadText(Path("a.txt")).substr(0, 8), PngSignature);
    image.SaveToFile(Path("noext"));
    EXPECT_EQ(ReadText(Path("noext")).substr(0, 8), PngSignature);
    image.SaveToFile(Path("a.bmp"));
    EXPECT_EQ(ReadText(Path("a.bmp")).substr(0, 2), "BM");
    TGfxImage loaded;
    loaded.LoadFromFile(Path("a.txt")); // unknown extension: read as PNG
    EXPECT_EQ(loaded.Buffer().Pixels, image.Buffer().Pixels);
}

TEST_F(ContainerFiles, PngUsesTheContainersSettings) {
    const TGfxImage image = Picture(300, 200);
    TByteArray bytes;
    image.SavePNGByteArray(bytes);
    const std::string png(bytes.begin(), bytes.end());
    ASSERT_EQ(png.substr(0, 8), PngSignature);
    const auto chunks = Chunks(png);
    ASSERT_EQ(chunks.front().Type, "IHDR");
    // Byte 12 of the IHDR data is the interlace method; 0 means none.
    EXPECT_EQ(chunks.front().Data[12], 0); // not interlaced
    std::string idat;
    for (const auto &c : chunks)
        if (c.Type == "IDAT") {
            // The compressed data is split into IDAT chunks of at most 65535 bytes each. The test
            // joins them again before inflating.
            EXPECT_LE(c.Data.size(), 65535u);
            idat += c.Data;
        }
    // Every row uses the Sub filter.
    std::vector<unsigned char> raw(200 * (1 + 300 * 3));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef *>(idat.data()), idat.size()),
              Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(raw[static_cast<std::size_t>(y) * (1 + 300 * 3)], 1) << y;

    const auto stream = image.GetAsStream();
    // The read position of the returned stream is at the end of the PNG bytes, and the stream
    // holds exactly the same bytes that SavePNGByteArray produced.
    EXPECT_EQ(stream->tellg(), static_cast<std::streamoff>(bytes.size()));
    EXPECT_EQ(stream->str(), png);
}

TEST_F(ContainerFiles, CreateWithSizeWritesInterlacedWithTextAndTime) {
    // The size constructor gives a blank, transparent image whose transparent color is 0, and its
    // pixels read as 0.
    const TGfxImage image(40, 30);
    EXPECT_EQ(image.Width(), 40);
    EXPECT_TRUE(image.Transparent());
    EXPECT_EQ(image.TransparentColor(), 0u);
    EXPECT_EQ(image.GetPixel(0, iType888), 0);
    TByteArray bytes;
    image.SavePNGByteArray(bytes);
    const auto chunks = Chunks(std::string(bytes.begin(), bytes.end()));
    // An interlace byte of 1 selects Adam7.
    EXPECT_EQ(chunks.front().Data[12], 1); // Adam7
    int idats = 0;
    std::vector<std::string> keys;
    std::string time;
    for (const auto &c : chunks) {
        if (c.Type == "IDAT") {
            ++idats;
            EXPECT_LE(c.Data.size(), 100u);
        } else if (c.Type == "zTXt") {
            // A zTXt chunk's keyword runs up to the first NUL byte, so only that part is
            // collected.
            keys.push_back(c.Data.substr(0, c.Data.find('\0')));
        } else if (c.Type == "tIME") {
            time = c.Data;
        }
    }
    EXPECT_GE(idats, 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"Made using", "Website"}));
    EXPECT_EQ(time, testpic::Bytes({0x07, 0xD6, 5, 5, 21, 24, 21}));
    image.SaveToFile(Path("c.png"));
    TGfxImage loaded(Path("c.png"));
    EXPECT_EQ(loaded.Width(), 40);
    EXPECT_TRUE(loaded.Transparent());
}

// Missing files, directories and the format-specific Create* functions given a file of another
// format all yield width 0 rather than an error. A symlink is followed to the JPEG behind it.
TEST_F(ContainerFiles, ConstructorsStayBlankOnMissingOrForeignFiles) {
    EXPECT_EQ(TGfxImage(Path("missing.png")).Width(), 0);
    EXPECT_EQ(TGfxImage(Path("missing.img")).Width(), 0);
    Picture(4, 4).SaveToFile(Path("real.jpg"));
    EXPECT_EQ(TGfxImage::CreateFromBmpFile(Path("real.jpg")).Width(), 0);
    EXPECT_EQ(TGfxImage::CreateFromPngFile(Path("real.jpg")).Width(), 0);
    EXPECT_EQ(TGfxImage::CreateFromJPGFile(Path("real.jpg")).Width(), 4);
    fs::create_directories(Path("dir.png"));
    EXPECT_EQ(TGfxImage(Path("dir.png")).Width(), 0);
    fs::create_symlink(Path("real.jpg"), Path("link.jpg"));
    EXPECT_EQ(TGfxImage(Path("link.jpg")).Width(), 4);
}

// Every failing load throws EGfxError and leaves the earlier pixels untouched. This covers bad
// data, missing files and directories.
TEST_F(ContainerFiles, FailedLoadsKeepThePicture) {
    const TGfxImage original = Picture(5, 3);
    WriteText(Path("bad.png"), PngSignature + "garbage");
    WriteText(Path("bad.jpg"), "\xFF\xD8\xFF\xE0 not really");
    WriteText(Path("bad.bmp"), "BM\x10");
    WriteText(Path("bad.img"), testpic::Bytes({1, 0, 0, 0, 5, 0, 16, 0, 1, 0}));
    fs::create_directories(Path("dir.png"));
    fs::create_directories(Path("dir.img"));
    for (const char *name :
         {"bad.png", "bad.jpg", "bad.bmp", "bad.img", "missing.png", "missing.jpg", "dir.png", "dir.img"}) {
        TGfxImage image = original;
        EXPECT_THROW(image.LoadFromFile(Path(name)), EGfxError) << name;
        EXPECT_EQ(image.Buffer().Pixels, original.Buffer().Pixels) << name;
    }
    // The constructors of an existing but broken file pass the error on.
    EXPECT_THROW(TGfxImage{Path("bad.png")}, EGfxError);
}

TEST_F(ContainerFiles, StreamLoads) {
    const TGfxImage image = Picture(9, 7);
    image.SaveToFile(Path("s.bmp"));
    image.SaveToFile(Path("s.jpg"));
    TGfxImage target = Picture(2, 2);
    // Null streams are ignored and leave the 2x2 picture in place.
    target.LoadFromBmpStream(nullptr);
    target.LoadFromJPGStream(nullptr);
    EXPECT_EQ(target.Width(), 2);

    std::stringstream bmp("prefix" + ReadText(Path("s.bmp")));
    // Reading starts at the stream's current position, so seeking past the 6-byte "prefix" lets
    // the BMP that follows load.
    bmp.seekg(6);
    target.LoadFromBmpStream(&bmp);
    EXPECT_EQ(target.Buffer().Pixels, image.Buffer().Pixels);

    std::stringstream jpg(ReadText(Path("s.jpg")));
    target = Picture(2, 2);
    target.LoadFromJPGStream(&jpg);
    EXPECT_EQ(target.Width(), 9);

    std::stringstream broken("BM");
    // A truncated BMP stream throws, and the earlier 9-pixel-wide picture stays.
    EXPECT_THROW(target.LoadFromBmpStream(&broken), EGfxError);
    EXPECT_EQ(target.Width(), 9);
}

TEST(Container, PngFileToBitmapCopiesThePicture) {
    TGfxImage image = Picture(3, 2);
    image.SetTransparentColor(0x010203);
    const auto bitmap = image.PNGFileToBitmap();
    EXPECT_EQ(bitmap->Buffer.Pixels, image.Buffer().Pixels);
    EXPECT_TRUE(bitmap->Transparent);
    EXPECT_EQ(bitmap->TransparentColor, 0x010203u);
}

TEST(Container, LayersTakeTheForegroundWhereItIsOpaque) {
    TGfxImage bg = testpic::Filled(4, 2, 0xFF102030u);
    const std::vector<std::uint32_t> before = bg.Buffer().Pixels;
    // A null layer changes nothing.
    bg.AddAsTransparentLayer(nullptr);
    EXPECT_EQ(bg.Buffer().Pixels, before);

    TGfxImage fg = testpic::Filled(3, 1, 0xFFA0B0C0u);
    TGfxColor key;
    GfxColorSetARGB(key, 255, 0, 0, 0);
    fg.SetPixel(1, 0, key);
    fg.SetTransparentColor(0x000000);
    // The foreground is placed at the top-left. Its pixel that equals the transparent color, and
    // every area it does not cover, keep the background. Adding the layer also marks the
    // background as having alpha.
    bg.AddAsTransparentLayer(&fg);
    EXPECT_TRUE(bg.HasAlpha());
    // Opaque foreground pixels win, its transparent color and the parts it does not cover keep bg.
    EXPECT_EQ(bg.Buffer().Pixels,
              (std::vector<std::uint32_t>{0xFFA0B0C0u, 0xFF102030u, 0xFFA0B0C0u, 0xFF102030u, 0xFF102030u,
                                          0xFF102030u, 0xFF102030u, 0xFF102030u}));

    TGfxBitmap half;
    half.Buffer = {1, 1, {0x80FFFFFFu}};
    half.HasAlpha = true;
    TGfxImage halfFg;
    halfFg.Assign(std::move(half));
    TGfxImage black = testpic::Filled(1, 1, 0xFF000000u);
    black.AddAsTransparentLayer(&halfFg);
    // White at alpha 0x80 over opaque black gives 0x80 in each color channel, with an opaque
    // result.
    EXPECT_EQ(black.Buffer().Pixels[0], 0xFF808080u);
}

TEST_F(ContainerFiles, AdditionsLoadBothFiles) {
    testpic::Filled(4, 3, 0xFF112233u).SaveToFile(Path("bg.bmp"));
    TGfxImage fg = testpic::Filled(2, 2, 0xFFFFFFFFu);
    fg.SaveToFile(Path("fg.png"));

    // Addition loads the background and lays the foreground over it at the origin, so the
    // foreground covers columns 0-1 of rows 0-1. Row 2 therefore keeps the background.
    const TGfxImage sum = TGfxImage::Addition(Path("bg.bmp"), Path("fg.png"));
    EXPECT_EQ(sum.Width(), 4);
    EXPECT_EQ(sum.Buffer().Row(1)[1], 0xFFFFFFFFu);
    EXPECT_EQ(sum.Buffer().Row(2)[1], 0xFF112233u);

    // With offset (2,1), the foreground covers columns 2-3 of rows 1-2. Row(0)[2] lies above it
    // and Row(1)[1] lies to its left.
    const TGfxImage shifted = TGfxImage::CreateAsAddition(Path("bg.bmp"), Path("fg.png"), 2, 1);
    EXPECT_EQ(shifted.Buffer().Row(0)[2], 0xFF112233u);
    EXPECT_EQ(shifted.Buffer().Row(1)[2], 0xFFFFFFFFu);
    EXPECT_EQ(shifted.Buffer().Row(2)[3], 0xFFFFFFFFu);
    EXPECT_EQ(shifted.Buffer().Row(1)[1], 0xFF112233u);

    // A missing background file gives a blank result instead of an error.
    EXPECT_EQ(TGfxImage::Addition(Path("none.bmp"), Path("fg.png")).Width(), 0);
}

// Other programs open what we write.
TEST_F(ContainerFiles, ImageMagickIdentifiesOurFiles) {
    // The test is skipped when the identify tool is not on the PATH.
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    const TGfxImage image = Picture(33, 17);
    // "PNG " and "JPEG " include the trailing space, so they must match the whole format name.
    // "BMP" has no space and so also accepts BMP3.
    for (const auto &[name, format] : {std::pair{"w.png", "PNG "}, {"w.bmp", "BMP"}, {"w.jpg", "JPEG "}}) {
        image.SaveToFile(Path(name));
        const std::string command = "identify -format '%m %w %h' '" + Path(name) + "' 2>&1";
        FILE *pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        // At most 255 bytes are read, leaving room for the NUL terminator. A nonzero pclose status
        // means identify rejected the file.
        const std::size_t n = std::fread(line, 1, sizeof line - 1, pipe);
        EXPECT_EQ(::pclose(pipe), 0) << line;
        const std::string answer(line, n);
        EXPECT_EQ(answer.rfind(format, 0), 0u) << answer; // BMP files may show as BMP3
        EXPECT_TRUE(answer.ends_with(" 33 17")) << answer;
    }
}

} // namespace
