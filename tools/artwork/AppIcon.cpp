// The application icon: a pad on a slate tile whose screen shows a picture, with an upload badge.
// Drawn in a 256-unit square and scaled, so that every size shows the same picture.
#include "Artwork.h"

#include "ArtworkKit.h"

#include <QPainterPath>

using namespace artkit;

QImage DrawAppIcon(int Size) {
    QImage image = NewTransparent(Size, Size);
    QPainter p(&image);
    Prepare(p);
    p.scale(Size / 256.0, Size / 256.0);
    FillRounded(p, QRectF(8, 8, 240, 240), 44, Slate);
    // The pad: dark body, white screen with a sun over two hills.
    FillRounded(p, QRectF(30, 48, 196, 150), 18, SlateDark);
    const QRectF screen(44, 60, 168, 112);
    FillRounded(p, screen, 6, PaperShade);
    p.save();
    p.setClipRect(screen);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawEllipse(QPointF(92, 96), 16, 16);
    QPainterPath hills;
    hills.moveTo(44, 172);
    hills.lineTo(104, 118);
    hills.lineTo(136, 146);
    hills.lineTo(168, 112);
    hills.lineTo(212, 160);
    hills.lineTo(212, 172);
    hills.closeSubpath();
    p.setBrush(Ink);
    p.drawPath(hills);
    p.restore();
    // The upload badge: an orange disc with a light arrow pointing up.
    p.setPen(Qt::NoPen);
    p.setBrush(Slate);
    p.drawEllipse(QPointF(190, 190), 52, 52);
    p.setBrush(Accent);
    p.drawEllipse(QPointF(190, 190), 44, 44);
    QPainterPath arrow;
    arrow.moveTo(190, 158);
    arrow.lineTo(218, 190);
    arrow.lineTo(200, 190);
    arrow.lineTo(200, 220);
    arrow.lineTo(180, 220);
    arrow.lineTo(180, 190);
    arrow.lineTo(162, 190);
    arrow.closeSubpath();
    p.setBrush(Light);
    p.drawPath(arrow);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}
