/*
 * Runs a dbus-daemon of its own, serves a screen saver object on it and checks what the wake lock
 * asks of that object. Replies to Inhibit are held back until the test sends them, which gives
 * both orders: the cookie arrives before the lock goes, or after. The bus has to be up and its
 * address in the environment before the first lock is used. Call counts and released cookies pile
 * up over the whole run, so the tests compare with a starting count and use distinct cookies.
 */
#include "platform/DisplayWakeLock.h"
#include "support/TestChildProcess.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>

#include <memory>

// The screen saver inhibition against a screen saver of the test's own, on a session bus of the
// test's own: the inhibition is released whenever its holder goes, even before its cookie came.

namespace {

constexpr int waitMs = 10000;

} // namespace

// The freedesktop screen saver's two calls. Inhibit answers only when the test says so.
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaver(QDBusConnection bus) : _bus(std::move(bus)) {}

    // Sends the cookie as the reply to the oldest Inhibit call still waiting. Returns false when
    // none is waiting or the reply could not be sent, so callers first wait for the call to
    // arrive.
    bool answer(quint32 cookie)
    {
        if (_pending.isEmpty()) {
            return false;
        }
        return _bus.send(_pending.takeFirst().createReply(cookie));
    }

    int inhibitCalls = 0;
    QList<quint32> released;

public Q_SLOTS:
    quint32 Inhibit(const QString &, const QString &)
    {
        ++inhibitCalls;
        // From here Qt sends no reply by itself, so the 0 returned below does not reach the
        // caller. The stored message is what the later reply is built from.
        setDelayedReply(true);
        _pending.append(message());
        return 0;
    }

    void UnInhibit(quint32 cookie) { released.append(cookie); }

private:
    QDBusConnection _bus;
    QList<QDBusMessage> _pending;
};

class TestDisplayWakeLock : public QObject
{
    Q_OBJECT

private:
    QProcess _daemon;
    QString _daemonOutput;
    std::unique_ptr<FakeScreenSaver> _screenSaver;

private Q_SLOTS:
    void initTestCase()
    {
        TestChildProcess::prepare(_daemon, _daemonOutput);
        // With --nofork the daemon stays the direct child that _daemon can stop; --print-address=1
        // makes it write its address to standard output.
        _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address=1")});
        QVERIFY2(_daemon.waitForStarted(waitMs), qPrintable(_daemon.errorString()));
        // The line feed marks the address as complete; output can arrive in pieces, and a cut
        // address would not connect.
        QTRY_VERIFY_WITH_TIMEOUT(_daemonOutput.contains(QLatin1Char('\n')), waitMs);
        const QString address = _daemonOutput.section(QLatin1Char('\n'), 0, 0).trimmed();
        // Before anything asks for the session bus: the lock's calls go to this one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // A named connection, so that cleanupTestCase can close it by that name.
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("screensaver"));
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        _screenSaver = std::make_unique<FakeScreenSaver>(bus);
        // The object is put on the bus before the service name is claimed, so whoever finds the
        // name also finds the object. Exporting the slots makes Inhibit and UnInhibit callable
        // under the interface named in Q_CLASSINFO.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), _screenSaver.get(),
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("screensaver"));
        _screenSaver.reset();
        // The daemon goes last, after the connection and the object served over it.
        TestChildProcess::stop(_daemon);
    }

    void theDesktopsScreenSaverIsUsed()
    {
        const std::shared_ptr<DisplayWakeLock> lock = DisplayWakeLock::forDesktop();
        QVERIFY(std::dynamic_pointer_cast<ScreenSaverWakeLock>(lock));
    }

    void aLockGoneReleasesItsInhibition_data()
    {
        QTest::addColumn<bool>("cookieFirst");
        QTest::newRow("while the inhibition is asked for") << false;
        QTest::newRow("while the inhibition is held") << true;
    }

    void aLockGoneReleasesItsInhibition()
    {
        QFETCH(bool, cookieFirst);
        // The released list is not cleared between rows, so each row needs a cookie of its own; a
        // shared one would let the second row pass on the first row's release.
        const quint32 cookie = cookieFirst ? 21 : 22;
        const int calls = _screenSaver->inhibitCalls;
        auto lock = std::make_shared<ScreenSaverWakeLock>();
        lock->setOn(true);
        QTRY_COMPARE_WITH_TIMEOUT(_screenSaver->inhibitCalls, calls + 1, waitMs);
        if (cookieFirst) {
            QVERIFY(_screenSaver->answer(cookie));
            QTRY_VERIFY_WITH_TIMEOUT(lock->isHeld(), waitMs);
        }
        lock.reset();
        // The lock no longer exists when cookie 22 is handed out, yet the inhibition it stands for
        // must still be given back.
        if (!cookieFirst) {
            QVERIFY(_screenSaver->answer(cookie));
        }
        QTRY_VERIFY_WITH_TIMEOUT(_screenSaver->released.contains(cookie), waitMs);
        // The wait above is content with one release or more; this rules out a second one.
        QCOMPARE(_screenSaver->released.count(cookie), 1);
    }

    void switchingOffReleasesTheCookieThatCameLater()
    {
        const int calls = _screenSaver->inhibitCalls;
        auto lock = std::make_shared<ScreenSaverWakeLock>();
        lock->setOn(true);
        QTRY_COMPARE_WITH_TIMEOUT(_screenSaver->inhibitCalls, calls + 1, waitMs);
        // Cookie 31 is not known yet, so there is nothing to release at this point. The release
        // has to follow once the reply brings it, although the lock itself is still alive.
        lock->setOn(false);
        QVERIFY(_screenSaver->answer(31));
        QTRY_VERIFY_WITH_TIMEOUT(_screenSaver->released.contains(31), waitMs);
    }
};

TALVO_TEST_GUILESS_MAIN(TestDisplayWakeLock)
#include "tst_displaywakelock.moc"
