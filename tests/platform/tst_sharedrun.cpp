#include "platform/Completer.h"
#include "platform/SharedRun.h"
#include "platform/StateError.h"
#include "support/TestAsync.h"

#include <QStringList>
#include <QTest>

namespace {

const QStringList listed{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

QCoro::Task<QStringList> listWhenOpened(Completer<bool> gate)
{
    co_await gate;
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
        const SharedRun<QStringList> run(listWhenOpened(gate), [&finished] { ++finished; });
        QCoro::Task<QStringList> first = run.result();
        QCoro::Task<QStringList> second = run.result();
        QVERIFY(!run.isDone());
        gate.complete(true);
        QCOMPARE(TestAsync::run(std::move(first)), listed);
        QCOMPARE(TestAsync::run(std::move(second)), listed);
        QVERIFY(run.isDone());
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
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(run.result()));
    }
};

QTEST_GUILESS_MAIN(TestSharedRun)
#include "tst_sharedrun.moc"
