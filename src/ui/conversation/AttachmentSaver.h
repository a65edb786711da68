#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Writes a local copy of an attachment where the user chose (the page's save dialog gives the
// place): the whole file or nothing, never a half-written one.
class AttachmentSaver : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Copies the file to the chosen place and tells in which folder it now is; false, with a
    // notice of the failure, when it could not be written.
    Q_INVOKABLE bool saveTo(const QString &sourcePath, const QUrl &target);

Q_SIGNALS:
    void notice(const QString &text);
};
