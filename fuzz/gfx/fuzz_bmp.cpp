// Fuzzes the BMP reader: any input either decodes to a consistent buffer or throws EGfxError; whatever
// decodes must survive a round trip through the 24-bit writer.
#include "gfx/Bmp.h"
#include "gfx/GfxError.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    TPixelBuffer image;
    try {
        image = BmpDecode(std::span(data, size));
    } catch (const EGfxError &) {
        return 0;
    }
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        std::abort();
    if (image.Pixels.size() <= 256 * 256) {
        const TPixelBuffer back = BmpDecode(BmpEncode24(image));
        for (std::size_t i = 0; i < image.Pixels.size(); ++i)
            if (back.Pixels[i] != (image.Pixels[i] | 0xFF000000u))
                std::abort();
    }
    return 0;
}
