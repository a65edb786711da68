#pragma once

#include "protocol/AuthMessages.h"
#include "protocol/TalvoProtocolClient.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The requests that decide who is signed in on a connection: the authentication request in its six
// modes, the token refresh, account recovery, and the account's deletion.
//
// A thin view of one open client; like every request, each waits for its reply on the client's one
// reply waiter, so run them one at a time per connection. A request uses the view only until it
// has sent, so the view may be a temporary: co_await AuthRequests(*client).resume(token, deviceId).
class AuthRequests
{
public:
    static constexpr quint8 authenticateFrame = 16; // reply 17
    static constexpr quint8 refreshFrame = 19;      // reply 20
    static constexpr quint8 recoverFrame = 24;      // reply 25, request id under tag 100
    static constexpr quint8 oblivionFrame = 133;    // reply 134
    static constexpr quint16 recoverRequestIdTag = 100;

    // The mode byte of the authentication request.
    enum class Mode : quint8 { resume = 0, issueAccount = 1, requestLinkCode = 2, approveLink = 3, completeLink = 4, createInvite = 5 };
    // The kind of result its reply announces.
    enum class Result : quint8 { session = 0, linkCode = 1, linkApproved = 2, invite = 3 };

    // What this program tells the server it runs on: the running system, so that the account's
    // device list names a Linux device as one.
    static QString platform();

    explicit AuthRequests(TalvoProtocolClient &client) : _client(client) {}

    // Signs the connection in with a saved access token. A device id that is blank after trimming
    // is left out.
    QCoro::Task<AuthSessionResult> resume(QString accessToken, QString deviceId);
    // A new account with this device as its first. The PIN is sent trimmed, and not at all when blank.
    QCoro::Task<AuthSessionResult> issueAccount(QString deviceLabel, std::optional<QString> invitePin);
    // A code for a new device, to be approved by a device that is signed in.
    QCoro::Task<LinkCodeResult> requestLinkCode(QString deviceLabel);
    // Approves a new device's code, from a signed-in connection. The code goes exactly as given.
    QCoro::Task<> approveLink(QString linkCode);
    // Signs the new device in once its code was approved (code 20 until then).
    QCoro::Task<AuthSessionResult> completeLink(QString linkSecret);
    // An invite PIN for somebody else's new account, from a signed-in connection.
    QCoro::Task<InvitePinResult> createInvite();

    // New tokens for this device; the old refresh token stops working. A device id that is not a
    // UUID fails with "Invalid UUID string." before anything is sent.
    QCoro::Task<TokenRefreshResult> refresh(QString refreshToken, QString deviceId);
    // Adds this device to an account by its UIN and recovery secret (sent exactly as given). The
    // result carries no recovery secret.
    QCoro::Task<AuthSessionResult> recoverAccount(QString deviceLabel, QString recoverySecret, qint64 uin);
    // Deletes the signed-in account; yields the number the server answers with.
    QCoro::Task<qint64> triggerOblivion();

private:
    QCoro::Task<TlvMap> _authenticate(Mode mode, QList<TlvField> fields, Result expected, QString unexpectedText);

    TalvoProtocolClient &_client;
};
