#pragma once

#include "account/AuthenticatedClientSession.h"
#include "account/PendingDeviceLink.h"
#include "account/RegistrationInvite.h"
#include "protocol/AccountSession.h"
#include "protocol/ServerRegistrationMode.h"
#include "protocol/TalvoServerConfig.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

// The account operations that sign in: with a saved login, by creating or recovering an account, by
// linking a new device; and those that need a short signed-in connection of their own (approving a
// link code, making an invite PIN, deleting the account).
//
// Keeps nothing between calls. Every operation opens a connection of its own and either closes it
// or hands it over signed in; whenever it fails after the connection opened, it closes the
// connection first. Saving a resulting login is the caller's task.
class AuthService
{
public:
    // Receives the login the moment a sign-in has refreshed its tokens, before any later step can
    // fail. The server has taken the old refresh token back by then, so a caller that keeps its
    // login on disk saves this one (SessionStore::save); a failure of the callback is logged and
    // the sign-in goes on.
    using SessionRefreshed = std::function<QCoro::Task<>(AccountSession)>;

    // Without a TLS set-up of its own, every connection trusts the platform's authorities.
    explicit AuthService(std::optional<QSslConfiguration> tls = std::nullopt);

    // The instance everybody shares.
    static const AuthService &instance();

    // Resumes the saved login on a new connection; when the server says the access token is no
    // longer valid (code 5), refreshes the tokens once and resumes again.
    QCoro::Task<AuthenticatedClientSession> connectAuthenticated(AccountSession saved,
                                                                 SessionRefreshed onSessionRefreshed = {}) const;

    // A new account with this device as its first. The PIN is needed when registration is closed.
    QCoro::Task<AuthenticatedClientSession>
    createAccountAuthenticated(QString deviceLabel, std::optional<QString> invitePin, TalvoServerConfig server) const;
    QCoro::Task<AccountSession> createAccount(QString deviceLabel, std::optional<QString> invitePin,
                                              TalvoServerConfig server) const;

    // Adds this device to an account by its UIN and recovery secret; the login keeps the secret as given.
    QCoro::Task<AuthenticatedClientSession> recoverAccountAuthenticated(QString deviceLabel, QString recoverySecret,
                                                                        TalvoServerConfig server, qint64 uin) const;
    QCoro::Task<AccountSession> recoverAccount(QString deviceLabel, QString recoverySecret, TalvoServerConfig server,
                                               qint64 uin) const;

    // On the new device: a code to show, then, once a signed-in device approved it, the sign-in.
    // Completing fails with code 20 while the code waits for approval.
    QCoro::Task<PendingDeviceLink> requestDeviceLink(QString deviceLabel, TalvoServerConfig server) const;
    QCoro::Task<AuthenticatedClientSession> completeDeviceLinkAuthenticated(PendingDeviceLink link) const;

    // On a signed-in device: approves the code another device shows, as the user typed it. Yields
    // the login as the sign-in left it.
    QCoro::Task<AccountSession> approveLinkCode(AccountSession saved, QString typedCode,
                                                SessionRefreshed onSessionRefreshed = {}) const;
    QCoro::Task<RegistrationInvite> createInvite(AccountSession saved, SessionRefreshed onSessionRefreshed = {}) const;
    // Deletes the account on the server. What becomes of the local data is the caller's.
    QCoro::Task<> triggerOblivion(AccountSession saved, SessionRefreshed onSessionRefreshed = {}) const;

    // Whether the server lets anyone create an account, as its greeting says.
    QCoro::Task<ServerRegistrationMode> getRegistrationMode(TalvoServerConfig server) const;

    // A typed link code holding exactly six digits, among any other characters, becomes "123-456";
    // anything else is only trimmed and upper-cased.
    static QString normalizeLinkCode(const QString &typed);

private:
    QCoro::Task<std::shared_ptr<TalvoProtocolClient>> _connect(TalvoServerConfig server) const;

    std::optional<QSslConfiguration> _tls;
};
