/*
 * Scales a layout drawn at one fixed size to any window size, and fits text and windows into the
 * space they get. ScaledRect rounds each edge on its own. FittingScale picks the largest factor
 * that still fits, and OpeningGeometry uses both to size and centre a new window. TDesignLayout
 * keeps each widget's design rectangle and its own font pixel size, and re-places every widget
 * from those values on each Apply. Add places a widget at once with the last scale and offset that
 * Apply stored.
 */
#include "app/DesignLayout.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

QRect ScaledRect(const QRect &Design, double Scale) {
    // Edges are scaled, not widths. Example at 1.5: design left 10, width 15 gives left 15 and
    // right lround(37.5) = 38, so width 23. A neighbour starting at 25 also gets left 38, so no
    // gap appears.
    const auto scaled = [Scale](int Value) { return static_cast<int>(std::lround(Value * Scale)); };
    const int left = scaled(Design.left());
    const int top = scaled(Design.top());
    return {left, top, scaled(Design.left() + Design.width()) - left,
            scaled(Design.top() + Design.height()) - top};
}

double FittingScale(const QSize &Design, const QSize &Space) {
    // A design with no area would divide by zero.
    if (Design.width() <= 0 || Design.height() <= 0)
        return 0.0;
    // The smaller ratio keeps both sides inside. Example: 775 x 540 in 1000 x 540 gives min(1.29,
    // 1.0) = 1.0.
    return std::min(static_cast<double>(Space.width()) / Design.width(),
                    static_cast<double>(Space.height()) / Design.height());
}

QString FittedText(const QString &Text, const QFont &Font, const QSize &Box, bool WordWrap) {
    const QFontMetrics metrics(Font);
    // Without wrapping the box height is ignored: one line, cut at the box width.
    if (!WordWrap)
        return metrics.elidedText(Text, Qt::ElideRight, Box.width());
    // The first line takes the font's height, every further one its line spacing.
    const int lines = std::max(1, (Box.height() - metrics.height()) / std::max(metrics.lineSpacing(), 1) + 1);
    // The line count comes from the formula above. Example: box height 40, font height 13, line
    // spacing 15 gives (40 - 13) / 15 + 1 = 2. A box lower than one line still gets one line.
    QTextLayout layout(Text, Font);
    QTextOption option;
    // A word wider than the box breaks inside the word instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString fitted;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text ran out before the last allowed line, so fitted already holds all of it.
        if (!line.isValid())
            break;
        // The width decides where this line breaks; textStart and textLength are only meaningful
        // after it is set.
        line.setLineWidth(Box.width());
        if (i + 1 < lines) {
            // Lines are joined without separators, so the result differs from Text only at the
            // last line.
            fitted += Text.mid(line.textStart(), line.textLength());
            continue;
        }
        // The last line that fits takes the rest of the text, cut with an ellipsis where it is longer.
        const QString rest = Text.mid(line.textStart());
        // elidedText measures a single line, so the rest is kept whole if it fits the width and
        // ends in an ellipsis otherwise.
        fitted += metrics.elidedText(rest, Qt::ElideRight, Box.width());
    }
    layout.endLayout();
    return fitted;
}

QRect OpeningGeometry(const QSize &Design, const QMargins &Frame, const QRect &Available, double MinimumScale,
                      double &Scale) {
    // Room can be negative when the frame alone exceeds the screen; the clamp below then yields
    // MinimumScale.
    const QSize room(Available.width() - Frame.left() - Frame.right(),
                     Available.height() - Frame.top() - Frame.bottom());
    // The window never opens larger than the design. std::clamp needs MinimumScale <= 1.0.
    // Example: 775 x 540 with 620 x 432 of room gives 0.8.
    Scale = std::clamp(FittingScale(Design, room), MinimumScale, 1.0);
    // The client size goes through ScaledRect so it matches the rectangles TDesignLayout will
    // produce.
    const QSize client = ScaledRect(QRect(QPoint(), Design), Scale).size();
    const QSize outer = client.grownBy(Frame);
    // max(0, ...) puts a window larger than Available at Available's top left instead of off
    // screen.
    const QPoint topLeft(Available.left() + std::max(0, (Available.width() - outer.width()) / 2),
                         Available.top() + std::max(0, (Available.height() - outer.height()) / 2));
    return {topLeft, outer};
}

void TDesignLayout::Add(QWidget *Widget, const QRect &Design, const QWidget *Root) {
    // Only a font set on the widget itself (WA_SetFont) is recorded. A point-sized font reports
    // pixelSize -1, and Place skips it. Shifted marks direct children of Root, the only items
    // Apply's offset moves.
    TItem item{Widget, Design, Widget->parentWidget() == Root,
               Widget->testAttribute(Qt::WA_SetFont) ? Widget->font().pixelSize() : 0};
    // The widget is placed at the scale and offset of the last Apply, so late additions match the
    // others.
    Place(item, FOffset);
    FItems.push_back(item);
}

void TDesignLayout::Apply(double Scale, const QPoint &Offset) {
    // Stored for Add and for callers that read Scale() to re-place at the current factor.
    FScale = Scale;
    FOffset = Offset;
    for (const TItem &item : FItems)
        Place(item, Offset);
}

void TDesignLayout::Place(const TItem &Item, const QPoint &Offset) const {
    // The QPointer is null once the widget is destroyed; its item stays in FItems and is skipped.
    if (!Item.Widget)
        return;
    const QRect rect = ScaledRect(Item.Design, FScale);
    Item.Widget->setGeometry(Item.Shifted ? rect.translated(Offset) : rect);
    if (Item.FontPixels > 0) {
        QFont font = Item.Widget->font();
        // The font is scaled from the design size, not the current one, so repeated Apply calls
        // never compound. Example: 11 px at 0.8 gives lround(8.8) = 9. The size is at least 1
        // pixel.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(Item.FontPixels * FScale))));
        Item.Widget->setFont(font);
    }
}
