// The geometry of TGfxImage: fitting with borders, stretching (nearest neighbour) and cropping to
// the content that differs from a background color.
#include "gfx/FitCanvas.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "gfx/Resample.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a toolkit colour (red in the low byte) into opaque 0xAARRGGBB, e.g. 0x123456 becomes
// 0xFF563412.
constexpr std::uint32_t TColorToArgb(std::uint32_t c) {
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Every pixel starts as argb. Negative sizes are refused here because, cast to std::uint64_t, they
// would become huge values that GfxCheckPictureSize would report with a misleading size.
TPixelBuffer NewBuffer(int width, int height, std::uint32_t argb) {
    if (width < 0 || height < 0)
        throw EGfxError("Target size out of range: " + std::to_string(width) + " x " +
                        std::to_string(height));
    GfxCheckPictureSize("Target size", static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    TPixelBuffer buffer;
    buffer.Width = width;
    buffer.Height = height;
    buffer.Pixels.assign(static_cast<std::size_t>(width) * height, argb);
    return buffer;
}

// Mixes each colour channel as (s*a + d*(255-a) + 127) / 255, rounded to nearest; the result is
// always opaque. For s=255, d=0, a=128: 32767 / 255 gives 128.
inline std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src, std::uint32_t a) {
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

// A degenerate rectangle or source, or one that lies wholly outside the target, leaves FY0 = FY1 =
// 0 and no columns, so nothing is drawn. The 64-bit products keep (dx - Left) * width from
// overflowing. For Left=10, Right=30 and width=40, target columns 10, 11 and 29 sample 0, 2 and
// 38. A negative Left (cover mode) clips to target column 0, which samples further into the
// source.
TStretchPlan::TStretchPlan(int width, int height, const TRect &rect, int targetWidth, int targetHeight)
    : FRect(rect), FHeight(height) {
    const std::int64_t rw = static_cast<std::int64_t>(rect.Right) - rect.Left;
    FRectHeight = static_cast<std::int64_t>(rect.Bottom) - rect.Top;
    if (rw <= 0 || FRectHeight <= 0 || width <= 0 || height <= 0)
        return;
    FX0 = std::max(rect.Left, 0);
    const int x1 = std::min(rect.Right, targetWidth);
    const int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, targetHeight);
    if (FX0 >= x1 || y0 >= y1)
        return;
    FY0 = y0;
    FY1 = y1;
    FColumns.resize(static_cast<std::size_t>(x1 - FX0));
    for (int dx = FX0; dx < x1; ++dx)
        FColumns[dx - FX0] = static_cast<int>((dx - rect.Left) * static_cast<std::int64_t>(width) / rw);
}

// Pixels of the transparent colour are not drawn, pixels with alpha are blended over the target.
void TStretchPlan::DrawRow(std::uint32_t *dst, const std::uint32_t *src, const TStretchMode &mode) const {
    // dst is moved to the first drawn column, so that index i matches FColumns[i].
    dst += FX0;
    const std::size_t n = FColumns.size();
    const int *columns = FColumns.data();
    // An opaque, unkeyed source is copied with its alpha forced to 255.
    if (!mode.FKeyed && !mode.FHasAlpha) {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = src[columns[i]] | 0xFF000000u;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = src[columns[i]];
        // The key compares RGB only, so the alpha byte never matters. An alpha of 0 leaves the
        // target pixel as it was.
        if (mode.FKeyed && (p & 0xFFFFFF) == mode.FKey)
            continue;
        const std::uint32_t a = mode.FHasAlpha ? p >> 24 : 255;
        if (a == 255)
            dst[i] = p | 0xFF000000u;
        else if (a != 0)
            dst[i] = BlendOver(dst[i], p, a);
    }
}

// Uses the smaller scale factor, so the whole picture fits, and centres it by halving the margins.
// For 200x100 into 100x100, the scale is 0.5 and the rect is {0, 25, 100, 75}. Because Right and
// Bottom mirror the truncated margins, an odd difference makes the span one pixel longer than the
// scaled size.
TRect GfxProportionalRect(int width, int height, int dstWidth, int dstHeight) {
    const long double sx = static_cast<long double>(dstWidth) / width;
    const long double sy = static_cast<long double>(dstHeight) / height;
    const double scale = static_cast<double>(sy <= sx ? sy : sx);
    const long double newWidth = std::trunc(static_cast<long double>(width) * scale);
    const long double newHeight = std::trunc(static_cast<long double>(height) * scale);
    TRect rect;
    rect.Left = static_cast<std::int32_t>(std::fabs(dstWidth - newWidth) * 0.5L);
    rect.Top = static_cast<std::int32_t>(std::fabs(dstHeight - newHeight) * 0.5L);
    rect.Right = dstWidth - rect.Left;
    rect.Bottom = dstHeight - rect.Top;
    return rect;
}

TRect GfxFitRect(int width, int height, int dstWidth, int dstHeight, TFitMode mode) {
    if (mode == fmContain)
        return GfxProportionalRect(width, height, dstWidth, dstHeight);
    // Cover mode takes the larger factor. For 200x100 into 100x100, the scale is 1 and the width
    // overflows by 100, giving Left -50 and Right 150, while the height gives Top 0 and Bottom
    // 100.
    const long double sx = static_cast<long double>(dstWidth) / width;
    const long double sy = static_cast<long double>(dstHeight) / height;
    const double scale = static_cast<double>(sy >= sx ? sy : sx);
    // The axis of the larger factor may truncate to one pixel short of the target: it then spans it.
    const auto span = [scale](int size, int target, std::int32_t &start, std::int32_t &end) {
        // far beyond any target, so the ends stay in range
        const auto scaled = std::min<std::int64_t>(
            static_cast<std::int64_t>(std::trunc(static_cast<long double>(size) * scale)),
            std::int64_t{1} << 30);
        const std::int64_t overflow = std::max<std::int64_t>(scaled - target, 0);
        start = static_cast<std::int32_t>(-(overflow / 2));
        end = static_cast<std::int32_t>(start + std::max<std::int64_t>(scaled, target));
    };
    TRect rect;
    span(width, dstWidth, rect.Left, rect.Right);
    span(height, dstHeight, rect.Top, rect.Bottom);
    return rect;
}

// False when a size is non-positive or the contain rect collapses. For 1000x1 into 10x10, the
// scaled height truncates to 0 and Top = Bottom = 5.
bool GfxFitKeepsPixels(int width, int height, int dstWidth, int dstHeight) {
    if (width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    const TRect rect = GfxProportionalRect(width, height, dstWidth, dstHeight);
    return rect.Right > rect.Left && rect.Bottom > rect.Top;
}

// Begins as the whole target, opaque, in the background colour, which stays wherever the fit draws
// nothing.
TFitCanvas::TFitCanvas(int dstWidth, int dstHeight, std::uint32_t bgcolor) {
    FBitmap.Buffer = NewBuffer(dstWidth, dstHeight, TColorToArgb(bgcolor));
}

void TFitCanvas::Begin(int width, int height, const TStretchMode &mode) {
    const TPixelBuffer &target = FBitmap.Buffer;
    // Always the contain rectangle, whatever fit mode the caller chose.
    FPlan = TStretchPlan(width, height, GfxProportionalRect(width, height, target.Width, target.Height),
                         target.Width, target.Height);
    FMode = mode;
    FWidth = width;
    FHeight = height;
    FNextDy = FPlan.FirstRow();
}

std::vector<int> TFitCanvas::SourceRows() const {
    // SourceRow does not decrease as dy grows, so duplicates are adjacent. A 2-row source fitted
    // into 4 rows samples 0, 0, 1, 1 and gives {0, 1}.
    std::vector<int> rows;
    for (int dy = FNextDy; dy < FPlan.EndRow(); ++dy)
        if (rows.empty() || rows.back() != FPlan.SourceRow(dy))
            rows.push_back(FPlan.SourceRow(dy));
    return rows;
}

void TFitCanvas::DrawRow(int y, const std::uint32_t *row) {
    // When enlarging, one source row feeds several consecutive target rows, hence the loop. A row
    // other than NextRow() draws nothing and does not advance.
    while (FNextDy < FPlan.EndRow() && FPlan.SourceRow(FNextDy) == y)
        FPlan.DrawRow(FBitmap.Buffer.Row(FNextDy++), row, FMode);
}

TGfxBitmap TFitCanvas::Take(bool transparent, std::uint32_t transparentColor) {
    // Moves the bitmap out, so it belongs after the last DrawRow and is taken only once.
    FBitmap.Transparent = transparent;
    FBitmap.TransparentColor = transparentColor;
    return std::move(FBitmap);
}

void TGfxImage::StretchDrawInto(TPixelBuffer &target, const TRect &rect) const {
    const TStretchPlan plan(Width(), Height(), rect, target.Width, target.Height);
    // The key is converted to the buffer's RGB order so that DrawRow can compare it with the pixel
    // bits.
    const TStretchMode mode{FHasAlpha, FTransparent, TColorToArgb(FTransparentColor) & 0xFFFFFF};
    for (int dy = plan.FirstRow(); dy < plan.EndRow(); ++dy)
        plan.DrawRow(target.Row(dy), FBuffer.Row(plan.SourceRow(dy)), mode);
}

void TGfxImage::FitInto(const TRect &rect, int dstWidth, int dstHeight, std::uint32_t bgcolor,
                        TFitFilter filter) {
    TGfxBitmap bitmap;
    bitmap.Buffer = NewBuffer(dstWidth, dstHeight, TColorToArgb(bgcolor));
    bitmap.Transparent = FTransparent;
    bitmap.TransparentColor = FTransparentColor;
    // Smooth resampling is used only for opaque, unkeyed pictures; pictures with alpha or a
    // transparent colour use nearest neighbour, which keeps keyed pixels exact.
    if (filter == ffSmooth && !FHasAlpha && !FTransparent)
        GfxSmoothDraw(FBuffer, bitmap.Buffer, rect);
    else
        StretchDrawInto(bitmap.Buffer, rect);
    Assign(std::move(bitmap));
}

void TGfxImage::ResizeProportional(int dstWidth, int dstHeight, std::uint32_t bgcolor,
                                   const TFitOptions &options) {
    const int width = Width(), height = Height();
    // An empty picture is left unchanged; the 64-bit product avoids overflow.
    if (static_cast<std::int64_t>(width) * height <= 0)
        return;
    FitInto(GfxFitRect(width, height, dstWidth, dstHeight, options.FMode), dstWidth, dstHeight, bgcolor,
            options.FFilter);
}

void TGfxImage::FitToSize(int dstWidth, int dstHeight, std::uint32_t bgcolor, const TFitOptions &options) {
    const std::string size = std::to_string(Width()) + " x " + std::to_string(Height());
    if (Width() <= 0 || Height() <= 0)
        throw EGfxError("the picture holds no pixels (" + size + ")");
    // An exact size match returns the picture untouched, without resampling it.
    if (Width() == dstWidth && Height() == dstHeight)
        return;
    // Only contain mode can lose every pixel; in cover mode the picture always spans the target.
    if (options.FMode == fmContain && !GfxFitKeepsPixels(Width(), Height(), dstWidth, dstHeight))
        throw EGfxError("a picture of " + size + " pixels fitted into " + std::to_string(dstWidth) + " x " +
                        std::to_string(dstHeight) + " keeps none of its pixels");
    ResizeProportional(dstWidth, dstHeight, bgcolor, options);
}

void TGfxImage::ResizeToDimensions(int dstWidth, int dstHeight) {
    if (static_cast<std::int64_t>(Width()) * Height() <= 0)
        return;
    TGfxBitmap bitmap;
    // The picture is stretched over the whole target without keeping proportions. The black base
    // shows through keyed pixels and under blended alpha.
    bitmap.Buffer = NewBuffer(dstWidth, dstHeight, 0xFF000000u);
    bitmap.Transparent = FTransparent;
    bitmap.TransparentColor = FTransparentColor;
    StretchDrawInto(bitmap.Buffer, TRect{0, 0, dstWidth, dstHeight});
    Assign(std::move(bitmap));
}

TRect TGfxImage::SeperateFromBackGround(std::uint32_t color) {
    // Compares RGB only, ignoring alpha. The result starts inverted ({Width, Height, 0, 0}) so
    // that the min/max updates work. Right and Bottom end as the last differing column and row,
    // inclusive: content in columns 3..5 gives Left 3, Right 5 and a crop 3 pixels wide.
    const std::uint32_t bg = TColorToArgb(color) & 0xFFFFFF;
    TRect result{Width(), Height(), 0, 0};
    bool found = false;
    for (int y = 0; y < Height(); ++y) {
        const std::uint32_t *row = FBuffer.Row(y);
        int first = -1, last = -1;
        for (int x = 0; x < Width(); ++x)
            if ((row[x] & 0xFFFFFF) != bg) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            continue;
        result.Left = std::min(result.Left, first);
        result.Right = std::max(result.Right, last);
        result.Top = std::min(result.Top, y);
        result.Bottom = std::max(result.Bottom, y);
        found = true;
    }
    // When every pixel matches, the picture is left as it is and the inverted rect is returned.
    if (found) {
        TGfxBitmap bitmap;
        bitmap.Buffer = NewBuffer(result.Right - result.Left + 1, result.Bottom - result.Top + 1, 0);
        for (int y = 0; y < bitmap.Buffer.Height; ++y) {
            const std::uint32_t *src = FBuffer.Row(result.Top + y) + result.Left;
            std::uint32_t *dst = bitmap.Buffer.Row(y);
            for (int x = 0; x < bitmap.Buffer.Width; ++x)
                dst[x] = src[x] | 0xFF000000u;
        }
        Assign(std::move(bitmap));
    }
    return result;
}

void TGfxImage::Preapare4Analyse(int dstWidth, int dstHeight) {
    // Crops away the white margins (0xFFFFFF is white in both byte orders), then stretches the
    // content to exactly dstWidth x dstHeight. An all-white picture is stretched whole.
    SeperateFromBackGround(0xFFFFFF);
    ResizeToDimensions(dstWidth, dstHeight);
}
