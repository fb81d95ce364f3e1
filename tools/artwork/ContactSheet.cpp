// One picture of all artwork, each with its name and size, laid out row by row; the demo's sample
// pictures follow, scaled down.
#include "Artwork.h"
#include "ArtworkKit.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

using namespace artkit;

namespace {

// All sizes are in pixels. Every row of the sheet fits into SheetWidth, with Gap before each cell
// and after the last.
constexpr int SheetWidth = 1380;
constexpr int Gap = 18;
constexpr int CaptionHeight = 34;
constexpr int BannerHeight = 46;
constexpr int MinCellWidth = 100;

struct TSheetItem {
    QString Name;
    QString Details;
    QImage Image;
};

// A cell is as wide as the widest of its image, MinCellWidth and its bold 12-pixel name, so
// captions never overlap the next cell.
int CellWidth(const TSheetItem &item) {
    const qreal name = QFontMetricsF(ArtFont(12)).horizontalAdvance(item.Name);
    return std::max({item.Image.width(), MinCellWidth, static_cast<int>(std::ceil(name))});
}

// Places the items row by row from y on; returns where the next row would start.
int LayOut(QPainter &p, const std::vector<TSheetItem> &items, int y, bool paint) {
    // A row wraps when a cell plus its trailing gap would pass SheetWidth. Each row advances by
    // its tallest image plus CaptionHeight and Gap. With paint false, nothing is drawn and the
    // painter is never used, so only the returned height matters.
    int x = Gap, rowHeight = 0;
    for (const TSheetItem &item : items) {
        const int cellWidth = CellWidth(item);
        if (x + cellWidth + Gap > SheetWidth) {
            x = Gap;
            y += rowHeight + CaptionHeight + Gap;
            rowHeight = 0;
        }
        if (paint) {
            p.drawImage(QPoint(x, y), item.Image);
            // The caption starts 3 pixels below the image. Its details line is 15 pixels lower, in
            // regular 11-pixel type.
            const QRectF caption(x, y + item.Image.height() + 3, cellWidth + Gap, CaptionHeight);
            Text(p, caption, Qt::AlignLeft | Qt::AlignTop, item.Name, ArtFont(12), Light);
            Text(p, caption.adjusted(0, 15, 0, 0), Qt::AlignLeft | Qt::AlignTop, item.Details,
                 ArtFont(11, false), QColor(222, 222, 222));
        }
        x += cellWidth + Gap;
        rowHeight = std::max(rowHeight, item.Image.height());
    }
    return y + rowHeight + CaptionHeight + Gap;
}

void Banner(QPainter &p, int y, const QString &title) {
    // The banner is a 42-pixel slate strip with a 4-pixel accent line below it, BannerHeight in
    // all.
    p.fillRect(QRect(0, y, SheetWidth, BannerHeight - 4), Slate);
    p.fillRect(QRect(0, y + BannerHeight - 4, SheetWidth, 4), Accent);
    Text(p, QRectF(Gap, y, SheetWidth - 2 * Gap, BannerHeight - 4), Qt::AlignLeft | Qt::AlignVCenter, title,
         ArtFont(18), Light);
}

} // namespace

// DrawArtwork throws on a size or alpha mismatch, so one bad entry aborts the whole sheet.
QImage DrawContactSheet(const std::vector<TArtwork> &catalog) {
    std::vector<TSheetItem> bitmaps;
    for (const TArtwork &art : catalog)
        bitmaps.push_back({QString::fromStdString(art.Name),
                           QStringLiteral("%1 x %2%3")
                               .arg(art.Width)
                               .arg(art.Height)
                               .arg(art.Alpha ? QStringLiteral(", alpha") : QString()),
                           DrawArtwork(art)});
    std::vector<TSheetItem> samples;
    for (const TSamplePicture &sample : SampleCatalog()) {
        const QImage image = sample.Draw();
        // The details report the sample's own size, while the shown image is scaled to fit within
        // 300 x 170 with its aspect ratio kept.
        samples.push_back({QString::fromStdString("samples/" + sample.FileName),
                           QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()),
                           image.scaled(300, 170, Qt::KeepAspectRatio, Qt::SmoothTransformation)});
    }

    // The first pass lays everything out without painting to learn the sheet's height. The second
    // pass then paints with the same positions. Bitmaps start at 46 + 18 = 64, and the sample
    // banner goes where the bitmap rows end.
    QPainter measure;
    const int bitmapsTop = BannerHeight + Gap;
    const int samplesBanner = LayOut(measure, bitmaps, bitmapsTop, false);
    const int samplesTop = samplesBanner + BannerHeight + Gap;
    const int height = LayOut(measure, samples, samplesTop, false);

    QImage sheet = NewOpaque(SheetWidth, height, World);
    QPainter p(&sheet);
    Prepare(p);
    Banner(p, 0,
           QStringLiteral(
               "QXpicLoader artwork: every bitmap the program carries (resources/), drawn by qxartwork"));
    LayOut(p, bitmaps, bitmapsTop, true);
    Banner(p, samplesBanner, QStringLiteral("The demo's sample pictures (samples/), shown scaled down"));
    LayOut(p, samples, samplesTop, true);
    return sheet;
}
