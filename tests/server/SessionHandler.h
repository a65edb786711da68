#pragma once

#include "server/RequestHandler.h"

namespace devserver {

class ServerStore;

// The connection's own frames: the greeting, the answer to a ping and the client's goodbye.
class SessionHandler : public RequestHandler
{
public:
    explicit SessionHandler(const ServerStore &store) : _store(store) {}

    QList<quint8> requestTypes() const override;
    void handle(ServerConnection &connection, const ProtocolFrame &frame) override;

private:
    void _greet(ServerConnection &connection, const ProtocolFrame &frame);

    const ServerStore &_store;
};

} // namespace devserver
