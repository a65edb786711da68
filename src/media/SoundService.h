#pragma once

#include "media/SoundSink.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

class TimerHandle;

// The interface sounds and call ringing of the whole process, gated by the notification
// preferences, by whether the application is in the foreground and by initialize(). No sound
// operation ever fails towards its caller; failures of the sound facility are logged.
class SoundService
{
public:
    static constexpr std::chrono::seconds ringtoneInterval{2};

    static SoundService &instance();

    // Marks the service ready; every sound is silent before the first call.
    void initialize();

    // Written by the application shell: false while the application is not in the foreground.
    bool appActive() const { return _appActive; }
    void setAppActive(bool active) { _appActive = active; }

    QCoro::Task<> playMessage();
    QCoro::Task<> playSend();
    QCoro::Task<> playTrash();
    // The alert at once and then every 2 s until stopCallRingtone(); does nothing while ringing.
    QCoro::Task<> playCallRingtone();
    QCoro::Task<> playCallAlertOnce();
    void stopCallRingtone();
    bool isRinging() const { return _ringing; }

    void setSinkForTesting(std::shared_ptr<SoundSink> sink);
    // Back to the state at process start: not initialised, in the foreground, silent.
    void resetForTesting();

private:
    SoundService();
    ~SoundService();

    SoundSink &_sink();
    QCoro::Task<> _playOneShot(QString operation);
    void _scheduleRingtoneTick(quint64 generation);

    std::shared_ptr<SoundSink> _soundSink;
    std::unique_ptr<TimerHandle> _ringtoneTimer;
    bool _initialized = false;
    bool _appActive = true;
    bool _ringing = false;
    // Tells a ringing apart from the one before it, so that a late start cannot revive a stopped one.
    quint64 _ringtoneGeneration = 0;
};
