/*
 * Finds the file to draw for an image message and the size of its box. Input changes that call for
 * a new load go through restart(), which returns to Pending and queues _load() for the next turn
 * of the event loop. _load() asks the source for the entry, then for the file if none is on disk,
 * and ends in Loaded, Deferred or Failed. Each restart raises _generation, and _load() compares it
 * after its waits, so an overtaken load ends without changing the state.
 */
#include "ui/message/ImageMessagePreviewViewModel.h"

#include "platform/AsyncTask.h"
#include "ui/message/ImageDimensionCache.h"
#include "ui/message/MediaLayout.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// A blank path, a directory or a file since deleted counts as no file, so the caller falls through
// to its next choice.
std::optional<QString> existingFile(const std::optional<QString> &path)
{
    if (!path) {
        return std::nullopt;
    }
    const QString trimmed = path->trimmed();
    if (trimmed.isEmpty() || !QFileInfo(trimmed).isFile()) {
        return std::nullopt;
    }
    return trimmed;
}

} // namespace

void ImageMessagePreviewViewModel::setSource(MessageMediaSource *source)
{
    if (source == _source) {
        return;
    }
    _source = source;
    Q_EMIT inputsChanged();
    restart();
}

void ImageMessagePreviewViewModel::setMediaRef(const QString &mediaRef)
{
    // _started lets the first call through even when the ref equals the initial empty one.
    if (mediaRef == _mediaRef && _started) {
        return;
    }
    _mediaRef = mediaRef;
    _manualDownloadRequested = false;
    _knownSize.reset();
    Q_EMIT inputsChanged();
    restart();
}

void ImageMessagePreviewViewModel::setAutoDownloadPhotos(bool autoDownloadPhotos)
{
    if (autoDownloadPhotos == _autoDownloadPhotos) {
        return;
    }
    _autoDownloadPhotos = autoDownloadPhotos;
    Q_EMIT inputsChanged();
    // Only a deferred image needs a restart: a load still waiting for its entry reads the flag
    // afterwards.
    if (_status == Deferred && autoDownloadPhotos) {
        restart();
    }
}

void ImageMessagePreviewViewModel::setMaxWidth(double maxWidth)
{
    if (maxWidth == _maxWidth) {
        return;
    }
    _maxWidth = maxWidth;
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void ImageMessagePreviewViewModel::download()
{
    if (_status != Deferred) {
        return;
    }
    // Stays set until the media ref changes, so a restart for a new source does not ask for
    // another tap.
    _manualDownloadRequested = true;
    restart();
}

void ImageMessagePreviewViewModel::restart()
{
    _started = true;
    const quint64 generation = ++_generation;
    _status = Pending;
    _resolvedSize.reset();
    Q_EMIT changed();
    // Start after the QML bindings have set every input, so one change of several inputs loads once.
    QTimer::singleShot(0, this, [this, generation] {
        // Three setters in a row queue generations 1, 2 and 3, and only the third starts a load.
        if (generation == _generation) {
            startDetached(_load(generation), QStringLiteral("message.image"));
        }
    });
}

QCoro::Task<> ImageMessagePreviewViewModel::_load(quint64 generation)
{
    QPointer self(this);
    // `self` is tested first, since _generation cannot be read once the object is gone.
    const auto current = [&] { return self && generation == _generation; };
    ImageDimensionCache &sizes = ImageDimensionCache::instance();
    const QString ref = _mediaRef;
    try {
        if (!_source) {
            throw std::runtime_error("no media source for the image");
        }
        QPointer<MessageMediaSource> source = _source;
        const std::optional<LocalMediaEntry> entry = co_await source->mediaEntry(ref);
        if (!current()) {
            co_return;
        }
        // Both sides must be positive: 800 with no height counts as unknown and leaves the size to
        // the cache or the file's header. A usable size is announced now, so the box takes its
        // shape before the file arrives.
        if (entry && entry->imageWidth().value_or(0) > 0 && entry->imageHeight().value_or(0) > 0) {
            _knownSize = QSize(*entry->imageWidth(), *entry->imageHeight());
            sizes.store(ref, *_knownSize);
            Q_EMIT changed();
        }
        std::optional<QString> file = existingFile(entry ? entry->previewPath() : std::nullopt);
        if (!file) {
            file = existingFile(entry ? entry->localPath() : std::nullopt);
        }
        if (!file) {
            if (!_autoDownloadPhotos && !_manualDownloadRequested) {
                // Leaves the try block for the handler that sets Deferred, apart from real errors,
                // which end in Failed.
                throw Deferral{};
            }
            if (!source) {
                throw std::runtime_error("the media source is gone");
            }
            file = co_await source->loadImageFile(ref);
            if (!current()) {
                co_return;
            }
        }
        const QSize size = _knownSize ? *_knownSize : co_await sizes.sourceSize(ref, *file);
        if (!current()) {
            co_return;
        }
        _resolvedSize = size;
        _imagePath = *file;
        _status = Loaded;
    } catch (const Deferral &) {
        if (!current()) {
            co_return;
        }
        _status = Deferred;
    } catch (...) {
        if (!current()) {
            co_return;
        }
        _status = Failed;
    }
    Q_EMIT changed();
}

QSizeF ImageMessagePreviewViewModel::boxSize() const
{
    // Only the proportions of 4 by 5 matter as a placeholder until a better size is known.
    QSize source(4, 5);
    if (_status == Loaded && _resolvedSize) {
        source = *_resolvedSize;
    } else if (_knownSize) {
        source = *_knownSize;
    } else if (const auto cached = ImageDimensionCache::instance().cached(_mediaRef)) {
        source = *cached;
    }
    return MediaLayout::layoutSizeFor(QSizeF(source), _maxWidth);
}
