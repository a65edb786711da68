#include "account/AuthService.h"

#include "db/LocalDatabase.h"
#include "net/PlatformTrust.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "protocol/AuthRequests.h"
#include "protocol/TalvoProtocolException.h"

#include <exception>
#include <type_traits>

// GCC 12 mishandles braced initialisers and conditionals inside co_await and co_return
// expressions (temporaries destroyed twice), so results are built in named locals first.

namespace {

using ClientPtr = std::shared_ptr<TalvoProtocolClient>;

// Runs one step on an open connection; when it fails, closes the connection (with or without a
// goodbye) and then passes the failure on unchanged.
template<typename T>
QCoro::Task<T> closeOnFailure(ClientPtr client, bool sendGoodbye, QCoro::Task<T> step)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            co_return;
        } else {
            co_return co_await std::move(step);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await client->close(sendGoodbye);
    std::rethrow_exception(failure);
}

bool isClosed(const TalvoProtocolClient &client)
{
    return client.registrationMode() == ServerRegistrationMode::closed;
}

// A login for an account that just came onto this device, with a database key of its own.
AccountSession newLogin(const AuthSessionResult &result, const QString &deviceLabel, ProvisioningMode mode,
                        const TalvoServerConfig &server, const TalvoProtocolClient &client)
{
    AccountSession s;
    s.uin = result.uin;
    s.deviceLabel = deviceLabel;
    s.mode = mode;
    s.dbKey = LocalDatabase::generateKey();
    s.serverHost = server.host;
    s.serverPort = server.port;
    s.sessionId = result.sessionId;
    s.deviceId = result.deviceId;
    s.accessToken = result.accessToken;
    s.refreshToken = result.refreshToken.value_or(QString());
    s.registrationClosed = isClosed(client);
    return s;
}

QCoro::Task<> announceRefresh(const AuthService::SessionRefreshed &onSessionRefreshed, AccountSession session)
{
    if (!onSessionRefreshed) {
        co_return;
    }
    try {
        co_await onSessionRefreshed(std::move(session));
    } catch (...) {
        // The sign-in goes on: the login it yields carries the same tokens.
        qCWarning(logBootstrap).noquote()
            << logLine(QStringLiteral("sessionRefreshNotSaved"),
                       {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

QCoro::Task<AccountSession> resumeSession(ClientPtr client, AccountSession saved,
                                          AuthService::SessionRefreshed onSessionRefreshed)
{
    AccountSession session = std::move(saved);
    std::optional<AuthSessionResult> result;
    try {
        result = co_await AuthRequests(*client).resume(session.accessToken, session.deviceId);
    } catch (const TalvoProtocolException &e) {
        if (e.code() != TalvoProtocolException::accessExpired) {
            throw;
        }
    }
    if (!result) {
        // Once: a failure of the refresh or of the second resume is final.
        const TokenRefreshResult tokens =
            co_await AuthRequests(*client).refresh(session.refreshToken, session.deviceId);
        session = session.copyWith({.accessToken = tokens.accessToken, .refreshToken = tokens.refreshToken});
        co_await announceRefresh(onSessionRefreshed, session);
        result = co_await AuthRequests(*client).resume(session.accessToken, session.deviceId);
    }
    AccountSession signedIn = session.copyWith({.deviceId = result->deviceId,
                                                .registrationClosed = isClosed(*client),
                                                .sessionId = result->sessionId,
                                                .uin = result->uin});
    co_return signedIn;
}

QCoro::Task<AuthenticatedClientSession> issueAccount(ClientPtr client, QString deviceLabel,
                                                     std::optional<QString> invitePin, TalvoServerConfig server)
{
    const AuthSessionResult result = co_await AuthRequests(*client).issueAccount(deviceLabel, invitePin);
    if (!result.refreshToken) {
        throw TalvoProtocolException(QStringLiteral("Server did not return a refresh token for the new session."),
                                     TalvoProtocolException::protocolViolation);
    }
    AccountSession session = newLogin(result, deviceLabel, ProvisioningMode::newAccount, server, *client);
    session.recoverySecret = result.recoverySecret;
    AuthenticatedClientSession signedIn{client, std::move(session)};
    co_return signedIn;
}

QCoro::Task<AuthenticatedClientSession> recover(ClientPtr client, QString deviceLabel, QString recoverySecret,
                                                TalvoServerConfig server, qint64 uin)
{
    const AuthSessionResult result = co_await AuthRequests(*client).recoverAccount(deviceLabel, recoverySecret, uin);
    AccountSession session = newLogin(result, deviceLabel, ProvisioningMode::newAccount, server, *client);
    session.recoverySecret = recoverySecret;
    AuthenticatedClientSession signedIn{client, std::move(session)};
    co_return signedIn;
}

QCoro::Task<AuthenticatedClientSession> completeLink(ClientPtr client, PendingDeviceLink link)
{
    const AuthSessionResult result = co_await AuthRequests(*client).completeLink(link.linkSecret);
    if (!result.refreshToken) {
        throw TalvoProtocolException(QStringLiteral("Server did not return a refresh token for the linked session."),
                                     TalvoProtocolException::protocolViolation);
    }
    AccountSession session = newLogin(result, link.deviceLabel, ProvisioningMode::linkedDevice, link.server, *client);
    session.lastLinkCode = link.linkCode;
    AuthenticatedClientSession signedIn{client, std::move(session)};
    co_return signedIn;
}

QCoro::Task<LinkCodeResult> requestLinkCode(ClientPtr client, QString deviceLabel)
{
    co_return co_await AuthRequests(*client).requestLinkCode(deviceLabel);
}

QCoro::Task<> approveLink(ClientPtr client, QString code)
{
    co_await AuthRequests(*client).approveLink(code);
}

QCoro::Task<InvitePinResult> makeInvite(ClientPtr client)
{
    co_return co_await AuthRequests(*client).createInvite();
}

QCoro::Task<> deleteAccount(ClientPtr client)
{
    co_await AuthRequests(*client).triggerOblivion(); // its number is not used
}

} // namespace

AuthService::AuthService(std::optional<QSslConfiguration> tls) : _tls(std::move(tls)) {}

const AuthService &AuthService::instance()
{
    static const AuthService service;
    return service;
}

QCoro::Task<std::shared_ptr<TalvoProtocolClient>> AuthService::_connect(TalvoServerConfig server) const
{
    QSslConfiguration tls = _tls ? *_tls : PlatformTrust::clientConfiguration();
    co_return co_await TalvoProtocolClient::connect(std::move(server), std::move(tls));
}

QCoro::Task<AuthenticatedClientSession> AuthService::connectAuthenticated(AccountSession saved,
                                                                          SessionRefreshed onSessionRefreshed) const
{
    TalvoServerConfig server{saved.serverHost, saved.serverPort};
    const ClientPtr client = co_await _connect(std::move(server));
    AccountSession session =
        co_await closeOnFailure(client, false, resumeSession(client, std::move(saved), std::move(onSessionRefreshed)));
    AuthenticatedClientSession signedIn{client, std::move(session)};
    co_return signedIn;
}

QCoro::Task<AuthenticatedClientSession> AuthService::createAccountAuthenticated(QString deviceLabel,
                                                                                std::optional<QString> invitePin,
                                                                                TalvoServerConfig server) const
{
    const ClientPtr client = co_await _connect(server);
    co_return co_await closeOnFailure(client, false,
                                      issueAccount(client, std::move(deviceLabel), std::move(invitePin), server));
}

QCoro::Task<AccountSession> AuthService::createAccount(QString deviceLabel, std::optional<QString> invitePin,
                                                       TalvoServerConfig server) const
{
    AuthenticatedClientSession signedIn =
        co_await createAccountAuthenticated(std::move(deviceLabel), std::move(invitePin), std::move(server));
    co_await signedIn.initialClient->close(true);
    co_return std::move(signedIn.session);
}

QCoro::Task<AuthenticatedClientSession> AuthService::recoverAccountAuthenticated(QString deviceLabel,
                                                                                 QString recoverySecret,
                                                                                 TalvoServerConfig server,
                                                                                 qint64 uin) const
{
    const ClientPtr client = co_await _connect(server);
    co_return co_await closeOnFailure(client, false,
                                      recover(client, std::move(deviceLabel), std::move(recoverySecret), server, uin));
}

QCoro::Task<AccountSession> AuthService::recoverAccount(QString deviceLabel, QString recoverySecret,
                                                        TalvoServerConfig server, qint64 uin) const
{
    AuthenticatedClientSession signedIn =
        co_await recoverAccountAuthenticated(std::move(deviceLabel), std::move(recoverySecret), std::move(server), uin);
    co_await signedIn.initialClient->close(true);
    co_return std::move(signedIn.session);
}

QCoro::Task<PendingDeviceLink> AuthService::requestDeviceLink(QString deviceLabel, TalvoServerConfig server) const
{
    const ClientPtr client = co_await _connect(server);
    const LinkCodeResult code = co_await closeOnFailure(client, true, requestLinkCode(client, deviceLabel));
    co_await client->close(true);
    PendingDeviceLink link{server, deviceLabel, code.linkCode, code.linkSecret, code.lifetimeSeconds};
    co_return link;
}

QCoro::Task<AuthenticatedClientSession> AuthService::completeDeviceLinkAuthenticated(PendingDeviceLink link) const
{
    const ClientPtr client = co_await _connect(link.server);
    co_return co_await closeOnFailure(client, false, completeLink(client, std::move(link)));
}

QCoro::Task<AccountSession> AuthService::approveLinkCode(AccountSession saved, QString typedCode,
                                                         SessionRefreshed onSessionRefreshed) const
{
    const AuthenticatedClientSession signedIn =
        co_await connectAuthenticated(std::move(saved), std::move(onSessionRefreshed));
    co_await closeOnFailure(signedIn.initialClient, true,
                            approveLink(signedIn.initialClient, normalizeLinkCode(typedCode)));
    co_await signedIn.initialClient->close(true);
    co_return signedIn.session;
}

QCoro::Task<RegistrationInvite> AuthService::createInvite(AccountSession saved,
                                                          SessionRefreshed onSessionRefreshed) const
{
    const AuthenticatedClientSession signedIn =
        co_await connectAuthenticated(std::move(saved), std::move(onSessionRefreshed));
    const InvitePinResult invite =
        co_await closeOnFailure(signedIn.initialClient, true, makeInvite(signedIn.initialClient));
    co_await signedIn.initialClient->close(true);
    RegistrationInvite result{signedIn.session, invite.pin, invite.lifetimeSeconds};
    co_return result;
}

QCoro::Task<> AuthService::triggerOblivion(AccountSession saved, SessionRefreshed onSessionRefreshed) const
{
    const AuthenticatedClientSession signedIn =
        co_await connectAuthenticated(std::move(saved), std::move(onSessionRefreshed));
    co_await closeOnFailure(signedIn.initialClient, false, deleteAccount(signedIn.initialClient));
    co_await signedIn.initialClient->close(false);
}

QCoro::Task<ServerRegistrationMode> AuthService::getRegistrationMode(TalvoServerConfig server) const
{
    const ClientPtr client = co_await _connect(server);
    const ServerRegistrationMode mode = client->registrationMode();
    co_await client->close(true);
    co_return mode;
}

QString AuthService::normalizeLinkCode(const QString &typed)
{
    QString digits;
    for (const QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    if (digits.size() == 6) {
        return digits.left(3) + QLatin1Char('-') + digits.right(3);
    }
    return typed.trimmed().toUpper();
}
