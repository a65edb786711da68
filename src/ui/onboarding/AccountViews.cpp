/*
 * Ties five view names to QML pages by their resource addresses. Both are plain strings that the
 * compiler cannot check, so a page that is moved or renamed has to be changed here too, or it
 * fails only when opened.
 */
#include "ui/onboarding/AccountViews.h"

#include "ui/shell/ViewRegistry.h"

#include <QUrl>

void registerAccountViews()
{
    ViewRegistry &views = ViewRegistry::instance();
    views.registerView(QStringLiteral("OnboardingScreen"), QUrl(QStringLiteral("qrc:/Talvo/onboarding/OnboardingScreen.qml")));
    views.registerView(QStringLiteral("LinkDeviceScreen"), QUrl(QStringLiteral("qrc:/Talvo/onboarding/LinkDeviceScreen.qml")));
    views.registerView(QStringLiteral("RecoveryScreen"), QUrl(QStringLiteral("qrc:/Talvo/onboarding/RecoveryScreen.qml")));
    views.registerView(QStringLiteral("AccountDialogs"), QUrl(QStringLiteral("qrc:/Talvo/settings/AccountDialogs.qml")));
    views.registerView(QStringLiteral("LinkedDevicesScreen"), QUrl(QStringLiteral("qrc:/Talvo/settings/LinkedDevicesScreen.qml")));
}
