#pragma once

#include "ShellFixture.h"
#include "protocol/AccountSession.h"
#include "protocol/TalvoProtocolClient.h"
#include "ui/onboarding/OnboardingSupport.h"

#include <QList>

#include <memory>

// A shell fixture whose configured server is its development server, and a receiver of finished
// logins that proves each one (a request on its connection) and closes it.
class OnboardingWorld : public ShellFixture
{
public:
    OnboardingWorld();
    ~OnboardingWorld();

    // A shell on the home screen of a new account.
    AppShellViewModel &signedInShell();
    // Receives logins for screens that run without a shell.
    Onboarding::SessionReady sessionSink();
    // The logins received, each proven on its connection.
    QList<AccountSession> received;
    // How many logins are being proven now.
    int proving = 0;
    // Calls to the sink, proven or not.
    int handed = 0;
    // The number of authentication requests the server received.
    int authRequests();
};
