/*
 * Builds small ledgers of sent messages and compares them with hand-made lists of stored rows, one
 * kind of failure at a time. ledger() gives three senders one message each, row() makes what a
 * device would hold, and the comparing tests ask check() for figures and problems or settled() for
 * a plain yes or no. A device is named by its place in the label list, and the same place in _uins
 * gives its account, so A1 and A2 share account 100 and B has 200. Edits and removals are recorded
 * after the messages are added and before the rows are compared.
 */
#include "SoakLedger.h"

#include "support/TestRegistry.h"

#include <QTest>

// The soak's account of what was sent, held against what a device stored: each way a message can
// go wrong is counted where it belongs.
class TestSoakLedger : public QObject
{
    Q_OBJECT

    const QStringList _uins{QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("200")};

    // Messages are added in the order A1, B, A2, which is not the order of the labels. Each sender
    // numbers its own messages from one, so the keys are A1#000001, B#000001 and A2#000001, and
    // the rows written out in the tests depend on exactly these.
    static SoakLedger ledger()
    {
        SoakLedger sent({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B")});
        for (int device : {0, 2, 1}) {
            // The key has to be taken first, because the text is built around it and keyIn() looks
            // for it there.
            const QString key = sent.nextKey(device);
            sent.add({key, device, 0, SoakLedger::Kind::text, key + QStringLiteral(" pm"), false, {}});
        }
        return sent;
    }

    // The sender is an account and not a device, so rows from A1 and A2 both carry 100 and only
    // the key in the text tells them apart.
    static StoredRow row(qint64 seq, const QString &sender, const QString &text)
    {
        return {seq, sender, 0, text, QString(), QString(), false};
    }

private Q_SLOTS:
    void keysAreFoundInTextsAndFileNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("key");
        QTest::newRow("text") << QStringLiteral("A1#000017 pm") << QStringLiteral("A1#000017");
        QTest::newRow("edited") << QStringLiteral("B#000003 group edited") << QStringLiteral("B#000003");
        // A file name has a dash where the key has a hash. The answer must be the hash form, so
        // that files and texts lead to the same kind of key.
        QTest::newRow("file name") << QStringLiteral("A2-000042.png") << QStringLiteral("A2#000042");
        QTest::newRow("none") << QStringLiteral("hello") << QString();
        // The shape is right but the label is not an accepted one, so the result is as empty as
        // for a text without a key.
        QTest::newRow("another sender") << QStringLiteral("C#000001") << QString();
    }

    void keysAreFoundInTextsAndFileNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, key);
        QCOMPARE(SoakLedger::keyIn(stored), key);
    }

    void aCompleteStoreHolds()
    {
        const SoakLedger sent = ledger();
        const QList<StoredRow> rows{row(1, QStringLiteral("100"), QStringLiteral("A1#000001 pm")),
                                    row(2, QStringLiteral("200"), QStringLiteral("B#000001 pm")),
                                    row(3, QStringLiteral("100"), QStringLiteral("A2#000001 pm"))};
        SoakFigures figures;
        sent.check(0, 0, rows, _uins, figures);
        QVERIFY2(figures.problems.isEmpty(), qPrintable(figures.problems.join(QLatin1Char('\n'))));
        QVERIFY(sent.settled(0, 0, rows, _uins));
    }

    // Each figure has one cause: A2#000001 has no row and is lost, A1#000001 has two rows and is
    // doubled, and the last row carries no key and is unreadable.
    void lostDoubledAndUnreadableMessagesAreCounted()
    {
        const SoakLedger sent = ledger();
        const QList<StoredRow> rows{row(1, QStringLiteral("100"), QStringLiteral("A1#000001 pm")),
                                    row(2, QStringLiteral("100"), QStringLiteral("A1#000001 pm")),
                                    row(3, QStringLiteral("200"), QStringLiteral("B#000001 pm")),
                                    row(4, QStringLiteral("200"), QStringLiteral("This message could not be read."))};
        SoakFigures figures;
        sent.check(2, 0, rows, _uins, figures);
        QCOMPARE(figures.lost, 1);
        QCOMPARE(figures.doubled, 1);
        QCOMPARE(figures.unreadable, 1);
        QVERIFY(!sent.settled(2, 0, rows, _uins));
    }

    void anEditMustReachTheStore()
    {
        SoakLedger sent = ledger();
        // The edit keeps the key and changes the expected text. No message is absent from the rows
        // below, so only the old text of B#000001 can make settled() say no.
        sent.edit(QStringLiteral("B#000001"), QStringLiteral("B#000001 pm edited"), {});
        const QList<StoredRow> rows{row(1, QStringLiteral("100"), QStringLiteral("A1#000001 pm")),
                                    row(2, QStringLiteral("200"), QStringLiteral("B#000001 pm")),
                                    row(3, QStringLiteral("100"), QStringLiteral("A2#000001 pm"))};
        QVERIFY(!sent.settled(1, 0, rows, _uins));
    }

    // A delete that a device missed while away is counted apart; one it missed while there fails.
    void aDeleteMissedWhileAwayIsCountedApart_data()
    {
        QTest::addColumn<bool>("away");
        QTest::newRow("away") << true;
        QTest::newRow("there") << false;
    }

    void aDeleteMissedWhileAwayIsCountedApart()
    {
        QFETCH(bool, away);
        SoakLedger sent = ledger();
        // The set holds the devices that were away at the removal. Device 2 is the one checked, so
        // {2} excuses the row that is still there, while the empty set makes it a problem.
        sent.remove(QStringLiteral("A1#000001"), away ? QSet<int>{2} : QSet<int>{});
        const QList<StoredRow> rows{row(1, QStringLiteral("100"), QStringLiteral("A1#000001 pm")),
                                    row(2, QStringLiteral("200"), QStringLiteral("B#000001 pm")),
                                    row(3, QStringLiteral("100"), QStringLiteral("A2#000001 pm"))};
        SoakFigures figures;
        sent.check(2, 0, rows, _uins, figures);
        QCOMPARE(figures.deletesMissedWhileAway, away ? 1 : 0);
        QCOMPARE(figures.problems.isEmpty(), away);
    }

    // So is an edit: the text before it, on a device away when it was made, is counted apart.
    void anEditMissedWhileAwayIsCountedApart_data()
    {
        QTest::addColumn<bool>("away");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("missed");
        QTest::newRow("away, before the edit") << true << QStringLiteral("A1#000001 pm") << 1;
        // Being away excuses only the exact text from before the edit. Any other text counts as a
        // problem, as it does for a device that was there.
        QTest::newRow("away, something else") << true << QStringLiteral("A1#000001 garbled") << 0;
        QTest::newRow("there, before the edit") << false << QStringLiteral("A1#000001 pm") << 0;
    }

    void anEditMissedWhileAwayIsCountedApart()
    {
        QFETCH(bool, away);
        QFETCH(QString, stored);
        QFETCH(int, missed);
        SoakLedger sent = ledger();
        sent.edit(QStringLiteral("A1#000001"), QStringLiteral("A1#000001 pm edited"), away ? QSet<int>{2} : QSet<int>{});
        const QList<StoredRow> rows{row(1, QStringLiteral("100"), stored),
                                    row(2, QStringLiteral("200"), QStringLiteral("B#000001 pm")),
                                    row(3, QStringLiteral("100"), QStringLiteral("A2#000001 pm"))};
        SoakFigures figures;
        sent.check(2, 0, rows, _uins, figures);
        QCOMPARE(figures.editsMissedWhileAway, missed);
        QCOMPARE(figures.problems.isEmpty(), missed == 1);
    }

    // A1#000002 is stored at sequence 1 and A1#000001 at sequence 2. The reversed pair must give
    // exactly one problem, reported for the message that comes too late.
    void eachSendersOrderIsKept()
    {
        SoakLedger sent({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B")});
        for (int i = 0; i < 2; ++i) {
            const QString key = sent.nextKey(0);
            sent.add({key, 0, 0, SoakLedger::Kind::text, key + QStringLiteral(" pm"), false, {}});
        }
        SoakFigures figures;
        sent.check(2, 0, {row(1, QStringLiteral("100"), QStringLiteral("A1#000002 pm")), row(2, QStringLiteral("100"), QStringLiteral("A1#000001 pm"))},
                   _uins, figures);
        QCOMPARE(figures.problems.size(), 1);
        QVERIFY2(figures.problems.first().contains(QStringLiteral("after a later message")), qPrintable(figures.problems.first()));
    }
};

TALVO_TEST_MAIN(TestSoakLedger)
#include "tst_soakledger.moc"
