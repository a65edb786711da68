/*
 * Looks a frame's type up first among the scripts, then among the handlers, and answers with an
 * error frame when neither knows it. Handlers are indexed by the types they report when added, so
 * a handler must have its types registered by then.
 */
#include "server/FrameRouter.h"

#include "protocol/FrameType.h"
#include "protocol/TalvoProtocolException.h"
#include "server/ServerConnection.h"

namespace devserver {

void FrameRouter::add(std::unique_ptr<RequestHandler> handler)
{
    for (const quint8 type : handler->requestTypes()) {
        Q_ASSERT_X(!_byType.contains(type), "FrameRouter::add", "two handlers for one frame type");
        _byType.insert(type, handler.get());
    }
    // Moving the unique_ptr leaves the handler where it is, so the raw pointers in _byType stay
    // valid.
    _handlers.push_back(std::move(handler));
}

void FrameRouter::setScript(quint8 type, Script script)
{
    // Replaces an earlier script for the type.
    _scripts.insert(type, std::move(script));
}

void FrameRouter::clearScripts()
{
    _scripts.clear();
}

void FrameRouter::route(ServerConnection &connection, const ProtocolFrame &frame)
{
    if (const auto script = _scripts.find(frame.type); script != _scripts.end()) {
        // Copied: a script may replace itself while it runs.
        const Script run = *script;
        run(connection, frame);
        return;
    }
    serve(connection, frame);
}

void FrameRouter::serve(ServerConnection &connection, const ProtocolFrame &frame)
{
    if (auto *handler = _byType.value(frame.type)) {
        handler->handle(connection, frame);
        return;
    }
    connection.sendError(FrameType::error, TalvoProtocolException::protocolViolation,
                         QStringLiteral("Unsupported request type %1.").arg(frame.type));
}

} // namespace devserver
