// The pictures of the slots without a frame: the picture a slot shows, the picture of a pad file and
// the pad stream an upload writes.
#include "app/SlotPictures.h"

#include "diag/HidLogFile.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "platform/CommandLineText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr QRgb Red = 0xFFFF0000u;
constexpr QRgb Blue = 0xFF0000FFu;
constexpr QRgb White = 0xFFFFFFFFu;
constexpr QRgb Black = 0xFF000000u;

// Equal up to the 565 colours of the pad format.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 &&
           std::abs(qBlue(a) - qBlue(b)) < 8;
}

// Red left half, blue right half; the top-left pixel white, so that a flip shows.
QImage TwoHalves(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage picture(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, x < w / 2 ? Red : Blue);
    picture.setPixel(0, 0, White);
    return picture;
}

std::string PadFile(const QImage &picture) {
    TGfxImage image;
    AssignPicture(image, picture);
    return image.RLECompress(1, iType565)->str();
}

std::string PadHeaderOnly(int w, int h) {
    return {'\x01',
            '\x00',
            static_cast<char>(w & 0xFF),
            static_cast<char>(w >> 8),
            static_cast<char>(h & 0xFF),
            static_cast<char>(h >> 8),
            '\x10',
            '\x00'};
}

// The stream's bytes from its start (the pad format's streams are handed over at their end).
std::string Text(std::istream &stream) {
    stream.seekg(0);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

class SlotPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FRow.FName = "PromoScreen1.img";
        FRow.Width = 320;
        FRow.Height = 240;
        SetLogBook(&FLog);
    }
    void TearDown() override {
        SetLogBook(nullptr);
        SetProgramArguments({});
    }

    bool Logged(const std::string &part) const {
        for (const std::string &line : FLog)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    TFileDescriptor FRow;
    std::vector<std::string> FLog;
};

TEST_F(SlotPicturesTest, APictureOfTheSlotsSizeIsKeptAnotherIsFittedWithBlackBands) {
    const QImage same = TwoHalves(320, 240);
    EXPECT_EQ(SlotPicture(same, FRow), same);

    // 64 x 32 fills the 320 wide slot at 320 x 160, between black bands of 40 rows.
    const QImage fitted = SlotPicture(TwoHalves(64, 32), FRow);
    ASSERT_EQ(fitted.size(), QSize(320, 240));
    EXPECT_EQ(fitted.pixel(100, 39), Black);
    EXPECT_EQ(fitted.pixel(0, 40), White);
    EXPECT_EQ(fitted.pixel(100, 120), Red);
    EXPECT_EQ(fitted.pixel(300, 199), Blue);
    EXPECT_EQ(fitted.pixel(300, 200), Black);
}

TEST_F(SlotPicturesTest, APictureThatCannotBeMadeIsRefused) {
    EXPECT_THROW(SlotPicture(QImage(), FRow), EGfxError);
    // 3000 x 2 fitted into 320 x 240 keeps no row.
    EXPECT_THROW(SlotPicture(TwoHalves(3000, 2), FRow), EGfxError);
}

TEST_F(SlotPicturesTest, APadFileBecomesTheSlotsPictureUpToFourTimesItsPixels) {
    const struct {
        const char *Case;
        std::string File;
        const char *Refusal;    // the error's text; null when the picture is made
        const char *FittedLine; // the log's note of a fitted picture, after the file's name
    } cases[] = {
        {"the slot's size", PadFile(TwoHalves(320, 240)), nullptr, nullptr},
        {"half the slot's size", PadFile(TwoHalves(160, 120)), nullptr,
         "holds a picture of 160 x 120 pixels, the slot has 320 x 240: it is shown fitted, and an upload "
         "writes it fitted"},
        {"four times the slot's pixels", PadFile(TwoHalves(640, 480)), nullptr,
         "holds a picture of 640 x 480 pixels"},
        {"more than four times", PadHeaderOnly(641, 480),
         "its header claims 641 x 480 pixels, more than four times the slot's 320 x 240; not decoded",
         nullptr},
        {"16384 x 16384 in 8 bytes", PadHeaderOnly(16384, 16384),
         "its header claims 16384 x 16384 pixels, more than four times the slot's 320 x 240; not decoded",
         nullptr},
        {"no pixels", PadHeaderOnly(0, 240), "the slot's picture cannot be made", nullptr},
    };
    // the nearest-neighbour fit keeps the one white pixel that shows a flip
    SetProgramArguments({"FitFilter=nearest"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        FLog.clear();
        if (c.Refusal != nullptr) {
            try {
                PadFilePicture(c.File, FRow);
                ADD_FAILURE() << "not refused";
            } catch (const EGfxError &e) {
                EXPECT_EQ(std::string(e.what()), c.Refusal);
            }
            continue;
        }
        const QImage picture = PadFilePicture(c.File, FRow);
        ASSERT_EQ(picture.size(), QSize(320, 240));
        EXPECT_TRUE(Near(picture.pixel(0, 0), White));
        EXPECT_TRUE(Near(picture.pixel(100, 120), Red));
        EXPECT_TRUE(Near(picture.pixel(300, 239), Blue));
        if (c.FittedLine != nullptr)
            EXPECT_TRUE(Logged("DownLoadImage:: PromoScreen1.img " + std::string(c.FittedLine)));
        else
            EXPECT_TRUE(FLog.empty());
    }
    // the smooth fit, the default, averages it with its three red neighbours
    SetProgramArguments({});
    const QRgb corner = PadFilePicture(PadFile(TwoHalves(640, 480)), FRow).pixel(0, 0);
    EXPECT_GE(qRed(corner), 248);
    EXPECT_GT(qGreen(corner), 100);
    EXPECT_LT(qGreen(corner), 200);
}

TEST_F(SlotPicturesTest, AnOpaquePictureKeepsNoAlphaAndComesBackUnchanged) {
    const struct {
        const char *Case;
        QImage Picture;
        bool Alpha;
    } cases[] = {
        {"opaque", TwoHalves(6, 4), false},
        {"with alpha", TwoHalves(6, 4, QImage::Format_ARGB32), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        QImage picture = c.Picture;
        if (c.Alpha)
            picture.setPixel(5, 3, qRgba(0, 0, 255, 0));
        TGfxImage image;
        AssignPicture(image, picture);
        EXPECT_EQ(image.HasAlpha(), c.Alpha);
        ASSERT_EQ(image.Width(), 6);
        EXPECT_EQ(image.Buffer().Row(0)[0], White);
        const QImage back = PictureOf(image);
        EXPECT_EQ(back.hasAlphaChannel(), c.Alpha);
        EXPECT_EQ(back, picture);
    }
    EXPECT_TRUE(PictureOf(TGfxImage()).isNull());
}

TEST_F(SlotPicturesTest, AnUploadWritesTheForegroundOverTheBackground) {
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(Red);
    // The foreground's left half is see-through, its right half blue.
    QImage layer(4, 2, QImage::Format_ARGB32);
    layer.fill(Blue);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            layer.setPixel(x, y, qRgba(255, 255, 255, 0));
    const QImage opaque = TwoHalves(4, 2);

    const struct {
        const char *Case;
        const QImage *Background;
        const QImage *Foreground;
        bool Transparent;
        int Width;
        std::vector<QRgb> Row1; // the pixels of the written picture's second row
    } cases[] = {
        {"foreground alone", nullptr, &opaque, false, 4, {Red, Red, Blue, Blue}},
        {"transparent slot", nullptr, &opaque, true, 4, {Red, Red, Blue, Blue}},
        {"layer over the background", &red, &layer, false, 4, {Red, Red, Blue, Blue}},
        {"no foreground", &red, nullptr, false, 0, {}},
        {"nothing", nullptr, nullptr, false, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const std::string bytes = Text(*SlotPadStream(c.Background, c.Foreground, c.Transparent));
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], c.Transparent ? 2 : 1) << "the header's type word";
        const TGfxSize size =
            GfxPadImageHeaderSize({reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()});
        EXPECT_EQ(size.Width, c.Width);
        if (c.Width == 0)
            continue;
        std::stringstream stream(bytes);
        const std::unique_ptr<TGfxBitmap> written = TGfxImage::RLEStreamDecompress(stream);
        ASSERT_EQ(written->Buffer.Width, c.Width);
        ASSERT_EQ(written->Buffer.Height, 2);
        for (int x = 0; x < c.Width; ++x)
            EXPECT_TRUE(Near(written->Buffer.Row(1)[x], c.Row1[static_cast<std::size_t>(x)])) << "x=" << x;
    }
}

// The window's download and upload of a slot: the picture of a downloaded pad file is written back
// with the pad's bytes, in every dither mode.
TEST_F(SlotPicturesTest, ADownloadedPadFileIsWrittenBackByteForByte) {
    QImage photo(FRow.Width, FRow.Height, QImage::Format_RGB32);
    std::mt19937 random(3);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFF));
    const std::string pad = Text(*SlotPadStream(nullptr, &photo, false, dmOn));
    const QImage downloaded = PadFilePicture(pad, FRow);
    for (const TDitherMode mode : {dmAuto, dmOn, dmOff})
        EXPECT_EQ(Text(*SlotPadStream(nullptr, &downloaded, false, mode)), pad) << static_cast<int>(mode);
}

} // namespace
