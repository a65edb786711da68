/*
 * Looks a size up under the key, then under the path, and on a miss starts or joins a header read
 * on a worker thread. The waiting coroutine writes the result back, so the worker never touches
 * the hashes.
 */
#include "ui/message/ImageDimensionCache.h"

#include "media/ScaledImageDecode.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

ImageDimensionCache &ImageDimensionCache::instance()
{
    static ImageDimensionCache cache;
    return cache;
}

std::optional<QSize> ImageDimensionCache::cached(const QString &key) const
{
    const auto found = _sizes.constFind(key);
    return found == _sizes.constEnd() ? std::nullopt : std::optional<QSize>(*found);
}

void ImageDimensionCache::store(const QString &key, QSize size)
{
    if (!key.isEmpty()) {
        _sizes.insert(key, size);
    }
}

QSize ImageDimensionCache::readHeaderSize(const QString &filePath)
{
    const QSize size = ScaledImageDecode::uprightFileSize(filePath);
    return size.isValid() ? size : QSize(1, 1);
}

QCoro::Task<QSize> ImageDimensionCache::sourceSize(QString key, QString filePath)
{
    if (key.isEmpty()) {
        key = filePath;
    }
    if (const auto known = cached(key)) {
        co_return *known;
    }
    if (const auto known = cached(filePath)) {
        co_return *known;
    }
    QFuture<QSize> pending = _pending.value(key);
    // A key without a running read yields a default-constructed future, which is not valid.
    if (!pending.isValid()) {
        ++_headerReads;
        pending = QtConcurrent::run(&ImageDimensionCache::readHeaderSize, filePath);
        _pending.insert(key, pending);
    }
    const QSize size = co_await pending;
    // Stored before the pending read is removed, so a later caller finds the size.
    store(key, size);
    store(filePath, size);
    _pending.remove(key);
    co_return size;
}
