/*
 * Checks the small rules that the record types work out from their own fields, with no database
 * involved. A record is built directly from named values and asked for its derived answer, such as
 * a display name or whether a task is overdue. The current time is passed in as a number, so the
 * results do not depend on when the tests run.
 */
#include "db/LocalContact.h"
#include "db/LocalConversation.h"
#include "db/LocalMediaEntry.h"
#include "db/LocalMessageTranscript.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contactNames_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<std::optional<QString>>("local");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("hasLocal");
        QTest::newRow("none") << "Bob" << std::optional<QString>() << "Bob" << false;
        QTest::newRow("blank") << "Bob" << std::optional<QString>("   ") << "Bob" << false;
        // The local name is trimmed before it is compared. "  Bob " equals the server name after
        // that, so it does not count as a name of its own.
        QTest::newRow("server name with spaces") << "Bob" << std::optional<QString>("  Bob ") << "Bob" << false;
        QTest::newRow("own name") << "Bob" << std::optional<QString>(" Bobby ") << "Bobby" << true;
    }

    void contactNames()
    {
        QFETCH(QString, server);
        QFETCH(std::optional<QString>, local);
        QFETCH(QString, displayName);
        QFETCH(bool, hasLocal);
        const LocalContact contact({.uin = "200", .serverDisplayName = server, .localDisplayName = local});
        QCOMPARE(contact.displayName(), displayName);
        QCOMPARE(contact.hasLocalDisplayName(), hasLocal);
    }

    // Both conditions are needed: the status must be "ready" and the text must hold more than
    // whitespace. Text left beside "running" or "error" does not make a transcript usable.
    void transcriptReadiness_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("ready");
        QTest::newRow("ready with text") << "ready" << std::optional<QString>("hello") << true;
        QTest::newRow("ready, blanks only") << "ready" << std::optional<QString>(" \t ") << false;
        QTest::newRow("ready, no text") << "ready" << std::optional<QString>() << false;
        QTest::newRow("running") << "running" << std::optional<QString>("hello") << false;
        QTest::newRow("error") << "error" << std::optional<QString>("hello") << false;
    }

    void transcriptReadiness()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, ready);
        QCOMPARE(LocalMessageTranscript({.text = text, .status = status}).isReady(), ready);
    }

    void taskStates_data()
    {
        // The same number is repeated in taskStates, and the two must stay equal because the due
        // times here are relative to it.
        const qint64 now = 1'700'000'000'000;
        QTest::addColumn<int>("type");
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<std::optional<qint64>>("dueMs");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("overdue");
        QTest::newRow("open, past due") << 3 << std::optional<int>(1) << std::optional<qint64>(now - 1) << false
                                        << true;
        QTest::newRow("in progress, past due")
            << 3 << std::optional<int>(2) << std::optional<qint64>(now - 1) << false << true;
        // The limit is strict: a task due at exactly this millisecond is not overdue yet, while
        // one due a millisecond earlier is.
        QTest::newRow("open, due now") << 3 << std::optional<int>(1) << std::optional<qint64>(now) << false << false;
        // A missing status is treated as open, so such a task can still become overdue.
        QTest::newRow("no status, past due")
            << 3 << std::optional<int>() << std::optional<qint64>(now - 1) << false << true;
        QTest::newRow("open, no due time") << 3 << std::optional<int>(1) << std::optional<qint64>() << false << false;
        // Statuses 3 and 4 close a task, and a closed task is not overdue however old its due
        // time.
        QTest::newRow("done, past due") << 3 << std::optional<int>(3) << std::optional<qint64>(now - 1) << true
                                        << false;
        QTest::newRow("cancelled, past due")
            << 3 << std::optional<int>(4) << std::optional<qint64>(now - 1) << true << false;
        // Type 1 is not a task, so its task columns are ignored: status 3 does not close it, nor
        // does the past due time count.
        QTest::newRow("group with task columns")
            << 1 << std::optional<int>(3) << std::optional<qint64>(now - 1) << false << false;
    }

    void taskStates()
    {
        const qint64 now = 1'700'000'000'000;
        QFETCH(int, type);
        QFETCH(std::optional<int>, status);
        QFETCH(std::optional<qint64>, dueMs);
        QFETCH(bool, closed);
        QFETCH(bool, overdue);
        const LocalConversation task({
            .type = type,
            .taskStatus = status,
            .taskDueAtMs = dueMs,
        });
        QCOMPARE(task.isClosedTask(), closed);
        QCOMPARE(task.isOverdueTask(now), overdue);
    }

    void mediaEncryption()
    {
        QVERIFY(!LocalMediaEntry({.mediaRef = "a"}).isE2eEncrypted());
        // A key that is present but empty means the same as none, so testing the optional alone
        // would not be enough.
        QVERIFY(!LocalMediaEntry({.mediaRef = "a", .e2eMediaKey = QByteArray()}).isE2eEncrypted());
        QVERIFY(LocalMediaEntry({.mediaRef = "a", .e2eMediaKey = QByteArray(32, 'k')}).isE2eEncrypted());
    }
};

TALVO_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
