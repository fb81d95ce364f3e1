/*
 * Decodes 64-byte pad records and draws their run-length-coded bitmap. FromReportData unpacks a
 * record, and AddReportData walks its bitmap bytes from AddrOfBitmap on. DrawByte maps each byte
 * to a column and an 8-row block, paints set bits blue on the registered image and stores them as
 * "x;y" texts in a sorted, locked container. RegisterSignaturImage resets the byte counter and the
 * store; until it has set a canvas and positive sizes, AddReportData does nothing.
 */
#include "reports/HidRleReports.h"

#include "platform/TextUnits.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace {

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
std::uint16_t Word(const std::array<std::uint8_t, THIDReport03::RecordSize> &r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

// Accepts only text that is wholly a decimal int32: "12" gives 12, while "12a", "" and "-" give
// nothing.
std::optional<std::int32_t> ToInt(const std::string &Text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (ec != std::errc() || end != Text.data() + Text.size())
        return std::nullopt;
    return value;
}

} // namespace

THIDReport03 THIDReport03::FromReportData(std::span<const std::uint8_t> Data) {
    std::array<std::uint8_t, RecordSize> r{};
    std::copy_n(Data.begin(), std::min(Data.size(), RecordSize), r.begin());
    THIDReport03 report;
    report.ID = r[0];
    report.PacketCounter = r[1];
    report.LineNum1 = Word(r, 2);
    report.XPos1 = Word(r, 4);
    report.YPos1 = Word(r, 6);
    report.ZPressure1 = Word(r, 8);
    report.LineNum2 = Word(r, 10);
    report.XPos2 = Word(r, 12);
    report.YPos2 = Word(r, 14);
    report.ZPressure2 = Word(r, 16);
    report.AddrOfBitmap = Word(r, 18);
    report.BitmapDataLen = r[20];
    std::copy_n(r.begin() + 21, BitmapDataSize, report.BitmapData.begin());
    return report;
}

TISegmentConatiner::~TISegmentConatiner() {
    ClearList();
}

void TISegmentConatiner::ClearList() {
    const std::lock_guard lock(FCSection);
    FSegments.clear();
}

std::int32_t TISegmentConatiner::count() const {
    const std::lock_guard lock(FCSection);
    return static_cast<std::int32_t>(FSegments.size());
}

std::int32_t TISegmentConatiner::add(std::int32_t x, std::int32_t y) {
    // The texts are compared as strings, so "10;5" precedes "2;3". The returned position is where
    // the text already was or has just been inserted.
    const std::string text = std::to_string(x) + ";" + std::to_string(y);
    const std::lock_guard lock(FCSection);
    const auto at = std::lower_bound(FSegments.begin(), FSegments.end(), text);
    const auto position = static_cast<std::int32_t>(at - FSegments.begin());
    if (at == FSegments.end() || *at != text)
        FSegments.insert(at, text);
    return position;
}

TPoint TISegmentConatiner::get(std::int32_t index) const {
    std::string text;
    {
        const std::lock_guard lock(FCSection);
        if (index < 0 || static_cast<std::size_t>(index) >= FSegments.size())
            throw std::out_of_range("TISegmentConatiner.get: no point at position " + std::to_string(index));
        text = FSegments[static_cast<std::size_t>(index)];
    }
    std::vector<std::string> parts;
    SplitByChar(text, ';', parts);
    // An entry that does not split into two integers yields the point (0, 0) rather than an error.
    if (parts.size() != 2)
        return {};
    const auto x = ToInt(parts[0]);
    const auto y = ToInt(parts[1]);
    return x && y ? TPoint{*x, *y} : TPoint{};
}

bool TISegmentConatiner::smoothe(double) {
    return true;
}

THIDReportAnalyser::THIDReportAnalyser() {
    FThread = std::thread([this] { Idle(); });
    RegisterSignaturImage(nullptr, 0, 0);
}

THIDReportAnalyser::~THIDReportAnalyser() {
    {
        const std::lock_guard lock(FIdleMutex);
        FTerminated = true;
    }
    FIdleWake.notify_all();
    RegisterSignaturImage(nullptr, 0, 0);
    FThread.join();
}

void THIDReportAnalyser::Idle() {
    std::unique_lock lock(FIdleMutex);
    // The wait ends only when the destructor sets FTerminated under this mutex and notifies. The
    // predicate keeps a notification sent before the wait from being missed.
    FIdleWake.wait(lock, [this] { return FTerminated; });
}

void THIDReportAnalyser::RegisterSignaturImage(QImage *canvas, std::int32_t Width, std::int32_t Height) {
    FbyteIndex = 0;
    FWidth = Width;
    FHeight = Height;
    Fcanvas = canvas;
    FContainer.ClearList();
}

bool THIDReportAnalyser::IsActivated() const {
    return Fcanvas != nullptr && FWidth > 0 && FHeight > 0;
}

void THIDReportAnalyser::AddReportData(const THIDReport03 &Report) {
    const THIDReport03 report = Report;
    if (!IsActivated())
        return;
    // Each report restarts the counter at its own address, so nothing carries over from the
    // previous report's position.
    FbyteIndex = report.AddrOfBitmap;
    const std::size_t used = std::min<std::size_t>(report.BitmapDataLen, report.BitmapData.size());
    std::size_t p = 0;
    while (p < used) {
        const std::uint8_t b = report.BitmapData[p];
        if (b != 0) {
            DrawByte(b);
            p += 1;
        } else {
            // A repeat count beyond the record ends the report.
            if (p + 1 >= report.BitmapData.size())
                break;
            // A zero byte followed by n advances the counter by n positions without drawing: 0x00,
            // 0x03 skips three bitmap bytes.
            FbyteIndex += report.BitmapData[p + 1];
            p += 2;
        }
    }
}

void THIDReportAnalyser::DrawByte(std::uint8_t b) {
    // Bytes run across, then down. With width 100, byte 250 is column 50 of block 2, which covers
    // rows 16 to 23; bit i is row 8 * block + i.
    const std::int32_t column = FbyteIndex % FWidth;
    const std::int32_t block = FbyteIndex / FWidth;
    ++FbyteIndex;
    // Column 0 is never drawn; the bytes after it still are.
    if (column < 1)
        return;
    for (int i = 0; i < 8; ++i) {
        if ((b & (1u << i)) == 0)
            continue;
        const std::int32_t y = 8 * block + i;
        // With height 48, only rows 2 to 46 are drawn.
        if (y <= 1 || y >= FHeight - 1)
            continue;
        FContainer.add(column, y);
        // The point is stored even when it lies outside the image; only the pixel write is bounded
        // by the image's size.
        if (column < Fcanvas->width() && y < Fcanvas->height())
            Fcanvas->setPixelColor(column, y, QColor(0, 0, 255));
    }
}
