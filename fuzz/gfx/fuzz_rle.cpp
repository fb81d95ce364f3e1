// Feeds arbitrary bytes to the pad-format decoder; every input must decode or raise EGfxError, and a
// decoded picture must survive encoding and decoding again.
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Headers up to the 1 GiB limit are legal; keep the fuzzer's own inputs small so that it stays fast.
    const auto byte = [&](std::size_t i) -> std::uint64_t { return i < size ? data[i] : 0; };
    if ((byte(2) | byte(3) << 8) * (byte(4) | byte(5) << 8) > (1u << 16))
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
    TGfxImage image;
    image.Assign(*bitmap);
    const auto encoded = image.RLECompress(data[0] == 2 ? 2 : 1, iType565);
    const auto again = TGfxImage::RLEStreamDecompress(*encoded);
    if (again->Buffer.Pixels != buffer.Pixels)
        std::abort();
    return 0;
}
