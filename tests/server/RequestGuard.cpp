/*
 * Turns decoding failures into error frames and lets a request proceed only for a live sign-in.
 * Both paths answer through refuse, which leaves the connection open, so the client can send
 * further requests.
 */
#include "server/RequestGuard.h"

#include "platform/FormatException.h"
#include "protocol/FrameType.h"
#include "protocol/TalvoProtocolException.h"
#include "server/ServerConnection.h"
#include "server/ServerErrorCode.h"
#include "server/ServerStore.h"

namespace devserver {

void RequestGuard::refuse(ServerConnection &connection, int code, const QString &text)
{
    connection.sendError(FrameType::error, code, text);
}

void RequestGuard::run(ServerConnection &connection, const std::function<void()> &handle)
{
    // An exception unrelated to these two types passes on to the caller.
    try {
        handle();
    } catch (const TalvoProtocolException &e) {
        refuse(connection, ServerErrorCode::protocolViolation, e.message());
    } catch (const FormatException &e) {
        refuse(connection, ServerErrorCode::protocolViolation, e.message());
    }
}

std::optional<ServerIdentity> RequestGuard::signedIn(ServerConnection &connection, ServerStore &store)
{
    const auto identity = connection.identity();
    if (!identity) {
        refuse(connection, ServerErrorCode::loginInvalid, QStringLiteral("Not signed in."));
        return std::nullopt;
    }
    // The identity on a connection can outlive its device, for example after a revocation.
    // Clearing it makes the next request fail at the check above.
    if (!store.accounts().isLive(*identity)) {
        connection.clearIdentity();
        refuse(connection, ServerErrorCode::loginInvalid, QStringLiteral("Session is no longer valid."));
        return std::nullopt;
    }
    store.accounts().touch(*identity);
    return identity;
}

} // namespace devserver
