// talvo_instance_host: the program as shipped (its application root) in a process of its own,
// driven by a test over a local socket. It runs offscreen, or on X when DISPLAY names a display;
// any QML warning ends it with exit code 3; files the program hands to the system's opener are
// only recorded. Usage: talvo_instance_host --socket <name> [--video-colour <#rrggbb>] (calls then
// capture that colour and a tone instead of the machine's devices) [--hide-qml-module <uri>] (the
// program cannot find that QML module, as on a machine without it; warnings that name it are
// expected then).
//
// Each command is one line of JSON with an "id"; each answer one line with the same "id" (see
// HostCommands for the commands).

#include "HostCommands.h"
#include "HostMedia.h"
#include "HostMediaDevices.h"

#include "platform/LocalFileOpener.h"
#include "support/HiddenQmlModule.h"
#include "ui/ApplicationRoot.h"

#include <QColor>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {

constexpr int qmlWarningExitCode = 3;

QtMessageHandler previousHandler = nullptr;
bool qmlWarned = false;
// The module hidden from the program: what fails for want of it is the test's point, not a fault.
QString hiddenModule;

void watchForQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression qmlFile(QStringLiteral("(qrc|file):/.*\\.qml"));
    previousHandler(type, context, message);
    const bool fromQml = QString::fromUtf8(context.file ? context.file : "").endsWith(QLatin1String(".qml")) ||
                         qmlFile.match(message).hasMatch();
    const bool expected = !hiddenModule.isEmpty() && message.contains(hiddenModule);
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml && !expected && !qmlWarned) {
        qmlWarned = true;
        std::fprintf(stderr, "talvo_instance_host: a QML warning ends the run\n");
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, [] { QCoreApplication::exit(qmlWarningExitCode); }, Qt::QueuedConnection);
        }
    }
}

// One test's connection: lines of JSON in, one answer line per command out.
void serve(QLocalSocket *socket, HostCommands &commands)
{
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &commands] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            if (line.isEmpty()) {
                continue;
            }
            QJsonParseError error{};
            const QJsonObject command = QJsonDocument::fromJson(line, &error).object();
            const QJsonValue id = command.value(QStringLiteral("id"));
            QPointer<QLocalSocket> to(socket);
            auto answer = [to, id](QJsonObject reply) {
                if (!to) {
                    return;
                }
                reply.insert(QStringLiteral("id"), id);
                to->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
                to->flush();
            };
            if (error.error != QJsonParseError::NoError) {
                answer({{QStringLiteral("ok"), false}, {QStringLiteral("error"), error.errorString()}});
            } else if (command.value(QStringLiteral("cmd")).toString() == QLatin1String("quit")) {
                answer({{QStringLiteral("ok"), true}});
                QCoreApplication::exit(qmlWarned ? qmlWarningExitCode : 0);
            } else {
                commands.handle(command, answer);
            }
        }
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    previousHandler = qInstallMessageHandler(watchForQmlWarnings);
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("Local socket to answer on."),
                                          QStringLiteral("name"));
    parser.addOption(socketOption);
    const QCommandLineOption colourOption(QStringLiteral("video-colour"), QStringLiteral("Fake devices, the camera of this colour."),
                                          QStringLiteral("colour"));
    parser.addOption(colourOption);
    const QCommandLineOption systemDevicesOption(QStringLiteral("system-media-devices"),
                                                 QStringLiteral("The machine's own media devices, as for the program."));
    parser.addOption(systemDevicesOption);
    const QCommandLineOption hideOption(QStringLiteral("hide-qml-module"), QStringLiteral("A QML module the program cannot find."),
                                        QStringLiteral("uri"));
    parser.addOption(hideOption);
    parser.process(app);
    if (!parser.isSet(socketOption)) {
        std::fprintf(stderr, "talvo_instance_host: --socket is required\n");
        return 2;
    }

    if (parser.isSet(colourOption)) {
        const QColor colour = QColor::fromString(parser.value(colourOption));
        if (!colour.isValid()) {
            std::fprintf(stderr, "talvo_instance_host: --video-colour is no colour\n");
            return 2;
        }
        HostMedia::installFakeDevices(colour.rgba());
    } else if (!parser.isSet(systemDevicesOption)) {
        HostMediaDevices::install();
    }
    const auto root = ApplicationRoot::build();
    std::unique_ptr<HiddenQmlModule> hidden;
    if (parser.isSet(hideOption)) {
        hiddenModule = parser.value(hideOption);
        hidden = std::make_unique<HiddenQmlModule>(root->engine(), hiddenModule);
    }
    HostCommands commands(root->window());
    LocalFileOpener::setLauncherForTesting([&commands](const QString &program, const QStringList &arguments) {
        commands.recordOpened(program, arguments);
        return true;
    });

    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(parser.value(socketOption));
    if (!server.listen(parser.value(socketOption))) {
        std::fprintf(stderr, "talvo_instance_host: cannot listen: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, &commands] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            serve(socket, commands);
        }
    });
    const int code = app.exec();
    LocalFileOpener::setLauncherForTesting(nullptr);
    return qmlWarned ? qmlWarningExitCode : code;
}
