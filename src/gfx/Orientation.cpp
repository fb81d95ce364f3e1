/*
 * Reads the EXIF orientation from a TIFF block or from a JPEG's marker segments, and turns a pixel
 * buffer to match it. JpegExifOrientation walks the segments before the first scan and passes the
 * first APP1 body that begins with the Exif name to ExifOrientation. ExifOrientation reads only
 * the first IFD through TTiffReader, in the block's own byte order. GfxOrient copies each shown
 * pixel from a stored one, using one of eight walks given as a start index and two steps.
 */
#include "gfx/Orientation.h"

#include <cstring>
#include <utility>

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t TypeShort = 3;

// U16 and U32 do no bounds checks, so every read is preceded by a Has test or by the size check at
// the top of ExifOrientation.
class TTiffReader {
public:
    TTiffReader(std::span<const std::uint8_t> data, bool bigEndian) : FData(data), FBig(bigEndian) {}
    bool Has(std::size_t pos, std::size_t count) const {
        // The test compares count with the space left after pos rather than computing pos + count,
        // so an offset near the top of size_t cannot wrap around.
        return pos <= FData.size() && count <= FData.size() - pos;
    }
    std::uint32_t U16(std::size_t pos) const {
        return FBig ? (std::uint32_t{FData[pos]} << 8 | FData[pos + 1])
                    : (std::uint32_t{FData[pos + 1]} << 8 | FData[pos]);
    }
    std::uint32_t U32(std::size_t pos) const {
        // In II order the bytes 01 02 03 04 give U16(pos) = 0x0201 and U16(pos + 2) = 0x0403, and
        // so 0x04030201.
        return FBig ? (U16(pos) << 16 | U16(pos + 2)) : (U16(pos + 2) << 16 | U16(pos));
    }

private:
    std::span<const std::uint8_t> FData;
    bool FBig;
};

} // namespace

int ExifOrientation(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8)
        return 1;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    const TTiffReader in(tiff, big);
    if (in.U16(2) != 42)
        return 1;
    // The IFD offset comes straight from the file and is first trusted only after Has has checked
    // it.
    const std::size_t ifd = in.U32(4);
    if (!in.Has(ifd, 2))
        return 1;
    const std::size_t count = in.U16(ifd);
    // Each entry is 12 bytes: tag, type, count and a 4-byte value field. The first entry that runs
    // past the block ends the search with 1.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (!in.Has(entry, 12))
            return 1;
        if (in.U16(entry) != OrientationTag)
            continue;
        // Only a single SHORT is accepted; its value then sits in the first two bytes of the value
        // field.
        if (in.U16(entry + 2) != TypeShort || in.U32(entry + 4) != 1)
            return 1;
        const std::uint32_t value = in.U16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

int JpegExifOrientation(std::span<const std::uint8_t> jpeg) {
    constexpr std::uint8_t Sos = 0xDA, Eoi = 0xD9, App1 = 0xE1;
    constexpr char ExifName[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return 1;
    std::size_t pos = 2;
    // The loop needs four bytes for a marker and its length. The length check below keeps pos at
    // or below the size, so the subtraction cannot wrap.
    while (jpeg.size() - pos >= 4) {
        if (jpeg[pos] != 0xFF)
            return 1;
        const std::uint8_t marker = jpeg[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // The EXIF record is searched for only before the entropy-coded data, so a record placed
        // after the first scan is not found.
        if (marker == Sos || marker == Eoi)
            return 1;
        // The length is big-endian and counts its own two bytes but not the marker. For example,
        // 0x0010 gives a 14-byte body at pos + 4 and puts the next marker at pos + 18.
        const std::size_t length = std::size_t{jpeg[pos + 2]} << 8 | jpeg[pos + 3];
        if (length < 2 || length > jpeg.size() - pos - 2)
            return 1;
        const std::span<const std::uint8_t> body = jpeg.subspan(pos + 4, length - 2);
        // The first APP1 segment with the Exif name decides the result, even if its TIFF block is
        // broken and yields 1.
        if (marker == App1 && body.size() >= sizeof ExifName &&
            std::memcmp(body.data(), ExifName, sizeof ExifName) == 0)
            return ExifOrientation(body.subspan(sizeof ExifName));
        pos += 2 + length;
    }
    return 1;
}

TPixelBuffer GfxOrient(TPixelBuffer &&picture, int orientation) {
    // Orientation 1 and out-of-range values give back the same buffer, moved, with no copy.
    if (orientation < 2 || orientation > 8)
        return std::move(picture);
    const int w = picture.Width, h = picture.Height;
    TPixelBuffer out;
    const bool swap = OrientationSwapsSides(orientation);
    out.Width = swap ? h : w;
    out.Height = swap ? w : h;
    out.Pixels.resize(picture.Pixels.size());
    // The stored pixel that shown pixel (x, y) takes is at index start + x * stepX + y * stepY.
    const std::ptrdiff_t W = w, H = h;
    struct TWalk {
        std::ptrdiff_t Start, StepX, StepY;
    };
    // The table is indexed by orientation directly; entries 0 and 1 are the identity. For
    // orientation 6 with w = 3 and h = 2, the output is 2 wide and 3 tall, with start 3, stepX -3
    // and stepY 1. Shown (0,0) then takes stored index 3, which is (0,1), and shown (1,0) takes
    // index 0, which is (0,0): the left column read bottom to top becomes the top row.
    const TWalk walks[9] = {{0, 1, W},
                            {0, 1, W},
                            {W - 1, -1, W},       // mirrored left to right
                            {H * W - 1, -1, -W},  // turned by a half
                            {(H - 1) * W, 1, -W}, // mirrored top to bottom
                            {0, W, 1},            // mirrored along the diagonal
                            {(H - 1) * W, -W, 1}, // turned a quarter clockwise
                            {H * W - 1, -W, -1},  // mirrored along the other diagonal
                            {W - 1, W, -1}};      // turned a quarter anticlockwise
    const TWalk &walk = walks[orientation];
    const std::uint32_t *src = picture.Pixels.data();
    for (int y = 0; y < out.Height; ++y) {
        std::uint32_t *row = out.Row(y);
        // Each output row starts at Start + y * StepY and then moves StepX per pixel.
        std::ptrdiff_t at = walk.Start + y * walk.StepY;
        for (int x = 0; x < out.Width; ++x, at += walk.StepX)
            row[x] = src[at];
    }
    return out;
}
