// The drawing kit of the artwork tool: the palette, the fonts and the shapes that every picture of
// the program is drawn from, so that all of them share one flat style.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace artkit {

// The window world (every background of the program) and the accent of the progress bar.
inline const QColor World{128, 128, 128};
inline const QColor Accent{228, 120, 51};
inline const QColor AccentDark{188, 92, 32};
inline const QColor Slate{58, 60, 66};
inline const QColor SlateDark{36, 37, 41};
inline const QColor Ink{40, 42, 48};
inline const QColor Paper{255, 255, 255};
inline const QColor PaperShade{236, 238, 242};
inline const QColor Light{246, 246, 246};

// DejaVu Sans from its font files (fonts-dejavu-core), unhinted, so that every machine with the
// same files draws the same pixels. Throws std::runtime_error when the files are missing.
QFont ArtFont(qreal pixelSize, bool bold = true);

// An image of the size filled with the color, opaque (24-bit looks) or fully transparent.
QImage NewOpaque(int width, int height, const QColor &fill);
QImage NewTransparent(int width, int height);
// Antialiased painter with the kit's settings.
void Prepare(QPainter &p);

// Rounds every pixel to the pad's 5-6-5 colors, so that a picture shows what the pad will show.
QImage ToPad565(const QImage &image);

void FillRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &fill);
void Text(QPainter &p, const QRectF &r, int flags, const QString &text, const QFont &font,
          const QColor &color);
// Largest pixel size at most maxSize at which the bold text fits into width.
qreal FitFontSize(const QString &text, qreal width, qreal maxSize);

// Glyphs drawn into the square r in one color (line glyphs scale their strokes with r).
enum TGlyph {
    glUpload,
    glDownload,
    glSearch,
    glInfo,
    glOpen,
    glSave,
    glDelete,
    glCancel,
    glPen,
    glCheck,
    glRestart,
    glImage
};
void Glyph(QPainter &p, TGlyph glyph, const QRectF &r, const QColor &color);

// A small drawing of a pad (body, screen, pen) in the square r; the screen gets screenFill.
void PadPicture(QPainter &p, const QRectF &r, const QColor &screenFill);

} // namespace artkit
