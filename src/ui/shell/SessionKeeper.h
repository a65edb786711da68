#pragma once

#include "account/AuthService.h"
#include "account/AuthenticatedClientSession.h"
#include "account/RegistrationInvite.h"
#include "protocol/AccountSession.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class ChatService;

// Holds the signed-in login of the shell and runs every sign-in with it: restore attempts, the
// chat service's reconnects, and the account operations on connections of their own (invites,
// link approval, deletion).
//
// Sign-ins run one at a time, in this process and across the processes of the profile (a viewer
// window is a process of its own; SessionFileLock), each starting from the saved login as it is on
// disk then, so two never spend the same refresh token. A login a sign-in refreshed is saved (SessionStore) the moment the server
// rotated its tokens, before any later step can fail; one refreshed outside the chat service's
// own connection is handed to the service (adoptSession). After forget() a sign-in still running
// saves nothing, so a log-out cannot be undone by a late refresh.
//
// Lives on the interface thread; its tasks may outlive it and then keep nothing.
class SessionKeeper
{
public:
    explicit SessionKeeper(const AuthService &auth);
    ~SessionKeeper();
    SessionKeeper(const SessionKeeper &) = delete;
    SessionKeeper &operator=(const SessionKeeper &) = delete;

    std::optional<AccountSession> session() const;
    // Saves the login, then holds it. Throws what saving throws; the held login is unchanged then.
    QCoro::Task<> update(AccountSession session);
    // Saves a login the chat service reports, then holds it, as update() does, but only while the
    // login held when it was made is: after forget() it saves nothing, so a service disposed by a
    // log-out cannot bring its login back.
    AuthService::SessionRefreshed updaterForThisLogin() const;
    // Holds the login without saving it (one just loaded from disk).
    void hold(AccountSession session);
    // Holds nothing any more; running sign-ins save nothing from now on.
    void forget();

    // The chat service that receives logins refreshed elsewhere; none while no service runs.
    void setChatService(std::weak_ptr<ChatService> chat);

    // Signs in on a new connection with the newest login held (the given one when none is held).
    // onRefreshed, when given, hears a refreshed login after it was saved.
    QCoro::Task<AuthenticatedClientSession> connectAuthenticated(AccountSession fallback,
                                                                 AuthService::SessionRefreshed onRefreshed = {});
    // The same for the chat service's own reconnects: the service itself knows of its refreshed login.
    QCoro::Task<AuthenticatedClientSession> connectForChatService(AccountSession fallback,
                                                                  AuthService::SessionRefreshed onRefreshed);

    QCoro::Task<RegistrationInvite> createInvite();
    QCoro::Task<AccountSession> approveLinkCode(QString typedCode);
    QCoro::Task<> triggerOblivion();

    // The secret values of the held login, which no crash report may hold.
    QStringList secrets() const;

private:
    struct Shared;
    struct Turn;
    enum class Origin { shell, chatService };

    // Waits for this keeper's and the profile's sign-in lock and finds the newest login: the saved
    // one when it is this device's, else the held one, else the fallback. Throws without any.
    static QCoro::Task<Turn> _takeTurn(std::shared_ptr<Shared> shared, std::optional<AccountSession> fallback);

    static QCoro::Task<AuthenticatedClientSession> _connect(std::shared_ptr<Shared> shared, AccountSession fallback,
                                                            AuthService::SessionRefreshed onRefreshed, Origin origin);
    static AuthService::SessionRefreshed _saver(std::shared_ptr<Shared> shared, Origin origin,
                                                AuthService::SessionRefreshed then);
    static QCoro::Task<> _saveRefreshed(std::shared_ptr<Shared> shared, Origin origin, quint64 epoch,
                                        AuthService::SessionRefreshed then, AccountSession refreshed);

    std::shared_ptr<Shared> _shared;
};
