/*
 * Exercises a gate that lets one reload run at a time: request tells the caller whether to start,
 * and finish tells whether another run must follow. Requests made during a run merge into one
 * follow-up, unless dropPending removes it.
 */
#include "support/TestRegistry.h"
#include "ui/conversation/ReloadGate.h"

#include <QTest>

class TestReloadGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestsDuringAReloadGiveOneMore_data()
    {
        QTest::addColumn<int>("requestsWhileRunning");
        QTest::addColumn<int>("followUps");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("five") << 5 << 1;
    }
    void requestsDuringAReloadGiveOneMore()
    {
        QFETCH(int, requestsWhileRunning);
        QFETCH(int, followUps);
        ReloadGate gate;
        QVERIFY(gate.request());
        int started = 0;
        for (int i = 0; i < requestsWhileRunning; ++i) {
            started += gate.request() ? 1 : 0;
        }
        QCOMPARE(started, 0);
        int more = 0;
        // Each true stands for one follow-up, which needs a finish of its own: five waiting
        // requests give true once, then false.
        while (gate.finish()) {
            ++more;
        }
        QCOMPARE(more, followUps);
        QVERIFY(!gate.running());
        QVERIFY(gate.request());
    }

    void aDroppedRequestDoesNotFollow()
    {
        ReloadGate gate;
        QVERIFY(gate.request());
        QVERIFY(!gate.request());
        gate.dropPending();
        QVERIFY(!gate.finish());
    }
};

TALVO_TEST_GUILESS_MAIN(TestReloadGate)
#include "tst_reloadgate.moc"
