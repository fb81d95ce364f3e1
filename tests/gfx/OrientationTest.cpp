// A picture stored turned or mirrored, with its EXIF orientation in a JPEG's APP1 segment or a PNG's
// eXIf chunk, loads as viewers show it; a broken EXIF block loads the picture as stored.
#include "gfx/Orientation.h"
#include "CodecTestUtil.h"
#include "gfx/GfxImage.h"
#include "gfx/Jpeg.h"
#include "gfx/Png.h"

#include "gfx/GfxError.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr int Cell = 16;

// Cells of 16 x 16 pixels, each of its own colour, so that a turn or a mirror shows.
TPixelBuffer Upright(int width, int height) {
    TPixelBuffer picture;
    picture.Width = width;
    picture.Height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t cx = static_cast<std::uint32_t>(x / Cell),
                                cy = static_cast<std::uint32_t>(y / Cell);
            picture.Pixels.push_back(0xFF000000u | (cx * 45) << 16 | (cy * 45) << 8 | (cx + cy) % 2 * 200);
        }
    return picture;
}

// Where stored pixel (sx, sy) of a stored w x h picture shows, by the words of the EXIF standard:
// which side of the shown picture the stored first row and first column take.
std::pair<int, int> ShownAt(int orientation, int sx, int sy, int w, int h) {
    switch (orientation) {
    case 2:
        return {w - 1 - sx, sy}; // row 0 at the top, column 0 at the right
    case 3:
        return {w - 1 - sx, h - 1 - sy}; // row 0 at the bottom, column 0 at the right
    case 4:
        return {sx, h - 1 - sy}; // row 0 at the bottom, column 0 at the left
    case 5:
        return {sy, sx}; // row 0 at the left, column 0 at the top
    case 6:
        return {h - 1 - sy, sx}; // row 0 at the right, column 0 at the top
    case 7:
        return {h - 1 - sy, w - 1 - sx}; // row 0 at the right, column 0 at the bottom
    case 8:
        return {sy, w - 1 - sx}; // row 0 at the left, column 0 at the bottom
    default:
        return {sx, sy};
    }
}

// The picture a camera stores for the upright one with this orientation.
TPixelBuffer Stored(const TPixelBuffer &upright, int orientation) {
    const bool swap = orientation >= 5;
    TPixelBuffer stored;
    stored.Width = swap ? upright.Height : upright.Width;
    stored.Height = swap ? upright.Width : upright.Height;
    stored.Pixels.resize(upright.Pixels.size());
    for (int sy = 0; sy < stored.Height; ++sy)
        for (int sx = 0; sx < stored.Width; ++sx) {
            const auto [x, y] = ShownAt(orientation, sx, sy, stored.Width, stored.Height);
            stored.Row(sy)[sx] = upright.Row(y)[x];
        }
    return stored;
}

void Put16(std::vector<std::uint8_t> &out, std::uint32_t v, bool big) {
    out.push_back(static_cast<std::uint8_t>(big ? v >> 8 : v));
    out.push_back(static_cast<std::uint8_t>(big ? v : v >> 8));
}

void Put32(std::vector<std::uint8_t> &out, std::uint32_t v, bool big) {
    Put16(out, big ? v >> 16 : v & 0xFFFF, big);
    Put16(out, big ? v & 0xFFFF : v >> 16, big);
}

// A TIFF block whose first IFD holds a Make entry and the orientation entry.
std::vector<std::uint8_t> Tiff(std::uint32_t orientation, bool big, std::uint32_t type = 3,
                               std::uint32_t count = 1) {
    std::vector<std::uint8_t> t =
        big ? std::vector<std::uint8_t>{'M', 'M', 0, 42} : std::vector<std::uint8_t>{'I', 'I', 42, 0};
    Put32(t, 8, big);
    Put16(t, 2, big);
    Put16(t, 0x010F, big); // Make, ASCII, 4 bytes in the entry
    Put16(t, 2, big);
    Put32(t, 4, big);
    t.insert(t.end(), {'Q', 'x', 0, 0});
    Put16(t, 0x0112, big);
    Put16(t, type, big);
    Put32(t, count, big);
    Put16(t, orientation, big);
    Put16(t, 0, big);
    Put32(t, 0, big); // no next IFD
    return t;
}

std::vector<std::uint8_t> WithApp1(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t> &tiff) {
    std::vector<std::uint8_t> segment{0xFF, 0xE1};
    Put16(segment, static_cast<std::uint32_t>(2 + 6 + tiff.size()), true);
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

std::uint32_t Crc32(const std::uint8_t *data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The chunk inserted right after IHDR.
std::vector<std::uint8_t> WithChunk(std::vector<std::uint8_t> png, const char *type,
                                    const std::vector<std::uint8_t> &data, std::uint32_t claimed = 0) {
    std::vector<std::uint8_t> chunk;
    Put32(chunk, claimed ? claimed : static_cast<std::uint32_t>(data.size()), true);
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    Put32(chunk, Crc32(chunk.data() + 4, chunk.size() - 4), true);
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

std::filesystem::path Write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::filesystem::path path = TempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// JPEG moves colours a little; every cell's centre must keep its colour.
void ExpectCellsNear(const TPixelBuffer &got, const TPixelBuffer &want) {
    ASSERT_EQ(got.Width, want.Width);
    ASSERT_EQ(got.Height, want.Height);
    for (int y = Cell / 2; y < want.Height; y += Cell)
        for (int x = Cell / 2; x < want.Width; x += Cell)
            for (int shift : {0, 8, 16}) {
                const int g = static_cast<int>(got.Row(y)[x] >> shift & 0xFF);
                const int w = static_cast<int>(want.Row(y)[x] >> shift & 0xFF);
                ASSERT_LE(std::abs(g - w), 12) << "at " << x << "," << y;
            }
}

struct TSize {
    int Width, Height;
};
const TSize Shapes[] = {{96, 48}, {48, 80}}; // landscape and portrait

TEST(Orientation, EveryOrientationOfAJpegLoadsUpright) {
    for (const TSize shape : Shapes)
        for (const bool big : {false, true})
            for (int o = 1; o <= 8; ++o) {
                SCOPED_TRACE(testing::Message() << shape.Width << " x " << shape.Height << " orientation "
                                                << o << (big ? " big-endian" : " little-endian"));
                const TPixelBuffer upright = Upright(shape.Width, shape.Height);
                const auto path = Write("orient" + std::to_string(o) + ".jpg",
                                        WithApp1(JpegEncode(Stored(upright, o), 95), Tiff(o, big)));
                TGfxImage image;
                image.LoadFromFile(path.string());
                ExpectCellsNear(image.Buffer(), upright);
                // fitted at twice the size: a turn swaps the sides before the fit
                for (const TFitOptions options : {GfxNearestFit, TFitOptions{}}) {
                    TGfxImage fitted;
                    const TGfxSize size = fitted.LoadFromFileFitted(path.string(), 2 * shape.Width,
                                                                    2 * shape.Height, 0, options);
                    EXPECT_EQ(size.Width, shape.Width);
                    EXPECT_EQ(size.Height, shape.Height);
                    TGfxImage expected = image;
                    expected.ResizeProportional(2 * shape.Width, 2 * shape.Height, 0, GfxNearestFit);
                    if (options == GfxNearestFit)
                        EXPECT_EQ(fitted.Buffer().Pixels, expected.Buffer().Pixels);
                    else
                        ExpectCellsNear(fitted.Buffer(), expected.Buffer());
                }
                std::filesystem::remove(path);
            }
}

TEST(Orientation, EveryOrientationOfAPngLoadsUprightExactly) {
    for (const TSize shape : Shapes)
        for (const bool big : {false, true})
            for (int o = 1; o <= 8; ++o) {
                SCOPED_TRACE(testing::Message() << shape.Width << " x " << shape.Height << " orientation "
                                                << o << (big ? " big-endian" : " little-endian"));
                const TPixelBuffer upright = Upright(shape.Width, shape.Height);
                const auto path = Write("orient" + std::to_string(o) + ".png",
                                        WithChunk(PngEncode(Stored(upright, o)), "eXIf", Tiff(o, big)));
                TGfxImage image;
                image.LoadFromFile(path.string());
                ASSERT_EQ(image.Width(), shape.Width);
                ASSERT_EQ(image.Height(), shape.Height);
                EXPECT_EQ(image.Buffer().Pixels, upright.Pixels);
                for (const TFitOptions options : {GfxNearestFit, TFitOptions{}}) {
                    TGfxImage fitted;
                    const TGfxSize size = fitted.LoadFromFileFitted(path.string(), 2 * shape.Width,
                                                                    2 * shape.Height, 0, options);
                    EXPECT_EQ(size.Width, shape.Width);
                    EXPECT_EQ(size.Height, shape.Height);
                    TGfxImage expected = image;
                    expected.ResizeProportional(2 * shape.Width, 2 * shape.Height, 0, GfxNearestFit);
                    // a whole-factor enlargement is pixel-exact in both filters
                    EXPECT_EQ(fitted.Buffer().Pixels, expected.Buffer().Pixels);
                }
                std::filesystem::remove(path);
            }
}

TEST(Orientation, BrokenExifBlocksLoadAsStored) {
    std::vector<std::uint8_t> cutIfd = Tiff(6, false);
    cutIfd.resize(20); // the entries cut off
    std::vector<std::uint8_t> farIfd = Tiff(6, true);
    farIfd[7] = 0xF0; // the IFD beyond the block
    std::vector<std::uint8_t> manyEntries = Tiff(6, false);
    manyEntries[8] = 0xFF, manyEntries[9] = 0xFF; // more entries than the block holds, none matches first
    manyEntries[22] = 0x13;                       // the orientation entry renamed
    std::vector<std::uint8_t> badOrder = Tiff(6, false);
    badOrder[0] = 'X';
    std::vector<std::uint8_t> badMagic = Tiff(6, true);
    badMagic[3] = 43;
    const std::vector<std::vector<std::uint8_t>> blocks = {{},
                                                           Tiff(0, false),
                                                           Tiff(9, true),
                                                           Tiff(0xFFFF, false),
                                                           Tiff(6, false, 4),
                                                           Tiff(6, true, 3, 2),
                                                           cutIfd,
                                                           farIfd,
                                                           manyEntries,
                                                           badOrder,
                                                           badMagic,
                                                           {'M', 'M', 0, 42, 0}};
    const TPixelBuffer stored = Stored(Upright(96, 48), 6);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(ExifOrientation(blocks[i]), 1);
        const auto png =
            Write("broken" + std::to_string(i) + ".png", WithChunk(PngEncode(stored), "eXIf", blocks[i]));
        TGfxImage image;
        image.LoadFromFile(png.string());
        EXPECT_EQ(image.Buffer().Pixels, stored.Pixels);
        const auto jpeg =
            Write("broken" + std::to_string(i) + ".jpg", WithApp1(JpegEncode(stored, 95), blocks[i]));
        TGfxImage fromJpeg;
        fromJpeg.LoadFromFile(jpeg.string());
        ExpectCellsNear(fromJpeg.Buffer(), stored);
        std::filesystem::remove(png);
        std::filesystem::remove(jpeg);
    }
    // segments that lie about their length end the search without reading beyond the file
    std::vector<std::uint8_t> jpeg = WithApp1(JpegEncode(stored, 95), Tiff(6, false));
    EXPECT_EQ(JpegExifOrientation(jpeg), 6);
    jpeg[4] = 0xFF;
    EXPECT_EQ(JpegExifOrientation(jpeg), 1);
    EXPECT_EQ(JpegExifOrientation(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 30)), 1);
}

// A small file whose zTXt chunk claims 2,062,680,128 bytes: libpng is not given them. The load, run in
// a child process so that its peak memory is its own, fails with a clear error within a few megabytes.
TEST(PngChunkLimit, AChunkClaimingGigabytesCostsNoGigabytes) {
    std::vector<std::uint8_t> text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    text.resize(400, 0x78);
    const auto path = Write("ztxt.png", WithChunk(PngEncode(Upright(48, 32)), "zTXt", text, 2062680128u));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        int code = 0;
        try {
            TGfxImage image;
            image.LoadFromFile(path.string());
            code = 2; // a truncated file cannot load
        } catch (const EGfxError &) {
        }
        getrusage(RUSAGE_SELF, &after);
        if (after.ru_maxrss - before.ru_maxrss > 64 * 1024) // kilobytes
            code = 3;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: it loaded, 3: it took more than 64 MB";
    std::filesystem::remove(path);
}

} // namespace
