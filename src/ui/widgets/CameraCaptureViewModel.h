#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The camera page's work besides the camera itself: where a shot is written (the temporary
// root's "camera-shots" folder), and what a shot becomes, the picker's upright copy of at most
// 2048 x 2048 (ImagePicker), after which the shot is deleted. A failed shot or copy is told in a
// notice; a copy finished after the page went is deleted.
class CameraCaptureViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // A shot is being turned into its copy.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The folder shots go to; empty until it exists.
    Q_PROPERTY(QString shotFolder READ shotFolder NOTIFY shotFolderChanged)

public:
    explicit CameraCaptureViewModel(QObject *parent = nullptr);

    bool busy() const { return _busy; }
    QString shotFolder() const { return _shotFolder; }

    // The camera wrote its shot here.
    Q_INVOKABLE void captured(const QString &shotFile);
    // The camera could not take or write the shot.
    Q_INVOKABLE void failed();

    QCoro::Task<> capturedAsync(QString shotFile);
    static QString failureText();

Q_SIGNALS:
    void busyChanged();
    void shotFolderChanged();
    // The upright copy to hand on; its receiver deletes it.
    void picked(const QString &copy);
    void notice(const QString &text);

private:
    QCoro::Task<> _prepareFolder();

    bool _busy = false;
    QString _shotFolder;
};
