/*
 * Follows messages from the server into a device's store, along two paths: frames pushed over a
 * live connection and history pages the device asks for. Most tests compare the stored texts with
 * the side effects that must agree with them, such as acknowledgements, unread counts, sounds and
 * announcements. Server scripts, a held database and a failing trigger stop the flow at a chosen
 * point, so that the order of steps can be observed. Where a check expects that nothing happened,
 * the test first waits for a sign that handling has got that far. The sound service is shared by
 * the whole process and is reset around each test.
 */
#include "chat/ChatCore.h"
#include "db/LocalConversation.h"
#include "db/SqliteConnection.h"
#include "db/SqliteDatabase.h"
#include "media/SoundService.h"
#include "protocol/FrameType.h"
#include "protocol/PrekeyRequests.h"
#include "protocol/RequestType.h"
#include "server/PushEncoder.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/DatabaseHold.h"
#include "support/LogCapture.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using devserver::ServerConnection;
using devserver::ServerConversation;

namespace {

// Counts the sounds that would have played.
class CountingSoundSink final : public SoundSink
{
public:
    QCoro::Task<> play(InterfaceSound) override
    {
        ++played;
        co_return;
    }

    int played = 0;
};

// The statement is taken by value and copied into the job, so it stays valid while the job waits
// for its turn. Awaiting the job passes a failed statement on to the caller.
QCoro::Task<> runSql(LocalDatabase &database, QByteArray sql)
{
    auto job = database.db()->run([sql](SqliteConnection &db) { db.execute(sql); });
    co_await job;
}

// A server that takes no prekeys, as a connection that breaks during the upload.
class RefusingPrekeyPort final : public E2eServerPort
{
public:
    QCoro::Task<> uploadPrekeys(E2ePrekeyUpload) override
    {
        throw std::runtime_error("connection lost");
        // Never reached, but it makes the function a coroutine: the exception then travels in the
        // task and surfaces when awaited, as a failed upload would, and not at the call itself.
        co_return;
    }
    QCoro::Task<QStringList> listUserDevices(qint64) override { co_return {}; }
    QCoro::Task<FetchedPrekeyBundle> fetchPrekeys(QString) override
    {
        throw std::runtime_error("connection lost");
        co_return {};
    }
};

} // namespace

// Messages from the server become stored ones: pushes as they arrive, history pages on request.
class TestMessageIngest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    // Shared with the sound service, which plays into it; the tests read the number through their
    // own pointer. It counts for all devices of a test together.
    std::shared_ptr<CountingSoundSink> _sounds;

    devserver::DevServer &_server() { return _world->network.server(); }

    static QList<LocalMessage> _messages(ChatTestDevice &device, qint64 conversationId)
    {
        return TestAsync::run(device.chat().getMessages(conversationId, 100));
    }

    static std::optional<LocalConversation> _conversation(ChatTestDevice &device, qint64 conversationId)
    {
        return TestAsync::run(device.chat().getConversation(conversationId));
    }

    static int _unread(ChatTestDevice &device, qint64 conversationId)
    {
        const std::optional<LocalConversation> conversation = _conversation(device, conversationId);
        // A missing conversation gives -1, so it cannot pass for one that has been read, which
        // gives 0.
        return conversation ? conversation->unreadCount() : -1;
    }

    // Pushes a message to the device's connection as the server would.
    void _push(ChatTestDevice &device, const IncomingMessage &message)
    {
        // The frame goes straight onto the connection and is not added to the server's message
        // log. The device must be connected, because the connection is looked up by account and
        // device.
        _world->network.connectionOf(device.uin(), device.deviceId())
            ->sendFrame(FrameType::newMessage, devserver::PushEncoder::newMessage(message));
    }

    // The device's one-time prekeys wait for upload, in `batches` batches: a first message of a new
    // session needs the server to read while any wait.
    static void _prekeysWaitForUpload(ChatTestDevice &device, int batches)
    {
        // The refusing port fails the upload after a batch has been made, so each round adds one
        // that still waits. The check macro returns from this helper alone when it fails; the
        // calling test carries on.
        ChatContext &context = *device.chat().core().context;
        RefusingPrekeyPort refusing;
        const PrekeyLowEvent low{device.deviceId()};
        for (int i = 0; i < batches; ++i) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     TestAsync::run(context.e2e().handlePrekeyLow(refusing, low, context.session())));
        }
    }

    // An encrypted message for the device put on the server without a push, as one sent while the
    // device was away.
    void _placeQuietly(ChatTestPeer &sender, const ChatTestDevice &device, qint64 conversationId, const QString &text)
    {
        // A session with the recipient's devices has to exist before the text can be encrypted for
        // them. The send yields one copy per target device, of which this device's is picked.
        TestAsync::run(
            sender.e2e().service().ensurePeerRatchetSessions(sender.e2e().port(), device.uin(), sender.session()));
        const EncryptedPmTarget copy =
            copyFor(sender.e2e().sendText(conversationId, device.uin(), text), device.deviceId());
        IncomingMessage message;
        message.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        devserver::StoredMessage &stored = _server().store().messages().append(
            conversationId, {sender.uin().toLongLong(), sender.deviceId()}, message, std::nullopt);
        // The log entry itself carries no text; the encrypted copy is filed under the device's id,
        // and that is what the history page later brings to this device.
        stored.copies.insert(device.deviceId(), {copy.ciphertext, copy.sessionHeader});
    }

    // Conversation 7001 is never created on the server: title and type travel in the message, and
    // the device builds its conversation from them. The time grows with seq, so both give the same
    // order.
    static IncomingMessage _groupMessage(qint64 id, qint64 seq, qint64 sender, const QString &text)
    {
        IncomingMessage message;
        message.messageId = id;
        message.seq = seq;
        message.conversationId = 7'001;
        message.senderUin = sender;
        message.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + seq);
        message.text = text;
        message.conversationType = LocalConversation::typeGroup;
        message.conversationTitle = QStringLiteral("Pushed group");
        return message;
    }

    // A copy that claims to come from the sender's device and cannot be read.
    static IncomingMessage _garbled(ChatTestPeer &sender, qint64 conversationId, qint64 id, qint64 seq)
    {
        IncomingMessage garbled;
        garbled.messageId = id;
        garbled.seq = seq;
        garbled.conversationId = conversationId;
        garbled.senderUin = sender.uin().toLongLong();
        garbled.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        garbled.ciphertext = QByteArray(80, 'x');
        garbled.x3dhHeader = QByteArray(40, 'y');
        garbled.senderDeviceId = sender.deviceId();
        return garbled;
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _sounds = std::make_shared<CountingSoundSink>();
        // The reset comes first to drop what an earlier test left, and the counting sink is in
        // place before initialization, so no sound goes anywhere else.
        SoundService::instance().resetForTesting();
        SoundService::instance().setSinkForTesting(_sounds);
        SoundService::instance().initialize();
    }

    void cleanup()
    {
        // Devices are local to the tests and already gone here. The world follows, and the sound
        // service is reset last, when nothing is left to play through it.
        _world.reset();
        SoundService::instance().resetForTesting();
    }

    // Two accounts of two devices each, every one a chat service.
    void aTextReachesEveryOtherDeviceOnceAndCountsOnlyForThePeer()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        auto a1 = _world->network.startedChatDevice(accounts.a1);
        auto a2 = _world->network.startedChatDevice(accounts.a2);
        auto b1 = _world->network.startedChatDevice(accounts.b1);
        auto b2 = _world->network.startedChatDevice(accounts.b2);
        // Everyone but the sending device: its sibling on the same account gets a copy too, which
        // must arrive without counting as unread.
        const QList<ChatTestDevice *> receivers{a2.get(), b1.get(), b2.get()};

        const qint64 pm = TestAsync::run(a1->chat().startPm(b1->uin().toLongLong())).conversationId;
        TestAsync::run(a1->chat().sendMessage(pm, QStringLiteral("hello B")));
        for (ChatTestDevice *device : receivers) {
            QTRY_COMPARE(texts(_messages(*device, pm)), QStringList{"hello B"});
        }
        QTRY_COMPARE(texts(_messages(*a1, pm)), QStringList{"hello B"});
        // The three receivers acknowledge once each. The sending device stored its message from
        // its own send, so it has nothing to acknowledge.
        for (ChatTestDevice *device : receivers) {
            QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 1);
        }
        QCOMPARE(_world->network.framesFrom(*a1, RequestType::messageAck), 0);
        QCOMPARE(_unread(*b1, pm), 1);
        QCOMPARE(_unread(*b2, pm), 1);
        QCOMPARE(_unread(*a2, pm), 0);
        QCOMPARE(_unread(*a1, pm), 0);
        // One sound each for B1 and B2. A2 stays silent because the message comes from its own
        // account.
        QCOMPARE(_sounds->played, 2);
        // A2 met the conversation through its own account's message: the roster names the peer,
        // and the user did not become their own contact.
        QTRY_COMPARE(_conversation(*a2, pm)->peerUin(), std::optional<QString>(b1->uin()));
        QVERIFY(!TestAsync::run(a2->chat().getContact(a2->uin())));
        QCOMPARE(_messages(*b1, pm).first().senderUin(), a1->uin());

        // The same in a group, in the plain form.
        const qint64 group =
            _server()
                .store()
                .conversations()
                .createGroup(ServerConversation::group, QStringLiteral("Team"), a1->uin().toLongLong(),
                             {b1->uin().toLongLong()})
                .id;
        // The group was made directly in the server's store, so A1 has to fetch the roster before
        // it can send there. The receivers do not sync; they learn of the group from the message.
        TestAsync::run(a1->chat().syncConversationRoster());
        TestAsync::run(a1->chat().sendMessage(group, QStringLiteral("hello team")));
        for (ChatTestDevice *device : receivers) {
            QTRY_COMPARE(texts(_messages(*device, group)), QStringList{"hello team"});
            // The frame count runs on from the private message: one acknowledgement then, one now.
            QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 2);
        }
        QTRY_COMPARE(texts(_messages(*a1, group)), QStringList{"hello team"});
        QCOMPARE(_conversation(*b2, group)->title(), QStringLiteral("Team"));
        QCOMPARE(_unread(*b1, group), 1);
        QCOMPARE(_unread(*b2, group), 1);
        QCOMPARE(_unread(*a2, group), 0);
        // Two sounds from the private message and two from the group, again one for each of B's
        // devices.
        QCOMPARE(_sounds->played, 4);
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 4); // three copies, then one plain
    }

    void anUndecryptablePushIsAcknowledgedAndNotStored()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        sender->publishKeys();
        const qint64 pm = sender->startPm(device->uin());
        const IncomingMessage garbled = _garbled(*sender, pm, 41, 1);
        // Capturing begins before the push, so the single log line for the failed copy cannot be
        // missed.
        LogCapture log;
        _push(*device, garbled);
        // A copy that cannot be read now would not become readable by being delivered again, so it
        // is acknowledged although nothing is stored. The wait also makes the empty list below
        // meaningful.
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 1);
        QVERIFY(_messages(*device, pm).isEmpty());
        QCOMPARE(log.linesStartingWith("talvo.e2e", "E2E decrypt failed").size(), 1);
        QCOMPARE(_sounds->played, 0);
    }

    // Acknowledging tells the server it may forget the message for this device: only once stored.
    void aMessageThatCannotBeStoredIsNotAcknowledged()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        const qint64 group = sender->createGroup(QStringLiteral("Team"), {device->uin().toLongLong()});
        // The trigger makes each insert into the messages table fail inside SQLite, so the message
        // is received properly and fails at the storing step.
        TestAsync::run(runSql(device->database(),
                              "CREATE TRIGGER refuse BEFORE INSERT ON messages BEGIN SELECT RAISE(FAIL, 'disk full'); END"));
        LogCapture log;
        sender->sendPlainText(group, QStringLiteral("lost"));
        // The failure must have happened before the trigger is dropped; otherwise the first
        // message could still be stored and acknowledged.
        QTRY_COMPARE(log.linesStartingWith("talvo.chat", "newMessage handler error=").size(), 1);

        TestAsync::run(runSql(device->database(), "DROP TRIGGER refuse"));
        sender->sendPlainText(group, QStringLiteral("kept"));
        // Acknowledgements go out in order: once the second one is in, a first one would be too.
        QTRY_COMPARE(texts(_messages(*device, group)), QStringList{"kept"});
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 1);
        // The mark is the seq of "kept", the second message in the group, even though just one
        // acknowledgement was sent.
        QCOMPARE(_server().store().messages().deliveredMark(group, device->uin().toLongLong()), 2);
    }

    void onlyNewMessagesOfOthersCountAsUnread()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 me = device->uin().toLongLong();
        // Three deliveries give two stored messages: the repeat has the same id and seq and is
        // acknowledged again without a second row, count or sound. The user's own message is
        // stored but leaves the unread count at 1.
        _push(*device, _groupMessage(1, 1, 555, QStringLiteral("from them")));
        _push(*device, _groupMessage(1, 1, 555, QStringLiteral("from them"))); // delivered again
        _push(*device, _groupMessage(2, 2, me, QStringLiteral("from my phone")));
        QTRY_COMPARE(texts(_messages(*device, 7'001)), (QStringList{"from them", "from my phone"}));
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 3);
        QCOMPARE(_unread(*device, 7'001), 1);
        QCOMPARE(_conversation(*device, 7'001)->title(), QStringLiteral("Pushed group"));
        QCOMPARE(_conversation(*device, 7'001)->groupRole(), 0);
        QCOMPARE(_sounds->played, 1);
    }

    void aMutedOrSilencedConversationMakesNoSound_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<int>("played");
        QTest::newRow("as set by default") << false << true << 1;
        QTest::newRow("muted") << true << true << 0;
        QTest::newRow("sound off") << false << false << 0;
    }

    void aMutedOrSilencedConversationMakesNoSound()
    {
        QFETCH(bool, muted);
        QFETCH(bool, sound);
        QFETCH(int, played);
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        ConversationNotificationOverride::Changes changes;
        changes.muted = muted;
        changes.soundEnabled = sound;
        // The override is set before the message arrives, for a conversation the device does not
        // have yet. It is keyed by the id alone.
        TestAsync::run(ConversationNotificationSettingsStore::instance().updateConversation(7'001, changes));
        _push(*device, _groupMessage(1, 1, 555, QStringLiteral("ding?")));
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 1);
        QTRY_COMPARE(texts(_messages(*device, 7'001)), QStringList{"ding?"});
        // Compared after the acknowledgement and the stored text have been seen, because a count
        // of 0 would also hold before the push had arrived.
        QCOMPARE(_sounds->played, played);
        // The settings store is one shared instance, so the override is removed before the next
        // row uses the same conversation id.
        TestAsync::run(ConversationNotificationSettingsStore::instance().resetConversation(7'001));
    }

    void aVoiceNoteRecordsItsMediaEntry()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        IncomingMessage voice = _groupMessage(3, 1, 555, QString());
        // The text is removed altogether and not left empty, so the message consists of its media
        // reference.
        voice.text.reset();
        voice.contentType = 4;
        voice.mediaRef = QStringLiteral("media-77");
        _push(*device, voice);
        QTRY_COMPARE(_messages(*device, 7'001).size(), 1);
        const std::optional<LocalMediaEntry> entry = TestAsync::run(device->store().getMediaEntry("media-77"));
        QVERIFY(entry);
        // A group's note tells no type: the download names it by the server's.
        QCOMPARE(entry->fileName(), QStringLiteral("voice-note"));
        QVERIFY(!entry->mimeType());
    }

    void aPrivateMessageFromSomeoneNewMakesThemAContact()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        // The keys are published before anything is sent, so that the device can check and open
        // the first encrypted message of a new session.
        sender->publishKeys();
        sender->updateProfile(QStringLiteral("Sam"));
        const qint64 pm = sender->startPm(device->uin());
        sender->sendEncryptedText(pm, device->uin(), QStringLiteral("hi there"));
        QTRY_COMPARE(texts(_messages(*device, pm)), QStringList{"hi there"});
        QCOMPARE(_conversation(*device, pm)->peerUin(), std::optional<QString>(sender->uin()));
        // The contact and the encryption state are waited for separately, since they may be filled
        // in after the message is already stored. The name is the one from the profile, "Sam", and
        // not the account's "Sender".
        QTRY_VERIFY(TestAsync::run(device->chat().getContact(sender->uin())));
        QCOMPARE(TestAsync::run(device->chat().getContact(sender->uin()))->displayName(), QStringLiteral("Sam"));
        QTRY_VERIFY(_conversation(*device, pm)->e2eEnabled());
    }

    // A burst from one device decrypts in the order it was sent, whatever the store's pace.
    void aBurstFromOneDeviceIsStoredWhole()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        sender->publishKeys();
        const qint64 pm = sender->startPm(device->uin());
        QStringList sent;
        // The messages are sent without waiting in between. Comparing the whole list afterwards
        // catches a lost, doubled or misplaced one, and the unread count of 20 shows that none was
        // counted twice.
        for (int i = 0; i < 20; ++i) {
            sent.append(QStringLiteral("burst %1").arg(i));
            sender->sendEncryptedText(pm, device->uin(), sent.last());
        }
        QTRY_COMPARE(texts(_messages(*device, pm)), sent);
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 20);
        QCOMPARE(_unread(*device, pm), 20);
        // The burst's security refreshes, run together, still leave the state of the last message.
        QTRY_VERIFY(_conversation(*device, pm)->e2eEnabled());
    }

    // Copies that come while the database is busy are decrypted together: one that cannot be read
    // is acknowledged and dropped alone, and the others keep their order.
    void anUnreadableCopyInABurstFailsAlone()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        sender->publishKeys();
        const qint64 pm = sender->startPm(device->uin());
        // Opening the session first keeps its set-up out of the burst, so the garbled copy is the
        // sole failure to expect.
        sender->sendEncryptedText(pm, device->uin(), QStringLiteral("opening"));
        QTRY_COMPARE(texts(_messages(*device, pm)), QStringList{"opening"});
        // The id and the seq lie far above those of the real messages, so the copy cannot be taken
        // for a repeat of one of them.
        const IncomingMessage garbled = _garbled(*sender, pm, 9'001, 100);
        LogCapture log;
        {
            // While the hold lives, the three copies pile up behind the database. Leaving the
            // block releases it, and they are handled together.
            DatabaseHold busy(device->database());
            sender->sendEncryptedText(pm, device->uin(), QStringLiteral("one"));
            _push(*device, garbled);
            sender->sendEncryptedText(pm, device->uin(), QStringLiteral("two"));
        }
        QTRY_COMPARE(texts(_messages(*device, pm)), (QStringList{"opening", "one", "two"}));
        // Four in all: the opening message, "one", the garbled copy and "two". The log shows a
        // single failure among them.
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::messageAck), 4);
        QCOMPARE(log.linesStartingWith("talvo.e2e", "E2E decrypt failed").size(), 1);
    }

    // Decryption runs outside the queue; the one message that needs the server (this device's keys
    // are not all published when a new session opens) is decrypted again within the queue.
    void aNewSessionWhileKeysWaitForUploadIsDecryptedWithinTheQueue()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        sender->publishKeys();
        const qint64 pm = sender->startPm(device->uin());
        ChatContext &context = *device->chat().core().context;
        _prekeysWaitForUpload(*device, 1);
        // Taken after the keys were set waiting and before the message is sent, so the difference
        // counts what reading the message caused.
        const int uploads = _server().frameCount(PrekeyRequests::uploadPrekeysFrame);
        sender->sendEncryptedText(pm, device->uin(), QStringLiteral("first contact"));
        QTRY_COMPARE(texts(_messages(*device, pm)), QStringList{"first contact"});
        // The waiting batch goes up exactly once while the first message is read. The second
        // message finds the session open and nothing waiting, so the number stays the same.
        QCOMPARE(_server().frameCount(PrekeyRequests::uploadPrekeysFrame), uploads + 1);
        sender->sendEncryptedText(pm, device->uin(), QStringLiteral("second"));
        QTRY_COMPARE(texts(_messages(*device, pm)), (QStringList{"first contact", "second"}));
        QCOMPARE(_server().frameCount(PrekeyRequests::uploadPrekeysFrame), uploads + 1);
    }

    // A copy whose reading needed the server as the connection broke (the first ones of a new
    // session, while this device's prekeys wait for upload) is not given up with its page: the
    // history stays open over it, and it is read once the server is back, below a newer message
    // that the next sync reads first.
    void aCopyLeftUnreadAsTheConnectionBrokeIsReadAgain()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        sender->publishKeys();
        const qint64 pm = sender->startPm(device->uin());
        // The device has to know the conversation before the messages are placed on the server,
        // because no push will tell it of them.
        TestAsync::run(device->chat().syncConversationRoster());
        // More than the page's own session set-up publishes.
        _prekeysWaitForUpload(*device, 6);
        const QStringList sent{"first contact", "second"};
        for (const QString &text : sent) {
            _placeQuietly(*sender, *device, pm, text);
        }
        // Once the page is on its way, the connection breaks as the device publishes its keys to
        // read it, and stays away.
        bool served = false;
        // The page is served as usual; the flag records that it has gone out. Both scripts hold
        // references to local variables of the test and are cleared before it ends.
        _server().script(RequestType::fetchHistory, [&](ServerConnection &connection, const ProtocolFrame &frame) {
            served = true;
            _server().serveOnce(connection, frame);
        });
        _server().script(PrekeyRequests::uploadPrekeysFrame,
                         [&](ServerConnection &connection, const ProtocolFrame &frame) {
                             // An upload before the page belongs to setting up the sender's
                             // session and is served. The first one after it comes from reading
                             // the page, and that is where the connection is cut.
                             if (served) {
                                 _world->network.cutOff(*device);
                             } else {
                                 _server().serveOnce(connection, frame);
                             }
                         });
        const HistoryResult page = TestAsync::run(device->chat().fetchHistory(pm));
        // The result lists the two messages the server delivered, although neither could be read
        // and stored. The gap from seq 1 to 2 keeps both open for another fetch.
        QCOMPARE(page.messages.size(), 2);
        QVERIFY(_messages(*device, pm).isEmpty());
        QCOMPARE(TestAsync::run(device->store().getHistoryGaps()), (QList<LocalHistoryGap>{LocalHistoryGap{pm, 1, 2}}));

        // The scripts go before the device may reconnect. Otherwise the upload needed for reading
        // the copies would cut the connection again.
        _server().clearScripts();
        _world->network.refuseConnections(false);
        // Back in the window: the connection is made again and the sync runs.
        TestAsync::run(device->chat().refreshOnForeground());
        QTRY_COMPARE(texts(_messages(*device, pm)), sent);
        QVERIFY(device->waitForSync());
        // Checked after the sync has ended: both copies are stored, so the range no longer has to
        // be fetched.
        QVERIFY(TestAsync::run(device->store().getHistoryGaps()).isEmpty());
    }

    // A page that comes after its conversation was deleted here leaves nothing of it behind.
    void aPageForAConversationDeletedMeanwhileStoresNothing()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 me = device->uin().toLongLong();
        const qint64 group =
            _server().store().conversations().createGroup(ServerConversation::group, QStringLiteral("Old"), me, {}).id;
        // The messages are appended to the server's log without a push, so the device can get them
        // solely by asking for the page.
        for (int i = 1; i <= 3; ++i) {
            IncomingMessage message;
            message.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i);
            message.text = QStringLiteral("m%1").arg(i);
            _server().store().messages().append(group, {555, QStringLiteral("other")}, message, std::nullopt);
        }
        TestAsync::run(device->chat().syncConversationRoster());
        ServerConnection *heldBy = nullptr;
        std::optional<ProtocolFrame> held;
        // The request is kept and not answered, which leaves the fetch open while the conversation
        // is deleted. The connection and the frame are needed to answer it later.
        _server().script(RequestType::fetchHistory, [&](ServerConnection &connection, const ProtocolFrame &frame) {
            heldBy = &connection;
            held = frame;
        });
        auto page = PendingTask<HistoryResult>(device->chat().fetchHistory(group));
        // Deleting earlier would test another case: the fetch must already be under way when the
        // conversation disappears.
        QTRY_VERIFY(held);
        TestAsync::run(device->store().deleteConversation(group));
        // The script is still in place and would hold the request a second time, so the answer is
        // given around it.
        _server().serveUnscripted(*heldBy, *held);
        QTRY_VERIFY(page.isDone());
        QVERIFY(page.succeeded());
        QVERIFY(_messages(*device, group).isEmpty());
        // The fetch itself succeeds, yet the late page may not bring the conversation back, nor
        // leave a message or a gap for it.
        QVERIFY(!_conversation(*device, group));
        QVERIFY(TestAsync::run(device->store().getHistoryGaps()).isEmpty());
    }

    void aHistoryPageAndAnOlderOneLeaveTheSummaryAtTheNewest()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 me = device->uin().toLongLong();
        auto &log = _server().store().messages();
        const qint64 group =
            _server().store().conversations().createGroup(ServerConversation::group, QStringLiteral("Old"), me, {}).id;
        // The 60 messages are the user's own, so the unread count must remain 0 after both pages.
        for (int i = 1; i <= 60; ++i) {
            IncomingMessage message;
            message.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i);
            message.text = QStringLiteral("m%1").arg(i);
            log.append(group, {me, device->deviceId()}, message, std::nullopt);
        }
        TestAsync::run(device->chat().syncConversationRoster());
        QList<qint64> announced;
        const Subscription following =
            device->chat().onMessagesChanged().listen([&](const qint64 &id) { announced.append(id); });

        const HistoryResult newest = TestAsync::run(device->chat().fetchHistory(group));
        // The first page holds m11 to m60, oldest first. Its first message gives the bound for the
        // older page, which then holds the remaining ten, m1 to m10.
        QCOMPARE(newest.messages.size(), 50);
        QVERIFY(newest.hasMore);
        QCOMPARE(_conversation(*device, group)->lastMessageText(), QStringLiteral("m60"));
        HistoryPageOptions older;
        older.beforeSeq = newest.messages.first().seq;
        const HistoryResult rest = TestAsync::run(device->chat().fetchHistory(group, older));
        QCOMPARE(rest.messages.size(), 10);
        QVERIFY(!rest.hasMore);
        QCOMPARE(_messages(*device, group).size(), 60);
        // The older page ends with m10; storing it must not move the summary back from m60.
        QCOMPARE(_conversation(*device, group)->lastMessageText(), QStringLiteral("m60"));
        QCOMPARE(_unread(*device, group), 0);
        // One announcement for each page, not one for each of the 60 messages.
        QTRY_COMPARE(announced, (QList<qint64>{group, group}));
    }

    void aPageWhoseMessagesAllFailStoresNothingYetComesBack()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        auto sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        const qint64 pm = sender->startPm(device->uin());
        TestAsync::run(device->chat().syncConversationRoster());
        // Plain text in a private conversation with a person is what a server could have written.
        sender->sendPlainText(pm, QStringLiteral("forged"));
        QList<qint64> announced;
        const Subscription following =
            device->chat().onMessagesChanged().listen([&](const qint64 &id) { announced.append(id); });
        const HistoryResult page = TestAsync::run(device->chat().fetchHistory(pm));
        // The page counts what the server sent, so it has one message, while the store stays empty
        // because plain text is not accepted in this conversation.
        QCOMPARE(page.messages.size(), 1);
        QVERIFY(!page.hasMore);
        QVERIFY(_messages(*device, pm).isEmpty());
        // An announcement could still be on its way when the fetch returns, so it is given a
        // moment before its absence is checked.
        QTest::qWait(20);
        QVERIFY(!announced.contains(pm));
    }

    void aGroupRefusingItsHistoryIsRemoved()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        // The conversation exists in the local store alone, and the server is scripted to answer
        // with code 12. The caller still gets that error, and the conversation is removed as well.
        TestAsync::run(device->store().upsertConversation(9'100, QStringLiteral("Gone"), LocalConversation::typeGroup));
        _server().scriptError(RequestType::fetchHistory, FrameType::error, 12, QStringLiteral("Permission denied."));
        auto page = PendingTask<HistoryResult>(device->chat().fetchHistory(9'100));
        QTRY_VERIFY(page.isDone());
        QCOMPARE(page.errorCode(), std::optional<int>(12));
        QVERIFY(!_conversation(*device, 9'100));
    }

    void markReadCountsOnlyAHigherSeq()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        _push(*device, _groupMessage(1, 1, 555, QStringLiteral("one")));
        _push(*device, _groupMessage(2, 2, 555, QStringLiteral("two")));
        QTRY_COMPARE(_unread(*device, 7'001), 2);
        // Three calls give one receipt: the first raises the mark to 2, the repeat is not higher
        // and 1 is lower. The later call with 3 is higher and sends the second receipt, although
        // no message with that seq has arrived.
        device->chat().markRead(7'001, 2);
        device->chat().markRead(7'001, 2);
        device->chat().markRead(7'001, 1);
        QTRY_COMPARE(_unread(*device, 7'001), 0);
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::readReceipt), 1);
        device->chat().markRead(7'001, 3);
        QTRY_COMPARE(_world->network.framesFrom(*device, RequestType::readReceipt), 2);
    }

    // A screen that redraws on the announcement reads the cleared count.
    void markReadAnnouncesOnlyOnceTheCountIsCleared()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        int announced = 0;
        const Subscription following = device->chat().onConversationsChanged().listen([&] { ++announced; });
        _push(*device, _groupMessage(1, 1, 555, QStringLiteral("one")));
        QTRY_COMPARE(_unread(*device, 7'001), 1);
        // The arrival's own announcement comes last in its handling: once it is here, nothing else
        // is under way.
        QTRY_VERIFY(announced > 0);
        // Lets events that are already queued run before the counter is set to zero, so that the
        // arrival is not counted as the result of marking.
        QCoreApplication::processEvents();
        announced = 0;
        // With the database held, clearing the count cannot finish. An announcement within the 50
        // ms would therefore have come too early, and a screen would have read the old count of 1.
        DatabaseHold hold(device->database());
        device->chat().markRead(7'001, 1);
        QTest::qWait(50);
        QCOMPARE(announced, 0);
        hold.release();
        // After the release exactly one announcement comes, and the count read right after it is
        // already 0.
        QTRY_COMPARE(announced, 1);
        QCOMPARE(_unread(*device, 7'001), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestMessageIngest)
#include "tst_messageingest.moc"
