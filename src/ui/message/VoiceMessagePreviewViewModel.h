#pragma once

#include "ui/message/MessageMediaSource.h"
#include "ui/message/VoicePlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The voice note card: fetches the note on the first tap, then plays, pauses, resumes and replays
// it, and tells the card the position and length. Scrolling past a card downloads and decrypts
// nothing: a note whose plain file is already on this device (the user's own, one played before)
// shows its length from that file's WAV header at once, any other reads 0:00 / 0:00 until it plays.
// What a header gave, a length or none, is remembered by media reference for the whole run, so a
// card made again reads nothing. A second tap while the note loads does nothing; a failed load
// returns the card to idle and goes to the program's handler of uncaught errors, also when the
// source throws before it hands back a task.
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
    // Shows the remembered length, else reads it from a file the note already has on this device.
    void _showKnownLength();
    QCoro::Task<> _readStoredLength(QPointer<MessageMediaSource> source, QString mediaRef, quint64 generation);
    // Reads the header of a file of the current note once and remembers what it gave.
    void _learnLength(const QString &file);
    void _showLength(std::optional<qint64> length);
    QCoro::Task<> _loadAndPlay();

    std::unique_ptr<VoicePlayer> _player;
    QPointer<MessageMediaSource> _source;
    QString _mediaRef;
    std::optional<QString> _voiceFile;
    bool _isLoading = false;
    VoicePlayer::State _state = VoicePlayer::State::stopped;
    qint64 _durationMs = 0;
    qint64 _positionMs = 0;
    quint64 _generation = 0;
};
