// Fuzzes the PNG reader: any input either decodes to a consistent buffer or throws EGfxError; whatever
// decodes must survive a round trip through the writer with options taken from the input. Odd inputs are
// given correct chunk CRCs first, so that mutations reach past the CRC check into the chunk parsers.
#include "gfx/GfxError.h"
#include "gfx/Png.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void FixCrcs(std::vector<std::uint8_t> &file) {
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::size_t length = std::size_t{file[pos]} << 24 | std::size_t{file[pos + 1]} << 16 |
                                   std::size_t{file[pos + 2]} << 8 | file[pos + 3];
        if (length > file.size() - pos - 12)
            return;
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, file.data() + pos + 4, static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i)
            file[pos + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        pos += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<std::uint8_t> input(data, data + size);
    if (size % 2)
        FixCrcs(input);
    TPixelBuffer image;
    TPngInfo info;
    try {
        image = PngDecode(input, &info);
    } catch (const EGfxError &) {
        return 0;
    }
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        std::abort();
    if (image.Pixels.size() <= 128 * 128) {
        const std::uint8_t seed = data[size - 1];
        TPngWriteOptions options;
        options.FCompressionLevel = seed % 10;
        options.FInterlaced = seed & 0x10;
        options.FWriteAlpha = seed & 0x20;
        options.FMaxIdatSize = seed & 0x40 ? 100 : 65535;
        if (info.FHasTransparentColor && !options.FWriteAlpha)
            options.FTransparentColor = info.FTransparentColor;
        const TPixelBuffer back = PngDecode(PngEncode(image, options));
        for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
            const std::uint32_t rgb = image.Pixels[i] & 0xFFFFFFu;
            std::uint32_t expected = options.FWriteAlpha ? image.Pixels[i] : rgb | 0xFF000000u;
            if (options.FTransparentColor && rgb == *options.FTransparentColor)
                expected = rgb;
            if (back.Pixels[i] != expected)
                std::abort();
        }
    }
    return 0;
}
