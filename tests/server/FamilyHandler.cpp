/*
 * Runs a request from lookup to delivery: the rule registered for the frame's type turns the
 * caller and payload into an outcome, the asker gets the reply, and only then do the outcome's
 * pushes go out. A refusal, or a reply that cannot be framed, ends the request before any push or
 * follow-up step. One-way frames take a shorter path that stays silent towards the asker when
 * refused.
 */
#include "server/FamilyHandler.h"

#include "platform/Log.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolException.h"
#include "server/RequestGuard.h"
#include "server/ServerConnection.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"

namespace devserver {

void FamilyHandler::handle(ServerConnection &connection, const ProtocolFrame &frame)
{
    // The router picks this handler by the keys of _routes, so the type has an entry here.
    const Entry entry = _routes.value(frame.type);
    if (entry.oneWay) {
        _handleOneWay(connection, frame, entry);
        return;
    }
    const std::optional<Caller> caller = RequestGuard::signedIn(connection, _store);
    if (!caller) {
        return; // refused already
    }
    RequestOutcome outcome;
    try {
        outcome = entry.run(*caller, RequestReader(frame.payload));
    } catch (const ServerRefusal &refusal) {
        RequestGuard::refuse(connection, refusal.code(), refusal.message());
        return;
    }
    try {
        // A rule that sets no reply still gets an answer sent, one without fields, so the asker is
        // not left waiting.
        connection.sendFields(RequestType::replyTo(frame.type), outcome.reply.value_or(QList<TlvField>()));
    } catch (const TalvoProtocolException &) {
        // The rules keep what they send within a frame; should a reply still outgrow one, the
        // asker hears so instead of the server going down.
        RequestGuard::refuse(connection, TalvoProtocolException::protocolViolation, QStringLiteral("Reply too large."));
        return;
    }
    _deliver(connection, outcome);
}

void FamilyHandler::_handleOneWay(ServerConnection &connection, const ProtocolFrame &frame, const Entry &entry)
{
    const auto &caller = connection.identity();
    if (!caller || !_store.accounts().isLive(*caller)) {
        return; // nobody waits for an answer
    }
    try {
        _deliver(connection, entry.run(*caller, RequestReader(frame.payload)));
    } catch (const ServerRefusal &) {
        // Dropped: a one-way frame has nobody to tell.
    }
}

void FamilyHandler::_deliver(const ServerConnection &asker, const RequestOutcome &outcome)
{
    for (const ServerPush &push : outcome.pushes) {
        for (ServerConnection *connection : _store.connections().all()) {
            const auto &identity = connection->identity();
            if (!identity || !connection->isOpen() || !push.accounts.contains(identity->uin)) {
                continue;
            }
            // A push for one device reaches it even on the asking connection; otherwise
            // exceptDevice skips just that connection.
            const bool reaches = push.onlyDevice ? *push.onlyDevice == identity->deviceId
                                                 : !(push.exceptDevice && connection == &asker);
            if (!reaches) {
                continue;
            }
            try {
                connection->sendFrame(push.type, push.payload);
            } catch (const TalvoProtocolException &) {
                // Logged and passed over, so the remaining connections and pushes still get their
                // turn.
                qCWarning(logChat).noquote() << logLine(QStringLiteral("devserver pushTooLarge"),
                                                        {{QStringLiteral("type"), push.type}, {QStringLiteral("bytes"), push.payload.size()}});
            }
        }
    }
    // Runs last, so the pushes went to the connections as they stood before it.
    if (outcome.afterDelivery) {
        outcome.afterDelivery();
    }
}

} // namespace devserver
