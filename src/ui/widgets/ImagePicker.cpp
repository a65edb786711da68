/*
 * Turns a picked picture into a bounded JPEG copy in a temporary folder, with the image work done
 * on a pool thread. prepareForCrop awaits preparedCopy, which runs writeCopy in the pool. A
 * standard exception there comes back as an empty path, is thrown again as StateError after the
 * await, and ends in the failed callback.
 */
#include "ImagePicker.h"

#include "AvatarCropViewModel.h"
#include "platform/AsyncTask.h"
#include "platform/StateError.h"
#include "settings/StoragePaths.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QSaveFile>
#include <QtConcurrent>

#include <chrono>

namespace ImagePicker {

QString writeCopy(const QString &pickedFile, const QString &folder)
{
    QImage image = AvatarCropViewModel::loadUpright(pickedFile);
    // Only larger pictures are scaled: 4096 x 1024 becomes 2048 x 512, while 800 x 600 keeps its
    // size.
    if (image.width() > largestSide || image.height() > largestSide) {
        image = image.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (!QDir().mkpath(folder)) {
        throw StateError(QStringLiteral("Cannot create ") + folder);
    }
    using namespace std::chrono;
    const qint64 stamp = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QString path = QDir(folder).filePath(QStringLiteral("picked-%1.jpg").arg(stamp));
    // QSaveFile puts the file at its final path only on commit, so a failed encode leaves no
    // partial picture there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.convertToFormat(QImage::Format_RGB32).save(&file, "JPEG", jpegQuality)
        || !file.commit()) {
        throw StateError(QStringLiteral("Cannot write ") + path);
    }
    return path;
}

QCoro::Task<QString> preparedCopy(QString pickedFile)
{
    const QString root = co_await StoragePaths::appTempRootDirectory();
    const QString folder = QDir(root).filePath(QStringLiteral("picked-images"));
    // Temporaries do not live across a suspension with this compiler: the future is a local.
    QFuture<QString> copying = QtConcurrent::run([pickedFile, folder] {
        try {
            return writeCopy(pickedFile, folder);
        } catch (const std::exception &) {
            // The empty path stands for failure; the cause's own text is dropped and the caller
            // sees one general message.
            return QString();
        }
    });
    const QString path = co_await copying;
    if (path.isEmpty()) {
        throw StateError(QStringLiteral("Unable to open this image."));
    }
    co_return path;
}

QCoro::Task<> prepareForCrop(QString pickedFile, QPointer<QObject> owner, std::function<void(const QString &)> ready,
                             std::function<void(const QString &)> failed)
{
    QString copy;
    try {
        copy = co_await preparedCopy(std::move(pickedFile));
    } catch (...) {
        if (owner) {
            failed(describeException(std::current_exception()));
        }
        co_return;
    }
    // The owner may have been destroyed during the await; nobody else knows the path, so the copy
    // is removed here.
    if (!owner) {
        QFile::remove(copy);
        co_return;
    }
    ready(copy);
}

bool hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

} // namespace ImagePicker
