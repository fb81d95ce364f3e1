// The report analyser: run-length-coded bitmap bytes of input reports drawn as blue pixels and
// stored points, the record taken from report data of any length, the locked point store under
// concurrent use, and the analyser's idle thread.
#include "reports/HidRleReports.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TPoints = std::vector<std::pair<int, int>>;

// Length and data are set separately, so a case can name more bytes than it supplies. At most
// BitmapData.size() bytes are copied, and the length is cut to 8 bits.
THIDReport03 Report(std::uint16_t addr, int len, const std::vector<std::uint8_t> &data) {
    THIDReport03 r;
    r.AddrOfBitmap = addr;
    r.BitmapDataLen = static_cast<std::uint8_t>(len);
    std::copy_n(data.begin(), std::min(data.size(), r.BitmapData.size()), r.BitmapData.begin());
    return r;
}

// The blue pixels of the image, in row order.
TPoints BluePixels(const QImage &image) {
    // Pixels are compared with qRgb(0, 0, 255) exactly and collected y first, then x. That matches
    // the row order of TDrawCase::Drawn.
    TPoints blue;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(0, 0, 255))
                blue.emplace_back(x, y);
    return blue;
}

// The stored points, as a set of coordinates.
std::set<std::pair<int, int>> StoredPoints(const TISegmentConatiner &store) {
    // A set, so the comparison ignores the store's own order.
    std::set<std::pair<int, int>> points;
    for (int i = 0; i < store.count(); ++i) {
        const TPoint p = store.get(i);
        points.emplace(p.x, p.y);
    }
    return points;
}

// Format_RGB32, so pixel() gives back exactly the colour drawn.
QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

std::vector<std::uint8_t> Repeat(std::uint8_t value, std::size_t count) {
    return std::vector<std::uint8_t>(count, value);
}

struct TDrawCase {
    const char *Title;
    std::vector<THIDReport03> Reports;
    TPoints Drawn; // in row order
};

} // namespace

// Surface 100 x 40: byte k is column k mod 100 of the rows 8 * (k div 100) to 8 * (k div 100) + 7.
TEST(ReportAnalyser, DrawsTheBitmapBytesOfEachReport) {
    // From the cases: address k maps to column k mod 100 and the row block 8 * (k div 100), and
    // bit b of the byte maps to the row block + b. So 0x81 at 101 draws (1, 8) and (1, 15). A zero
    // byte followed by a count n moves the next byte to the pair's address + n. For example, at
    // address 1, {0, 5, 0x04} puts 0x04 at 6 and draws (6, 2). Column 0, rows 0 and 1 and the last
    // row (39) are never drawn.
    const TDrawCase cases[] = {
        {"bits 0 and 7 of byte 101", {Report(101, 1, {0x81})}, {{1, 8}, {1, 15}}},
        {"column 0 is not drawn", {Report(100, 1, {0x81})}, {}},
        {"five zero bytes, then row 0 of column 6", {Report(1, 3, {0, 5, 0x01})}, {}},
        {"five zero bytes, then row 2 of column 6", {Report(1, 3, {0, 5, 0x04})}, {{6, 2}}},
        {"a zero repeat count only skips the pair", {Report(1, 3, {0, 0, 0x04})}, {{1, 2}}},
        {"rows 0 and 1 are not drawn",
         {Report(5, 1, {0xFF})},
         {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}}},
        {"the last row is not drawn",
         {Report(405, 1, {0xFF})},
         {{5, 32}, {5, 33}, {5, 34}, {5, 35}, {5, 36}, {5, 37}, {5, 38}}},
        {"rows past the surface are not drawn", {Report(505, 1, {0xFF})}, {}},
        {"only the bytes the length names", {Report(101, 2, {0x04, 0x04, 0x04})}, {{1, 10}, {2, 10}}},
        {"length 0 draws nothing", {Report(101, 0, {0x04})}, {}},
        {"a byte run wraps into the next row block",
         {Report(198, 4, {0x04, 0x04, 0x04, 0x04})},
         {{98, 10}, {99, 10}, {1, 18}}},
        {"each report starts at its own address",
         {Report(101, 1, {0x04}), Report(150, 1, {0x04}), Report(103, 1, {0x04})},
         {{1, 10}, {3, 10}, {50, 10}}},
        {"the same pixel twice", {Report(101, 1, {0x04}), Report(101, 1, {0x04})}, {{1, 10}}},
        // The byte after one on column 0 is drawn at the next index.
        {"after column 0 the next bytes still draw",
         {Report(100, 3, {0xFF, 0x04, 0x04})},
         {{1, 10}, {2, 10}}},
        {"a zero run after column 0", {Report(200, 3, {0xFF, 0, 2})}, {}},
        {"a zero run after column 0, then a byte", {Report(200, 4, {0xFF, 0, 2, 0x01})}, {{3, 16}}},
        // At most the record's 43 bitmap bytes are read, whatever the length field says.
        {"length 255 reads the 43 bytes of the record",
         {Report(101, 255, Repeat(0x04, 43))},
         [] {
             // 43 bytes of 0x04 from address 101 give columns 1 to 43 of row 10, even though the
             // length says 255.
             TPoints p;
             for (int x = 1; x <= 43; ++x)
                 p.emplace_back(x, 10);
             return p;
         }()},
        {"a zero in the last byte has no repeat count in the record",
         {Report(101, 43,
                 [] {
                     // 42 draw bytes, then a zero whose count would lie past the record. That zero
                     // draws nothing, and the next report at 160 still draws (60, 10).
                     auto d = Repeat(0x04, 42);
                     d.push_back(0);
                     return d;
                 }()),
          Report(160, 1, {0x04})},
         [] {
             TPoints p;
             for (int x = 1; x <= 42; ++x)
                 p.emplace_back(x, 10);
             p.emplace_back(60, 10);
             return p;
         }()},
        {"a repeat count in the last byte",
         {Report(101, 255,
                 [] {
                     // 41 draw bytes, then a zero with count 9 in the record's last byte. The skip
                     // leaves no byte after it, so only columns 1 to 41 are drawn.
                     auto d = Repeat(0x04, 41);
                     d.push_back(0);
                     d.push_back(9);
                     return d;
                 }())},
         [] {
             TPoints p;
             for (int x = 1; x <= 41; ++x)
                 p.emplace_back(x, 10);
             return p;
         }()},
        {"the highest address", {Report(0xFFFF, 255, Repeat(0xFF, 43))}, {}},
    };
    // Each case gets a fresh image and analyser, so nothing carries over. The drawn pixels and the
    // stored points have to agree.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        QImage image = WhiteImage(100, 40);
        THIDReportAnalyser analyser;
        analyser.RegisterSignaturImage(&image, 100, 40);
        ASSERT_TRUE(analyser.IsActivated());
        for (const auto &report : c.Reports)
            analyser.AddReportData(report);
        EXPECT_EQ(BluePixels(image), c.Drawn);
        const std::set<std::pair<int, int>> expected(c.Drawn.begin(), c.Drawn.end());
        EXPECT_EQ(StoredPoints(analyser.Container()), expected);
    }
}

// Only a non-null canvas with width and height above 0 activates the analyser. A width of 200 on a
// 100-wide image still counts.
TEST(ReportAnalyser, IsActivatedOnlyWithASurfaceAndAPositiveSize) {
    QImage image = WhiteImage(100, 40);
    const struct {
        QImage *Canvas;
        int Width, Height;
        bool Active;
    } cases[] = {{&image, 100, 40, true},    {&image, 0, 40, false},  {&image, 100, 0, false},
                 {&image, -100, -40, false}, {&image, -1, 40, false}, {nullptr, 100, 40, false},
                 {nullptr, 0, 0, false},     {&image, 200, 40, true}};
    for (const auto &c : cases) {
        THIDReportAnalyser analyser;
        EXPECT_FALSE(analyser.IsActivated());
        analyser.RegisterSignaturImage(c.Canvas, c.Width, c.Height);
        EXPECT_EQ(analyser.IsActivated(), c.Active) << c.Width << " x " << c.Height;
        // An inactive analyser stores nothing for the same report that an active one stores.
        analyser.AddReportData(Report(101, 1, {0xFF}));
        EXPECT_EQ(analyser.Container().count() > 0, c.Active);
    }
    EXPECT_TRUE(BluePixels(image).size() > 0);
}

// The order matters. A report before registration is ignored. Registering again empties the store
// but leaves earlier pixels on the image. Registering a null canvas deactivates the analyser.
TEST(ReportAnalyser, RegistrationEmptiesTheStoreAndInactiveReportsAreIgnored) {
    QImage image = WhiteImage(100, 40);
    THIDReportAnalyser analyser;
    analyser.AddReportData(Report(101, 1, {0x04}));
    EXPECT_EQ(analyser.Container().count(), 0);
    analyser.RegisterSignaturImage(&image, 100, 40);
    analyser.AddReportData(Report(101, 1, {0x04}));
    EXPECT_EQ(analyser.Container().count(), 1);
    analyser.RegisterSignaturImage(&image, 100, 40);
    EXPECT_EQ(analyser.Container().count(), 0);
    analyser.RegisterSignaturImage(nullptr, 0, 0);
    analyser.AddReportData(Report(102, 1, {0x04}));
    EXPECT_EQ(analyser.Container().count(), 0);
    EXPECT_EQ(BluePixels(image), (TPoints{{1, 10}}));
}

// The registered size may be larger than the image: points are stored, pixels stay inside.
TEST(ReportAnalyser, PixelsOutsideTheImageAreNeverWritten) {
    // Reports at 160 and 110 each draw rows 8 to 15, at columns 60 and 10: 16 points stored. Only
    // column 10 can fall inside a 50 x 20 image, and nothing falls inside 1 x 1 or a null image.
    for (const QSize size : {QSize(50, 20), QSize(1, 1), QSize(0, 0)}) {
        QImage image = size.isEmpty() ? QImage() : WhiteImage(size.width(), size.height());
        THIDReportAnalyser analyser;
        analyser.RegisterSignaturImage(&image, 100, 40);
        analyser.AddReportData(Report(160, 1, {0xFF}));
        analyser.AddReportData(Report(110, 1, {0xFF}));
        EXPECT_EQ(analyser.Container().count(), 16);
        TPoints inside;
        for (int y = 8; y <= 15; ++y)
            if (10 < size.width() && y < size.height())
                inside.emplace_back(10, y);
        EXPECT_EQ(BluePixels(image), inside);
    }
}

TEST(ReportAnalyser, OtherImageFormatsGetBlueToo) {
    // RGB16 can hold pure blue exactly, so pixelColor compares equal.
    QImage image(100, 40, QImage::Format_RGB16);
    image.fill(Qt::black);
    THIDReportAnalyser analyser;
    analyser.RegisterSignaturImage(&image, 100, 40);
    analyser.AddReportData(Report(101, 1, {0x04}));
    EXPECT_EQ(image.pixelColor(1, 10), QColor(0, 0, 255));
}

// Byte i holds i + 1. Bytes 3 and 4 give LineNum1 0x0403, and indices 18 and 19 give the address
// 0x1413. Index 20 is the length (21), and the bitmap runs from index 21 (22) to index 63 (64),
// which is 43 bytes. Bytes from index 64 on are ignored.
TEST(ReportRecord, IsReadLittleEndianFromTheFirst64Bytes) {
    std::vector<std::uint8_t> data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);
    const THIDReport03 r = THIDReport03::FromReportData(data);
    EXPECT_EQ(r.ID, 1);
    EXPECT_EQ(r.PacketCounter, 2);
    EXPECT_EQ(r.LineNum1, 0x0403);
    EXPECT_EQ(r.XPos1, 0x0605);
    EXPECT_EQ(r.ZPressure2, 0x1211);
    EXPECT_EQ(r.AddrOfBitmap, 0x1413);
    EXPECT_EQ(r.BitmapDataLen, 21);
    EXPECT_EQ(r.BitmapData.front(), 22);
    EXPECT_EQ(r.BitmapData.back(), 64);
}

// A report shorter than the record is copied as far as it goes; the rest reads as 0. The data
// lives on the heap with nothing after it, so AddressSanitizer sees any read past it.
TEST(ReportRecord, AShortReportIsZeroFilled) {
    // The sizes sit at the edges of the fields: 20 to 22 around the start of the bitmap, and 63
    // and 64 at the end of the record.
    for (const std::size_t size : {std::size_t{10}, std::size_t{0}, std::size_t{20}, std::size_t{21},
                                   std::size_t{22}, std::size_t{63}, std::size_t{64}}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> data(size, 0xFF);
        // Address 101 and length 0x7F, so each carried 0xFF byte draws rows 8 to 15 of one column.
        // Size 63 carries 42 bytes, which gives 336 points.
        if (size > 20) {
            data[18] = 101;
            data[19] = 0;
            data[20] = 0x7F;
        }
        const THIDReport03 r = THIDReport03::FromReportData(data);
        EXPECT_EQ(r.ID, size > 0 ? 0xFF : 0);
        for (std::size_t i = 0; i < r.BitmapData.size(); ++i)
            EXPECT_EQ(r.BitmapData[i], 21 + i < size ? 0xFF : 0) << i;
        QImage image = WhiteImage(100, 40);
        THIDReportAnalyser analyser;
        analyser.RegisterSignaturImage(&image, 100, 40);
        analyser.AddReportData(r);
        // Only bytes the report carried draw.
        const int carried = size > 21 ? static_cast<int>(size) - 21 : 0;
        EXPECT_EQ(analyser.Container().count(), 8 * carried);
    }
}

// The order is that of the text "x;y". "10;5" comes before "1;1" because '0' sorts before ';', and
// '-' sorts before the digits. add returns the entry's index, and for a point already stored it
// returns the existing one.
TEST(PointStore, KeepsOneSortedEntryPerPoint) {
    TISegmentConatiner store;
    EXPECT_EQ(store.add(10, 5), 0);
    EXPECT_EQ(store.add(2, 3), 1); // "10;5" sorts before "2;3"
    EXPECT_EQ(store.add(1, 1), 1); // ";" sorts after the digits
    EXPECT_EQ(store.add(2, 3), 2);
    EXPECT_EQ(store.add(-3, 7), 0);
    EXPECT_EQ(store.add(12, 34), 2);
    EXPECT_EQ(store.count(), 5);
    const std::vector<TPoint> expected{{-3, 7}, {10, 5}, {12, 34}, {1, 1}, {2, 3}};
    for (int i = 0; i < store.count(); ++i)
        EXPECT_EQ(store.get(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(store.smoothe(0.5));
    EXPECT_EQ(store.count(), 5);
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // The int32 extremes are stored and read back unchanged.
    EXPECT_EQ(store.get(store.add(lo, hi)), (TPoint{lo, hi}));
    store.ClearList();
    EXPECT_EQ(store.count(), 0);
}

TEST(PointStore, APositionOutsideTheListThrowsAndReleasesTheLock) {
    TISegmentConatiner store;
    EXPECT_THROW(store.get(0), std::out_of_range);
    store.add(1, 2);
    // If a throwing get kept the lock, the add two lines on would block.
    EXPECT_THROW(store.get(-1), std::out_of_range);
    EXPECT_THROW(store.get(1), std::out_of_range);
    EXPECT_EQ(store.add(3, 4), 1);
    EXPECT_EQ(store.get(1), (TPoint{3, 4}));
}

// Several threads add overlapping points while another reads; run under ThreadSanitizer too.
TEST(PointStore, ConcurrentAddsKeepEveryPointOnce) {
    TISegmentConatiner store;
    constexpr int Threads = 4;
    constexpr int PerThread = 1500;
    std::atomic<bool> done{false};
    // The store only grows while the writers run, so the index n - 1 read from count stays in
    // range.
    std::thread reader([&] {
        while (!done.load()) {
            const int n = store.count();
            if (n > 0)
                (void)store.get(n - 1);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&store, t] {
            // Each thread shares half of its points with the next one.
            for (int i = 0; i < PerThread; ++i)
                store.add(t * PerThread / 2 + i, i % 7);
        });
    for (auto &w : writers)
        w.join();
    done = true;
    reader.join();
    // The expected set is built with the same formula, so points added by more than one thread
    // count once.
    std::set<std::pair<int, int>> expected;
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            expected.emplace(t * PerThread / 2 + i, i % 7);
    EXPECT_EQ(StoredPoints(store), expected);
    EXPECT_EQ(store.count(), static_cast<int>(expected.size()));
}

namespace {

// Each entry of /proc/self/task is one thread of this process. "." and ".." are skipped.
std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ids.insert(entry->d_name);
        closedir(dir);
    }
    return ids;
}

// The state letter follows ") " after the thread's name. rfind finds the last ')', since the name
// itself may contain one. '?' means the file could not be read.
char ThreadState(const std::string &id) {
    std::ifstream stat("/proc/self/task/" + id + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

} // namespace

// The analyser's thread sleeps: sampled many times, it is never found running or runnable.
TEST(ReportAnalyser, ItsThreadSleepsUntilTheAnalyserEnds) {
    // The thread list is taken before and after construction, so the one new id is the analyser's
    // thread.
    const auto before = ThreadIds();
    auto analyser = std::make_unique<THIDReportAnalyser>();
    std::vector<std::string> added;
    for (const auto &id : ThreadIds())
        if (!before.contains(id))
            added.push_back(id);
    ASSERT_EQ(added.size(), 1u);
    const std::string id = added.front();
    // Give it time to reach its wait (generous: the machine is shared).
    for (int i = 0; i < 1000 && ThreadState(id) != 'S'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // 50 samples 2 ms apart, about 100 ms in which any state other than 'S' counts.
    int running = 0;
    for (int i = 0; i < 50; ++i) {
        running += ThreadState(id) != 'S';
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(running, 0);
    analyser.reset();
    // The joined thread's entry may linger a moment. Only the analyser's own thread is looked at:
    // a thread that an earlier test left ending may go meanwhile.
    for (int i = 0; i < 1000 && ThreadIds().contains(id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ThreadIds().contains(id)) << "the analyser's thread ends with it";
}
