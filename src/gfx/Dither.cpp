// Error diffusion to the pad's 5-6-5 colours. Each channel is cut to its 5 or 6 bits as the plain
// packing does; what the cut loses goes to the neighbours to the right and below (Floyd-Steinberg), so
// that smooth areas keep their mean instead of banding. A pixel already on a 5-6-5 value loses nothing
// and passes nothing on.
#include "gfx/GfxImage.h"

#include <algorithm>
#include <array>

namespace {

TPixelBuffer Dither565(const TPixelBuffer &picture) {
    TPixelBuffer out = picture;
    const int w = picture.Width;
    constexpr std::array<int, 3> Shifts{16, 8, 0};
    constexpr std::array<int, 3> Masks{0xF8, 0xFC, 0xF8};
    // errors in sixteenths, for this row and the next, one pixel of room on either side
    std::vector<int> here(static_cast<std::size_t>(w + 2) * 3), below(here.size());
    for (int y = 0; y < picture.Height; ++y) {
        std::uint32_t *row = out.Row(y);
        std::fill(below.begin(), below.end(), 0);
        for (int x = 0; x < w; ++x) {
            std::uint32_t pixel = row[x] & 0xFF000000u;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t at = static_cast<std::size_t>(x + 1) * 3 + c;
                const int value =
                    std::clamp(static_cast<int>(row[x] >> Shifts[c] & 0xFF) + (here[at] + 8) / 16, 0, 255);
                const int kept = value & Masks[c];
                const int error = value - kept;
                pixel |= static_cast<std::uint32_t>(kept) << Shifts[c];
                here[at + 3] += error * 7;
                below[at - 3] += error * 3;
                below[at] += error * 5;
                below[at + 3] += error;
            }
            row[x] = pixel;
        }
        here.swap(below);
    }
    return out;
}

} // namespace

std::unique_ptr<std::stringstream> TGfxImage::RLECompress565(int conType, TDitherMode dither) const {
    if (dither == dmOff || conType != 1 || FHasAlpha || FTransparent)
        return RLECompress(conType, iType565);
    TGfxImage dithered;
    dithered.Assign(TGfxBitmap{Dither565(FBuffer)});
    std::unique_ptr<std::stringstream> result = dithered.RLECompress(conType, iType565);
    if (dither == dmOn)
        return result;
    std::unique_ptr<std::stringstream> plain = RLECompress(conType, iType565);
    const std::size_t plainSize = plain->str().size(), ditheredSize = result->str().size();
    return ditheredSize * 100 <= plainSize * (100 + DitherMaxGrowthPercent) ? std::move(result)
                                                                            : std::move(plain);
}
