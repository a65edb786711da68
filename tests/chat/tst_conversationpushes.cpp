/*
 * Sends server pushes to a single attached device and checks what each one stores and announces.
 * PushEncoder builds a payload, _push sends it down the device's connection, the chat service
 * applies it to the message store, and ChatAnnouncements counts the signals. Delivery is
 * asynchronous, so tests wait for a visible effect, such as an announcement or a log line, before
 * they read the store. Conversations are seeded straight into the store and the counters start
 * afterwards, which lets tests compare exact counts.
 */
#include "chat/ChatCore.h"
#include "chat/ConversationPushes.h"
#include "db/LocalConversation.h"
#include "media/MediaCache.h"
#include "protocol/FrameType.h"
#include "protocol/PrekeyRequests.h"
#include "protocol/RequestType.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;
using devserver::PushEncoder;

namespace {

// Message ids are derived from these as conversation * 10 + seq, so the group's third message is
// 5003 and the private chat's second is 7002.
constexpr qint64 group = 500;
constexpr qint64 channel = 600;
constexpr qint64 pm = 700;
constexpr qint64 other = 555;
const QDateTime pushedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'100'000);

// A conversation as one line, for the table of state pushes.
QString described(const std::optional<LocalConversation> &c)
{
    if (!c) {
        return QStringLiteral("gone");
    }
    const auto role = [](const std::optional<int> &value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    // A seeded group reads "Team group=0 channel=- send=1". The first call fills %1 to %3 together
    // and the second puts the flag into %4 as 1 or 0; a missing title or role shows as a dash.
    return QStringLiteral("%1 group=%2 channel=%3 send=%4")
        .arg(c->title().value_or(QStringLiteral("-")), role(c->groupRole()), role(c->channelRole()))
        .arg(c->canSendMessages());
}

} // namespace

// The pushes about conversations, messages, contacts and tasks, each applied and announced.
class TestConversationPushes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<ChatAnnouncements> _heard;

    // Writes made here bypass the service and leave the counters alone, so tests can add rows
    // after init.
    MessageStore &_store() { return _device->store(); }
    qint64 _me() const { return _device->uin().toLongLong(); }
    const RecordingSeams &_seams() const { return _device->seams(); }

    void _push(quint8 type, const QByteArray &payload)
    {
        // Returns without waiting for the device to handle the frame. The connection is found by
        // account and device, which must be attached by then.
        _world->network.connectionOf(_device->uin(), _device->deviceId())->sendFrame(type, payload);
    }

    std::optional<LocalConversation> _conversation(qint64 id) { return TestAsync::run(_store().getConversation(id)); }
    // Oldest first and at most 50, so first() is seq 1 and last() the newest message.
    QList<LocalMessage> _messages(qint64 id) { return TestAsync::run(_store().getMessages(id, 50, std::nullopt, _device->uin())); }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->newChatDevice();
        _device->attachOnly();
        MessageStore &store = _store();
        ConversationUpsert member;
        member.groupRole = 0;
        TestAsync::run(store.upsertConversation(group, QStringLiteral("Team"), LocalConversation::typeGroup, member));
        ConversationUpsert subscriber;
        subscriber.channelRole = 0;
        TestAsync::run(store.upsertConversation(channel, QStringLiteral("News"), LocalConversation::typeChannel, subscriber));
        ConversationUpsert withPeer;
        // The peer ties this conversation to the other user: a profile push for that user renames
        // it.
        withPeer.peerUin = QString::number(other);
        TestAsync::run(store.upsertConversation(pm, QStringLiteral("Old name"), LocalConversation::typePrivate, withPeer));
        // Each pass adds one message of the user's own to the private chat, one message to the
        // group and one unread. The private chat thus has messages a peer can mark as read and an
        // unread count of 3 that the user can clear.
        for (qint64 seq = 1; seq <= 3; ++seq) {
            TestAsync::run(store.insertMessage(TestStore::message(pm * 10 + seq, pm, seq, "to them", 0,
                                                                  1'700'000'000'000 + seq, _device->uin())));
            TestAsync::run(store.insertMessage(TestStore::message(group * 10 + seq, group, seq,
                                                                  QStringLiteral("group %1").arg(seq))));
            TestAsync::run(store.incrementUnread(pm));
        }
        _heard = std::make_unique<ChatAnnouncements>(_device->chat());
    }

    void cleanup()
    {
        _heard.reset();
        _device.reset();
        _world.reset();
    }

    // The receipt names seq 2 of 3. From the user's own account it brings the unread count from 3
    // to 0 and marks nothing as read by the peer; from the peer it marks seq 1 and 2, leaves 3
    // unmarked and keeps the count.
    void readReceipts_data()
    {
        QTest::addColumn<bool>("byMe");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QList<bool>>("readByPeer");
        QTest::newRow("from another device of mine") << true << 0 << QList<bool>{false, false, false};
        QTest::newRow("from the peer") << false << 3 << QList<bool>{true, true, false};
    }

    void readReceipts()
    {
        QFETCH(bool, byMe);
        QFETCH(int, unread);
        QFETCH(QList<bool>, readByPeer);
        _push(FrameType::readReceipt, PushEncoder::readReceipt({pm, 2, byMe ? _me() : other}));
        QTRY_COMPARE(_heard->messages, QList<qint64>{pm});
        QCOMPARE(_conversation(pm)->unreadCount(), unread);
        QList<bool> marks;
        for (const LocalMessage &message : _messages(pm)) {
            marks.append(message.readByPeer());
        }
        QCOMPARE(marks, readByPeer);
        QCOMPARE(_heard->conversations, byMe ? 1 : 0);
    }

    // The composer repeats a start every 3 s; a mark lives 6 s after the last one.
    void typingMarksLastSixSecondsAfterTheLastStart()
    {
        ChatService &chat = _device->chat();
        _push(FrameType::typing, PushEncoder::typing({group, other, true}));
        QTRY_COMPARE(chat.typingUinForConversation(group), std::optional<QString>(QString::number(other)));
        // On the fake clock the starts fall at 0 s and 5 s. At 10 s the mark still stands, 5 s
        // after the second start, though the first alone would have ended it at 6 s; at 11.001 s
        // it is gone.
        _world->fake.clock.advance(5s);
        _push(FrameType::typing, PushEncoder::typing({group, other, true}));
        // The repeat must be applied before the clock moves on, or its six seconds would count
        // from a later time.
        QTRY_COMPARE(_heard->messages.size(), 2);
        _world->fake.clock.advance(5s);
        QCOMPARE(chat.typingUinForConversation(group), std::optional<QString>(QString::number(other)));
        _world->fake.clock.advance(1s + 1ms);
        QTRY_COMPARE(chat.typingUinForConversation(group), std::nullopt);
        QTRY_COMPARE(_heard->messages, (QList<qint64>{group, group, group}));
        QCOMPARE(_heard->conversations, 3);
    }

    void aStopFromAnyoneEndsTheMark()
    {
        ChatService &chat = _device->chat();
        _push(FrameType::typing, PushEncoder::typing({group, other, true}));
        // The stop comes from user 556, who has no mark, yet it clears the one held by the other
        // user.
        _push(FrameType::typing, PushEncoder::typing({group, 556, false}));
        QTRY_COMPARE(_heard->messages.size(), 2);
        QCOMPARE(chat.typingUinForConversation(group), std::nullopt);
        // Well past six seconds, with a short real wait for late signals: a stopped mark must not
        // announce an expiry as well.
        _world->fake.clock.advance(10s);
        QTest::qWait(10);
        QCOMPARE(_heard->messages.size(), 2);
    }

    void presenceIsKeptAndStored()
    {
        TestAsync::run(_store().upsertContact(QString::number(other), QStringLiteral("Olga"), std::nullopt, false,
                                              false, std::nullopt));
        _push(FrameType::presence, PushEncoder::presence({other, true, pushedAt}));
        QTRY_COMPARE(_heard->contacts, 1);
        QCOMPARE(_heard->conversations, 1);
        const std::optional<PresenceEvent> presence = _device->chat().presenceForUin(QString::number(other));
        QVERIFY(presence && presence->isOnline);
        QVERIFY(TestAsync::run(_store().getContact(QString::number(other)))->isOnline());
    }

    void profiles_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::newRow("another user's") << false;
        QTest::newRow("the user's own") << true;
    }

    void profiles()
    {
        QFETCH(bool, mine);
        const qint64 uin = mine ? _me() : other;
        _push(FrameType::profileNotify,
              PushEncoder::profileNotify({uin, QStringLiteral("New Name"), QStringLiteral("nn"), QStringLiteral("av-1")}));
        // The other counters are compared without polling, so they must have moved by the time the
        // call history is announced.
        QTRY_COMPARE(_heard->callHistory, 1);
        QCOMPARE(_heard->contacts, 1);
        QCOMPARE(_heard->conversations, 1);
        QCOMPARE(_heard->profile, mine ? 1 : 0);
        QCOMPARE(_seams().avatars->users.last(),
                 (std::pair<QString, std::optional<QString>>{QString::number(uin), QStringLiteral("av-1")}));
        const std::optional<LocalContact> contact = TestAsync::run(_store().getContact(QString::number(uin)));
        // No contact was seeded. A push about another user creates one, while the user's own
        // profile must not make the user a contact or rename a private chat with someone else.
        QCOMPARE(bool(contact), !mine);
        QCOMPARE(_conversation(pm)->title(), mine ? QStringLiteral("Old name") : QStringLiteral("New Name"));
    }

    // Only the group accepts the edit. Both private rows use the same conversation; the peer
    // column turns it into saved messages by making the user the peer.
    void edits_data()
    {
        QTest::addColumn<qint64>("conversation");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("applied");
        QTest::newRow("group") << group << QString() << true;
        QTest::newRow("private with a person") << pm << QString() << false;
        QTest::newRow("saved messages") << pm << QStringLiteral("me") << false;
    }

    // Edits are never encrypted: one for a conversation whose text is could come from the server.
    void edits()
    {
        QFETCH(qint64, conversation);
        QFETCH(QString, peer);
        QFETCH(bool, applied);
        if (peer == QLatin1String("me")) {
            TestAsync::run(_store().upsertConversation(pm, std::nullopt, LocalConversation::typePrivate,
                                                       ConversationUpsert{_device->uin()}));
        }
        // The newest message, 5003 or 7003, so an applied edit must also change the conversation's
        // last message text.
        const qint64 messageId = conversation * 10 + 3;
        // Gives the message a link preview for the edit to clear, as the pushed edit carries none.
        TestAsync::run(_store().updateMessageContent(conversation, messageId, QStringLiteral("with link"), 0, pushedAt,
                                                     QStringLiteral("https://x.test"), QStringLiteral("X"),
                                                     std::nullopt, std::nullopt, std::nullopt));
        // Installed before the push: a refused edit announces nothing, so its log line is the sign
        // that the frame was handled.
        LogCapture log;
        EditMessageEvent edit{conversation, messageId, QStringLiteral("edited"), 2, pushedAt, {}, {}, {}, {}, {}};
        _push(FrameType::edit, PushEncoder::edit(edit, other));
        if (applied) {
            QTRY_COMPARE(_heard->messages, QList<qint64>{conversation});
            QCOMPARE(_heard->conversations, 1);
        } else {
            QTRY_COMPARE(log.linesStartingWith("talvo.e2e", "E2E edit ignored").size(), 1);
            QTest::qWait(10);
            QVERIFY(_heard->messages.isEmpty());
        }
        const LocalMessage stored = _messages(conversation).last();
        QCOMPARE(stored.textContent(), applied ? QStringLiteral("edited") : QStringLiteral("with link"));
        QCOMPARE(stored.linkPreviewUrl().has_value(), !applied);
        QCOMPARE(stored.editVersion(), applied ? 2 : 0);
        if (applied) {
            QCOMPARE(_conversation(conversation)->lastMessageText(), QStringLiteral("edited"));
        }
    }

    void reactionsComeAndGo()
    {
        const qint64 messageId = group * 10 + 1;
        _push(FrameType::reaction, PushEncoder::reaction({group, messageId, other, QStringLiteral("👍"), false, pushedAt}));
        _push(FrameType::reaction, PushEncoder::reaction({group, messageId, 556, QStringLiteral("👍"), false, pushedAt}));
        QTRY_COMPARE(_heard->messages.size(), 2);
        // Two users with the same emoji share one entry, counted as 2. The removal below takes
        // away only the named user's reaction, so 556 still has theirs.
        QCOMPARE(_messages(group).first().reactions().first().count(), 2);
        _push(FrameType::reaction, PushEncoder::reaction({group, messageId, other, QStringLiteral("👍"), true, pushedAt}));
        QTRY_COMPARE(_heard->messages.size(), 3);
        QCOMPARE(_messages(group).first().reactions().first().count(), 1);
        QVERIFY(TestAsync::run(_store().hasReaction(messageId, QStringLiteral("556"), QStringLiteral("👍"))));
    }

    void aDeletionEvictsMediaNoMessageUses()
    {
        // Built on the device's own roots, so it resolves to the same folders the service evicts
        // from.
        const MediaCache cache(ProfileRoots(_device->dataRoot(), _device->tempRoot()));
        LocalMessage::Fields fields = TestStore::message(group * 10 + 4, group, 4, "photo", 1).fields();
        fields.mediaRef = QStringLiteral("media-9");
        TestAsync::run(_store().insertMessage(LocalMessage(fields)));
        LocalMediaEntry::Fields entry;
        entry.mediaRef = QStringLiteral("media-9");
        TestAsync::run(_store().upsertMediaEntry(LocalMediaEntry(entry)));
        const QString folder = TestAsync::run(cache.cacheEntryDir(QStringLiteral("media-9")));
        QVERIFY(QDir(folder).exists());
        // Removes 5004 and 5003 of four messages: two stay, and the last message text falls back
        // to "group 2". With no message left that uses media-9, both its store entry and its
        // folder go.
        _push(FrameType::deleteMessages,
              PushEncoder::deleteMessages({group, {group * 10 + 4, group * 10 + 3}}, other, pushedAt, 1));
        QTRY_COMPARE(_heard->messages, QList<qint64>{group});
        QCOMPARE(_heard->conversations, 1);
        QCOMPARE(_messages(group).size(), 2);
        QCOMPARE(_conversation(group)->lastMessageText(), QStringLiteral("group 2"));
        QVERIFY(!TestAsync::run(_store().getMediaEntry(QStringLiteral("media-9"))));
        QVERIFY(!QDir(folder).exists());
    }

    // A peer names its media as it likes; deleting such a message never reaches the attachments
    // waiting to be sent.
    void aDeletionNeverEvictsPendingUploads()
    {
        const MediaCache cache(ProfileRoots(_device->dataRoot(), _device->tempRoot()));
        // The staged file lies in a folder named outbox beneath the cache root, and the message
        // below uses "outbox" as its media reference. Treating that reference as an entry folder
        // name would delete the pending file.
        const QString staged = QDir(TestAsync::run(cache.cacheRootDir())).filePath(QStringLiteral("outbox/c1/photo.jpg"));
        QVERIFY(QDir().mkpath(QFileInfo(staged).absolutePath()));
        QFile file(staged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        LocalMessage::Fields fields = TestStore::message(group * 10 + 4, group, 4, "photo", 1).fields();
        fields.mediaRef = QStringLiteral("outbox");
        TestAsync::run(_store().insertMessage(LocalMessage(fields)));
        _push(FrameType::deleteMessages, PushEncoder::deleteMessages({group, {group * 10 + 4}}, other, pushedAt, 1));
        QTRY_COMPARE(_heard->messages, QList<qint64>{group});
        QCOMPARE(_messages(group).size(), 3);
        QVERIFY(QFileInfo::exists(staged));
    }

    // Each row name begins with its event kind. Target "none", an empty title and -1 stand for
    // fields the push leaves out, and the last column is the line described() must give once the
    // event is applied.
    void stateEvents_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("conversation");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("canSend");
        QTest::addColumn<QString>("after");

        // Not 0, because 0 is a real role and also means that sending is withdrawn.
        const int none = -1;
        const int g = LocalConversation::typeGroup;
        const int c = LocalConversation::typeChannel;
        QTest::newRow("10 adds me to a group") << 10 << "me" << 800LL << g << "Fresh" << 1 << none
                                               << "Fresh group=1 channel=- send=1";
        QTest::newRow("10 adds me to a channel") << 10 << "me" << 800LL << c << "Wire" << 0 << none
                                                 << "Wire group=- channel=0 send=1";
        // Conversation 800 is not seeded, so "gone" here means it was never created.
        QTest::newRow("10 adds someone else") << 10 << "other" << 800LL << g << "Fresh" << 1 << none << "gone";
        QTest::newRow("11 removes me") << 11 << "me" << group << g << "" << none << none << "gone";
        QTest::newRow("11 removes someone else") << 11 << "other" << group << g << "" << none << none
                                                 << "Team group=0 channel=- send=1";
        QTest::newRow("12 my group role") << 12 << "me" << group << g << "" << 1 << none
                                          << "Team group=1 channel=- send=1";
        QTest::newRow("12 my channel role") << 12 << "me" << channel << c << "" << 2 << none
                                            << "News group=- channel=2 send=1";
        QTest::newRow("12 someone else's role") << 12 << "other" << group << g << "" << 1 << none
                                                << "Team group=0 channel=- send=1";
        QTest::newRow("13 with a title") << 13 << "none" << group << g << "Renamed" << none << none
                                         << "Renamed group=0 channel=- send=1";
        QTest::newRow("13 without a title") << 13 << "none" << group << g << "" << none << none
                                            << "Team group=0 channel=- send=1";
        QTest::newRow("14 I may not send") << 14 << "me" << group << g << "" << none << 0
                                           << "Team group=0 channel=- send=0";
        // The withdrawn right to send applies to groups; a channel keeps its value.
        QTest::newRow("14 in a channel") << 14 << "me" << channel << c << "" << none << 0
                                         << "News group=- channel=0 send=1";
        QTest::newRow("14 someone else") << 14 << "other" << group << g << "" << none << 0
                                         << "Team group=0 channel=- send=1";
        QTest::newRow("15 avatar") << 15 << "none" << group << g << "" << none << none
                                   << "Team group=0 channel=- send=1";
        // Title, role and send flag are all filled in to show that an unknown kind applies none of
        // them.
        QTest::newRow("16 unknown") << 16 << "me" << group << g << "Ignored" << 1 << 0
                                    << "Team group=0 channel=- send=1";
    }

    void stateEvents()
    {
        QFETCH(int, kind);
        QFETCH(QString, target);
        QFETCH(qint64, conversation);
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(int, role);
        QFETCH(int, canSend);
        QFETCH(QString, after);
        StateEvent event;
        event.kind = kind;
        event.conversationId = conversation;
        event.conversationType = type;
        if (target != QLatin1String("none")) {
            event.targetUin = target == QLatin1String("me") ? _me() : other;
        }
        if (role >= 0) {
            event.role = role;
        }
        if (!title.isEmpty()) {
            event.title = title;
        }
        if (canSend >= 0) {
            event.canSendMessages = canSend == 1;
        }
        if (kind == ConversationPushes::avatarChanged) {
            event.avatarRef = QStringLiteral("group-av");
        }
        // Gives the group a live room, which must be forgotten when the user is removed from the
        // group and left alone by the other events.
        _device->seams().rooms->liveRooms = {group};
        _push(FrameType::stateEvent, PushEncoder::state(event, other, pushedAt));
        // Every row announces the conversations once, even where the stored row stays as it was,
        // so this works as the signal that the push was handled.
        QTRY_COMPARE(_heard->conversations, 1);
        QCOMPARE(described(_conversation(conversation)), after);

        const bool left = kind == ConversationPushes::memberRemoved && target == QLatin1String("me");
        QCOMPARE(_seams().rooms->forgotten, left ? QList<qint64>{group} : QList<qint64>{});
        const bool retitled = kind == ConversationPushes::titleChanged && !title.isEmpty();
        // Live rooms are announced when one is dropped and when its conversation gets a new title;
        // an empty title does not count.
        QCOMPARE(_heard->rooms, left || retitled ? 1 : 0);
        QCOMPARE(_heard->messages, left ? QList<qint64>{group} : QList<qint64>{});
        if (left) {
            QVERIFY(_messages(group).isEmpty());
        }
        if (kind == ConversationPushes::avatarChanged) {
            QCOMPARE(_seams().avatars->conversations.last(),
                     (std::pair<qint64, std::optional<QString>>{group, QStringLiteral("group-av")}));
        }
    }

    // The upload waits for its turn in the request queue, behind the request under way.
    void aLowPrekeyStockUploadsABatchThroughTheQueue()
    {
        // Keys are published before the baseline is taken, so an upload made here is not counted
        // as an answer to the push.
        _device->publishKeys();
        const auto uploads = [this] {
            return _world->network.framesFrom(*_device, PrekeyRequests::uploadPrekeysFrame);
        };
        const int before = uploads();
        devserver::ServerConnection *held = nullptr;
        // The script leaves the contacts request unanswered and remembers its connection, which
        // keeps the device's request queue occupied.
        _world->network.server().script(RequestType::listContacts,
                                        [&](devserver::ServerConnection &connection, const ProtocolFrame &) {
                                            held = &connection;
                                        });
        auto contacts = PendingTask<>(_device->chat().syncContacts());
        QTRY_VERIFY(held);
        // The first notice names another device and must cause no upload; the second names this
        // one. Together they give one upload, not two.
        _push(FrameType::prekeyLow, PushEncoder::prekeyLow({QStringLiteral("00000000-0000-0000-0000-000000000001")}, 1, 10));
        _push(FrameType::prekeyLow, PushEncoder::prekeyLow({_device->deviceId()}, 1, 10));
        // Time for an upload to jump the queue, which it must not do while the contacts request is
        // open.
        QTest::qWait(50);
        QCOMPARE(uploads(), before);
        // The handler refers to a local variable, so it is dropped before the test ends. The held
        // request is then answered by hand with an empty list, which frees the queue.
        _world->network.server().clearScripts();
        held->sendFields(RequestType::replyTo(RequestType::listContacts), {{3, TlvValue::encodeEmbeddedList({})}});
        QTRY_COMPARE(uploads(), before + 1);
        QTRY_VERIFY(contacts.isDone());
    }

    void aTaskPushIsStored()
    {
        TaskConversationInfo task;
        task.conversationId = 900;
        task.parentConversationId = group;
        task.title = QStringLiteral("Ship it");
        task.ownerUin = other;
        task.assigneeUin = _me();
        task.status = 2;
        task.createdAt = pushedAt;
        task.updatedAt = pushedAt;
        _push(FrameType::taskNotify, PushEncoder::task(task));
        QTRY_COMPARE(_heard->conversations, 1);
        // Nothing with id 900 was stored before, so the push itself creates the conversation. The
        // assignee arrives as a number and is kept as text.
        const std::optional<LocalConversation> stored = _conversation(900);
        QVERIFY(stored);
        QCOMPARE(stored->type(), LocalConversation::typeTask);
        QCOMPARE(stored->parentConversationId(), group);
        QCOMPARE(stored->taskAssigneeUin(), std::optional<QString>(_device->uin()));
        QCOMPARE(stored->taskStatus(), 2);
    }
};

TALVO_TEST_GUILESS_MAIN(TestConversationPushes)
#include "tst_conversationpushes.moc"
