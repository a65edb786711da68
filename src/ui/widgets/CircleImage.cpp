/*
 * Decodes a local picture in the background and paints it clipped to an ellipse. Changes of path,
 * size, scene or pixel ratio only call polish, so several in one frame lead to a single
 * updatePolish, where the decode starts. The watcher's finished signal brings the image back to
 * the item's thread, sets the status and asks for a repaint.
 */
#include "ui/widgets/CircleImage.h"

#include "media/ScaledImageDecode.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

CircleImage::CircleImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

CircleImage::~CircleImage()
{
    if (_watcher) {
        // The decode holds no pointer to us; waiting keeps the worker from outliving the process's Qt objects.
        _watcher->disconnect(this);
        _watcher->waitForFinished();
    }
}

void CircleImage::setPath(const QString &path)
{
    if (path == _path) {
        return;
    }
    _path = path;
    Q_EMIT pathChanged();
    polish();
}

void CircleImage::setStatus(Status status)
{
    if (status == _status) {
        return;
    }
    _status = status;
    Q_EMIT statusChanged();
}

QSize CircleImage::pixelSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that the picture has no fewer pixels than the item covers: 33 wide at a ratio
    // of 1.25 is 41.25, giving 42.
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void CircleImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        polish();
    }
}

void CircleImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        polish();
    }
}

void CircleImage::updatePolish()
{
    const QSize size = pixelSize();
    const QString key = _path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
                        + QString::number(size.height());
    // The key joins path and pixel size, such as "/a.png@60x60". A polish that changes neither
    // ends here, without a second decode.
    if (key == _loadedKey) {
        return;
    }
    _loadedKey = key;
    if (_watcher) {
        // Without the disconnect, a superseded decode could finish late and replace the newer
        // picture.
        _watcher->disconnect(this);
        _watcher->deleteLater();
        _watcher = nullptr;
    }
    if (_path.isEmpty() || size.isEmpty()) {
        _image = {};
        // A path without a size counts as loading, since a later geometry change polishes again
        // and starts the decode.
        setStatus(_path.isEmpty() ? Null : Loading);
        update();
        return;
    }
    // The old image is kept here, so a resize goes on showing it until the new decode is done.
    setStatus(Loading);
    _watcher = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage> *watcher = _watcher;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        _image = watcher->result();
        // Deleted later because this runs inside the watcher's own signal.
        watcher->deleteLater();
        _watcher = nullptr;
        setStatus(_image.isNull() ? Error : Ready);
        update();
    });
    // Set after connecting, as the watcher advises, so that finished cannot be missed. The worker
    // gets copies of path and size.
    watcher->setFuture(QtConcurrent::run(&ScaledImageDecode::croppedFile, _path, size));
}

void CircleImage::paint(QPainter *painter)
{
    if (_image.isNull()) {
        return;
    }
    QPainterPath circle;
    circle.addEllipse(boundingRect());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    painter->drawImage(boundingRect(), _image);
}
