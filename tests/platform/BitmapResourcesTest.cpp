// The artwork the executables carry, found through the bitmap lookup by the names the windows use.
#include "platform/BitmapResources.h"
#include "app/ArtworkNames.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

// One carried bitmap: its lookup name, its pixel size, and whether the loaded image has an alpha
// channel. Alpha also sets the bits per pixel the PNG file must store: 32 with alpha, 24 without.
struct TExpectedBitmap {
    std::string Name;
    int Width;
    int Height;
    bool Alpha; // false: stored with 24 bits per pixel
};

// Name is the exact spelling used both for the lookup and for the file under BitmapResourceDir.
// Each base is crossed with three looks, so "Pc2Pad" gives "Pc2Pad_Pressed", "Pc2Pad_Enabled" and
// "Pc2Pad_disabled", the last with a lower-case d.
std::vector<TExpectedBitmap> ExpectedBitmaps() {
    std::vector<TExpectedBitmap> out;
    for (const char *base : {"Pc2Pad", "Pad2Pc"})
        for (const char *look : {"_Pressed", "_Enabled", "_disabled"})
            out.push_back({std::string(base) + look, 150, 40, false});
    for (const char *base : {"Search", "ImgInfo"})
        for (const char *look : {"_Pressed", "_Enabled", "_disabled"})
            out.push_back({std::string(base) + look, 100, 40, false});
    out.push_back({"Tab_Promo", 80, 30, false});
    out.push_back({"Tab_Sign", 80, 30, false});
    // RESSORCE5_4X3 alone is 170 pixels high; the other five slot pictures are 310.
    out.push_back({"RESSORCE5_4X3", 640, 170, false});
    for (const char *name :
         {"RESSORCE6_4X3", "RESSORCE7_4X3", "RESSORCE5_16X9", "RESSORCE6_16X9", "RESSORCE7_16X9"})
        out.push_back({name, 640, 310, false});
    out.push_back({"PROMO_SIZE_4X3", 195, 169, false});
    out.push_back({"PROMO_SIZE_16X9", 195, 169, false});
    for (const char *name : {ArtIconOpenFile, ArtIconSaveFile, ArtIconDelete})
        out.push_back({name, 32, 32, true});
    out.push_back({ArtBezel4x3, 306, 246, false});
    out.push_back({ArtStrip4x3, 60, 246, false});
    out.push_back({ArtBezel16x9, 306, 188, false});
    out.push_back({ArtStrip16x9, 46, 188, false});
    out.push_back({ArtSignLayout4x3, 134, 121, false});
    out.push_back({ArtSignHint4x3, 145, 121, false});
    out.push_back({ArtFinderStart, 138, 113, false});
    for (const char *name : ArtFinderSlides)
        out.push_back({name, 138, 113, false});
    out.push_back({ArtFinderCancelReleased, 100, 40, false});
    out.push_back({ArtFinderCancelPressed, 100, 40, false});
    return out;
}

// The lambda takes unsigned char so bytes above 127 never reach std::tolower as negative values.
// Upper below does the same.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Bits per pixel that the carried PNG file stores (8-bit RGB: 24, RGBA: 32), 0 when unreadable.
int CarriedBitsPerPixel(const std::string &spelledName) {
    // Builds the file name from the exact spelling, so this checks the carried file itself and not
    // the lookup that ignores case.
    QFile file(QString::fromLatin1(BitmapResourceDir) + "/" + QString::fromStdString(spelledName) + ".png");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // In the PNG layout, bytes 24 and 25 are the IHDR bit depth and colour type. Depth 8 with type
    // 2 gives 24 and with type 6 gives 32. A file shorter than 26 bytes, or any other depth or
    // type, gives 0.
    const QByteArray head = file.read(26);
    if (head.size() < 26 || head[24] != 8)
        return 0;
    return head[25] == 2 ? 24 : head[25] == 6 ? 32 : 0;
}

TEST(BitmapResources, EveryNamedBitmapLoadsWithItsSizeAndDepthInAnyLetterCase) {
    for (const TExpectedBitmap &bitmap : ExpectedBitmaps()) {
        SCOPED_TRACE(bitmap.Name);
        // Each bitmap is loaded as spelled, in all lower case and in all upper case, so the lookup
        // must ignore letter case.
        for (const std::string &name : {bitmap.Name, Lower(bitmap.Name), Upper(bitmap.Name)}) {
            const QImage image = LoadBitmapResource(name);
            ASSERT_FALSE(image.isNull()) << name;
            EXPECT_EQ(image.width(), bitmap.Width) << name;
            EXPECT_EQ(image.height(), bitmap.Height) << name;
            EXPECT_EQ(image.hasAlphaChannel(), bitmap.Alpha) << name;
            EXPECT_TRUE(BitmapResourceExists(name)) << name;
        }
        EXPECT_EQ(CarriedBitsPerPixel(bitmap.Name), bitmap.Alpha ? 32 : 24);
    }
}

TEST(BitmapResources, CarriesExactlyTheNamedBitmaps) {
    std::set<std::string> expected;
    for (const TExpectedBitmap &bitmap : ExpectedBitmaps())
        expected.insert(bitmap.Name);
    // The set comparison checks which names are present. The size check also catches a name listed
    // twice, which the set would merge.
    const std::vector<std::string> names = BitmapResourceNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size());
}

TEST(BitmapResources, PromoDefaultsAndUnknownNamesAreAbsent) {
    // Slot pictures 1 to 4 have no default artwork in either family; only 5 to 7 do.
    for (int number = 1; number <= 4; ++number)
        for (const char *family : {"_4X3", "_16X9"}) {
            const std::string name = "RESSORCE" + std::to_string(number) + family;
            EXPECT_TRUE(LoadBitmapResource(name).isNull()) << name;
            EXPECT_FALSE(BitmapResourceExists(name)) << name;
        }
    // Only bare names are looked up. An extension, a base without its look, a directory prefix, a
    // Qt resource path and the empty name all fail.
    for (const char *name :
         {"", "NoSuchBitmap", "Pc2Pad_Enabled.png", "Pc2Pad", "bitmaps/Tab_Sign", ":/bitmaps/Tab_Sign"}) {
        EXPECT_TRUE(LoadBitmapResource(name).isNull()) << name;
        EXPECT_FALSE(BitmapResourceExists(name)) << name;
    }
}

// The default slot pictures go to the pad unchanged: they are drawn in its 5-6-5 colors, so what the
// operator sees in the frame is what the pad shows.
TEST(BitmapResources, DefaultSlotPicturesAreInThePadsColors) {
    for (const char *name : {"RESSORCE5_4X3", "RESSORCE6_4X3", "RESSORCE7_4X3", "RESSORCE5_16X9",
                             "RESSORCE6_16X9", "RESSORCE7_16X9"}) {
        SCOPED_TRACE(name);
        // Converting to RGB32 gives each pixel opaque 8-bit channels for the comparison.
        const QImage image = LoadBitmapResource(name).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        int off = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // Each channel is cut to 5, 6 and 5 bits, then widened again by repeating its top
                // bits. A colour the pad can show comes back unchanged: red 255 gives 31, then
                // 248|7 = 255. Red 128 gives 16, then 128|4 = 132, which counts as off.
                const int r = qRed(c) >> 3, g = qGreen(c) >> 2, b = qBlue(c) >> 3;
                if (qRgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)) != c)
                    ++off;
            }
        EXPECT_EQ(off, 0);
    }
}

} // namespace
