// The one size check of a picture.
#include "gfx/GfxLimits.h"

#include "gfx/GfxError.h"

namespace {

std::string MiB(std::uint64_t bytes) {
    // Rounds up to whole MiB: 1 byte gives "1 MiB", 1048576 gives "1 MiB", 1048577 gives "2 MiB".
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

} // namespace

void GfxCheckPictureSize(const std::string &what, std::uint64_t width, std::uint64_t height,
                         std::uint64_t workBytes) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // both sides below 2^32, so the product cannot overflow
    if (width > UINT32_MAX || height > UINT32_MAX || width * height > GfxMaxPixels)
        throw EGfxError(what + ": a picture of " + size + " pixels has more than the " +
                        std::to_string(GfxMaxPixels) + " pixels a picture may have");
    const std::uint64_t bytes = width * height * 4 + workBytes;
    // workBytes is tested on its own because a huge value added to the pixel bytes (here at most 4
    // * 2^28) could wrap around and slip past the sum test.
    if (workBytes > GfxMaxLoadBytes || bytes > GfxMaxLoadBytes)
        throw EGfxError(what + ": a picture of " + size + " pixels needs " + MiB(bytes) +
                        " to load, more than the " + MiB(GfxMaxLoadBytes) + " one picture may use");
}
