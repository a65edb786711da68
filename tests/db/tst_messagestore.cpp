/*
 * Drives MessageStore through its asynchronous calls and checks what it keeps, merges, orders and
 * refuses. A test slot builds its own TestStore, waits for the calls with run, and reads the
 * outcome back through the store's getters or, where a raw column matters, through RawSqlite on
 * the same database file. Slots ending in _data supply rows to the slot of the same name, which
 * picks them up with QFETCH. Times are written as offsets from one shared base, so an expected
 * value can be traced to the call that set it. Where updated_at is checked against a moving time,
 * a ScopedFakeClock is set before the store is built and moved by hand between calls.
 */
#include "StoreFixtures.h"
#include "db/MessageStore.h"
#include "db/SqliteException.h"
#include "platform/FormatException.h"
#include "support/FakeClock.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QTest>

#include <limits>

using TestAsync::run;

using namespace StoreFixtures;

namespace {

// Wraps a message for the batch calls and leaves the second field empty, so tests that care just
// about messages need not fill it in.
LocalStoredMessageInsert inserted(const LocalMessage &message)
{
    return LocalStoredMessageInsert({message, std::nullopt});
}

} // namespace

class TestMessageStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts pairs of upserts for ids that do not exist yet. If both halves of a pair looked for
    // the row, found none and inserted, the second would collide on the id; here it has to end up
    // as an update of the first.
    void overlappingUpsertsOfANewIdBothLand()
    {
        TestStore test;
        MessageStore &s = test.store();
        // Both calls are under way before either finishes.
        auto first = s.upsertConversation(77, QStringLiteral("first"), 0);
        auto second = s.upsertConversation(77, QStringLiteral("second"), 1);
        auto contactA = s.upsertContact(QStringLiteral("5"), QStringLiteral("A"), std::nullopt, false, true, std::nullopt);
        auto contactB = s.upsertContact(QStringLiteral("5"), QStringLiteral("B"), std::nullopt, false, false, std::nullopt);
        // The two entries share a ref but fill in different fields, so the row must end with the
        // mime type of the first and the path of the second.
        auto mediaA = s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "m", .mimeType = "image/png"}));
        auto mediaB = s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "m", .localPath = "/m.png"}));
        auto callA = s.upsertCallHistoryEntry("c", 77, true, 1, std::nullopt, "5", 0, at(base));
        auto callB = s.upsertCallHistoryEntry("c", 77, true, 1, std::nullopt, "5", 3, at(base + 5));
        // The calls are awaited in the order they were started, and the later call of each pair is
        // expected to have the last word: title "second", type 1, contact name "B".
        run(std::move(first));
        run(std::move(second));
        run(std::move(contactA));
        run(std::move(contactB));
        run(std::move(mediaA));
        run(std::move(mediaB));
        run(std::move(callA));
        run(std::move(callB));
        const auto conversation = *run(s.getConversation(77));
        QCOMPARE(conversation.title(), std::optional<QString>("second"));
        QCOMPARE(conversation.type(), 1);
        QCOMPARE(run(s.getContact("5"))->serverDisplayName(), QStringLiteral("B"));
        const auto media = *run(s.getMediaEntry("m"));
        QCOMPARE(media.mimeType(), std::optional<QString>("image/png"));
        QCOMPARE(media.localPath(), std::optional<QString>("/m.png"));
        // The later call's state 3 replaces state 0.
        QCOMPARE(run(s.getCallHistory(5)).first().state(), 3);
        // The start time is the exception to the later call winning: the second call passed base +
        // 5, yet the column keeps base from the first. It is read raw to compare the stored number
        // itself.
        RawSqlite raw(test.databasePath());
        QCOMPARE(raw.value("SELECT started_at FROM call_history").toLongLong(), base);
    }

    void upsertConversationKeepsWhatIsNotGiven()
    {
        // The clock is set before the store exists, so updated_at can be compared with exact
        // values.
        ScopedFakeClock fake;
        fake.clock.setNowMs(base);
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(5, std::nullopt, 0));
        RawSqlite raw(test.databasePath());
        // A new row with no options can be written to, is not a bot, takes its updated_at from the
        // clock and has a NULL title rather than an empty one.
        QCOMPARE(raw.rows("SELECT can_send_messages, is_bot, updated_at, title FROM conversations").first(),
                 (QVariantList{qint64(1), qint64(0), base, QVariant()}));
        run(s.upsertConversation(5, QStringLiteral("Alice"), 0, {.peerUin = "42", .groupRole = 1}));
        fake.clock.setNowMs(base + 1000);
        // A missing title keeps "Alice", and the unmentioned peer and role stay, while the type is
        // replaced because it is a required argument. The clock is already at base + 1000, so the
        // base expected below proves that touchUpdatedAt = false left the time alone.
        run(s.upsertConversation(5, std::nullopt, 1, {.canSendMessages = false, .isBot = true, .touchUpdatedAt = false}));
        QCOMPARE(raw.rows("SELECT type, title, peer_uin, group_role, can_send_messages, is_bot, updated_at FROM conversations").first(),
                 (QVariantList{qint64(1), "Alice", "42", qint64(1), qint64(0), qint64(1), base}));
        // Without the option an upsert does touch the time, even when it changes nothing else.
        run(s.upsertConversation(5, std::nullopt, 1));
        QCOMPARE(raw.value("SELECT updated_at FROM conversations").toLongLong(), base + 1000);
    }

    // The conversation already shows seq 10 with text "ten". A lower seq must leave that alone, a
    // higher one must replace it, and both ways of storing have to agree.
    void summaryMovesOnlyForward_data()
    {
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<bool>("asPage");
        QTest::addColumn<qint64>("expectedSeq");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("older single message") << qint64(3) << false << qint64(10) << "ten";
        QTest::newRow("newer single message") << qint64(11) << false << qint64(11) << "new";
        // An equal seq still refreshes the text: the same message stored again may carry newer
        // content, so the comparison cannot demand a strictly higher seq.
        QTest::newRow("same message again") << qint64(10) << false << qint64(10) << "new";
        QTest::newRow("older page") << qint64(3) << true << qint64(10) << "ten";
        QTest::newRow("newer page") << qint64(11) << true << qint64(11) << "new";
    }

    void summaryMovesOnlyForward()
    {
        QFETCH(qint64, seq);
        QFETCH(bool, asPage);
        QFETCH(qint64, expectedSeq);
        QFETCH(QString, expectedText);
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 0));
        run(s.insertMessage(TestStore::message(110, 1, 10, "ten", 0, base + 10)));
        // Seq 10 reuses id 110, so it is the same message again; the others get their own id, such
        // as 103 for seq 3. A different id at seq 10 would break the uniqueness of sequence
        // numbers that failingBatchStoresNothing relies on.
        const auto message = TestStore::message(seq == 10 ? 110 : 100 + seq, 1, seq, "new", 0, base + seq);
        if (asPage) {
            // The page also holds a message with seq 1, older than the summary, so the outcome
            // depends on the newest message of the page: 1 and 3 change nothing, 1 and 11 move it
            // to 11.
            const auto first = inserted(TestStore::message(500, 1, 1, "one", 0, base));
            run(s.storeHistoryPage(TestStore::historyPage({first, inserted(message)}), me));
        } else {
            run(s.insertMessage(message));
        }
        const auto conversation = *run(s.getConversation(1));
        QCOMPARE(conversation.lastMessageSeq(), std::optional<qint64>(expectedSeq));
        QCOMPARE(conversation.lastMessageText(), std::optional<QString>(expectedText));
        // Each message is dated base plus its seq, so this also shows that the time comes from the
        // same message as the text and seq.
        QCOMPARE(conversation.lastMessageAt(), std::optional<QDateTime>(at(base + expectedSeq)));
    }

    // Types 1, 2 and 4 are summarised by a fixed marker in place of their caption, while types 0
    // and 3 show the text itself.
    void summaryTextByContentType_data()
    {
        QTest::addColumn<int>("contentType");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::newRow("text") << 0 << std::optional<QString>("caption");
        QTest::newRow("image") << 1 << std::optional<QString>("__image_message__");
        QTest::newRow("video") << 2 << std::optional<QString>("__video_message__");
        QTest::newRow("file") << 3 << std::optional<QString>("caption");
        QTest::newRow("voice") << 4 << std::optional<QString>("__voice_message__");
    }

    // The summary text is produced in two places, when a message is inserted and when
    // refreshConversationSummary works it out from the stored rows. Both must give the same text
    // for a content type.
    void summaryTextByContentType()
    {
        QFETCH(int, contentType);
        QFETCH(std::optional<QString>, summary);
        ScopedFakeClock fake;
        fake.clock.setNowMs(base + 99);
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 0));
        run(s.insertMessage(TestStore::message(10, 1, 1, "older", 0, base)));
        run(s.insertMessage(TestStore::message(11, 1, 2, "caption", contentType, base + 5)));
        QCOMPARE(run(s.getConversation(1))->lastMessageText(), summary);
        // With the newest message gone, the refresh falls back to the next one below it, so the
        // summary can move backwards here, which an insert does not allow.
        run(s.deleteMessages(1, {11}));
        run(s.refreshConversationSummary(1));
        QCOMPARE(run(s.getConversation(1))->lastMessageText(), std::optional<QString>("older"));
        // insertMessage brings a deleted id back, unlike the page and arrival calls in
        // aDeletedMessageIsNotStoredAgain. If it did not, the refresh below would still find
        // "older".
        run(s.insertMessage(TestStore::message(11, 1, 2, "caption", contentType, base + 5)));
        run(s.updateConversationTitle(1, QStringLiteral("moved")));
        run(s.refreshConversationSummary(1));
        QCOMPARE(run(s.getConversation(1))->lastMessageText(), summary);
        // With no messages left, the refresh must clear text and seq to null rather than leave the
        // last summary standing.
        run(s.deleteMessages(1, {10, 11}));
        run(s.refreshConversationSummary(1));
        const auto empty = *run(s.getConversation(1));
        QCOMPARE(empty.lastMessageText(), std::optional<QString>());
        QCOMPARE(empty.lastMessageSeq(), std::optional<qint64>());
        RawSqlite raw(test.databasePath());
        // The messages are dated base and base + 5, so base + 99 can only come from the clock:
        // refreshing does not pull updated_at back to a message time.
        QCOMPARE(raw.value("SELECT updated_at FROM conversations").toLongLong(), base + 99);
    }

    // A page or a push asked for before a message was deleted may bring it after the deletion: it
    // stays deleted.
    void aDeletedMessageIsNotStoredAgain()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 0));
        const LocalStoredMessageInsert page({TestStore::message(20, 1, 1, "gone soon", 0, base)});
        run(s.storeHistoryPage(TestStore::historyPage({page}), me));
        run(s.deleteMessages(1, {20}));
        // The deletion leaves a record of the id behind, and that record is what lets the store
        // refuse a late copy once the row itself is gone.
        QVERIFY(run(s.wasMessageDeleted(20)));
        run(s.storeHistoryPage(TestStore::historyPage({page}), me));
        // The arrival call reports false for the refused message, and the unread count below stays
        // 0, so a deleted message cannot raise a badge.
        QCOMPARE(run(s.storeArrivedMessages({page}, QStringLiteral("7"))), QList<bool>{false});
        QCOMPARE(run(s.getMessageById(20, QStringLiteral("7"))), std::nullopt);
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 0);
        // An id that was never stored is not reported as deleted; otherwise its first arrival
        // would be refused.
        QVERIFY(!run(s.wasMessageDeleted(21)));
    }

    void storedAgainMergesIntoItsRow()
    {
        TestStore test;
        MessageStore &s = test.store();
        // fields() gives a plain set of values that can be changed before a LocalMessage is built
        // from it.
        auto full = TestStore::message(10, 1, 5, "original", 0, base).fields();
        full.linkPreviewUrl = "https://a.example";
        full.linkPreviewTitle = "A";
        full.replyTo = 3;
        full.delivered = true;
        full.editVersion = 3;
        full.editedAtMs = base + 7;
        run(s.insertMessage(LocalMessage(full)));
        // This copy has a new seq and time but no text, no preview and a lower edit version.
        auto bare = TestStore::message(10, 1, 6, QString(), 0, base + 100).fields();
        bare.editVersion = 1;
        bare.readByPeer = true;
        run(s.insertMessage(LocalMessage(bare)));
        const auto merged = *run(s.getMessageById(10, me));
        // Position follows the newest copy whatever its edit version: seq goes from 5 to 6 and the
        // time to base + 100. Content it lacks is kept from the row.
        QCOMPARE(merged.seq(), 6);
        QCOMPARE(merged.createdAt(), at(base + 100));
        QCOMPARE(merged.textContent(), std::optional<QString>("original"));
        QCOMPARE(merged.linkPreviewUrl(), std::optional<QString>("https://a.example"));
        QCOMPARE(merged.linkPreviewTitle(), std::optional<QString>("A"));
        QCOMPARE(merged.replyTo(), std::optional<qint64>(3));
        QCOMPARE(merged.editVersion(), 3);
        QCOMPARE(merged.editedAt(), std::optional<QDateTime>(at(base + 7)));
        // Delivered comes from the first copy and read from the second. These flags add up, so a
        // copy without one must not take it back.
        QVERIFY(merged.delivered());
        QVERIFY(merged.readByPeer());

        // A copy read before the last edit (a history page asked for earlier, a late push) leaves
        // the edited text as it is; a later edit's copy replaces it.
        auto stale = TestStore::message(10, 1, 6, "before the edit", 0, base + 100).fields();
        // Version 2 is below the stored 3, so neither its text nor its link preview may win,
        // although both are filled in. The earlier copy tested missing values; this one tests
        // outdated ones.
        stale.editVersion = 2;
        stale.editedAtMs = base + 3;
        stale.linkPreviewUrl = "https://stale.example";
        run(s.insertMessage(LocalMessage(stale)));
        const auto kept = *run(s.getMessageById(10, me));
        QCOMPARE(kept.textContent(), std::optional<QString>("original"));
        QCOMPARE(kept.editVersion(), 3);
        QCOMPARE(kept.editedAt(), std::optional<QDateTime>(at(base + 7)));
        QCOMPARE(kept.linkPreviewUrl(), std::optional<QString>("https://a.example"));
        auto later = TestStore::message(10, 1, 6, "edited again", 0, base + 100).fields();
        // Version 4 is above 3, so text, version and edit time are replaced together.
        later.editVersion = 4;
        later.editedAtMs = base + 9;
        run(s.insertMessage(LocalMessage(later)));
        const auto replaced = *run(s.getMessageById(10, me));
        QCOMPARE(replaced.textContent(), std::optional<QString>("edited again"));
        QCOMPARE(replaced.editVersion(), 4);
        QCOMPARE(replaced.editedAt(), std::optional<QDateTime>(at(base + 9)));
    }

    void reactionsAreReplacedOnlyWhenGiven()
    {
        TestStore test;
        MessageStore &s = test.store();
        const auto message = TestStore::message(10, 1, 1, "hi");
        // The same person gives the same reaction twice at different times. It must be stored
        // once, so the summary counts 1 and not 2.
        const QList<StoredReactionEntry> twice{StoredReactionEntry({"200", "A", base}), StoredReactionEntry({"200", "A", base + 1})};
        run(s.insertMessage(message, twice));
        QCOMPARE(run(s.getMessageById(10, me))->reactions(), QList<LocalReactionSummary>{LocalReactionSummary({"A", 1, false})});
        // No list means reactions are unknown and the stored ones stay, whereas the empty list
        // below means there are none and clears them. Mixing up the two would lose reactions
        // whenever a copy came without them.
        run(s.insertMessage(message));
        QCOMPARE(run(s.getMessageById(10, me))->reactions().size(), 1);
        run(s.insertMessage(message, QList<StoredReactionEntry>()));
        QCOMPARE(run(s.getMessageById(10, me))->reactions().size(), 0);
        // Adding keeps the first time; removing ignores the conversation.
        run(s.setMessageReaction(1, 10, me, "B", true, at(base + 5)));
        run(s.setMessageReaction(1, 10, me, "B", true, at(base + 9)));
        RawSqlite raw(test.databasePath());
        // The query needs no WHERE because the empty list has just cleared the table, leaving the
        // "B" row alone in it.
        QCOMPARE(raw.value("SELECT created_at FROM message_reactions").toLongLong(), base + 5);
        run(s.setMessageReaction(999, 10, me, "B", false));
        QVERIFY(!run(s.hasReaction(10, me, "B")));
    }

    // beforeSeq is exclusive and the page is taken from the newest end, yet comes back in
    // ascending order: two below 4 gives 2, 3 and not 1, 2.
    void pages_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<std::optional<qint64>>("beforeSeq");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("newest two") << 2 << std::optional<qint64>() << QList<qint64>{4, 5};
        QTest::newRow("two below 4") << 2 << std::optional<qint64>(4) << QList<qint64>{2, 3};
        QTest::newRow("below 2") << 5 << std::optional<qint64>(2) << QList<qint64>{1};
        // Nothing lies below the lowest seq, which gives an empty list and no error.
        QTest::newRow("below 1") << 5 << std::optional<qint64>(1) << QList<qint64>{};
        QTest::newRow("all") << 50 << std::optional<qint64>() << QList<qint64>{1, 2, 3, 4, 5};
    }

    void pages()
    {
        QFETCH(int, pageSize);
        QFETCH(std::optional<qint64>, beforeSeq);
        QFETCH(QList<qint64>, expected);
        TestStore test;
        MessageStore &s = test.store();
        QList<LocalStoredMessageInsert> page;
        // The page is stored newest first, so the ascending results must come from the read and
        // not from the order of insertion.
        for (qint64 seq = 5; seq >= 1; --seq) {
            page.append(inserted(TestStore::message(seq, 1, seq, "m")));
        }
        run(s.storeHistoryPage(TestStore::historyPage(page), me));
        // Seq 3 is used in both conversations. If the read forgot its conversation filter, "two
        // below 4" would give 3, 3.
        const auto other = inserted(TestStore::message(99, 2, 3, "other conversation"));
        run(s.storeHistoryPage(TestStore::historyPage({other}), me));
        QCOMPARE(seqs(run(s.getMessages(1, pageSize, beforeSeq, me))), expected);
    }

    void idsBetweenSeqsAndNewestSeqs()
    {
        TestStore test;
        MessageStore &s = test.store();
        QList<LocalStoredMessageInsert> page;
        // The sequence numbers are out of order and have gaps, and each id is its seq times ten,
        // so an id cannot pass for a seq.
        for (const qint64 seq : {7, 2, 5, 3}) {
            page.append(inserted(TestStore::message(seq * 10, 1, seq, "m")));
        }
        run(s.storeHistoryPage(TestStore::historyPage(page), me));
        const auto other = inserted(TestStore::message(99, 2, 4, "other conversation"));
        run(s.storeHistoryPage(TestStore::historyPage({other}), me));
        // Both ends are included: 3 to 7 returns the ids at seqs 3, 5 and 7, sorted by seq.
        QCOMPARE(run(s.getMessageIdsBetween(1, 3, 7)), (QList<qint64>{30, 50, 70}));
        // The lowest qint64 serves as an open lower end. The upper bound 4 falls into a gap here,
        // while conversation 2 does have a seq 4, whose id 99 must stay out.
        QCOMPARE(run(s.getMessageIdsBetween(1, std::numeric_limits<qint64>::min(), 4)), (QList<qint64>{20, 30}));
        QCOMPARE(run(s.getMessageIdsBetween(1, 8, 9)), QList<qint64>{});
        QCOMPARE(run(s.getNewestMessageSeq(1)), std::optional<qint64>(7));
        // A conversation without messages has no newest seq, and in the map below it is simply
        // absent rather than listed with 0.
        QCOMPARE(run(s.getNewestMessageSeq(3)), std::nullopt);
        QCOMPARE(run(s.getNewestMessageSeqs()), (QHash<qint64, qint64>{{1, 7}, {2, 4}}));
    }

    void failingBatchStoresNothing()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 0));
        run(s.insertMessage(TestStore::message(10, 1, 1, "first")));
        // The second message takes a sequence number another message already has.
        const QList<LocalStoredMessageInsert> page{inserted(TestStore::message(12, 1, 2, "ok")),
                                                   inserted(TestStore::message(11, 1, 1, "clash"))};
        try {
            // The valid message comes first on purpose: it would already be written when the
            // second one fails, so only a rollback of the whole page can remove it.
            run(s.storeHistoryPage(TestStore::historyPage(page), me));
            QFAIL("no error");
        } catch (const SqliteException &e) {
            // 19 is SQLite's primary code for a violated constraint, so another kind of failure
            // does not pass this test.
            QCOMPARE(e.primaryCode(), 19);
        }
        // Neither the row at seq 2 nor a summary pointing to it remains; messages and summary
        // belong to the same transaction.
        QCOMPARE(seqs(run(s.getMessages(1, 10, std::nullopt, me))), QList<qint64>{1});
        QCOMPARE(run(s.getConversation(1))->lastMessageSeq(), std::optional<qint64>(1));
    }

    // Rows arrive as loose maps, so key names and value types are checked: the id has to be
    // present and be a number, and a key that is not a known column is refused.
    void rowMapsAreChecked_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::newRow("no id") << QVariantMap{{"type", 0}, {"title", "x"}};
        QTest::newRow("text id") << QVariantMap{{"conversation_id", "3"}, {"type", 0}};
        QTest::newRow("unknown column") << QVariantMap{{"conversation_id", 3}, {"title = 'x'; --", 1}};
    }

    void rowMapsAreChecked()
    {
        QFETCH(QVariantMap, row);
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("kept"), 0));
        // A good row precedes the bad one, and conversation 1 is missing from the ids {2, 3}. A
        // sync that worked step by step would have deleted 1 or added 2 before failing; the checks
        // below show that it did neither.
        const QList<QVariantMap> roster{{{"conversation_id", 2}, {"type", 0}}, row};
        QVERIFY_THROWS_EXCEPTION(FormatException, run(s.syncConversationRoster({}, {2, 3}, roster)));
        QVERIFY_THROWS_EXCEPTION(FormatException, run(s.syncTasks({row})));
        QVERIFY(run(s.getConversation(1)));
        QVERIFY(!run(s.getConversation(2)));
        // Contacts follow the same rule: the first row lacks its uin, and the second has an
        // unknown key beside valid ones.
        QVERIFY_THROWS_EXCEPTION(FormatException, run(s.replaceAllContacts({{{"display_name", "no uin"}}})));
        QVERIFY_THROWS_EXCEPTION(FormatException, run(s.replaceAllContacts({{{"uin", "1"}, {"display_name", "x"}, {"nick", "y"}}})));
    }

    void rosterSparesHiddenConversations()
    {
        TestStore test;
        MessageStore &s = test.store();
        for (qint64 id : {1, 2, 3}) {
            run(s.upsertConversation(id, QStringLiteral("c%1").arg(id), 0));
            run(s.insertMessage(TestStore::message(id * 10, id, 1, "m")));
        }
        {
            // The raw object lives in its own scope, so it is gone before the store is used again.
            RawSqlite raw(test.databasePath());
            raw.exec("UPDATE conversations SET hidden = 1 WHERE conversation_id = 2");
        }
        QCOMPARE(run(s.getHiddenConversationIds()), QList<qint64>{2});
        // The plain list leaves out the hidden conversation, so it holds two of the three.
        QCOMPARE(run(s.getConversations()).size(), 2);
        // Conversation 1 is in neither set and goes together with its messages. Conversation 2 is
        // absent from the second set too, but is named in the first and stays; 3 is listed in the
        // second.
        run(s.syncConversationRoster({2}, {3}, {}));
        QVERIFY(!run(s.getConversation(1)));
        QCOMPARE(run(s.getMessages(1, 10, std::nullopt, me)).size(), 0);
        QVERIFY(run(s.getConversation(2)));
        QVERIFY(run(s.getConversation(3)));
        QVERIFY(!run(s.getConversation(4)));
    }

    // A conversation that arrived while the roster was on its way (a push made it) is not the
    // roster's to delete: only those stored before the request went out may go.
    void rosterDeletesOnlyWhatWasStoredBefore()
    {
        TestStore test;
        MessageStore &s = test.store();
        for (qint64 id : {1, 2}) {
            run(s.upsertConversation(id, QStringLiteral("c%1").arg(id), 0));
        }
        // This stands for the ids known when the roster was requested. Conversation 7 is added
        // after it, so it is in neither this set nor the roster's {2}, and must survive with its
        // message.
        const QSet<qint64> storedBefore{1};
        run(s.upsertConversation(7, QStringLiteral("pushed meanwhile"), 1));
        run(s.insertMessage(TestStore::message(70, 7, 1, "hello")));
        run(s.syncConversationRoster({}, {2}, {}, storedBefore));
        QVERIFY(!run(s.getConversation(1)));
        QVERIFY(run(s.getConversation(2)));
        QVERIFY(run(s.getConversation(7)));
        QCOMPARE(run(s.getMessages(7, 10, std::nullopt, me)).size(), 1);
    }

    void unreadAndReadMarks()
    {
        ScopedFakeClock fake;
        fake.clock.setNowMs(base);
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 0));
        // The clock moves on so that a change of updated_at would show. Counting and clearing
        // unread messages must leave it at base.
        fake.clock.setNowMs(base + 1000);
        run(s.incrementUnread(1));
        run(s.incrementUnread(1));
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 2);
        run(s.clearUnread(1, 0));
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 0);
        RawSqlite raw(test.databasePath());
        QCOMPARE(raw.value("SELECT updated_at FROM conversations").toLongLong(), base);
        QList<LocalStoredMessageInsert> page;
        for (qint64 seq = 1; seq <= 5; ++seq) {
            // Odd seqs are the user's own and even ones come from "200", so the test can show
            // whether the read mark looks at the sender.
            page.append(inserted(TestStore::message(seq, 1, seq, "m", 0, base, seq % 2 ? me : QStringLiteral("200"))));
        }
        run(s.storeHistoryPage(TestStore::historyPage(page), me));
        // The mark covers all messages up to and including seq 3, seq 2 from the other side among
        // them, and leaves 4 and 5 alone.
        run(s.markReadByPeer(1, 3));
        QCOMPARE(raw.value("SELECT group_concat(seq) FROM messages WHERE read_by_peer = 1").toString(), QStringLiteral("1,2,3"));
    }

    void arrivedMessagesCountOnlyNewOnesOfOthers()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("c"), 0));
        run(s.insertMessage(TestStore::message(1, 1, 1, "stored before", 0, base, QStringLiteral("200"))));
        // The batch mixes a message already stored, one of the user's own, a new one from someone
        // else, and that one repeated.
        const QList<LocalStoredMessageInsert> arrived{
            inserted(TestStore::message(1, 1, 1, "stored before", 0, base, QStringLiteral("200"))),
            inserted(TestStore::message(2, 1, 2, "mine", 0, base + 1, me)),
            inserted(TestStore::message(3, 1, 3, "theirs", 0, base + 2, QStringLiteral("200"))),
            inserted(TestStore::message(3, 1, 3, "theirs", 0, base + 2, QStringLiteral("200"))),
        };
        // The answer has one flag per message in the given order, true where it was new. The
        // repeat is false because its first copy was stored moments before in the same batch.
        QCOMPARE(run(s.storeArrivedMessages(arrived, me)), (QList<bool>{false, true, true, false}));
        // Two messages were new, but the user's own does not count as unread, which leaves 1.
        QCOMPARE(run(s.getConversation(1))->unreadCount(), 1);
        QCOMPARE(run(s.getConversation(1))->lastMessageText(), QStringLiteral("theirs"));
        QCOMPARE(seqs(run(s.getMessages(1, 10, std::nullopt, me))), (QList<qint64>{1, 2, 3}));
    }

    void orphanedReferences()
    {
        TestStore test;
        MessageStore &s = test.store();
        auto withMedia = TestStore::message(1, 1, 1, "m", 1).fields();
        withMedia.mediaRef = "used";
        auto withPreview = TestStore::message(2, 1, 2, "m").fields();
        withPreview.linkPreviewImageRef = "preview";
        run(s.storeHistoryPage(
            TestStore::historyPage({inserted(LocalMessage(withMedia)), inserted(LocalMessage(withPreview))}), me));
        // A ref is in use if a message has it as media or as its link preview image. Empty and
        // repeated names are dropped, and the rest keep the order they were given in.
        QCOMPARE(run(s.getOrphanedMediaRefs({"free", "", "used", "free", "preview", "other"})), (QStringList{"free", "other"}));
        // With the database closed, a call that tried to query it could not succeed, so the two
        // results below must come from an early return.
        TestAsync::run(test.database().close());
        // An empty list never reaches the database.
        QCOMPARE(run(s.getOrphanedMediaRefs({"", ""})), QStringList());
        QCOMPARE(run(s.deleteMessages(1, {})), QStringList());
        // Opened again so that the test does not leave its store with a closed database.
        TestAsync::run(test.database().open("key", test.dataRoot()));
    }

    void deleteConversationSparesSharedMedia()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertConversation(1, QStringLiteral("a"), 0));
        run(s.upsertConversation(2, QStringLiteral("b"), 0));
        run(s.updateConversationAvatar(1, "/a.png", "avatar-a"));
        // Both conversations hold a message with the same media, so the entry may go only with the
        // last of them.
        for (auto [id, conversation] : {std::pair<qint64, qint64>{1, 1}, {2, 2}}) {
            auto fields = TestStore::message(id, conversation, 1, "photo", 1).fields();
            fields.mediaRef = "shared";
            run(s.insertMessage(LocalMessage(fields)));
        }
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "shared", .fileSize = 10})));
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "avatar-a", .fileSize = 5})));
        // The result names the refs that nothing uses any more, and their entries are deleted as
        // well. The avatar counts as a ref of its conversation; "shared" is held back by
        // conversation 2.
        QCOMPARE(run(s.deleteConversation(1)), QStringList{"avatar-a"});
        QVERIFY(run(s.getMediaEntry("shared")));
        QVERIFY(!run(s.getMediaEntry("avatar-a")));
        // Now the last user of "shared" is gone, so it is released.
        QCOMPARE(run(s.deleteConversation(2)), QStringList{"shared"});
        QVERIFY(!run(s.getMediaEntry("shared")));
    }

    void mediaEntryKeepsWhatIsNotGiven()
    {
        TestStore test;
        MessageStore &s = test.store();
        const QByteArray key(32, '\x07');
        run(s.upsertMediaEntry(LocalMediaEntry(
            {.mediaRef = "m", .mimeType = "image/jpeg", .fileSize = 1234, .fileName = "a.jpg", .e2eMediaKey = key})));
        // The second upsert gives just a path and a width. The rest, the encryption key above all,
        // must outlive it, since a download may be recorded long after the key was received.
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "m", .localPath = "/cache/a.jpg", .imageWidth = 640})));
        const auto entry = *run(s.getMediaEntry("m"));
        QCOMPARE(entry, LocalMediaEntry({.mediaRef = "m", .mimeType = "image/jpeg", .fileSize = 1234, .fileName = "a.jpg",
                                         .localPath = "/cache/a.jpg", .e2eMediaKey = key, .imageWidth = 640}));
        QVERIFY(entry.isE2eEncrypted());
        run(s.deleteMediaEntry("m"));
        QVERIFY(!run(s.getMediaEntry("m")));
    }

    void contactNamesRetitleConversations()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertContact("200", "Bob", "bob", false, true, at(base)));
        // Three cases: a direct conversation whose peer is a contact, one whose peer is not, and a
        // type 1 conversation that has the same peer but must keep its own title.
        run(s.upsertConversation(1, QStringLiteral("old"), 0, {.peerUin = "200"}));
        run(s.upsertConversation(2, QStringLiteral("stranger"), 0, {.peerUin = "999"}));
        run(s.upsertConversation(3, QStringLiteral("group"), 1, {.peerUin = "200"}));
        // A blank local name counts as none. It is stored as null, and the title falls back from
        // "old" to the contact's server name.
        run(s.setContactLocalDisplayName("200", QStringLiteral("   ")));
        QCOMPARE(run(s.getConversation(1))->title(), std::optional<QString>("Bob"));
        QCOMPARE(run(s.getContact("200"))->localDisplayName(), std::optional<QString>());
        run(s.setContactLocalDisplayName("200", QStringLiteral("Bobby")));
        // The new server name "Robert" does not reach the title because the local name takes
        // precedence. The missing username clears "bob" here, unlike the upserts above, where a
        // missing value keeps the old one.
        run(s.applyPmPeerProfile("200", "Robert", std::nullopt, true));
        QCOMPARE(run(s.getConversation(1))->title(), std::optional<QString>("Bobby"));
        QCOMPARE(run(s.getContact("200"))->username(), std::optional<QString>());
        // A profile retitles the direct conversation even when no contact is stored for that peer.
        run(s.applyPmPeerProfile("999", "Stranger", "str", true));
        QCOMPARE(run(s.getConversation(2))->title(), std::optional<QString>("Stranger"));
        QCOMPARE(run(s.getConversation(3))->title(), std::optional<QString>("group"));
        run(s.upsertConversation(4, QStringLiteral("keep"), 0, {.peerUin = "555"}));
        // Peer 555 has no contact, so there is no name to apply and the title stays rather than
        // being blanked.
        run(s.reconcilePmPeerProfilesFromContacts());
        QCOMPARE(run(s.getConversation(4))->title(), std::optional<QString>("keep"));
        // A missing last-seen time replaces the stored base with null; it does not mean unchanged.
        run(s.updateContactPresence("200", false, std::nullopt));
        const auto bob = *run(s.getContact("200"));
        QVERIFY(!bob.isOnline());
        QCOMPARE(bob.lastSeenAt(), std::optional<QDateTime>());
        // Deleting the contact leaves the title as it last was, so the conversation stays
        // recognisable.
        run(s.deleteContact("200"));
        QVERIFY(!run(s.getContact("200")));
        QCOMPARE(run(s.getConversation(1))->title(), std::optional<QString>("Bobby"));
    }

    void contactsSortIgnoringCase()
    {
        TestStore test;
        MessageStore &s = test.store();
        // Compared byte by byte, "Bob" would come before "alice", because capitals sort ahead of
        // small letters.
        for (const char *name : {"carl", "Bob", "alice"}) {
            run(s.upsertContact(QString::fromUtf8(name), QString::fromUtf8(name), std::nullopt, false, false, std::nullopt));
        }
        QStringList names;
        for (const auto &contact : run(s.getContacts())) {
            names << contact.displayName();
        }
        QCOMPARE(names, (QStringList{"alice", "Bob", "carl"}));
    }

    void damagedRowsFailTheirRead()
    {
        TestStore test;
        MessageStore &s = test.store();
        run(s.upsertCallHistoryEntry("c", 1, false, 1, std::nullopt, "5", 6, at(base)));
        run(s.upsertMessageTranscript(1, 10, "engine", "ready", "text", "en", std::nullopt));
        {
            RawSqlite raw(test.databasePath());
            // SQLite can hold a value of another type than the column suggests, so text can stand
            // where a time belongs and a blob where a name does. The reads must report this
            // instead of passing on a made-up default.
            raw.exec("UPDATE call_history SET started_at = 'yesterday'");
            raw.exec("UPDATE message_transcripts SET engine = x'00'");
        }
        QVERIFY_THROWS_EXCEPTION(FormatException, run(s.getCallHistory(10)));
        QVERIFY_THROWS_EXCEPTION(FormatException, run(s.getMessageTranscript(10)));
    }

    void largeIdsSurviveListsOfIds()
    {
        TestStore test;
        MessageStore &s = test.store();
        // Above 2^53 a double cannot hold each integer. Near this value doubles lie 1024 apart, so
        // big and big - 1 would become the same number if a list of ids passed through one.
        const qint64 big = 9'000'000'000'000'000'001;
        run(s.insertMessage(TestStore::message(big, big, 1, "m")));
        run(s.insertMessage(TestStore::message(big - 1, big, 2, "n")));
        run(s.setMessageReaction(big, big, me, "A", true));
        QCOMPARE(run(s.getMessages(big, 5, std::nullopt, me)).first().reactions().size(), 1);
        // Only the exact id may go. Had the ids been rounded, the neighbour with seq 2 could have
        // been hit, or neither message.
        run(s.deleteMessages(big, {big}));
        QCOMPARE(seqs(run(s.getMessages(big, 5, std::nullopt, me))), QList<qint64>{2});
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
TALVO_TEST_GUILESS_MAIN(TestMessageStore)
#include "tst_messagestore.moc"
