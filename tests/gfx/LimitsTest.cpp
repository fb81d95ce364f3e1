// The one size limit of a picture (pixel count and load memory, any shape), applied alike by every decoder
// and by nothing else; files that are no regular files; the input cap on streams.
#include "CodecTestUtil.h"
#include "TestPictures.h"

#include "gfx/Bmp.h"
#include "gfx/FileIo.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "gfx/GfxLimits.h"
#include "gfx/Jpeg.h"
#include "gfx/Png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr const char *TooManyPixels = "pixels a picture may have";

std::string ErrorOf(const std::function<void()> &load) {
    try {
        load();
    } catch (const EGfxError &e) {
        return e.what();
    }
    return "no error";
}

TEST(GfxLimits, PixelCountAndMemoryNotSides) {
    constexpr std::uint64_t MiB = 1 << 20;
    struct {
        std::uint64_t width, height, work;
        bool fits;
    } const cases[] = {
        {16384, 16384, 0, true},
        {65535, 4096, 0, true}, // a pad file as wide as its header allows
        {65535, 4097, 0, false},
        {16385, 16384, 0, false},
        {1, 1u << 28, 0, true},
        {1u << 28, 1, 0, true},
        {1, (1u << 28) + 1, 0, false},
        {1ull << 32, 1, 0, false}, // a product that would wrap in 32 bits
        {0, 0, 0, true},
        {16384, 16384, 256 * MiB, true}, // the whole budget: 1 GiB of pixels and 256 MiB of work
        {16384, 16384, 256 * MiB + 1, false},
        {1, 1, 1280 * MiB, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " + " << c.work);
        if (c.fits)
            EXPECT_NO_THROW(GfxCheckPictureSize("test", c.width, c.height, c.work));
        else
            EXPECT_THAT(ErrorOf([&] { GfxCheckPictureSize("test", c.width, c.height, c.work); }),
                        testing::StartsWith("test: a picture of "));
    }
}

// Headers that claim more pixels than a picture may have, one per format, with data for a few pixels.
std::vector<std::uint8_t> PngHeader(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                      0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<std::uint8_t>(v >> shift));
    file.insert(file.end(), {8, 0, 0, 0, 0});
    const auto addCrc = [&](std::size_t from) {
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, file.data() + from, static_cast<uInt>(file.size() - from)));
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<std::uint8_t>(crc >> shift));
    };
    addCrc(12);
    // a data chunk of one row, where the header ends
    std::vector<std::uint8_t> row(2, 0);
    std::vector<std::uint8_t> packed(64);
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, row.data(), row.size());
    const std::size_t start = file.size() + 4;
    file.insert(file.end(), {0, 0, 0, static_cast<std::uint8_t>(packedSize), 'I', 'D', 'A', 'T'});
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
    addCrc(start);
    return file;
}

std::vector<std::uint8_t> BmpHeader(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> file(54 + 64);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1, file[28] = 24;
    return file;
}

std::vector<std::uint8_t> JpegHeader(int width, int height) {
    std::vector<std::uint8_t> file = JpegEncode(TestPicture(16, 16));
    for (std::size_t pos = 2; pos + 9 < file.size();
         pos += 2 + (std::size_t{file[pos + 2]} << 8 | file[pos + 3]))
        if (file[pos + 1] == 0xC0) {
            file[pos + 5] = static_cast<std::uint8_t>(height >> 8),
                       file[pos + 6] = static_cast<std::uint8_t>(height);
            file[pos + 7] = static_cast<std::uint8_t>(width >> 8),
                       file[pos + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    return file;
}

std::string PadHeader(int width, int height) {
    return testpic::Bytes({1, 0, width & 0xFF, width >> 8, height & 0xFF, height >> 8, 16, 0, 0x1F, 0});
}

TEST(GfxLimits, EveryDecoderRefusesTheSameSizesWithTheSameWords) {
    const std::pair<const char *, std::function<void()>> decoders[] = {
        {"PNG 65535 x 4097", [] { PngDecode(PngHeader(65535, 4097)); }},
        {"PNG 2^31-1 x 1", [] { PngDecode(PngHeader(0x7FFFFFFF, 1)); }},
        {"BMP 65535 x 4097", [] { BmpDecode(BmpHeader(65535, 4097)); }},
        {"BMP 2^31-1 x 1", [] { BmpDecode(BmpHeader(0x7FFFFFFF, 1)); }},
        {"JPEG 65500 x 4200", [] { JpegDecode(JpegHeader(65500, 4200)); }},
        {"pad 65535 x 4097",
         [] {
             std::istringstream stream(PadHeader(65535, 4097));
             TGfxImage::RLEStreamDecompress(stream);
         }},
    };
    for (const auto &[what, decode] : decoders)
        EXPECT_THAT(ErrorOf(decode), HasSubstr(TooManyPixels)) << what;
}

// A wide pad picture: red, with a blue last column in its second row.
TGfxImage WidePicture(int width) {
    TGfxImage image = testpic::Filled(width, 2, 0xFFFF0000u);
    TGfxColor blue;
    GfxColorSetARGB(blue, 255, 0, 0, 255);
    image.SetPixel(width - 1, 1, blue);
    return image;
}

class WideFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(FDir); }
    void TearDown() override { fs::remove_all(FDir); }
    std::string Path(const std::string &name) const { return (FDir / name).string(); }
    fs::path FDir = TempPath("qx_limits_wide");
};

TEST_F(WideFiles, PanoramasLoadFitAndSaveInEveryFormat) {
    const TGfxImage wide = WidePicture(65535);
    wide.SaveToFile(Path("wide.img"));
    TGfxImage fromPad;
    fromPad.LoadFromFile(Path("wide.img"));
    ASSERT_EQ(fromPad.Width(), 65535);
    for (const char *name : {"wide.png", "wide.bmp"}) {
        SCOPED_TRACE(name);
        fromPad.SaveToFile(Path(name));
        TGfxImage back;
        back.LoadFromFile(Path(name));
        EXPECT_EQ(back.Buffer().Pixels, fromPad.Buffer().Pixels);
    }
    // JPEG's own limit is 65500 per side
    EXPECT_THAT(ErrorOf([&] { fromPad.SaveToFile(Path("wide.jpg")); }), HasSubstr("65500"));
    TGfxImage jpeg = WidePicture(65500);
    jpeg.SaveToFile(Path("wide.jpg"));
    jpeg.LoadFromFile(Path("wide.jpg"));
    EXPECT_EQ(jpeg.Width(), 65500);
    // and the panorama fits into a slot
    fromPad.ResizeProportional(640, 480, 0);
    EXPECT_EQ(fromPad.Width(), 640);
}

TEST_F(WideFiles, PadFormatRefusesSidesItCannotHold) {
    // the header holds 16 bits per side; 65536 would be written as 0
    const TGfxImage image = WidePicture(65536);
    EXPECT_THAT(ErrorOf([&] { image.SaveToFile(Path("too-wide.img")); }), HasSubstr("65535"));
    EXPECT_FALSE(fs::exists(Path("too-wide.img")));
}

// Named pipes and devices are refused without being read: a pipe would block until a writer comes, then
// deliver without end. The watchdog writes a few bytes into a pipe that is still being waited on after
// a while, so that a reader that opened it blocking comes back (and the test fails instead of hanging).
class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(FDir); }
    void TearDown() override { fs::remove_all(FDir); }
    fs::path FDir = TempPath("qx_limits_special");
};

TEST_F(SpecialFiles, PipesAndDevicesAreNoPictures) {
    const std::string pipe = (FDir / "pipe.png").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", FDir / "zero.bmp");
    fs::create_symlink("/dev/null", FDir / "null.jpg");

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(5), [&] { return finished; }))
            return;
        for (int i = 0; i < 500; ++i) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, "garbage", 7);
                ::close(fd);
                return;
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    });
    for (const char *name : {"pipe.png", "zero.bmp", "null.jpg"}) {
        TGfxImage image(3, 2);
        EXPECT_THAT(ErrorOf([&] { image.LoadFromFile((FDir / name).string()); }),
                    HasSubstr("not a regular file"))
            << name;
        EXPECT_EQ(image.Width(), 3) << name;
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    // the constructors that test for the file first stay blank
    EXPECT_EQ(TGfxImage((FDir / "pipe.png").string()).Width(), 0);
}

// A stream that never ends and cannot seek, like a pipe.
class TEndless : public std::streambuf {
protected:
    int_type underflow() override {
        setg(FBlock, FBlock, FBlock + sizeof FBlock);
        return 0;
    }

private:
    char FBlock[4096] = {};
};

TEST(StreamLimit, HoldsForStreamsWithAndWithoutAnEnd) {
    TEndless endless;
    std::istream pipe(&endless);
    EXPECT_THAT(ErrorOf([&] { GfxReadStreamBytes(pipe, 10000); }), HasSubstr("larger than 10000 bytes"));
    std::istringstream file(std::string(10001, 'x'));
    EXPECT_THAT(ErrorOf([&] { GfxReadStreamBytes(file, 10000); }), HasSubstr("larger than 10000 bytes"));
    std::istringstream fits(std::string(10000, 'x'));
    EXPECT_EQ(GfxReadStreamBytes(fits, 10000).size(), 10000u);
}

} // namespace
