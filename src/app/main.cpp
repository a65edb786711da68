#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include "platform/AsyncTask.h"
#include "platform/Log.h"

Q_IMPORT_QML_PLUGIN(TalvoPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Talvo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Talvo"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TALVO_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    installUncaughtAsyncErrorHandler([](const QString &where, const QString &what) {
        qCCritical(logBootstrap).noquote() << logLine(QStringLiteral("uncaughtAsyncError"), {{QStringLiteral("where"), where}, {QStringLiteral("error"), what}});
    });

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Talvo/Main.qml")));
    return app.exec();
}
