/*
 * Checks a gate that spaces out reads of the member list: a call returning true lets a read start
 * now, and 30 seconds must pass between two starts. The time is passed in as milliseconds, so the
 * test waits for nothing.
 */
#include "support/TestRegistry.h"
#include "ui/conversation/MemberRefreshGate.h"

#include <QTest>

class TestMemberGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAtOpenThenAtMostEveryThirtySeconds()
    {
        MemberRefreshGate gate;
        QVERIFY(gate.open(0));
        // The change is remembered, not lost. finished(200) still refuses, and the next read is
        // due at 30'000, counted from the start at 0 and not from the finish.
        QVERIFY(!gate.contactsChanged(100)); // one in flight
        QVERIFY(!gate.finished(200));        // the gap has not passed
        QCOMPARE(gate.nextDueMs(), std::optional<qint64>(30'000));
        QVERIFY(!gate.pendingDue(29'999));
        QVERIFY(gate.pendingDue(30'000));
        QVERIFY(!gate.finished(30'100)); // nothing more wanted
        QVERIFY(!gate.nextDueMs());
    }

    void noChangeNoRead()
    {
        MemberRefreshGate gate;
        QVERIFY(gate.open(0));
        // The gap is long over, so false here means that no change asked for another read.
        QVERIFY(!gate.finished(100'000));
        QVERIFY(gate.contactsChanged(100'000));
    }

    void manyChangesMakeOneRead()
    {
        MemberRefreshGate gate;
        QVERIFY(gate.open(0));
        QVERIFY(!gate.finished(10));
        int reads = 0;
        for (qint64 now = 1000; now < 30'000; now += 1000) {
            reads += gate.contactsChanged(now) ? 1 : 0;
        }
        QCOMPARE(reads, 0);
        QVERIFY(gate.pendingDue(30'000));
    }
};

TALVO_TEST_GUILESS_MAIN(TestMemberGate)
#include "tst_membergate.moc"
