/*
 * Plays one local file at a time through Qt Multimedia behind the VoicePlayer interface. Calls go
 * straight to the player. State changes reach listeners only when the player itself reports them,
 * so play, pause and stop emit nothing of their own.
 */
#include "ui/message/VoicePlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

struct QtVoicePlayer::Parts
{
    QMediaPlayer player;
    QAudioOutput output;
};

QtVoicePlayer::QtVoicePlayer(QObject *parent)
    : VoicePlayer(parent), _parts(std::make_unique<Parts>())
{
    _parts->player.setAudioOutput(&_parts->output);
    connect(&_parts->player, &QMediaPlayer::durationChanged, this, &VoicePlayer::durationChanged);
    connect(&_parts->player, &QMediaPlayer::positionChanged, this, &VoicePlayer::positionChanged);
    connect(&_parts->player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        switch (state) {
        case QMediaPlayer::PlayingState:
            Q_EMIT stateChanged(State::playing);
            break;
        case QMediaPlayer::PausedState:
            Q_EMIT stateChanged(State::paused);
            break;
        case QMediaPlayer::StoppedState:
            // Qt reports the same stopped state for a stop call and for a file played to its end.
            // The media status tells them apart.
            Q_EMIT stateChanged(_parts->player.mediaStatus() == QMediaPlayer::EndOfMedia ? State::completed
                                                                                        : State::stopped);
            break;
        }
    });
    connect(&_parts->player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &reason) { Q_EMIT failed(reason); });
}

// Defined here because the unique_ptr needs the complete Parts to delete it.
QtVoicePlayer::~QtVoicePlayer() = default;

void QtVoicePlayer::play(const QString &localPath)
{
    _parts->player.setSource(QUrl::fromLocalFile(localPath));
    // Rewinds even when the path is the one already set, so play starts over where resume
    // continues.
    _parts->player.setPosition(0);
    _parts->player.play();
}

void QtVoicePlayer::pause()
{
    _parts->player.pause();
}

void QtVoicePlayer::resume()
{
    _parts->player.play();
}

void QtVoicePlayer::stop()
{
    _parts->player.stop();
}
