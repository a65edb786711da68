#pragma once

#include "account/AuthService.h"
#include "account/AuthenticatedClientSession.h"
#include "protocol/AccountSession.h"
#include "protocol/TalvoProtocolException.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// How the chat service and the application shell meet over the login.
struct ChatSessionCallbacks
{
    // Called once when the session ends, with the error that ended it; the shell wipes the stored
    // login and shows onboarding (and disposes the service from there).
    using SessionInvalidated = std::function<QCoro::Task<>(std::optional<TalvoProtocolException>)>;
    // Called with every login the service makes current: the one a reconnect signed in with, and
    // one whose tokens a reconnect's sign-in rotated, at once, before anything else can fail. The
    // shell saves it.
    using SessionUpdated = std::function<QCoro::Task<>(AccountSession)>;
    // Opens and signs in a new connection (AuthService::connectAuthenticated); it hands a login
    // whose tokens it rotated to the callback before it goes on.
    using ConnectAuthenticated =
        std::function<QCoro::Task<AuthenticatedClientSession>(AccountSession, AuthService::SessionRefreshed)>;

    SessionInvalidated onSessionInvalidated;
    SessionUpdated onSessionUpdated;
    ConnectAuthenticated connectAuthenticated;
};
