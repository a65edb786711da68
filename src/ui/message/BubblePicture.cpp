/*
 * Keeps one picture preview's box size, busy flag and decoded image in step with its model. Inputs
 * go to the model, and its changed signal brings control to modelChanged, which settles the size,
 * then the busy state, then the picture, and announces the layout. Two sizes are kept: _size is
 * what the layout shows and may be mid-animation, while _target is the final box, which decode
 * uses so that animation frames cause no new decoding.
 */
#include "ui/message/BubblePicture.h"

#include "ui/message/ScaledPictureCache.h"

#include <QTimerEvent>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int resizeMs = 120;
// A load shorter than this never shows the progress indicator.
constexpr int busyGraceMs = 200;

} // namespace

BubblePicture::BubblePicture(QObject *parent) : QObject(parent), _model(new ImageMessagePreviewViewModel(this))
{
    // Size and status are seeded before the first modelChanged, so that call finds no load step
    // and the box starts without an animation.
    _size = QSizeF(_model->boxWidth(), _model->boxHeight());
    _target = _size;
    _lastStatus = _model->status();
    connect(_model, &ImageMessagePreviewViewModel::changed, this, &BubblePicture::modelChanged);
    modelChanged();
}

BubblePicture::~BubblePicture()
{
    if (!_picture.isNull()) {
        ScaledPictureCache::instance().pictureReleased();
    }
}

void BubblePicture::showPicture(QImage picture)
{
    // The cache is told after the assignment, once this object has let go of the old pixels.
    // Replacing a null image reports nothing.
    const bool released = !_picture.isNull();
    _picture = std::move(picture);
    if (released) {
        ScaledPictureCache::instance().pictureReleased();
    }
}

void BubblePicture::setSource(MessageMediaSource *source)
{
    _model->setSource(source);
}

void BubblePicture::setMediaRef(const QString &mediaRef)
{
    // Found by this name from outside, as the preview of that picture.
    _model->setObjectName(QStringLiteral("imagePreview-") + mediaRef);
    _model->setMediaRef(mediaRef);
}

void BubblePicture::setAutoDownloadPhotos(bool autoDownload)
{
    _model->setAutoDownloadPhotos(autoDownload);
}

void BubblePicture::setMaxWidth(qreal maxWidth)
{
    _model->setMaxWidth(maxWidth);
}

void BubblePicture::setPixelRatio(qreal ratio)
{
    if (ratio == _pixelRatio) {
        return;
    }
    _pixelRatio = ratio;
    decode();
}

// A null `texts` gives an empty message. The size is the animated one, so each layout made during
// a resize gets the current frame.
BubbleLayout::PictureState BubblePicture::state(const QObject *texts, bool mediaOnly) const
{
    const auto text = [texts](const char *name) { return texts ? texts->property(name).toString() : QString(); };
    QString message;
    if (status() == ImageMessagePreviewViewModel::Deferred) {
        message = text("tapToDownload");
    } else if (status() == ImageMessagePreviewViewModel::Failed) {
        message = text("imageFailed");
    }
    return {_size, message, mediaOnly && status() == ImageMessagePreviewViewModel::Loaded};
}

// True only for a loaded picture; a tap on a deferred one starts its download and returns false.
bool BubblePicture::tap()
{
    if (status() == ImageMessagePreviewViewModel::Deferred) {
        _model->download();
        return false;
    }
    return status() == ImageMessagePreviewViewModel::Loaded;
}

void BubblePicture::modelChanged()
{
    const ImageMessagePreviewViewModel::Status now = status();
    // The box follows a load's outcome with a short animation; inputs set while the bubble is
    // being made size it at once.
    const bool loadStep = now != _lastStatus;
    _lastStatus = now;
    const QSizeF target(_model->boxWidth(), _model->boxHeight());
    if (target != _target) {
        _target = target;
        if (loadStep) {
            if (!_resize) {
                _resize = new QVariantAnimation(this);
                _resize->setDuration(resizeMs);
                connect(_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                    _size = value.toSizeF();
                    Q_EMIT layoutChanged();
                });
            }
            // Starting from the size now shown lets a second change during an animation carry on
            // without a jump.
            _resize->stop();
            _resize->setStartValue(_size);
            _resize->setEndValue(target);
            _resize->start();
        } else {
            // A running animation would otherwise overwrite the size set here on its next frame.
            if (_resize) {
                _resize->stop();
            }
            _size = target;
        }
    }
    if (now == ImageMessagePreviewViewModel::Pending) {
        // Repeated changes while pending must not restart the wait. A load of 150 ms shows no
        // indicator; one of 500 ms shows it from about 200 ms on.
        if (!_busy && !_grace.isActive()) {
            _grace.start(busyGraceMs, this);
        }
    } else {
        _grace.stop();
        setBusy(false);
    }
    if (now == ImageMessagePreviewViewModel::Deferred || now == ImageMessagePreviewViewModel::Failed) {
        showPicture(QImage());
        // With the key kept, a later load of the same file at the same size would return early in
        // decode and show nothing.
        _pictureKey.clear();
    }
    decode();
    Q_EMIT layoutChanged();
}

void BubblePicture::decode()
{
    const QString path = _model->imageUrl().toLocalFile();
    // Rounded up to whole device pixels: a width of 100.5 at ratio 1.5 gives 150.75, so 151.
    const QSize pixels(int(std::ceil(_target.width() * _pixelRatio)), int(std::ceil(_target.height() * _pixelRatio)));
    if (status() != ImageMessagePreviewViewModel::Loaded || path.isEmpty() || pixels.isEmpty()) {
        return;
    }
    ScaledPictureCache &cache = ScaledPictureCache::instance();
    const QString key = ScaledPictureCache::keyOf(path, pixels);
    if (key == _pictureKey) {
        return;
    }
    if (!_pictureKey.isEmpty()) {
        cache.forget(_pictureKey);
    }
    // Set before the image arrives, so further calls for the same file and size don't start a
    // second load.
    _pictureKey = key;
    if (const std::optional<QImage> cached = cache.cached(path, pixels)) {
        showPicture(*cached);
        Q_EMIT pictureChanged();
        return;
    }
    // Deleting the watcher also drops its connection, so a replaced load can't deliver its image
    // through it.
    delete _decoding;
    _decoding = new QFutureWatcher<QImage>(this);
    connect(_decoding, &QFutureWatcher<QImage>::finished, this, [this, watcher = _decoding] {
        if (watcher != _decoding) {
            return;
        }
        // A future can finish without a result, and result() needs one; a null image is shown
        // then.
        showPicture(watcher->future().resultCount() > 0 ? watcher->result() : QImage());
        _decoding = nullptr;
        // Deferred because the watcher is still emitting the signal being handled.
        watcher->deleteLater();
        Q_EMIT pictureChanged();
    });
    _decoding->setFuture(cache.load(path, pixels));
}

void BubblePicture::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != _grace.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // The timer repeats until stopped, and one expiry is enough.
    _grace.stop();
    setBusy(status() == ImageMessagePreviewViewModel::Pending);
}

void BubblePicture::setBusy(bool busy)
{
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    Q_EMIT busyChanged();
}
