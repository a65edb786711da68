#include "ui/message/VoiceMessagePreviewViewModel.h"

#include "platform/AsyncTask.h"
#include "ui/message/AttachmentLabels.h"
#include "ui/message/WavDuration.h"

#include <QCache>
#include <QFileInfo>

namespace {

// What a note's WAV header gave, by media reference, none for a file without a readable one: a
// bubble made again as the list scrolls back shows its length without reading the file once more.
QCache<QString, std::optional<qint64>> &knownLengths()
{
    static QCache<QString, std::optional<qint64>> lengths(1024);
    return lengths;
}

} // namespace

VoiceMessagePreviewViewModel::VoiceMessagePreviewViewModel(QObject *parent)
    : VoiceMessagePreviewViewModel(nullptr, parent)
{
}

VoiceMessagePreviewViewModel::VoiceMessagePreviewViewModel(std::unique_ptr<VoicePlayer> player, QObject *parent)
    : QObject(parent), _player(std::move(player))
{
    if (_player) {
        wire();
    }
}

VoiceMessagePreviewViewModel::~VoiceMessagePreviewViewModel() = default;

VoicePlayer &VoiceMessagePreviewViewModel::player()
{
    // The platform player is made on first use, so that cards scrolled past cost nothing.
    if (!_player) {
        _player = std::make_unique<QtVoicePlayer>();
        wire();
    }
    return *_player;
}

void VoiceMessagePreviewViewModel::wire()
{
    connect(_player.get(), &VoicePlayer::stateChanged, this, [this](VoicePlayer::State state) {
        _state = state;
        if (state == VoicePlayer::State::stopped) {
            _positionMs = 0;
        }
        Q_EMIT changed();
    });
    connect(_player.get(), &VoicePlayer::durationChanged, this, [this](qint64 ms) {
        _durationMs = ms;
        Q_EMIT changed();
    });
    connect(_player.get(), &VoicePlayer::positionChanged, this, [this](qint64 ms) {
        _positionMs = ms;
        Q_EMIT changed();
    });
}

void VoiceMessagePreviewViewModel::setSource(MessageMediaSource *source)
{
    if (source == _source) {
        return;
    }
    _source = source;
    Q_EMIT inputsChanged();
    _showKnownLength();
}

void VoiceMessagePreviewViewModel::setMediaRef(const QString &mediaRef)
{
    if (mediaRef == _mediaRef) {
        return;
    }
    const bool hadOne = !_mediaRef.isEmpty() || _voiceFile;
    _mediaRef = mediaRef;
    Q_EMIT inputsChanged();
    if (hadOne) {
        ++_generation;
        if (_player) {
            _player->stop();
        }
        _voiceFile.reset();
        _isLoading = false;
        _durationMs = 0;
        _positionMs = 0;
        _state = VoicePlayer::State::stopped;
        Q_EMIT changed();
    }
    _showKnownLength();
}

void VoiceMessagePreviewViewModel::_showKnownLength()
{
    if (_mediaRef.isEmpty() || _durationMs > 0) {
        return;
    }
    if (const std::optional<qint64> *known = knownLengths().object(_mediaRef)) {
        _showLength(*known);
        return;
    }
    if (_source && !_voiceFile) {
        startDetached(_readStoredLength(_source, _mediaRef, _generation), QStringLiteral("message.voiceLength"));
    }
}

QCoro::Task<> VoiceMessagePreviewViewModel::_readStoredLength(QPointer<MessageMediaSource> source, QString mediaRef,
                                                              quint64 generation)
{
    QPointer self(this);
    std::optional<LocalMediaEntry> entry;
    try {
        // Asked inside the try: a source that throws before it hands back its task is taken like
        // one whose task fails.
        QCoro::Task<std::optional<LocalMediaEntry>> read = source->mediaEntry(mediaRef);
        entry = co_await std::move(read);
    } catch (...) {
        // Nothing known of the note here: it reads 0:00 until it plays.
        co_return;
    }
    if (!self || generation != _generation) {
        co_return;
    }
    // Only a file the entry names is read: a note not on this device is never fetched for its length.
    if (entry && entry->localPath()) {
        _learnLength(*entry->localPath());
    }
}

void VoiceMessagePreviewViewModel::_learnLength(const QString &file)
{
    if (knownLengths().contains(_mediaRef) || !QFileInfo(file).isFile()) {
        return;
    }
    const std::optional<qint64> length = WavDuration::ofFile(file);
    knownLengths().insert(_mediaRef, new std::optional<qint64>(length));
    _showLength(length);
}

void VoiceMessagePreviewViewModel::_showLength(std::optional<qint64> length)
{
    // Once the note plays, the player's own figure stands.
    if (length && *length > 0 && _durationMs <= 0) {
        _durationMs = *length;
        Q_EMIT changed();
    }
}

QString VoiceMessagePreviewViewModel::timeLabel() const
{
    const qint64 total = _durationMs > 0 ? _durationMs : _positionMs;
    return AttachmentLabels::duration(_positionMs) + QStringLiteral(" / ") + AttachmentLabels::duration(total);
}

double VoiceMessagePreviewViewModel::progress() const
{
    return AttachmentLabels::progress(_positionMs, _durationMs > 0 ? _durationMs : _positionMs);
}

void VoiceMessagePreviewViewModel::togglePlayback()
{
    if (_isLoading) {
        return;
    }
    if (_state == VoicePlayer::State::playing) {
        player().pause();
        return;
    }
    if (_state == VoicePlayer::State::paused && _voiceFile) {
        player().resume();
        return;
    }
    startDetached(_loadAndPlay(), QStringLiteral("message.voice"));
}

QCoro::Task<> VoiceMessagePreviewViewModel::_loadAndPlay()
{
    QPointer self(this);
    const quint64 generation = _generation;
    const auto current = [&] { return self && generation == _generation; };
    _isLoading = true;
    Q_EMIT changed();
    try {
        if (!_voiceFile) {
            if (!_source) {
                throw std::runtime_error("no media source for the voice note");
            }
            // Called inside the try: a source that throws before it hands back its task fails the
            // tap the same way as one whose task fails.
            QCoro::Task<QString> fetch = _source->loadMediaFile(_mediaRef, fileNameHint);
            const QString file = co_await std::move(fetch);
            if (!current()) {
                co_return;
            }
            _voiceFile = file;
            _learnLength(file);
        }
        player().play(*_voiceFile);
    } catch (...) {
        if (current()) {
            _isLoading = false;
            Q_EMIT changed();
        }
        throw; // to the program's handler of uncaught errors, not into the card
    }
    if (current()) {
        _isLoading = false;
        Q_EMIT changed();
    }
}
