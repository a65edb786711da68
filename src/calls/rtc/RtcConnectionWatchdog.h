#pragma once

#include "platform/TimerHandle.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

// Tells when a connected peer has gone quiet, which webrtcbin never reports: it stays "connected"
// after the other side vanished. While watching, it looks every second (on the process clock) at
// the count of packets received from the peer; after `silence` without a new one it reports a
// stall, and when packets come again it reports the end of the stall. Event loop thread only.
class RtcConnectionWatchdog
{
public:
    static constexpr std::chrono::milliseconds defaultSilence{5000};

    RtcConnectionWatchdog(std::function<quint64()> packetCount, std::function<void(bool stalled)> onChange,
                          std::chrono::milliseconds silence = defaultSilence);

    // Starts watching (the connection is up); does nothing while already watching.
    void watch();
    // Stops watching and forgets a stall without reporting it.
    void stop();
    bool isStalled() const { return _stalled; }

private:
    void _schedule();
    void _tick();

    std::function<quint64()> _packetCount;
    std::function<void(bool)> _onChange;
    std::chrono::milliseconds _silence;
    std::unique_ptr<TimerHandle> _timer;
    quint64 _lastCount = 0;
    qint64 _lastPacketAtMs = 0;
    bool _stalled = false;
};
