#pragma once

#include "server/ServerIdentity.h"

#include <QString>

#include <functional>
#include <optional>

namespace devserver {

class ServerConnection;
class ServerStore;

// What every request handler does the same way: refusing a request, refusing one it cannot read,
// and making sure the asker is signed in on a device that may still make requests.
class RequestGuard
{
public:
    // An error frame (type 3) with one of the protocol's codes.
    static void refuse(ServerConnection &connection, int code, const QString &text);

    // Runs a request's handling. A payload that does not decode, or a field that is missing or
    // malformed, refuses the request with code 8 and the reader's text.
    static void run(ServerConnection &connection, const std::function<void()> &handle);

    // The identity signed in on the connection, when its account and device are still there and the
    // device is not revoked; otherwise refuses the request with code 3 and yields nothing. Counts
    // as a sign of life of the device.
    static std::optional<ServerIdentity> signedIn(ServerConnection &connection, ServerStore &store);
};

} // namespace devserver
