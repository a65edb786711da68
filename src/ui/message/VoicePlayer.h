#pragma once

#include <QObject>
#include <QString>

// Plays one local audio file at a time for a voice note card. The card owns its player; the state,
// duration and position changes arrive as signals on the UI thread.
class VoicePlayer : public QObject
{
    Q_OBJECT

public:
    enum class State : quint8 { stopped, playing, paused, completed };

    using QObject::QObject;

    // Starts the file from its beginning.
    virtual void play(const QString &localPath) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void stateChanged(VoicePlayer::State state);
    void durationChanged(qint64 milliseconds);
    void positionChanged(qint64 milliseconds);
    // Loading or playing the file failed; the state has returned to stopped.
    void failed(const QString &reason);
};

// The platform's player: Qt Multimedia with its default audio output.
class QtVoicePlayer : public VoicePlayer
{
    Q_OBJECT

public:
    explicit QtVoicePlayer(QObject *parent = nullptr);
    ~QtVoicePlayer() override;

    void play(const QString &localPath) override;
    void pause() override;
    void resume() override;
    void stop() override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};
