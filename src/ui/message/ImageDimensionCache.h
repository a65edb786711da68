#pragma once

#include <QFuture>
#include <QHash>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <optional>

// The pixel sizes of images, kept for the whole run under a media ref and under a file path, so
// that a bubble built again takes its final size at once. A size is read from the file's header on
// a worker thread (upright, after the EXIF orientation), never by decoding the picture; previews of
// one image waiting at the same time share one read. UI thread only.
class ImageDimensionCache
{
public:
    static ImageDimensionCache &instance();

    std::optional<QSize> cached(const QString &key) const;
    void store(const QString &key, QSize size);

    // The cached size under `key` or `filePath`, else the header's size (1 by 1 when the header
    // cannot be read), stored under both.
    QCoro::Task<QSize> sourceSize(QString key, QString filePath);

    // How many header reads have started; lets tests see that reads are shared.
    int headerReads() const { return _headerReads; }

    static QSize readHeaderSize(const QString &filePath);

private:
    QHash<QString, QSize> _sizes;
    QHash<QString, QFuture<QSize>> _pending;
    int _headerReads = 0;
};
