/*
 * Checks when rereads start, using a fake clock for the delay and reads that stay open until the
 * test completes them. Each reload is given read(), which numbers itself, parks a Completer in
 * Reads and records its number once resumed. Comparing the started count with the applied list
 * then shows how many notices were merged and in which order the results came in.
 */
#include "platform/Completer.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"
#include "ui/widgets/CoalescedReload.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// A screen's rereads after change notices: 80 ms after the last notice, one at a time, the results
// in the order the reads started.
class TestCoalescedReload : public QObject
{
    Q_OBJECT

    struct Reads
    {
        int started = 0;
        QList<int> applied;
        // The reads not finished yet, by start order.
        QList<Completer<int>> open;
    };

    // The pointer is copied into the coroutine frame, so a read can resume after the lambda that
    // started it is gone. The Reads object itself must outlive the reads still open.
    static QCoro::Task<> read(Reads *reads)
    {
        const int number = ++reads->started;
        Completer<int> done;
        // The list holds a copy that resumes this coroutine when completed. Entries are not
        // removed, so open[1] is still the second read after the first has finished.
        reads->open.append(done);
        co_await done;
        reads->applied.append(number);
    }

private Q_SLOTS:
    void noticesCloseTogetherGiveOneRead()
    {
        ScopedFakeClock fake;
        Reads reads;
        CoalescedReload reload([&reads] { return read(&reads); });
        for (int i = 0; i < 20; ++i) {
            reload.notice();
            // Each notice restarts the 80 ms wait, so 79 ms steps never let it expire: 20 steps
            // pass 1580 ms without a read. One more millisecond completes the last wait.
            fake.clock.advance(79ms);
        }
        QCOMPARE(reads.started, 0);
        fake.clock.advance(1ms);
        QCOMPARE(reads.started, 1);
        reads.open[0].complete(0);
        QTRY_COMPARE(reads.applied, QList<int>{1});
    }

    void noticesDuringAReadGiveOneMoreAfterIt()
    {
        ScopedFakeClock fake;
        Reads reads;
        CoalescedReload reload([&reads] { return read(&reads); });
        reload.now();
        QCOMPARE(reads.started, 1);
        for (int i = 0; i < 5; ++i) {
            reload.notice();
            // 100 ms is longer than the wait, so each of the five notices comes due while the
            // first read is open. Together they leave one read pending, which starts when the
            // first ends, without the clock moving again.
            fake.clock.advance(100ms);
        }
        QCOMPARE(reads.started, 1); // one in flight
        reads.open[0].complete(0);
        QTRY_COMPARE(reads.started, 2);
        reads.open[1].complete(0);
        QTRY_COMPARE(reads.applied, (QList<int>{1, 2}));
        QVERIFY(!reload.running());
    }

    void aReadOutlivingItsOwnerIsHarmless()
    {
        ScopedFakeClock fake;
        Reads reads;
        auto reload = std::make_unique<CoalescedReload>([&reads] { return read(&reads); });
        reload->now();
        reload->notice();
        reload.reset();
        fake.clock.advance(100ms);
        reads.open[0].complete(0);
        QTRY_COMPARE(reads.applied, (QList<int>{1}));
        QCOMPARE(reads.started, 1);
    }
};

TALVO_TEST_MAIN(TestCoalescedReload)
#include "tst_coalescedreload.moc"
