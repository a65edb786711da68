/*
 * Takes one picture from file to cropped PNG. setSource() starts the decoding on a worker; once
 * the status is Ready, setViewportSide() fits the frame, and only then do gestures and finish()
 * take effect. Gestures replace the frame through AvatarCropModel, and finish() renders the part
 * it shows on a worker and ends in either cropped() or notice(). The members are touched only
 * outside the worker lambdas, which get copies.
 */
#include "AvatarCropViewModel.h"

#include "platform/AsyncTask.h"
#include "platform/StateError.h"
#include "settings/StoragePaths.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent>

#include <chrono>
#include <cmath>

namespace {

QString unableToPrepare()
{
    return QCoreApplication::translate("AvatarCropTexts", "Unable to prepare the avatar.");
}

// The file's name only: two crops within one millisecond still get names of their own.
qint64 microsecondsNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

AvatarCropViewModel::AvatarCropViewModel(QObject *parent) : QObject(parent) {}

AvatarCropViewModel::~AvatarCropViewModel()
{
    if (_ownsSource && !_source.isEmpty()) {
        QFile::remove(_source);
    }
}

// Only the first non-empty source counts; later calls are ignored, so one object never runs two
// loads.
void AvatarCropViewModel::setSource(const QString &source)
{
    if (!_source.isEmpty() || source.isEmpty()) {
        return;
    }
    _source = source;
    Q_EMIT changed();
    startDetached(_load(), QStringLiteral("avatarCrop.load"));
}

// The flag decides about deletion only in the destructor, so it may be set before or after the
// source.
void AvatarCropViewModel::setOwnsSource(bool owns)
{
    _ownsSource = owns;
    Q_EMIT changed();
}

// Static and free of member access, so it can run on a worker. A file that can't be opened, is
// empty or can't be decoded ends in a StateError.
QImage AvatarCropViewModel::loadUpright(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        throw StateError(QStringLiteral("avatar_crop_empty_source"));
    }
    QImageReader reader(&file);
    // The orientation is applied during read(), so a quarter turn swaps width and height, and all
    // framing works with the turned size.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        throw StateError(reader.errorString());
    }
    return image;
}

QCoro::Task<> AvatarCropViewModel::_load()
{
    // The object can be destroyed while the coroutine is suspended; the QPointer reveals that
    // afterwards.
    QPointer self(this);
    const QString path = _source;
    QImage image;
    bool failed = false;
    try {
        // Temporaries do not live across a suspension with this compiler: the future is a local.
        QFuture<QImage> decoding = QtConcurrent::run([path] {
            try {
                return loadUpright(path);
            } catch (const std::exception &) {
                // The worker reports a failed decode as a null image, which is tested after the
                // wait.
                return QImage();
            }
        });
        image = co_await decoding;
        failed = image.isNull();
    } catch (...) {
        failed = true;
    }
    // Members may be touched again only after this check.
    if (!self) {
        co_return;
    }
    // The image is in place before the status changes, so a listener that sees Ready can use it at
    // once.
    _image = std::move(image);
    _status = failed ? Status::Failed : Status::Ready;
    Q_EMIT changed();
}

// A side that arrives before the picture is Ready is not remembered, so it has to be passed again
// afterwards. Once fitted, a change from 300 to 300.4 keeps the user's framing, while one to 301
// starts it over.
void AvatarCropViewModel::setViewportSide(double side)
{
    if (_status != Status::Ready || side <= 0 || (_fitted && !AvatarCropModel::needsRefit(_frame, side))) {
        return;
    }
    _frame = AvatarCropModel::fit(_image.size(), side);
    _fitted = true;
    // canFinish depends on _fitted and is announced by changed(), so frameChanged() alone would
    // not update it.
    Q_EMIT changed();
    Q_EMIT frameChanged();
}

// Keeps the frame and focal point that every following updateGesture() starts from.
void AvatarCropViewModel::beginGesture(double focalX, double focalY)
{
    _gestureStart = _frame;
    _gestureFocal = QPointF(focalX, focalY);
}

void AvatarCropViewModel::updateGesture(double factor, double focalX, double focalY)
{
    if (!_gesturesTaken()) {
        return;
    }
    // The factor is relative to the start of the gesture, not to the previous update: two updates
    // with factor 2 still give twice the starting scale.
    _frame = AvatarCropModel::scaled(_gestureStart, _image.size(), _gestureFocal, QPointF(focalX, focalY), factor);
    Q_EMIT frameChanged();
}

// Each wheel event is a complete gesture of its own. Two notches scale by 1.1 squared, 1.21, and
// minus one by about 0.91.
void AvatarCropViewModel::wheel(double notches, double x, double y)
{
    beginGesture(x, y);
    updateGesture(std::pow(AvatarCropModel::wheelStep, notches), x, y);
}

QString AvatarCropViewModel::renderCrop(const QImage &image, QRectF sourceSquare, int outputSide, const QString &folder)
{
    QImage output(outputSide, outputSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; the fill also puts black behind transparent parts
    // of the picture.
    output.fill(Qt::black);
    {
        // The painter lives in its own block so that painting has ended before the image is
        // encoded.
        QPainter painter(&output);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(0, 0, outputSide, outputSide), image, sourceSquare);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding goes to memory first, so a failure here leaves no file behind.
    if (!output.save(&buffer, "PNG") || bytes.isEmpty()) {
        throw StateError(QStringLiteral("avatar_crop_encode_failed"));
    }
    if (!QDir().mkpath(folder)) {
        throw StateError(QStringLiteral("Cannot create ") + folder);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("avatar-%1.png").arg(microsecondsNow()));
    // QSaveFile writes to a temporary file and puts it at the path only on commit(), so a failed
    // write leaves no partial PNG there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw StateError(file.errorString());
    }
    return path;
}

void AvatarCropViewModel::finish()
{
    if (!canFinish()) {
        return;
    }
    startDetached(_finish(), QStringLiteral("avatarCrop.finish"));
}

QCoro::Task<> AvatarCropViewModel::_finish()
{
    QPointer self(this);
    // Set before the first suspension, so canFinish() refuses a second finish() and gestures are
    // ignored while the crop is rendered.
    _busy = true;
    Q_EMIT changed();
    // Image, square and side are taken before the first co_await, so a later refit can't change
    // what is written. Copying the QImage shares its pixels.
    const QImage image = _image;
    const QRectF square = AvatarCropModel::sourceSquare(_frame, image.size());
    const int side = AvatarCropModel::outputSide(_frame);
    QString path;
    try {
        const QString root = co_await StoragePaths::appTempRootDirectory();
        const QString folder = QDir(root).filePath(QStringLiteral("avatar-crops"));
        QFuture<QString> rendering = QtConcurrent::run([image, square, side, folder] {
            try {
                return renderCrop(image, square, side, folder);
            } catch (const std::exception &) {
                // An empty path stands for failure, as it does in the outer catch.
                return QString();
            }
        });
        path = co_await rendering;
    } catch (...) {
        path.clear();
    }
    if (!self) {
        // With the page gone nobody receives the path, so the finished file is deleted here.
        if (!path.isEmpty()) {
            QFile::remove(path);
        }
        co_return;
    }
    // Busy ends before the outcome is announced, so after a failure the user can try again with
    // the same framing.
    _busy = false;
    Q_EMIT changed();
    if (path.isEmpty()) {
        Q_EMIT notice(unableToPrepare());
        co_return;
    }
    Q_EMIT cropped(path);
}
