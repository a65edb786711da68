/*
 * Checks that the outcome of one coroutine can be shared by several waiters, both for a single run
 * and for runs looked up by key. The test coroutines wait at a gate, a Completer that the test
 * completes when it chooses, so waiters can line up before there is an outcome and others can join
 * after it. Gates are passed by value, and completing the test's own copy releases the coroutine
 * holding another, so copies act on shared state.
 */
#include "platform/Completer.h"
#include "platform/KeyedSharedRuns.h"
#include "platform/SharedRun.h"
#include "platform/StateError.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QStringList>
#include <QTest>

namespace {

const QStringList listed{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

QCoro::Task<QStringList> listWhenOpened(Completer<bool> gate)
{
    co_await gate;
    // A list of its own, which co_return moves into the task's result. That makes the result
    // something a careless waiter could move out, leaving the next one with an empty list.
    QStringList list = listed;
    co_return list;
}

QCoro::Task<QStringList> failWhenOpened(Completer<bool> gate)
{
    co_await gate;
    throw StateError(QStringLiteral("refused"));
}

} // namespace

class TestSharedRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each waiter, early or late, gets the whole value: none may take it from the others.
    void everyWaiterGetsTheWholeValue()
    {
        Completer<bool> gate;
        int finished = 0;
        // The callback counts ends of the run, not waiters: it must stand at 1 although four
        // results are taken below.
        const SharedRun<QStringList> run(listWhenOpened(gate), [&finished] { ++finished; });
        QCoro::Task<QStringList> first = run.result();
        QCoro::Task<QStringList> second = run.result();
        QVERIFY(!run.isDone());
        gate.complete(true);
        QCOMPARE(TestAsync::run(std::move(first)), listed);
        QCOMPARE(TestAsync::run(std::move(second)), listed);
        QVERIFY(run.isDone());
        // The run is over, and its result can still be asked for. Asking twice shows that the
        // first late waiter did not empty it.
        QCOMPARE(TestAsync::run(run.result()), listed);
        QCOMPARE(TestAsync::run(run.result()), listed);
        QCOMPARE(finished, 1);
    }

    void everyWaiterGetsTheError()
    {
        Completer<bool> gate;
        const SharedRun<QStringList> run(failWhenOpened(gate));
        QCoro::Task<QStringList> early = run.result();
        gate.complete(true);
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(std::move(early)));
        // The error is kept like a value: a waiter that comes after the failure gets it as well.
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(run.result()));
    }

    // Callers with the key of a run under way await it; another key, or the same key once the run
    // has ended, starts a run of its own.
    void keyedRunsSharePerKeyWhileUnderWay()
    {
        KeyedSharedRuns<QStringList> runs;
        QStringList started;
        // Makes the function that begins a run. The key is noted when that function is called, not
        // when it is made, so started lists the runs that really began.
        const auto start = [&started](const QString &key, Completer<bool> gate) {
            return [&started, key, gate] {
                started << key;
                return listWhenOpened(gate);
            };
        };
        Completer<bool> gateA;
        Completer<bool> gateB;
        QCoro::Task<QStringList> first = runs.run(QStringLiteral("a"), start(QStringLiteral("a"), gateA));
        // Key "a" is under way, so this call joins its run and the start function passed here goes
        // unused: three calls leave just "a" and "b" in started.
        QCoro::Task<QStringList> second = runs.run(QStringLiteral("a"), start(QStringLiteral("a"), gateA));
        QCoro::Task<QStringList> other = runs.run(QStringLiteral("b"), start(QStringLiteral("b"), gateB));
        QCOMPARE(started, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        gateA.complete(true);
        gateB.complete(true);
        QCOMPARE(TestAsync::run(std::move(first)), listed);
        QCOMPARE(TestAsync::run(std::move(second)), listed);
        QCOMPARE(TestAsync::run(std::move(other)), listed);
        Completer<bool> open;
        // Completed beforehand, so the new run does not stop at the gate. The earlier run for "a"
        // has ended, so "a" is started a second time.
        open.complete(true);
        QCOMPARE(TestAsync::run(runs.run(QStringLiteral("a"), start(QStringLiteral("a"), open))), listed);
        QCOMPARE(started, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}));
    }

    // A run that fails leaves no entry behind, and the runs may be dropped while one is under way.
    void keyedRunsForgetFailuresAndMayGoFirst()
    {
        Completer<bool> gate;
        // Declared outside the block so that the waiting task outlives the runs object it came
        // from.
        QCoro::Task<QStringList> failing;
        {
            KeyedSharedRuns<QStringList> runs;
            failing = runs.run(QStringLiteral("a"), [gate] { return failWhenOpened(gate); });
        }
        // The gate opens only after the runs object is destroyed, so the end of the run must reach
        // its waiter without touching that object.
        gate.complete(true);
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(std::move(failing)));

        KeyedSharedRuns<QStringList> runs;
        Completer<bool> refused;
        refused.complete(true);
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(runs.run(QStringLiteral("a"), [refused] { return failWhenOpened(refused); })));
        // The same key straight after its failure: getting the list shows that a fresh run was
        // started and the old error was not handed out again.
        QCOMPARE(TestAsync::run(runs.run(QStringLiteral("a"), [refused] { return listWhenOpened(refused); })), listed);
    }
};

TALVO_TEST_GUILESS_MAIN(TestSharedRun)
#include "tst_sharedrun.moc"
