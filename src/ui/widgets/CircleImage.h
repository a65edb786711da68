#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A local picture drawn inside a circle. The file is decoded on a worker thread at the item's pixel
// size; until it is ready, and when it cannot be read, the item draws nothing, so whatever lies
// under it (the avatar's colour and initial) stays visible.
class CircleImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    // The local file to show; empty shows nothing.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Loading, Ready or Error (also Null when there is no path).
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit CircleImage(QQuickItem *parent = nullptr);
    ~CircleImage() override;

    QString path() const { return _path; }
    void setPath(const QString &path);
    Status status() const { return _status; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathChanged();
    void statusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;

private:
    void setStatus(Status status);
    QSize pixelSize() const;

    QString _path;
    Status _status = Null;
    QImage _image;
    QString _loadedKey;
    QFutureWatcher<QImage> *_watcher = nullptr;
};
