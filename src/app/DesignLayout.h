// The windows' layout at any size: every widget keeps the rectangle it has at scale 1 (its design
// rectangle) and is placed at that rectangle times one factor, so that a resized window keeps its
// look. Fonts set on a placed widget scale with it; text that still does not fit is cut to its space.
#pragma once

#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

// Design rectangle Design at Scale: the edges are scaled and rounded, so that widgets that touch at
// scale 1 still touch.
QRect ScaledRect(const QRect &Design, double Scale);

// The largest factor at which Design fits into Space; 0 for an empty design.
double FittingScale(const QSize &Design, const QSize &Space);

// Text as it fits into Box in Font, wrapped at word boundaries when WordWrap: unchanged when it fits,
// else cut at the last line that fits and ended with an ellipsis.
QString FittedText(const QString &Text, const QFont &Font, const QSize &Box, bool WordWrap);

// The outer rectangle of a window opened on a screen whose free area is Available: the client area
// Design plus the window's decorations Frame where that fits, else the largest client area of
// Design's proportions that fits (never below MinimumScale); centred in Available and, where the
// window is larger than Available even then, at its top left corner. Scale receives the factor.
QRect OpeningGeometry(const QSize &Design, const QMargins &Frame, const QRect &Available, double MinimumScale,
                      double &Scale);

class TDesignLayout {
public:
    // Places Widget at Design now and at every Apply; a font set on Widget scales with it. A widget
    // whose parent is the layout's root is moved by Apply's offset too.
    void Add(QWidget *Widget, const QRect &Design, const QWidget *Root);
    // Places every widget at Scale; Offset moves the root's own children (a centred content area).
    void Apply(double Scale, const QPoint &Offset = {});
    double Scale() const { return FScale; }

private:
    struct TItem {
        QPointer<QWidget> Widget;
        QRect Design;
        bool Shifted = false;
        // The font's design pixel size; 0 for a widget without a font of its own.
        int FontPixels = 0;
    };
    void Place(const TItem &Item, const QPoint &Offset) const;

    std::vector<TItem> FItems;
    double FScale = 1.0;
    QPoint FOffset;
};
