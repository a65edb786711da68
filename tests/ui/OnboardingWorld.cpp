/*
 * Points the server defaults at the fixture's development server through environment variables,
 * and supplies a login receiver that proves each session with a device request.
 */
#include "OnboardingWorld.h"

#include "protocol/AuthRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/ServerDefaults.h"

OnboardingWorld::OnboardingWorld()
{
    const TalvoServerConfig endpoint = network().server().endpoint();
    qputenv("TALVO_HOST", endpoint.host.toUtf8());
    qputenv("TALVO_PORT", QByteArray::number(endpoint.port));
    // The defaults cache the environment, so changing the variables takes effect only after this
    // reset; the destructor needs it likewise.
    ServerDefaults::resetCachedEnvironmentForTesting();
}

OnboardingWorld::~OnboardingWorld()
{
    qunsetenv("TALVO_HOST");
    qunsetenv("TALVO_PORT");
    ServerDefaults::resetCachedEnvironmentForTesting();
}

AppShellViewModel &OnboardingWorld::signedInShell()
{
    savedAccount(QStringLiteral("Desk"));
    AppShellViewModel &shell = startShell();
    if (!waitForView(AppShellViewModel::View::Home)) {
        qFatal("no home screen");
    }
    return shell;
}

Onboarding::SessionReady OnboardingWorld::sessionSink()
{
    return [this](AccountSession session, std::shared_ptr<TalvoProtocolClient> client) -> QCoro::Task<> {
        // The captured pointer lives in the closure, not in the coroutine's frame, so the returned
        // sink must outlive the tasks it starts.
        ++handed;
        ++proving;
        const QList<OwnDeviceInfo> devices = co_await DeviceRequests(*client).listMyDevices();
        co_await client->close(false);
        --proving;
        if (!devices.isEmpty()) {
            received.append(session);
        }
    };
}

int OnboardingWorld::authRequests()
{
    return network().server().frameCount(AuthRequests::authenticateFrame);
}
