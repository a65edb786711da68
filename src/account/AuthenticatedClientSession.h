#pragma once

#include "protocol/AccountSession.h"
#include "protocol/TalvoProtocolClient.h"

#include <memory>

// An open, signed-in connection together with the login it was signed in with. Whoever receives
// it owns the connection and must close it.
struct AuthenticatedClientSession
{
    std::shared_ptr<TalvoProtocolClient> initialClient;
    AccountSession session;
};
