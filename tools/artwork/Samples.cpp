// The sample pictures of the README's demo: four promo screens and two sign screens, in PNG, JPEG
// and BMP, at sizes other than the pad's so that the fitting shows.
#include "Artwork.h"
#include "ArtworkKit.h"

using namespace artkit;

namespace {

// The two discs are placed partly off the 1024 x 576 canvas: the one at (960, 70) with radius 210
// reaches past the right and top edges, and the one at (40, 600) lies mostly below the bottom
// edge. Only arcs of them show, in the corners.
QImage Welcome() {
    QImage image = NewOpaque(1024, 576, QColor(30, 46, 74));
    QPainter p(&image);
    Prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawEllipse(QPointF(960, 70), 210, 210);
    p.setBrush(QColor(46, 66, 102));
    p.drawEllipse(QPointF(40, 600), 160, 160);
    // The title box runs from y 180 to 330, so the accent bar drawn at y 336 sits just under it,
    // and the subtitle box starts below the bar at y 360.
    Text(p, QRectF(90, 180, 760, 150), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Welcome"),
         ArtFont(120), Light);
    p.fillRect(QRectF(98, 336, 120, 8), Accent);
    Text(p, QRectF(96, 360, 800, 60), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("Service desk, ground floor"), ArtFont(40, false), QColor(210, 218, 232));
    return image;
}

QImage Hours() {
    QImage image = NewOpaque(800, 800, QColor(250, 244, 234));
    QPainter p(&image);
    Prepare(p);
    p.setPen(QPen(Accent, 18));
    p.setBrush(Qt::NoBrush);
    // A clock face: a stroked ring with no fill. Both hands start at its centre (400, 190). The
    // first ends 70 pixels straight up; the second ends 50 to the right and 35 down.
    p.drawEllipse(QPointF(400, 190), 110, 110);
    p.setPen(QPen(Ink, 16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(400, 190), QPointF(400, 120));
    p.drawLine(QPointF(400, 190), QPointF(450, 225));
    Text(p, QRectF(0, 330, 800, 90), Qt::AlignCenter, QStringLiteral("Opening hours"), ArtFont(66), Ink);
    const QString rows[][2] = {{QStringLiteral("Mon - Fri"), QStringLiteral("8:00 - 18:00")},
                               {QStringLiteral("Saturday"), QStringLiteral("9:00 - 13:00")},
                               {QStringLiteral("Sunday"), QStringLiteral("closed")}};
    // The rows start at y 470, 560 and 650 and are each 70 high, which leaves 20 pixels between
    // them; the last one ends at 720, inside the 800-pixel canvas. The day is left-aligned in
    // 110..400 and the time is right-aligned in 400..690, so each pair meets at x 400.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 470 + i * 90;
        Text(p, QRectF(110, y, 290, 70), Qt::AlignLeft | Qt::AlignVCenter, rows[i][0], ArtFont(42, false),
             Ink);
        Text(p, QRectF(400, y, 290, 70), Qt::AlignRight | Qt::AlignVCenter, rows[i][1], ArtFont(42),
             AccentDark);
    }
    return image;
}

QImage Paperless() {
    QImage image = NewOpaque(320, 240, QColor(40, 120, 88));
    QPainter p(&image);
    Prepare(p);
    // On the small 320 x 240 canvas the pad picture fills the left square and the text takes the
    // 170 pixels to its right. The subtitle wraps inside its 60-pixel-high box.
    PadPicture(p, QRectF(20, 60, 110, 110), Paper);
    Text(p, QRectF(140, 60, 170, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Paperless"),
         ArtFont(30), Light);
    Text(p, QRectF(140, 110, 170, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
         QStringLiteral("Sign on the pad, no paper needed"), ArtFont(16, false), QColor(220, 240, 230));
    return image;
}

QImage Thanks() {
    QImage image = NewOpaque(1200, 500, Accent);
    QPainter p(&image);
    Prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(AccentDark);
    // The darker disc is centred near the bottom-right corner of the 1200 x 500 canvas with radius
    // 260, so only its upper-left part shows behind the text.
    p.drawEllipse(QPointF(1100, 450), 260, 260);
    Text(p, QRectF(80, 110, 1040, 140), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Thank you"),
         ArtFont(120), Paper);
    Text(p, QRectF(86, 260, 1040, 80), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("for your visit. See you soon!"), ArtFont(52, false), Paper);
    return image;
}

QImage SignHere() {
    QImage image = NewOpaque(900, 240, Paper);
    QPainter p(&image);
    Prepare(p);
    p.fillRect(QRectF(0, 0, 900, 16), QColor(30, 46, 74));
    Text(p, QRectF(40, 34, 820, 50), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("Your signature, please"), ArtFont(36), QColor(30, 46, 74));
    p.setPen(QPen(QColor(160, 166, 176), 4, Qt::DashLine, Qt::RoundCap));
    // This dashed line is where the signature goes; the pen glyph sits just above it, at y
    // 120..180.
    p.drawLine(QPointF(40, 196), QPointF(860, 196));
    Glyph(p, glPen, QRectF(40, 120, 60, 60), Accent);
    return image;
}

QImage Receipt() {
    QImage image = NewOpaque(1000, 480, QColor(244, 246, 250));
    QPainter p(&image);
    Prepare(p);
    p.fillRect(QRectF(0, 0, 1000, 110), QColor(30, 46, 74));
    Text(p, QRectF(50, 0, 900, 110), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Delivery receipt"),
         ArtFont(56), Light);
    const QString rows[][2] = {{QStringLiteral("Order"), QStringLiteral("4711-0815")},
                               {QStringLiteral("Parcels"), QStringLiteral("3")},
                               {QStringLiteral("Delivered to"), QStringLiteral("Reception, 2nd floor")}};
    // The rows start at y 150, 220 and 290, each 60 high. The labels use grey regular text in the
    // first 330 pixels and the values use bold ink from x 380.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 150 + i * 70;
        Text(p, QRectF(50, y, 330, 60), Qt::AlignLeft | Qt::AlignVCenter, rows[i][0], ArtFont(38, false),
             QColor(96, 100, 110));
        Text(p, QRectF(380, y, 580, 60), Qt::AlignLeft | Qt::AlignVCenter, rows[i][1], ArtFont(38), Ink);
    }
    // The 18-pixel bar starts at y 462, so it ends exactly at the 480-pixel bottom edge.
    p.fillRect(QRectF(0, 462, 1000, 18), Accent);
    return image;
}

} // namespace

// The extension of each file name chooses the format, because WriteSamples saves through
// QImageWriter, which picks the format from the path's suffix. Draw is called afresh for every
// write.
std::vector<TSamplePicture> SampleCatalog() {
    return {
        {"promo1_welcome.jpg", Welcome}, {"promo2_hours.png", Hours},  {"promo3_paperless.bmp", Paperless},
        {"promo4_thanks.jpg", Thanks},   {"sign_input.png", SignHere}, {"sign_info.jpg", Receipt},
    };
}
