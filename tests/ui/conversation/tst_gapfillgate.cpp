#include "support/TestRegistry.h"
#include "ui/conversation/GapFillGate.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<LocalHistoryGap>)

namespace {

std::optional<LocalHistoryGap> gap(qint64 fromSeq, qint64 toSeq)
{
    return LocalHistoryGap{.conversationId = 7, .fromSeq = fromSeq, .toSeq = toSeq};
}

} // namespace

class TestGapFillGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aGapStartsAFillAndShowsItsRowUntilItEnds()
    {
        GapFillGate gate;
        const auto first = gate.found(gap(11, 29), true);
        QVERIFY(first.start);
        QCOMPARE(first.shown, gap(11, 29));
        QVERIFY(gate.running());
        // Pages stored by the fill narrow the gap: the row follows it, and no second fill starts.
        const auto during = gate.found(gap(11, 20), true);
        QVERIFY(!during.start);
        QCOMPARE(during.shown, gap(11, 20));
        // Reads while the fill runs may also find the gap closed, or the connection gone.
        QVERIFY(!gate.found(std::nullopt, true).shown);
        QCOMPARE(gate.found(gap(11, 20), false).shown, gap(11, 20));
        gate.finished();
        QVERIFY(!gate.running());
    }

    void offlineNoFillStartsAndNoRowShows()
    {
        GapFillGate gate;
        const auto offline = gate.found(gap(11, 29), false);
        QVERIFY(!offline.start);
        QVERIFY(!offline.shown);
        QVERIFY(!gate.running());
        // Back online, the same gap is asked for: no fill has tried it yet.
        QVERIFY(gate.found(gap(11, 29), true).start);
    }

    void afterAFill_data()
    {
        QTest::addColumn<std::optional<LocalHistoryGap>>("left");
        QTest::addColumn<bool>("starts");
        QTest::newRow("the gap as the fill found it: the server did not help") << gap(11, 29) << false;
        QTest::newRow("a narrower gap: the fill made progress") << gap(11, 20) << true;
        QTest::newRow("another gap") << gap(40, 45) << true;
        QTest::newRow("no gap") << std::optional<LocalHistoryGap>() << false;
    }
    void afterAFill()
    {
        QFETCH(std::optional<LocalHistoryGap>, left);
        QFETCH(bool, starts);
        GapFillGate gate;
        QVERIFY(gate.found(gap(11, 29), true).start);
        gate.finished();
        const auto after = gate.found(left, true);
        QCOMPARE(after.start, starts);
        // The row shows exactly while a fill runs.
        QCOMPARE(after.shown, starts ? left : std::nullopt);
        QCOMPARE(gate.running(), starts);
    }
};

TALVO_TEST_GUILESS_MAIN(TestGapFillGate)
#include "tst_gapfillgate.moc"
