#pragma once

#include <QtGlobal>

#include <optional>

// When a conversation page may read its member list again: once at open, then only after a
// contacts change, at most once per 30 s, and never while a read runs. Presence pushes arrive as
// contacts changes many times a minute; each would otherwise cost a server round trip.
class MemberRefreshGate
{
public:
    static constexpr qint64 minimumGapMs = 30'000;

    // Asks for the read at open; true when it may start now.
    bool open(qint64 nowMs) { return _start(nowMs); }
    // A contacts change: true when a read may start now, else it is remembered for later.
    bool contactsChanged(qint64 nowMs)
    {
        _wanted = true;
        return _due(nowMs) && _start(nowMs);
    }
    // The running read ended; true when a remembered change may be read now.
    bool finished(qint64 nowMs)
    {
        _running = false;
        return pendingDue(nowMs);
    }
    // A remembered change whose gap has passed: true when its read may start now.
    bool pendingDue(qint64 nowMs) { return _wanted && _due(nowMs) && _start(nowMs); }
    // When the next remembered read falls due, if one waits.
    std::optional<qint64> nextDueMs() const
    {
        return _wanted && !_running && _lastStartMs ? std::optional<qint64>(*_lastStartMs + minimumGapMs) : std::nullopt;
    }
    bool running() const { return _running; }

private:
    bool _due(qint64 nowMs) const { return !_running && (!_lastStartMs || nowMs - *_lastStartMs >= minimumGapMs); }
    bool _start(qint64 nowMs)
    {
        if (_running) {
            return false;
        }
        _running = true;
        _wanted = false;
        _lastStartMs = nowMs;
        return true;
    }

    bool _running = false;
    bool _wanted = false;
    std::optional<qint64> _lastStartMs;
};
