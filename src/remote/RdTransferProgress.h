#pragma once

#include "platform/EventFeed.h"
#include "remote/RdFileTransferSnapshot.h"

#include <QList>

#include <optional>

class Clock;

// The viewer's current file transfer as its screens see it, and the last 12 finished ones, newest
// first. Running progress is passed on at most every 120 ms or 256 KiB, and once on reaching the
// size. Once closed nothing is emitted. Event loop thread only.
class RdTransferProgress
{
public:
    static constexpr int historyLength = 12;
    static constexpr qint64 progressIntervalMs = 120;
    static constexpr qint64 progressBytes = 262'144;

    explicit RdTransferProgress(Clock &clock) : _clock(clock) {}

    const std::optional<RdFileTransferSnapshot> &current() const { return _current; }
    QList<RdFileTransferSnapshot> history() const { return _history; }
    EventStream<std::optional<RdFileTransferSnapshot>> changes() const { return _feed.stream(); }
    EventStream<QList<RdFileTransferSnapshot>> historyChanges() const { return _historyFeed.stream(); }

    // The current transfer from now on; a finished one enters the history.
    void set(std::optional<RdFileTransferSnapshot> snapshot);
    // A running snapshot with this offset, when it is due (see above).
    void offerRunning(const RdFileTransferSnapshot &running);
    // The current snapshot with its start time, or none.
    std::optional<qint64> startedAtMs() const { return _current ? _current->startedAtMs : std::nullopt; }
    qint64 currentOffset() const { return _current ? _current->offset : 0; }

    void close();

private:
    Clock &_clock;
    std::optional<RdFileTransferSnapshot> _current;
    QList<RdFileTransferSnapshot> _history;
    qint64 _lastProgressMs = 0;
    qint64 _lastProgressOffset = 0;
    bool _closed = false;
    EventFeed<std::optional<RdFileTransferSnapshot>> _feed;
    EventFeed<QList<RdFileTransferSnapshot>> _historyFeed;
};
