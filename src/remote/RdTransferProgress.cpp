/*
 * Passes a transfer's running progress on at a limited rate: offerRunning decides whether a step
 * is due, and set records the time and offset the next decision measures from, publishes, and
 * files finished transfers.
 */
#include "remote/RdTransferProgress.h"

#include "platform/Clock.h"

void RdTransferProgress::set(std::optional<RdFileTransferSnapshot> snapshot)
{
    _current = snapshot;
    const bool running = snapshot && snapshot->state == RdFileTransferState::running;
    // Zero means no running progress is recorded, so the next offer passes at once.
    _lastProgressMs = running ? _clock.nowMs() : 0;
    _lastProgressOffset = running ? snapshot->offset : 0;
    if (_closed) {
        return;
    }
    _feed.publish(snapshot);
    if (snapshot && snapshot->isFinished()) {
        _history.prepend(*snapshot);
        while (_history.size() > historyLength) {
            _history.removeLast();
        }
        _historyFeed.publish(_history);
    }
}

void RdTransferProgress::offerRunning(const RdFileTransferSnapshot &running)
{
    const bool reachedSize = running.size > 0 && running.offset >= running.size;
    // After a publish at offset 0, an offer 50 ms later at 100,000 waits, while one at 262,144
    // passes.
    const bool due = reachedSize || _lastProgressMs == 0 || _clock.nowMs() - _lastProgressMs >= progressIntervalMs
        || running.offset - _lastProgressOffset >= progressBytes;
    if (due) {
        RdFileTransferSnapshot snapshot = running;
        snapshot.state = RdFileTransferState::running;
        set(snapshot);
    }
}

void RdTransferProgress::close()
{
    _closed = true;
    _feed.close();
    _historyFeed.close();
}
