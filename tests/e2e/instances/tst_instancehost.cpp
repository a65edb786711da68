/*
 * Starts one program process against a DevServer listening in the test's own process and drives it
 * by commands on named items. The one test creates an account, waits for the home view, checks the
 * account in the server's store, then provokes errors and changes the window's activation before
 * it quits.
 */
#include "InstanceHost.h"

#include "server/DevServer.h"
#include "support/TestRegistry.h"

#include <QTest>

using devserver::DevServer;

// One program instance in its own process, against the development server: it onboards, answers
// commands, and ends cleanly.
class TestInstanceHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onboardsAndAnswers()
    {
        // Declared before the host, so it is destroyed after it and still listens while the
        // program ends.
        DevServer server;
        QVERIFY2(server.listen(), qPrintable(server.errorString()));
        InstanceHost host(QStringLiteral("A"));
        QVERIFY2(host.start(server.endpoint().host, server.port()), qPrintable(host.error()));

        const HostTarget onboarding{QStringLiteral("onboardingScreen")};
        const HostTarget shell{QStringLiteral("appShell")};
        HostAnswer answer = host.waitFor(onboarding, QStringLiteral("view"), QStringLiteral("Open"));
        QVERIFY2(answer.ok, qPrintable(answer.error));
        answer = host.invoke(onboarding, QStringLiteral("createAccount"));
        QVERIFY2(answer.ok, qPrintable(answer.error));
        answer = host.waitFor(shell, QStringLiteral("view"), QStringLiteral("Home"));
        QVERIFY2(answer.ok, qPrintable(answer.error));
        answer = host.get({QStringLiteral("appShell"), QStringLiteral("viewModel.chat")}, QStringLiteral("uin"));
        QVERIFY2(answer.ok, qPrintable(answer.error));
        // The store must hold exactly this one UIN, so the program shows the account the server
        // made, and made once. The UIN is answered as a string, hence the conversion.
        QCOMPARE(server.store().accounts().uins(), QList<qint64>{answer.value.toString().toLongLong()});

        // Wrong commands answer with why, and the host goes on.
        answer = host.invoke(shell, QStringLiteral("noSuchMethod"));
        QVERIFY(!answer.ok);
        QVERIFY2(answer.error.contains(QStringLiteral("noSuchMethod")), qPrintable(answer.error));
        answer = host.get({QStringLiteral("noSuchPage")}, QStringLiteral("view"));
        QVERIFY(!answer.ok);
        QVERIFY2(answer.error.contains(QStringLiteral("noSuchPage")), qPrintable(answer.error));
        // This wait has to run out, so it gets only 200 ms. Its error must name "Home", the value
        // the view really had.
        answer = host.waitFor(shell, QStringLiteral("view"), QStringLiteral("Onboarding"), 200);
        QVERIFY(!answer.ok);
        QVERIFY2(answer.error.contains(QStringLiteral("Home")), qPrintable(answer.error));

        // The window's activation follows the commands.
        answer = host.deactivate();
        QVERIFY2(answer.ok, qPrintable(answer.error));
        answer = host.activate();
        QVERIFY2(answer.ok, qPrintable(answer.error));

        // Comes after the refused commands, so none of them may have left a non-zero exit code.
        QCOMPARE(host.quit(), 0);
    }
};

TALVO_TEST_MAIN(TestInstanceHost)
#include "tst_instancehost.moc"
