/*
 * Checks with data tables which range of sequence numbers a fetched history page accounts for. One
 * calculation bounds the range by what is stored on the device, a second ignores the store and can
 * reach the start of the history, and a third tells whether a page holds each number in a given
 * range. Ranges include both ends, and an empty optional means the page accounts for nothing.
 */
#include "chat/HistoryPageSpan.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

HistoryResult page(const QList<qint64> &seqs, bool hasMore)
{
    HistoryResult result;
    for (const qint64 seq : seqs) {
        HistoryMessage message;
        // The id differs from the seq, so code that mixed up the two would give a wrong span.
        message.messageId = seq * 10;
        message.seq = seq;
        result.messages.append(message);
    }
    result.hasMore = hasMore;
    return result;
}

} // namespace

// What a history page speaks for: the stored messages it tells about, and the recorded gaps it
// closes.
class TestHistoryPageSpan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spans_data()
    {
        QTest::addColumn<QList<qint64>>("seqs");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<std::optional<qint64>>("beforeSeq");
        QTest::addColumn<std::optional<qint64>>("newestStored");
        QTest::addColumn<std::optional<HistoryPageSpan>>("expected");
        // A test data row needs each value in its column's exact type, so the empty optionals are
        // typed constants rather than a bare nullopt.
        const std::optional<qint64> none;
        const std::optional<HistoryPageSpan> nothing;
        QTest::newRow("nothing stored") << QList<qint64>{5, 6} << true << none << none << nothing;
        // The span starts at the page's lowest seq, whatever the message order, and ends at the
        // newest stored one. Stored messages 7 to 9 are thus covered although the page does not
        // contain them.
        QTest::newRow("newest page, older ones left") << QList<qint64>{6, 5} << true << none << std::optional<qint64>(9)
                                                      << std::optional<HistoryPageSpan>({5, 9});
        // The device may keep messages from before the server's oldest one: those stay.
        QTest::newRow("newest page, nothing older") << QList<qint64>{5, 6} << false << none << std::optional<qint64>(9)
                                                    << std::optional<HistoryPageSpan>({5, 9});
        // With a bound of 7 the span ends at 7 - 1 = 6, not at the newest stored 9, because the
        // page was asked for below the bound.
        QTest::newRow("older page") << QList<qint64>{3, 4} << true << std::optional<qint64>(7)
                                    << std::optional<qint64>(9) << std::optional<HistoryPageSpan>({3, 6});
        // The lowest seq 5 lies above the newest stored 4, so the range would be reversed and no
        // stored message is concerned.
        QTest::newRow("page newer than all stored")
            << QList<qint64>{5, 6} << true << none << std::optional<qint64>(4) << nothing;
        // An empty page has no lowest seq to start from, so it gives no span here, with or without
        // more history left.
        QTest::newRow("empty, nothing left") << QList<qint64>{} << false << none << std::optional<qint64>(9) << nothing;
        QTest::newRow("empty older page, nothing left")
            << QList<qint64>{} << false << std::optional<qint64>(3) << std::optional<qint64>(9) << nothing;
        QTest::newRow("empty, yet more said to be left")
            << QList<qint64>{} << true << none << std::optional<qint64>(9) << nothing;
    }

    void spans()
    {
        QFETCH(QList<qint64>, seqs);
        QFETCH(bool, hasMore);
        QFETCH(std::optional<qint64>, beforeSeq);
        QFETCH(std::optional<qint64>, newestStored);
        QFETCH(std::optional<HistoryPageSpan>, expected);
        QCOMPARE(HistoryPageSpan::ofHistoryTheServerStillKeeps(page(seqs, hasMore), beforeSeq, newestStored), expected);
    }

    void filledSpans_data()
    {
        QTest::addColumn<HistoryPageSpan>("span");
        QTest::addColumn<QList<qint64>>("seqs");
        QTest::addColumn<bool>("filled");
        QTest::newRow("the one message of a sync's page") << HistoryPageSpan{5, 5} << QList<qint64>{5} << true;
        QTest::newRow("stored newer than the page") << HistoryPageSpan{5, 9} << QList<qint64>{5} << false;
        QTest::newRow("every seq") << HistoryPageSpan{3, 6} << QList<qint64>{6, 3, 4, 5} << true;
        // The page has four messages and the span 3 to 6 has four seqs, yet 5 is missing and 7
        // lies outside. Comparing the counts alone would wrongly pass.
        QTest::newRow("a gap, and one beyond") << HistoryPageSpan{3, 6} << QList<qint64>{3, 4, 6, 7} << false;
    }

    void filledSpans()
    {
        QFETCH(HistoryPageSpan, span);
        QFETCH(QList<qint64>, seqs);
        QFETCH(bool, filled);
        // The more-to-come flag is fixed to true because these rows are about the seqs alone.
        QCOMPARE(span.isFilledBy(page(seqs, true)), filled);
    }

    // Unlike the stored messages, the gaps close down to the start of the history once the server
    // says nothing older is left.
    void spansWithNothingMoreToFetch_data()
    {
        QTest::addColumn<QList<qint64>>("seqs");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<std::optional<qint64>>("beforeSeq");
        QTest::addColumn<std::optional<HistoryPageSpan>>("expected");
        const std::optional<qint64> none;
        const auto span = [](qint64 from, qint64 to) { return std::optional<HistoryPageSpan>({from, to}); };
        constexpr qint64 start = HistoryStretch::historyStart;
        // Without a bound the upper end is the page's own highest seq, as no stored message is
        // passed in to extend it.
        QTest::newRow("newest page, older ones left") << QList<qint64>{6, 5} << true << none << span(5, 6);
        QTest::newRow("newest page, nothing older") << QList<qint64>{5, 6} << false << none << span(start, 6);
        // The bound sets the upper end again: the page stops at 4, but asking below 7 also settles
        // 5 and 6.
        QTest::newRow("older page") << QList<qint64>{3, 4} << true << std::optional<qint64>(7) << span(3, 6);
        QTest::newRow("older page, nothing older")
            << QList<qint64>{3, 4} << false << std::optional<qint64>(7) << span(start, 6);
        // An empty page with nothing left and no bound settles the whole history. With a bound of
        // 3, as in the next row, it settles the start up to 2.
        QTest::newRow("empty, nothing left")
            << QList<qint64>{} << false << none << span(start, HistoryStretch::historyEnd);
        QTest::newRow("empty older page, nothing left")
            << QList<qint64>{} << false << std::optional<qint64>(3) << span(start, 2);
        // An empty page that claims more is left gives no lower end, so no gap may be closed on
        // its word.
        QTest::newRow("empty, yet more said to be left")
            << QList<qint64>{} << true << std::optional<qint64>(3) << std::optional<HistoryPageSpan>();
        // The lowest seq 7 is above the upper end 7 - 1 = 6, so the page holds nothing from the
        // range that was asked for.
        QTest::newRow("items at or above the bound")
            << QList<qint64>{7, 8} << true << std::optional<qint64>(7) << std::optional<HistoryPageSpan>();
    }

    void spansWithNothingMoreToFetch()
    {
        QFETCH(QList<qint64>, seqs);
        QFETCH(bool, hasMore);
        QFETCH(std::optional<qint64>, beforeSeq);
        QFETCH(std::optional<HistoryPageSpan>, expected);
        QCOMPARE(HistoryPageSpan::ofNothingMoreToFetch(page(seqs, hasMore), beforeSeq), expected);
    }
};

TALVO_TEST_GUILESS_MAIN(TestHistoryPageSpan)

#include "tst_historypagespan.moc"
