/*
 * Works out how many buttons and tiles go in a given width and how large they are, as arithmetic
 * without stored state. The tile functions all start from statColumns, so tile size and grid
 * height agree. InfoSurfaceMetrics only forwards to the free functions, which gives QML the same
 * numbers.
 */
#include "ui/widgets/InfoSurfaceLayout.h"

#include <algorithm>
#include <cmath>

namespace InfoSurfaceLayout {

namespace {

constexpr qreal wideStripWidth = 460;
constexpr qreal minButtonWidth = 72;
constexpr qreal maxButtonWidth = 120;
constexpr qreal maxTileWidth = 180;
constexpr qreal tileAspect = 1.55;

} // namespace

StripLayout strip(qreal availableWidth)
{
    const int columns = availableWidth >= wideStripWidth ? 5 : 4;
    const qreal width = (availableWidth - (columns - 1) * stripSpacing) / columns;
    // At width 300, four columns leave (300 - 24) / 4 = 69, which is raised to 72; perRow then
    // becomes floor(308 / 80) = 3.
    const qreal buttonWidth = std::clamp(width, minButtonWidth, maxButtonWidth);
    // A row of n buttons has n - 1 gaps, so one spacing is added to the width before dividing.
    const int perRow = std::max(1, static_cast<int>(std::floor((availableWidth + stripSpacing) / (buttonWidth + stripSpacing))));
    return {columns, buttonWidth, perRow};
}

int statColumns(qreal availableWidth)
{
    // Written as a negation so that NaN also gives one column.
    if (!(availableWidth > 0)) {
        return 1;
    }
    // Width 400 gives ceil(400 / 190) = 3 columns, each (400 - 20) / 3, about 126.7 wide.
    return std::max(1, static_cast<int>(std::ceil(availableWidth / (maxTileWidth + statSpacing))));
}

QSizeF statTile(qreal availableWidth)
{
    const int columns = statColumns(availableWidth);
    const qreal width = std::max<qreal>(0, (availableWidth - (columns - 1) * statSpacing) / columns);
    return {width, width / tileAspect};
}

qreal statGridHeight(qreal availableWidth, int tileCount)
{
    if (tileCount <= 0) {
        return 0;
    }
    const int columns = statColumns(availableWidth);
    // Integer division rounded up: 7 tiles in 3 columns need (7 + 2) / 3 = 3 rows.
    const int rows = (tileCount + columns - 1) / columns;
    return rows * statTile(availableWidth).height() + (rows - 1) * statSpacing;
}

} // namespace InfoSurfaceLayout

InfoSurfaceMetrics::InfoSurfaceMetrics(QObject *parent)
    : QObject(parent)
{
}

int InfoSurfaceMetrics::stripColumns(qreal availableWidth) const { return InfoSurfaceLayout::strip(availableWidth).columns; }
qreal InfoSurfaceMetrics::stripButtonWidth(qreal availableWidth) const
{
    return InfoSurfaceLayout::strip(availableWidth).buttonWidth;
}
int InfoSurfaceMetrics::stripPerRow(qreal availableWidth) const { return InfoSurfaceLayout::strip(availableWidth).perRow; }
int InfoSurfaceMetrics::statColumns(qreal availableWidth) const { return InfoSurfaceLayout::statColumns(availableWidth); }
QSizeF InfoSurfaceMetrics::statTile(qreal availableWidth) const { return InfoSurfaceLayout::statTile(availableWidth); }
qreal InfoSurfaceMetrics::statGridHeight(qreal availableWidth, int tileCount) const
{
    return InfoSurfaceLayout::statGridHeight(availableWidth, tileCount);
}
