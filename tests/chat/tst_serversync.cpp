#include "chat/ChatCore.h"
#include "db/LocalConversation.h"
#include "protocol/AuthRequests.h"
#include "protocol/ContactRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/FrameType.h"
#include "protocol/MessagingRequests.h"
#include "protocol/PrekeyRequests.h"
#include "protocol/RequestType.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "settings/ContactCallPrivacyStore.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/DatabaseHold.h"
#include "support/LogCapture.h"
#include "support/PendingTask.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QTest>

using namespace std::chrono_literals;
using devserver::ServerConnection;

namespace {

const LocalConversation *find(const QList<LocalConversation> &conversations, qint64 id)
{
    for (const LocalConversation &conversation : conversations) {
        if (conversation.conversationId() == id) {
            return &conversation;
        }
    }
    return nullptr;
}

} // namespace

// The background bootstrap and the server sync, against the development server.
class TestServerSync : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    devserver::FrameRouter::Script _historyScript;

    devserver::DevServer &_server() { return _world->network.server(); }
    ChatCore &_core() { return _device->chat().core(); }
    MessageStore &_store() { return _device->store(); }
    void _startDevice() { _device = _world->newChatDevice(); }

    // From the first history request on, the device's database worker is held (until `busy` is
    // released) while the server answers as usual.
    void _holdDatabaseFromFirstHistoryRequest(std::optional<DatabaseHold> &busy)
    {
        _server().script(RequestType::fetchHistory,
                         [this, &busy](ServerConnection &connection, const ProtocolFrame &frame) {
                             if (!busy) {
                                 busy.emplace(_device->database());
                             }
                             _server().serveUnscripted(connection, frame);
                         });
    }

    void _sync()
    {
        _device->initialize();
        QVERIFY(_device->waitForSync());
    }

    // A group of another account's peer and this device, with three messages the device received.
    struct SharedGroup
    {
        std::unique_ptr<ChatTestPeer> owner;
        qint64 id = 0;
        QList<qint64> messageIds;
    };

    SharedGroup _groupWithThreeMessages()
    {
        SharedGroup group;
        group.owner = _world->network.peer(_world->network.createAccount(QStringLiteral("Owner")));
        _startDevice();
        _sync();
        group.id = group.owner->createGroup(QStringLiteral("Team"), {_device->uin().toLongLong()});
        for (const char *text : {"first", "second", "third"}) {
            group.messageIds.append(group.owner->sendPlainText(group.id, QString::fromLatin1(text)).messageId);
        }
        return group;
    }

    QList<LocalMessage> _messages(qint64 conversationId, int count = 10)
    {
        return TestAsync::run(_store().getMessages(conversationId, count, std::nullopt, _device->uin()));
    }

    QStringList _sendAll(ChatTestPeer &sender, qint64 conversationId, const QString &prefix, int count)
    {
        QStringList sent;
        for (int i = 1; i <= count; ++i) {
            sent.append(prefix.arg(i));
            sender.sendPlainText(conversationId, sent.last());
        }
        return sent;
    }

    // The device of the same login started again on `files`, as the program starts with a saved
    // login and the profile's database.
    void _restartOn(std::shared_ptr<QTemporaryDir> files, const AccountSession &saved, int gapPagesPerRound)
    {
        _device = _world->network.chatDevice(
            _world->network.signInAgain(saved),
            ChatTestDevice::Options{.dir = std::move(files), .gapFillPagesPerRound = gapPagesPerRound});
        _device->initialize();
    }

    // Every history request goes to `takes` first; one it does not take is served as usual.
    void _scriptHistory(std::function<bool(ServerConnection &, const TlvMap &)> takes)
    {
        _historyScript = [this, takes](ServerConnection &connection, const ProtocolFrame &frame) {
            if (takes(connection, tlvDecode(frame.payload))) {
                return;
            }
            // Serving unscripted clears the scripts: this one goes on.
            _server().serveUnscripted(connection, frame);
            _server().script(RequestType::fetchHistory, _historyScript);
        };
        _server().script(RequestType::fetchHistory, _historyScript);
    }

    // History requests that ask for the page before a seq go unanswered from now on; the others
    // are served. True once one was asked.
    std::shared_ptr<bool> _holdOlderPages()
    {
        auto asked = std::make_shared<bool>(false);
        _scriptHistory([asked](ServerConnection &, const TlvMap &fields) {
            if (fields.contains(3)) {
                *asked = true;
                return true;
            }
            return false;
        });
        return asked;
    }

    // The server drops the device's connection; it reconnects only once the fake clock moves on.
    void _goAway()
    {
        _server().connectionsOf(_device->uin().toLongLong()).last()->drop();
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
    }

    void _comeBack()
    {
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        ContactCallPrivacyStore::instance().resetForTesting();
    }

    void cleanup()
    {
        _device.reset();
        ContactCallPrivacyStore::instance().resetForTesting();
        _world.reset();
    }

    // Two accounts of two devices: A1 was offline while A2, B1 and B2 talked.
    void anOfflineDeviceCatchesUpOnItsNextBootstrap()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        _device = _world->network.chatDevice(accounts.a1);
        _device->publishKeys();
        auto a2 = _world->network.peer(accounts.a2);
        auto b1 = _world->network.peer(accounts.b1);
        auto b2 = _world->network.peer(accounts.b2);
        for (ChatTestPeer *peer : {a2.get(), b1.get(), b2.get()}) {
            peer->publishKeys();
        }
        const QString a = _device->uin();
        const QString b = b1->uin();
        b1->updateProfile(QStringLiteral("Bea"));
        a2->addContact(b.toLongLong());
        a2->setCallPrivacy(b.toLongLong(), 1);
        const qint64 pm = b1->startPm(a);
        b1->sendEncryptedText(pm, a, QStringLiteral("hello A"));
        b2->sendEncryptedText(pm, a, QStringLiteral("second, from B's laptop"));
        const qint64 group = a2->createGroup(QStringLiteral("Team"), {b.toLongLong()});
        b1->sendPlainText(group, QStringLiteral("group hi"));
        const qint64 channel = b1->createChannel(QStringLiteral("News"));
        b1->inviteToChannel(channel, a.toLongLong());
        b1->sendPlainText(channel, QStringLiteral("first news"));
        const TaskConversationInfo task = a2->createTask(group, QStringLiteral("Write docs"));

        LogCapture log;
        _sync();
        QCOMPARE(log.linesStartingWith("talvo.chat", "backgroundBootstrap success").size(), 1);

        const QList<LocalContact> contacts = TestAsync::run(_store().getContacts());
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.first().uin(), b);
        QCOMPARE(contacts.first().displayName(), QStringLiteral("Bea"));
        QCOMPARE(ContactCallPrivacyStore::instance().policyForUin(b), ContactCallPrivacy::blocked);

        const QList<LocalConversation> conversations = TestAsync::run(_store().getConversations());
        QVERIFY(find(conversations, pm));
        QCOMPARE(find(conversations, pm)->peerUin(), b);
        QCOMPARE(find(conversations, pm)->title(), QStringLiteral("Bea"));
        QVERIFY(find(conversations, pm)->e2eEnabled());
        QCOMPARE(find(conversations, group)->groupRole(), 2);
        QCOMPARE(find(conversations, channel)->channelRole(), 0);
        QVERIFY(find(conversations, channel)->canSendMessages());
        QVERIFY(!find(conversations, channel)->groupRole());
        QVERIFY(find(conversations, task.conversationId));
        QCOMPARE(find(conversations, task.conversationId)->type(), LocalConversation::typeTask);
        QCOMPARE(find(conversations, task.conversationId)->parentConversationId(), group);

        QCOMPARE(texts(TestAsync::run(_store().getMessages(pm, 10, std::nullopt, a))),
                 QStringList{"second, from B's laptop"});
        QCOMPARE(texts(TestAsync::run(_store().getMessages(group, 10, std::nullopt, a))), QStringList{"group hi"});
        QCOMPARE(texts(TestAsync::run(_store().getMessages(channel, 10, std::nullopt, a))), QStringList{"first news"});
        QCOMPARE(find(conversations, group)->lastMessageText(), QStringLiteral("group hi"));
        QCOMPARE(_device->seams().outbox->flushes, 1);
        QVERIFY(_device->seams().avatars->users.contains({b, std::nullopt}));
    }

    // Changes made while the device was away reach it with the sync after its reconnect: the newest
    // message deleted for everyone is gone, with the conversation's last message, and the message
    // that is now the newest comes with its edit and reaction.
    void aMessageDeletedWhileAwayIsGoneAfterTheReconnect()
    {
        SharedGroup group = _groupWithThreeMessages();
        QTRY_COMPARE(texts(_messages(group.id)), (QStringList{"first", "second", "third"}));
        _goAway();
        TalvoProtocolClient &owner = group.owner->client();
        QCOMPARE(TestAsync::run(MessagingRequests::deleteMessages(owner, group.id, {group.messageIds[2]}, 1)), 1u);
        TestAsync::run(
            MessagingRequests::editMessage(owner, group.id, group.messageIds[1], QStringLiteral("second, edited")));
        TestAsync::run(
            MessagingRequests::updateReaction(owner, group.id, QStringLiteral("👍"), group.messageIds[1], false));
        _comeBack();
        QTRY_COMPARE(texts(_messages(group.id)), (QStringList{"first", "second, edited"}));
        QVERIFY(_device->waitForSync());
        const QList<LocalMessage> messages = _messages(group.id);
        QCOMPARE(messages.last().editVersion(), 1);
        QCOMPARE(messages.last().reactions(),
                 QList<LocalReactionSummary>{LocalReactionSummary({QStringLiteral("👍"), 1, false})});
        const std::optional<LocalConversation> conversation = TestAsync::run(_store().getConversation(group.id));
        QCOMPARE(conversation->lastMessageText(), QStringLiteral("second, edited"));
        QCOMPARE(conversation->lastMessageSeq(), std::optional<qint64>(2));
    }

    // Pushes reach only the connections open at the time: everything sent while the device was away
    // is read back from the history after the reconnect, over more than one page, and so is a
    // message that arrived just before the device's own first message on the new connection.
    void everythingSentWhileAwayIsThereAfterTheReconnect_data()
    {
        QTest::addColumn<int>("sentWhileAway");
        QTest::addColumn<bool>("ownMessageFirst");
        QTest::newRow("a few") << 3 << false;
        QTest::newRow("more than a page") << 120 << false;
        QTest::newRow("then one of the device's own") << 3 << true;
    }

    void everythingSentWhileAwayIsThereAfterTheReconnect()
    {
        QFETCH(int, sentWhileAway);
        QFETCH(bool, ownMessageFirst);
        SharedGroup group = _groupWithThreeMessages();
        QTRY_COMPARE(texts(_messages(group.id)).size(), 3);
        QVERIFY(_device->waitForSync());
        _goAway();
        QStringList expected{"first", "second", "third"};
        for (int i = 1; i <= sentWhileAway; ++i) {
            const QString text = QStringLiteral("away %1").arg(i);
            group.owner->sendPlainText(group.id, text);
            expected.append(text);
        }
        if (ownMessageFirst) {
            // The device's own message is stored from its reply before the sync reads anything.
            _world->fake.clock.advance(1s);
            TestAsync::run(_device->chat().sendMessage(group.id, QStringLiteral("mine")));
            expected.append(QStringLiteral("mine"));
        } else {
            _comeBack();
        }
        const auto stored = [&] {
            return texts(TestAsync::run(_store().getMessages(group.id, sentWhileAway + 10, std::nullopt, _device->uin())));
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored(), expected, 30000);
        QVERIFY(_device->waitForSync());
        QCOMPARE(stored(), expected);
    }

    // An older message deleted while away goes when its page of history is read again; deleted for
    // the user alone by another of the user's devices, it goes too.
    void anOlderMessageDeletedWhileAwayGoesWithItsHistoryPage_data()
    {
        QTest::addColumn<bool>("forEveryone");
        QTest::newRow("for everyone, by its author") << true;
        QTest::newRow("for the user, on another device") << false;
    }

    void anOlderMessageDeletedWhileAwayGoesWithItsHistoryPage()
    {
        QFETCH(bool, forEveryone);
        SharedGroup group = _groupWithThreeMessages();
        QTRY_COMPARE(texts(_messages(group.id)), (QStringList{"first", "second", "third"}));
        _goAway();
        if (forEveryone) {
            TestAsync::run(
                MessagingRequests::deleteMessages(group.owner->client(), group.id, {group.messageIds[1]}, 1));
        } else {
            auto otherDevice =
                _world->network.peer(_world->network.linkDevice(_device->chat().session(), QStringLiteral("Phone")));
            TestAsync::run(
                MessagingRequests::deleteMessages(otherDevice->client(), group.id, {group.messageIds[1]}, 0));
        }
        _comeBack();
        QVERIFY(_device->waitForSync());
        ChatAnnouncements heard(_device->chat());
        const HistoryResult page = TestAsync::run(_device->chat().fetchHistory(group.id));
        QCOMPARE(page.messages.size(), 2);
        QCOMPARE(texts(_messages(group.id)), (QStringList{"first", "third"}));
        QCOMPARE(heard.messages, QList<qint64>{group.id});
        QCOMPARE(TestAsync::run(_store().getConversation(group.id))->lastMessageText(), QStringLiteral("third"));
        // The others still see a message deleted for the user alone.
        const HistoryResult owners = TestAsync::run(MessagingRequests::fetchHistory(group.owner->client(), group.id));
        QCOMPARE(owners.messages.size(), forEveryone ? 2 : 3);
    }

    // A task conversation's newest message is not read by the sync (tasks come with their own
    // list), which must not keep any other conversation from getting what it missed, after any
    // number of reconnects.
    void everyReconnectCatchesUpBesideATaskConversation()
    {
        SharedGroup group = _groupWithThreeMessages();
        const TaskConversationInfo task = group.owner->createTask(group.id, QStringLiteral("Write docs"));
        group.owner->sendPlainText(task.conversationId, QStringLiteral("on it"));
        QTRY_COMPARE(texts(_messages(task.conversationId)), QStringList{"on it"});
        QTRY_COMPARE(texts(_messages(group.id)).size(), 3);
        QVERIFY(_device->waitForSync());
        QStringList expected{"first", "second", "third"};
        for (int away = 1; away <= 2; ++away) {
            _goAway();
            expected +=
                _sendAll(*group.owner, group.id, QStringLiteral("away %1.%2").arg(away) + QStringLiteral(".%1"), 3);
            _comeBack();
            QTRY_COMPARE(texts(_messages(group.id, 50)), expected);
            QVERIFY(_device->waitForSync());
        }
    }

    // The program stops after the sync stored the newest message and before the history below it
    // came: the next start still brings every message sent while it was away, once and in order,
    // without the conversation being opened.
    void everythingSentWhileStoppedIsThereAfterTheRestart_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("quit") << false;
        QTest::newRow("killed") << true;
    }

    void everythingSentWhileStoppedIsThereAfterTheRestart()
    {
        QFETCH(bool, killed);
        SharedGroup group = _groupWithThreeMessages();
        QTRY_COMPARE(texts(_messages(group.id)).size(), 3);
        QVERIFY(_device->waitForSync());
        const AccountSession saved = _device->chat().session();
        std::shared_ptr<QTemporaryDir> files = _device->dir();
        _device.reset();
        const QStringList expected =
            QStringList{"first", "second", "third"} + _sendAll(*group.owner, group.id, QStringLiteral("away %1"), 150);

        const std::shared_ptr<bool> olderAsked = _holdOlderPages();
        _restartOn(files, saved, HistoryGapFill::defaultPagesPerRound);
        QTRY_VERIFY(*olderAsked);
        QCOMPARE(texts(_messages(group.id, 1)), QStringList{"away 150"});
        if (killed) {
            files = _device->copyOfFiles();
        }
        _device.reset();
        _server().clearScripts();

        _restartOn(files, saved, HistoryGapFill::defaultPagesPerRound);
        QTRY_COMPARE(texts(_messages(group.id, 200)), expected);
        QVERIFY(_device->waitForSync());
        QCOMPARE(texts(_messages(group.id, 200)), expected);
        QVERIFY(TestAsync::run(_store().getHistoryGaps()).isEmpty());
    }

    // The newest message of a private conversation is one this device cannot read (a plain text
    // the server could have written, or a damaged copy): what came below it while the program was
    // stopped still comes after the restart, counts as unread, and the newest readable message
    // heads the conversation.
    void whatCameBelowAnUnreadableNewestMessageIsThereAfterTheRestart_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("a plain text") << false;
        QTest::newRow("a damaged copy") << true;
    }

    void whatCameBelowAnUnreadableNewestMessageIsThereAfterTheRestart()
    {
        QFETCH(bool, damaged);
        auto peer = _world->network.peer(_world->network.createAccount(QStringLiteral("Peer")));
        peer->publishKeys();
        _startDevice();
        _sync();
        const qint64 pm = peer->startPm(_device->uin());
        const qint64 hello = peer->sendEncryptedText(pm, _device->uin(), QStringLiteral("hello")).seq;
        QTRY_COMPARE(texts(_messages(pm)), QStringList{"hello"});
        QVERIFY(_device->waitForSync());
        _device->chat().markRead(pm, hello);
        QTRY_COMPARE(TestAsync::run(_store().getConversation(pm))->unreadCount(), 0);
        const AccountSession saved = _device->chat().session();
        const std::shared_ptr<QTemporaryDir> files = _device->dir();
        _device.reset();

        QStringList expected{"hello"};
        for (int i = 1; i <= 20; ++i) {
            expected.append(QStringLiteral("away %1").arg(i));
            peer->sendEncryptedText(pm, saved.uin, expected.last());
        }
        if (damaged) {
            peer->sendDamagedText(pm, saved.uin, QStringLiteral("lost on its way"));
        } else {
            peer->sendPlainText(pm, QStringLiteral("forged"));
        }

        _restartOn(files, saved, HistoryGapFill::defaultPagesPerRound);
        QTRY_COMPARE_WITH_TIMEOUT(texts(_messages(pm, 50)), expected, 30000);
        QVERIFY(_device->waitForSync());
        QCOMPARE(texts(_messages(pm, 50)), expected);
        const std::optional<LocalConversation> conversation = TestAsync::run(_store().getConversation(pm));
        QCOMPARE(conversation->unreadCount(), 20);
        QCOMPARE(conversation->lastMessageText(), QStringLiteral("away 20"));
        QVERIFY(TestAsync::run(_store().getHistoryGaps()).isEmpty());
    }

    // The round after a reconnect breaks off on a dropped connection while one conversation still
    // misses history; meanwhile another gets messages. The next round brings all of both.
    void aRoundBrokenOffByADropLosesNothing()
    {
        SharedGroup group = _groupWithThreeMessages();
        const qint64 second = group.owner->createGroup(QStringLiteral("Second"), {_device->uin().toLongLong()});
        group.owner->sendPlainText(second, QStringLiteral("hello second"));
        QTRY_COMPARE(texts(_messages(second)).size(), 1);
        QTRY_COMPARE(texts(_messages(group.id)).size(), 3);
        QVERIFY(_device->waitForSync());
        _goAway();
        const QStringList secondExpected =
            QStringList{"hello second"} + _sendAll(*group.owner, second, QStringLiteral("away %1"), 3);
        // The round asks for the second group's older history and the connection drops there, and
        // again on the queue's one repeat: the round breaks off.
        int drops = 0;
        _scriptHistory([&](ServerConnection &connection, const TlvMap &fields) {
            if (drops < 2 && fields.contains(3) && fields.required(2, TlvValue::readUint64) == second) {
                ++drops;
                connection.drop();
                return true;
            }
            return false;
        });
        _comeBack();
        // A request that needs the connection may already have brought it back: either way the
        // round that broke off left the second group's history unfilled.
        QTRY_COMPARE(drops, 2);
        const QStringList groupExpected = QStringList{"first", "second", "third"}
            + _sendAll(*group.owner, group.id, QStringLiteral("meanwhile %1"), 3);
        _server().clearScripts();
        _comeBack();
        QTRY_COMPARE(texts(_messages(second, 20)), secondExpected);
        QTRY_COMPARE(texts(_messages(group.id, 20)), groupExpected);
        QVERIFY(_device->waitForSync());
    }

    // A gap too long for one round's page budget stays recorded and is filled by the rounds after;
    // a screen reading across it fills what it reaches at once.
    void aLongGapIsFilledOverLaterRounds()
    {
        SharedGroup group;
        group.owner = _world->network.peer(_world->network.createAccount(QStringLiteral("Owner")));
        _device = _world->network.chatDevice(_world->network.createAccount(QStringLiteral("Desk")),
                                             ChatTestDevice::Options{.gapFillPagesPerRound = 1});
        _sync();
        group.id = group.owner->createGroup(QStringLiteral("Team"), {_device->uin().toLongLong()});
        const QStringList first = _sendAll(*group.owner, group.id, QStringLiteral("before %1"), 3);
        QTRY_COMPARE(texts(_messages(group.id)), first);
        QVERIFY(_device->waitForSync());
        _goAway();
        const QStringList away = _sendAll(*group.owner, group.id, QStringLiteral("away %1"), 120);
        _comeBack();
        // The newest message, and one page of 50 below it.
        QTRY_COMPARE(_messages(group.id, 200).size(), 3 + 51);
        QVERIFY(_device->waitForSync());
        QCOMPARE(_messages(group.id, 200).size(), 3 + 51);
        QCOMPARE(TestAsync::run(_store().getHistoryGaps()), (QList<LocalHistoryGap>{LocalHistoryGap{group.id, 4, 72}}));

        // A screen reading the 60 messages below seq 100 reaches across the gap: what it needs of
        // it comes first.
        const QList<LocalMessage> shown =
            TestAsync::run(_device->chat().getMessagesFillingGaps(group.id, 60, {.beforeSeq = 100}));
        QCOMPARE(texts(shown), away.mid(36, 60));
        QCOMPARE(TestAsync::run(_store().getHistoryGaps()), (QList<LocalHistoryGap>{LocalHistoryGap{group.id, 4, 22}}));

        TestAsync::run(_device->chat().refreshOnForeground());
        QCOMPARE(texts(_messages(group.id, 200)), first + away);
        QVERIFY(TestAsync::run(_store().getHistoryGaps()).isEmpty());
    }

    // A page that lacks a message removes it without remembering it as deleted: the next page
    // that shows it again stores it again.
    void aMessageOnlyMissingFromAPageComesBackWithTheNext()
    {
        SharedGroup group = _groupWithThreeMessages();
        QTRY_COMPARE(texts(_messages(group.id)), (QStringList{"first", "second", "third"}));
        QVERIFY(_device->waitForSync());
        HistoryResult lacking = TestAsync::run(MessagingRequests::fetchHistory(group.owner->client(), group.id));
        lacking.messages.removeIf(
            [&](const HistoryMessage &message) { return message.messageId == group.messageIds[1]; });
        QVERIFY(TestAsync::run(_core().cleanup->removeMessagesMissingFrom(group.id, lacking, std::nullopt, 3)));
        QCOMPARE(texts(_messages(group.id)), (QStringList{"first", "third"}));
        TestAsync::run(_device->chat().fetchHistory(group.id));
        QCOMPARE(texts(_messages(group.id)), (QStringList{"first", "second", "third"}));
    }

    // An account deleted on the server goes offline for its contacts at once, and what it wrote
    // leaves the history they read next; what the others wrote stays.
    void aDeletedAccountGoesOfflineAndItsMessagesGoWithIt()
    {
        auto gone = _world->network.peer(_world->network.createAccount(QStringLiteral("Gone")));
        _startDevice();
        _sync();
        const qint64 goneUin = gone->uin().toLongLong();
        QVERIFY(TestAsync::run(_device->chat().addContact(goneUin)));
        TestAsync::run(_device->chat().syncContacts());
        QVERIFY(_device->chat().presenceForUin(gone->uin())->isOnline);

        const qint64 group = gone->createGroup(QStringLiteral("Team"), {_device->uin().toLongLong()});
        TestAsync::run(_device->chat().syncConversationRoster());
        TestAsync::run(_device->chat().sendMessage(group, QStringLiteral("mine")));
        QTRY_COMPARE(texts(_messages(group)), QStringList{"mine"});
        gone->sendPlainText(group, QStringLiteral("theirs"));
        gone->sendPlainText(group, QStringLiteral("theirs too"));
        QTRY_COMPARE(texts(_messages(group)), (QStringList{"mine", "theirs", "theirs too"}));

        ChatAnnouncements heard(_device->chat());
        TestAsync::run(AuthRequests(gone->client()).triggerOblivion());
        QTRY_COMPARE(heard.contacts, 1);
        QVERIFY(!_device->chat().presenceForUin(gone->uin())->isOnline);
        QVERIFY(!TestAsync::run(_store().getContact(gone->uin()))->isOnline());

        const HistoryResult page = TestAsync::run(_device->chat().fetchHistory(group));
        QCOMPARE(page.messages.size(), 1);
        QCOMPARE(texts(_messages(group)), QStringList{"mine"});
    }

    // What a deleted account wrote leaves the conversations with it, as its deletion promises, also
    // where the server's pages hold nothing older than the user's reply to it (a private
    // conversation it opened): at once on a device that is there, by the next start on one that
    // was stopped; in a group the page of what the user wrote around it speaks for it. The user's
    // own messages stay.
    void aDeletedAccountsMessagesLeaveItsConversations_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("private, while the device is there") << false << false;
        QTest::newRow("private, while the device is stopped") << false << true;
        QTest::newRow("group, while the device is there") << true << false;
        QTest::newRow("group, while the device is stopped") << true << true;
    }

    void aDeletedAccountsMessagesLeaveItsConversations()
    {
        QFETCH(bool, group);
        QFETCH(bool, stopped);
        auto gone = _world->network.peer(_world->network.createAccount(QStringLiteral("Gone")));
        gone->publishKeys();
        _startDevice();
        _sync();
        QStringList mine;
        qint64 conversation = 0;
        if (group) {
            conversation = gone->createGroup(QStringLiteral("Team"), {_device->uin().toLongLong()});
            TestAsync::run(_device->chat().syncConversationRoster());
            TestAsync::run(_device->chat().sendMessage(conversation, QStringLiteral("before")));
            mine.append(QStringLiteral("before"));
            QTRY_COMPARE(texts(_messages(conversation)), mine);
            gone->sendPlainText(conversation, QStringLiteral("one"));
            gone->sendPlainText(conversation, QStringLiteral("two"));
        } else {
            conversation = gone->startPm(_device->uin());
            gone->sendEncryptedText(conversation, _device->uin(), QStringLiteral("one"));
            gone->sendEncryptedText(conversation, _device->uin(), QStringLiteral("two"));
        }
        QStringList all = mine + QStringList{"one", "two"};
        QTRY_COMPARE(texts(_messages(conversation)), all);
        TestAsync::run(_device->chat().sendMessage(conversation, QStringLiteral("reply")));
        mine.append(QStringLiteral("reply"));
        all.append(QStringLiteral("reply"));
        QTRY_COMPARE(texts(_messages(conversation)), all);
        QVERIFY(_device->waitForSync());

        if (stopped) {
            const AccountSession saved = _device->chat().session();
            const std::shared_ptr<QTemporaryDir> files = _device->dir();
            _device.reset();
            TestAsync::run(AuthRequests(gone->client()).triggerOblivion());
            _restartOn(files, saved, HistoryGapFill::defaultPagesPerRound);
            QVERIFY(_device->waitForSync());
            if (!group) {
                // The roster names no peer for it any more: its account is gone.
                QVERIFY(!TestAsync::run(_store().getConversation(conversation))->peerUin());
                QCOMPARE(texts(_messages(conversation)), mine);
            }
            // Opened.
            TestAsync::run(_device->chat().getMessagesFillingGaps(conversation, 50, {}));
            TestAsync::run(_device->chat().fetchHistory(conversation));
        } else {
            TestAsync::run(AuthRequests(gone->client()).triggerOblivion());
            QTRY_COMPARE(texts(_messages(conversation)), mine);
            TestAsync::run(_device->chat().refreshOnForeground());
        }
        QCOMPARE(texts(_messages(conversation)), mine);
        QCOMPARE(TestAsync::run(_store().getConversation(conversation))->lastMessageText().value_or(QString()),
                 QStringLiteral("reply"));
        if (!group) {
            // Nobody is left to encrypt for: what the user writes there fails rather than go in
            // the clear.
            const qint64 lastSeq = _server().store().messages().lastSeq(conversation);
            TestAsync::run(_device->chat().sendMessage(conversation, QStringLiteral("anyone there?")));
            const auto failed = [&] {
                const QList<OutboxMessage> rows = TestAsync::run(_device->chat().getPendingOutboxMessages(conversation));
                return rows.size() == 1 && rows.first().errorText();
            };
            QTRY_VERIFY(failed());
            QCOMPARE(_server().store().messages().lastSeq(conversation), lastSeq);
        }
    }

    // A server may keep less history than the device does: the messages it no longer holds are
    // missing from its pages, which start above them, and they stay on the device while their
    // sender's account is there.
    void olderMessagesTheServerNoLongerKeepsStay_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("while the device is there") << false;
        QTest::newRow("while the device is stopped") << true;
    }

    void olderMessagesTheServerNoLongerKeepsStay()
    {
        QFETCH(bool, stopped);
        auto peer = _world->network.peer(_world->network.createAccount(QStringLiteral("Peer")));
        peer->publishKeys();
        _startDevice();
        _sync();
        const qint64 pm = peer->startPm(_device->uin());
        const QList<qint64> older{peer->sendEncryptedText(pm, _device->uin(), QStringLiteral("one")).messageId,
                                  peer->sendEncryptedText(pm, _device->uin(), QStringLiteral("two")).messageId};
        QTRY_COMPARE(texts(_messages(pm)), (QStringList{"one", "two"}));
        TestAsync::run(_device->chat().sendMessage(pm, QStringLiteral("reply")));
        const QStringList all{"one", "two", "reply"};
        QTRY_COMPARE(texts(_messages(pm)), all);
        QVERIFY(_device->waitForSync());

        const AccountSession saved = _device->chat().session();
        const std::shared_ptr<QTemporaryDir> files = _device->dir();
        if (stopped) {
            _device.reset();
        }
        for (const qint64 id : older) {
            _server().store().messages().find(pm, id)->deleted = true; // no longer kept there
        }
        if (stopped) {
            _restartOn(files, saved, HistoryGapFill::defaultPagesPerRound);
            QVERIFY(_device->waitForSync());
            TestAsync::run(_device->chat().getMessagesFillingGaps(pm, 50, {}));
        }
        const HistoryResult page = TestAsync::run(_device->chat().fetchHistory(pm));
        QCOMPARE(page.messages.size(), 1);
        QVERIFY(!page.hasMore);
        QCOMPARE(texts(_messages(pm)), all);
    }

    // Presence is unknown while the connection is down: nobody shows online until the sync after
    // the reconnect. A reconnect armed beside a connection that holds changes nothing.
    void presenceGoesOfflineWithTheConnectionAndComesBackWithTheSync()
    {
        auto friendly = _world->network.peer(_world->network.createAccount(QStringLiteral("Friend")));
        _startDevice();
        _sync();
        QVERIFY(TestAsync::run(_device->chat().addContact(friendly->uin().toLongLong())));
        TestAsync::run(_device->chat().syncContacts());
        const auto online = [&] {
            const std::optional<PresenceEvent> presence = _device->chat().presenceForUin(friendly->uin());
            const std::optional<LocalContact> stored = TestAsync::run(_store().getContact(friendly->uin()));
            return QStringLiteral("%1 %2").arg(presence && presence->isOnline).arg(stored && stored->isOnline());
        };
        QCOMPARE(online(), QStringLiteral("1 1"));

        _core().supervisor->scheduleReconnect();
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        QCOMPARE(online(), QStringLiteral("1 1"));

        ChatAnnouncements heard(_device->chat());
        _goAway();
        QTRY_COMPARE(online(), QStringLiteral("0 0"));
        QTRY_COMPARE(heard.contacts, 1);
        QCOMPARE(heard.conversations, 1);
        _comeBack();
        QVERIFY(_device->waitForSync());
        QCOMPARE(online(), QStringLiteral("1 1"));
    }

    void theKeyStepFailingStopsNothingElse()
    {
        _startDevice();
        _server().scriptError(PrekeyRequests::uploadPrekeysFrame, FrameType::error, 12, QStringLiteral("No."));
        LogCapture log;
        _sync();
        QCOMPARE(log.linesStartingWith("talvo.chat", "initializeE2e failed").size(), 1);
        QCOMPARE(log.linesStartingWith("talvo.chat", "backgroundBootstrap success").size(), 1);
        for (const quint8 type : {RequestType::listContacts, RequestType::listCallPrivacyPolicies,
                                  RequestType::listConversations, RequestType::listTasks}) {
            QCOMPARE(_server().frameCount(type), 1);
        }
        QCOMPARE(_device->seams().outbox->flushes, 1);
    }

    void aFailingContactSyncEndsTheRound()
    {
        _startDevice();
        _server().scriptError(RequestType::listContacts, FrameType::error, 12, QStringLiteral("Permission denied."));
        LogCapture log;
        _sync();
        const QStringList failures = log.linesStartingWith("talvo.chat", "backgroundBootstrap failed");
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().endsWith(QStringLiteral("error=Permission denied.")));
        QCOMPARE(_server().frameCount(RequestType::listCallPrivacyPolicies), 0);
        QCOMPARE(_server().frameCount(RequestType::listConversations), 0);
        QCOMPARE(_device->seams().outbox->flushes, 0);
    }

    void aReconnectDuringARoundRunsExactlyOneMore()
    {
        _startDevice();
        ServerConnection *held = nullptr;
        _server().script(RequestType::listConversations,
                         [&](ServerConnection &connection, const ProtocolFrame &) { held = &connection; });
        _device->initialize();
        QTRY_VERIFY(held);
        _server().clearScripts();
        TestAsync::run(_core().supervisor->reconnectNow());
        TestAsync::run(_core().supervisor->reconnectNow()); // asks again while the round still runs
        held->sendError(FrameType::error, 12, QStringLiteral("Permission denied."));
        QVERIFY(_device->waitForSync());
        QCOMPARE(_server().frameCount(RequestType::listContacts), 2);
        QCOMPARE(_server().frameCount(RequestType::listConversations), 2);
        QCOMPARE(_device->seams().outbox->flushes, 1);
    }

    void aHiddenConversationIsDeletedOnceTheServerForgotIt()
    {
        _startDevice();
        TestAsync::run(_store().upsertConversation(9'999, QStringLiteral("gone"), 0));
        TestAsync::run(_store().insertMessage(TestStore::message(1, 9'999, 1, "old")));
        {
            RawSqlite raw(LocalDatabase::databasePath(_device->dataRoot()));
            raw.exec("UPDATE conversations SET hidden = 1 WHERE conversation_id = 9999");
        }
        QList<qint64> changedMessages;
        const Subscription following =
            _device->chat().onMessagesChanged().listen([&](const qint64 &id) { changedMessages.append(id); });
        _sync();
        QCOMPARE(_server().frameCount(RequestType::deleteConversation), 1);
        QVERIFY(!TestAsync::run(_store().getConversation(9'999)));
        QTRY_VERIFY(changedMessages.contains(9'999));
        QVERIFY(TestAsync::run(_store().getHiddenConversationIds()).isEmpty());
    }

    void lostAccessRemovesGroupsButNotPrivateConversations()
    {
        _startDevice();
        auto b = _world->network.peer(_world->network.createAccount(QStringLiteral("B")));
        auto c = _world->network.peer(_world->network.createAccount(QStringLiteral("C")));
        const qint64 theirGroup = b->createGroup(QStringLiteral("Not ours"), {c->uin().toLongLong()});
        const qint64 theirPm = b->startPm(c->uin());
        TestAsync::run(_store().upsertConversation(theirGroup, QStringLiteral("Not ours"), 1));
        TestAsync::run(_store().insertMessage(TestStore::message(77, theirGroup, 1, "kept?")));
        ConversationUpsert peer;
        peer.peerUin = c->uin();
        TestAsync::run(_store().upsertConversation(theirPm, QStringLiteral("C"), 0, peer));
        _device->attachOnly();
        TestAsync::run(_core().sync->refreshConversationSummaries());
        QVERIFY(!TestAsync::run(_store().getConversation(theirGroup)));
        QVERIFY(TestAsync::run(_store().getMessages(theirGroup, 10, std::nullopt, _device->uin())).isEmpty());
        QVERIFY(TestAsync::run(_store().getConversation(theirPm)));
    }

    void callPoliciesReplaceTheStoredOnes()
    {
        _startDevice();
        for (const qint64 uin : {42, 43}) {
            _server().store().users().add(devserver::UserProfile{uin, QStringLiteral("u%1").arg(uin), {}, {}, false});
        }
        auto other =
            _world->network.peer(_world->network.linkDevice(_device->chat().session(), QStringLiteral("Phone")));
        other->setCallPrivacy(42, 1);
        other->setCallPrivacy(43, 0);
        TestAsync::run(
            ContactCallPrivacyStore::instance().setPolicy(QStringLiteral("43"), ContactCallPrivacy::invisible));
        TestAsync::run(
            ContactCallPrivacyStore::instance().setPolicy(QStringLiteral("44"), ContactCallPrivacy::blocked));
        _device->attachOnly();
        TestAsync::run(_device->chat().syncContactCallPrivacyPolicies());
        const auto stored = ContactCallPrivacyStore::instance().current().policiesByUin;
        QCOMPARE(stored.keys(), QStringList{"42"});
        QCOMPARE(stored.value(QStringLiteral("42")), ContactCallPrivacy::blocked);
    }

    // A conversation that a push stored while the roster was on its way is not the roster's to delete.
    void aConversationPushedDuringTheRosterRequestSurvives()
    {
        _startDevice();
        TestAsync::run(_store().upsertConversation(5'001, QStringLiteral("stale"), 1));
        ServerConnection *held = nullptr;
        _server().script(RequestType::listConversations,
                         [&](ServerConnection &connection, const ProtocolFrame &) { held = &connection; });
        _device->attachOnly();
        auto roster = PendingTask<>(_device->chat().syncConversationRoster());
        QTRY_VERIFY(held);
        TestAsync::run(_store().upsertConversation(5'002, QStringLiteral("pushed meanwhile"), 1));
        held->sendFields(RequestType::replyTo(RequestType::listConversations), {{3, TlvValue::encodeEmbeddedList({})}});
        QTRY_VERIFY(roster.isDone());
        QVERIFY2(roster.succeeded(), qPrintable(roster.errorText()));
        QVERIFY(!TestAsync::run(_store().getConversation(5'001)));
        QVERIFY(TestAsync::run(_store().getConversation(5'002)));
    }

    void theForegroundSyncSkipsTheKeysAndStopsAfterTheSessionEnded()
    {
        _startDevice();
        _device->attachOnly();
        TestAsync::run(_device->chat().refreshOnForeground());
        QCOMPARE(_server().frameCount(PrekeyRequests::uploadPrekeysFrame), 0);
        QCOMPARE(_server().frameCount(RequestType::listTasks), 1);
        QCOMPARE(_device->seams().outbox->flushes, 1);

        _server().scriptError(RequestType::listContacts, FrameType::error, 4, QStringLiteral("Refresh token invalid."));
        TestAsync::run(_device->chat().refreshOnForeground()); // completes normally
        QCOMPARE(_device->invalidations.size(), 1);
        TestAsync::run(_device->chat().refreshOnForeground());
        QCOMPARE(_server().frameCount(RequestType::listContacts), 2);
        QCOMPARE(_device->invalidations.size(), 1);
    }

    // Each private conversation needs its peer's devices; the user's own are the same for all of them.
    void oneSyncListsTheUsersOwnDevicesOnce()
    {
        _startDevice();
        std::vector<std::unique_ptr<ChatTestPeer>> peers;
        for (int index = 0; index < 3; ++index) {
            peers.push_back(_world->network.peer(_world->network.createAccount(QStringLiteral("Peer %1").arg(index))));
            peers.back()->publishKeys();
            peers.back()->startPm(_device->uin());
        }
        const int before = _server().frameCount(DeviceRequests::listUserDevicesFrame);
        _sync();
        QCOMPARE(_server().frameCount(DeviceRequests::listUserDevicesFrame) - before, int(peers.size()) + 1);
        for (const LocalConversation &conversation : TestAsync::run(_store().getConversations())) {
            QVERIFY(conversation.e2eEnabled());
        }
    }

    // A private conversation's sessions are opened and saved after its request's turn, before its
    // newest message is decrypted: the summaries' requests go on while those saves wait.
    void summaryRequestsGoOnWhileSessionsWaitToBeSaved()
    {
        _startDevice();
        _device->publishKeys();
        std::vector<std::unique_ptr<ChatTestPeer>> peers;
        QList<qint64> pms;
        for (int index = 0; index < 3; ++index) {
            peers.push_back(_world->network.peer(_world->network.createAccount(QStringLiteral("Peer %1").arg(index))));
            peers.back()->publishKeys();
            pms.append(peers.back()->startPm(_device->uin()));
            peers.back()->sendEncryptedText(pms.last(), _device->uin(), QStringLiteral("hello %1").arg(index));
        }
        std::optional<DatabaseHold> busy;
        _holdDatabaseFromFirstHistoryRequest(busy);
        const int before = _server().frameCount(RequestType::fetchHistory);
        _device->initialize();
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory) - before, int(pms.size()));
        busy->release();
        QVERIFY(_device->waitForSync());
        _server().clearScripts();
        const QList<LocalConversation> conversations = TestAsync::run(_store().getConversations());
        for (int index = 0; index < pms.size(); ++index) {
            QVERIFY(find(conversations, pms.at(index)));
            QVERIFY(find(conversations, pms.at(index))->e2eEnabled());
            QCOMPARE(texts(TestAsync::run(_store().getMessages(pms.at(index), 10, std::nullopt, _device->uin()))),
                     QStringList{QStringLiteral("hello %1").arg(index)});
        }
    }

    // Pages that wait for the database meanwhile are stored together; when that fails, each is
    // stored again alone, so only the conversation whose page cannot be stored misses its summary.
    void aSummaryPageThatCannotBeStoredFailsAlone()
    {
        _startDevice();
        auto peer = _world->network.peer(_world->network.createAccount(QStringLiteral("Peer")));
        QList<qint64> groups;
        for (int index = 0; index < 4; ++index) {
            groups.append(peer->createGroup(QStringLiteral("Room %1").arg(index), {_device->uin().toLongLong()}));
            peer->sendPlainText(groups.last(), QStringLiteral("news %1").arg(index));
        }
        {
            RawSqlite raw(LocalDatabase::databasePath(_device->dataRoot()));
            raw.exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON messages WHEN NEW.conversation_id = %1 "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(groups.at(2)));
        }
        std::optional<DatabaseHold> busy;
        _holdDatabaseFromFirstHistoryRequest(busy);
        const int before = _server().frameCount(RequestType::fetchHistory);
        LogCapture log;
        _device->initialize();
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory) - before, int(groups.size()));
        busy->release();
        QVERIFY(_device->waitForSync());
        _server().clearScripts();
        for (int index = 0; index < groups.size(); ++index) {
            const QStringList expected = index == 2 ? QStringList() : QStringList{QStringLiteral("news %1").arg(index)};
            QCOMPARE(texts(TestAsync::run(_store().getMessages(groups.at(index), 10, std::nullopt, _device->uin()))),
                     expected);
        }
        const QStringList failures = log.linesStartingWith("talvo.chat", "refreshConversationSummary failed");
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().contains(QStringLiteral("conversation=%1").arg(groups.at(2))));
    }

    void tasksOfOneParentLeaveTheOthers()
    {
        _startDevice();
        auto other =
            _world->network.peer(_world->network.linkDevice(_device->chat().session(), QStringLiteral("Phone")));
        const qint64 first = other->createGroup(QStringLiteral("First"), {});
        const qint64 second = other->createGroup(QStringLiteral("Second"), {});
        const TaskConversationInfo kept = other->createTask(first, QStringLiteral("kept"));
        _device->attachOnly();
        TestAsync::run(_device->chat().syncTasks());
        const TaskConversationInfo added = other->createTask(second, QStringLiteral("added"));
        SyncTasksOptions options;
        options.parentConversationId = second;
        TestAsync::run(_device->chat().syncTasks(options));
        QCOMPARE(TestAsync::run(_store().getTaskConversations(first)).size(), 1);
        QCOMPARE(TestAsync::run(_store().getTaskConversations(second)).size(), 1);
        QCOMPARE(TestAsync::run(_store().getTaskConversations(second)).first().conversationId(), added.conversationId);
        Q_UNUSED(kept);
    }
};

TALVO_TEST_GUILESS_MAIN(TestServerSync)
#include "tst_serversync.moc"
