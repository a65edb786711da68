#include "RoadSteps.h"

#include <QDebug>

namespace RoadSteps {

QString onboard(InstanceHost &host, int timeoutMs)
{
    const HostTarget onboarding{QStringLiteral("onboardingScreen")};
    const HostTarget shell{QStringLiteral("appShell")};
    if (const HostAnswer open = host.waitFor(onboarding, QStringLiteral("view"), QStringLiteral("Open"), timeoutMs); !open.ok) {
        qWarning().noquote() << open.error;
        return {};
    }
    if (const HostAnswer created = host.invoke(onboarding, QStringLiteral("createAccount")); !created.ok) {
        qWarning().noquote() << created.error;
        return {};
    }
    if (const HostAnswer home = host.waitFor(shell, QStringLiteral("view"), QStringLiteral("Home"), timeoutMs); !home.ok) {
        qWarning().noquote() << home.error;
        return {};
    }
    return host.get({QStringLiteral("appShell"), QStringLiteral("viewModel.chat")}, QStringLiteral("uin")).value.toString();
}

} // namespace RoadSteps
