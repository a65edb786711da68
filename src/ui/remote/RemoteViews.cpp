#include "ui/remote/RemoteViews.h"

#include "ui/shell/ViewRegistry.h"

#include <QUrl>

void registerRemoteViews()
{
    ViewRegistry &views = ViewRegistry::instance();
    views.registerView(QStringLiteral("RemoteDesktopViewerScreen"),
                       QUrl(QStringLiteral("qrc:/Talvo/Remote/RemoteDesktopViewerScreen.qml")));
}
