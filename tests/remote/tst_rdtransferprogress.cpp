/*
 * Drives RdTransferProgress with a fake clock and checks the snapshots' own rate arithmetic, so
 * that limits can be tested to the millisecond and the byte. offerRunning may hold a snapshot
 * back, while set records each change of state and feeds the history. Subscribers in the tests
 * count or copy what is emitted.
 */
#include "remote/RdTransferProgress.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QTest>

// The viewer's transfer snapshots: how often running progress is passed on, the rate and time
// left, and the history of finished transfers.

namespace {

RdFileTransferSnapshot snapshot(RdFileTransferState state, qint64 size, qint64 offset)
{
    RdFileTransferSnapshot s;
    s.state = state;
    s.size = size;
    s.offset = offset;
    s.name = QStringLiteral("file.bin");
    return s;
}

} // namespace

class TestRdTransferProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runningProgressIsThrottled_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("passedOn");
        // The first snapshot stands at offset 1000. This row stays 1 ms and 1 byte below both
        // limits; in the next two, 120 ms or 262,144 bytes is enough alone.
        QTest::newRow("soon and little") << qint64(10'000'000) << qint64(119) << qint64(1000 + 262'143) << false;
        QTest::newRow("120 ms later") << qint64(10'000'000) << qint64(120) << qint64(1001) << true;
        QTest::newRow("256 KiB further") << qint64(10'000'000) << qint64(1) << qint64(1000 + 262'144) << true;
        QTest::newRow("reaching the size") << qint64(2000) << qint64(1) << qint64(2000) << true;
        // With size 0 an offset of 1001 would count as having reached the size, unless a size of
        // zero is left out of that test.
        QTest::newRow("an empty file never reaches") << qint64(0) << qint64(1) << qint64(1001) << false;
    }

    void runningProgressIsThrottled()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, offset);
        QFETCH(bool, passedOn);
        FakeClock clock;
        RdTransferProgress progress(clock);
        int emitted = 0;
        // Declared after `emitted` and so destroyed before it, which keeps the lambda's reference
        // valid.
        const Subscription subscription = progress.changes().subscribe([&emitted](const auto &) { ++emitted; });
        // The first running snapshot always goes through.
        progress.offerRunning(snapshot(RdFileTransferState::running, size, 1000));
        QCOMPARE(emitted, 1);
        clock.advance(std::chrono::milliseconds(elapsedMs));
        progress.offerRunning(snapshot(RdFileTransferState::running, size, offset));
        QCOMPARE(emitted, passedOn ? 2 : 1);
        // A snapshot held back does not become the current one either: the offset stays at 1000.
        QCOMPARE(progress.current()->offset, passedOn ? offset : 1000);
    }

    void rateAndTimeLeft_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<std::optional<double>>("rate");
        QTest::addColumn<std::optional<qint64>>("etaMs");
        // 500 bytes in 2 s are 250 per second, and the 500 left take 2000 ms. In the next row 667
        // bytes are left at 333 per second, 2.003 s, given as 2003 ms.
        QTest::newRow("halfway in 2 s") << qint64(2000) << qint64(500) << std::optional(250.0) << std::optional<qint64>(2000);
        QTest::newRow("a third in 1 s") << qint64(1000) << qint64(333) << std::optional(333.0) << std::optional<qint64>(2003);
        // Without elapsed time or moved bytes there is no rate, hence no time left; this also
        // avoids a division by zero. A finished copy still has a rate but nothing left to wait
        // for.
        QTest::newRow("first millisecond") << qint64(0) << qint64(500) << std::optional<double>() << std::optional<qint64>();
        QTest::newRow("nothing moved") << qint64(2000) << qint64(0) << std::optional<double>() << std::optional<qint64>();
        QTest::newRow("done") << qint64(2000) << qint64(1000) << std::optional(500.0) << std::optional<qint64>();
    }

    void rateAndTimeLeft()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, offset);
        QFETCH(std::optional<double>, rate);
        QFETCH(std::optional<qint64>, etaMs);
        RdFileTransferSnapshot s = snapshot(RdFileTransferState::running, 1000, offset);
        s.startedAtMs = 1'000'000;
        QCOMPARE(s.bytesPerSecond(1'000'000 + elapsedMs), rate);
        const auto eta = s.eta(1'000'000 + elapsedMs);
        QCOMPARE(eta ? std::optional(eta->count()) : std::nullopt, etaMs);
    }

    void theHistoryKeepsTheLastTwelveFinished()
    {
        FakeClock clock;
        RdTransferProgress progress(clock);
        QList<RdFileTransferSnapshot> lastHistory;
        const Subscription subscription =
            progress.historyChanges().subscribe([&lastHistory](const auto &history) { lastHistory = history; });
        // The size serves as the transfer's number. Of 13 finished transfers, completed and failed
        // alike, the oldest falls out, leaving 13 down to 2 with the newest first; the preparing
        // and running steps add no entries.
        for (int i = 1; i <= 13; ++i) {
            progress.set(snapshot(RdFileTransferState::preparing, i, 0));
            progress.set(snapshot(RdFileTransferState::running, i, 0));
            progress.set(snapshot(i % 2 ? RdFileTransferState::completed : RdFileTransferState::failed, i, i));
        }
        QCOMPARE(progress.history().size(), 12);
        QCOMPARE(progress.history().first().size, 13);
        QCOMPARE(progress.history().last().size, 2);
        QCOMPARE(lastHistory, progress.history());
    }

    void nothingIsEmittedOnceClosed()
    {
        FakeClock clock;
        RdTransferProgress progress(clock);
        int emitted = 0;
        const Subscription subscription = progress.changes().subscribe([&emitted](const auto &) { ++emitted; });
        progress.close();
        progress.set(snapshot(RdFileTransferState::completed, 1, 1));
        QCOMPARE(emitted, 0);
        // Closing stops the notifications only; the snapshot is still recorded as the current one.
        QVERIFY(progress.current());
    }
};

TALVO_TEST_GUILESS_MAIN(TestRdTransferProgress)
#include "tst_rdtransferprogress.moc"
