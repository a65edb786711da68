#pragma once

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Pictures decoded at the pixel size they are drawn at, cut to it, kept for bubbles that scroll back
// into view. Decoding runs on a worker; one decode serves every bubble asking for the same picture
// at the same size meanwhile. UI thread only.
class ScaledPictureCache
{
public:
    static ScaledPictureCache &instance();

    // The picture, when it was decoded at that size already.
    std::optional<QImage> cached(const QString &path, QSize pixels) const;
    // Decodes the picture (a null image when it cannot be read) and keeps it.
    QFuture<QImage> load(const QString &path, QSize pixels);

private:
    static QString keyOf(const QString &path, QSize pixels);

    // Costs in KiB. A picture drawn 320 by 240 costs 300 KiB: 4 MiB keeps some thirteen of them,
    // more than a window shows at once, to scroll back through; every picture that shows holds its
    // own. One read again from its file is back within a frame or two.
    QCache<QString, QImage> _pictures{4 * 1024};
    QHash<QString, QFuture<QImage>> _decoding;
};
