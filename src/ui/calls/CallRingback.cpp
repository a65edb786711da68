/*
 * Tracks claims in a set of holder addresses, so a repeated claim or release by one holder changes
 * nothing.
 */
#include "ui/calls/CallRingback.h"

#include "media/SoundService.h"
#include "platform/AsyncTask.h"

CallRingback &CallRingback::instance()
{
    static CallRingback ringback;
    return ringback;
}

void CallRingback::claim(const void *holder)
{
    if (_holders.contains(holder)) {
        return;
    }
    _holders.insert(holder);
    SoundService &sound = SoundService::instance();
    if (_holders.size() == 1 && !sound.isRinging()) {
        _started = true;
        startDetached(sound.playCallRingtone(), QStringLiteral("calls.ringback"));
    }
}

void CallRingback::release(const void *holder)
{
    // Releasing without a claim stops here and cannot silence another screen's ringback.
    if (!_holders.remove(holder) || !_holders.isEmpty()) {
        return;
    }
    // Clearing the flag lets the next first claim decide afresh.
    if (std::exchange(_started, false)) {
        SoundService::instance().stopCallRingtone();
    }
}
