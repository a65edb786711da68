#include "chat/HistoryGapFill.h"
#include "db/LocalConversation.h"
#include "protocol/TalvoProtocolException.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("100");
const QString them = QStringLiteral("200");

LocalStoredMessageInsert inserted(qint64 conversationId, qint64 seq)
{
    return LocalStoredMessageInsert(
        {TestStore::message(conversationId * 1000 + seq, conversationId, seq, QStringLiteral("m%1").arg(seq), 0,
                            1'700'000'000'000 + seq, them)});
}

// The server's history as the gap fill reaches it: each conversation's pages close the 50 seqs
// below the one asked for (none of them readable here), fail, or change nothing.
class ScriptedHistoryPages final : public HistoryPages
{
public:
    explicit ScriptedHistoryPages(MessageStore &store) : _store(store) {}

    QCoro::Task<HistoryResult> fetchHistory(qint64 conversationId, std::optional<qint64> beforeSeq) override
    {
        asked.append(conversationId);
        if (const auto failure = failures.constFind(conversationId); failure != failures.cend()) {
            std::rethrow_exception(*failure);
        }
        if (!unchanging.contains(conversationId)) {
            const qint64 toSeq = beforeSeq.value_or(HistoryStretch::historyEnd) - 1;
            LocalHistoryPage page;
            page.conversationId = conversationId;
            page.covers = HistoryStretch{toSeq - 49, toSeq};
            co_await _store.storeHistoryPage(page, me);
        }
        co_return HistoryResult();
    }

    QHash<qint64, std::exception_ptr> failures;
    QSet<qint64> unchanging;
    QList<qint64> asked;

private:
    MessageStore &_store;
};

} // namespace

// The fill of the recorded gaps in the stored history, against a scripted server: what a round
// does with a page that fails, how rounds follow each other, and when a screen's read stops asking.
class TestHistoryGapFill : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    std::unique_ptr<ScopedFakeClock> _fake;
    std::unique_ptr<TestStore> _test;
    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<ScriptedHistoryPages> _pages;

    MessageStore &_store() { return _test->store(); }

    std::shared_ptr<HistoryGapFill> _fill(int pagesPerRound)
    {
        auto fill = std::make_shared<HistoryGapFill>(_context, pagesPerRound);
        fill->setPages(_pages);
        return fill;
    }

    // Messages 1 to 3 and one at `newest`: the gap from the newest stored before up to newest - 1,
    // recorded now.
    void _gapBelow(qint64 conversationId, qint64 newest)
    {
        TestAsync::run(_store().storeArrivedMessages({inserted(conversationId, 1), inserted(conversationId, 2),
                                                      inserted(conversationId, 3), inserted(conversationId, newest)},
                                                     me));
        _fake->clock.advance(1s);
    }

    QStringList _gaps()
    {
        QStringList found;
        for (const LocalHistoryGap &gap : TestAsync::run(_store().getHistoryGaps())) {
            found.append(QStringLiteral("%1:%2-%3").arg(gap.conversationId).arg(gap.fromSeq).arg(gap.toSeq));
        }
        found.sort();
        return found;
    }

private Q_SLOTS:
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        _fake = std::make_unique<ScopedFakeClock>();
        _test = std::make_unique<TestStore>();
        AccountSession session;
        session.uin = me;
        _context = std::make_shared<ChatContext>(
            session, std::shared_ptr<MessageStore>(&_test->store(), [](MessageStore *) {}), ProfileRoots());
        _pages = std::make_shared<ScriptedHistoryPages>(_test->store());
    }

    void cleanup()
    {
        _context->markDisposed();
        _pages.reset();
        _context.reset();
        _test.reset();
        _fake.reset();
        _profile.reset();
    }

    // A gap whose page fails for a reason of its own keeps only itself from being filled: the
    // round goes on to the older gaps, and the failed page still counts against its budget.
    void aGapWhosePageFailsIsSkippedWithinTheBudget_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("pagesPerRound");
        QTest::addColumn<QList<qint64>>("asked");
        QTest::addColumn<QStringList>("left");
        const QStringList failed{"2:4-9", "3:4-9"};
        for (const bool refused : {false, true}) {
            const QByteArray kind = refused ? "a refusal" : "a failure here";
            QTest::newRow(kind + ", budget for all") << refused << 3 << QList<qint64>{3, 2, 1} << failed;
            QTest::newRow(kind + ", budget for two")
                << refused << 2 << QList<qint64>{3, 2} << (QStringList{"1:4-9"} + failed);
        }
    }

    void aGapWhosePageFailsIsSkippedWithinTheBudget()
    {
        QFETCH(bool, refused);
        QFETCH(int, pagesPerRound);
        QFETCH(QList<qint64>, asked);
        QFETCH(QStringList, left);
        for (const qint64 conversationId : {1, 2, 3}) {
            _gapBelow(conversationId, 10);
        }
        for (const qint64 conversationId : {2, 3}) {
            _pages->failures.insert(
                conversationId,
                refused ? std::make_exception_ptr(TalvoProtocolException(QStringLiteral("Malformed request."), 8))
                        : std::make_exception_ptr(std::runtime_error("disk I/O error")));
        }
        TestAsync::run(_fill(pagesPerRound)->fillOpenGaps());
        QCOMPARE(_pages->asked, asked);
        QCOMPARE(_gaps(), left);
    }

    // Once the server refuses a conversation (gone, or no longer the user's to read), nothing of
    // its gaps can be had: they are dropped, whether or not the conversation has a row here.
    void aGapOfAConversationTheServerRefusesIsDropped_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stored");
        QTest::newRow("not found, a stored private conversation") << 10 << true;
        QTest::newRow("permission denied, a task known only from its messages") << 12 << false;
    }

    void aGapOfAConversationTheServerRefusesIsDropped()
    {
        QFETCH(int, code);
        QFETCH(bool, stored);
        if (stored) {
            TestAsync::run(_store().upsertConversation(2, QStringLiteral("Peer"), LocalConversation::typePrivate));
        }
        _gapBelow(1, 10);
        _gapBelow(2, 10);
        _gapBelow(2, 20);
        _pages->failures.insert(2, std::make_exception_ptr(TalvoProtocolException(QStringLiteral("Refused."), code)));
        TestAsync::run(_fill(HistoryGapFill::defaultPagesPerRound)->fillOpenGaps());
        QCOMPARE(_pages->asked, (QList<qint64>{2, 1}));
        QCOMPARE(_gaps(), QStringList());
    }

    // A round whose budget runs out while it still fills is followed by another after a pause,
    // without waiting for a reconnect, until nothing is left.
    void anotherRoundFollowsWhenTheBudgetRunsOut()
    {
        _gapBelow(1, 151);
        const std::shared_ptr<HistoryGapFill> fill = _fill(1);
        TestAsync::run(fill->fillOpenGaps());
        QCOMPARE(_pages->asked.size(), 1);
        QCOMPARE(_gaps(), QStringList{"1:4-100"});

        _fake->clock.advance(HistoryGapFill::pauseBetweenRounds);
        QTRY_COMPARE(_gaps(), QStringList{"1:4-50"});
        _fake->clock.advance(HistoryGapFill::pauseBetweenRounds);
        QTRY_COMPARE(_gaps(), QStringList());
        QCOMPARE(_pages->asked.size(), 3);
        QCOMPARE(_fake->clock.pendingTimers(), 0);
    }

    // A screen's read across a gap that a fetch leaves as it was shows what is stored at once,
    // and the reads after it do not ask for that page again.
    void aScreensReadStopsWhenAFetchChangesNothing()
    {
        _gapBelow(1, 10);
        _pages->unchanging.insert(1);
        const std::shared_ptr<HistoryGapFill> fill = _fill(HistoryGapFill::defaultPagesPerRound);
        for (int read = 0; read < 3; ++read) {
            const QList<LocalMessage> shown = TestAsync::run(fill->getMessagesFillingGaps(1, 10, std::nullopt));
            QCOMPARE(shown.size(), 4);
        }
        QCOMPARE(_pages->asked, QList<qint64>{1});
        QCOMPARE(_gaps(), QStringList{"1:4-9"});
    }
};

TALVO_TEST_GUILESS_MAIN(TestHistoryGapFill)
#include "tst_historygapfill.moc"
