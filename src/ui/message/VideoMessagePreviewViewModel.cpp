/*
 * Runs one inline video from its inputs to a playing QMediaPlayer. A change of source or refs
 * resets everything and reads the stored entry for shape and size, while the file itself is
 * fetched only on a tap. Both are coroutines that can outlive the inputs they began with, or the
 * object, so they carry the generation they started in and drop their result when it is no longer
 * the current one.
 */
#include "ui/message/VideoMessagePreviewViewModel.h"

#include "platform/AsyncTask.h"
#include "platform/Completer.h"
#include "settings/StoragePaths.h"
#include "ui/message/VideoPlaybackCopies.h"
#include "ui/widgets/ByteSizeText.h"

#include <QMediaPlayer>
#include <QSize>
#include <QTimer>
#include <QVideoSink>

VideoMessagePreviewViewModel::VideoMessagePreviewViewModel(QObject *parent)
    : QObject(parent)
{
}

VideoMessagePreviewViewModel::~VideoMessagePreviewViewModel()
{
    disposePlayer();
}

void VideoMessagePreviewViewModel::setSource(MessageMediaSource *source)
{
    if (source == _source) {
        return;
    }
    _source = source;
    Q_EMIT inputsChanged();
    reset();
}

void VideoMessagePreviewViewModel::setMediaRef(const QString &mediaRef)
{
    if (mediaRef == _mediaRef) {
        return;
    }
    _mediaRef = mediaRef;
    Q_EMIT inputsChanged();
    reset();
}

void VideoMessagePreviewViewModel::setAttachmentRef(const QString &attachmentRef)
{
    if (attachmentRef == _attachmentRef) {
        return;
    }
    _attachmentRef = attachmentRef;
    Q_EMIT inputsChanged();
    reset();
}

// Leaves the player alone, as the hint only matters to a later fetch.
void VideoMessagePreviewViewModel::setNameHint(const QString &nameHint)
{
    if (nameHint == _nameHint) {
        return;
    }
    _nameHint = nameHint;
    Q_EMIT inputsChanged();
}

void VideoMessagePreviewViewModel::setVideoSink(QVideoSink *sink)
{
    if (sink == _videoSink) {
        return;
    }
    // A player still being opened is not in _player yet and gets the sink that was set when it was
    // created.
    _videoSink = sink;
    if (_player) {
        _player->setVideoSink(sink);
    }
    Q_EMIT inputsChanged();
}

void VideoMessagePreviewViewModel::reset()
{
    // Outdates every task and timer started earlier. If three inputs are set in a row, the
    // generation goes 1, 2, 3 and three timers are queued, but only the one holding 3 reads the
    // entry.
    const quint64 generation = ++_generation;
    disposePlayer();
    _entry.reset();
    _playableFile.reset();
    _isLoading = false;
    _isReady = false;
    _hasFailed = false;
    Q_EMIT changed();
    // After the bindings have set every input.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == _generation && _source && !_mediaRef.isEmpty()) {
            startDetached(_readEntry(generation), QStringLiteral("message.videoEntry"));
        }
    });
}

QCoro::Task<> VideoMessagePreviewViewModel::_readEntry(quint64 generation)
{
    // The object may be deleted during the wait, so self is tested before any member is read.
    QPointer self(this);
    std::optional<LocalMediaEntry> entry;
    try {
        entry = co_await _source->mediaEntry(_mediaRef);
    } catch (...) {
        co_return; // without an entry the box stays 16:9 and shows no size
    }
    if (!self || generation != _generation) {
        co_return;
    }
    _entry = std::move(entry);
    Q_EMIT changed();
}

void VideoMessagePreviewViewModel::disposePlayer()
{
    if (_player) {
        std::unique_ptr<QMediaPlayer> player = std::move(_player);
        // Disconnected first, so that stopping the player does not emit changed in the middle of a
        // reset or destruction.
        player->disconnect(this);
        player->stop();
        // Makes the player let go of the copy before the file is removed below.
        player->setSource({});
    }
    VideoPlaybackCopies::remove(std::exchange(_playbackCopy, QString()));
}

bool VideoMessagePreviewViewModel::isPlaying() const
{
    return _player && _player->playbackState() == QMediaPlayer::PlayingState;
}

// The frame size wins once the video is open. A stored 640 by 480 gives 1.33 until then, and a
// zero or missing side falls through to the next choice.
double VideoMessagePreviewViewModel::aspectRatio() const
{
    if (_isReady && _player && _videoSink) {
        const QSize frame = _videoSink->videoSize();
        if (frame.width() > 0 && frame.height() > 0) {
            return double(frame.width()) / frame.height();
        }
    }
    if (_entry && _entry->imageWidth().value_or(0) > 0 && _entry->imageHeight().value_or(0) > 0) {
        return double(*_entry->imageWidth()) / *_entry->imageHeight();
    }
    return 16.0 / 9.0;
}

QString VideoMessagePreviewViewModel::sizeLabel() const
{
    return ByteSizeText::forAttachment(_entry ? _entry->fileSize() : std::nullopt).value_or(QString());
}

void VideoMessagePreviewViewModel::togglePlayback()
{
    if (_isLoading) {
        return;
    }
    // Covers the first tap and a retry after a failure. The task gets the current generation, so a
    // later reset outdates it.
    if (!_isReady || !_player) {
        startDetached(_prepare(_generation), QStringLiteral("message.video"));
        return;
    }
    if (_player->playbackState() == QMediaPlayer::PlayingState) {
        _player->pause();
    } else {
        _player->play();
    }
    Q_EMIT changed();
}

QCoro::Task<> VideoMessagePreviewViewModel::_prepare(quint64 generation)
{
    QPointer self(this);
    const auto current = [&] { return self && generation == _generation; };
    ++_preparations;
    // Set before the first wait, so further taps are ignored until this task ends or a reset
    // clears it. A previous failure stays flagged until a retry succeeds or the inputs change.
    _isLoading = true;
    Q_EMIT changed();
    QString copy;
    try {
        // Kept across failures: when copying or opening fails, the next tap skips the fetch and
        // starts from this file.
        if (!_playableFile) {
            const QString hint = _nameHint.trimmed().isEmpty() ? QStringLiteral("video.mp4") : _nameHint.trimmed();
            QString file = co_await _source->loadPlayableVideoFile(
                _mediaRef, StoragePaths::safePlatformFileName(hint, QStringLiteral("video.mp4")));
            if (!current()) {
                // An outdated task leaves _isLoading alone, as it may belong to a newer
                // preparation by now.
                co_return;
            }
            _playableFile = std::move(file);
        }
        copy = co_await VideoPlaybackCopies::make(_attachmentRef, *_playableFile);
        if (!current()) {
            // The copy is not in _playbackCopy yet, so no reset could have removed it and this
            // task has to.
            VideoPlaybackCopies::remove(copy);
            co_return;
        }
        // Stays local until the video has opened, out of reach of disposePlayer.
        auto player = std::make_unique<QMediaPlayer>();
        player->setLoops(1);
        player->setVideoSink(_videoSink);
        Completer<bool> opened;
        // Tied to the player, which this task owns, not to the bubble: a bubble that goes while
        // the video opens ends the wait, and the task then takes the player and its copy with it.
        connect(this, &QObject::destroyed, player.get(), [opened]() mutable { opened.complete(false); });
        connect(player.get(), &QMediaPlayer::mediaStatusChanged, player.get(), [opened](QMediaPlayer::MediaStatus status) mutable {
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
                opened.complete(true);
            } else if (status == QMediaPlayer::InvalidMedia) {
                opened.complete(false);
            }
        });
        connect(player.get(), &QMediaPlayer::errorOccurred, player.get(), [opened]() mutable { opened.complete(false); });
        // Set after the handlers are connected, so that no status or error is missed.
        player->setSource(QUrl::fromLocalFile(copy));
        const bool ok = co_await opened;
        if (!current()) {
            VideoPlaybackCopies::remove(copy);
            co_return;
        }
        if (!ok) {
            // Joins the failures of fetching and copying in the handler below, which removes the
            // copy and sets the failed state.
            throw std::runtime_error("the video cannot be played");
        }
        // Must come before the two assignments, since it removes whatever _playbackCopy names and
        // would otherwise delete the new copy.
        disposePlayer();
        _player = std::move(player);
        _playbackCopy = copy;
        connect(_player.get(), &QMediaPlayer::playbackStateChanged, this, &VideoMessagePreviewViewModel::changed);
        if (_videoSink) {
            // The aspect ratio follows the frame size, which can arrive after the player is ready.
            connect(_videoSink, &QVideoSink::videoSizeChanged, this, &VideoMessagePreviewViewModel::changed);
        }
        _isReady = true;
        _hasFailed = false;
        _isLoading = false;
        _player->play();
    } catch (...) {
        // A copy whose player failed goes at once; the one in use stays with its player (and the
        // bubble may be gone by now: nothing of it is read before that is known).
        if (!self || copy != _playbackCopy) {
            VideoPlaybackCopies::remove(copy);
        }
        if (!current()) {
            co_return;
        }
        _hasFailed = true;
        _isLoading = false;
    }
    Q_EMIT changed();
}
