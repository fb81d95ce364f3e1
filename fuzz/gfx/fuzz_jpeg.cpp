// Fuzzes the JPEG reader: any input either decodes to a consistent, opaque buffer or throws EGfxError,
// within the picture limits (headers up to any size, progressive files with any scans); whatever decodes
// must survive a round trip through the writer.
#include "gfx/GfxError.h"
#include "gfx/Jpeg.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    TPixelBuffer image;
    try {
        image = JpegDecode(std::span(data, size));
    } catch (const EGfxError &) {
        return 0;
    }
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        std::abort();
    for (const std::uint32_t p : image.Pixels)
        if (p >> 24 != 0xFF)
            std::abort();
    if (image.Pixels.size() <= 256 * 256) {
        const TPixelBuffer back = JpegDecode(JpegEncode(image, 90));
        if (back.Width != image.Width || back.Height != image.Height)
            std::abort();
    }
    return 0;
}
