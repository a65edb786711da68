#pragma once

#include "server/state/ServerCall.h"

#include <QHash>
#include <QString>

namespace devserver {

// The calls in progress. An account takes part in at most one at a time.
class CallRegistry
{
public:
    // Gives the call its id.
    ServerCall &start(ServerCall call);
    ServerCall *find(const QString &callId);
    void end(const QString &callId) { _calls.remove(callId); }
    bool isBusy(qint64 uin) const;

private:
    QHash<QString, ServerCall> _calls;
    int _nextId = 1;
};

} // namespace devserver
