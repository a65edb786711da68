/*
 * Starts the development server on loopback from its command-line options. Settings are applied
 * before listening, and the certificate and release feed are published after it. One line with the
 * ports in use then goes to standard output before the event loop takes over. A bad registration
 * mode ends with exit code 2, a failed listen or certificate copy with 1.
 */
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "server/DevServer.h"
#include "server/ReleaseFeed.h"
#include "support/TestTls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using devserver::DevServer;
using devserver::ReleaseFeed;

namespace {

// The port from --port (0: any free port), else TALVO_PORT, else 4443; a value that is not a port
// number counts as unset.
quint16 chosenPort(const QString &option)
{
    // Zero is handled apart because the range check below rejects it. It counts in the option
    // alone: TALVO_PORT=0 falls through to 4443.
    if (option.trimmed() == QStringLiteral("0")) {
        return 0;
    }
    // The option comes first, so the environment is used when the option is missing or unusable:
    // "--port 70000" with TALVO_PORT=5000 gives 5000.
    for (const QString &candidate : {option, qEnvironmentVariable("TALVO_PORT")}) {
        bool ok = false;
        // Base 0 lets the prefix choose the base: "0x115B" reads as 4443, but a leading zero means
        // octal, so "0100" is port 64.
        const int port = candidate.trimmed().toInt(&ok, 0);
        if (ok && port >= 1 && port <= 65535) {
            return quint16(port);
        }
    }
    return 4443;
}

// Hands the development CA to whoever starts the program against this server (the run command
// points OpenSSL's SSL_CERT_FILE at it).
void publishCertificateAuthority(const QString &stateDir)
{
    QFile ca(TestTls::caDirectory() + QStringLiteral("/ca.pem"));
    if (!ca.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot read the development CA"), ca.fileName());
    }
    // An existing folder counts as success, so a restart can use the same one.
    if (!QDir().mkpath(stateDir)) {
        throw FileSystemException(QStringLiteral("Cannot create the state folder"), stateDir);
    }
    PrivateFile::write(QDir(stateDir).filePath(QStringLiteral("ca.pem")), ca.readAll());
}

} // namespace

int main(int argc, char *argv[])
{
    // Created before the server, as Qt's networking and event loop rely on the application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvo-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Talvo development server on loopback."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default: TALVO_PORT or 4443)."), QStringLiteral("port"));
    const QCommandLineOption stateOption(QStringLiteral("state-dir"), QStringLiteral("Folder for the server's files; the development CA is written there as ca.pem."), QStringLiteral("dir"));
    const QCommandLineOption registrationOption(QStringLiteral("registration"), QStringLiteral("Account creation: open (default) or closed."), QStringLiteral("mode"), QStringLiteral("open"));
    const QCommandLineOption mediaOption(QStringLiteral("media-base-url"), QStringLiteral("Media endpoint address announced in the greeting."), QStringLiteral("url"));
    const QCommandLineOption iceServerOption(QStringLiteral("ice-server"),
                                             QStringLiteral("ICE server handed out with every call (stun:, turn: or turns: address; repeatable)."),
                                             QStringLiteral("url"));
    const QCommandLineOption iceUsernameOption(QStringLiteral("ice-username"), QStringLiteral("User name for the TURN and TURNS servers."),
                                               QStringLiteral("name"));
    const QCommandLineOption iceCredentialOption(QStringLiteral("ice-credential"), QStringLiteral("Credential for the TURN and TURNS servers."),
                                                 QStringLiteral("secret"));
    parser.addOptions({portOption, stateOption, registrationOption, mediaOption, iceServerOption, iceUsernameOption, iceCredentialOption});
    // Prints the help or reports an unknown option and then exits by itself, so nothing below runs
    // in those cases.
    parser.process(app);

    DevServer server;
    const QString registration = parser.value(registrationOption).trimmed().toLower();
    // The option's default is "open", so leaving it out passes; an empty or misspelt mode is
    // refused before any port is opened.
    if (registration != QStringLiteral("open") && registration != QStringLiteral("closed")) {
        std::fprintf(stderr, "--registration must be open or closed\n");
        return 2;
    }
    server.setRegistrationMode(registration == QStringLiteral("closed") ? ServerRegistrationMode::closed : ServerRegistrationMode::open);
    // Left unset without the option, so that the greeting omits the address and clients work it
    // out themselves.
    if (parser.isSet(mediaOption)) {
        server.setMediaBaseUrl(parser.value(mediaOption).trimmed());
    }
    QList<CallIceServer> iceServers;
    for (const QString &url : parser.values(iceServerOption)) {
        CallIceServer entry{url.trimmed(), std::nullopt, std::nullopt};
        // The prefix covers both "turn:" and "turns:" in any letter case, while the entry keeps
        // the address as typed. A "stun:" entry goes out without user name or credential.
        if (entry.url.toLower().startsWith(QStringLiteral("turn"))) {
            // An option that was not given yields an empty string, so a TURN entry then has an
            // empty user name or credential, not an absent one.
            entry.username = parser.value(iceUsernameOption);
            entry.credential = parser.value(iceCredentialOption);
        }
        iceServers.append(entry);
    }
    server.setIceServers(iceServers);

    const quint16 port = chosenPort(parser.value(portOption));
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u: %s\n", unsigned(port), qPrintable(server.errorString()));
        return 1;
    }
    // Done after listening, so a start that fails on a busy port leaves the state folder
    // untouched.
    if (parser.isSet(stateOption)) {
        try {
            publishCertificateAuthority(parser.value(stateOption));
        } catch (const FileSystemException &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
    }
    // A release feed of this very build, so that the program's update check finds it up to date.
    const QString installerName = QStringLiteral("talvo-setup.exe");
    const QByteArray installer = QByteArrayLiteral("development installer placeholder\n");
    // The same name and bytes go into the feed and its publication, so that both describe one
    // installer.
    const QString updates = ReleaseFeed::publish(server.media(), ReleaseFeed::feed(QStringLiteral("0.2.0"), 104, installerName, installer),
                                                 installerName, installer);
    // Ports are read back from the server because the requested one may have been 0, where the
    // system picks the number.
    std::printf("talvo-devserver listening on 127.0.0.1:%u, media on https://127.0.0.1:%u, group voice media on %s, release feed %s\n",
                unsigned(server.port()), unsigned(server.media().port()), qPrintable(server.mediaRooms().url()),
                qPrintable(updates));
    // Output to a pipe is usually held in a buffer, and exec blocks from here on; without the
    // flush, a program waiting for this line might not see it while the server runs.
    std::fflush(stdout);
    return app.exec();
}
