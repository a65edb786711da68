/*
 * Drives one MessageStore, opened through TestStore, along a single long scenario and checks what
 * its public operations return after each step. Small free functions build the history pages and
 * the expected lists, and the one test slot awaits each store call with run() before it goes on.
 * Nothing is reset between the blocks, so later checks count on rows left by earlier ones:
 * messages, contacts and media references carry through to the deletions at the end. The clock is
 * a fake one set once at the start, so expected times are exact offsets from base.
 */
#include "StoreFixtures.h"
#include "db/MessageStore.h"
#include "support/FakeClock.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QTest>

using TestAsync::run;

using namespace StoreFixtures;

namespace {

// Both ends are included, so range(81, 100) holds 20 values. A from greater than to gives an empty
// list.
QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> result;
    for (qint64 i = from; i <= to; ++i) {
        result.append(i);
    }
    return result;
}

// Builds messages in ascending seq, one second apart. The id is conversationId * 1000 + seq, so
// seq 100 of conversation 1 becomes message 1100, the form the later steps use; ids of two
// conversations stay apart as long as seq is below 1000. Seqs 97 to 100 carry extra data that the
// reaction and delete steps depend on.
QList<LocalStoredMessageInsert> historyMessages(qint64 conversationId, qint64 fromSeq, qint64 toSeq)
{
    QList<LocalStoredMessageInsert> page;
    for (qint64 seq = fromSeq; seq <= toSeq; ++seq) {
        // Odd seqs come from "200" and even ones from me, which is why the newest message, seq
        // 100, is expected to have me as its sender.
        auto fields = TestStore::message(conversationId * 1000 + seq, conversationId, seq, QStringLiteral("message %1").arg(seq), 0,
                                         base + seq * 1000, seq % 2 ? QStringLiteral("200") : me)
                          .fields();
        // An unset optional means the page says nothing about reactions, which differs from an
        // empty list. The later resend of message 1100 also leaves it unset and expects the stored
        // reactions to stay.
        std::optional<QList<StoredReactionEntry>> reactions;
        if (seq == 99) {
            fields.contentType = 1;
            fields.mediaRef = QStringLiteral("img1");
        } else if (seq == 98) {
            fields.linkPreviewUrl = QStringLiteral("https://example.org");
            fields.linkPreviewImageRef = QStringLiteral("lp1");
        } else if (seq == 97) {
            // This reference is also used by message 2002 in conversation 2, so deleting seq 97
            // must not release it.
            fields.contentType = 3;
            fields.mediaRef = QStringLiteral("shared");
        } else if (seq == 100) {
            // Two users chose A and one chose B. Seen by me that sums up to A with count 2 and
            // mine set, and B with count 1 and mine unset.
            reactions = QList<StoredReactionEntry>{
                StoredReactionEntry({me, QStringLiteral("A"), base + 1}),
                StoredReactionEntry({QStringLiteral("300"), QStringLiteral("B"), base + 2}),
                StoredReactionEntry({QStringLiteral("200"), QStringLiteral("A"), base + 3}),
            };
        }
        page.append(LocalStoredMessageInsert({LocalMessage(fields), reactions}));
    }
    return page;
}

// The entries are emoji, count and whether the viewer is among those who reacted. QCOMPARE
// compares lists position by position, so the order given here is part of the expectation.
QList<LocalReactionSummary> summaries(std::initializer_list<std::tuple<const char *, int, bool>> entries)
{
    QList<LocalReactionSummary> list;
    for (const auto &[emoji, count, mine] : entries) {
        list.append(LocalReactionSummary({QString::fromUtf8(emoji), count, mine}));
    }
    return list;
}

} // namespace

// The steps share one slot because each builds on the state before it. A failed QCOMPARE or
// QVERIFY returns from the slot at once, so the first failure reported is the one to look at and
// the steps after it have not run.
class TestStoreScenario : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One account's data from the roster sync to deletion, through the store's public operations.
    void chatDataThroughTheStore()
    {
        // Declared before the store, so it is destroyed after it and the fake time stays in place
        // while the store shuts down.
        ScopedFakeClock fake;
        // 500 seconds past base lies after the last message at base + 100 seconds. The outbox
        // attempt below is expected to carry exactly this time, and the task dates are counted
        // from it.
        fake.clock.setNowMs(base + 500'000);
        TestStore test;
        MessageStore &s = test.store();

        // Roster.
        const QList<QVariantMap> roster{
            {{"conversation_id", 1}, {"type", 0}, {"peer_uin", "200"}, {"title", "Bob"}, {"avatar_ref", "av1"}},
            {{"conversation_id", 2}, {"type", 1}, {"title", "Team"}, {"group_role", 2}},
            {{"conversation_id", 9}, {"type", 0}, {"peer_uin", "100"}, {"title", "Saved"}},
        };
        QCOMPARE(run(s.syncConversationRoster({}, {1, 2, 9}, roster)), QStringList());
        run(s.updateConversationAvatar(1, QStringLiteral("/cache/av1.png"), QStringLiteral("av1")));
        // The same roster with the same avatar_ref must leave the local avatar path alone. If a
        // sync cleared it, the next check would find no path.
        QCOMPARE(run(s.syncConversationRoster({}, {1, 2, 9}, roster)), QStringList());
        QCOMPARE(run(s.getConversation(1))->avatarPath(), std::optional<QString>("/cache/av1.png"));
        QCOMPARE(run(s.getConversation(2))->groupRole(), std::optional<int>(2));
        QCOMPARE(run(s.getConversation(2))->canSendMessages(), true);

        // History pages: the newest first, then an older one, which must not move the summary back.
        run(s.storeHistoryPage(TestStore::historyPage(historyMessages(1, 51, 100)), me));
        run(s.storeHistoryPage(TestStore::historyPage(historyMessages(1, 1, 50)), me));
        run(s.insertMessage(TestStore::message(2001, 2, 1, QString(), 1, base)));
        // The entries must exist before the deletes further down, which check that img1 disappears
        // and that shared keeps its MIME type.
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "shared", .mimeType = "application/pdf"})));
        run(s.upsertMediaEntry(LocalMediaEntry({.mediaRef = "img1", .mimeType = "image/png", .imageWidth = 10})));
        // Second user of the reference "shared", next to message 1097. It keeps that entry alive
        // until conversation 2 itself is dropped by the last roster sync.
        run(s.insertMessage(LocalMessage([] {
            auto fields = TestStore::message(2002, 2, 2, QString(), 3, base + 1).fields();
            fields.mediaRef = QStringLiteral("shared");
            return fields;
        }())));
        auto bob = *run(s.getConversation(1));
        QCOMPARE(bob.lastMessageSeq(), std::optional<qint64>(100));
        QCOMPARE(bob.lastMessageText(), std::optional<QString>("message 100"));
        QCOMPARE(bob.lastMessageAt(), std::optional<QDateTime>(at(base + 100'000)));
        // Both messages of conversation 2 were given a null QString, so the summary has no text at
        // all, while its last seq still moved on to 2.
        QCOMPARE(run(s.getConversation(2))->lastMessageText(), std::optional<QString>());
        QCOMPARE(run(s.getConversation(2))->lastMessageSeq(), std::optional<qint64>(2));

        // Without a bound the page starts from the newest message, yet the result is in ascending
        // order: first() is seq 81 and last() is seq 100.
        const auto newest = run(s.getMessages(1, 20, std::nullopt, me));
        QCOMPARE(seqs(newest), range(81, 100));
        // The third argument is an exclusive upper bound: 81 gives 61 to 80. With 11 just ten
        // older messages remain, so the page is shorter than the limit of 20.
        QCOMPARE(seqs(run(s.getMessages(1, 20, 81, me))), range(61, 80));
        QCOMPARE(seqs(run(s.getMessages(1, 20, 11, me))), range(1, 10));
        QCOMPARE(newest.last().reactions(), summaries({{"A", 2, true}, {"B", 1, false}}));
        QCOMPARE(newest.first().reactions(), QList<LocalReactionSummary>());
        QCOMPARE(newest.last().senderUin(), me);

        // Reactions.
        run(s.setMessageReaction(1, 1100, me, QStringLiteral("B"), true));
        QCOMPARE(run(s.getMessageById(1100, me))->reactions(), summaries({{"A", 2, true}, {"B", 2, true}}));
        // The same rows seen by another user: the counts stay at 2 and 2, but "300" chose B and
        // not A, so the mine flags change.
        QCOMPARE(run(s.getMessageById(1100, QStringLiteral("300")))->reactions(), summaries({{"A", 2, false}, {"B", 2, true}}));
        QVERIFY(run(s.hasReaction(1100, me, QStringLiteral("B"))));
        run(s.setMessageReaction(1, 1100, me, QStringLiteral("B"), false));
        QVERIFY(!run(s.hasReaction(1100, me, QStringLiteral("B"))));

        // Edits, then the same message arriving again without its text.
        run(s.updateMessageContent(1, 1100, QStringLiteral("message 100, edited"), 2, at(base + 200'000),
                                   QStringLiteral("https://talvo.example"), QStringLiteral("Talvo"), std::nullopt,
                                   std::nullopt, std::nullopt));
        // A resend with null text, delivered set to false and no reaction data. The checks after
        // it require that the edited text, version 2, the edit time, the preview title and both
        // reaction summaries survive.
        auto again = TestStore::message(1100, 1, 100, QString(), 0, base + 100'000, me).fields();
        again.delivered = false;
        run(s.storeHistoryPage(TestStore::historyPage({LocalStoredMessageInsert({LocalMessage(again), std::nullopt})}),
                               me));
        const auto edited = *run(s.getMessageById(1100, me));
        QCOMPARE(edited.textContent(), std::optional<QString>("message 100, edited"));
        QCOMPARE(edited.editVersion(), 2);
        QCOMPARE(edited.editedAt(), std::optional<QDateTime>(at(base + 200'000)));
        QCOMPARE(edited.linkPreviewTitle(), std::optional<QString>("Talvo"));
        QCOMPARE(edited.reactions().size(), 2);

        // Deletes give back the media references that no message uses any more.
        QCOMPARE(run(s.deleteMessages(1, {1099, 1097, 1098})), (QStringList{"img1", "lp1"}));
        // Message 1099 was the sole user of img1, so its entry goes with it. The reference
        // "shared" was missing from the returned list because message 2002 still points to it.
        QVERIFY(!run(s.getMediaEntry(QStringLiteral("img1"))));
        QCOMPARE(run(s.getMediaEntry(QStringLiteral("shared")))->mimeType(), std::optional<QString>("application/pdf"));
        QCOMPARE(run(s.deleteMessages(1, {})), QStringList());
        run(s.deleteMessages(1, {1100}));
        // Messages 1097 to 1100 are gone by now, so the recomputed summary has to fall back to seq
        // 96.
        run(s.refreshConversationSummary(1));
        QCOMPARE(run(s.getConversation(1))->lastMessageSeq(), std::optional<qint64>(96));

        // Outbox rows, oldest first whatever their conversation.
        const auto outbox = [&](const char *id, qint64 conversationId, qint64 createdMs) {
            return OutboxMessage({.clientMessageId = id, .conversationId = conversationId, .textContent = "hi",
                                  .createdAtMs = createdMs});
        };
        run(s.enqueueOutboxMessage(outbox("c1", 1, base + 1000)));
        run(s.enqueueOutboxMessage(outbox("c0", 2, base)));
        run(s.enqueueOutboxMessage(outbox("c2", 1, base + 2000)));
        // The same client id again replaces the row instead of adding one: three rows are pending,
        // and c2 has the later creation time, base + 3000.
        run(s.enqueueOutboxMessage(outbox("c2", 1, base + 3000)));
        run(s.markOutboxAttempt(QStringLiteral("c1"), 1, QStringLiteral("Connection closed")));
        auto pending = run(s.getPendingOutboxMessages());
        QCOMPARE(pending.size(), 3);
        QCOMPARE(pending[0].clientMessageId(), QStringLiteral("c0"));
        QCOMPARE(pending[1].errorText(), std::optional<QString>("Connection closed"));
        QCOMPARE(pending[1].retryCount(), 1);
        // No time was passed to markOutboxAttempt(), so this value comes from the fake clock.
        QCOMPARE(pending[1].lastAttemptAt(), std::optional<QDateTime>(at(base + 500'000)));
        QCOMPARE(pending[2].createdAt(), at(base + 3000));
        // An attempt without an error text clears the previous one. Once c0 is removed, c1 is the
        // first row, and its error is expected to be unset.
        run(s.markOutboxAttempt(QStringLiteral("c1"), 2, std::nullopt));
        run(s.removeOutboxMessage(QStringLiteral("c0")));
        pending = run(s.getPendingOutboxMessages());
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending[0].errorText(), std::optional<QString>());

        // Contacts: replaced whole, the user's own names kept for the UINs that come back.
        const auto contact = [](const char *uin, const char *name) {
            return QVariantMap{{"uin", uin}, {"display_name", name}, {"is_online", 0}, {"added_at", base}};
        };
        run(s.replaceAllContacts({contact("200", "Bob"), contact("300", "carol")}));
        run(s.upsertCallHistoryEntry(QStringLiteral("call-1"), 1, true, 1, QStringLiteral("Bob"), QStringLiteral("200"), 3,
                                     at(base + 10)));
        // The surrounding spaces are trimmed. The new name must also reach the title of
        // conversation 1 and the call entry stored just above as "Bob".
        run(s.setContactLocalDisplayName(QStringLiteral("200"), QStringLiteral("  Bobby ")));
        QCOMPARE(run(s.getConversation(1))->title(), std::optional<QString>("Bobby"));
        QCOMPARE(run(s.getCallHistory(50)).first().peerTitle(), QStringLiteral("Bobby"));
        run(s.setContactLocalDisplayName(QStringLiteral("300"), QStringLiteral("Carol W")));
        // The new list renames 200, drops 300 and adds 400. For 200 the local name still wins and
        // "Robert" is kept beside it as the server's name; 300 disappears even though it had a
        // local name.
        run(s.replaceAllContacts({contact("200", "Robert"), contact("400", "Dave")}));
        run(s.reconcilePmPeerProfilesFromContacts());
        const auto contacts = run(s.getContacts());
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts[0].displayName(), QStringLiteral("Bobby"));
        QCOMPARE(contacts[0].serverDisplayName(), QStringLiteral("Robert"));
        QVERIFY(contacts[0].hasLocalDisplayName());
        QCOMPARE(contacts[1].displayName(), QStringLiteral("Dave"));
        QVERIFY(!run(s.getContact(QStringLiteral("300"))));
        // Applying a profile for the user's own UIN must not create a contact, and conversation 9
        // then reads back without a title although the roster sent "Saved".
        run(s.applyPmPeerProfile(me, QStringLiteral("Me"), std::nullopt, false));
        QVERIFY(!run(s.getContact(me)));
        QCOMPARE(run(s.getConversation(9))->title(), std::optional<QString>());

        // Tasks: overdue first, then by due time (closed tasks are never overdue), then undated by last message.
        const qint64 day = 86'400'000;
        const qint64 now = fake.clock.nowMs();
        // The value created fills both trailing times, and the check on task 53 below reads it
        // back as the last message time. That time decides the order of undated tasks.
        const auto task = [&](qint64 id, const char *title, int status, std::optional<qint64> due, qint64 created) {
            run(s.upsertTaskConversation(id, 2, QString::fromUtf8(title), me, std::nullopt, status,
                                         due ? std::optional<QDateTime>(at(*due)) : std::nullopt, std::nullopt,
                                         std::nullopt, at(created), at(created)));
        };
        task(51, "A", 1, now - day, now - 5 * day);
        task(52, "B", 1, now + day, now - 4 * day);
        task(53, "C", 1, std::nullopt, now - 1 * day);
        task(54, "D", 2, std::nullopt, now - 3 * day);
        // Due earlier than A but listed after it: with status 3 it does not count as overdue, so
        // it is placed by due date, seven days ago, ahead of B, due tomorrow.
        task(55, "E", 3, now - 7 * day, now - 2 * day);
        // The sync changes the status to 2, but the newer last_message_at it sends is not taken
        // over: the stored now - day stays. C therefore sorts before D, whose last message is
        // three days old.
        run(s.syncTasks({{{"conversation_id", 53}, {"type", 3}, {"title", "C"}, {"last_message_at", now}, {"task_status", 2}}}));
        QStringList order;
        for (const auto &t : run(s.getTaskConversations(2))) {
            order << *t.title();
        }
        QCOMPARE(order, (QStringList{"A", "E", "B", "C", "D"}));
        QCOMPARE(run(s.getConversation(53))->lastMessageAt(), std::optional<QDateTime>(at(now - day)));
        QCOMPARE(run(s.getConversation(53))->taskStatus(), std::optional<int>(2));
        QVERIFY(run(s.getConversation(51))->isOverdueTask());
        QCOMPARE(run(s.getTaskConversations(99)).size(), 0);

        // Call history: the first record fixes the start, later ones move the entry up.
        run(s.upsertCallHistoryEntry(QStringLiteral("call-2"), 2, false, 2, std::nullopt, QStringLiteral("300"), 2, at(base + 20)));
        run(s.upsertCallHistoryEntry(QStringLiteral("call-1"), 1, true, 1, QStringLiteral("Bob"), QStringLiteral("200"), 4,
                                     at(base + 30)));
        auto calls = run(s.getCallHistory(50));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].callId(), QStringLiteral("call-1"));
        QCOMPARE(calls[0].state(), 4);
        // Neither a title nor a contact is left for 300, since the contact list was replaced
        // above, so the UIN itself is shown.
        QCOMPARE(calls[1].peerTitle(), QStringLiteral("300"));
        // A limit of zero means no entries, not an unlimited list.
        QCOMPARE(run(s.getCallHistory(0)).size(), 0);
        {
            // Reads the column directly to check that the second record for call-1, at base + 30,
            // left the start at base + 10. The braces end the raw handle's life before the store
            // writes again.
            RawSqlite raw(test.databasePath());
            QCOMPARE(raw.value(QStringLiteral("SELECT started_at FROM call_history WHERE call_id = 'call-1'")).toLongLong(),
                     base + 10);
        }
        run(s.deleteCallHistoryEntry(QStringLiteral("call-2")));
        QCOMPARE(run(s.getCallHistory(50)).size(), 1);

        // Notes, avatars and transcripts.
        run(s.upsertPrivateContactNote(QStringLiteral("200"), QStringLiteral("met at the fair"), at(base + 1)));
        run(s.upsertPrivateContactNote(QStringLiteral("300"), QStringLiteral("old"), at(base)));
        run(s.upsertPrivateContactNote(QStringLiteral("300"), QStringLiteral("newer"), at(base + 2)));
        const auto notes = run(s.getPrivateContactNotes());
        // There is one note per UIN, so the second text for 300 replaced the first. The latest
        // comes first: base + 2 for 300, then base + 1 for 200.
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].text(), QStringLiteral("newer"));
        run(s.deletePrivateContactNote(QStringLiteral("300")));
        QCOMPARE(run(s.getPrivateContactNotes()).size(), 1);
        QVERIFY(!run(s.getUserAvatar(QStringLiteral("200"))));
        run(s.upsertUserAvatar(QStringLiteral("/a.png"), QStringLiteral("ref-a"), QStringLiteral("200")));
        QCOMPARE(run(s.getUserAvatar(QStringLiteral("200")))->avatarRef(), std::optional<QString>("ref-a"));
        run(s.deleteUserAvatar(QStringLiteral("200")));
        QVERIFY(!run(s.getUserAvatar(QStringLiteral("200"))));
        QVERIFY(!run(s.getMessageTranscript(1096)));
        // Message 1096 is the newest one still left in conversation 1. Writing its transcript
        // again with status "ready" and a text updates the same record.
        run(s.upsertMessageTranscript(1, 1096, QStringLiteral("zipformer"), QStringLiteral("running"), std::nullopt,
                                      std::nullopt, std::nullopt));
        QVERIFY(!run(s.getMessageTranscript(1096))->isReady());
        run(s.upsertMessageTranscript(1, 1096, QStringLiteral("zipformer"), QStringLiteral("ready"), QStringLiteral("hello"),
                                      QStringLiteral("en"), std::nullopt));
        QVERIFY(run(s.getMessageTranscript(1096))->isReady());

        // Deleting a conversation, and a roster that no longer lists one.
        run(s.updateConversationAvatar(2, std::nullopt, QStringLiteral("team-avatar")));
        QCOMPARE(run(s.deleteConversation(1)), QStringList{"av1"});
        QVERIFY(!run(s.getConversation(1)));
        QCOMPARE(run(s.getMessages(1, 50, std::nullopt, me)).size(), 0);
        // The two rows still waiting, c1 and c2, both belonged to conversation 1 and went with it.
        QCOMPARE(run(s.getPendingOutboxMessages()).size(), 0);
        // Conversation 2 is not among the listed ids, so it is removed together with message 2002,
        // the last user of "shared". That is why both its avatar and that media reference are
        // handed back.
        QCOMPARE(run(s.syncConversationRoster({}, {9}, {})), (QStringList{"team-avatar", "shared"}));
        QVERIFY(!run(s.getMediaEntry(QStringLiteral("shared"))));
        QCOMPARE(run(s.getConversations()).size(), 1);
        // Tasks were conversations too and were not on the roster.
        QCOMPARE(run(s.getTaskConversations()).size(), 0);
    }
};

// The Q_OBJECT class is defined in a .cpp, so the generated moc source has to be included after
// it, or its meta-object code would be missing at link time.
TALVO_TEST_GUILESS_MAIN(TestStoreScenario)
#include "tst_storescenario.moc"
