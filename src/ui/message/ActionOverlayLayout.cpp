/*
 * Stacks a bar below the top inset and a menu above the bottom inset, then gives a bubble the
 * height left between them.
 */
#include "ui/message/ActionOverlayLayout.h"

#include <algorithm>

namespace {

constexpr double edgeGap = 8;
constexpr double tileHeight = 48;
constexpr double menuPadding = 24;
// The bar's nominal height of 52 less an overlap of 18.
constexpr double previewBelowBar = 34;
constexpr double previewAboveMenu = 16;

} // namespace

ActionOverlayLayout::ActionOverlayLayout(QSizeF window, Insets safeArea, int actionCount)
    : _window(window), _safeArea(safeArea), _actionCount(actionCount)
{
}

double ActionOverlayLayout::reactionBarTop() const
{
    return _safeArea.top + edgeGap;
}

double ActionOverlayLayout::menuBottomMargin() const
{
    return _safeArea.bottom + edgeGap;
}

QRectF ActionOverlayLayout::previewArea() const
{
    const double menuHeight = tileHeight * _actionCount + menuPadding;
    const double top = reactionBarTop() + previewBelowBar;
    // A 600 high window with insets 20 and 10 and 4 actions: top 62, menu 216, height 600 - 62 -
    // 10 - 216 - 16 = 296.
    const double height = std::max(0.0, _window.height() - top - _safeArea.bottom - menuHeight - previewAboveMenu);
    return {0, top, _window.width(), height};
}

double ActionOverlayLayout::bubbleScale(QSizeF bubble) const
{
    const QRectF area = previewArea();
    if (bubble.width() <= 0 || bubble.height() <= 0) {
        return 1;
    }
    const double room = std::max(0.0, area.width() - 2 * edgeGap);
    // The tighter axis sets the scale, so an area of height 0 gives 0.
    return std::clamp(std::min(room / bubble.width(), area.height() / bubble.height()), 0.0, 1.0);
}
