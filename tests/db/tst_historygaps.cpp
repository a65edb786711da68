#include "StoreFixtures.h"
#include "db/MessageStore.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QTest>

using TestAsync::run;

using namespace StoreFixtures;

Q_DECLARE_METATYPE(HistoryStretch)

namespace {

const QString them = QStringLiteral("200");

LocalStoredMessageInsert inserted(qint64 seq, const QString &sender = them, qint64 conversationId = 1)
{
    return LocalStoredMessageInsert({TestStore::message(conversationId * 1000 + seq, conversationId, seq,
                                                        QStringLiteral("m%1").arg(seq), 0, base + seq, sender)});
}

QList<LocalStoredMessageInsert> seqRange(qint64 from, qint64 to, const QString &sender = them)
{
    QList<LocalStoredMessageInsert> page;
    for (qint64 seq = from; seq <= to; ++seq) {
        page.append(inserted(seq, sender));
    }
    return page;
}

// A page of conversation 1's server history.
LocalHistoryPage historyPage(QList<LocalStoredMessageInsert> messages, std::optional<HistoryStretch> covers,
                             std::optional<qint64> newestSeq = std::nullopt)
{
    LocalHistoryPage page;
    page.conversationId = 1;
    page.messages = std::move(messages);
    page.covers = covers;
    page.newestSeq = newestSeq;
    return page;
}

// The gaps as "from-to" texts, the way the tables give them.
QStringList gapsOf(MessageStore &store, qint64 conversationId = 1)
{
    QStringList found;
    for (const LocalHistoryGap &gap : run(store.getHistoryGaps())) {
        if (gap.conversationId == conversationId) {
            found.append(QStringLiteral("%1-%2").arg(gap.fromSeq).arg(gap.toSeq));
        }
    }
    found.sort();
    return found;
}

} // namespace

// The gaps of the stored history: opened by a message stored far above the newest one, closed
// by the pages that speak for them, kept with the conversation.
class TestHistoryGaps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aMessageFarAboveTheNewestOpensAGap()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 1));
        run(s.storeHistoryPage(TestStore::historyPage(seqRange(1, 3)), me));
        QCOMPARE(gapsOf(s), QStringList());

        run(s.storeArrivedMessages({inserted(10)}, me));
        QCOMPARE(gapsOf(s), QStringList{"4-9"});
        run(s.insertMessage(inserted(12, me).message())); // a send's reply
        QCOMPARE(gapsOf(s), (QStringList{"11-11", "4-9"}));
        run(s.storeArrivedMessages({inserted(11)}, me)); // a late push closes its own seq
        QCOMPARE(gapsOf(s), QStringList{"4-9"});

        // With the newer messages gone, the next one far above reaches down to the old gap.
        run(s.removeMessagesGoneFromServer(1, {1010, 1011, 1012}));
        run(s.storeArrivedMessages({inserted(20)}, me));
        QCOMPARE(gapsOf(s), QStringList{"4-19"});

        // Nothing stored before: what lies below the first message is the far end, not a gap.
        run(s.storeArrivedMessages({inserted(50, them, 2)}, me));
        QCOMPARE(gapsOf(s, 2), QStringList());
    }

    void aPageClosesWhatItSpeaksFor_data()
    {
        QTest::addColumn<std::optional<HistoryStretch>>("covers");
        QTest::addColumn<QStringList>("left");
        const auto stretch = [](qint64 from, qint64 to) {
            return std::optional<HistoryStretch>(HistoryStretch{from, to});
        };
        QTest::newRow("its newer part") << stretch(6, 20) << QStringList{"4-5"};
        QTest::newRow("its older part") << stretch(1, 7) << QStringList{"8-9"};
        QTest::newRow("its middle") << stretch(5, 6) << (QStringList{"4-4", "7-9"});
        QTest::newRow("to the start") << stretch(HistoryStretch::historyStart, 12) << QStringList();
        QTest::newRow("beside it") << stretch(10, 12) << QStringList{"4-9"};
        QTest::newRow("nothing") << std::optional<HistoryStretch>() << QStringList{"4-9"};
    }

    void aPageClosesWhatItSpeaksFor()
    {
        QFETCH(std::optional<HistoryStretch>, covers);
        QFETCH(QStringList, left);
        TestStore test;
        MessageStore &s = test.store();
        run(s.storeHistoryPage(TestStore::historyPage(seqRange(1, 3)), me));
        run(s.storeArrivedMessages({inserted(10)}, me));
        // Even a page none of whose messages could be stored speaks for its stretch.
        run(s.storeHistoryPage(historyPage({}, covers), me));
        QCOMPARE(gapsOf(s), left);
    }

    // Pages of one unbroken history record no gap in whatever order they come: each speaks for the
    // stretch from its oldest message to its newest.
    void pagesOfAnUnbrokenHistoryRecordNoGap_data()
    {
        QTest::addColumn<qint64>("firstFrom");
        QTest::addColumn<qint64>("firstTo");
        QTest::addColumn<qint64>("secondFrom");
        QTest::addColumn<qint64>("secondTo");
        QTest::newRow("a newer page above") << qint64(1) << qint64(3) << qint64(4) << qint64(10);
        QTest::newRow("an older page below") << qint64(4) << qint64(10) << qint64(1) << qint64(3);
        QTest::newRow("a newer page overlapping") << qint64(1) << qint64(5) << qint64(3) << qint64(10);
    }

    void pagesOfAnUnbrokenHistoryRecordNoGap()
    {
        QFETCH(qint64, firstFrom);
        QFETCH(qint64, firstTo);
        QFETCH(qint64, secondFrom);
        QFETCH(qint64, secondTo);
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 1));
        run(s.storeHistoryPage(TestStore::historyPage(seqRange(firstFrom, firstTo)), me));
        run(s.storeHistoryPage(TestStore::historyPage(seqRange(secondFrom, secondTo)), me));
        QCOMPARE(gapsOf(s), QStringList());
        QCOMPARE(seqs(run(s.getMessages(1, 20, std::nullopt, me))).size(), 10);
        QCOMPARE(run(s.getConversation(1))->lastMessageSeq(), std::optional<qint64>(10));
    }

    // What arrived while the device was away counts as unread when a page brings it: above the
    // newest stored before or in a gap, not the user's own, above what the user read. The far end
    // of the history counts for nothing.
    void pagesCountWhatArrivedWhileAwayAsUnread()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 1));
        run(s.storeHistoryPage(TestStore::historyPage(seqRange(20, 22)), me));
        run(s.clearUnread(1, 22));

        run(s.storeHistoryPage(historyPage({inserted(30)}, HistoryStretch{30, 30}), me));
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 1);
        QCOMPARE(gapsOf(s), QStringList{"23-29"});

        // The gap's page: 23 to 29, one of them the user's own, two of them read on another
        // device (the user's own read receipt said up to 24), and 30 again.
        QList<LocalStoredMessageInsert> fill = seqRange(23, 30);
        fill[3] = inserted(26, me);
        run(s.clearUnread(1, 24));
        run(s.storeHistoryPage(historyPage(fill, HistoryStretch{23, 30}), me));
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 4); // 25, 27, 28, 29
        QCOMPARE(gapsOf(s), QStringList());
        run(s.storeArrivedMessages({inserted(31), inserted(24)}, me));
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 5);

        // Older history paged in at the far end.
        run(s.storeHistoryPage(historyPage(seqRange(10, 19), HistoryStretch{10, 19}), me));
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 5);
        QCOMPARE(seqs(run(s.getMessages(1, 100, std::nullopt, me))).size(), 22);
    }

    // A page speaks for its newest seq even when that message cannot be stored (one this device
    // cannot read): what came below it is read and counted all the same, and the newest message
    // read heads the conversation.
    void aPageOpensTheGapBelowItsNewestSeqWhetherOrNotItIsStored()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 0));
        run(s.storeArrivedMessages(seqRange(1, 3), me));
        run(s.clearUnread(1, 3));

        run(s.storeHistoryPage(historyPage({}, HistoryStretch{30, 30}, 30), me));
        QCOMPARE(gapsOf(s), QStringList{"4-29"});
        run(s.storeHistoryPage(historyPage(seqRange(4, 29), HistoryStretch{4, 29}, 29), me));
        QCOMPARE(gapsOf(s), QStringList());
        const std::optional<LocalConversation> conversation = run(s.getConversation(1));
        QCOMPARE(conversation->unreadCount(), 26);
        QCOMPARE(conversation->lastMessageText(), QStringLiteral("m29"));
        QCOMPARE(conversation->lastMessageSeq(), std::optional<qint64>(29));

        // Far below what is stored, a page's newest seq opens nothing.
        run(s.storeHistoryPage(historyPage({}, std::nullopt, 2), me));
        QCOMPARE(gapsOf(s), QStringList());
    }

    // What a page holds but could not read for now (the connection broke under it) stays open
    // within the stretch the page closes, and above everything stored.
    void whatCouldNotBeReadForNowStaysOpen()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.storeArrivedMessages(seqRange(1, 3), me));
        run(s.storeArrivedMessages({inserted(10)}, me));
        QList<LocalStoredMessageInsert> read = seqRange(4, 9);
        read.removeAt(2);
        LocalHistoryPage page = historyPage(read, HistoryStretch{4, 9}, 9);
        page.readLater = {6};
        run(s.storeHistoryPage(page, me));
        QCOMPARE(gapsOf(s), QStringList{"6-6"});

        LocalHistoryPage newest = historyPage({}, HistoryStretch{12, 12}, 12);
        newest.readLater = {12};
        run(s.storeHistoryPage(newest, me));
        QCOMPARE(gapsOf(s), (QStringList{"11-12", "6-6"}));
    }

    // A page asked for while its conversation was stored, coming after the conversation was
    // deleted, leaves nothing behind; one of a conversation known only from its messages (a task
    // whose row comes with the task list) is stored as ever.
    void aPageForAConversationDeletedMeanwhileStoresNothing()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 1));
        run(s.storeArrivedMessages({inserted(1)}, me));
        run(s.deleteConversation(1));
        LocalHistoryPage late = historyPage(seqRange(1, 3), HistoryStretch{1, 3}, 3);
        late.forStoredConversation = true;
        run(s.storeHistoryPage(late, me));
        QVERIFY(run(s.getMessages(1, 10, std::nullopt, me)).isEmpty());
        QVERIFY(!run(s.getConversation(1)));

        late.forStoredConversation = false;
        run(s.storeHistoryPage(late, me));
        QCOMPARE(seqs(run(s.getMessages(1, 10, std::nullopt, me))), (QList<qint64>{1, 2, 3}));
    }

    // Only an explicit deletion is remembered; a message only missing from a page comes back
    // with the next page that shows it.
    void aMessageMissingFromAPageMayComeBack()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.storeHistoryPage(TestStore::historyPage(seqRange(1, 3)), me));
        run(s.removeMessagesGoneFromServer(1, {1002}));
        run(s.deleteMessages(1, {1003}));
        QVERIFY(!run(s.wasMessageDeleted(1002)));
        QVERIFY(run(s.wasMessageDeleted(1003)));
        run(s.storeHistoryPage(historyPage(seqRange(1, 3), HistoryStretch{1, 3}), me));
        QCOMPARE(seqs(run(s.getMessages(1, 10, std::nullopt, me))), (QList<qint64>{1, 2}));
    }

    void aConversationGoesWithItsGapsAndKeptCopies()
    {
        TestStore test;
        MessageStore &s = test.store();
        for (const qint64 conversationId : {1, 2}) {
            run(s.upsertConversation(conversationId, QStringLiteral("c"), 0));
            run(s.storeHistoryPage(TestStore::historyPage({inserted(1, them, conversationId)}), me));
            run(s.storeArrivedMessages({inserted(5, them, conversationId)}, me));
        }
        {
            RawSqlite raw(test.databasePath());
            for (const int conversationId : {1, 2}) {
                raw.exec(QStringLiteral("INSERT INTO e2e_read_copies (peer_device_id, ciphertext_digest, plaintext, "
                                        "read_at, conversation_id, message_id) VALUES ('d', x'%1', x'00', 1, %1, 7)")
                             .arg(conversationId, 2, 10, QLatin1Char('0')));
            }
        }
        run(s.deleteConversation(1));
        QCOMPARE(gapsOf(s, 1), QStringList());
        QCOMPARE(gapsOf(s, 2), QStringList{"2-4"});
        // The server no longer giving a conversation's history drops its gaps alone.
        run(s.forgetHistoryGaps(2));
        QCOMPARE(gapsOf(s, 2), QStringList());
        RawSqlite raw(test.databasePath());
        QCOMPARE(raw.value(QStringLiteral("SELECT group_concat(conversation_id) FROM e2e_read_copies")).toString(),
                 QStringLiteral("2"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestHistoryGaps)
#include "tst_historygaps.moc"
