#pragma once

#include "protocol/TlvMap.h"
#include "server/RequestHandler.h"
#include "server/ServerIdentity.h"

namespace devserver {

class ServerStore;

// Signing in and the account as a whole: the authentication request in its six modes (resume,
// new account, link code, approval, link completion, invite PIN), the token refresh, account
// recovery and account deletion. A successful sign-in records who is signed in on the connection.
class AccountHandler : public RequestHandler
{
public:
    explicit AccountHandler(ServerStore &store) : _store(store) {}

    QList<quint8> requestTypes() const override;
    void handle(ServerConnection &connection, const ProtocolFrame &frame) override;

private:
    void _authenticate(ServerConnection &connection, const TlvMap &fields);
    void _resume(ServerConnection &connection, const TlvMap &fields);
    void _issueAccount(ServerConnection &connection, const TlvMap &fields);
    void _requestLinkCode(ServerConnection &connection, const TlvMap &fields);
    void _approveLink(ServerConnection &connection, const TlvMap &fields);
    void _completeLink(ServerConnection &connection, const TlvMap &fields);
    void _createInvite(ServerConnection &connection);
    void _refresh(ServerConnection &connection, const TlvMap &fields);
    void _recover(ServerConnection &connection, const TlvMap &fields);
    void _deleteAccount(ServerConnection &connection, const TlvMap &fields);
    // Tells the readers of a conversation that the deleted account's messages there went.
    void _pushDeleted(qint64 authorUin, qint64 conversationId, const QList<qint64> &messageIds);

    // Signs the connection in and answers with the session of the device.
    void _replySession(ServerConnection &connection, const ServerIdentity &identity, bool withRefreshToken, bool withRecoverySecret);

    ServerStore &_store;
};

} // namespace devserver
