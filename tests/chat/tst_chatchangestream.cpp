/*
 * Pins down how ChatChangeEmitter delivers: raise() only schedules, and listeners run later from
 * the event loop. The tests therefore raise first, check that nothing was heard, and then let
 * events run. Where silence is expected, they use a second listener or a short fixed wait to show
 * that the delivery had its chance.
 */
#include "chat/ChatChangeStream.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

// The streams through which the screens follow the chat service.
class TestChatChangeStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversLaterInOrder()
    {
        ChatChangeEmitter<qint64> emitter;
        QList<qint64> first;
        QList<qint64> second;
        const Subscription one = emitter.stream().listen([&](const qint64 &id) { first.append(id); });
        const Subscription two = emitter.stream().listen([&](const qint64 &id) { second.append(id); });
        emitter.raise(7);
        emitter.raise(3);
        emitter.raise(7);
        QVERIFY(first.isEmpty()); // never inside the raising call
        // The second 7 arrives as well: equal values are not merged, and 7, 3, 7 keeps its order.
        QTRY_COMPARE(first, (QList<qint64>{7, 3, 7}));
        QCOMPARE(second, first);
    }

    void aLateListenerHearsOnlyLaterChanges()
    {
        ChatChangeEmitter<> emitter;
        int early = 0;
        int late = 0;
        const Subscription first = emitter.stream().listen([&] { ++early; });
        emitter.raise();
        // Subscribed after the raise but before its delivery, so who hears a change is settled
        // when it is raised.
        const Subscription second = emitter.stream().listen([&] { ++late; });
        QTRY_COMPARE(early, 1);
        QCOMPARE(late, 0);
        emitter.raise();
        QTRY_COMPARE(late, 1);
        QCOMPARE(early, 2);
    }

    void cancellingStopsDeliveriesOnTheirWay()
    {
        ChatChangeEmitter<> emitter;
        int heard = 0;
        int other = 0;
        Subscription subscription = emitter.stream().listen([&] { ++heard; });
        const Subscription witness = emitter.stream().listen([&] { ++other; });
        emitter.raise();
        subscription.cancel();
        // The witness hears the same raise, which shows the delivery took place and the cancelled
        // listener was left out.
        QTRY_COMPARE(other, 1);
        QCOMPARE(heard, 0);
    }

    void closingDropsWhatIsPendingAndEverythingAfter()
    {
        ChatChangeEmitter<> emitter;
        int heard = 0;
        const Subscription subscription = emitter.stream().listen([&] { ++heard; });
        emitter.raise();
        emitter.close();
        emitter.raise();
        const Subscription afterwards = emitter.stream().listen([&] { ++heard; });
        QTest::qWait(20);
        QCOMPARE(heard, 0);
        // Neither the listener from before close() nor the one added after it is counted.
        QCOMPARE(emitter.listenerCount(), 0);
    }

    void aThrowingListenerDoesNotSilenceTheOthers()
    {
        LogCapture log;
        ChatChangeEmitter<int> emitter;
        QList<int> heard;
        const Subscription bad = emitter.stream().listen([](const int &) { throw std::runtime_error("screen gone"); });
        const Subscription good = emitter.stream().listen([&](const int &value) { heard.append(value); });
        emitter.raise(1);
        emitter.raise(2);
        QTRY_COMPARE(heard, (QList<int>{1, 2}));
        // One line per failed delivery: two raises, two lines.
        QCOMPARE(log.linesStartingWith("talvo.chat", "changeListener failed").size(), 2);
    }

    void aListenerMayCancelItselfWhileHearing()
    {
        ChatChangeEmitter<> emitter;
        int heard = 0;
        // Declared before it is assigned so that the listener can capture it; later delivery means
        // the assignment is done when the listener runs.
        Subscription subscription;
        subscription = emitter.stream().listen([&] {
            ++heard;
            subscription.cancel();
        });
        emitter.raise();
        // Already on its way when the first delivery cancels, this second raise must not be heard.
        emitter.raise();
        QTRY_COMPARE(heard, 1);
        QTest::qWait(20);
        QCOMPARE(heard, 1);
    }
};

TALVO_TEST_GUILESS_MAIN(TestChatChangeStream)
#include "tst_chatchangestream.moc"
