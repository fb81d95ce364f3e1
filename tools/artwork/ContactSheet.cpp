// One picture of all artwork, each with its name and size, laid out row by row.
#include "Artwork.h"
#include "ArtworkKit.h"

#include <algorithm>

using namespace artkit;

namespace {

constexpr int SheetWidth = 1380;
constexpr int Gap = 18;
constexpr int CaptionHeight = 34;
constexpr int HeaderHeight = 64;

struct TPlaced {
    const TArtwork *Art;
    QImage Image;
    QPoint At;
};

} // namespace

QImage DrawContactSheet(const std::vector<TArtwork> &catalog) {
    std::vector<TPlaced> placed;
    int x = Gap, y = HeaderHeight, rowHeight = 0;
    for (const TArtwork &art : catalog) {
        const int cellWidth = std::max(art.Width, 110);
        if (x + cellWidth + Gap > SheetWidth) {
            x = Gap;
            y += rowHeight + CaptionHeight + Gap;
            rowHeight = 0;
        }
        placed.push_back({&art, DrawArtwork(art), QPoint(x, y)});
        x += cellWidth + Gap;
        rowHeight = std::max(rowHeight, art.Height);
    }
    const int height = y + rowHeight + CaptionHeight + Gap;

    QImage sheet = NewOpaque(SheetWidth, height, World);
    QPainter p(&sheet);
    Prepare(p);
    p.fillRect(QRect(0, 0, SheetWidth, HeaderHeight - Gap), Slate);
    p.fillRect(QRect(0, HeaderHeight - Gap, SheetWidth, 4), Accent);
    Text(p, QRectF(Gap, 0, SheetWidth - 2 * Gap, HeaderHeight - Gap), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("QXpicLoader artwork: every bitmap the program carries, drawn by qxartwork"),
         ArtFont(20), Light);
    for (const TPlaced &item : placed) {
        p.drawImage(item.At, item.Image);
        const QRectF caption(item.At.x(), item.At.y() + item.Art->Height + 3, std::max(item.Art->Width, 110),
                             CaptionHeight);
        Text(p, caption, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(item.Art->Name), ArtFont(12),
             Light);
        const QString size = QStringLiteral("%1 x %2%3")
                                 .arg(item.Art->Width)
                                 .arg(item.Art->Height)
                                 .arg(item.Art->Alpha ? QStringLiteral(", alpha") : QString());
        Text(p, caption.adjusted(0, 15, 0, 0), Qt::AlignLeft | Qt::AlignTop, size, ArtFont(11, false),
             QColor(222, 222, 222));
    }
    return sheet;
}
