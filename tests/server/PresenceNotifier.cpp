#include "server/PresenceNotifier.h"

#include "protocol/FrameType.h"
#include "server/PushEncoder.h"
#include "server/ServerConnection.h"
#include "server/ServerStore.h"

namespace devserver {

void PresenceNotifier::follow(ServerConnection &connection)
{
    ServerConnection *watched = &connection;
    const auto signedInChanged = [this, watched](const std::optional<ServerIdentity> &previous) {
        if (previous) {
            _left(*previous);
        }
        if (const auto &now = watched->identity()) {
            _review(now->uin);
        }
    };
    QObject::connect(watched, &ServerConnection::identityChanged, watched, signedInChanged);
    QObject::connect(watched, &ServerConnection::closed, watched, [this, watched] {
        if (const auto &identity = watched->identity()) {
            _left(*identity);
        }
    });
}

void PresenceNotifier::_left(const ServerIdentity &identity)
{
    _store.accounts().touch(identity);
    _review(identity.uin);
}

void PresenceNotifier::_review(qint64 uin)
{
    const UserPresence presence = _store.presenceOf(uin);
    if (presence.isOnline == _online.contains(uin)) {
        return;
    }
    if (presence.isOnline) {
        _online.insert(uin);
    } else {
        _online.remove(uin);
    }
    if (!_store.accounts().exists(uin)) {
        return; // a deleted account's deletion tells its watchers itself
    }
    QList<qint64> watchers = _store.contacts().ownersOf(uin);
    watchers.removeAll(uin);
    _store.connections().pushToAccounts(watchers, FrameType::presence,
                                        PushEncoder::presence({uin, presence.isOnline, presence.shownLastSeen()}));
}

} // namespace devserver
