/*
 * Paints the image control and turns Qt's events into its callbacks. Mouse presses, releases,
 * enter and leave go straight to the matching handlers when they are set, and Enter, Return or
 * Space on a focused image play a left click at its centre. Focus and enabled changes repaint the
 * control, since the focus frame and the dimming are both drawn in paintEvent.
 */
#include "discovery/ImageWidget.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <utility>

bool PressesImageButton(int Key) {
    return Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Space;
}

TImage::TImage(QWidget *Parent) : QWidget(Parent) {}

void TImage::SetPicture(QImage Picture) {
    FPicture = std::move(Picture);
    update();
}

void TImage::ClearPicture() {
    FPicture = QImage();
    update();
}

void TImage::SetHint(const std::string &Hint) {
    FHint = Hint;
    setToolTip(QString::fromStdString(Hint));
}

void TImage::SetNote(const QString &Note) {
    FNote = Note;
    update();
}

void TImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The note is drawn only while there is no picture: a dark red diagonal hatch under white,
    // centred, word-wrapped text inset 6 pixels from the edge.
    if (FPicture.isNull() && !FNote.isEmpty()) {
        painter.fillRect(rect(), QBrush(QColor(96, 32, 32), Qt::BDiagPattern));
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, FNote);
    }
    if (!FPicture.isNull()) {
        QSize size = FPicture.size();
        // With Proportional alone, a 200 x 100 picture in a 100 x 100 image is scaled to 100 x 50
        // and placed at (0, 25), while a smaller picture stays unscaled and centred; Stretch
        // scales in both directions.
        if (Stretch || (Proportional && (size.width() > width() || size.height() > height())))
            size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (DimmedWhenDisabled && !isEnabled())
            painter.setOpacity(0.4);
        painter.drawImage(target, FPicture);
    }
    // The focus frame is painted last, over the picture: a white dotted frame inside the edge.
    if (hasFocus()) {
        // Resets the opacity that a dimmed, disabled picture left at 0.4, so the frame is drawn at
        // full strength.
        painter.setOpacity(1.0);
        painter.setPen(QPen(Qt::white, 2, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void TImage::mousePressEvent(QMouseEvent *Event) {
    if (OnMouseDown)
        OnMouseDown(*this, Event->button(), Event->position().toPoint());
}

void TImage::mouseReleaseEvent(QMouseEvent *Event) {
    if (OnMouseUp)
        OnMouseUp(*this, Event->button(), Event->position().toPoint());
}

void TImage::enterEvent(QEnterEvent *) {
    if (OnMouseEnter)
        OnMouseEnter(*this);
}

void TImage::leaveEvent(QEvent *) {
    if (OnMouseLeave)
        OnMouseLeave(*this);
}

void TImage::keyPressEvent(QKeyEvent *Event) {
    const int key = Event->key();
    // Images without focus, auto-repeated keys and other keys go to the base class, so a held key
    // clicks once and other keys still reach the parent.
    if (focusPolicy() == Qt::NoFocus || Event->isAutoRepeat() || !PressesImageButton(key)) {
        QWidget::keyPressEvent(Event);
        return;
    }
    const QPoint centre = rect().center();
    if (OnMouseDown)
        OnMouseDown(*this, Qt::LeftButton, centre);
    if (OnMouseUp)
        OnMouseUp(*this, Qt::LeftButton, centre);
}

void TImage::focusInEvent(QFocusEvent *Event) {
    // Repaints so the focus frame appears; focusOutEvent repaints to remove it.
    update();
    QWidget::focusInEvent(Event);
}

void TImage::focusOutEvent(QFocusEvent *Event) {
    update();
    QWidget::focusOutEvent(Event);
}

void TImage::changeEvent(QEvent *Event) {
    if (Event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(Event);
}
