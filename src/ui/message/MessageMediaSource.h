#pragma once

#include "db/LocalMediaEntry.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

// Where a conversation's bubbles get their media: local files (downloaded and decrypted when
// needed) and stored media entries, by media ref. The conversation screen hands one to its bubbles;
// the previews call it only on the UI thread. Every operation throws when the media cannot be had.
class MessageMediaSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation screen provides the media source.")

public:
    using QObject::QObject;

    // The image's local file.
    virtual QCoro::Task<QString> loadImageFile(QString mediaRef) = 0;
    // What is stored about the media, none when nothing is.
    virtual QCoro::Task<std::optional<LocalMediaEntry>> mediaEntry(QString mediaRef) = 0;
    // A local copy of the video that a player can open; nameHint suggests its file name.
    virtual QCoro::Task<QString> loadPlayableVideoFile(QString mediaRef, QString nameHint) = 0;
    // The media's local file (voice notes, attachments); nameHint suggests its file name.
    virtual QCoro::Task<QString> loadMediaFile(QString mediaRef, QString nameHint) = 0;
    // Whether the media's content is on this device, so that showing or opening it needs no
    // download.
    virtual QCoro::Task<bool> isOnDevice(QString mediaRef) = 0;

    // Tells the bubbles that a file of the media was loaded, by this source or another way.
    void announceLoaded(const QString &mediaRef) { Q_EMIT mediaLoaded(mediaRef); }

Q_SIGNALS:
    // A file of the media was loaded: it is on this device now.
    void mediaLoaded(const QString &mediaRef);
};
