// Loading a picture file straight into the size of a pad slot. The proportional fit samples only some
// source rows and columns (nearest neighbour), so PNG and JPEG files are decoded row by row into the
// fitted picture without ever holding the whole picture; the result is the same as loading the whole
// picture and fitting it.
#include "gfx/FileIo.h"
#include "gfx/FitCanvas.h"
#include "gfx/GfxImage.h"
#include "gfx/Jpeg.h"
#include "gfx/Png.h"

TGfxSize TGfxImage::LoadFromFileFitted(const std::string &FName, int dstWidth, int dstHeight,
                                       std::uint32_t bgcolor) {
    const TGfxFileType type = GfxFileTypeOf(FName);
    if (type == gftBMP || type == gftIMG) {
        TGfxImage image;
        image.LoadFromFile(FName);
        const TGfxSize size{image.Width(), image.Height()};
        image.ResizeProportional(dstWidth, dstHeight, bgcolor);
        Assign(TGfxBitmap{std::move(image.FBuffer), false, image.FTransparent, image.FTransparentColor});
        return size;
    }
    TFitCanvas canvas(dstWidth, dstHeight, bgcolor);
    if (type == gftJPG) {
        // The file is small next to its pixels, and the checks before decoding look at all of it.
        JpegDecodeFitted(GfxReadFileBytes(FName), canvas);
        const TGfxSize size = canvas.SourceSize();
        Assign(canvas.Take(false, 0));
        return size;
    }
    TGfxFileSource file(FName);
    const TPngInfo info = PngDecodeFitted(file, canvas);
    const TGfxSize size = canvas.SourceSize();
    const std::uint32_t c = info.FTransparentColor;
    Assign(canvas.Take(info.FHasTransparentColor, ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16)));
    return size;
}
