/*
 * Supplies the shared drawing helpers: DejaVu fonts loaded once from fixed files, blank opaque or
 * transparent canvases, a painter setup, rounding to 5-6-5 colors, and shape helpers. FillRounded,
 * Text and Glyph wrap their work in save and restore, so callers can chain them without resetting
 * pen, brush or font. Glyph draws on a 24 x 24 grid, and PadPicture reuses it for its pen. The
 * first ArtFont call throws if the DejaVu files are absent from the fixed directory.
 */
#include "ArtworkKit.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>

#include <stdexcept>
#include <string>

namespace artkit {

namespace {

// Registers one font file from the fixed DejaVu directory and returns its first family name.
// addApplicationFont gives a negative id on failure; that id is not passed on, and it throws just
// like a file that yields no family.
QString LoadFamily(const char *file) {
    const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QString::fromLatin1(file);
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error("cannot load the font " + path.toStdString() +
                                 " (Debian package fonts-dejavu-core)");
    return families.front();
}

QPen LinePen(const QColor &color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

// Both families are function statics, so the files are read on the first call only. If that load
// throws, C++ retries the initialisation on the next call.
QFont ArtFont(qreal pixelSize, bool bold) {
    static const QString regular = LoadFamily("DejaVuSans.ttf");
    static const QString boldFamily = LoadFamily("DejaVuSans-Bold.ttf");
    QFont font(bold ? boldFamily : regular);
    font.setBold(bold);
    // qRound makes fractional sizes whole, so 12.5 becomes 13. The minimum of 1 keeps zero or
    // negative requests valid.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    // NoFontMerging stops Qt from borrowing glyphs from other installed fonts, so output depends
    // on the DejaVu files alone.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    font.setKerning(true);
    return font;
}

QImage NewOpaque(int width, int height, const QColor &fill) {
    // RGB32 keeps four bytes per pixel but with alpha fixed at 255, which gives the opaque look.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QImage NewTransparent(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Prepare(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Keeps the top 5, 6 and 5 bits of red, green and blue and copies their high bits into the freed
// low bits. For example, red 200 gives 25 and then 200|6 = 206, and green 200 gives 50 and then
// 200|3 = 203. 255 stays 255 and 0 stays 0, so the full range is kept.
QImage ToPad565(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int r = qRed(line[x]) >> 3, g = qGreen(line[x]) >> 2, b = qBlue(line[x]) >> 3;
            line[x] = qRgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
        }
    }
    return out;
}

void FillRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &fill) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

void Text(QPainter &p, const QRectF &r, int flags, const QString &text, const QFont &font,
          const QColor &color) {
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, flags, text);
    p.restore();
}

// Shrinks in half-pixel steps from maxSize until the bold text fits or the size reaches 6, which
// is the floor. If maxSize is 6 or less, it is returned untouched. ArtFont rounds each half step,
// so 12.5 is measured at 13 pixels.
qreal FitFontSize(const QString &text, qreal width, qreal maxSize) {
    qreal size = maxSize;
    while (size > 6 && QFontMetricsF(ArtFont(size)).horizontalAdvance(text) > width)
        size -= 0.5;
    return size;
}

void Glyph(QPainter &p, TGlyph glyph, const QRectF &r, const QColor &color) {
    // Every glyph is drawn on a 24 x 24 grid scaled into r.
    p.save();
    p.translate(r.topLeft());
    // Scaling is per axis, so a non-square r stretches the glyph. The pen widths are in grid
    // units, so strokes grow with r.
    p.scale(r.width() / 24.0, r.height() / 24.0);
    p.setPen(LinePen(color, 2.4));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case glUpload:
        p.drawLine(QPointF(4, 21), QPointF(20, 21));
        p.drawLine(QPointF(12, 17), QPointF(12, 3.5));
        p.drawPolyline(QPolygonF({QPointF(6, 9.5), QPointF(12, 3.5), QPointF(18, 9.5)}));
        break;
    case glDownload:
        p.drawLine(QPointF(4, 21), QPointF(20, 21));
        p.drawLine(QPointF(12, 3), QPointF(12, 16.5));
        p.drawPolyline(QPolygonF({QPointF(6, 10.5), QPointF(12, 16.5), QPointF(18, 10.5)}));
        break;
    case glSearch:
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        p.setPen(LinePen(color, 3.4));
        p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
        break;
    case glInfo:
        p.drawEllipse(QPointF(12, 12), 9.8, 9.8);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 7.2), 1.7, 1.7);
        p.drawRoundedRect(QRectF(10.6, 10.2, 2.8, 8.4), 1.2, 1.2);
        break;
    // The back of the folder is only outlined, while the front flap gets a brush and is filled
    // over it.
    case glOpen: {
        QPainterPath back;
        back.moveTo(3, 6.5);
        back.lineTo(9.5, 6.5);
        back.lineTo(11.5, 9);
        back.lineTo(20, 9);
        back.lineTo(20, 19);
        back.lineTo(3, 19);
        back.closeSubpath();
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(3, 19);
        front.lineTo(6, 12);
        front.lineTo(22.5, 12);
        front.lineTo(20, 19);
        front.closeSubpath();
        p.setBrush(color);
        p.drawPath(front);
        break;
    }
    case glSave: {
        QPainterPath body;
        body.moveTo(4, 4);
        body.lineTo(16.5, 4);
        body.lineTo(20, 7.5);
        body.lineTo(20, 20);
        body.lineTo(4, 20);
        body.closeSubpath();
        p.drawPath(body);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRect(QRectF(8, 4, 7, 5));
        p.drawRoundedRect(QRectF(7.5, 13, 9, 7), 1, 1);
        break;
    }
    case glDelete:
        p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
        p.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(14.5, 7)}));
        p.drawPolyline(
            QPolygonF({QPointF(6.5, 7), QPointF(7.7, 20.5), QPointF(16.3, 20.5), QPointF(17.5, 7)}));
        p.setPen(LinePen(color, 1.8));
        p.drawLine(QPointF(10.3, 10.5), QPointF(10.6, 17));
        p.drawLine(QPointF(13.7, 10.5), QPointF(13.4, 17));
        break;
    case glCancel:
        p.setPen(LinePen(color, 3));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case glPen: {
        QPainterPath pen;
        pen.moveTo(17, 3.5);
        pen.lineTo(20.5, 7);
        pen.lineTo(9, 18.5);
        pen.lineTo(4.5, 19.5);
        pen.lineTo(5.5, 15);
        pen.closeSubpath();
        p.setBrush(color);
        p.drawPath(pen);
        break;
    }
    case glCheck:
        p.setPen(LinePen(color, 3));
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 6.5)}));
        break;
    case glRestart: {
        // Qt angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // starts at 100 degrees and spans 290, which leaves a 70-degree gap near the top where the
        // filled arrowhead sits.
        p.drawArc(QRectF(4, 4, 16, 16), 100 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(9.5, 1.5);
        head.lineTo(15, 4.6);
        head.lineTo(9.8, 8.2);
        head.closeSubpath();
        p.setPen(LinePen(color, 1.2));
        p.setBrush(color);
        p.drawPath(head);
        break;
    }
    case glImage: {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(8.5, 9.5), 1.8, 1.8);
        QPainterPath hill;
        hill.moveTo(4, 18);
        hill.lineTo(10, 12.5);
        hill.lineTo(13, 15);
        hill.lineTo(16, 11.5);
        hill.lineTo(20, 18);
        hill.closeSubpath();
        p.drawPath(hill);
        break;
    }
    }
    p.restore();
}

// The body is 80 % of r's width at a 4:3 ratio, centred vertically. For r = 100 wide, the body is
// 80 x 60 and m = 5.6. The screen is inset 5.6 on three sides and 10.64 at the bottom, which
// leaves room for the accent dot of radius about 1.57. A 42-pixel pen glyph sits at r's right
// edge, reaching 2.1 pixels below the body.
void PadPicture(QPainter &p, const QRectF &r, const QColor &screenFill) {
    // Body 4:3 in the left 86 % of r, the pen leaning on its right.
    const qreal bodyW = r.width() * 0.80, bodyH = bodyW * 0.75;
    const QRectF body(r.left(), r.center().y() - bodyH / 2, bodyW, bodyH);
    FillRounded(p, body, bodyW * 0.07, SlateDark);
    const qreal m = bodyW * 0.07;
    const QRectF screen = body.adjusted(m, m, -m, -m * 1.9);
    FillRounded(p, screen, 2, screenFill);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawEllipse(QPointF(body.center().x(), body.bottom() - m * 0.95), m * 0.28, m * 0.28);
    p.restore();
    const qreal penSize = r.width() * 0.42;
    Glyph(p, glPen, QRectF(r.right() - penSize, body.bottom() - penSize * 0.95, penSize, penSize), Light);
}

} // namespace artkit
