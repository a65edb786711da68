#pragma once

#include <QSet>

// The ringback of outgoing calls, shared by every calls screen of the process (the tab and a
// pushed page, in one window or two). Each screen claims it while its call rings out; the first
// claim starts the call ringtone and releasing the last stops it, but only when the ringback
// started it: a ringtone already running (the shell ringing for an incoming call) is not ours to
// stop.
class CallRingback
{
public:
    static CallRingback &instance();

    void claim(const void *holder);
    void release(const void *holder);
    bool isClaimedBy(const void *holder) const { return _holders.contains(holder); }

private:
    CallRingback() = default;

    QSet<const void *> _holders;
    bool _started = false;
};
