/*
 * Checks that several sign-ins from one saved login do not overwrite or wait on each other wrongly
 * when a token refresh replaces the refresh token. Keepers share only the profile on disk: the
 * saved login and the lock file that puts their sign-ins in turn. The tests either run a sign-in
 * to its end or, where it has to wait, start signIn detached and follow it through an Outcome,
 * moving the clock so that waiting steps try again.
 */
#include "account/SessionFileLock.h"
#include "account/SessionStore.h"
#include "db/LocalDatabase.h"
#include "support/LogCapture.h"
#include "support/RawSqlite.h"
#include "ShellFixture.h"
#include "platform/AsyncTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/shell/SessionKeeper.h"

#include <QFile>
#include <QHostInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

using namespace std::chrono_literals;

// Sign-ins with the saved login across the processes of one profile: each keeper stands for one
// process (the main window, a viewer window), the lock file for the profile.
class TestSessionKeeper : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> _world;

    // Held through a shared pointer by both the test and the detached task, so it is still there
    // when either of them ends first.
    struct Outcome
    {
        bool done = false;
        std::optional<AccountSession> session;
        QString error;
    };

    // The keeper comes by reference and must outlive the task; the login comes by value, since the
    // coroutine can still need it after the caller's statement has ended.
    static QCoro::Task<> signIn(SessionKeeper &keeper, AccountSession fallback, std::shared_ptr<Outcome> outcome)
    {
        try {
            const AuthenticatedClientSession signedIn = co_await keeper.connectAuthenticated(std::move(fallback));
            outcome->session = signedIn.session;
            co_await signedIn.initialClient->close(true);
        } catch (...) {
            // Nobody awaits a detached task, so a failure is kept as text for the test to compare.
            outcome->error = describeException(std::current_exception());
        }
        // Set last, after the session or error and after the connection has closed, so a test that
        // sees it may read the rest.
        outcome->done = true;
    }

    // The process id of a process that has ended.
    static qint64 deadProcessId()
    {
        QProcess process;
        process.start(QStringLiteral("true"), {});
        process.waitForFinished();
        return process.processId() ? process.processId() : 999'999;
    }

private Q_SLOTS:
    void init() { _world = std::make_unique<ShellFixture>(); }
    void cleanup() { _world.reset(); }

    void aSecondProcessStartsFromTheLoginTheFirstRefreshed()
    {
        // Set before the login is made: its access token lasts 1 s, so after the 5 s below it has
        // expired and the first sign-in must refresh, which also replaces the refresh token.
        _world->network().server().store().accounts().setAccessTokenLifetime(1s);
        const AccountSession saved = _world->savedAccount();
        _world->clock().advance(5s);
        SessionKeeper mainWindow(_world->network().auth());
        SessionKeeper viewerWindow(_world->network().auth());
        mainWindow.hold(saved);
        viewerWindow.hold(saved);

        const AuthenticatedClientSession first = TestAsync::run(mainWindow.connectAuthenticated(saved));
        TestAsync::run(first.initialClient->close(true));
        QVERIFY(first.session.refreshToken != saved.refreshToken);
        QCOMPARE(_world->savedLogin(), std::optional(first.session));

        // Still holding the spent login, the other keeper signs in with the one on disk.
        const AuthenticatedClientSession second = TestAsync::run(viewerWindow.connectAuthenticated(saved));
        TestAsync::run(second.initialClient->close(true));
        // The clock has not moved since the first refresh, so the token on disk is still valid:
        // the second sign-in uses it as it is, and the keeper takes it over in place of the spent
        // one.
        QCOMPARE(second.session.refreshToken, first.session.refreshToken);
        QCOMPARE(viewerWindow.session(), std::optional(first.session));
        QCOMPARE(_world->savedLogin(), std::optional(first.session));
    }

    void aSignInWaitsWhileAnotherProcessHoldsTheLock()
    {
        const AccountSession saved = _world->savedAccount();
        QLockFile other(SessionFileLock::path(_world->dataRoot()));
        // A second lock object on the same path conflicts even inside one process, so this one can
        // play the other process.
        QVERIFY(other.tryLock(0));

        SessionKeeper keeper(_world->network().auth());
        auto outcome = std::make_shared<Outcome>();
        // Started detached, because awaiting it here would never return while this test itself
        // holds the lock.
        startDetached(signIn(keeper, saved, outcome), QStringLiteral("test.signIn"));
        ShellFixture::settle();
        _world->clock().advance(SessionFileLock::pollInterval * 3);
        ShellFixture::settle();
        QVERIFY(!outcome->done);

        other.unlock();
        // The lock is polled on the world's clock, so freeing it is not noticed until one more
        // interval has passed.
        _world->clock().advance(SessionFileLock::pollInterval);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->error, QString());
        QCOMPARE(outcome->session->uin, saved.uin);
        // The lock is free again for the other process.
        QVERIFY(other.tryLock(0));
    }

    void aRestoreKeepsALoginAnotherProcessRotatedMeanwhile()
    {
        _world->network().server().store().accounts().setAccessTokenLifetime(200ms);
        _world->savedAccount();
        _world->clock().advance(5s);
        // The database is busy, so the restore waits between its sign-in and its end.
        auto holder = std::make_unique<RawSqlite>(LocalDatabase::databasePath(_world->dataRoot()));
        // The exclusive transaction stays open until the COMMIT below, and until then the restore
        // cannot use the database.
        holder->exec(QStringLiteral("BEGIN EXCLUSIVE; CREATE TABLE other (x INTEGER);"));
        LogCapture log;
        _world->startShell();
        const auto waits = [&] { return log.linesStartingWith(QStringLiteral("talvo.storage"), QStringLiteral("databaseLocked")).size(); };
        QTRY_COMPARE_WITH_TIMEOUT(waits(), 1, 30'000);
        // The first logged wait shows that the restore has signed in and saved its login, so this
        // is the one it left.
        const AccountSession restored = *_world->savedLogin();
        // Does two things: it outlasts the 200 ms of the restored access token, so the viewer has
        // to refresh, and it brings the restore to its second try at the busy database.
        _world->clock().advance(300ms);
        QTRY_COMPARE_WITH_TIMEOUT(waits(), 2, 30'000);

        // Meanwhile a viewer window's process refreshes the login that the restore left.
        SessionKeeper viewerWindow(_world->network().auth());
        const AuthenticatedClientSession viewer = TestAsync::run(viewerWindow.connectAuthenticated(restored));
        TestAsync::run(viewer.initialClient->close(true));
        QVERIFY(viewer.session.refreshToken != restored.refreshToken);

        holder->exec(QStringLiteral("COMMIT"));
        holder.reset();
        _world->clock().advance(500ms);
        QVERIFY(_world->waitForView(AppShellViewModel::View::Home));
        // The restore ends later than the viewer's refresh but must not write its own older login
        // back, as that refresh token has been replaced.
        QCOMPARE(_world->savedLogin()->refreshToken, viewer.session.refreshToken);
    }

    void aDeadHoldersLockIsTakenOver()
    {
        const AccountSession saved = _world->savedAccount();
        QFile lock(SessionFileLock::path(_world->dataRoot()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The layout QLockFile uses: process id, application name and host name, a line each. The
        // host must be this machine, since only here can it be told that the process has ended.
        lock.write(QByteArray::number(deadProcessId()) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                   + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();

        SessionKeeper keeper(_world->network().auth());
        auto outcome = std::make_shared<Outcome>();
        startDetached(signIn(keeper, saved, outcome), QStringLiteral("test.signIn"));
        // The clock is not advanced, so the takeover has to succeed without waiting for another
        // poll.
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->error, QString());
        QCOMPARE(outcome->session->uin, saved.uin);
    }
};

TALVO_TEST_MAIN(TestSessionKeeper)
#include "tst_sessionkeeper.moc"
