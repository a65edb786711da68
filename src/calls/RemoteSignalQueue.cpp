/*
 * Holds early signals in arrival order under a fixed limit, handing them out by call.
 */
#include "calls/RemoteSignalQueue.h"

void RemoteSignalQueue::push(const CallSignalEvent &signal)
{
    // Trimming to 31 first leaves room for the new signal, which therefore never evicts itself.
    _trimTo(capacity - 1);
    _signals.append(signal);
}

void RemoteSignalQueue::_trimTo(int size)
{
    while (_signals.size() > size) {
        const auto candidate = std::find_if(_signals.begin(), _signals.end(), [](const CallSignalEvent &s) {
            return s.signalType == CallSignalType::iceCandidate;
        });
        // With no candidate left, the oldest signal goes, whatever its type.
        _signals.erase(candidate != _signals.end() ? candidate : _signals.begin());
    }
}

QList<CallSignalEvent> RemoteSignalQueue::takeFor(const QString &callId)
{
    QList<CallSignalEvent> taken;
    QList<CallSignalEvent> kept;
    for (const CallSignalEvent &signal : std::as_const(_signals)) {
        (signal.callId == callId ? taken : kept).append(signal);
    }
    _signals = kept;
    return taken;
}

void RemoteSignalQueue::putBack(const QList<CallSignalEvent> &signals)
{
    _signals = signals + _signals;
    // The returned signals now stand in front, so their candidates are the first to be dropped.
    _trimTo(capacity);
}

void RemoteSignalQueue::dropAllBut(const QString &callId)
{
    _signals.removeIf([&callId](const CallSignalEvent &s) { return s.callId != callId; });
}
