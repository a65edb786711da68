/*
 * Checks how a runner gets its account before the scenario starts. It registers a new account, or,
 * in a remote desktop run with a seed manifest, recovers a persona's account with the UIN and
 * recovery secret found there; viewer maps to alpha and host to beta. The outcome is read from the
 * returned session and from the state, report and trace of the run. SeedManifest is also called
 * directly with broken files, and the last tests show that provisioning only throws, while
 * reportBootstrapFailure turns the failure into a finished run.
 */
#include "AutomationTestRun.h"
#include "automation/SeedManifest.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "support/ChatTestNetwork.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A run of the scenario whose runner provisions through the test network.
struct ProvisioningRun : AutomationTestRun
{
    // The network member is already constructed when this body runs, though not yet while the base
    // is being constructed. The endpoint seam captures this object, so a run must stay where it
    // was created.
    ProvisioningRun(DesktopAutomationScenario scenario, const QString &role) : AutomationTestRun(scenario, role)
    {
        seams.auth = &network.auth();
        seams.endpoint = [this] { return network.server().endpoint(); };
    }

    // As a member of the derived struct it is destroyed before the base, so the base's teardown
    // must not use the seams that point into it.
    ChatTestNetwork network;
};

// The file is closed, and so flushed, when the function returns, so the path can be read at once.
// An earlier seed.json in the folder is replaced. The folder must outlive the use of the path,
// because QTemporaryDir removes it on destruction.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("seed.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

} // namespace

// The runner creates or restores its own account against the development server.
class TestAutomationProvisioning : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsAnAccount_data()
    {
        QTest::addColumn<DesktopAutomationScenario>("scenario");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("withManifest");
        QTest::newRow("viewer") << DesktopAutomationScenario::remoteDesktopSmoke << "viewer" << false;
        QTest::newRow("host") << DesktopAutomationScenario::remoteDesktopSmoke << "host" << false;
        QTest::newRow("manifest ignored by calls") << DesktopAutomationScenario::liveTurnCall << "caller" << true;
    }

    void createsAnAccount()
    {
        QFETCH(DesktopAutomationScenario, scenario);
        QFETCH(QString, role);
        QFETCH(bool, withManifest);
        ProvisioningRun run(scenario, role);
        if (withManifest) {
            // This text would fail to parse, so the run can only succeed if a call scenario leaves
            // the manifest unread.
            run.config.seedManifestPath = writeFile(run.root, "not json");
        }
        const AccountSession session = TestAsync::run(run.runner().provisionSession());
        QCOMPARE(session.deviceLabel, QStringLiteral("Desktop ") + role);
        QVERIFY(session.recoverySecret);
        // Other processes learn the account from the state file, so the ids there have to equal
        // those of the returned session.
        const QJsonObject state = run.ownState();
        QCOMPARE(state.value(QLatin1String("phase")).toString(), QStringLiteral("provisioned"));
        QCOMPARE(state.value(QLatin1String("uin")).toString(), session.uin);
        QCOMPARE(state.value(QLatin1String("deviceId")).toString(), session.deviceId);
        QCOMPARE(state.value(QLatin1String("sessionId")).toString(), session.sessionId);
        // Recovery leaves this entry in the trace; its absence shows that the account was newly
        // created.
        QVERIFY(!run.trace().contains(QStringLiteral("seed_recovery")));
    }

    // The two rows cover both role mappings and both JSON forms of a UIN, text and number.
    void recoversTheSeedPersona_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("uinAsText");
        QTest::newRow("viewer is alpha, uin as text") << "viewer" << true;
        QTest::newRow("host is beta, uin as number") << "host" << false;
    }

    void recoversTheSeedPersona()
    {
        QFETCH(QString, role);
        QFETCH(bool, uinAsText);
        ProvisioningRun run(DesktopAutomationScenario::remoteDesktopSmoke, role);
        // Both personas are real accounts on the server, so a wrong mapping would recover the
        // other one and be caught by the UIN check instead of failing to log in.
        const AuthenticatedClientSession alpha = run.network.createAccount(QStringLiteral("alpha"));
        const AuthenticatedClientSession beta = run.network.createAccount(QStringLiteral("beta"));
        const auto persona = [uinAsText](const AccountSession &session) {
            const QJsonValue uin = uinAsText ? QJsonValue(session.uin) : QJsonValue(session.uin.toLongLong());
            return QJsonObject{{QStringLiteral("uin"), uin},
                               {QStringLiteral("recoverySecret"), *session.recoverySecret}};
        };
        // The additional top-level key has to be ignored by the loader.
        const QJsonObject manifest{{QStringLiteral("personas"),
                                    QJsonObject{{QStringLiteral("alpha"), persona(alpha.session)},
                                                {QStringLiteral("beta"), persona(beta.session)}}},
                                   {QStringLiteral("other"), 1}};
        run.config.seedManifestPath = writeFile(run.root, QJsonDocument(manifest).toJson());
        const AccountSession expected = role == QLatin1String("viewer") ? alpha.session : beta.session;
        const QString alias = role == QLatin1String("viewer") ? QStringLiteral("alpha") : QStringLiteral("beta");

        const AccountSession session = TestAsync::run(run.runner().provisionSession());
        QCOMPARE(session.uin, expected.uin);
        QCOMPARE(session.deviceLabel, QStringLiteral("Desktop ") + role);
        QVERIFY(session.deviceId != expected.deviceId); // a new device of the account
        QCOMPARE(run.phase(), QStringLiteral("provisioned"));
        // The search text starts at the bracket that closes the time stamp, so the check covers
        // the whole entry without depending on the time.
        QVERIFY(run.trace().contains(QStringLiteral("] seed_recovery role=") + role + QStringLiteral(" alias=") + alias
                                     + QStringLiteral(" uin=") + expected.uin + u'\n'));
    }

    // %1 is replaced by the path of the manifest, which is known only when the test runs. An empty
    // error means that a failure is required but its wording isn't compared.
    void manifestErrors_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // The empty object has no personas either, yet the message is about the role, so the role
        // mapping is checked before the manifest's content.
        QTest::newRow("no mapping") << "caller" << QByteArray("{}")
                                    << "Bad state: No seed persona mapping for role caller.";
        QTest::newRow("not an object") << "viewer" << QByteArray("[1]")
                                       << "Bad state: Seed manifest is not a JSON object: %1";
        QTest::newRow("no personas") << "viewer" << QByteArray(R"({"personas": []})")
                                     << "Bad state: Seed manifest has no personas map: %1";
        // Host needs beta. Alpha is present but empty, and must not be used or complained about.
        QTest::newRow("missing persona") << "host" << QByteArray(R"({"personas": {"alpha": {}}})")
                                         << "Bad state: Seed manifest missing persona \"beta\": %1";
        // A null UIN counts as missing, just like the empty secret in the next row.
        QTest::newRow("missing uin") << "viewer"
                                     << QByteArray(R"({"personas": {"alpha": {"uin": null, "recoverySecret": "s"}}})")
                                     << "Bad state: Seed persona \"alpha\" is missing uin or recoverySecret: %1";
        QTest::newRow("empty secret") << "viewer"
                                      << QByteArray(R"({"personas": {"alpha": {"uin": 5, "recoverySecret": ""}}})")
                                      << "Bad state: Seed persona \"alpha\" is missing uin or recoverySecret: %1";
        // This message comes without the "Bad state" prefix and without the path, so inserting the
        // path leaves the text unchanged.
        QTest::newRow("uin not a number")
            << "viewer" << QByteArray(R"({"personas": {"alpha": {"uin": "five", "recoverySecret": "s"}}})")
            << "Seed persona \"alpha\" has a UIN that is not a number: five";
        QTest::newRow("syntax error") << "viewer" << QByteArray("{") << "";
    }

    void manifestErrors()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = writeFile(dir, content);
        // Catching the common base type covers both kinds of error the rows expect. An exception
        // of another type leaves the function and fails the test.
        try {
            SeedManifest::loadPersona(path, role);
            QFAIL("the manifest was accepted");
        } catch (const TalvoError &failure) {
            if (!error.isEmpty()) {
                QCOMPARE(failure.describe(), error.arg(path));
            }
        }
    }

    void aBootstrapFailureEndsTheRun()
    {
        ProvisioningRun run(DesktopAutomationScenario::remoteDesktopSmoke, QStringLiteral("viewer"));
        // An empty array is valid JSON but not an object, so provisioning fails with a message
        // known in advance.
        run.config.seedManifestPath = writeFile(run.root, "[]");
        // The exception is kept beyond the catch block because provisionSession doesn't report it;
        // the caller has to pass it on to reportBootstrapFailure.
        std::exception_ptr failure;
        try {
            TestAsync::run(run.runner().provisionSession());
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        run.runner().reportBootstrapFailure(failure);
        // The same text has to appear in the trace, the state and the report, so it is built once.
        const QString error =
            QStringLiteral("Bad state: Seed manifest is not a JSON object: ") + *run.config.seedManifestPath;
        QVERIFY(run.trace().contains(QStringLiteral("] bootstrap_failure error=") + error + u'\n'));
        QCOMPARE(run.phase(), QStringLiteral("failed"));
        QCOMPARE(run.ownState().value(QLatin1String("error")).toString(), error);
        QCOMPARE(run.ownReport().value(QLatin1String("success")), QJsonValue(false));
        QCOMPARE(run.ownReport().value(QLatin1String("error")).toString(), error);
        // The exit code is available as soon as the failure is reported, while the exit seam is
        // called after a further 200 ms.
        QCOMPARE(run.runner().exitCode(), std::optional<int>(1));
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{1});
    }

    void aServerRefusalFailsProvisioning()
    {
        ProvisioningRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("callee"));
        // Registration is closed before provisioning begins, so the attempt to create an account
        // is refused.
        run.network.server().setRegistrationMode(ServerRegistrationMode::closed);
        QVERIFY_THROWS_EXCEPTION(std::exception, TestAsync::run(run.runner().provisionSession()));
        // The phase stays at provisioning because the exception alone writes no failed state; that
        // takes the separate call to reportBootstrapFailure.
        QCOMPARE(run.phase(), QStringLiteral("provisioning"));
    }
};

TALVO_TEST_MAIN(TestAutomationProvisioning)
#include "tst_automationprovisioning.moc"
