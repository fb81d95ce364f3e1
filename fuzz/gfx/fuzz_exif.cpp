// Fuzzes the EXIF orientation reader: any input, read as a JPEG file and as a bare TIFF block, gives an
// orientation from 1 to 8 without reading outside it, and turning a small picture by that orientation
// keeps its pixels.
#include "gfx/Orientation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    for (const int orientation : {JpegExifOrientation(input), ExifOrientation(input)}) {
        if (orientation < 1 || orientation > 8)
            std::abort();
        TPixelBuffer picture;
        picture.Width = 3;
        picture.Height = 2;
        picture.Pixels = {1, 2, 3, 4, 5, 6};
        const TPixelBuffer turned = GfxOrient(TPixelBuffer(picture), orientation);
        const bool swapped = OrientationSwapsSides(orientation);
        std::vector<std::uint32_t> pixels = turned.Pixels;
        std::sort(pixels.begin(), pixels.end());
        if (turned.Width != (swapped ? 2 : 3) || turned.Height != (swapped ? 3 : 2) ||
            pixels != picture.Pixels)
            std::abort();
    }
    return 0;
}
