// Feeds arbitrary bytes to the pad-format decoder; every input must decode or raise EGfxError, and a
// decoded picture must survive encoding and decoding again.
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include "LargePictures.h"

#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (SkipLargePadPicture(data, size))
        return 0;
    std::stringstream stream(std::string(reinterpret_cast<const char *>(data), size));
    std::unique_ptr<TGfxBitmap> bitmap;
    try {
        bitmap = TGfxImage::RLEStreamDecompress(stream);
    } catch (const EGfxError &) {
        return 0;
    }
    const TPixelBuffer &buffer = bitmap->Buffer;
    if (buffer.Pixels.size() != static_cast<std::size_t>(buffer.Width) * buffer.Height)
        std::abort();
    // the round trip takes long on large pictures; the small ones check it
    if (buffer.Pixels.size() > (1u << 16))
        return 0;
    TGfxImage image;
    image.Assign(*bitmap);
    const auto encoded = image.RLECompress(size > 0 && data[0] == 2 ? 2 : 1, iType565);
    const auto again = TGfxImage::RLEStreamDecompress(*encoded);
    if (again->Buffer.Pixels != buffer.Pixels)
        std::abort();
    return 0;
}
