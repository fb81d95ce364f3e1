/*
 * Draws the program's artwork with QPainter and lists it in a catalogue. ArtworkCatalog returns
 * TArtwork entries, each holding a name, an expected size, an alpha flag and a callback that calls
 * one of the painters here. Nothing is drawn until DrawArtwork runs the callback, checks the
 * result against the entry and converts it to ARGB32 or RGB888. The painters share the artkit
 * helpers for fills, text, glyphs and colours. The pictures for the pad itself pass through
 * ToPad565 before they are returned.
 */
#include "Artwork.h"

#include "ArtworkKit.h"
#include "ArtworkNames.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace artkit;

namespace {

// These are the three states a PlateButton is drawn in; AddButton makes one picture for each.
enum TLook { lkEnabled, lkPressed, lkDisabled };

// The shared button of the main window and the pad finder: a flat slate plate with an orange glyph,
// orange when pressed, washed out when disabled.
QImage PlateButton(int w, int h, TLook look, TGlyph glyph, const QString &label, const QString &hint) {
    QImage image = NewOpaque(w, h, World);
    QPainter p(&image);
    Prepare(p);
    // The colours are picked per look: enabled is a slate plate with an accent glyph, pressed is
    // an accent plate with a light glyph, and disabled uses greys throughout.
    const QColor fill = look == lkPressed ? Accent : look == lkDisabled ? QColor(112, 112, 112) : Slate;
    const QColor shadow = look == lkPressed ? World : look == lkDisabled ? QColor(104, 104, 104) : SlateDark;
    const QColor glyphColor = look == lkEnabled ? Accent : look == lkPressed ? Light : QColor(146, 146, 146);
    const QColor textColor = look == lkDisabled ? QColor(150, 150, 150) : Light;
    // When pressed, the plate moves down 2 units onto its shadow, which always starts at y = 3, so
    // the shadow is covered and the button looks pushed in.
    const qreal shift = look == lkPressed ? 2 : 0;
    FillRounded(p, QRectF(1, 3, w - 2, h - 4), 7, shadow);
    const QRectF plate(1, 1 + shift, w - 2, h - 4);
    FillRounded(p, plate, 7, fill);
    // The glyph and the text form one group, centred on the plate.
    const qreal glyphSize = 20, gap = 8;
    // The label gets the plate's width minus the glyph, the gap and 18 units of margin, with 15 as
    // the size. For example, a 150-wide button has a 148-wide plate and leaves 148 - 20 - 8 - 18 =
    // 102.
    const qreal size = FitFontSize(label, plate.width() - glyphSize - gap - 18, 15);
    const QFont labelFont = ArtFont(size), hintFont = ArtFont(10, false);
    // The group is as wide as the wider of label and hint, so both centre on the same box.
    const qreal textWidth = std::max(QFontMetricsF(labelFont).horizontalAdvance(label),
                                     hint.isEmpty() ? 0.0 : QFontMetricsF(hintFont).horizontalAdvance(hint));
    // Half the plate's free width goes before the group. For example, a plate 148 wide with text
    // 60 wide gives (148 - 20 - 8 - 60) / 2 = 30, so the glyph starts at 31.
    const qreal left = plate.left() + (plate.width() - glyphSize - gap - textWidth) / 2;
    Glyph(p, glyph, QRectF(left, plate.center().y() - glyphSize / 2, glyphSize, glyphSize), glyphColor);
    const QRectF textBox(left + glyphSize + gap, plate.top(), textWidth + 1, plate.height());
    if (hint.isEmpty()) {
        Text(p, textBox, Qt::AlignCenter, label, labelFont, textColor);
    } else {
        const QColor hintColor = look == lkEnabled ? QColor(190, 192, 198) : textColor;
        // With a hint, the label is bottom-aligned in the upper half and the hint is top-aligned
        // in the lower half, so the two meet near the middle.
        Text(p, textBox.adjusted(0, 2, 0, -textBox.height() / 2 + 4), Qt::AlignHCenter | Qt::AlignBottom,
             label, labelFont, textColor);
        Text(p, textBox.adjusted(0, textBox.height() / 2 + 3, 0, 0), Qt::AlignHCenter | Qt::AlignTop, hint,
             hintFont, hintColor);
    }
    return image;
}

QImage Tab(TGlyph glyph, const QString &label) {
    QImage image = NewOpaque(80, 30, World);
    QPainter p(&image);
    Prepare(p);
    QPainterPath shape;
    // The shape runs to y = 38 in a 30-high image, so only its top corners are round and the
    // bottom is cut square.
    shape.addRoundedRect(QRectF(1, 2, 78, 36), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(Slate);
    p.drawPath(shape);
    p.fillRect(QRectF(1, 27, 78, 3), Accent);
    Glyph(p, glyph, QRectF(8, 6, 16, 16), Accent);
    Text(p, QRectF(26, 2, 50, 25), Qt::AlignCenter, label, ArtFont(FitFontSize(label, 48, 13)), Light);
    return image;
}

QImage Icon(TGlyph glyph) {
    QImage image = NewTransparent(32, 32);
    QPainter p(&image);
    Prepare(p);
    // The darker shape is drawn first and one unit lower, leaving a rim under the accent one.
    FillRounded(p, QRectF(1, 2, 30, 30), 7, AccentDark);
    FillRounded(p, QRectF(1, 1, 30, 29), 7, Accent);
    Glyph(p, glyph, QRectF(5, 4.5, 22, 22), Light);
    return image;
}

// The pad around a slot preview: a dark body with the screen at the preview's place; square on the
// left, where the side strip joins it.
QImage Bezel(int w, int h, const QRectF &screen) {
    QImage image = NewOpaque(w, h, World);
    QPainter p(&image);
    Prepare(p);
    QPainterPath body;
    // Starting at x = -20 pushes the left corners out of the image, so the left side is square
    // where the strip joins.
    body.addRoundedRect(QRectF(-20, 0, w + 19, h), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(SlateDark);
    p.drawPath(body);
    p.fillRect(screen.adjusted(-2, -2, 2, 2), QColor(22, 22, 25));
    p.fillRect(screen, Qt::black);
    // band is the height under the screen, and the label font is 45 % of it, capped at 10. For
    // example, h 246 with the screen's bottom at 220 gives band 26, and 0.45 × 26 = 11.7, so the
    // size is 10; the 16:9 bezel gives band 20 and size 9.
    const qreal band = h - screen.bottom();
    const QRectF below(screen.left(), screen.bottom(), screen.width(), band);
    Text(p, below, Qt::AlignCenter, QStringLiteral("VELISTO"), ArtFont(qMin<qreal>(10, band * 0.45)),
         QColor(112, 114, 122));
    p.setBrush(Accent);
    // A small accent dot sits 8 left of the screen's right edge, centred in the band.
    p.drawEllipse(QPointF(screen.right() - 8, below.center().y()), 2.5, 2.5);
    return image;
}

// The side strip that carries a slot's buttons, joined to the bezel on its right.
QImage Strip(int w, int h) {
    QImage image = NewOpaque(w, h, World);
    QPainter p(&image);
    Prepare(p);
    QPainterPath body;
    // The shape is drawn 20 units wider than the image, so the right corners are cut off and the
    // edge the bezel joins is square; a 2-unit dark line marks the join.
    body.addRoundedRect(QRectF(0, 0, w + 20, h), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Slate);
    p.drawPath(body);
    p.fillRect(QRectF(w - 2, 0, 2, h), SlateDark);
    return image;
}

// The 4:3 display split into the sign-info area (top) and the sign-input area (bottom).
QImage SignLayout() {
    QImage image = NewOpaque(134, 121, World);
    QPainter p(&image);
    Prepare(p);
    const QRectF pad(3, 2, 128, 98);
    FillRounded(p, pad, 8, SlateDark);
    const QRectF screen(9, 8, 116, 87); // 640 x 480 scaled
    // The 310 rows out of 480 are scaled to the drawn screen: 8 + 87 × 310 / 480 ≈ 64.2. That
    // makes the info area about 56.2 high and the input area about 30.8.
    const qreal split = screen.top() + screen.height() * 310.0 / 480.0;
    const QRectF info(screen.left(), screen.top(), screen.width(), split - screen.top());
    const QRectF input(screen.left(), split, screen.width(), screen.bottom() - split);
    p.fillRect(info, PaperShade);
    p.fillRect(input, Paper);
    // A 1-unit accent line is centred on the split.
    p.fillRect(QRectF(screen.left(), split - 0.5, screen.width(), 1), Accent);
    Text(p, info.adjusted(4, 6, -4, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("SignInfoBg"),
         ArtFont(10), Ink);
    Text(p, info.adjusted(4, 24, -4, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("640 x 310"),
         ArtFont(10, false), Ink);
    Text(p, input.adjusted(4, 2, -4, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("SignInput"),
         ArtFont(10), Ink);
    Text(p, input.adjusted(4, 15, -4, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("640 x 170"),
         ArtFont(9, false), QColor(90, 92, 98));
    Text(p, QRectF(0, 102, 134, 18), Qt::AlignCenter, QStringLiteral("Sign screens"), ArtFont(11), Light);
    return image;
}

QImage SignHint() {
    QImage image = NewOpaque(145, 121, World);
    QPainter p(&image);
    Prepare(p);
    FillRounded(p, QRectF(2, 2, 141, 117), 8, Slate);
    Glyph(p, glRestart, QRectF(58, 9, 28, 28), Accent);
    Text(p, QRectF(10, 42, 125, 72), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
         QStringLiteral("Uploading a sign screen restarts the pad afterwards."), ArtFont(11, false), Light);
    return image;
}

QImage PromoSize(int padW, int padH, const QSizeF &screenSize, const QString &ratio) {
    QImage image = NewOpaque(195, 169, World);
    QPainter p(&image);
    Prepare(p);
    Text(p, QRectF(0, 4, 195, 20), Qt::AlignCenter, QStringLiteral("Promo screens"), ArtFont(13), Light);
    // The screen and its height label form one group, centred across the picture.
    const QRectF screen(QPointF((195 - screenSize.width() - 31) / 2, 32 + (88 - screenSize.height()) / 2),
                        screenSize);
    FillRounded(p, screen.adjusted(-5, -5, 5, 5), 6, SlateDark);
    p.fillRect(screen, Qt::black);
    Glyph(p, glImage, QRectF(screen.center().x() - 16, screen.center().y() - 24, 32, 32), Accent);
    Text(p, QRectF(screen.left(), screen.center().y() + 8, screen.width(), 18), Qt::AlignCenter, ratio,
         ArtFont(12), Light);
    p.setPen(QPen(Light, 1.5));
    // Width: a dimension line below the screen; height: one to its right.
    const qreal y = screen.bottom() + 12, x = screen.right() + 13;
    p.drawLine(QPointF(screen.left(), y), QPointF(screen.right(), y));
    p.drawLine(QPointF(screen.left(), y - 4), QPointF(screen.left(), y + 4));
    p.drawLine(QPointF(screen.right(), y - 4), QPointF(screen.right(), y + 4));
    p.drawLine(QPointF(x, screen.top()), QPointF(x, screen.bottom()));
    p.drawLine(QPointF(x - 4, screen.top()), QPointF(x + 4, screen.top()));
    p.drawLine(QPointF(x - 4, screen.bottom()), QPointF(x + 4, screen.bottom()));
    Text(p, QRectF(screen.left(), y + 3, screen.width(), 16), Qt::AlignCenter,
         QStringLiteral("%1 px").arg(padW), ArtFont(11), Light);
    p.save();
    // The height label is turned a quarter turn counter-clockwise about a point 6 right of the
    // line, so it reads upwards; save and restore keep the rotation off the next text.
    p.translate(x + 6, screen.center().y());
    p.rotate(-90);
    Text(p, QRectF(-40, 0, 80, 18), Qt::AlignCenter, QStringLiteral("%1 px").arg(padH), ArtFont(11), Light);
    p.restore();
    Text(p, QRectF(0, 150, 195, 18), Qt::AlignCenter, QStringLiteral("fitted with black borders"),
         ArtFont(10, false), QColor(224, 224, 224));
    return image;
}

// ---- the pictures the pad shows by default (drawn in the pad's 5-6-5 colors) ----

void SignField(QPainter &p, const QRectF &field) {
    // A baseline with a cross at its start, where the pen goes.
    const qreal y = field.bottom();
    p.save();
    p.setPen(QPen(QColor(168, 172, 180), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(field.left(), y), QPointF(field.right(), y));
    p.setPen(QPen(Accent, 5, Qt::SolidLine, Qt::RoundCap));
    const qreal c = 14;
    // The cross is 2c = 28 wide, starts 6 right of the line's start, and its lower end is 16 above
    // the line.
    const QPointF x0(field.left() + 6, y - 16 - 2 * c);
    p.drawLine(x0, x0 + QPointF(2 * c, 2 * c));
    p.drawLine(x0 + QPointF(2 * c, 0), x0 + QPointF(0, 2 * c));
    p.restore();
}

QImage SignInput(int w, int h) {
    QImage image = NewOpaque(w, h, Paper);
    QPainter p(&image);
    Prepare(p);
    p.fillRect(QRectF(0, 0, 10, h), Accent);
    Glyph(p, glPen, QRectF(30, 18, 30, 30), Accent);
    Text(p, QRectF(70, 12, w - 100, 42), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Please sign here"),
         ArtFont(30), Ink);
    // The signing line is 44 above the bottom, with a 60-high field above it and the hint text 8
    // below it. For example, h 170 puts the line at 126 and the field from 66.
    const qreal line = h - 44;
    SignField(p, QRectF(34, line - 60, w - 68, 60));
    Text(p, QRectF(34, line + 8, w - 68, 26), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("Use the pen and sign above the line"), ArtFont(17, false), QColor(104, 108, 116));
    p.end();
    return ToPad565(image);
}

// The sign-info background. On the 4:3 pads the signing field lies right below it, so it points
// there; the 16:9 variant does not assume where the field is.
QImage SignInfo(int w, int h, bool fieldBelow) {
    QImage image = NewOpaque(w, h, Paper);
    QPainter p(&image);
    Prepare(p);
    p.fillRect(QRectF(0, 0, w, 74), Slate);
    p.fillRect(QRectF(0, 74, w, 6), Accent);
    Glyph(p, glPen, QRectF(28, 20, 34, 34), Accent);
    Text(p, QRectF(76, 0, w - 100, 74), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Signature"),
         ArtFont(34), Light);
    Text(p, QRectF(34, 108, w - 150, 40), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("Please read the document"), ArtFont(28), Ink);
    Text(p, QRectF(34, 150, w - 150, 36), Qt::AlignLeft | Qt::AlignVCenter,
         fieldBelow ? QStringLiteral("and sign below.") : QStringLiteral("and sign with the pen."),
         ArtFont(26, false), Ink);
    Text(p, QRectF(34, h - 70, w - 150, 30), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("Thank you for your time."), ArtFont(18, false), QColor(104, 108, 116));
    // The arrow or disc reaches no further left than ax - 44 = w - 116, where the texts, which
    // start at 34 and are w - 150 wide, end.
    const qreal ax = w - 72;
    if (fieldBelow) {
        p.setPen(QPen(Accent, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrow runs from below the header to 36 above the bottom, pointing down at the field
        // below this picture.
        p.drawLine(QPointF(ax, 118), QPointF(ax, h - 36));
        p.drawPolyline(QPolygonF({QPointF(ax - 30, h - 66), QPointF(ax, h - 36), QPointF(ax + 30, h - 66)}));
    } else {
        // The disc is centred vertically in the part below the 80-unit header and its accent
        // strip.
        const QPointF centre(ax, (80 + h) / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Accent);
        p.drawEllipse(centre, 44, 44);
        Glyph(p, glPen, QRectF(centre.x() - 28, centre.y() - 28, 56, 56), Paper);
    }
    p.end();
    return ToPad565(image);
}

QImage ThankYou(int w, int h) {
    QImage image = NewOpaque(w, h, Paper);
    QPainter p(&image);
    Prepare(p);
    const QPointF centre(110, h / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawEllipse(centre, 62, 62);
    Glyph(p, glCheck, QRectF(centre.x() - 42, centre.y() - 42, 84, 84), Paper);
    Text(p, QRectF(196, h / 2.0 - 58, w - 220, 64), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("Thank you!"), ArtFont(48), Ink);
    Text(p, QRectF(196, h / 2.0 + 8, w - 220, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
         QStringLiteral("Your signature has been received."), ArtFont(21, false), QColor(96, 100, 108));
    p.end();
    return ToPad565(image);
}

// ---- the pad finder ----

// The pad of the finder's pictures, centred near the top, and the magnifier that searches it.
void FinderPad(QPainter &p) {
    const QRectF body(31, 14, 76, 58);
    FillRounded(p, body, 7, SlateDark);
    FillRounded(p, body.adjusted(6, 6, -6, -13), 2, Slate);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    // The dot sits 6.5 above the body's bottom, centred in the 13-unit strip left under the inner
    // screen.
    p.drawEllipse(QPointF(body.center().x(), body.bottom() - 6.5), 2.2, 2.2);
    p.restore();
}

void Magnifier(QPainter &p, const QPointF &lens) {
    // The glyph's lens centre sits at (10,10) of its 24-unit grid.
    const qreal size = 30, unit = size / 24;
    p.save();
    p.setPen(Qt::NoPen);
    // A translucent white disc of 6.5 grid units' radius fills the lens.
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(lens, 6.5 * unit, 6.5 * unit);
    p.restore();
    Glyph(p, glSearch, QRectF(lens.x() - 10 * unit, lens.y() - 10 * unit, size, size), Accent);
}

QImage FinderStart() {
    QImage image = NewOpaque(138, 113, World);
    QPainter p(&image);
    Prepare(p);
    FinderPad(p);
    Magnifier(p, QPointF(69, 38));
    Text(p, QRectF(0, 86, 138, 22), Qt::AlignCenter, QStringLiteral("Looking for a pad"), ArtFont(11), Light);
    return image;
}

QImage FinderSlide(int frame) {
    QImage image = NewOpaque(138, 113, World);
    QPainter p(&image);
    Prepare(p);
    FinderPad(p);
    // The magnifier sweeps across the pad on an arc, one step per frame.
    const QPointF lens(36 + frame * 16.5, 44 - 10 * std::sin(std::numbers::pi * frame / 4));
    Magnifier(p, lens);
    // Five dots mark the frames, and the current one is larger and accent-coloured; a frame
    // outside 0 to 4 highlights none.
    for (int i = 0; i < 5; ++i) {
        const bool current = i == frame;
        p.setPen(Qt::NoPen);
        p.setBrush(current ? Accent : QColor(176, 176, 176));
        p.drawEllipse(QPointF(45 + i * 12, 97), current ? 4.2 : 3.0, current ? 4.2 : 3.0);
    }
    return image;
}

// alpha defaults to false, so only entries that pass true may come out of DrawArtwork with an
// alpha channel.
TArtwork Art(const char *name, int w, int h, std::function<QImage()> draw, bool alpha = false) {
    return TArtwork{name, w, h, alpha, std::move(draw)};
}

void AddButton(std::vector<TArtwork> &out, const std::string &base, int w, TGlyph glyph, const QString &label,
               const QString &hint) {
    // The lambdas capture by value, so each entry keeps its own width, glyph, label and hint after
    // AddButton returns.
    out.push_back(Art((base + "_Pressed").c_str(), w, 40,
                      [=] { return PlateButton(w, 40, lkPressed, glyph, label, hint); }));
    out.push_back(Art((base + "_Enabled").c_str(), w, 40,
                      [=] { return PlateButton(w, 40, lkEnabled, glyph, label, hint); }));
    out.push_back(Art((base + "_disabled").c_str(), w, 40,
                      [=] { return PlateButton(w, 40, lkDisabled, glyph, label, hint); }));
}

} // namespace

std::vector<TArtwork> ArtworkCatalog() {
    std::vector<TArtwork> out;
    // Buttons with a hint line are 150 wide, and the others 100.
    AddButton(out, "Pc2Pad", 150, glUpload, QStringLiteral("Upload"), QStringLiteral("PC \u2192 pad"));
    AddButton(out, "Pad2Pc", 150, glDownload, QStringLiteral("Download"), QStringLiteral("pad \u2192 PC"));
    AddButton(out, "Search", 100, glSearch, QStringLiteral("Search"), {});
    AddButton(out, "ImgInfo", 100, glInfo, QStringLiteral("Sizes"), {});
    out.push_back(Art("Tab_Promo", 80, 30, [] { return Tab(glImage, QStringLiteral("Promo")); }));
    out.push_back(Art("Tab_Sign", 80, 30, [] { return Tab(glPen, QStringLiteral("Sign")); }));
    out.push_back(Art(
        ArtIconOpenFile, 32, 32, [] { return Icon(glOpen); }, true));
    out.push_back(Art(
        ArtIconSaveFile, 32, 32, [] { return Icon(glSave); }, true));
    out.push_back(Art(
        ArtIconDelete, 32, 32, [] { return Icon(glDelete); }, true));
    // Each strip has its bezel's height, 246 or 188, so the two join into one body.
    out.push_back(Art(ArtBezel4x3, 306, 246, [] { return Bezel(306, 246, QRectF(15, 14, 275, 206)); }));
    out.push_back(Art(ArtStrip4x3, 60, 246, [] { return Strip(60, 246); }));
    out.push_back(Art(ArtBezel16x9, 306, 188, [] { return Bezel(306, 188, QRectF(15, 11, 276, 157)); }));
    out.push_back(Art(ArtStrip16x9, 46, 188, [] { return Strip(46, 188); }));
    out.push_back(Art(ArtSignLayout4x3, 134, 121, SignLayout));
    out.push_back(Art(ArtSignHint4x3, 145, 121, SignHint));
    out.push_back(Art("PROMO_SIZE_4X3", 195, 169,
                      [] { return PromoSize(640, 480, QSizeF(112, 84), QStringLiteral("4:3")); }));
    out.push_back(Art("PROMO_SIZE_16X9", 195, 169,
                      [] { return PromoSize(480, 272, QSizeF(136, 77), QStringLiteral("16:9")); }));
    out.push_back(Art(ArtFinderStart, 138, 113, FinderStart));
    // Frames 0 to 4 match the five dots FinderSlide draws; i is captured by value, so each entry
    // keeps its own frame.
    for (int i = 0; i < 5; ++i)
        out.push_back(Art(ArtFinderSlides[i], 138, 113, [i] { return FinderSlide(i); }));
    out.push_back(Art(ArtFinderCancelReleased, 100, 40, [] {
        return PlateButton(100, 40, lkEnabled, glCancel, QStringLiteral("Cancel"), {});
    }));
    out.push_back(Art(ArtFinderCancelPressed, 100, 40, [] {
        return PlateButton(100, 40, lkPressed, glCancel, QStringLiteral("Cancel"), {});
    }));
    // The 4:3 set draws SignInput 170 high and the other two 310 high, which together make 480
    // rows; the 16:9 set draws all three at 640 by 310.
    out.push_back(Art("RESSORCE5_4X3", 640, 170, [] { return SignInput(640, 170); }));
    out.push_back(Art("RESSORCE6_4X3", 640, 310, [] { return SignInfo(640, 310, true); }));
    out.push_back(Art("RESSORCE7_4X3", 640, 310, [] { return ThankYou(640, 310); }));
    out.push_back(Art("RESSORCE5_16X9", 640, 310, [] { return SignInput(640, 310); }));
    out.push_back(Art("RESSORCE6_16X9", 640, 310, [] { return SignInfo(640, 310, false); }));
    out.push_back(Art("RESSORCE7_16X9", 640, 310, [] { return ThankYou(640, 310); }));
    return out;
}

QImage DrawArtwork(const TArtwork &art) {
    QImage image = art.Draw();
    // Any mismatch with the catalogue entry throws, naming the artwork, before any conversion.
    if (image.width() != art.Width || image.height() != art.Height || image.hasAlphaChannel() != art.Alpha)
        throw std::runtime_error("artwork " + art.Name + " drawn with the wrong size or alpha");
    // Alpha entries become ARGB32, and all others become RGB888.
    return art.Alpha ? image.convertToFormat(QImage::Format_ARGB32)
                     : image.convertToFormat(QImage::Format_RGB888);
}
