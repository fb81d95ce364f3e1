/*
 * Keyboard helpers for image buttons: the keys that press one, and the painted focus frame.
 */
#include "app/ImageButtonKeys.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

bool PressesImageButton(int Key) {
    return Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Space;
}

void DrawFocusFrame(QPainter &Painter, const QWidget &Widget) {
    if (!Widget.hasFocus())
        return;
    Painter.setOpacity(1.0);
    Painter.setPen(QPen(Qt::white, 2, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    // The one-pixel inset keeps the two-pixel pen's stroke inside the widget's rect.
    Painter.drawRect(Widget.rect().adjusted(1, 1, -1, -1));
}
