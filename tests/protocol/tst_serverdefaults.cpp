/*
 * Sets the environment variables for port, host and update feed, then checks what the
 * ServerDefaults functions return for good, blank and unusable values. The functions keep the
 * first value they read, so a variable has to be set before the first call, and the cache is
 * dropped around every test. Data rows hold text in which a null string means an unset variable.
 * The later tests cover loopback host names and the choice to discard a saved login when the
 * configured server changes.
 */
#include "protocol/AccountSession.h"
#include "protocol/ServerDefaults.h"
#include "support/ScopedEnv.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace ServerDefaults;

namespace {

// Keeps "unset" and "set to nothing" apart: a null QString becomes nullopt, while "" becomes an
// empty byte array. Testing isEmpty() here instead would merge the two cases.
std::optional<QByteArray> envValue(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QByteArray>(text.toUtf8());
}

} // namespace

class TestServerDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row as well as each plain test. Without it, the port
    // cached by the first row would be returned for the rows after it.
    void init() { resetCachedEnvironmentForTesting(); }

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
        // A 0x prefix is accepted: 0x20FB is 32 * 256 + 251 = 8443. The next row shows that a bare
        // leading zero does not select octal, which would have given 8.
        QTest::newRow("hexadecimal") << "0x20FB" << 8443;
        QTest::newRow("leading zero is decimal") << "010" << 10;
        QTest::newRow("highest") << "65535" << 65535;
        // Twenty digits do not fit in 64 bits. The result is the default and not a wrapped or
        // clamped number.
        QTest::newRow("overflowing") << "99999999999999999999" << 4443;
    }

    void serverPort()
    {
        QFETCH(QString, environment);
        QFETCH(int, expected);
        // The variable must be in place before the call below, because that call fills the cache.
        ScopedEnv port("TALVO_PORT", envValue(environment));
        QCOMPARE(configuredServerPort(), expected);
    }

    void hostAndReleaseFeed_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("expectedHost");
        QTest::addColumn<QString>("expectedFeed");
        // Default-constructed and therefore null, which envValue() turns into an unset variable.
        const QString unset;
        const QString builtInHost = builtInServerHost;
        const QString builtInFeed = builtInUpdateBaseUrl;
        QTest::newRow("defaults") << unset << unset << builtInHost << builtInFeed;
        QTest::newRow("blank host") << "   "
                                    << "  " << builtInHost << builtInFeed;
        QTest::newRow("both set") << " chat.example.org "
                                  << " https://feed.example.org/x "
                                  << "chat.example.org"
                                  << "https://feed.example.org/x";
        // The two settings are independent: pointing the client at a local server leaves the
        // update address alone.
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

    void environmentIsReadOnce()
    {
        ScopedEnv port("TALVO_PORT", QByteArray("5000"));
        ScopedEnv host("TALVO_HOST", QByteArray("one.example.org"));
        QCOMPARE(configuredServerPort(), 5000);
        QCOMPARE(configuredServerHost(), QString("one.example.org"));
        // These writes come after the first read, so the old values 5000 and one.example.org must
        // still be returned.
        qputenv("TALVO_PORT", "6000");
        qputenv("TALVO_HOST", "two.example.org");
        QCOMPARE(configuredServerPort(), 5000);
        QCOMPARE(configuredServerHost(), QString("one.example.org"));
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("expected");
        QTest::newRow("localhost mixed case with blanks") << "  LocalHost " << true;
        QTest::newRow("ipv4 loopback") << "127.0.0.1" << true;
        QTest::newRow("ipv6 loopback") << "::1" << true;
        // The check compares whole names and does not cover the 127.x.x.x range. Brackets around
        // an IPv6 address also prevent a match.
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
        QTest::newRow("both loopback") << "localhost"
                                       << "127.0.0.1" << false;
        // The one combination that resets: the login was saved for a loopback host and the
        // configured host is not loopback. Moving between two real servers keeps the login.
        QTest::newRow("loopback login, real server") << "localhost"
                                                     << "chat.example.org" << true;
        QTest::newRow("real login, real server") << "chat.example.org"
                                                 << "other.example.org" << false;
        QTest::newRow("real login, loopback server") << "chat.example.org"
                                                     << "::1" << false;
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
        // The overload taking a session and the one taking a bare host must agree.
        QCOMPARE(shouldResetStoredSessionForConfiguredServer(saved), reset);
        QCOMPARE(shouldResetStoredSessionForConfiguredServer(savedHost), reset);
    }

    void runtimeEnvironmentIsTrimmed()
    {
        ScopedEnv value("TALVO_HOST", QByteArray("  spaced  "));
        QCOMPARE(_readRuntimeEnv("TALVO_HOST"), QString("spaced"));
        ScopedEnv unset("TALVO_UPDATE_BASE_URL", std::nullopt);
        // QString equality treats null and empty as the same, so this accepts either for an unset
        // variable.
        QCOMPARE(_readRuntimeEnv("TALVO_UPDATE_BASE_URL"), QString());
    }
};

TALVO_TEST_GUILESS_MAIN(TestServerDefaults)
#include "tst_serverdefaults.moc"
