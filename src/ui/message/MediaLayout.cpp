/*
 * Fits a media size into a preview box by computing the height from the widest allowed width, then
 * correcting one bound after another, each time deriving the other side from the ratio.
 */
#include "ui/message/MediaLayout.h"

#include <algorithm>

namespace {

constexpr double minSide = 110;
constexpr double maxWidth = 260;
constexpr double maxHeight = 320;

} // namespace

double MediaLayout::maxWidthForView(double viewWidth)
{
    return 0.72 * viewWidth;
}

QSizeF MediaLayout::layoutSizeFor(QSizeF source, double maximum)
{
    // A zero or negative side counts as 1, so the divisions below stay defined; an empty size is
    // laid out as a square.
    const double w = source.width() > 0 ? source.width() : 1;
    const double h = source.height() > 0 ? source.height() : 1;
    const double ratio = w / h;
    const double limit = std::clamp(maximum, minSide, maxWidth);

    double width = limit;
    double height = limit / ratio;
    // With 1000 x 2000 and a limit of 260, the ratio is 0.5 and the height 520; it is cut to 320
    // and the width becomes 160.
    if (height > maxHeight) {
        height = maxHeight;
        width = maxHeight * ratio;
    }
    if (height < minSide) {
        height = minSide;
        width = minSide * ratio;
    }
    if (width > limit) {
        width = limit;
        height = limit / ratio;
    }
    if (width < minSide) {
        width = minSide;
        height = minSide / ratio;
        if (height > maxHeight) {
            height = maxHeight;
            width = maxHeight * ratio;
        }
    }
    return {width, height};
}
