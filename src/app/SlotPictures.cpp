/*
 * Moves pictures between Qt's QImage and the pad's TGfxImage and builds what a slot shows and
 * writes. AssignPicture and PictureOf convert in each direction through 32-bit ARGB or RGB pixels.
 * SlotPicture relies on both to fit a picture of another size to the slot. PadFilePicture decodes
 * a downloaded pad file and passes the result through SlotPicture. SlotPadStream converts the
 * preview pictures back and compresses them for an upload.
 */
#include "app/SlotPictures.h"

#include "app/CommandLine.h"
#include "diag/HidLogFile.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include <algorithm>
#include <sstream>
#include <utility>

// Copies row by row through constScanLine, so the QImage's line stride never has to match the
// bitmap's row layout.
void AssignPicture(TGfxImage &Target, const QImage &Picture) {
    const bool alpha = Picture.hasAlphaChannel();
    const QImage source = Picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    TGfxBitmap bitmap;
    bitmap.HasAlpha = alpha;
    bitmap.Buffer.Width = source.width();
    bitmap.Buffer.Height = source.height();
    bitmap.Buffer.Pixels.resize(static_cast<std::size_t>(source.width()) * source.height());
    for (int y = 0; y < source.height(); ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(source.constScanLine(y));
        std::copy(row, row + source.width(), bitmap.Buffer.Row(y));
    }
    // An opaque source has every pixel's top byte forced to 0xFF, so the bitmap holds fully opaque
    // pixels even though HasAlpha is false.
    if (!alpha)
        for (std::uint32_t &p : bitmap.Buffer.Pixels)
            p |= 0xFF000000u;
    Target.Assign(std::move(bitmap));
}

QImage PictureOf(const TGfxImage &Image) {
    const std::unique_ptr<TGfxBitmap> bitmap = Image.PNGFileToBitmap();
    if (!bitmap || bitmap->Buffer.Width <= 0 || bitmap->Buffer.Height <= 0)
        return {};
    const TPixelBuffer &buffer = bitmap->Buffer;
    // The QImage only borrows the bitmap's pixels, and the bitmap is freed when this function
    // returns.
    const QImage wrapped(reinterpret_cast<const uchar *>(buffer.Pixels.data()), buffer.Width, buffer.Height,
                         static_cast<qsizetype>(buffer.Width) * 4,
                         bitmap->HasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The copy gives the result its own pixels, so it outlives the bitmap.
    return wrapped.copy();
}

QImage SlotPicture(const QImage &Picture, const TFileDescriptor &Row) {
    if (Picture.isNull())
        throw EGfxError("the slot's picture cannot be made");
    // A picture already at the slot's size is returned as it is, without a round trip through
    // TGfxImage.
    if (Picture.width() == Row.Width && Picture.height() == Row.Height)
        return Picture;
    TGfxImage picture;
    AssignPicture(picture, Picture);
    const TCommandLine &line = ProgramCommandLine();
    picture.FitToSize(Row.Width, Row.Height, line.FitColor, line.Fit);
    QImage fitted = PictureOf(picture);
    if (fitted.isNull())
        throw EGfxError("the slot's picture cannot be made");
    return fitted;
}

QImage PadFilePicture(const std::string &Data, const TFileDescriptor &Row) {
    const TGfxSize claimed =
        GfxPadImageHeaderSize({reinterpret_cast<const std::uint8_t *>(Data.data()), Data.size()});
    const auto pixels = [](std::uint64_t w, std::uint64_t h) { return w * h; };
    // Products are taken in 64 bits so large headers cannot overflow. For example, a 320 x 240
    // slot allows 4 x 76800 = 307200 pixels, so a header claiming 1024 x 1024 = 1048576 is refused
    // before any decoding.
    if (pixels(claimed.Width, claimed.Height) > PadFileMaxSlotMultiple * pixels(Row.Width, Row.Height))
        throw EGfxError("its header claims " + std::to_string(claimed.Width) + " x " +
                        std::to_string(claimed.Height) + " pixels, more than four times the slot's " +
                        std::to_string(Row.Width) + " x " + std::to_string(Row.Height) + "; not decoded");
    TGfxImage picture;
    std::stringstream stream(Data);
    picture.LoadFromIMGStream(&stream);
    if (picture.Width() > 0 && picture.Height() > 0 &&
        (picture.Width() != Row.Width || picture.Height() != Row.Height))
        LogMessage(0, "DownLoadImage:: " + Row.FName + " holds a picture of " +
                          std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
                          " pixels, the slot has " + std::to_string(Row.Width) + " x " +
                          std::to_string(Row.Height) +
                          ": it is shown fitted, and an upload writes it fitted");
    // A decode that yields no pixels gives a null QImage, and SlotPicture then raises.
    return SlotPicture(PictureOf(picture), Row);
}

std::unique_ptr<std::istream> SlotPadStream(const QImage *Background, const QImage *Foreground,
                                            bool Transparent, TDitherMode Dither) {
    TGfxImage picture;
    TGfxImage foreground;
    // With no foreground at all, the empty TGfxImage is compressed as it is.
    if (Foreground != nullptr && Background != nullptr) {
        AssignPicture(picture, *Background);
        AssignPicture(foreground, *Foreground);
        picture.AddAsTransparentLayer(&foreground);
    } else if (Foreground != nullptr) {
        AssignPicture(picture, *Foreground);
    }
    // A Transparent slot passes 2 to RLECompress565, and any other slot passes 1.
    return picture.RLECompress565(Transparent ? 2 : 1, Dither);
}
