#pragma once

#include "server/Caller.h"
#include "server/RequestHandler.h"
#include "server/RequestOutcome.h"
#include "server/RequestReader.h"

#include <QHash>

#include <functional>

namespace devserver {

class ServerStore;

// Serves one family of requests for signed-in callers: reads the request, lets the family's rule
// decide, replies (type plus one) or refuses with an error frame, then delivers the pushes to the
// connected devices they address. One-way frames get no answer, not even a refusal.
class FamilyHandler : public RequestHandler
{
public:
    using Route = std::function<RequestOutcome(const Caller &, const RequestReader &)>;

    explicit FamilyHandler(ServerStore &store) : _store(store) {}

    QList<quint8> requestTypes() const override { return _routes.keys(); }
    void handle(ServerConnection &connection, const ProtocolFrame &frame) override;

protected:
    void route(quint8 type, Route route) { _routes.insert(type, {std::move(route), false}); }
    void routeOneWay(quint8 type, Route route) { _routes.insert(type, {std::move(route), true}); }

private:
    struct Entry
    {
        Route run;
        bool oneWay = false;
    };

    void _handleOneWay(ServerConnection &connection, const ProtocolFrame &frame, const Entry &entry);
    // The asking connection is spared a push that is not meant for the asking device; another
    // connection of that device (a second window) still hears it.
    void _deliver(const ServerConnection &asker, const RequestOutcome &outcome);

    ServerStore &_store;
    QHash<quint8, Entry> _routes;
};

} // namespace devserver
