#pragma once

#include "ui/message/MessageMediaSource.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The image of a message: the stored preview or downloaded file when there is one, else the
// download (at once, or after "Tap to download" when automatic download is off); the box's size
// from the stored dimensions, the run's size cache or the file's header, 4:5 until known.
class ImageMessagePreviewViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(MessageMediaSource *source READ source WRITE setSource NOTIFY inputsChanged)
    // The image's identity; a new one starts over.
    Q_PROPERTY(QString mediaRef READ mediaRef WRITE setMediaRef NOTIFY inputsChanged)
    Q_PROPERTY(bool autoDownloadPhotos READ autoDownloadPhotos WRITE setAutoDownloadPhotos NOTIFY inputsChanged)
    // The widest the box may be (72 % of the view).
    Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY inputsChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    // The picture to draw once loaded.
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY changed)
    Q_PROPERTY(double boxWidth READ boxWidth NOTIFY changed)
    Q_PROPERTY(double boxHeight READ boxHeight NOTIFY changed)

public:
    enum Status { Pending, Loaded, Deferred, Failed };
    Q_ENUM(Status)

    using QObject::QObject;

    MessageMediaSource *source() const { return _source; }
    void setSource(MessageMediaSource *source);
    QString mediaRef() const { return _mediaRef; }
    void setMediaRef(const QString &mediaRef);
    bool autoDownloadPhotos() const { return _autoDownloadPhotos; }
    void setAutoDownloadPhotos(bool autoDownloadPhotos);
    double maxWidth() const { return _maxWidth; }
    void setMaxWidth(double maxWidth);

    Status status() const { return _status; }
    QUrl imageUrl() const { return _imagePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(_imagePath); }
    double boxWidth() const { return boxSize().width(); }
    double boxHeight() const { return boxSize().height(); }

    // "Tap to download": fetch the image although automatic download is off.
    Q_INVOKABLE void download();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    struct Deferral
    {
    };

    void restart();
    QCoro::Task<> _load(quint64 generation);
    QSizeF boxSize() const;

    QPointer<MessageMediaSource> _source;
    QString _mediaRef;
    bool _autoDownloadPhotos = false;
    bool _manualDownloadRequested = false;
    double _maxWidth = 260;
    Status _status = Pending;
    std::optional<QSize> _knownSize;
    std::optional<QSize> _resolvedSize;
    QString _imagePath;
    quint64 _generation = 0;
    bool _started = false;
};
