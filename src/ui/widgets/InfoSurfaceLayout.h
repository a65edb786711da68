#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// Where the info pages' action buttons and counter tiles go for a given width. The QML elements
// only draw; these rules decide columns and sizes so that they can be checked without a window.
namespace InfoSurfaceLayout {

struct StripLayout
{
    int columns = 0;
    qreal buttonWidth = 0;
    // Buttons on one centred row before the strip wraps; fewer than the columns when the
    // minimum width does not fit them, more when the maximum width leaves room.
    int perRow = 0;
};

inline constexpr qreal stripSpacing = 8;
inline constexpr qreal statSpacing = 10;

StripLayout strip(qreal availableWidth);
// As many columns as fit tiles of at most 180 wide; the tiles share the width and keep 1.55:1.
int statColumns(qreal availableWidth);
QSizeF statTile(qreal availableWidth);
// The height a grid of this many tiles needs, since it does not scroll by itself.
qreal statGridHeight(qreal availableWidth, int tileCount);

} // namespace InfoSurfaceLayout

// The same rules for QML.
class InfoSurfaceMetrics final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit InfoSurfaceMetrics(QObject *parent = nullptr);

    Q_INVOKABLE int stripColumns(qreal availableWidth) const;
    Q_INVOKABLE qreal stripButtonWidth(qreal availableWidth) const;
    Q_INVOKABLE int stripPerRow(qreal availableWidth) const;
    Q_INVOKABLE int statColumns(qreal availableWidth) const;
    Q_INVOKABLE QSizeF statTile(qreal availableWidth) const;
    Q_INVOKABLE qreal statGridHeight(qreal availableWidth, int tileCount) const;
};
