/*
 * Runs the development server over real TLS connections, once as an object inside the test and
 * once as a separate process. The first test checks the error a client gets for a request type the
 * server does not serve. The second starts the executable with command-line options, reads its
 * port from its output, and checks that a client sees those options after connecting.
 */
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TalvoProtocolException.h"
#include "server/DevServer.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace devserver;

class TestDevServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersAnUnservedRequestWithAnError()
    {
        DevServer server;
        QVERIFY(server.listen());
        auto client = TestAsync::run(TalvoProtocolClient::connect(server.endpoint(), TestTls::clientConfiguration()));
        try {
            // The error answer surfaces as an exception from the awaited request, so returning
            // normally is the failure.
            TestAsync::run(client->request(250, {}));
            QFAIL("answered");
        } catch (const TalvoProtocolException &e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported request type 250."));
            QCOMPARE(e.code(), std::optional<int>(8));
        }
        TestAsync::run(client->close());
    }

    void runsStandaloneForTheProgram()
    {
        QTemporaryDir state;
        QProcess server;
        server.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/server/talvo-devserver"));
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The real one
        // has to be read from the server's output below.
        server.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-dir"), state.path(),
                             QStringLiteral("--registration"), QStringLiteral("closed"),
                             QStringLiteral("--media-base-url"), QStringLiteral("https://127.0.0.1:1/media")});
        server.start();
        QVERIFY2(server.waitForStarted(), qPrintable(server.errorString()));
        // A failing QVERIFY returns from the function at once; the guard still ends the process
        // then.
        auto stop = qScopeGuard([&] {
            server.kill();
            server.waitForFinished();
        });
        QTRY_VERIFY(server.canReadLine());
        const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(server.readLine()));
        QVERIFY(match.hasMatch());
        const int port = match.captured(1).toInt();

        // The program trusts the server only through OpenSSL's standard trust file.
        const QString ca = state.filePath(QStringLiteral("ca.pem"));
        QVERIFY(QFile::exists(ca));
        const QByteArray previous = qgetenv("SSL_CERT_FILE");
        qputenv("SSL_CERT_FILE", ca.toUtf8());
        auto restore = qScopeGuard([&] {
            // An unset variable and an empty one both read as empty here, and both end up unset.
            if (previous.isEmpty()) {
                qunsetenv("SSL_CERT_FILE");
            } else {
                qputenv("SSL_CERT_FILE", previous);
            }
        });
        auto client = TestAsync::run(TalvoProtocolClient::connect({QStringLiteral("127.0.0.1"), port}));
        // Closed mode and the media address were given as arguments, so they can only match if the
        // options reached the client through the connection.
        QCOMPARE(client->registrationMode(), ServerRegistrationMode::closed);
        QCOMPARE(client->mediaBaseUrl(), std::optional<QString>(QStringLiteral("https://127.0.0.1:1/media")));
        TestAsync::run(client->close());
    }
};

TALVO_TEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"
