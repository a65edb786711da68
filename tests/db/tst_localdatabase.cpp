/*
 * Runs the local database's open, close and destroy against real files in temporary directories.
 * Tests of plain behaviour call the database directly and block on each task. Those about refusal,
 * repair and locks mostly go through the opener in an OpenAttempt, which lets the test step a fake
 * clock while the open waits between its tries. Raw connections stand beside the database under
 * test: they prepare a file before the open, hold a lock during it, or read the result after the
 * close.
 */
#include "db/DatabaseVersionException.h"
#include "db/DatabaseSchema.h"
#include "db/LocalDatabase.h"
#include "db/LocalDatabaseOpener.h"
#include "db/MessageStore.h"
#include "db/SqliteAdapter.h"
#include "db/SqliteDatabase.h"
#include "db/SqliteException.h"
#include "e2e/E2eKeyStore.h"
#include "platform/StateError.h"
#include "support/FakeClock.h"
#include "support/FileModes.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as empty, so a comparison with known bytes also fails when
// the file is missing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// By default a failed QVERIFY returns only from this helper: the failure is recorded, but the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Bare names sorted by name, so that whole directories can be compared as lists. Hidden files are
// left out, since the filter does not ask for them.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Starts an open with the retry and repair rules and records how it ended.
struct OpenAttempt
{
    // Set last, after success and failure alike, so a test that sees it true can read the error.
    bool done = false;
    // Stays null when the open succeeded.
    std::exception_ptr error;
    std::optional<QCoro::Task<>> task;

    // The task starts running at once and control comes back at its first suspension, so the test
    // can then step the clock and poll for the end. The attempt and the database are held by
    // reference: neither may move or go away before the open has ended.
    void start(LocalDatabase &database, const QString &dataRoot)
    {
        // The lambda captures nothing because it is a temporary: captures would be gone after the
        // first suspension, while parameters live in the coroutine's frame. The root is taken by
        // value for the same reason.
        task.emplace([](OpenAttempt &self, LocalDatabase &db, QString root) -> QCoro::Task<> {
            try {
                co_await LocalDatabaseOpener::open(db, QStringLiteral("key"), root);
            } catch (...) {
                // Kept instead of passed on, since no one awaits this task; the tests rethrow it
                // to look at its type.
                self.error = std::current_exception();
            }
            self.done = true;
        }(*this, database, dataRoot));
    }
};

// A writer of another process holding the file locked, its new table not yet committed.
std::unique_ptr<RawSqlite> lockedByAnotherConnection(const QString &path)
{
    auto locker = std::make_unique<RawSqlite>(path);
    // The transaction is left open on purpose. SQLite rolls it back if the connection closes
    // without a COMMIT, and the table is then gone too.
    locker->exec(QStringLiteral("BEGIN EXCLUSIVE; CREATE TABLE other (x INTEGER);"));
    return locker;
}

} // namespace

// Tests that touch files each make their own temporary directory. It is declared before the
// database, and the database before the attempt, so destruction runs the other way round and the
// directory goes last.
class TestLocalDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openTwiceGivesTheSameDatabase()
    {
        QTemporaryDir dir;
        LocalDatabase database(0);
        // Two opens under way at once share one open.
        auto first = database.open(QStringLiteral("key"), dir.filePath(QStringLiteral("profile")));
        // Called before the first task is awaited, so the second open meets the first one
        // unfinished.
        auto second = database.open(QStringLiteral("key"), dir.filePath(QStringLiteral("profile")));
        const auto a = TestAsync::run(std::move(first));
        const auto b = TestAsync::run(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(TestAsync::run(database.open(QStringLiteral("key"), dir.filePath(QStringLiteral("profile")))), a);
        // The profile directory did not exist before, so the open has to create it as well as the
        // file.
        QCOMPARE(a->path(), dir.filePath(QStringLiteral("profile/talvo.db")));
        TestAsync::run(database.close());
    }

    void openingAnOpenDatabaseKeepsItOpen()
    {
        QTemporaryDir dir;
        LocalDatabase database(0);
        // Both stores take the database object while it is still closed and find the connection
        // when they are used. Opening again between their calls must give the same connection, or
        // work under way would lose it.
        MessageStore messages(database);
        E2eKeyStore keys(database);
        const auto first = TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        QCOMPARE(TestAsync::run(database.open(QStringLiteral("key"), dir.path())), first);
        QVERIFY(database.isOpen());
        QCOMPARE(TestAsync::run(messages.getConversations()).size(), 0);
        QVERIFY(!TestAsync::run(keys.getIdentity(QStringLiteral("device"))));
        QCOMPARE(TestAsync::run(database.open(QStringLiteral("key"), dir.path())), first);
        QCOMPARE(database.db(), first);
        TestAsync::run(database.close());
    }

    void operationsFailWhileClosed()
    {
        QTemporaryDir dir;
        LocalDatabase database(0);
        MessageStore store(database);
        // Used before the open and after the close, which must fail alike. The error has to come
        // out of the awaited task as a StateError.
        const auto expectNotOpened = [&] {
            try {
                TestAsync::run(store.getConversations());
                QFAIL("no error");
            } catch (const StateError &e) {
                QCOMPARE(e.describe(), QStringLiteral("Bad state: Database not opened. Call open(key) first."));
            }
        };
        expectNotOpened();
        TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        QCOMPARE(TestAsync::run(store.getConversations()).size(), 0);
        TestAsync::run(database.close());
        expectNotOpened();
        // Closing keeps the recorded path; destroy() is what clears it.
        QCOMPARE(database.recordedPath(), std::optional<QString>(LocalDatabase::databasePath(dir.path())));
        // It opens again, with no creation or upgrade this time.
        TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        QCOMPARE(TestAsync::run(store.getConversations()).size(), 0);
        TestAsync::run(database.close());
    }

    // The file already carries the current version, so the open must not create or upgrade
    // anything. Any table or index it added would join "marker" in the list of names.
    void currentVersionFileOpensUntouched()
    {
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        {
            RawSqlite raw(path);
            raw.exec(QStringLiteral("CREATE TABLE marker (x INTEGER); PRAGMA user_version = %1;").arg(DatabaseSchema::currentVersion));
        }
        LocalDatabase database(0);
        TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        TestAsync::run(database.close());
        RawSqlite raw(path);
        QCOMPARE(raw.value(QStringLiteral("SELECT group_concat(name) FROM sqlite_master")).toString(), QStringLiteral("marker"));
    }

    void newerVersionIsRefusedAndLeftUnchanged()
    {
        ScopedFakeClock fake;
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        {
            RawSqlite raw(path);
            raw.exec(QStringLiteral("CREATE TABLE future (x INTEGER); PRAGMA user_version = %1;").arg(DatabaseSchema::currentVersion + 1));
        }
        const QByteArray before = readFile(path);
        // Taken along with the bytes, because a refused open could leave the file alone and still
        // add a journal or a copy moved aside.
        const QStringList filesBefore = entries(dir.path());
        LocalDatabase database(0);
        OpenAttempt attempt;
        attempt.start(database, dir.path());
        QTRY_VERIFY(attempt.done);
        try {
            std::rethrow_exception(attempt.error);
        } catch (const DatabaseVersionException &e) {
            QCOMPARE(e.fileVersion(), DatabaseSchema::currentVersion + 1);
            QCOMPARE(e.supportedVersion(), DatabaseSchema::currentVersion);
        }
        QVERIFY(!database.isOpen());
        // No timer is waiting: a newer version is final and is not retried as a lock would be.
        QCOMPARE(fake.clock.pendingTimers(), 0);
        QCOMPARE(readFile(path), before);
        QCOMPARE(entries(dir.path()), filesBefore);
    }

    void destroyDeletesTheFileAndTheMediaCache()
    {
        QTemporaryDir dir;
        LocalDatabase database(0);
        TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("media-cache/ref1"))));
        writeFile(dir.filePath(QStringLiteral("media-cache/ref1/file.bin")), "data");
        writeFile(dir.filePath(QStringLiteral("session.json")), "{}");
        TestAsync::run(database.destroy(dir.path()));
        // The session file lies in the same directory but is not part of the database's data, so
        // it must survive.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("session.json")});
        QVERIFY(!database.recordedPath());
        // With nothing there it still completes.
        TestAsync::run(database.destroy(dir.path()));
    }

    void destroyWithoutOpenDeletesTheProfileFile()
    {
        QTemporaryDir dir;
        // No open has recorded a path, so destroy() must find the file from the root it is given.
        // The content is no database, which shows that deleting does not depend on reading it.
        writeFile(LocalDatabase::databasePath(dir.path()), "old");
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("media-cache"))));
        LocalDatabase database(0);
        TestAsync::run(database.destroy(dir.path()));
        QCOMPARE(entries(dir.path()), QStringList());
    }

    void destroyWaitsForAnOpenUnderWay()
    {
        QTemporaryDir dir;
        LocalDatabase database(0);
        auto opening = database.open(QStringLiteral("key"), dir.path());
        TestAsync::run(database.destroy(dir.path()));
        // The open's caller gets an error and not a connection to a file that has just been
        // deleted.
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(std::move(opening)));
        QVERIFY(!database.isOpen());
        QCOMPARE(entries(dir.path()), QStringList());
        // Later opens are not affected.
        TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        QVERIFY(database.isOpen());
        TestAsync::run(database.close());
    }

    void destroyStopsAnOpenWaitingForALock()
    {
        ScopedFakeClock fake;
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        auto locker = lockedByAnotherConnection(path);

        LocalDatabase database(0);
        OpenAttempt attempt;
        attempt.start(database, dir.path());
        // One waiting timer shows that the first try met the lock and the open now sleeps before
        // its next one.
        QTRY_COMPARE(fake.clock.pendingTimers(), 1);
        // Releasing the lock first makes the test strict: a retry could now succeed and create the
        // file anew, which the empty directory at the end would reveal.
        locker.reset();
        TestAsync::run(database.destroy(dir.path()));
        // destroy() has already completed without the clock moving. Only now does the wait run
        // out, and the open must notice the deletion and give up.
        fake.clock.advance(LocalDatabaseOpener::lockedRetryDelays().front());
        QTRY_VERIFY(attempt.done);
        QVERIFY(attempt.error);
        try {
            std::rethrow_exception(attempt.error);
        } catch (const StateError &e) {
            QCOMPARE(e.describe(), QStringLiteral("Bad state: The database was deleted while it was being opened."));
        } catch (...) {
            QFAIL("not the error of an open given up");
        }
        QVERIFY(!database.isOpen());
        QCOMPARE(fake.clock.pendingTimers(), 0);
        QCOMPARE(entries(dir.path()), QStringList());
    }

    void databaseFilesAreOwnerOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new") << false;
        QTest::newRow("opened up, with another connection's journal") << true;
    }

    void databaseFilesAreOwnerOnly()
    {
        QFETCH(bool, existing);
        // With a umask of 0 the system takes no permission bits away, so the strict modes checked
        // below must be set by the database code itself.
        ScopedUmask open(0);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("profile"));
        const QString path = LocalDatabase::databasePath(root);
        std::unique_ptr<RawSqlite> other;
        if (existing) {
            QVERIFY(QDir().mkpath(root));
            QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
            // Another connection (a viewer window) keeps the journal files in place.
            other = std::make_unique<RawSqlite>(path);
            other->exec(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (1);"));
            for (const QString &file : {path, path + "-wal", path + "-shm"}) {
                QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            }
        }
        LocalDatabase database(0);
        const auto db = TestAsync::run(database.open(QStringLiteral("key"), root));
        // A write puts something in the journal, so that the -wal file exists in the "new" case
        // too and its mode can be checked.
        TestAsync::run([](std::shared_ptr<SqliteDatabase> db) -> QCoro::Task<> {
            auto job = db->run([](SqliteConnection &c) { c.execute("CREATE TABLE probe (x INTEGER)"); });
            co_await job;
        }(db));
        // In the existing case this is a tightening: the directory goes from 0755 to 0700 and the
        // files from 0644 to 0600, even while another connection has them open.
        QCOMPARE(fileMode(root), mode_t(0700));
        QVERIFY(QFileInfo::exists(path + "-wal"));
        for (const QString &file : entries(root)) {
            QCOMPARE(fileMode(QDir(root).filePath(file)), mode_t(0600));
        }
        TestAsync::run(database.close());
    }

    void generatedKeysAreRandomHex()
    {
        const QString a = LocalDatabase::generateKey();
        const QString b = LocalDatabase::generateKey();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(a).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(b).hasMatch());
        QVERIFY(a != b);
    }

    void lockedErrorTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("locked");
        QTest::newRow("capitals") << "DATABASE IS LOCKED" << true;
        QTest::newRow("constant") << "SQLITE_BUSY: retry" << true;
        // An extended SQLite code carries its primary code in the low byte: 517 - 2 * 256 = 5,
        // which is the busy code. Codes 1 and 14 below are other errors.
        QTest::newRow("busy snapshot") << "failed (code 517)" << true;
        QTest::newRow("error 5") << "sqlite error 5" << true;
        QTest::newRow("missing table") << "no such table: conversations (code 1)" << false;
        QTest::newRow("cannot open") << "unable to open database file (code 14)" << false;
    }

    void lockedErrorTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, locked);
        // The text is wrapped in a plain runtime_error, so the answer can only come from the
        // message, not from an exception type or code.
        QCOMPARE(SqliteAdapter::isDatabaseLockedError(std::make_exception_ptr(std::runtime_error(text.toStdString()))), locked);
    }

    void jobsRunInCallOrderAndResumeOnTheCallingThread()
    {
        QTemporaryDir dir;
        LocalDatabase database(0);
        const auto db = TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        auto order = std::make_shared<QList<int>>();
        std::vector<QCoro::Task<QThread *>> tasks;
        for (int i = 0; i < 50; ++i) {
            // Each task runs up to its first suspension when it is made, so the 50 jobs are queued
            // in the order 0 to 49 before any is awaited. The order recorded is therefore that of
            // the calls, not of the awaits below.
            tasks.push_back([](std::shared_ptr<SqliteDatabase> db, std::shared_ptr<QList<int>> order, int i) -> QCoro::Task<QThread *> {
                auto job = db->run([order, i](SqliteConnection &) { order->append(i); });
                co_await job;
                // Read after the await, so it names the thread the coroutine resumed on, not the
                // one that ran the job.
                co_return QThread::currentThread();
            }(db, order, i));
        }
        for (auto &task : tasks) {
            QCOMPARE(TestAsync::run(std::move(task)), QThread::currentThread());
        }
        QList<int> expected;
        for (int i = 0; i < 50; ++i) {
            expected.append(i);
        }
        QCOMPARE(*order, expected);

        // An SQL error inside a job must reach the awaiting caller as an exception, with its code
        // and message kept; 1 is SQLite's generic error.
        try {
            TestAsync::run([](std::shared_ptr<SqliteDatabase> db) -> QCoro::Task<> {
                auto job = db->run([](SqliteConnection &c) { c.execute("SELECT * FROM no_such_table"); });
                co_await job;
            }(db));
            QFAIL("no error");
        } catch (const SqliteException &e) {
            QCOMPARE(e.primaryCode(), 1);
            QVERIFY(e.message().contains(QStringLiteral("no_such_table")));
        }
        TestAsync::run(database.close());
    }

    void damagedFileIsMovedAsideAndReplaced()
    {
        ScopedFakeClock fake;
        // The copy's name carries the local time of the repair: 5 March 2024, 14:30:09 gives the
        // suffix 20240305-143009.
        fake.clock.setNowMs(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 9)).toMSecsSinceEpoch());
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        const QByteArray garbage = QByteArray("this is not a database file. ").repeated(200);
        writeFile(path, garbage);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("media-cache/ref"))));

        LocalDatabase database(0);
        OpenAttempt attempt;
        attempt.start(database, dir.path());
        QTRY_VERIFY(attempt.done);
        QVERIFY(!attempt.error);
        QVERIFY(database.isOpen());
        // Only the journals of the open database are filtered out, as they may or may not be
        // there. The media cache is not, so its absence from the list shows that the repair
        // removed it.
        const QStringList files = entries(dir.path()).filter(QRegularExpression(QStringLiteral("^(?!talvo\\.db-(wal|shm)$)")));
        QCOMPARE(files, (QStringList{"talvo.db", "talvo.db.corrupt-20240305-143009"}));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("talvo.db.corrupt-20240305-143009"))), garbage);
        TestAsync::run(database.close());
        RawSqlite raw(path);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseSchema::currentVersion);
    }

    // A damaged file moved aside still holds the account's messages: it goes with the account's
    // data, this repair's copy and any earlier one with its journals, and nothing else does.
    void destroyDeletesTheDamagedCopiesMovedAside()
    {
        ScopedFakeClock fake;
        fake.clock.setNowMs(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 9)).toMSecsSinceEpoch());
        QTemporaryDir dir;
        writeFile(LocalDatabase::databasePath(dir.path()), QByteArray("not a database. ").repeated(200));
        writeFile(dir.filePath(QStringLiteral("talvo.db.corrupt-20230101-080000")), "older");
        writeFile(dir.filePath(QStringLiteral("talvo.db.corrupt-20230101-080000-wal")), "older journal");
        writeFile(dir.filePath(QStringLiteral("session.json")), "{}");
        // Has the same suffix as a moved copy but another base name, so it must be kept: the match
        // has to start from the database's own file name.
        writeFile(dir.filePath(QStringLiteral("notes.db.corrupt-20230101-080000")), "not the database's");
        LocalDatabase database(0);
        OpenAttempt attempt;
        attempt.start(database, dir.path());
        QTRY_VERIFY(attempt.done);
        QVERIFY(!attempt.error);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("talvo.db.corrupt-20240305-143009"))));

        TestAsync::run(database.destroy(dir.path()));
        QCOMPARE(entries(dir.path()), (QStringList{"notes.db.corrupt-20230101-080000", "session.json"}));
    }

    void otherOpenFailuresDeleteNothing()
    {
        ScopedFakeClock fake;
        QTemporaryDir dir;
        // A file that cannot be opened at all (here: a directory in its place) is no reason to delete anything.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("talvo.db/inside"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("media-cache/ref"))));
        LocalDatabase database(0);
        OpenAttempt attempt;
        attempt.start(database, dir.path());
        QTRY_VERIFY(attempt.done);
        try {
            std::rethrow_exception(attempt.error);
        } catch (const SqliteException &e) {
            // 14 is SQLite's "cannot open" code. It is neither a lock nor damage, so there is no
            // retry, no copy moved aside, and the media cache stays.
            QCOMPARE(e.primaryCode(), 14);
        }
        QCOMPARE(fake.clock.pendingTimers(), 0);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("talvo.db/inside"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("media-cache/ref"))));
        QCOMPARE(entries(dir.path()), (QStringList{"media-cache", "talvo.db"}));
    }

    void lockedFileIsRetriedThenReported()
    {
        ScopedFakeClock fake;
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        RawSqlite locker(path);
        locker.exec(QStringLiteral("CREATE TABLE other (x INTEGER); BEGIN EXCLUSIVE; INSERT INTO other VALUES (1);"));

        LocalDatabase database(0);
        OpenAttempt attempt;
        attempt.start(database, dir.path());
        // Every delay is checked to the millisecond. For one of 250 ms the timer must still wait
        // at 249 and fire at 250; the try that follows meets the lock again and sets the next
        // timer. After the last delay the failing try ends the attempt.
        for (const auto delay : LocalDatabaseOpener::lockedRetryDelays()) {
            QTRY_COMPARE(fake.clock.pendingTimers(), 1);
            fake.clock.advance(delay - 1ms);
            QCOMPARE(fake.clock.pendingTimers(), 1);
            fake.clock.advance(1ms);
        }
        QTRY_VERIFY(attempt.done);
        QVERIFY(SqliteAdapter::isDatabaseLockedError(attempt.error));
        QCOMPARE(fake.clock.pendingTimers(), 0);
        // A locked file is not a damaged one: it must still be in its place when the error is
        // reported.
        QVERIFY(QFileInfo::exists(path));
        locker.exec(QStringLiteral("COMMIT"));
    }

    void lockReleasedDuringTheRetriesOpens()
    {
        ScopedFakeClock fake;
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        auto locker = lockedByAnotherConnection(path);

        LocalDatabase database(0);
        OpenAttempt attempt;
        attempt.start(database, dir.path());
        QTRY_COMPARE(fake.clock.pendingTimers(), 1);
        // The first retry still meets the lock, which the new timer shows. The lock goes before
        // the second wait ends, so the try after 500 ms more succeeds.
        fake.clock.advance(250ms);
        QTRY_COMPARE(fake.clock.pendingTimers(), 1);
        locker->exec(QStringLiteral("COMMIT"));
        locker.reset();
        fake.clock.advance(500ms);
        QTRY_VERIFY(attempt.done);
        QVERIFY(!attempt.error);
        QVERIFY(database.isOpen());
        TestAsync::run(database.close());
    }
};

TALVO_TEST_GUILESS_MAIN(TestLocalDatabase)
#include "tst_localdatabase.moc"
