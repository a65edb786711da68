/*
 * Maps screen names to the QML pages that the view registry opens for them. A page's name is also
 * its file name, so each list needs only the names and the folder they share.
 */
#include "ui/settings/SettingsViews.h"

#include "ui/shell/ViewRegistry.h"

#include <QUrl>

void registerSettingsViews()
{
    ViewRegistry &views = ViewRegistry::instance();
    // "SettingsScreen", for example, is registered with qrc:/Talvo/Settings/SettingsScreen.qml, so
    // renaming a QML file means changing its name here too.
    for (const char *name : {"SettingsScreen", "NotificationSettingsScreen", "DebugSettingsScreen", "ProfileEditorScreen",
                             "DataAndStorageSettingsScreen", "PrivacySettingsScreen"}) {
        views.registerView(QString::fromLatin1(name),
                           QUrl(QStringLiteral("qrc:/Talvo/Settings/") + QString::fromLatin1(name) + QStringLiteral(".qml")));
    }
    views.registerView(QStringLiteral("AboutScreen"), QUrl(QStringLiteral("qrc:/Talvo/About/AboutScreen.qml")));
    for (const char *name : {"AvatarCropScreen", "CameraCaptureScreen"}) {
        views.registerView(QString::fromLatin1(name),
                           QUrl(QStringLiteral("qrc:/Talvo/Widgets/") + QString::fromLatin1(name) + QStringLiteral(".qml")));
    }
}
