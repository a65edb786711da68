#pragma once

#include "ui/message/MessageMediaSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>


#include <QMediaPlayer>
#include <QVideoSink>

// The video of a message, played inline. The first tap fetches a playable file, copies it into the
// profile's temporary folder and opens a player on the copy; later taps pause and resume, and a
// tap after a failure tries again. The copy lives as long as its player.
class VideoMessagePreviewViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(MessageMediaSource *source READ source WRITE setSource NOTIFY inputsChanged)
    // The media ref the file and entry come from.
    Q_PROPERTY(QString mediaRef READ mediaRef WRITE setMediaRef NOTIFY inputsChanged)
    // The video's identity (also names its playback folder); a new one disposes the player.
    Q_PROPERTY(QString attachmentRef READ attachmentRef WRITE setAttachmentRef NOTIFY inputsChanged)
    // The sender's name for the file; only as a hint to the media source.
    Q_PROPERTY(QString nameHint READ nameHint WRITE setNameHint NOTIFY inputsChanged)
    // The VideoOutput's sink that the player draws into.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY inputsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isReady READ isReady NOTIFY changed)
    Q_PROPERTY(bool hasFailed READ hasFailed NOTIFY changed)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
    // Width over height: the player's, else the stored entry's, else 16:9.
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY changed)
    // The stored file size as text; empty when unknown.
    Q_PROPERTY(QString sizeLabel READ sizeLabel NOTIFY changed)
    // The current playback copy, for tests and diagnostics.
    Q_PROPERTY(QString playbackCopy READ playbackCopy NOTIFY changed)

public:
    explicit VideoMessagePreviewViewModel(QObject *parent = nullptr);
    ~VideoMessagePreviewViewModel() override;

    MessageMediaSource *source() const { return _source; }
    void setSource(MessageMediaSource *source);
    QString mediaRef() const { return _mediaRef; }
    void setMediaRef(const QString &mediaRef);
    QString attachmentRef() const { return _attachmentRef; }
    void setAttachmentRef(const QString &attachmentRef);
    QString nameHint() const { return _nameHint; }
    void setNameHint(const QString &nameHint);
    QVideoSink *videoSink() const { return _videoSink; }
    void setVideoSink(QVideoSink *sink);

    bool isLoading() const { return _isLoading; }
    bool isReady() const { return _isReady; }
    bool hasFailed() const { return _hasFailed; }
    bool isPlaying() const;
    double aspectRatio() const;
    QString sizeLabel() const;
    QString playbackCopy() const { return _playbackCopy; }
    int preparations() const { return _preparations; }

    Q_INVOKABLE void togglePlayback();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    QCoro::Task<> _prepare(quint64 generation);
    QCoro::Task<> _readEntry(quint64 generation);
    void disposePlayer();
    void reset();

    QPointer<MessageMediaSource> _source;
    QString _mediaRef;
    QString _attachmentRef;
    QString _nameHint;
    QPointer<QVideoSink> _videoSink;
    std::optional<LocalMediaEntry> _entry;
    std::optional<QString> _playableFile;
    std::unique_ptr<QMediaPlayer> _player;
    QString _playbackCopy;
    bool _isLoading = false;
    bool _isReady = false;
    bool _hasFailed = false;
    int _preparations = 0;
    quint64 _generation = 0;
};
