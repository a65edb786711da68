/*
 * Carries a viewer window's arguments between processes as compact JSON in one environment
 * variable, written for the child and read back in it.
 */
#include "ui/remote/ViewerWindowChannel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ViewerWindowChannel {

QString takeArgumentText()
{
    // The static's initializer runs once, so the text outlives the variable, which is unset right
    // after reading.
    static const QString text = [] {
        const QString value = qEnvironmentVariable(variable);
        qunsetenv(variable);
        return value;
    }();
    return text;
}

QString encode(const RemoteDesktopViewerWindowArguments &arguments)
{
    QJsonObject json = arguments.toJson();
    json.insert(QStringLiteral("type"), QStringLiteral("remote_desktop_viewer"));
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QProcessEnvironment environmentFor(const RemoteDesktopViewerWindowArguments &arguments, QProcessEnvironment base)
{
    base.insert(QString::fromLatin1(variable), encode(arguments));
    return base;
}

} // namespace ViewerWindowChannel
