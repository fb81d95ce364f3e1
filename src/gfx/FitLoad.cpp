// Loading a picture file straight into the size of a pad slot. The nearest-neighbour fit samples only
// some source rows and columns, so PNG and JPEG files are decoded row by row into the fitted picture
// without ever holding the whole picture; the result is the same as loading the whole picture and
// fitting it. A smooth fit of a JPEG lets libjpeg decode it at a reduced scale first.
#include "gfx/FileIo.h"
#include "gfx/FitCanvas.h"
#include "gfx/GfxImage.h"
#include "gfx/Jpeg.h"
#include "gfx/Orientation.h"
#include "gfx/Png.h"

namespace {

constexpr std::uint32_t ArgbToTColor(std::uint32_t c) {
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

} // namespace

TGfxSize TGfxImage::LoadFromFileFitted(const std::string &FName, int dstWidth, int dstHeight,
                                       std::uint32_t bgcolor, const TFitOptions &options) {
    const TGfxFileType type = GfxFileTypeOf(FName);
    const bool streamed = options == GfxNearestFit;
    TGfxImage image;
    TGfxSize size;
    if (type == gftJPG) {
        // The file is small next to its pixels, and the checks before decoding look at all of it.
        const std::vector<std::uint8_t> bytes = GfxReadFileBytes(FName);
        const int orientation = JpegExifOrientation(bytes);
        if (streamed && orientation == 1) {
            TFitCanvas canvas(dstWidth, dstHeight, bgcolor);
            JpegDecodeFitted(bytes, canvas);
            size = canvas.SourceSize();
            Assign(canvas.Take(false, 0));
            return size;
        }
        const bool swap = OrientationSwapsSides(orientation);
        // The least size that still gives every drawn pixel one source pixel or more, as stored.
        const TJpegScale scale = [&](int width, int height) {
            size = swap ? TGfxSize{height, width} : TGfxSize{width, height};
            if (options.FFilter != ffSmooth)
                return TGfxSize{width, height};
            const TRect r = GfxFitRect(size.Width, size.Height, dstWidth, dstHeight, options.FMode);
            return swap ? TGfxSize{r.Bottom - r.Top, r.Right - r.Left}
                        : TGfxSize{r.Right - r.Left, r.Bottom - r.Top};
        };
        image.Assign(TGfxBitmap{GfxOrient(JpegDecode(bytes, &scale), orientation)});
        image.FitInto(GfxFitRect(size.Width, size.Height, dstWidth, dstHeight, options.FMode), dstWidth,
                      dstHeight, bgcolor, options.FFilter);
    } else {
        if (streamed && type != gftBMP && type != gftIMG) {
            TFitCanvas canvas(dstWidth, dstHeight, bgcolor);
            TGfxFileSource file(FName);
            const TPngInfo info = PngDecodeFitted(file, canvas);
            if (info.FOrientation == 1) {
                size = canvas.SourceSize();
                Assign(canvas.Take(info.FHasTransparentColor, ArgbToTColor(info.FTransparentColor)));
                return size;
            }
        }
        image.LoadFromFile(FName);
        size = {image.Width(), image.Height()};
        image.ResizeProportional(dstWidth, dstHeight, bgcolor, options);
    }
    Assign(TGfxBitmap{std::move(image.FBuffer), false, image.FTransparent, image.FTransparentColor});
    return size;
}
