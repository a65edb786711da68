#pragma once

#include "protocol/TlvMap.h"
#include "server/RequestHandler.h"
#include "server/ServerIdentity.h"

namespace devserver {

class ServerStore;

// End-to-end key material: a device publishes its bundle and one-time prekeys, other devices fetch
// a bundle to open a session with it. A device whose stock of one-time prekeys runs low is told so.
class PrekeyHandler : public RequestHandler
{
public:
    explicit PrekeyHandler(ServerStore &store) : _store(store) {}

    QList<quint8> requestTypes() const override;
    void handle(ServerConnection &connection, const ProtocolFrame &frame) override;

private:
    void _upload(ServerConnection &connection, const ServerIdentity &me, const TlvMap &fields);
    void _fetch(ServerConnection &connection, const TlvMap &fields);

    ServerStore &_store;
};

} // namespace devserver
