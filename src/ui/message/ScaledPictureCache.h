#pragma once

#include "platform/TimerHandle.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <list>
#include <memory>
#include <optional>

// Pictures decoded at the pixel size they are drawn at, cut to it, kept for bubbles that scroll back
// into view. Decoding runs on a worker; one decode serves every bubble asking for the same picture
// at the same size meanwhile. UI thread only.
//
// A picture no bubble has shown for some ten seconds is let go: the ones of a conversation left
// behind are decoded again, within a frame or two, when it is opened, and a program nobody looks at
// holds none it does not show.
class ScaledPictureCache
{
public:
    static ScaledPictureCache &instance();

    // The picture, when it was decoded at that size already; a bubble asking for it shows it.
    std::optional<QImage> cached(const QString &path, QSize pixels);
    // Whether it is kept, without using it.
    bool contains(const QString &path, QSize pixels) const { return _index.contains(keyOf(path, pixels)); }
    // Decodes the picture (a null image when it cannot be read) and keeps it.
    QFuture<QImage> load(const QString &path, QSize pixels);

    // A bubble moved on from the picture of that key (to another file, or to another size after a
    // resize): nobody asks for it again.
    void forget(const QString &key);
    // A bubble let go of its picture: the pictures nobody shows start to age from the next look,
    // within a moment.
    void pictureReleased();

    // Costs in KiB. A picture drawn 320 by 240 costs 300 KiB: 4 MiB keeps some thirteen of them,
    // more than a window shows at once, to scroll back through; every picture that shows holds its
    // own. One read again from its file is back within a frame or two.
    static constexpr qsizetype budgetKiB = 4 * 1024;
    // A look is a pass over a score of pictures at most, and none runs while every picture shows.
    static constexpr qint64 firstLookMs = 2'000;
    static constexpr qint64 lookEveryMs = 5'000;
    static constexpr qint64 keepUnshownMs = 10'000;

    // The key a picture is kept under.
    static QString keyOf(const QString &path, QSize pixels);

private:
    struct Entry
    {
        QString key;
        QImage picture;
        // When a look first found no bubble holding the picture; -1 while one does.
        qint64 unshownSinceMs = -1;
    };

    // Drops the pictures nobody has shown for long enough, marks the ones nobody shows now, and
    // looks again later while any of them is left.
    void sweep();
    static qsizetype costKiB(const QImage &picture);
    void insert(const QString &key, const QImage &picture);
    std::list<Entry>::iterator drop(std::list<Entry>::iterator entry);
    void lookAgainIn(qint64 ms);

    // Most recently used first.
    std::list<Entry> _entries;
    QHash<QString, std::list<Entry>::iterator> _index;
    qsizetype _costKiB = 0;
    QHash<QString, QFuture<QImage>> _decoding;
    std::unique_ptr<TimerHandle> _nextLook;
    qint64 _nextLookAtMs = 0;
};
