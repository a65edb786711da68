#pragma once

#include "protocol/ProtocolFrame.h"
#include "server/RequestHandler.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

namespace devserver {

class ServerConnection;

// Hands each frame a client sends to the handler of its request family. A test may script a
// frame type, which then goes to its script instead. Frames nobody serves get an error frame.
class FrameRouter
{
public:
    using Script = std::function<void(ServerConnection &, const ProtocolFrame &)>;

    void add(std::unique_ptr<RequestHandler> handler);
    void setScript(quint8 type, Script script);
    void clearScripts();

    void route(ServerConnection &connection, const ProtocolFrame &frame);
    // As route, past any script.
    void serve(ServerConnection &connection, const ProtocolFrame &frame);

private:
    std::vector<std::unique_ptr<RequestHandler>> _handlers;
    QHash<quint8, RequestHandler *> _byType;
    QHash<quint8, Script> _scripts;
};

} // namespace devserver
