#pragma once

#include "server/Caller.h"
#include "server/RequestHandler.h"
#include "server/RequestOutcome.h"
#include "server/RequestReader.h"

#include <QHash>

#include <functional>
#include <optional>

class PushDelivery;

// Serves one family of requests for signed-in callers: reads the request, lets the family's rule
// decide, replies (type plus one) or refuses with an error frame, then delivers the pushes.
// One-way frames get no answer, not even a refusal.
class FamilyHandler : public RequestHandler
{
public:
    using IdentityLookup = std::function<std::optional<Caller>(const ServerConnection &)>;
    using Route = std::function<RequestOutcome(const Caller &, const RequestReader &)>;

    FamilyHandler(IdentityLookup identity, PushDelivery &delivery) : _identity(std::move(identity)), _delivery(delivery) {}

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

    IdentityLookup _identity;
    PushDelivery &_delivery;
    QHash<quint8, Entry> _routes;
};
