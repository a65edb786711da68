/*
 * Checks the server's messaging rules by calling them directly, with no connection in between.
 * Each test starts from a fresh store with the test accounts, one private conversation and one
 * group, under a clock that moves only when a test advances it. A call yields a RequestOutcome,
 * which carries the reply for the asking device, if there is one, and the pushes for other
 * devices; a call that is turned down is caught by refusal() and judged by its code and text. Most
 * tests act first, then look at the pushes device by device, and read history back to see what was
 * really stored.
 */
#include "devserver/RuleTesting.h"
#include "platform/Clock.h"
#include "protocol/DeleteMessagesEvent.h"
#include "protocol/EditMessageEvent.h"
#include "protocol/FrameType.h"
#include "protocol/GroupMessages.h"
#include "protocol/MessagingMessages.h"
#include "protocol/ProtocolFrame.h"
#include "protocol/ReactionEvent.h"
#include "protocol/ReadReceiptEvent.h"
#include "protocol/TlvValue.h"
#include "protocol/TypingEvent.h"
#include "server/rules/GroupRules.h"
#include "server/rules/MessagingRules.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace devserver;
using namespace RuleTesting;

namespace {

// The client message id is what marks a repeat, not the text: movesReadMarksForwardOnly sends the
// same text three times without an id and gets three messages. A test about repeats therefore has
// to pass one.
SendMessageOptions plain(const QString &text, std::optional<QString> clientMessageId = std::nullopt)
{
    SendMessageOptions o;
    o.text = text;
    o.clientMessageId = std::move(clientMessageId);
    return o;
}

// Builds one device's copy of an end-to-end message. Copies for several devices belong to one
// message when the same sending device gives them the same client message id, so a test calls this
// once per target and keeps the id the same.
SendMessageOptions encrypted(const Caller &target, const QString &clientMessageId)
{
    SendMessageOptions o;
    o.clientMessageId = clientMessageId;
    // The target's device id is part of the bytes, so a copy that reached the wrong device would
    // differ from the expected one and fail the comparison.
    o.ciphertext = "cipher for " + target.deviceId.toLatin1();
    o.targetDeviceId = target.deviceId;
    o.x3dhHeader = QByteArray("header");
    return o;
}

// Keeps the order of the page, so comparing the result checks the order as well as the content.
// Pages run from the oldest message to the newest, as in 5, 6, 7.
QList<qint64> seqs(const HistoryResult &page)
{
    QList<qint64> out;
    for (const auto &m : page.messages) {
        out << m.seq;
    }
    return out;
}

} // namespace

// Qt Test runs every private slot as a test, except init and cleanup, which it runs around each
// test and each data row, and the slots ending in _data, which supply the rows. Helpers must stay
// out of the slots section or they would be taken for tests.
class TestMessagingRules : public QObject
{
    Q_OBJECT

private:
    // The rules hold on to the store they were built with, so the store has to outlive them. The
    // members are declared in the order they are built, which makes the destructor take them down
    // in reverse, as cleanup does.
    std::unique_ptr<ScopedFakeClock> _clock;
    std::unique_ptr<ServerStore> _store;
    std::unique_ptr<MessagingRules> _messaging;
    qint64 _pm = 0;    // Ann and Bo
    qint64 _group = 0; // owner Ann, members Bo and Cy

    // Sends and decodes the reply in one step. It is meant for messages that are accepted; a test
    // that expects a refusal calls the rules inside refusal() instead. The outcome is passed out
    // when a test also needs to look at the pushes.
    SendMessageResult _send(const Caller &caller, qint64 conversation, const SendMessageOptions &message,
                            RequestOutcome *outcome = nullptr)
    {
        RequestOutcome o = _messaging->sendMessage(caller, conversation, message);
        if (outcome) {
            *outcome = o;
        }
        return SendMessageResult::fromTlv(reply(o));
    }

    // Reads as the given device, since two devices may see different pages: messages deleted for
    // one account are left out, and an encrypted copy shows only on the device it was made for.
    // The default limit is above what the tests store, so a short page is not caused by it.
    HistoryResult _history(const Caller &caller, qint64 conversation, std::optional<qint64> beforeSeq = std::nullopt,
                           int limit = 50)
    {
        return HistoryResult::fromTlv(reply(_messaging->fetchHistory(caller, conversation, beforeSeq, limit)));
    }

private Q_SLOTS:
    void init()
    {
        // The clock goes in before anything that might read the time, so that times in the store
        // come from it and can be compared exactly.
        _clock = std::make_unique<ScopedFakeClock>();
        _store = std::make_unique<ServerStore>();
        addAccounts(*_store);
        _messaging = std::make_unique<MessagingRules>(*_store);
        // Both ids are taken anew for every test, because they belong to the store made just
        // above. Ann creates the group and so becomes its owner, which the edit and delete tests
        // rely on. Di is left out of both conversations and serves as the outsider.
        _pm = _store->conversations().privateConversation(100, 200).id;
        _group = _store->conversations().createGroup(ServerConversation::group, QStringLiteral("Team"), 100, {200, 300}).id;
    }

    void cleanup()
    {
        // The reverse of init: the rules go before the store they refer to, and the fake clock
        // goes last so that nothing is left running on it.
        _messaging.reset();
        _store.reset();
        _clock.reset();
    }

    // Sequence numbers count within one conversation, while message ids grow across all of them.
    // The group message is sent between the second and third private ones to show this: it gets
    // number 1 in its own conversation and leaves no gap in the other.
    void numbersMessagesPerConversation()
    {
        const auto first = _send(annLaptop, _pm, plain(QStringLiteral("1")));
        _clock->clock.advance(std::chrono::seconds(1));
        const auto second = _send(boPhone, _pm, plain(QStringLiteral("2")));
        const auto inGroup = _send(cyLaptop, _group, plain(QStringLiteral("g")));
        const auto third = _send(annPhone, _pm, plain(QStringLiteral("3")));
        QCOMPARE((QList<qint64>{first.seq, second.seq, third.seq, inGroup.seq}), (QList<qint64>{1, 2, 3, 1}));
        // Exactly one second apart, which holds because the fake clock stands still between the
        // two sends except for the advance. With a real clock the comparison would need a
        // tolerance.
        QCOMPARE(second.createdAt.toMSecsSinceEpoch(), first.createdAt.toMSecsSinceEpoch() + 1000);
        QCOMPARE(first.conversationId, _pm);
        QVERIFY(first.messageId < second.messageId && second.messageId < inGroup.messageId);
        QCOMPARE(seqs(_history(boLaptop, _pm)), (QList<qint64>{1, 2, 3}));
    }

    // The sender's other device counts as a recipient too, so Ann's phone is in the list while her
    // laptop, which already has the reply, is not. Di is outside the group and gets nothing.
    void pushesAPlainMessageToEveryOtherDevice()
    {
        RequestOutcome outcome;
        const auto sent = _send(annLaptop, _group, plain(QStringLiteral("hello")), &outcome);
        QVERIFY(reaching(outcome, annLaptop).isEmpty());
        // The conversation's type and title travel with the push, so a device can show the message
        // without asking for the conversation first.
        for (const Caller &device : {annPhone, boLaptop, boPhone, cyLaptop}) {
            const auto pushed = pushedTo<IncomingMessage>(outcome, device, FrameType::newMessage);
            QVERIFY(pushed);
            QCOMPARE(pushed->messageId, sent.messageId);
            QCOMPARE(pushed->senderUin, 100);
            QCOMPARE(pushed->text, std::optional<QString>(QStringLiteral("hello")));
            QCOMPARE(pushed->conversationType, std::optional<int>(1));
            QCOMPARE(pushed->conversationTitle, std::optional<QString>(QStringLiteral("Team")));
        }
        QVERIFY(reaching(outcome, diLaptop).isEmpty());
    }

    // A client that lost the reply may send again without doubling the message. The repeat returns
    // an equal result and pushes nothing, since the others were told the first time.
    void answersARepeatedClientMessageIdWithTheFirstResult()
    {
        RequestOutcome again;
        const auto first = _send(annLaptop, _pm, plain(QStringLiteral("once"), QStringLiteral("c-1")));
        const auto repeated = _send(annLaptop, _pm, plain(QStringLiteral("once"), QStringLiteral("c-1")), &again);
        QCOMPARE(repeated, first);
        QVERIFY(again.pushes.isEmpty());
        // The same id from another device is another message.
        const auto other = _send(annPhone, _pm, plain(QStringLiteral("twice"), QStringLiteral("c-1")));
        QCOMPARE(other.seq, 2);
        QCOMPARE(seqs(_history(boLaptop, _pm)), (QList<qint64>{1, 2}));
    }

    // Five sends with one client message id make one message. Each new target adds a copy and
    // pushes it to that device alone, and each reply equals the first, so the sender sees a single
    // message id and number however many copies it uploads.
    void keepsOneEncryptedCopyPerDevice()
    {
        // Ann's laptop encrypts one message for Bo's two devices and her own phone.
        RequestOutcome toBoLaptop, toBoPhone, toAnnPhone, retry, toStranger;
        const auto first = _send(annLaptop, _pm, encrypted(boLaptop, QStringLiteral("e-1")), &toBoLaptop);
        QCOMPARE(_send(annLaptop, _pm, encrypted(boPhone, QStringLiteral("e-1")), &toBoPhone), first);
        QCOMPARE(_send(annLaptop, _pm, encrypted(annPhone, QStringLiteral("e-1")), &toAnnPhone), first);
        // This copy for Bo's phone is already stored, so the repeat gets the same result and no
        // second push.
        QCOMPARE(_send(annLaptop, _pm, encrypted(boPhone, QStringLiteral("e-1")), &retry), first);
        QVERIFY(retry.pushes.isEmpty());
        // A target outside the conversation does not fail the send, it only gets no push. The
        // sender therefore cannot tell from the reply that this copy went nowhere.
        QCOMPARE(_send(annLaptop, _pm, encrypted(cyLaptop, QStringLiteral("e-1")), &toStranger), first);

        const auto copy = pushedTo<IncomingMessage>(toBoPhone, boPhone, FrameType::newMessage);
        QVERIFY(copy);
        QCOMPARE(copy->ciphertext, std::optional<QByteArray>("cipher for " + boPhone.deviceId.toLatin1()));
        QCOMPARE(copy->senderDeviceId, std::optional<QString>(annLaptop.deviceId));
        QCOMPARE(copy->text, std::nullopt);
        for (const Caller &device : {annLaptop, boLaptop, cyLaptop}) {
            QVERIFY(reaching(toBoPhone, device).isEmpty());
        }
        QVERIFY(pushedTo<IncomingMessage>(toAnnPhone, annPhone, FrameType::newMessage));
        QVERIFY(reaching(toStranger, cyLaptop).isEmpty()); // not a device of either account

        // Each device reads its own copy; the sending device has none.
        const auto boLaptopPage = _history(boLaptop, _pm);
        QCOMPARE(boLaptopPage.messages.size(), 1);
        QCOMPARE(boLaptopPage.messages[0].ciphertext, std::optional<QByteArray>("cipher for " + boLaptop.deviceId.toLatin1()));
        // The message itself is listed for the sending device, only without ciphertext. Indexing
        // the first entry relies on that listing.
        QCOMPARE(_history(annLaptop, _pm).messages[0].ciphertext, std::nullopt);
    }

    // The bound is exclusive: before 5 with a limit of 3 gives 2, 3, 4, and hasMore is true
    // because 1 is still left. Before 3 with a limit of 5 gives 1, 2 and nothing remains. A limit
    // of 0 gives no messages but still reports that there are more.
    void pagesHistory_data()
    {
        QTest::addColumn<std::optional<qint64>>("beforeSeq");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("newest page") << std::optional<qint64>() << 3 << QList<qint64>{5, 6, 7} << true;
        QTest::newRow("an older page") << std::optional<qint64>(5) << 3 << QList<qint64>{2, 3, 4} << true;
        QTest::newRow("the oldest page") << std::optional<qint64>(3) << 5 << QList<qint64>{1, 2} << false;
        QTest::newRow("everything") << std::optional<qint64>() << 50 << QList<qint64>{1, 2, 3, 4, 5, 6, 7} << false;
        QTest::newRow("before the first") << std::optional<qint64>(1) << 50 << QList<qint64>{} << false;
        QTest::newRow("an empty page") << std::optional<qint64>() << 0 << QList<qint64>{} << true;
    }

    void pagesHistory()
    {
        QFETCH(std::optional<qint64>, beforeSeq);
        QFETCH(int, limit);
        QFETCH(QList<qint64>, expected);
        QFETCH(bool, hasMore);
        for (int i = 1; i <= 7; ++i) {
            // Odd numbers come from Ann and even ones from Bo, so a page mixes both senders, and
            // the text of each message equals its sequence number.
            _send(i % 2 ? annLaptop : boLaptop, _pm, plain(QString::number(i)));
        }
        const auto page = _history(annPhone, _pm, beforeSeq, limit);
        QCOMPARE(seqs(page), expected);
        QCOMPARE(page.hasMore, hasMore);
    }

    void keepsRepliesAndPushesWithinAFrame()
    {
        // A text that fits a request but not the push that carries it on is refused.
        const QString tooLong(ProtocolFrame::maxPayload - 60, QLatin1Char('x'));
        const auto refused = refusal([&] { _messaging->sendMessage(annLaptop, _group, plain(tooLong)); });
        QCOMPARE(refused->code(), 8);
        QCOMPARE(refused->message(), QStringLiteral("Message is too long."));
        // A refused message must not use up a number. The short one sent next is therefore number
        // 1, and the four long ones after it are 2 to 5.
        QCOMPARE(_store->messages().lastSeq(_group), 0);
        const auto small = _send(annLaptop, _group, plain(QStringLiteral("short")));
        // An edit is pushed on like a message, so the same limit holds for the new text. Without
        // this check a short message could be edited into one that no longer fits.
        QCOMPARE(refusal([&] { _messaging->editMessage(annLaptop, _group, small.messageId, tooLong); })->code(), 8);

        // A page holds the newest messages that fit one frame; the others wait for the next page.
        const QString tenKilobytes(10'000, QLatin1Char('y'));
        for (int i = 0; i < 4; ++i) {
            _send(boLaptop, _group, plain(tenKilobytes));
        }
        // The limit of 50 would allow all five messages, so it is the frame size that cuts the
        // page. Three texts of 10,000 letters fit and a fourth does not, which gives 3, 4, 5 with
        // more to come.
        const RequestOutcome newest = _messaging->fetchHistory(cyLaptop, _group, std::nullopt, 50);
        QVERIFY(tlvEncode(*newest.reply).size() <= ProtocolFrame::maxPayload);
        const auto page = HistoryResult::fromTlv(reply(newest));
        QCOMPARE(seqs(page), (QList<qint64>{3, 4, 5}));
        QCOMPARE(page.hasMore, true);
        // The next page starts before the oldest number received. It holds the remaining long
        // message and the short one, so no message is skipped or given twice between the two
        // pages.
        const auto older = _history(cyLaptop, _group, 3);
        QCOMPARE(seqs(older), (QList<qint64>{1, 2}));
        QCOMPARE(older.hasMore, false);
    }

    // The right to edit belongs to the account that wrote the message, not to the device: it is
    // sent from Bo's laptop and later edited from his phone. The three refusals differ in code: 12
    // for the owner and for an outsider, 10 for an unknown message id.
    void letsOnlyTheSenderEdit()
    {
        const auto sent = _send(boLaptop, _group, plain(QStringLiteral("typo")));
        auto denied = refusal([&] { _messaging->editMessage(annLaptop, _group, sent.messageId, QStringLiteral("x")); });
        QVERIFY(denied);
        QCOMPARE(denied->code(), 12); // not even the owner edits someone else's words
        QCOMPARE(refusal([&] { _messaging->editMessage(boLaptop, _group, 999, QStringLiteral("x")); })->code(), 10);
        QCOMPARE(refusal([&] { _messaging->editMessage(diLaptop, _group, sent.messageId, QStringLiteral("x")); })->code(), 12);

        _messaging->editMessage(boLaptop, _group, sent.messageId, QStringLiteral("fixed"));
        // The second edit brings the version to 2, and the reply, the push and the history must
        // agree on it. The editing phone gets the reply in place of a push, while Bo's laptop
        // hears of the edit like any other device.
        const RequestOutcome second = _messaging->editMessage(boPhone, _group, sent.messageId, QStringLiteral("fixed again"));
        const auto ack = EditMessageAckResult::fromTlv(reply(second));
        QCOMPARE(ack.editVersion, 2u);
        const auto pushed = pushedTo<EditMessageEvent>(second, boLaptop, FrameType::edit);
        QVERIFY(pushed);
        QCOMPARE(pushed->text, QStringLiteral("fixed again"));
        QCOMPARE(pushed->editVersion, 2u);
        QVERIFY(reaching(second, boPhone).isEmpty());
        const auto stored = _history(cyLaptop, _group).messages.value(0);
        QCOMPARE(stored.text, std::optional<QString>(QStringLiteral("fixed again")));
        QCOMPARE(stored.editVersion, 2u);
    }

    // Scope 1 deletes for everyone and scope 0 for the deleter's account alone; 2 stands for any
    // scope the server does not know. Two messages are sent per row, so an observer who sees 1 has
    // lost the target and one who sees 2 has lost nothing. Refused rows give an empty Caller as
    // the other device, since the test returns before using it.
    void deletesWhereAllowed_data()
    {
        QTest::addColumn<Caller>("deleter");
        QTest::addColumn<Caller>("author");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("code"); // 0: allowed
        QTest::addColumn<Caller>("observer");
        QTest::addColumn<int>("observerSees");
        QTest::addColumn<Caller>("deletersOtherDevice");
        QTest::newRow("own message for everyone") << boLaptop << boPhone << 1 << 0 << cyLaptop << 1 << boPhone;
        QTest::newRow("someone else's, by a member") << cyLaptop << boLaptop << 1 << 12 << annPhone << 2 << Caller();
        QTest::newRow("someone else's, by the owner") << annLaptop << boLaptop << 1 << 0 << cyLaptop << 1 << annPhone;
        QTest::newRow("someone else's, for oneself") << annLaptop << boLaptop << 0 << 0 << cyLaptop << 2 << annPhone;
        QTest::newRow("unknown scope") << boLaptop << boLaptop << 2 << 8 << cyLaptop << 2 << Caller();
    }

    // An unknown id in the list neither fails the request nor counts: two ids go in and the reply
    // reports 1 deleted.
    void deletesWhereAllowed()
    {
        QFETCH(Caller, deleter);
        QFETCH(Caller, author);
        QFETCH(int, scope);
        QFETCH(int, code);
        QFETCH(Caller, observer);
        QFETCH(int, observerSees);
        QFETCH(Caller, deletersOtherDevice);
        const auto keep = _send(annLaptop, _group, plain(QStringLiteral("stays")));
        const auto target = _send(author, _group, plain(QStringLiteral("goes")));
        const QList<qint64> ids{target.messageId, keep.messageId + 1000}; // an unknown id is skipped

        RequestOutcome outcome;
        const auto refused = refusal([&] { outcome = _messaging->deleteMessages(deleter, _group, ids, scope); });
        // An allowed delete is compared as code 0, so one line covers the rows that pass and the
        // rows that are refused.
        QCOMPARE(refused ? refused->code() : 0, code);
        QCOMPARE(_history(observer, _group).messages.size(), observerSees);
        // A refusal must leave both messages in place for the deleter too. There is no reply or
        // push to look at after this, hence the early return.
        if (refused) {
            QCOMPARE(_history(deleter, _group).messages.size(), 2);
            return;
        }
        QCOMPARE(reply(outcome).required(3, TlvValue::readUint32), 1u);
        QCOMPARE(_history(deleter, _group).messages.size(), 1);
        // Deleting for everyone tells every other device; deleting for oneself only one's own.
        const auto pushed = pushedTo<DeleteMessagesEvent>(outcome, deletersOtherDevice, FrameType::deleteMessages);
        QVERIFY(pushed);
        QCOMPARE(pushed->messageIds, QList<qint64>{target.messageId});
        QVERIFY(reaching(outcome, deleter).isEmpty());
        QCOMPARE(reaching(outcome, observer).size(), scope == 1 ? 1 : 0);
    }

    // Pushes reach only the devices connected at the time; a device that was away learns of the
    // changes from history, which holds every message its account still sees, in the state it has
    // now: deleted ones are left out, edits and reactions are in.
    void historyTellsADeviceThatWasAwayWhatChanged()
    {
        QList<qint64> ids;
        for (const char *text : {"one", "two", "three", "four"}) {
            ids.append(_send(annLaptop, _group, plain(QString::fromLatin1(text))).messageId);
        }
        // Ann deletes number 4 for everyone and Bo deletes number 1 for himself. Bo does so on his
        // laptop and the page is read on his phone, which shows that the deletion holds for the
        // whole account.
        _messaging->deleteMessages(annLaptop, _group, {ids[3]}, 1);
        _messaging->deleteMessages(boLaptop, _group, {ids[0]}, 0);
        // Moves the time away from the moment of sending, so that editedAt cannot match by being
        // the time the message was created.
        _clock->clock.advance(std::chrono::seconds(5));
        _messaging->editMessage(annPhone, _group, ids[1], QStringLiteral("two, edited"));
        _messaging->updateReaction(cyLaptop, _group, ids[1], QStringLiteral("👍"), false);

        const auto page = _history(boPhone, _group);
        QCOMPARE(page.hasMore, false);
        QCOMPARE(seqs(page), (QList<qint64>{2, 3}));
        const HistoryMessage &edited = page.messages[0];
        QCOMPARE(edited.messageId, ids[1]);
        QCOMPARE(edited.text, std::optional<QString>(QStringLiteral("two, edited")));
        QCOMPARE(edited.editVersion, 1u);
        QCOMPARE(edited.editedAt, std::optional<QDateTime>(Clock::instance().now()));
        QCOMPARE(edited.reactions, (QList<MessageReactionEntry>{{300, QStringLiteral("👍")}}));
        // Deleted for Bo alone: the others still have it.
        QCOMPARE(seqs(_history(cyLaptop, _group)), (QList<qint64>{1, 2, 3}));
        // The newest page of one speaks for everything after its message.
        const auto newest = _history(boPhone, _group, std::nullopt, 1);
        QCOMPARE(seqs(newest), QList<qint64>{3});
        QCOMPARE(newest.hasMore, true);
    }

    // A device that has no copy of an end-to-end message still finds it in history.
    void historyListsMessagesWithoutACopyForTheDevice()
    {
        const auto sent = _send(annLaptop, _pm, encrypted(boLaptop, QStringLiteral("e-2")));
        // The only copy was made for Bo's laptop. His phone must still get the entry, with its id
        // and no ciphertext, so that it knows a message is there that it cannot read.
        const auto page = _history(boPhone, _pm);
        QCOMPARE(page.messages.size(), 1);
        QCOMPARE(page.messages[0].messageId, sent.messageId);
        QCOMPARE(page.messages[0].ciphertext, std::nullopt);
    }

    // Several rows share code 12, so the text is compared as well: a member who may not post is
    // told that posting is restricted, while a banned member and an outsider are told that
    // permission is denied.
    void refusesPostsThatTheConversationDoesNotAllow_data()
    {
        QTest::addColumn<int>("setup"); // 0 nothing, 1 restrict Bo, 2 ban Bo
        QTest::addColumn<Caller>("sender");
        QTest::addColumn<bool>("inChannel");
        QTest::addColumn<bool>("endToEnd");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString restricted = QStringLiteral("Posting restricted in this conversation.");
        const QString denied = QStringLiteral("Permission denied.");
        QTest::newRow("restricted member") << 1 << boLaptop << false << false << "hi" << 12 << restricted;
        QTest::newRow("banned member") << 2 << boLaptop << false << false << "hi" << 12 << denied;
        QTest::newRow("not a member") << 0 << diLaptop << false << false << "hi" << 12 << denied;
        QTest::newRow("channel subscriber") << 0 << boLaptop << true << false << "hi" << 12 << restricted;
        QTest::newRow("empty message") << 0 << boLaptop << false << false << "" << 8 << "Message is empty.";
        QTest::newRow("encrypted into a group") << 0 << boLaptop << false << true << "" << 8
                                                << "End-to-end messages go to private conversations only.";
    }

    void refusesPostsThatTheConversationDoesNotAllow()
    {
        QFETCH(int, setup);
        QFETCH(Caller, sender);
        QFETCH(bool, inChannel);
        QFETCH(bool, endToEnd);
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(QString, message);
        GroupRules groups(*_store);
        qint64 conversation = _group;
        // Bo is invited into the channel, so the refusal comes from his being a mere subscriber.
        // Without the invitation he would be tested as an outsider.
        if (inChannel) {
            conversation = CreateChannelResult::fromTlv(reply(groups.createChannel(annLaptop, QStringLiteral("News")))).conversationId;
            groups.invite(annLaptop, ServerConversation::channel, conversation, 200);
        }
        // Each call changes one setting and passes no value for the other, so the restricted row
        // does not also test a ban, nor the other way round.
        if (setup == 1) {
            groups.setMemberPolicy(annLaptop, ServerConversation::group, _group, 200, false, std::nullopt);
        } else if (setup == 2) {
            groups.setMemberPolicy(annLaptop, ServerConversation::group, _group, 200, std::nullopt, true);
        }
        const auto refused = refusal([&] {
            // The text column is unused for an end-to-end row, because encrypted() sets no text.
            // That row must be refused for its conversation and not for being empty.
            _messaging->sendMessage(sender, conversation, endToEnd ? encrypted(annLaptop, QStringLiteral("x")) : plain(text));
        });
        QVERIFY(refused);
        QCOMPARE(refused->code(), code);
        QCOMPARE(refused->message(), message);
        QCOMPARE(_store->messages().lastSeq(conversation), 0);
    }

    void refusesAnUnknownConversation()
    {
        const auto refused = refusal([&] { _messaging->sendMessage(annLaptop, 424242, plain(QStringLiteral("hi"))); });
        QCOMPARE(refused->code(), 10);
        QCOMPARE(refused->message(), QStringLiteral("Conversation not found."));
    }

    // A reaction belongs to the account and the emoji, not to the device. Bo's phone adding the
    // same one again changes nothing and so pushes nothing, and his phone can take back what his
    // laptop added.
    void reactsOncePerEmoji()
    {
        const auto sent = _send(annLaptop, _group, plain(QStringLiteral("vote")));
        const RequestOutcome added = _messaging->updateReaction(boLaptop, _group, sent.messageId, QStringLiteral("👍"), false);
        const auto pushed = pushedTo<ReactionEvent>(added, cyLaptop, FrameType::reaction);
        QVERIFY(pushed);
        QCOMPARE(pushed->removed, false);
        QVERIFY(_messaging->updateReaction(boPhone, _group, sent.messageId, QStringLiteral("👍"), false).pushes.isEmpty());
        QCOMPARE(_history(cyLaptop, _group).messages[0].reactions,
                 (QList<MessageReactionEntry>{{200, QStringLiteral("👍")}}));
        const RequestOutcome removed = _messaging->updateReaction(boPhone, _group, sent.messageId, QStringLiteral("👍"), true);
        QCOMPARE(pushedTo<ReactionEvent>(removed, boLaptop, FrameType::reaction)->removed, true);
        QVERIFY(_history(cyLaptop, _group).messages[0].reactions.isEmpty());
    }

    // A read mark belongs to the account and only moves up. After 2, marking 1 is a silent no-op;
    // 99 is cut down to the last message, so the receipt says 3. The request is one way, which is
    // why there is no reply to decode.
    void movesReadMarksForwardOnly()
    {
        for (int i = 0; i < 3; ++i) {
            _send(annLaptop, _group, plain(QStringLiteral("m")));
        }
        const RequestOutcome read = _messaging->markRead(boLaptop, _group, 2);
        QVERIFY(!read.reply);
        const auto toOwnPhone = pushedTo<ReadReceiptEvent>(read, boPhone, FrameType::readReceipt);
        QVERIFY(toOwnPhone);
        QCOMPARE(toOwnPhone->seq, 2);
        QCOMPARE(toOwnPhone->readerUin, 200);
        QVERIFY(pushedTo<ReadReceiptEvent>(read, annLaptop, FrameType::readReceipt));
        QVERIFY(_messaging->markRead(boLaptop, _group, 1).pushes.isEmpty());
        QCOMPARE(pushedTo<ReadReceiptEvent>(_messaging->markRead(boPhone, _group, 99), cyLaptop, FrameType::readReceipt)->seq, 3);
        QVERIFY(_messaging->markRead(diLaptop, _group, 3).pushes.isEmpty()); // not a member: ignored
    }

    // Unlike a message, a typing notice does not go to the writer's own other devices, only to the
    // other members.
    void tellsTypingToTheOthersOnly()
    {
        const RequestOutcome typing = _messaging->typing(boLaptop, _group, true);
        QVERIFY(reaching(typing, boPhone).isEmpty());
        QCOMPARE(pushedTo<TypingEvent>(typing, cyLaptop, FrameType::typing), (std::optional<TypingEvent>(TypingEvent{_group, 200, true})));
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is declared in a .cpp file:
// its generated code has to be compiled along with it, and Qt Test finds the slots through it.
TALVO_TEST_GUILESS_MAIN(TestMessagingRules)
#include "tst_messagingrules.moc"
