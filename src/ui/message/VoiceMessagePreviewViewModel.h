#pragma once

#include "platform/SharedRun.h"
#include "ui/message/MessageMediaSource.h"
#include "ui/message/VoicePlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The voice note card: fetches the note as soon as it shows, so that its length (from the WAV
// header) reads from the start, then plays, pauses, resumes and replays it, and tells the card the
// position and length. The first tap waits for that same fetch (or starts it again when it failed);
// a second tap while the note loads does nothing.
class VoiceMessagePreviewViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(MessageMediaSource *source READ source WRITE setSource NOTIFY inputsChanged)
    // The note's identity; a new one stops playback and forgets the loaded file.
    Q_PROPERTY(QString mediaRef READ mediaRef WRITE setMediaRef NOTIFY inputsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
    // "0:07 / 1:15": position over length (the position when no length is known).
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY changed)
    // 0..1.
    Q_PROPERTY(double progress READ progress NOTIFY changed)

public:
    // The name a download of the note starts from; the server's type gives its extension.
    static inline const QString fileNameHint = QStringLiteral("voice-note");

    explicit VoiceMessagePreviewViewModel(QObject *parent = nullptr);
    // For tests: a player of their own.
    VoiceMessagePreviewViewModel(std::unique_ptr<VoicePlayer> player, QObject *parent = nullptr);
    ~VoiceMessagePreviewViewModel() override;

    MessageMediaSource *source() const { return _source; }
    void setSource(MessageMediaSource *source);
    QString mediaRef() const { return _mediaRef; }
    void setMediaRef(const QString &mediaRef);

    bool isLoading() const { return _isLoading; }
    bool isPlaying() const { return _state == VoicePlayer::State::playing; }
    QString timeLabel() const;
    double progress() const;

    Q_INVOKABLE void togglePlayback();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    VoicePlayer &player();
    void wire();
    // The note's fetch, shared by the length and the first tap; started when missing.
    SharedRun<QString> _fileRun();
    void _fetchForLength();
    QCoro::Task<> _readLength();
    void _keepFile(const QString &file);
    QCoro::Task<> _loadAndPlay();

    std::unique_ptr<VoicePlayer> _player;
    QPointer<MessageMediaSource> _source;
    QString _mediaRef;
    std::optional<QString> _voiceFile;
    std::optional<SharedRun<QString>> _fileLoad;
    bool _isLoading = false;
    VoicePlayer::State _state = VoicePlayer::State::stopped;
    qint64 _durationMs = 0;
    qint64 _positionMs = 0;
    quint64 _generation = 0;
};
