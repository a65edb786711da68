/*
 * Binds each remote desktop screen name to a QML resource address built from that same name, so
 * "RemoteDesktopHostBanner" resolves to qrc:/Talvo/Remote/RemoteDesktopHostBanner.qml and a
 * renamed file needs its entry renamed too.
 */
#include "ui/remote/RemoteViews.h"

#include "ui/shell/ViewRegistry.h"

#include <QUrl>

void registerRemoteViews()
{
    ViewRegistry &views = ViewRegistry::instance();
    for (const QString &name : {QStringLiteral("RemoteDesktopViewerScreen"), QStringLiteral("RemoteDesktopPermissionDialog"),
                               QStringLiteral("RemoteDesktopFilePermissionDialog"),
                               QStringLiteral("RemoteDesktopHostBanner"), QStringLiteral("RemoteDesktopWindowShell")}) {
        views.registerView(name, QUrl(QStringLiteral("qrc:/Talvo/Remote/") + name + QStringLiteral(".qml")));
    }
}
