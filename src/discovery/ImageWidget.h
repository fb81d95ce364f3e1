// TImage, the program's one image control: the frames' slot previews and buttons, the main window's
// buttons and the pad finder's cancel button. It shows a picture, hands its mouse events on and, as a
// button, takes the keyboard focus (drawn as a dotted frame) and answers Enter and Space.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

// Enter, Return and Space press the focused image button.
bool PressesImageButton(int Key);

// An image control: shows its picture centred, carries a tag and a hint, and hands its mouse events
// on. A disabled image ignores the mouse. An image that takes the focus acts as a button: Enter and
// Space press and release it. Without a picture it shows its note, if it has one.
class TImage : public QWidget {
public:
    // Button is the mouse button; Position is in the image's coordinates.
    using TMouseEvent = std::function<void(TImage &Image, Qt::MouseButton Button, QPoint Position)>;
    using TPointerEvent = std::function<void(TImage &Image)>;

    explicit TImage(QWidget *Parent);

    const QImage &Picture() const { return FPicture; }
    // A null picture clears the image.
    void SetPicture(QImage Picture);
    void ClearPicture();

    std::uint32_t Tag() const { return FTag; }
    void SetTag(std::uint32_t Tag) { FTag = Tag; }
    // The hint names the slot a button acts on; it is also the tooltip.
    const std::string &Hint() const { return FHint; }
    void SetHint(const std::string &Hint);
    // A picture larger than the image is shrunk to fit, keeping its proportions; without it every
    // picture is shown unscaled and cut at the edges.
    bool Proportional = true;
    // The picture is scaled to the image's size, up or down, keeping its proportions: a control that
    // grows and shrinks with its window shows its picture the same way at every size.
    bool Stretch = false;
    // A disabled image shows its picture dimmed; without it the picture is shown as it is (a button
    // whose disabled look is a picture of its own).
    bool DimmedWhenDisabled = true;
    // A line drawn, hatched, where the picture would be (a slot whose pad file cannot be read).
    const QString &Note() const { return FNote; }
    void SetNote(const QString &Note);

    // The press and release of every mouse button; Enter and Space on a focused image send a left
    // press and release at its centre.
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TPointerEvent OnMouseEnter;
    TPointerEvent OnMouseLeave;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    QImage FPicture;
    std::uint32_t FTag = 0;
    std::string FHint;
    QString FNote;
};
