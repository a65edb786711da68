#pragma once

#include "ui/message/MessageMediaSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The file card of an attachment message: its name, type and size from the stored entry, read when
// the card appears or its attachment changes, and again when the source loads the attachment's file
// (so that a downloaded file stops saying "Tap to download"); until then (and without an entry) the
// name the bubble passes and the type of its extension.
class FileAttachmentPreviewViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Where the stored entry comes from; none shows the fallback values.
    Q_PROPERTY(MessageMediaSource *source READ source WRITE setSource NOTIFY inputsChanged)
    // The attachment's identity; a new one reads the entry again.
    Q_PROPERTY(QString attachmentRef READ attachmentRef WRITE setAttachmentRef NOTIFY inputsChanged)
    // The name to show when the entry has none (the message text).
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY inputsChanged)
    // The shown name, "attachment" as a last resort.
    Q_PROPERTY(QString displayName READ displayName NOTIFY shownChanged)
    // Type and size joined by " · "; empty when neither is known.
    Q_PROPERTY(QString details READ details NOTIFY shownChanged)
    // The file is on this device ("Tap to open" rather than "Tap to download").
    Q_PROPERTY(bool isDownloaded READ isDownloaded NOTIFY shownChanged)

public:
    using QObject::QObject;

    MessageMediaSource *source() const { return _source; }
    void setSource(MessageMediaSource *source);
    QString attachmentRef() const { return _attachmentRef; }
    void setAttachmentRef(const QString &attachmentRef);
    QString fileName() const { return _fileName; }
    void setFileName(const QString &fileName);

    QString displayName() const;
    QString details() const;
    bool isDownloaded() const;

Q_SIGNALS:
    void inputsChanged();
    void shownChanged();

private:
    void readEntry();
    QCoro::Task<> _readEntry(QPointer<MessageMediaSource> source, QString ref, quint64 generation);
    void _loaded(const QString &mediaRef);

    QPointer<MessageMediaSource> _source;
    QString _attachmentRef;
    QString _fileName;
    std::optional<LocalMediaEntry> _entry;
    // The source says the file is on this device (a downloaded blob has no local path in the entry).
    bool _onDevice = false;
    quint64 _generation = 0;
};
