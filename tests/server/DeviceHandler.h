#pragma once

#include "protocol/TlvMap.h"
#include "server/RequestHandler.h"
#include "server/ServerIdentity.h"

namespace devserver {

class ServerStore;

// The devices of accounts: the own device list, revoking a device (which ends its connections
// with a goodbye and refuses its later sign-ins) and the devices of a user that end-to-end
// messages must reach (those that published their keys).
class DeviceHandler : public RequestHandler
{
public:
    explicit DeviceHandler(ServerStore &store) : _store(store) {}

    QList<quint8> requestTypes() const override;
    void handle(ServerConnection &connection, const ProtocolFrame &frame) override;

private:
    void _listMine(ServerConnection &connection, const ServerIdentity &me);
    void _revoke(ServerConnection &connection, const ServerIdentity &me, const TlvMap &fields);
    void _listUsers(ServerConnection &connection, const TlvMap &fields);

    ServerStore &_store;
};

} // namespace devserver
