#pragma once

#include "protocol/CallSignalEvent.h"

#include <QList>
#include <QString>

// Signals that came before their call was ready for them, at most 32 across all calls. When full,
// room is made by dropping the oldest ICE candidate: an offer or an answer is never dropped while a
// candidate could go instead (a lost candidate costs one path, a lost description the call).
class RemoteSignalQueue
{
public:
    static constexpr int capacity = 32;

    void push(const CallSignalEvent &signal);
    // Removes and returns the call's signals, oldest first.
    QList<CallSignalEvent> takeFor(const QString &callId);
    // Puts signals back in front of the queue, in their order (a flush that had to stop).
    void putBack(const QList<CallSignalEvent> &signals);
    void dropAllBut(const QString &callId);
    void clear() { _signals.clear(); }

    const QList<CallSignalEvent> &signals() const { return _signals; }

private:
    void _trimTo(int size);

    QList<CallSignalEvent> _signals;
};
