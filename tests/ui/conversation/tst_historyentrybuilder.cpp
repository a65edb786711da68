/*
 * Checks how messages, calls, voice events, tasks, waiting outbox rows and a live room are merged
 * into one list of rows with date separators. Each case fills an Input value, the builder turns it
 * into entries, and shape() shortens these to words, so that an expected order reads as a plain
 * list of strings. Further tests cover which messages get a row at all and how the key of a row is
 * formed. The builder is called without an object, so no state passes from one case to the next.
 */
#include "HistoryFixtures.h"
#include "support/TestRegistry.h"
#include "ui/conversation/HistoryEntryBuilder.h"
#include "ui/conversation/OutboxMessageView.h"

#include <QTest>

using namespace HistoryFixtures;
using Input = HistoryEntryBuilder::Input;
Q_DECLARE_METATYPE(HistoryEntryBuilder::Input)
Q_DECLARE_METATYPE(LocalMessage)

namespace {

// No participant is set, so the last part of this event's key is empty, as the key test at the end
// expects.
HistoryVoiceEvent voiceEvent(qint64 atMs, int kind = 2)
{
    return {.roomId = QStringLiteral("r1"), .kind = kind, .actorUin = QStringLiteral("200"), .atMs = atMs};
}

// Each row as a short word: "day:D" with the day of month, "msg:ID", "call:ID", "gvh:KIND",
// "room", "task:ID".
QStringList shape(const QList<DialogHistoryEntry> &entries)
{
    QStringList words;
    for (const auto &entry : entries) {
        // The switch has no default branch. A kind without a case would add no word, and its row
        // would be missing from the result without any message, so a new kind needs a case here.
        switch (entry.kind()) {
        case DialogHistoryEntryKind::dateSeparator:
            // Only the day of the month is kept, so the same day in two months would look alike.
            // The cases therefore stay within one month.
            words << QStringLiteral("day:%1").arg(entry.as<QDateTime>().date().day());
            break;
        case DialogHistoryEntryKind::activeGroupVoiceRoom:
            words << QStringLiteral("room");
            break;
        case DialogHistoryEntryKind::taskCard:
            words << QStringLiteral("task:%1").arg(entry.as<LocalConversation>().conversationId());
            break;
        case DialogHistoryEntryKind::groupVoiceHistoryCard:
            words << QStringLiteral("gvh:%1").arg(entry.as<HistoryVoiceEvent>().kind);
            break;
        case DialogHistoryEntryKind::callHistoryCard:
            words << QStringLiteral("call:") + entry.as<LocalCallHistoryEntry>().callId();
            break;
        case DialogHistoryEntryKind::message: {
            const qint64 id = entry.as<LocalMessage>().messageId();
            // Outbox rows arrive as messages with a negative id. The sign is enough to tell them
            // apart, and the id itself is left out of the word.
            words << (id < 0 ? QStringLiteral("outbox") : QStringLiteral("msg:%1").arg(id));
            break;
        }
        case DialogHistoryEntryKind::withoutCopyNotice:
            // The notice carries one message of the run it replaces, and the id shows which one.
            words << QStringLiteral("nocopy:%1").arg(entry.as<LocalMessage>().messageId());
            break;
        case DialogHistoryEntryKind::gapLoading:
            words << QStringLiteral("gap");
            break;
        }
    }
    return words;
}

} // namespace

class TestHistoryEntryBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Messages form the frame. A call or voice event goes before the first message that is not
    // older than it, and whatever is left follows the last message. At equal times, as with the
    // call and message 2 at 12:00, the call comes first.
    void ordersEveryKind_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QStringList>("expected");

        // Content type 2 without text gets no row, yet the message stays in the input with its
        // time of 13:00. The call at 12:00 is placed before it and so still comes before message
        // 4.
        const auto hidden = LocalMessage({.messageId = 3, .conversationId = 7, .seq = 3, .senderUin = QStringLiteral("200"),
                                          .contentType = 2, .createdAtMs = at(10, 13)});
        QTest::newRow("call at a message's time comes first, same day adds no separator")
            << Input{.calls = {call(QStringLiteral("c"), at(10, 12))}, .messages = {text(1, at(10, 11)), text(2, at(10, 12))}}
            << QStringList{"day:10", "msg:1", "call:c", "msg:2"};
        // The event at 11:10 is older than the call at 11:30 but comes after it. Between two
        // messages the kinds are not merged by time; calls go first as a group.
        QTest::newRow("between two messages calls come before voice events")
            << Input{.calls = {call(QStringLiteral("c"), at(10, 11, 30))}, .voiceEvents = {voiceEvent(at(10, 11, 10))},
                     .messages = {text(1, at(10, 11)), text(2, at(10, 12))}}
            << QStringList{"day:10", "msg:1", "call:c", "gvh:2", "msg:2"};
        QTest::newRow("a hidden message keeps the calls before it in place")
            << Input{.calls = {call(QStringLiteral("c"), at(10, 12))}, .messages = {text(1, at(10, 11)), hidden, text(4, at(10, 14))}}
            << QStringList{"day:10", "msg:1", "call:c", "msg:4"};
        // After the last message the groups are swapped: events first, then calls. The events are
        // given in the wrong order and come out sorted, the 11th before the 12th. A separator is
        // added when the date differs from the dated row before it, so the call on the 11th brings
        // a second "day:11".
        QTest::newRow("tail: events before calls, a second separator when the day changes back")
            << Input{.calls = {call(QStringLiteral("c"), at(11, 9))}, .voiceEvents = {voiceEvent(at(12, 9)), voiceEvent(at(11, 8), 1)},
                     .messages = {text(1, at(10, 11))}}
            << QStringList{"day:10", "msg:1", "day:11", "gvh:1", "day:12", "gvh:2", "day:11", "call:c"};
        QTest::newRow("23:59 and 00:01 fall on two days")
            << Input{.messages = {text(1, at(10, 23, 59)), text(2, at(11, 0, 1))}}
            << QStringList{"day:10", "msg:1", "day:11", "msg:2"};
        // Outbox rows stay at the bottom whatever their time. 22:00 on the 10th stands below 10:00
        // on the 11th and gets a separator for the earlier day.
        QTest::newRow("yesterday's outbox row below today's messages")
            << Input{.messages = {text(1, at(11, 10))},
                     .outbox = {OutboxMessageView::of(outboxRow(QStringLiteral("a"), at(10, 22)), QStringLiteral("100"))}}
            << QStringList{"day:11", "msg:1", "day:10", "outbox"};
        // Task 50 belongs to message 2 and follows it. Task 51 has no message, so it goes to the
        // top with the room, above the first date separator.
        QTest::newRow("live room and unsourced tasks first, a task after its message")
            << Input{.liveRoom = HistoryVoiceRoom{.roomId = QStringLiteral("r1")},
                     .tasks = {task(50, 2), task(51)},
                     .messages = {text(1, at(10, 9)), text(2, at(10, 10))}}
            << QStringList{"room", "task:51", "day:10", "msg:1", "msg:2", "task:50"};
        // Message 99 is not in the input, so the card has no place. It is left out and not moved
        // to the top like a task without a message.
        QTest::newRow("a task whose message is not loaded has no card")
            << Input{.tasks = {task(50, 99)}, .messages = {text(1, at(10, 9))}} << QStringList{"day:10", "msg:1"};
        const auto withoutCopy = [](qint64 id, qint64 atMs) {
            return LocalMessage({.messageId = id,
                                 .conversationId = 7,
                                 .seq = id,
                                 .senderUin = QStringLiteral("200"),
                                 .contentType = LocalMessage::withoutCopyHere,
                                 .createdAtMs = atMs});
        };
        // Messages 1 to 3 become one notice, which is dated by the first of them, the 9th, but
        // carries the id of the last, 3. Message 4 then opens the 10th, and 5 begins a new run
        // because 4 stands between.
        QTest::newRow("a run of messages without a copy here is one notice in their place")
            << Input{.messages = {withoutCopy(1, at(9, 9)), withoutCopy(2, at(10, 9)), withoutCopy(3, at(10, 10)),
                                  text(4, at(10, 11)), withoutCopy(5, at(10, 12))}}
            << QStringList{"day:9", "nocopy:3", "day:10", "msg:4", "nocopy:5"};
        // Both ends belong to the gap: 3 to 8 are missing, and the loaded messages next to it are
        // 2 and 9.
        const LocalHistoryGap gap{.conversationId = 7, .fromSeq = 3, .toSeq = 8};
        QTest::newRow("a gap being filled is one loading row between the messages around it")
            << Input{.messages = {text(1, at(10, 9)), text(2, at(10, 10)), text(9, at(10, 11)), text(10, at(10, 12))},
                     .fillingGap = gap}
            << QStringList{"day:10", "msg:1", "msg:2", "gap", "msg:9", "msg:10"};
        // Message 5 is the first one loaded after the gap from 3 to 4, but it has no row. The
        // loading row must still go in at its place; waiting for the next visible message, 9,
        // would put it below the separator of the 11th and the call at 08:00.
        const auto hiddenAbove = LocalMessage({.messageId = 5, .conversationId = 7, .seq = 5, .senderUin = QStringLiteral("200"),
                                               .contentType = 2, .createdAtMs = at(11, 8, 30)});
        QTest::newRow("the loading row takes a hidden message's place, above the next day and its calls")
            << Input{.calls = {call(QStringLiteral("c"), at(11, 8))},
                     .messages = {text(2, at(10, 10)), hiddenAbove, text(9, at(11, 9))},
                     .fillingGap = LocalHistoryGap{.conversationId = 7, .fromSeq = 3, .toSeq = 4}}
            << QStringList{"day:10", "msg:2", "gap", "day:11", "call:c", "msg:9"};
        // Messages 2 and 9 are neighbours in the list but not in sequence, so the gap has to end
        // the run.
        QTest::newRow("a run without copies on both sides of a gap is two notices")
            << Input{.messages = {withoutCopy(2, at(10, 9)), withoutCopy(9, at(10, 10))}, .fillingGap = gap}
            << QStringList{"day:10", "nocopy:2", "gap", "nocopy:9"};
        // Without messages the rule for the tail applies to everything: the event at 09:00 comes
        // before the call at 08:00.
        QTest::newRow("no messages: room, tasks, events, calls, outbox")
            << Input{.liveRoom = HistoryVoiceRoom{.roomId = QStringLiteral("r1")}, .tasks = {task(51)},
                     .calls = {call(QStringLiteral("c"), at(10, 8))}, .voiceEvents = {voiceEvent(at(10, 9))},
                     .outbox = {OutboxMessageView::of(outboxRow(QStringLiteral("a"), at(10, 10)), QStringLiteral("100"))}}
            << QStringList{"room", "task:51", "day:10", "gvh:2", "call:c", "outbox"};
    }
    void ordersEveryKind()
    {
        QFETCH(Input, input);
        QFETCH(QStringList, expected);
        QCOMPARE(shape(HistoryEntryBuilder::build(input)), expected);
    }

    void showsOnlyMessagesWithSomethingToShow_data()
    {
        QTest::addColumn<LocalMessage>("message");
        QTest::addColumn<bool>("shown");
        const auto base = LocalMessage::Fields{.messageId = 1, .senderUin = QStringLiteral("2")};
        // Each call starts from a fresh copy of base, which has neither text nor media, so a row
        // differs from it only by the fields its lambda sets.
        auto with = [&](auto change) {
            auto fields = base;
            change(fields);
            return LocalMessage(fields);
        };
        QTest::newRow("blank text") << with([](auto &f) { f.textContent = QStringLiteral("  \n"); }) << false;
        QTest::newRow("image without text") << with([](auto &f) { f.contentType = 1; f.mediaRef = QStringLiteral("m"); }) << true;
        // Media alone is not enough for type 2, unlike types 1 and 4.
        QTest::newRow("video without text") << with([](auto &f) { f.contentType = 2; f.mediaRef = QStringLiteral("m"); }) << false;
        QTest::newRow("file without its media") << with([](auto &f) { f.contentType = 3; }) << false;
        QTest::newRow("voice note") << with([](auto &f) { f.contentType = 4; f.mediaRef = QStringLiteral("m"); }) << true;
        // The forward author alone earns the message a row, although text and media are both
        // empty.
        QTest::newRow("forwarded without text") << with([](auto &f) { f.forwardAuthorUin = QStringLiteral("5"); }) << true;
    }
    void showsOnlyMessagesWithSomethingToShow()
    {
        QFETCH(LocalMessage, message);
        QFETCH(bool, shown);
        QCOMPARE(HistoryEntryBuilder::shouldRender(message), shown);
    }

    void keysFollowTheirPayload()
    {
        // The event is an hour older than the call, yet the call's key is expected first, by the
        // rule for rows that stand before a message.
        const qint64 eventAt = at(9, 8);
        const qint64 callAt = at(9, 9);
        const auto entries = HistoryEntryBuilder::build({.calls = {call(QStringLiteral("c1"), callAt)},
                                                         .voiceEvents = {voiceEvent(eventAt, 3)},
                                                         .messages = {text(9, at(10, 9))}});
        QStringList keys;
        for (const auto &entry : entries) {
            keys << entry.key();
        }
        // Keys are made from the content of an entry and not from its position, so they stay the
        // same when rows are added around it. The event's key joins room, kind, time, actor and
        // participant; the last is empty here, hence the closing dash. Day keys are not padded
        // with zeros: 9 March gives "2026-3-9".
        QCOMPARE(keys, (QStringList{QStringLiteral("day-2026-3-9"), QStringLiteral("call-c1-%1").arg(callAt),
                                    QStringLiteral("gvh-r1-3-%1-200-").arg(eventAt), QStringLiteral("day-2026-3-10"),
                                    QStringLiteral("msg-9")}));
    }
};

TALVO_TEST_GUILESS_MAIN(TestHistoryEntryBuilder)
#include "tst_historyentrybuilder.moc"
