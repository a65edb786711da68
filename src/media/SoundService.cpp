#include "media/SoundService.h"

#include "media/QtSoundSink.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/TimerHandle.h"
#include "settings/NotificationPreferencesStore.h"

#include <exception>

namespace {

void logFailure(const QString &operation)
{
    qCWarning(logSound).noquote() << operation + QStringLiteral(" error: ")
            + logText(describeException(std::current_exception()));
}

const NotificationPreferences &preferences()
{
    return NotificationPreferencesStore::instance().current();
}

} // namespace

SoundService::SoundService() = default;
SoundService::~SoundService() = default;

SoundService &SoundService::instance()
{
    static SoundService service;
    return service;
}

void SoundService::initialize()
{
    if (_initialized) {
        return;
    }
    _initialized = true;
    qCInfo(logSound).noquote() << QStringLiteral("SoundService initialized");
}

SoundSink &SoundService::_sink()
{
    if (!_soundSink) {
        _soundSink = std::make_shared<QtSoundSink>();
    }
    return *_soundSink;
}

QCoro::Task<> SoundService::playMessage()
{
    if (preferences().incomingSoundEnabled && _appActive) {
        co_await _playOneShot(QStringLiteral("playMessage"));
    }
}

QCoro::Task<> SoundService::playSend()
{
    if (preferences().outgoingSoundEnabled) {
        co_await _playOneShot(QStringLiteral("playSend"));
    }
}

QCoro::Task<> SoundService::playTrash()
{
    if (preferences().outgoingSoundEnabled) {
        co_await _playOneShot(QStringLiteral("playTrash"));
    }
}

QCoro::Task<> SoundService::_playOneShot(QString operation)
{
    if (!_initialized) {
        co_return;
    }
    try {
        co_await _sink().play(InterfaceSound::click);
    } catch (...) {
        logFailure(operation);
    }
}

QCoro::Task<> SoundService::playCallRingtone()
{
    if (!_initialized || !preferences().callSoundEnabled || _ringing) {
        co_return;
    }
    // Ringing from here on: a second call while the first alert starts does not ring twice, and
    // a stop meanwhile is not undone when it has started.
    _ringing = true;
    const quint64 generation = ++_ringtoneGeneration;
    try {
        co_await _sink().play(InterfaceSound::alert);
        if (_ringing && generation == _ringtoneGeneration) {
            _scheduleRingtoneTick(generation);
        }
    } catch (...) {
        if (generation == _ringtoneGeneration) {
            _ringing = false;
            _ringtoneTimer.reset();
        }
        logFailure(QStringLiteral("playCallRingtone"));
    }
}

void SoundService::_scheduleRingtoneTick(quint64 generation)
{
    _ringtoneTimer = Clock::instance().schedule(ringtoneInterval, [this, generation] {
        if (!_ringing || generation != _ringtoneGeneration) {
            return;
        }
        _scheduleRingtoneTick(generation);
        auto tick = [](std::shared_ptr<SoundSink> sink) -> QCoro::Task<> {
            try {
                co_await sink->play(InterfaceSound::alert);
            } catch (...) {
                logFailure(QStringLiteral("playCallRingtone"));
            }
        };
        startDetached(tick(_soundSink), QStringLiteral("playCallRingtone"));
    });
}

QCoro::Task<> SoundService::playCallAlertOnce()
{
    if (!_initialized || !preferences().callSoundEnabled) {
        co_return;
    }
    try {
        co_await _sink().play(InterfaceSound::alert);
    } catch (...) {
        logFailure(QStringLiteral("playCallAlertOnce"));
    }
}

void SoundService::stopCallRingtone()
{
    _ringing = false;
    ++_ringtoneGeneration;
    _ringtoneTimer.reset();
}

void SoundService::setSinkForTesting(std::shared_ptr<SoundSink> sink)
{
    _soundSink = std::move(sink);
}

void SoundService::resetForTesting()
{
    stopCallRingtone();
    _initialized = false;
    _appActive = true;
    _soundSink.reset();
}
