#pragma once

#include <QRectF>
#include <QSizeF>

// Where the action overlay puts its three parts in a window: the reaction bar at the top, the menu
// at the bottom and the frozen bubble in the area between, scaled down (never up) to fit it.
class ActionOverlayLayout
{
public:
    struct Insets
    {
        double top = 0;
        double bottom = 0;
    };

    ActionOverlayLayout(QSizeF window, Insets safeArea, int actionCount);

    double reactionBarTop() const;
    // From the window's bottom edge to the menu's bottom edge.
    double menuBottomMargin() const;
    // The bubble's area: full width, height 0 when the window is too short.
    QRectF previewArea() const;
    // The scale of a bubble of this natural size in the area, at most 1; 8 stays free on each side.
    double bubbleScale(QSizeF bubble) const;

private:
    QSizeF _window;
    Insets _safeArea;
    int _actionCount;
};
