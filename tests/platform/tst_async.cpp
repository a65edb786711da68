/*
 * Exercises the platform's asynchronous helpers: timers and sleeps on an exchangeable clock,
 * running a coroutine to its end, reporting errors of detached tasks, a publish/subscribe feed and
 * a count of running work. The timer tests install a fake clock for their scope and move it by
 * hand, so a sleep of 30 seconds costs no real time; other tests go through real waiting and the
 * event loop. State that outlives a call, such as the uncaught-error handler, is put back by the
 * test that changed it.
 */
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/EventFeed.h"
#include "platform/RunningWork.h"
#include "platform/StateError.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

class TestAsyncBasics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fakeClockFiresTimersInDueOrder()
    {
        ScopedFakeClock fake;
        QStringList fired;
        auto late = Clock::instance().schedule(2s, [&] { fired << "late"; });
        auto early = Clock::instance().schedule(1s, [&] { fired << "early"; });
        auto cancelled = Clock::instance().schedule(500ms, [&] { fired << "cancelled"; });
        // Dropping the handle cancels the timer. It would have been due at 500 ms, before the
        // clock stops at 1500 ms, yet "early" alone has fired by then.
        cancelled.reset();
        fake.clock.advance(1500ms);
        QCOMPARE(fired, QStringList{"early"});
        // 1500 ms plus 500 ms lands exactly on 2 s, so a timer due at the very instant the clock
        // stops at must fire too.
        fake.clock.advance(500ms);
        QCOMPARE(fired, (QStringList{"early", "late"}));
        QCOMPARE(fake.clock.pendingTimers(), 0);
    }

    void sleepWaitsOnTheInstalledClock()
    {
        ScopedFakeClock fake;
        const qint64 start = fake.clock.nowMs();
        bool done = false;
        auto sleeper = [](bool &flag) -> QCoro::Task<> {
            co_await Clock::instance().sleep(30s);
            flag = true;
        };
        auto task = sleeper(done);
        fake.clock.advance(29s);
        QVERIFY(!done);
        fake.clock.advance(1s);
        QVERIFY(done);
        QCOMPARE(fake.clock.nowMs() - start, 30'000);
    }

    void systemClockSleepCompletes()
    {
        TestAsync::run(Clock::instance().sleep(1ms));
    }

    void runRethrowsTheTaskError()
    {
        auto failing = []() -> QCoro::Task<int> {
            co_await Clock::instance().sleep(0ms);
            throw StateError(QStringLiteral("Database not opened. Call open(key) first."));
        };
        try {
            TestAsync::run(failing());
            QFAIL("no exception");
        } catch (const StateError &e) {
            QCOMPARE(e.describe(), QStringLiteral("Bad state: Database not opened. Call open(key) first."));
        }
    }

    void detachedTaskErrorsReachTheUncaughtHandler()
    {
        QString where, what;
        installUncaughtAsyncErrorHandler([&](const QString &w, const QString &e) { where = w; what = e; });
        auto failing = []() -> QCoro::Task<> {
            co_await Clock::instance().sleep(0ms);
            throw std::runtime_error("boom");
        };
        startDetached(failing(), QStringLiteral("test"));
        QTRY_COMPARE(what, QStringLiteral("boom"));
        QCOMPARE(where, QStringLiteral("test"));
        // The handler refers to the locals where and what, so it has to be gone before they are.
        installUncaughtAsyncErrorHandler({});
    }

    void eventFeedDeliversToEveryListenerAndSurvivesCancelDuringDelivery()
    {
        EventFeed<int> feed;
        QList<int> a, b;
        Subscription subB;
        // Cancels the second listener while the value 1 is being delivered. That b stays empty
        // shows a cancelled listener misses even the value under way, not just the next one.
        auto subA = feed.stream().subscribe([&](int v) { a << v; subB.cancel(); });
        subB = feed.stream().subscribe([&](int v) { b << v; });
        feed.publish(1);
        feed.publish(2);
        QCOMPARE(a, (QList<int>{1, 2}));
        QCOMPARE(b, QList<int>{});
        QCOMPARE(feed.listenerCount(), 1);

        auto outlives = std::make_unique<EventFeed<int>>();
        auto sub = outlives->stream().subscribe([](int) {});
        outlives.reset();
        sub.cancel(); // the feed is gone; cancelling must be harmless
    }

    // The owner's wait ends only once the last piece of work is over, and at once when none runs.
    void runningWorkIsIdleOnlyOnceTheLastEntryIsGone()
    {
        RunningWork work;
        TestAsync::run(work.idle());
        // The optionals let the test end each entry at a moment of its choosing, by reset, instead
        // of at the end of the scope.
        std::optional<RunningWork::Entry> first(work.enter());
        std::optional<RunningWork::Entry> second(work.enter());
        bool idle = false;
        // The coroutine takes its references as parameters, not captures: this closure is a
        // temporary that is gone after the statement, while the coroutine is still suspended and
        // would find its captures destroyed.
        auto waiting = [](RunningWork &work, bool &idle) -> QCoro::Task<> {
            co_await work.idle();
            idle = true;
        }(work, idle);
        first.reset();
        // Gives a waiter that was woken too early the chance to run and set idle, which the next
        // check would catch.
        QCoreApplication::processEvents();
        QVERIFY(!idle);
        second.reset();
        TestAsync::run(std::move(waiting));
        QVERIFY(idle);
        QCOMPARE(work.running(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestAsyncBasics)
#include "tst_async.moc"
