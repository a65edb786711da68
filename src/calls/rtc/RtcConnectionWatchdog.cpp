/*
 * Compares a packet count between one-shot timer ticks and reports only the changes between
 * flowing and stalled. The timer handle doubles as the sign that watching is on.
 */
#include "calls/rtc/RtcConnectionWatchdog.h"

#include "platform/Clock.h"

namespace {
constexpr auto tickInterval = std::chrono::milliseconds(1000);
}

RtcConnectionWatchdog::RtcConnectionWatchdog(std::function<quint64()> packetCount,
                                             std::function<void(bool stalled)> onChange,
                                             std::chrono::milliseconds silence)
    : _packetCount(std::move(packetCount)), _onChange(std::move(onChange)), _silence(silence)
{}

void RtcConnectionWatchdog::watch()
{
    if (_timer) {
        return;
    }
    // The silence is measured from the start of watching, so a peer that never sends also stalls.
    _lastCount = _packetCount();
    _lastPacketAtMs = Clock::instance().nowMs();
    _schedule();
}

void RtcConnectionWatchdog::stop()
{
    _timer.reset();
    _stalled = false;
}

void RtcConnectionWatchdog::_schedule()
{
    _timer = Clock::instance().schedule(tickInterval, [this] { _tick(); });
}

void RtcConnectionWatchdog::_tick()
{
    const quint64 count = _packetCount();
    const qint64 now = Clock::instance().nowMs();
    // Armed again before anything is reported, so a stop() called from within the callback cancels
    // this new timer and watching really ends.
    _schedule();
    if (count != _lastCount) {
        _lastCount = count;
        _lastPacketAtMs = now;
        if (_stalled) {
            _stalled = false;
            _onChange(false);
        }
    } else if (!_stalled && now - _lastPacketAtMs >= _silence.count()) {
        // With 5000 ms of silence and the last new count seen at 3000, the tick at 7000 reports
        // nothing and the one at 8000 reports the stall, once.
        _stalled = true;
        _onChange(true);
    }
}
