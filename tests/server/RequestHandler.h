#pragma once

#include "protocol/ProtocolFrame.h"

#include <QList>

namespace devserver {

class ServerConnection;

// Serves one family of requests (the greeting and connection control, messaging, tasks, ...).
class RequestHandler
{
public:
    virtual ~RequestHandler() = default;
    // The frame types this handler answers.
    virtual QList<quint8> requestTypes() const = 0;
    virtual void handle(ServerConnection &connection, const ProtocolFrame &frame) = 0;
};

} // namespace devserver
