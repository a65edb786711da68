#include "ui/message/ScaledPictureCache.h"

#include "media/ScaledImageDecode.h"
#include "platform/Clock.h"
#include "platform/FreedMemory.h"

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

qsizetype ScaledPictureCache::costKiB(const QImage &picture)
{
    return std::max<qsizetype>(1, picture.sizeInBytes() / 1024);
}

std::optional<QImage> ScaledPictureCache::cached(const QString &path, QSize pixels)
{
    const auto found = _index.constFind(keyOf(path, pixels));
    if (found == _index.cend()) {
        return std::nullopt;
    }
    const auto entry = *found;
    _entries.splice(_entries.begin(), _entries, entry);
    entry->unshownSinceMs = -1;
    return entry->picture;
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
            insert(key, picture);
        }
    });
    return decoding;
}

void ScaledPictureCache::insert(const QString &key, const QImage &picture)
{
    forget(key);
    const qsizetype cost = costKiB(picture);
    // A picture larger than the whole budget is not kept at all, as it would push out every other.
    if (cost <= budgetKiB) {
        _entries.push_front({key, picture});
        _index.insert(key, _entries.begin());
        _costKiB += cost;
        while (_costKiB > budgetKiB) {
            drop(std::prev(_entries.end()));
        }
    }
    // Its bubble may be gone by the time the decode is back.
    pictureReleased();
}

void ScaledPictureCache::forget(const QString &key)
{
    if (const auto found = _index.constFind(key); found != _index.cend()) {
        drop(*found);
    }
}

std::list<ScaledPictureCache::Entry>::iterator ScaledPictureCache::drop(std::list<Entry>::iterator entry)
{
    _costKiB -= costKiB(entry->picture);
    _index.remove(entry->key);
    return _entries.erase(entry);
}

void ScaledPictureCache::pictureReleased()
{
    // A page that closes lets go of all its pictures at once: one look soon after serves them all.
    // A later look, one waiting for pictures to age, is brought forward.
    if (!_nextLook || !_nextLook->isActive() || _nextLookAtMs > Clock::instance().nowMs() + firstLookMs) {
        lookAgainIn(firstLookMs);
    }
}

void ScaledPictureCache::sweep()
{
    const qint64 now = Clock::instance().nowMs();
    bool dropped = false;
    bool aging = false;
    for (auto entry = _entries.begin(); entry != _entries.end();) {
        // The cache's own copy is the only one left when no bubble holds the picture.
        if (!entry->picture.isDetached()) {
            entry->unshownSinceMs = -1;
        } else if (entry->unshownSinceMs < 0 || entry->unshownSinceMs > now) {
            // Not seen unshown before, or the clock was set back since: its wait starts now.
            entry->unshownSinceMs = now;
            aging = true;
        } else if (now - entry->unshownSinceMs >= keepUnshownMs) {
            entry = drop(entry);
            dropped = true;
            continue;
        } else {
            aging = true;
        }
        ++entry;
    }
    if (dropped) {
        FreedMemory::instance().returnSoon();
    }
    if (aging) {
        lookAgainIn(lookEveryMs);
    } else {
        _nextLook.reset();
    }
}

void ScaledPictureCache::lookAgainIn(qint64 ms)
{
    _nextLookAtMs = Clock::instance().nowMs() + ms;
    _nextLook = Clock::instance().schedule(std::chrono::milliseconds(ms), [this] { sweep(); });
}
