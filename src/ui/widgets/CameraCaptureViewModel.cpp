/*
 * Prepares the folder for camera shots and turns each shot into a picker copy, in detached
 * coroutines. A shot raises busy, waits for its copy, is deleted, and ends in either picked or
 * notice. The object may go away during a wait, so both coroutines test a QPointer before they
 * touch members again.
 */
#include "CameraCaptureViewModel.h"

#include "ImagePicker.h"
#include "platform/AsyncTask.h"
#include "settings/StoragePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

CameraCaptureViewModel::CameraCaptureViewModel(QObject *parent) : QObject(parent)
{
    startDetached(_prepareFolder(), QStringLiteral("camera.folder"));
}

QString CameraCaptureViewModel::failureText()
{
    return QCoreApplication::translate("AvatarCropTexts", "Unable to take a photo.");
}

QCoro::Task<> CameraCaptureViewModel::_prepareFolder()
{
    QPointer self(this);
    const QString root = co_await StoragePaths::appTempRootDirectory();
    const QString folder = QDir(root).filePath(QStringLiteral("camera-shots"));
    if (self && QDir().mkpath(folder)) {
        _shotFolder = folder;
        Q_EMIT shotFolderChanged();
    }
}

void CameraCaptureViewModel::captured(const QString &shotFile)
{
    startDetached(capturedAsync(shotFile), QStringLiteral("camera.captured"));
}

void CameraCaptureViewModel::failed()
{
    Q_EMIT notice(failureText());
}

// The path is taken by value because the coroutine still needs it after captured has returned.
QCoro::Task<> CameraCaptureViewModel::capturedAsync(QString shotFile)
{
    QPointer self(this);
    _busy = true;
    Q_EMIT busyChanged();
    QString copy;
    // An exception leaves the copy's path empty, which is the failure mark tested below.
    try {
        copy = co_await ImagePicker::preparedCopy(shotFile);
    } catch (...) {
    }
    // Comes before the test of self, so the shot is deleted even when the page has gone.
    QFile::remove(shotFile);
    if (!self) {
        if (!copy.isEmpty()) {
            QFile::remove(copy);
        }
        co_return;
    }
    _busy = false;
    Q_EMIT busyChanged();
    if (copy.isEmpty()) {
        Q_EMIT notice(failureText());
    } else {
        Q_EMIT picked(copy);
    }
}
