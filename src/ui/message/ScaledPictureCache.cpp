#include "ui/message/ScaledPictureCache.h"

#include "media/ScaledImageDecode.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

ScaledPictureCache &ScaledPictureCache::instance()
{
    static ScaledPictureCache cache;
    return cache;
}

QString ScaledPictureCache::keyOf(const QString &path, QSize pixels)
{
    return QStringLiteral("%1x%2:").arg(pixels.width()).arg(pixels.height()) + path;
}

std::optional<QImage> ScaledPictureCache::cached(const QString &path, QSize pixels) const
{
    if (const QImage *picture = _pictures.object(keyOf(path, pixels))) {
        return *picture;
    }
    return std::nullopt;
}

QFuture<QImage> ScaledPictureCache::load(const QString &path, QSize pixels)
{
    const QString key = keyOf(path, pixels);
    if (const auto it = _decoding.constFind(key); it != _decoding.cend()) {
        return *it;
    }
    QThreadPool *const pool = QThreadPool::globalInstance();
    QFuture<QImage> decoding = QtConcurrent::run(pool, &ScaledImageDecode::croppedFile, path, pixels);
    _decoding.insert(key, decoding);
    // Kept and forgotten on the UI thread, whoever still waits for it.
    decoding.then(QCoreApplication::instance(), [this, key](const QImage &picture) {
        _decoding.remove(key);
        if (!picture.isNull()) {
            _pictures.insert(key, new QImage(picture), std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
        }
    });
    return decoding;
}
