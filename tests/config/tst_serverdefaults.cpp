#include "config/ServerDefaults.h"
#include "models/AccountSession.h"
#include "services/CallDebugPreferencesStore.h"
#include "support/ScopedEnv.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"

#include <QTest>

using namespace ServerDefaults;

namespace {

std::optional<QByteArray> envValue(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QByteArray>(text.toUtf8());
}

} // namespace

class TestServerDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        resetCachedEnvironmentForTesting();
        CallDebugPreferencesStore::instance().resetForTesting();
    }

    void cleanup() { resetCachedEnvironmentForTesting(); }

    void serverPort_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<int>("expected");
        QTest::newRow("unset") << QString() << 4443;
        QTest::newRow("empty") << "" << 4443;
        QTest::newRow("not a number") << "https" << 4443;
        QTest::newRow("zero") << "0" << 4443;
        QTest::newRow("too large") << "70000" << 4443;
        QTest::newRow("negative") << "-1" << 4443;
        QTest::newRow("fraction") << "8443.5" << 4443;
        QTest::newRow("blanks around") << "  8443  " << 8443;
        QTest::newRow("plus sign") << "+443" << 443;
        QTest::newRow("hexadecimal") << "0x20FB" << 8443;
        QTest::newRow("leading zero is decimal") << "010" << 10;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("overflowing") << "99999999999999999999" << 4443;
    }

    void serverPort()
    {
        QFETCH(QString, environment);
        QFETCH(int, expected);
        ScopedEnv port("TALVO_PORT", envValue(environment));
        QCOMPARE(configuredServerPort(), expected);
    }

    void hostAndReleaseFeed_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("expectedHost");
        QTest::addColumn<QString>("expectedFeed");
        const QString unset;
        const QString builtInHost = builtInServerHost;
        const QString builtInFeed = builtInUpdateBaseUrl;
        QTest::newRow("defaults") << unset << unset << builtInHost << builtInFeed;
        QTest::newRow("blank host") << "   " << "  " << builtInHost << builtInFeed;
        QTest::newRow("both set") << " chat.example.org " << " https://feed.example.org/x " << "chat.example.org"
                                  << "https://feed.example.org/x";
        QTest::newRow("loopback host keeps the built-in feed") << "127.0.0.1" << unset << "127.0.0.1" << builtInFeed;
    }

    void hostAndReleaseFeed()
    {
        QFETCH(QString, host);
        QFETCH(QString, feed);
        QFETCH(QString, expectedHost);
        QFETCH(QString, expectedFeed);
        ScopedEnv hostEnv("TALVO_HOST", envValue(host));
        ScopedEnv feedEnv("TALVO_UPDATE_BASE_URL", envValue(feed));
        QCOMPARE(configuredServerHost(), expectedHost);
        QCOMPARE(configuredUpdateBaseUrl(), expectedFeed);
    }

    void flagRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes mixed case with blanks") << "  YeS " << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("true") << "TRUE" << true;
        QTest::newRow("on") << "On" << true;
        QTest::newRow("two") << "2" << false;
        QTest::newRow("enabled") << "enabled" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("empty") << "" << false;
    }

    void flagRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(_parseOptionalBool(text), expected);
    }

    void callSwitchesCombinePreferenceAndEnvironment_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("expected");
        for (const char *variable : {"TALVO_CALL_DIAGNOSTICS", "TALVO_FORCE_TURNS", "TALVO_FORCE_RELAY"}) {
            QTest::addRow("%s preference on, variable 0", variable) << variable << true << "0" << true;
            QTest::addRow("%s preference off, variable on", variable) << variable << false << "on" << true;
            QTest::addRow("%s preference off, variable unset", variable) << variable << false << QString() << false;
            QTest::addRow("%s preference off, variable enabled", variable) << variable << false << "enabled" << false;
        }
    }

    void callSwitchesCombinePreferenceAndEnvironment()
    {
        QFETCH(QString, variable);
        QFETCH(bool, preference);
        QFETCH(QString, environment);
        QFETCH(bool, expected);
        TemporaryProfile profile;
        ScopedEnv diagnostics("TALVO_CALL_DIAGNOSTICS", std::nullopt);
        ScopedEnv turns("TALVO_FORCE_TURNS", std::nullopt);
        ScopedEnv relay("TALVO_FORCE_RELAY", std::nullopt);
        const QByteArray name = variable.toLatin1();
        ScopedEnv subject(name.constData(), envValue(environment));

        CallDebugPreferences::Changes changes;
        if (variable == "TALVO_CALL_DIAGNOSTICS") {
            changes.callDiagnostics = preference;
        } else if (variable == "TALVO_FORCE_TURNS") {
            changes.forceTurns = preference;
        } else {
            changes.forceRelay = preference;
        }
        TestAsync::run(CallDebugPreferencesStore::instance().update(changes));

        const QList<bool> switches{configuredCallDiagnostics(), configuredForceTurns(), configuredForceRelay()};
        const QStringList variables{"TALVO_CALL_DIAGNOSTICS", "TALVO_FORCE_TURNS", "TALVO_FORCE_RELAY"};
        for (int i = 0; i < variables.size(); ++i) {
            QCOMPARE(switches[i], variables[i] == variable && expected);
        }
    }

    void preferenceIsReadAtEveryCall()
    {
        TemporaryProfile profile;
        ScopedEnv relay("TALVO_FORCE_RELAY", std::nullopt);
        QVERIFY(!configuredForceRelay());
        TestAsync::run(CallDebugPreferencesStore::instance().update({.forceRelay = true}));
        QVERIFY(configuredForceRelay());
    }

    void environmentIsReadOnce()
    {
        ScopedEnv port("TALVO_PORT", QByteArray("5000"));
        ScopedEnv host("TALVO_HOST", QByteArray("one.example.org"));
        ScopedEnv turns("TALVO_FORCE_TURNS", QByteArray("1"));
        QCOMPARE(configuredServerPort(), 5000);
        QCOMPARE(configuredServerHost(), QString("one.example.org"));
        QVERIFY(configuredForceTurns());
        qputenv("TALVO_PORT", "6000");
        qputenv("TALVO_HOST", "two.example.org");
        qputenv("TALVO_FORCE_TURNS", "0");
        QCOMPARE(configuredServerPort(), 5000);
        QCOMPARE(configuredServerHost(), QString("one.example.org"));
        QVERIFY(configuredForceTurns());
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("expected");
        QTest::newRow("localhost mixed case with blanks") << "  LocalHost " << true;
        QTest::newRow("ipv4 loopback") << "127.0.0.1" << true;
        QTest::newRow("ipv6 loopback") << "::1" << true;
        QTest::newRow("other 127 address") << "127.0.0.2" << false;
        QTest::newRow("bracketed ipv6") << "[::1]" << false;
        QTest::newRow("host name") << "chat.example.org" << false;
    }

    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, expected);
        QCOMPARE(isLoopbackHost(host), expected);
    }

    void resetOfASavedLogin_data()
    {
        QTest::addColumn<QString>("savedHost");
        QTest::addColumn<QString>("configuredHost");
        QTest::addColumn<bool>("reset");
        QTest::newRow("both loopback") << "localhost" << "127.0.0.1" << false;
        QTest::newRow("loopback login, real server") << "localhost" << "chat.example.org" << true;
        QTest::newRow("real login, real server") << "chat.example.org" << "other.example.org" << false;
        QTest::newRow("real login, loopback server") << "chat.example.org" << "::1" << false;
    }

    void resetOfASavedLogin()
    {
        QFETCH(QString, savedHost);
        QFETCH(QString, configuredHost);
        QFETCH(bool, reset);
        ScopedEnv host("TALVO_HOST", configuredHost.toUtf8());
        AccountSession saved;
        saved.serverHost = savedHost;
        saved.serverPort = 4443;
        QCOMPARE(shouldResetStoredSessionForConfiguredServer(saved), reset);
        QCOMPARE(shouldResetStoredSessionForConfiguredServer(savedHost), reset);
    }

    void runtimeEnvironmentIsTrimmed()
    {
        ScopedEnv value("TALVO_HOST", QByteArray("  spaced  "));
        QCOMPARE(_readRuntimeEnv("TALVO_HOST"), QString("spaced"));
        ScopedEnv unset("TALVO_UPDATE_BASE_URL", std::nullopt);
        QCOMPARE(_readRuntimeEnv("TALVO_UPDATE_BASE_URL"), QString());
    }
};

QTEST_GUILESS_MAIN(TestServerDefaults)
#include "tst_serverdefaults.moc"
