#include "ui/message/VoiceMessagePreviewViewModel.h"

#include "platform/AsyncTask.h"
#include "ui/message/AttachmentLabels.h"
#include "ui/message/WavDuration.h"

#include <QCache>

namespace {

// Lengths already read, by media reference: a bubble made again as the list scrolls back shows its
// length without fetching (and, for an encrypted note, decrypting) the file once more.
QCache<QString, qint64> &knownLengths()
{
    static QCache<QString, qint64> lengths(1024);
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
    _fetchForLength();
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
        _fileLoad.reset();
        _isLoading = false;
        _durationMs = 0;
        _positionMs = 0;
        _state = VoicePlayer::State::stopped;
        Q_EMIT changed();
    }
    _fetchForLength();
}

SharedRun<QString> VoiceMessagePreviewViewModel::_fileRun()
{
    if (!_fileLoad) {
        _fileLoad.emplace(_source->loadMediaFile(_mediaRef, fileNameHint));
    }
    return *_fileLoad;
}

void VoiceMessagePreviewViewModel::_fetchForLength()
{
    if (_durationMs <= 0 && !_mediaRef.isEmpty()) {
        if (const qint64 *known = knownLengths().object(_mediaRef)) {
            _durationMs = *known;
            Q_EMIT changed();
            return;
        }
    }
    if (_source && !_mediaRef.isEmpty() && !_voiceFile && !_fileLoad) {
        startDetached(_readLength(), QStringLiteral("message.voiceLength"));
    }
}

QCoro::Task<> VoiceMessagePreviewViewModel::_readLength()
{
    QPointer self(this);
    const quint64 generation = _generation;
    const SharedRun<QString> run = _fileRun();
    try {
        const QString file = co_await run.result();
        if (self && generation == _generation) {
            _keepFile(file);
        }
    } catch (...) {
        // Not to be had now: the length shows once the note plays, and a tap fetches it again.
        if (self && generation == _generation) {
            _fileLoad.reset();
        }
    }
}

void VoiceMessagePreviewViewModel::_keepFile(const QString &file)
{
    _voiceFile = file;
    if (_durationMs <= 0) {
        if (const auto length = WavDuration::ofFile(file); length && *length > 0) {
            _durationMs = *length;
            knownLengths().insert(_mediaRef, new qint64(*length));
            Q_EMIT changed();
        }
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
    _isLoading = true;
    Q_EMIT changed();
    try {
        if (!_voiceFile) {
            if (!_source) {
                throw std::runtime_error("no media source for the voice note");
            }
            const SharedRun<QString> run = _fileRun();
            const QString file = co_await run.result();
            if (!self || generation != _generation) {
                co_return;
            }
            _keepFile(file);
        }
        player().play(*_voiceFile);
    } catch (...) {
        if (self && generation == _generation) {
            _fileLoad.reset();
            _isLoading = false;
            Q_EMIT changed();
        }
        throw; // to the program's handler of uncaught errors, not into the card
    }
    if (self && generation == _generation) {
        _isLoading = false;
        Q_EMIT changed();
    }
}
