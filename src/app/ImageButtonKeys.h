// What the keyboard does to the program's image buttons (the main window's and the frames'): the
// keys that press a focused one, and the frame that shows the focus.
#pragma once

class QPainter;
class QWidget;

// Enter, Return and Space press the focused image button.
bool PressesImageButton(int Key);
// A white dotted frame inside the widget's edge when it has the focus; painted last, over the picture.
void DrawFocusFrame(QPainter &Painter, const QWidget &Widget);
