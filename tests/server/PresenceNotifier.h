#pragma once

#include "server/ServerIdentity.h"

#include <QSet>

namespace devserver {

class ServerConnection;
class ServerStore;

// Tells the accounts that keep an account among their contacts (its watchers) when it comes
// online, as its first signed-in connection opens, and when it goes offline, as its last one
// leaves, with the time it was last seen; the watchers' contact lists say the same. Open signed-in
// connections count, not devices: a second device changes nothing, and a device whose connection
// is replaced stays online while either connection is open, whichever order they open and close in.
class PresenceNotifier
{
public:
    explicit PresenceNotifier(ServerStore &store) : _store(store) {}

    // Follows who signs in and out on the connection, and its close, for as long as it lives.
    void follow(ServerConnection &connection);

private:
    // The device was there until now: that is when its account was last seen.
    void _left(const ServerIdentity &identity);
    // Pushes to the watchers when whether the account is online changed since the last review.
    void _review(qint64 uin);

    ServerStore &_store;
    // The accounts that had an open signed-in connection at their last review.
    QSet<qint64> _online;
};

} // namespace devserver
