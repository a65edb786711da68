#include "server/FamilyHandler.h"

#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/PushDelivery.h"
#include "server/ServerConnection.h"
#include "server/ServerRefusal.h"

void FamilyHandler::handle(ServerConnection &connection, const ProtocolFrame &frame)
{
    const Entry entry = _routes.value(frame.type);
    RequestOutcome outcome;
    try {
        const std::optional<Caller> caller = _identity(connection);
        if (!caller) {
            throw ServerRefusal::notSignedIn();
        }
        outcome = entry.run(*caller, RequestReader(frame.payload));
    } catch (const ServerRefusal &refusal) {
        if (!entry.oneWay) {
            connection.sendError(FrameType::error, refusal.code(), refusal.message());
        }
        return;
    }
    if (outcome.reply && !entry.oneWay) {
        connection.sendFields(RequestType::replyTo(frame.type), *outcome.reply);
    }
    for (const ServerPush &push : std::as_const(outcome.pushes)) {
        _delivery.deliver(push);
    }
}
