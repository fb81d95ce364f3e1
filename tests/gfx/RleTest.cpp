/*
 * Tests the run-length picture format of TGfxImage, which is built from 16-bit little-endian
 * words. A stream starts with a header of container type, width, height and the word 16, and
 * container type 2 adds a key color word. The pixel words follow, where a run of three or more
 * equal words, and any pixel equal to the escape word 0xCAFE, is written as escape, count, value.
 * RLECompress writes such a stream and GetUnusedColor picks the key; RLEStreamDecompress and
 * GfxDecodePadPixels turn the words back into opaque ARGB pixels, clip runs at the last pixel,
 * accept short input and throw EGfxError for sizes they refuse. Expected streams are built with
 * the local Words helper and the testpic helpers, round trips check that every 565 value survives,
 * and the file, stream, word and pixel accessors follow at the end.
 */
#include "TestPictures.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

using testpic::Bytes;
using testpic::Encode;
using testpic::From565;

namespace {

const std::string Header1x = Bytes({0x01, 0x00});

// Builds a byte string of 16-bit little-endian words, the unit of the format; only the low 16 bits
// of each value are kept, so 65536 would come out as 00 00.
std::string Words(std::initializer_list<std::uint32_t> words) {
    std::string s;
    for (const std::uint32_t w : words) {
        s.push_back(static_cast<char>(w & 0xFF));
        s.push_back(static_cast<char>((w >> 8) & 0xFF));
    }
    return s;
}

// Decodes a byte string by handing it to RLEStreamDecompress through a string stream.
std::unique_ptr<TGfxBitmap> Decode(const std::string &bytes) {
    std::stringstream stream(bytes);
    return TGfxImage::RLEStreamDecompress(stream);
}

// Packs each decoded ARGB pixel back into a 565 word from its red, green and blue bytes, so a
// decoded picture can be compared with the words it was built from; the alpha byte is not looked
// at.
std::vector<std::uint32_t> Words565(const TPixelBuffer &buffer) {
    std::vector<std::uint32_t> words;
    for (const std::uint32_t p : buffer.Pixels)
        words.push_back(Pack565((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return words;
}

// The name carries the run's gtest random seed, so runs with different seeds use different files
// in the shared temporary directory.
std::filesystem::path TempPath(const std::string &name) {
    return std::filesystem::temp_directory_path() /
           ("qx_rle_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + name);
}

// Traces 5 pixels: the three 0x001F become escape 0xCAFE, count 3, value; the single 0xCAFE pixel
// cannot be a literal and becomes escape, count 1, 0xCAFE; 0x1234 stays a literal. With the 8-byte
// header that is 22 bytes.
TEST(RleEncode, WorkedExampleIsByteExact) {
    const TGfxImage image = From565(5, 1, {0x001F, 0x001F, 0x001F, 0xCAFE, 0x1234});
    const auto stream = image.RLECompress(1, iType565);
    EXPECT_EQ(stream->str(), Bytes({0x01, 0x00, 0x05, 0x00, 0x01, 0x00, 0x10, 0x00, 0xFE, 0xCA, 0x03,
                                    0x00, 0x1F, 0x00, 0xFE, 0xCA, 0x01, 0x00, 0xFE, 0xCA, 0x34, 0x12}));
    // Both the put and the get position of the returned stream sit at its end, so a reader that
    // started at the get position would find nothing.
    EXPECT_EQ(stream->tellp(), 22);
    EXPECT_EQ(stream->tellg(), 22);
}

// A run needs three equal words to become a triple: two 0x07E0 stay literals and three zeros
// become 0xCAFE, 3, 0. A 0xCAFE pixel, even alone or paired, is always written as a triple so the
// decoder never takes it for an escape.
TEST(RleEncode, ShortRunsAreLiteralsAndEscapeIsAlwaysARun) {
    struct {
        int width, height;
        std::vector<std::uint32_t> pixels;
        std::string data;
    } const cases[] = {
        {3, 1, {0x07E0, 0x07E0, 0xF800}, Words({0x07E0, 0x07E0, 0xF800})},
        {1, 1, {0xCAFE}, Words({0xCAFE, 1, 0xCAFE})},
        {2, 1, {0xCAFE, 0xCAFE}, Words({0xCAFE, 2, 0xCAFE})},
        {4, 1, {0, 0, 0, 5}, Words({0xCAFE, 3, 0, 5})},
    };
    for (const auto &c : cases) {
        // The header is conType, width, height and the word 16; with conType 1 no key word
        // follows.
        const std::string header = Words({1, static_cast<std::uint32_t>(c.width), 1, 16});
        EXPECT_EQ(Encode(From565(c.width, c.height, c.pixels), 1), header + c.data);
    }
}

// With conType 2 a key word follows the 16, the first unused color: only 0xFFFF is used, so the
// key is 1, and the four pixels then form one run 0xCAFE, 4, 0xFFFF.
TEST(RleEncode, TransparentPictureCarriesKeyWord) {
    EXPECT_EQ(Encode(From565(2, 2, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), 2),
              Bytes({0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x10, 0x00, 0x01, 0x00, 0xFE, 0xCA, 0x04, 0x00, 0xFF,
                     0xFF}));
}

// Even with no pixels the header is written in full, and conType 2 still carries key 1 from an
// empty search.
TEST(RleEncode, EmptyPictureIsHeaderAlone) {
    const TGfxImage empty;
    EXPECT_EQ(Encode(empty, 1), Words({1, 0, 0, 16}));
    EXPECT_EQ(Encode(empty, 2), Words({2, 0, 0, 16, 1}));
}

// Any container type other than 2 is written as 1; 0x10002 shows the test is on the whole int, not
// on its low 16 bits.
TEST(RleEncode, OtherContainerTypesAreWrittenAsOne) {
    const TGfxImage image = From565(1, 1, {0x1234});
    for (const int conType : {0, 3, 7, -1, 0x10002})
        EXPECT_EQ(Encode(image, conType), Words({1, 1, 1, 16, 0x1234})) << conType;
}

// Counts must fit a word, so a run is cut at 65535: 256 x 256 = 65536 leaves one pixel, and a run
// of 1 is a literal.
TEST(RleEncode, LongRunsAreCutAt65535) {
    const TGfxImage square = testpic::Filled(256, 256, 0xFF000000u | Unpack565(0x1234));
    EXPECT_EQ(Encode(square, 1), Words({1, 256, 256, 16, 0xCAFE, 65535, 0x1234, 0x1234}));

    // 32769 x 2 = 65538 pixels leave 3 after the cut, enough for a second triple.
    const TGfxImage wide = testpic::Filled(32769, 2, 0xFF000000u | Unpack565(0x0042));
    EXPECT_EQ(Encode(wide, 1), Words({1, 32769, 2, 16, 0xCAFE, 65535, 0x0042, 0xCAFE, 3, 0x0042}));

    // Here the rest after the cut is two 0x0042 and one 0x0043, too short for a run, so three
    // literals.
    std::vector<std::uint32_t> pixels(65538, 0x0042);
    pixels.back() = 0x0043;
    EXPECT_EQ(Encode(From565(32769, 2, pixels), 1),
              Words({1, 32769, 2, 16, 0xCAFE, 65535, 0x0042, 0x0042, 0x0042, 0x0043}));
}

// Without conversion to 565 the low 16 bits of the stored ARGB value 0xFF123456 are written,
// 0x3456, for both 888 and 8888.
TEST(RleEncode, OtherPixelTypesWriteLow16Bits) {
    TGfxImage image = testpic::Filled(1, 1, 0xFF123456u);
    EXPECT_EQ(Encode(image, 1, iType888), Words({1, 1, 1, 16, 0x3456}));
    EXPECT_EQ(Encode(image, 1, iType8888), Words({1, 1, 1, 16, 0x3456}));
}

// The search starts at 1 and takes the first value no pixel has: with 0 and 0xFFFF used, 1 is
// free; with 1 and 3 used, the answer is 2.
TEST(GetUnusedColor, FirstFreeCandidateSkippingEscape) {
    EXPECT_EQ(TGfxImage().GetUnusedColor(iType565), 1);
    EXPECT_EQ(From565(2, 1, {0x0000, 0xFFFF}).GetUnusedColor(iType565), 1);
    EXPECT_EQ(From565(2, 1, {0x0001, 0x0003}).GetUnusedColor(iType565), 2);

    // All of 1 to 0xCAFD are taken and 0xCAFE is passed over as the escape, so the answer is
    // 0xCAFF.
    std::vector<std::uint32_t> upToEscape;
    for (std::uint32_t w = 0xCAFD; w >= 1; --w)
        upToEscape.push_back(w);
    EXPECT_EQ(From565(static_cast<int>(upToEscape.size()), 1, upToEscape).GetUnusedColor(iType565), 0xCAFF);

    // 40503 is odd, so multiplying by it modulo 65536 maps the 65536 indices onto all 65536 values
    // with no repeat.
    std::vector<std::uint32_t> all(65536);
    for (std::uint32_t w = 0; w < all.size(); ++w)
        all[w] = (w * 40503u) & 0xFFFF; // every value once, shuffled
    const TGfxImage full = From565(256, 256, all);
    // With no 16-bit value left the result is 65536, one past the range.
    EXPECT_EQ(full.GetUnusedColor(iType565), 65536);
    const std::string encoded = Encode(full, 2);
    // Bytes 8 and 9 are the key word after the four header words; 65536 keeps only its low 16
    // bits, 0.
    EXPECT_EQ(encoded.substr(8, 2), Words({0})); // 65536 written as a word
}

// For 888 a candidate is compared with the pixel's low 24 bits: 0xFF000001 uses 1, so 2 is
// returned, while 0xFF010001 leaves 1 free. For 8888 all 32 bits count, so 0xFF000001 leaves 1
// free.
TEST(GetUnusedColor, OtherPixelTypes) {
    EXPECT_EQ(testpic::Filled(1, 1, 0xFF000001u).GetUnusedColor(iType888), 2);
    EXPECT_EQ(testpic::Filled(1, 1, 0xFF010001u).GetUnusedColor(iType888), 1);
    EXPECT_EQ(testpic::Filled(1, 1, 0xFF000001u).GetUnusedColor(iType8888), 1);
}

// Each 565 word becomes ARGB with alpha 0xFF, the low 5 bits as red, the middle 6 as green and the
// high 5 as blue, each shifted up with zero low bits: 0x1234 gives red 20<<3 = 0xA0, green 17<<2 =
// 0x44 and blue 2<<3 = 0x10.
TEST(RleDecode, WorkedExampleColors) {
    const auto bitmap = Decode(Bytes({0x01, 0x00, 0x05, 0x00, 0x01, 0x00, 0x10, 0x00, 0xFE, 0xCA, 0x03,
                                      0x00, 0x1F, 0x00, 0xFE, 0xCA, 0x01, 0x00, 0xFE, 0xCA, 0x34, 0x12}));
    ASSERT_EQ(bitmap->Buffer.Width, 5);
    ASSERT_EQ(bitmap->Buffer.Height, 1);
    // conType 1 carries no key, so the picture is not transparent.
    EXPECT_FALSE(bitmap->Transparent);
    const std::vector<std::uint32_t> expected = {0xFFF80000, 0xFFF80000, 0xFFF80000, 0xFFF05CC8, 0xFFA04410};
    EXPECT_EQ(bitmap->Buffer.Pixels, expected);
}

// Pixels that are not reached stay opaque black. A count of 0 still consumes its value word, an
// escape without a count draws nothing, a missing run value draws 0 (black), a trailing single
// byte is read with high byte 0, and words past the last pixel are ignored.
TEST(RleDecode, OddAndShortInput) {
    const std::uint32_t black = 0xFF000000u, red = 0xFFF80000u;
    struct {
        const char *what;
        std::string data;
        std::vector<std::uint32_t> pixels; // a 3 x 1 picture
    } const cases[] = {
        {"count 0 draws nothing", Words({0xCAFE, 0, 0x001F, 0x001F}), {red, black, black}},
        {"lone escape at the end", Words({0x001F, 0xCAFE}), {red, black, black}},
        {"missing value is black", Words({0x001F, 0x001F, 0xCAFE, 1}), {red, red, black}},
        {"half a word is its low byte", Words({0x001F}) + Bytes({0x1F}), {red, red, black}},
        {"surplus dropped", Words({0xCAFE, 9, 0x001F, 0xFFFF}), {red, red, red}},
        {"no data", "", {black, black, black}},
    };
    for (const auto &c : cases) {
        // Each case is a 3 x 1 picture with conType 1.
        const auto bitmap = Decode(Words({1, 3, 1, 16}) + c.data);
        EXPECT_EQ(bitmap->Buffer.Pixels, c.pixels) << c.what;
    }
}

// The pixels of a corrupt file decoded into three words followed by guard words: a run longer than
// what is left fills up to the end and never touches the words behind it.
TEST(RleDecode, ARunPastTheEndStopsAtTheEndOfThePixels) {
    const std::uint32_t red = 0xFFF80000u, green = 0xFF00FC00u, guard = 0x12345678u;
    struct {
        const char *what;
        std::string data;
        std::vector<std::uint32_t> pixels;
    } const cases[] = {
        {"a run from the start", Words({0xCAFE, 5, 0x001F}), {red, red, red}},
        {"a run after a literal", Words({0x07E0, 0xCAFE, 3, 0x001F}), {green, red, red}},
        {"the longest run", Words({0x07E0, 0x07E0, 0xCAFE, 0xFFFF, 0x001F}), {green, green, red}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first 3 words are handed to the decoder as its pixels; the 65536 guard words
        // behind them lie past the reach of any 16-bit run count.
        std::vector<std::uint32_t> buffer(3 + 0x10000, guard);
        const auto *words = reinterpret_cast<const std::uint8_t *>(c.data.data());
        // In each case the result equals the 3 words of the pixel span.
        EXPECT_EQ(GfxDecodePadPixels(std::span(words, c.data.size()), std::span(buffer).first(3)), 3u);
        EXPECT_EQ(std::vector<std::uint32_t>(buffer.begin(), buffer.begin() + 3), c.pixels);
        EXPECT_EQ(std::count(buffer.begin() + 3, buffer.end(), guard), 0x10000) << "a guard word was written";
    }
}

// Width 2, height 3: the first run of 3 red fills row 0 and the start of row 1, and the second run
// continues from there, so row ends do not stop runs.
TEST(RleDecode, RunsCrossRowEnds) {
    const auto bitmap = Decode(Words({1, 2, 3, 16, 0xCAFE, 3, 0x001F, 0xCAFE, 3, 0x07E0}));
    const std::vector<std::uint32_t> expected = {0xFFF80000, 0xFFF80000, 0xFFF80000,
                                                 0xFF00FC00, 0xFF00FC00, 0xFF00FC00};
    EXPECT_EQ(bitmap->Buffer.Pixels, expected);
}

// With conType 2 the fifth word 0x1234 is read as the key and skipped; the picture is marked
// transparent with color 0, not the key's color, and the sixth word is the only pixel.
TEST(RleDecode, TransparentTypeMarksBlackWhateverTheKey) {
    const auto bitmap = Decode(Words({2, 1, 1, 16, 0x1234, 0x0000}));
    EXPECT_TRUE(bitmap->Transparent);
    EXPECT_EQ(bitmap->TransparentColor, 0u);
    EXPECT_EQ(bitmap->Buffer.Pixels, std::vector<std::uint32_t>{0xFF000000u});
    // Without conType 2 the fifth word is the first pixel.
    EXPECT_EQ(Decode(Words({3, 1, 1, 16, 0x001F}))->Buffer.Pixels, std::vector<std::uint32_t>{0xFFF80000u});
}

// The encoder leaves the get position at byte 12, the end, yet both pixels decode, so the decoder
// reads from byte 0; 0xF800 decodes to blue 0xF8.
TEST(RleDecode, StartsAtByteZeroWhateverThePosition) {
    const auto stream = From565(2, 1, {0x001F, 0xF800}).RLECompress(1, iType565);
    ASSERT_EQ(stream->tellg(), 12);
    const auto bitmap = TGfxImage::RLEStreamDecompress(*stream);
    EXPECT_EQ(bitmap->Buffer.Pixels, (std::vector<std::uint32_t>{0xFFF80000u, 0xFF0000F8u}));
}

// Fewer than four header words give a picture with no pixels and no error.
TEST(RleDecode, ShortHeaderGivesEmptyPicture) {
    for (const std::string &data : {std::string(), Bytes({1}), Words({1, 4})}) {
        const auto bitmap = Decode(data);
        EXPECT_EQ(bitmap->Buffer.Pixels.size(), 0u);
    }
}

// Sizes the decoder refuses throw EGfxError: 65535 squared, and 16385 x 16384, just over 16384
// squared. Pixel data after a zero-width header also throws, even a single byte after the conType
// 2 key.
TEST(RleDecode, UnallocatableSizesAreErrors) {
    EXPECT_THROW(Decode(Words({1, 65535, 65535, 16})), EGfxError);
    EXPECT_THROW(Decode(Words({1, 16385, 16384, 16, 0})), EGfxError);
    EXPECT_THROW(Decode(Words({1, 0, 100, 16, 0x1234})), EGfxError);
    EXPECT_THROW(Decode(Words({2, 0, 0, 16, 1}) + Bytes({7})), EGfxError);
    // Without data a zero width is accepted and gives an empty picture.
    const auto empty = Decode(Words({1, 0, 100, 16}));
    EXPECT_EQ(empty->Buffer.Width, 0);
    EXPECT_EQ(empty->Buffer.Pixels.size(), 0u);
    // Unlike the zero-width case, a zero height with data raises no error.
    const auto flat = Decode(Words({1, 100, 0, 16, 0x1234})); // no row to hold it: dropped
    EXPECT_EQ(flat->Buffer.Pixels.size(), 0u);
}

// The fixed seed keeps the 40 rounds repeatable; sizes run from 1 x 1 to 97 x 61.
TEST(RleRoundTrip, RandomPicturesKeepEvery565Value) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        const int width = 1 + static_cast<int>(rng() % 97);
        const int height = 1 + static_cast<int>(rng() % 61);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
        // Few distinct values (runs of every length) in some rounds, any value in others.
        const std::uint32_t palette[] = {0xCAFE, 0x0000, 0xFFFF, 0x0001, 0xCAFD, 0x1234};
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Even rounds repeat the previous word three times in four and otherwise draw from a
            // palette holding the escape 0xCAFE, its neighbour 0xCAFD and the values 0x0000,
            // 0x0001 and 0xFFFF; odd rounds take any 16-bit value.
            if (round % 2 == 0)
                words[i] = (i > 0 && rng() % 4 != 0) ? words[i - 1] : palette[rng() % 6];
            else
                words[i] = rng() & 0xFFFF;
        }
        const TGfxImage image = From565(width, height, words);
        // Both the plain and the keyed header must decode to the same size and the same 565 words,
        // since 565 to ARGB and back loses nothing.
        for (const int conType : {1, 2}) {
            const auto bitmap = Decode(Encode(image, conType));
            ASSERT_EQ(bitmap->Buffer.Width, width);
            ASSERT_EQ(bitmap->Buffer.Height, height);
            ASSERT_EQ(Words565(bitmap->Buffer), words) << "round " << round << " conType " << conType;
        }
    }
}

// True-color pixels lose their low bits when packed into 565: 0xFFFFFF comes back as F8 FC F8, and
// 0x123456 as 0x10, 0x34, 0x50.
TEST(RleRoundTrip, TrueColorPictureComesBackTruncated) {
    TGfxImage image = testpic::Filled(2, 1, 0xFFFFFFFFu);
    TGfxColor c;
    GfxColorSetARGB(c, 255, 0x12, 0x34, 0x56);
    image.SetPixel(1, 0, c);
    const auto bitmap = Decode(Encode(image, 1));
    EXPECT_EQ(bitmap->Buffer.Pixels, (std::vector<std::uint32_t>{0xFFF8FCF8u, 0xFF103450u}));
}

// Saving with conType 2 and loading back gives a transparent picture with the same words, and
// RLEFileDecompress and CreateFromIMGFile yield the same pixels as LoadFromIMGFile.
TEST(RleFiles, SaveLoadAndConstructor) {
    const auto path = TempPath("pic.qxi");
    const TGfxImage image = From565(3, 2, {1, 2, 3, 0xCAFE, 0xCAFE, 0xFFFF});
    image.SaveToIMGFile(2, path.string());
    TGfxImage loaded;
    loaded.LoadFromIMGFile(path.string());
    EXPECT_EQ(loaded.Width(), 3);
    EXPECT_TRUE(loaded.Transparent());
    EXPECT_EQ(Words565(loaded.Buffer()), (std::vector<std::uint32_t>{1, 2, 3, 0xCAFE, 0xCAFE, 0xFFFF}));
    EXPECT_EQ(TGfxImage::RLEFileDecompress(path.string())->Buffer.Pixels, loaded.Buffer().Pixels);

    const TGfxImage created = TGfxImage::CreateFromIMGFile(path.string());
    EXPECT_EQ(created.Buffer().Pixels, loaded.Buffer().Pixels);
    std::filesystem::remove(path);
}

// A missing file makes LoadFromIMGFile and RLEFileDecompress throw but leaves the picture as it
// was, while CreateFromIMGFile returns an empty picture instead of throwing.
TEST(RleFiles, MissingFileIsAnErrorThatKeepsThePicture) {
    const auto path = TempPath("missing.img");
    TGfxImage image = From565(1, 1, {0x1234});
    EXPECT_THROW(image.LoadFromIMGFile(path.string()), EGfxError);
    EXPECT_THROW(TGfxImage::RLEFileDecompress(path.string()), EGfxError);
    EXPECT_EQ(Words565(image.Buffer()), std::vector<std::uint32_t>{0x1234});
    EXPECT_EQ(TGfxImage::CreateFromIMGFile(path.string()).Width(), 0);
}

// A header asking for 60000 x 60000 throws and, as with a missing file, leaves the loaded picture
// untouched.
TEST(RleFiles, BadFileKeepsThePicture) {
    const auto path = TempPath("huge.img");
    {
        std::ofstream out(path, std::ios::binary);
        out << Words({1, 60000, 60000, 16, 0});
    }
    TGfxImage image = From565(1, 1, {0x1234});
    EXPECT_THROW(image.LoadFromIMGFile(path.string()), EGfxError);
    EXPECT_EQ(Words565(image.Buffer()), std::vector<std::uint32_t>{0x1234});
    std::filesystem::remove(path);
}

// The file holds a valid picture, but with the .png extension CreateFromIMGFile gives an empty
// picture, whereas the .qxi file in the test above loads.
TEST(RleFiles, ConstructorWantsItsOwnExtension) {
    const auto path = TempPath("pic.png");
    From565(1, 1, {0x1234}).SaveToIMGFile(1, path.string());
    EXPECT_EQ(TGfxImage::CreateFromIMGFile(path.string()).Width(), 0);
    std::filesystem::remove(path);
}

// A null stream changes nothing; a stream left at its end is still decoded from the start.
TEST(RleStream, LoadFromStream) {
    TGfxImage image = From565(1, 1, {0x1234});
    image.LoadFromIMGStream(nullptr);
    EXPECT_EQ(Words565(image.Buffer()), std::vector<std::uint32_t>{0x1234});
    std::stringstream stream(Words({1, 2, 1, 16, 0xCAFE, 2, 0x07E0}));
    stream.seekg(0, std::ios::end);
    image.LoadFromIMGStream(&stream);
    EXPECT_EQ(Words565(image.Buffer()), (std::vector<std::uint32_t>{0x07E0, 0x07E0}));
}

// WriteWord keeps the low 16 bits little-endian, so -2 gives FE FF. ReadWord takes a lone last
// byte as the low byte and sets 0 once the stream is exhausted.
TEST(RleWords, WriteAndReadLittleEndian) {
    std::stringstream stream;
    TGfxImage::WriteWord(stream, 0x12345678);
    TGfxImage::WriteWord(stream, -2);
    EXPECT_EQ(stream.str(), Bytes({0x78, 0x56, 0xFE, 0xFF}));
    std::stringstream in(Bytes({0x78, 0x56, 0xAB}));
    std::int32_t value = -1;
    TGfxImage::ReadWord(in, value);
    EXPECT_EQ(value, 0x5678);
    TGfxImage::ReadWord(in, value);
    EXPECT_EQ(value, 0xAB);
    TGfxImage::ReadWord(in, value);
    EXPECT_EQ(value, 0);
}

// GetPixel takes a flat index: 565 gives the packed word, 888 the ARGB value without alpha and
// 8888 the value with it. An index outside the pixels, an unknown type or an empty picture give 0.
TEST(PixelAccess, IndexedReads) {
    const TGfxImage image = From565(2, 1, {0x001F, 0x0000});
    EXPECT_EQ(image.GetPixel(0, iType565), 0x001F);
    EXPECT_EQ(image.GetPixel(0, iType888), 0xF80000);
    EXPECT_EQ(static_cast<std::uint32_t>(image.GetPixel(1, iType8888)), 0xFF000000u);
    EXPECT_EQ(image.GetPixel(-1, iType8888), 0);
    EXPECT_EQ(image.GetPixel(2, iType8888), 0);
    EXPECT_EQ(image.GetPixel(0, static_cast<TImageType>(3)), 0);
    EXPECT_EQ(TGfxImage().GetPixel(0, iType8888), 0);
}

// The stored alpha 0x80 reads as 255, and GfxColorToTColor returns 0x302010 with red in the low
// byte; the color's mode stays as it was set.
TEST(PixelAccess, AlphaIsAlways255AndSetPixelWritesOnlyColor) {
    TGfxImage image = testpic::Filled(2, 2, 0x80102030u);
    TGfxColor c;
    c.mode = cmModeARGB;
    image.getPixel(1, 1, c);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(GfxColorToTColor(c), 0x302010u);
    EXPECT_EQ(c.mode, cmModeARGB);

    // Reads outside the picture leave the color as it was.
    TGfxColor untouched;
    GfxColorSetARGB(untouched, 1, 2, 3, 4);
    image.getPixel(2, 0, untouched);
    image.getPixel(0, -1, untouched);
    EXPECT_EQ(GfxColorToARGB8888(untouched), 0x01020304u);

    // SetPixel(x, y) writes index y * width + x, 2 here, keeping the stored alpha 0x80 while
    // taking the new red, green and blue; writes outside the picture are ignored.
    TGfxColor w;
    GfxColorSetARGB(w, 0, 0xAA, 0xBB, 0xCC);
    image.SetPixel(0, 1, w);
    image.SetPixel(-1, 0, w);
    image.SetPixel(0, 2, w);
    EXPECT_EQ(image.Buffer().Pixels,
              (std::vector<std::uint32_t>{0x80102030u, 0x80102030u, 0x80AABBCCu, 0x80102030u}));
}

} // namespace
