/*
 * Keeps calls in a hash under ids made from a counter: call-1, call-2 and so on.
 */
#include "server/state/CallRegistry.h"

namespace devserver {

ServerCall &CallRegistry::start(ServerCall call)
{
    call.callId = QStringLiteral("call-%1").arg(_nextId++);
    const QString id = call.callId;
    // The reference points into the hash, so a later start that makes it grow can invalidate it.
    return *_calls.insert(id, std::move(call));
}

ServerCall *CallRegistry::find(const QString &callId)
{
    const auto it = _calls.find(callId);
    return it == _calls.end() ? nullptr : &*it;
}

bool CallRegistry::isBusy(qint64 uin) const
{
    for (const auto &call : _calls) {
        if (call.involves(uin)) {
            return true;
        }
    }
    return false;
}

} // namespace devserver
