// The report analyser: turns the run-length-coded signature bitmap of a pad's input reports into
// blue pixels on a registered surface and into a sorted store of the drawn points.
//
// How the pad finder uses it (all on the GUI thread):
//   THIDReportAnalyser analyser;                        // inactive; its idle thread starts
//   analyser.RegisterSignaturImage(&image, w, h);       // QImage owned by the caller; null deactivates
//   ... for every input report (Data, Size) of a collected endpoint:
//   if (analyser.IsActivated())
//       analyser.AddReportData(THIDReport03::FromReportData({Data, Size}));
//   analyser.RegisterSignaturImage(nullptr, 0, 0);      // at the start of every search
// The finder's RegisterSignaturImage passes its arguments straight through; its
// RegisterSignaturDectrypt has nothing to do here. The registered image must outlive its
// registration (register null before freeing it).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

class QImage;

// One input report as the analyser reads it: 64 bytes, little-endian. Only AddrOfBitmap,
// BitmapDataLen and BitmapData are read.
struct THIDReport03 {
    static constexpr std::size_t RecordSize = 64;
    static constexpr std::size_t BitmapDataSize = 43;

    std::uint8_t ID = 0;
    std::uint8_t PacketCounter = 0;
    std::uint16_t LineNum1 = 0;
    std::uint16_t XPos1 = 0;
    std::uint16_t YPos1 = 0;
    std::uint16_t ZPressure1 = 0;
    std::uint16_t LineNum2 = 0;
    std::uint16_t XPos2 = 0;
    std::uint16_t YPos2 = 0;
    std::uint16_t ZPressure2 = 0;
    std::uint16_t AddrOfBitmap = 0; // number of the first bitmap byte the report carries
    std::uint8_t BitmapDataLen = 0; // bytes of BitmapData in use (the pad may name more than it holds)
    std::array<std::uint8_t, BitmapDataSize> BitmapData{};

    // The record from the data after the report ID: at most the first 64 bytes are taken; a shorter
    // report is copied as far as it goes and the rest is 0.
    static THIDReport03 FromReportData(std::span<const std::uint8_t> Data);
};

struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const TPoint &) const = default;
};

// The points drawn since the last registration: a sorted list of the texts "x;y" without
// duplicates, sorted by text (so (10, 5) comes before (2, 3)). Every operation takes the store's
// lock, so any thread may call them.
class TISegmentConatiner {
public:
    TISegmentConatiner() = default;
    ~TISegmentConatiner();
    TISegmentConatiner(const TISegmentConatiner &) = delete;
    TISegmentConatiner &operator=(const TISegmentConatiner &) = delete;

    void ClearList();
    std::int32_t count() const;
    // The point's position in the sorted list; a point already present keeps its entry.
    std::int32_t add(std::int32_t x, std::int32_t y);
    // The point at position index; throws std::out_of_range for a position outside 0 to count - 1.
    TPoint get(std::int32_t index) const;
    // Changes nothing.
    bool smoothe(double t);

private:
    mutable std::mutex FCSection;
    std::vector<std::string> FSegments;
};

// Owned by the pad finder. Its thread does none of the analysis: it sleeps until the analyser is
// destroyed. Registration and drawing run on the caller's thread and are not locked.
class THIDReportAnalyser {
public:
    THIDReportAnalyser();
    ~THIDReportAnalyser();
    THIDReportAnalyser(const THIDReportAnalyser &) = delete;
    THIDReportAnalyser &operator=(const THIDReportAnalyser &) = delete;

    // Registers the surface (not owned; null unregisters) with the bitmap's size in pixels, empties
    // the point store and restarts at bitmap byte 0. Pixels outside the image are never written.
    void RegisterSignaturImage(QImage *canvas, std::int32_t Width, std::int32_t Height);
    // A surface is registered and both sizes are positive.
    bool IsActivated() const;
    // Draws the report's bitmap bytes from byte AddrOfBitmap on: set bits become blue pixels and
    // stored points, except in column 0, rows 0 and 1 and the last row. A zero byte is followed by
    // a repeat count of zero bytes. Nothing past the record's 43 bitmap bytes is read. Does nothing
    // while inactive.
    void AddReportData(const THIDReport03 &Report);

    const TISegmentConatiner &Container() const { return FContainer; }

private:
    void DrawByte(std::uint8_t b);
    void Idle();

    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::int32_t FbyteIndex = 0;
    TISegmentConatiner FContainer;
    QImage *Fcanvas = nullptr;

    std::mutex FIdleMutex;
    std::condition_variable FIdleWake;
    bool FTerminated = false;
    std::thread FThread;
};
