/*
 * Drives the chat outbox of a test device against a development server held in the same process
 * and checks whether queued texts and files end up delivered, waiting, refused or cancelled. A
 * ChatTestWorld made fresh for every test holds the network with its server and the fake clock. A
 * typical test scripts silence or forbids sending, sends, polls until the server has counted the
 * frame, then clears the script and advances the clock. That order matters, because a reply wait
 * can only expire once the request is out. Results are read from the device's pending rows, its
 * stored messages and the server's counts. TestAsync::run finishes a task before going on, while
 * PendingTask lets one stay open during further steps.
 */
#include "chat/ChatCore.h"
#include "db/LocalConversation.h"
#include "media/MediaCache.h"
#include "net/SocketException.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "settings/DataAndStorageSettingsStore.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using devserver::ServerConversation;

namespace {

// Media delivery whose first uploads fail as a dropped HTTPS transfer does, while the protocol
// connection stays up; later ones "deliver" without a server message.
class FlakyMediaDelivery final : public OutboxMediaDelivery
{
public:
    // The count covers the leading failures only: with 2, the first and second deliver() calls
    // throw and the third returns normally. With 0 no call fails.
    explicit FlakyMediaDelivery(int failures) : _failures(failures) {}

    // The co_return below makes this a coroutine, so the exception travels inside the task and
    // reaches the code that awaits it instead of leaving the call itself.
    QCoro::Task<> deliver(OutboxMessage, std::optional<LocalConversation>) override
    {
        // Counting before the comparison makes failed calls count too, so attempts is the number
        // of deliveries started, not of those that succeeded.
        if (++attempts <= _failures) {
            throw SocketException(QStringLiteral("Connection reset by peer"));
        }
        co_return;
    }

    // Public because the test polls it to learn when the outbox has reached the next try.
    int attempts = 0;

private:
    const int _failures;
};

} // namespace

// Texts on their way out: the outbox rows, their attempts and failures, and the two forms of
// delivery against the development server.
class TestOutbox : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;

    // Valid only between init() and cleanup(), since it dereferences _world.
    devserver::DevServer &_server() { return _world->network.server(); }

    // Asks for at most 100 messages, far above what a test here stores, so the result can be
    // compared as the whole conversation.
    static QList<LocalMessage> _messages(ChatTestDevice &device, qint64 conversationId)
    {
        return TestAsync::run(device.chat().getMessages(conversationId, 100));
    }

    static QList<OutboxMessage> _pending(ChatTestDevice &device, qint64 conversationId)
    {
        return TestAsync::run(device.chat().getPendingOutboxMessages(conversationId));
    }

    // The first pending row's error text ("-" without a row or without an error).
    static QString _errorOf(ChatTestDevice &device, qint64 conversationId)
    {
        // One snapshot serves both the emptiness test and the read, so a row delivered in between
        // cannot leave first() on an empty list.
        const QList<OutboxMessage> rows = _pending(device, conversationId);
        return rows.isEmpty() ? QStringLiteral("-") : rows.first().errorText().value_or(QStringLiteral("-"));
    }

    // Gives -1 without a row, which keeps a delivered or cancelled row apart from one that has had
    // no attempt yet and reads 0.
    static int _attemptsOf(ChatTestDevice &device, qint64 conversationId)
    {
        const QList<OutboxMessage> rows = _pending(device, conversationId);
        return rows.isEmpty() ? -1 : rows.first().retryCount();
    }

    // A group of the device's account with the device's roster knowing it.
    qint64 _group(ChatTestDevice &device, const QString &title)
    {
        // The group is created straight in the server's store, behind the device's back. The
        // roster sync below must therefore follow before the device can be asked to send to it.
        const qint64 id = _server()
                              .store()
                              .conversations()
                              .createGroup(ServerConversation::group, title, 999'999, {device.uin().toLongLong()})
                              .id;
        TestAsync::run(device.chat().syncConversationRoster());
        return id;
    }

    void _restrictSending(qint64 conversationId, const QString &uin, bool restricted)
    {
        // Changes only the server's record of the member, so a refusal comes from the server when
        // the text arrives. The conversation and the member must already exist, as both lookups
        // are dereferenced directly.
        _server().store().conversations().find(conversationId)->member(uin.toLongLong())->canSend = !restricted;
    }

    // A row as an earlier run of the program left it.
    static OutboxMessage _leftRow(qint64 conversationId, const QString &id, const QString &text, qint64 createdAtMs)
    {
        // Only these four fields are set. The creation time places the row among others: callers
        // pass 1 to make it older than a row sent during the test.
        OutboxMessage::Fields fields;
        fields.clientMessageId = id;
        fields.conversationId = conversationId;
        fields.textContent = text;
        fields.createdAtMs = createdAtMs;
        return OutboxMessage(std::move(fields));
    }

    // A text whose sending the server never answers: its row waits with the time-out for the reconnect.
    void _sendUnanswered(ChatTestDevice &device, qint64 group, const QString &text)
    {
        // The silence is still in force when this returns, so a caller must clear the scripts
        // before it expects a delivery. The counts of 1 and 2 also require that the server has
        // seen no sendMessage frame before this call.
        _server().scriptSilence(RequestType::sendMessage);
        TestAsync::run(device.chat().sendMessage(group, text));
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 1);
        // The clock moves only after the frame was counted. Advanced earlier, it would pass before
        // the request had begun to wait, and the time-out would not come.
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 2); // the queue's one repeat
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_COMPARE(_errorOf(device, group), QStringLiteral("Server response timed out."));
    }

    int _serverMessages(qint64 conversationId) const
    {
        // Reads the last sequence number as a count, which holds while the conversation numbers
        // its messages from 1 without gaps. It goes through _world because _server() is not const.
        return int(_world->network.server().store().messages().lastSeq(conversationId));
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so scripts, frame counts
    // and the clock start afresh each time.
    void init() { _world = std::make_unique<ChatTestWorld>(); }
    // Runs after the test function has returned, when its local devices and peers are already
    // destroyed, so the world outlives them.
    void cleanup() { _world.reset(); }

    void aSendQueuesTheRowAndAnnouncesIt()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        // Without the silence the server could accept the text at once and the row would be gone
        // before it can be inspected.
        _server().scriptSilence(RequestType::sendMessage);
        // Listens from before the send so that the announcement cannot be missed.
        ChatAnnouncements heard(device->chat());
        const SendMessageDisposition sent = TestAsync::run(device->chat().sendMessage(group, QStringLiteral("  as typed ")));
        QVERIFY(!sent.sentImmediately);
        QTRY_VERIFY(heard.messages.contains(group));
        const QList<OutboxMessage> rows = _pending(*device, group);
        QCOMPARE(rows.size(), 1);
        // The two leading spaces and the trailing one must survive: the outbox stores the text
        // untrimmed.
        QCOMPARE(rows.first().textContent(), QStringLiteral("  as typed "));
        QCOMPARE(rows.first().contentType(), 0);
        QVERIFY(rows.first().clientMessageId().startsWith(device->deviceId() + QLatin1Char(':')));
        QCOMPARE(rows.first().clientMessageId().split(QLatin1Char(':')).size(), 3);
        // The server has not answered and the clock has not moved, so a count of 1 shows that an
        // attempt is counted when it starts, not when it ends.
        QTRY_COMPARE(_attemptsOf(*device, group), 1);
        // Another conversation's id finds nothing, so pending rows are kept apart by conversation.
        QVERIFY(_pending(*device, group + 1).isEmpty());
    }

    // A media row left waiting by a failure beside an open connection holds the later texts of
    // its conversation; no reconnect follows such a failure, so a flush comes after a while.
    void aRowLeftWaitingBesideAnOpenConnectionIsTriedAgain()
    {
        // Two failures match the two flushes set off by the sends below: one by the file, one by
        // the text. The third try is left for the flush that the clock sets off.
        const auto flaky = std::make_shared<FlakyMediaDelivery>(2);
        auto device = _world->network.chatDevice(_world->network.createAccount(QStringLiteral("Desk")),
                                                 ChatTestDevice::Options{.mediaDelivery = flaky});
        // This device was created without being started, because its media delivery had to be
        // passed in. It must be initialized and synced here before the roster can be fetched.
        device->initialize();
        QVERIFY(device->waitForSync());
        const qint64 group = _group(*device, QStringLiteral("Team"));
        const QString file = QDir(device->dataRoot()).filePath(QStringLiteral("notes.txt"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("notes");
        // Closing writes the buffered bytes out, so the file is complete on disk before it is
        // sent.
        written.close();
        TestAsync::run(device->chat().sendFile(group, file));
        // Waits for the file's first failure before sending the text. Otherwise the two flushes
        // could merge and the count of 2 below would not be certain.
        QTRY_COMPARE(flaky->attempts, 1);
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("after the file")));
        QTRY_COMPARE(flaky->attempts, 2); // the text's flush tried the file first
        QTRY_COMPARE(_pending(*device, group).size(), 2);
        // The connection was never lost, so no reconnect will start a flush. Advancing by the
        // first retry delay is what brings the next one.
        _world->fake.clock.advance(Outbox::retryFlushDelays[0]);
        QTRY_VERIFY(_pending(*device, group).isEmpty());
        QCOMPARE(flaky->attempts, 3);
        // The third delivery succeeds without producing a server message, so the file's row
        // disappears and the text behind it is the only message stored.
        QCOMPARE(texts(_messages(*device, group)), QStringList{"after the file"});
    }

    // Retry takes the row's turn in its conversation: behind an older row that waits, and never
    // beside an attempt of the same row under way.
    void aRetryGoesBehindAnOlderRowThatWaits()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        // The refusal leaves "second" in the outbox with an error while the connection stays open.
        _restrictSending(group, device->uin(), true);
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("second")));
        QTRY_VERIFY(_errorOf(*device, group) != QStringLiteral("-"));
        // Taken before the older row is added, while first() can only be the refused one.
        const QString refused = _pending(*device, group).first().clientMessageId();
        // An older row an earlier run left waiting.
        TestAsync::run(device->store().enqueueOutboxMessage(
            _leftRow(group, QStringLiteral("left:1"), QStringLiteral("first"), 1)));
        _restrictSending(group, device->uin(), false);
        // Only "second" is asked for, yet "first" must go out too and ahead of it, as its creation
        // time of 1 makes it the older row.
        TestAsync::run(device->chat().retryOutboxMessage(refused));
        QTRY_VERIFY(_pending(*device, group).isEmpty());
        QCOMPARE(texts(_messages(*device, group)), (QStringList{"first", "second"}));
    }

    void aRetryNeverRunsBesideTheAttemptUnderWay()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        _server().scriptSilence(RequestType::sendMessage);
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("once")));
        // The retry below tests something only once the first attempt is really on its way.
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 1);
        // Held as a pending task so the test can check that it ends while the server is still
        // silent and the clock stands still. A retry that waited for the running attempt would
        // hang here.
        auto retry =
            PendingTask<>(device->chat().retryOutboxMessage(_pending(*device, group).first().clientMessageId()));
        QTRY_VERIFY(retry.isDone()); // the attempt under way is the row's
        QVERIFY2(retry.succeeded(), qPrintable(retry.errorText()));
        // Cleared before the clock moves, so the repeat sent after the time-out gets an answer.
        _server().clearScripts();
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_VERIFY(_pending(*device, group).isEmpty());
        // A third frame would mean that the retry had sent the text a second time on its own.
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 2); // the first and the queue's one repeat
        QCOMPARE(texts(_messages(*device, group)), QStringList{"once"});
    }

    void clientMessageIdsNeverRepeat()
    {
        // Creating ids needs no server, so the device is neither started nor given an account
        // here.
        auto device = _world->newChatDevice();
        Outbox &outbox = *device->chat().core().outbox;
        QSet<QString> ids;
        for (int i = 0; i < 100; ++i) {
            ids.insert(outbox.newClientMessageId()); // the fake clock stands still
        }
        // The set drops duplicates, so 100 entries after 100 insertions prove that all the ids
        // differ, with no help from the time.
        QCOMPARE(ids.size(), 100);
    }

    void aBrokenConnectionKeepsTheRowUntilTheNextAttempt()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        _sendUnanswered(*device, group, QStringLiteral("later"));
        // Two frames went out but one attempt is recorded: the request queue's own repeat does not
        // count as an attempt of the row.
        QCOMPARE(_attemptsOf(*device, group), 1);

        const QString id = _pending(*device, group).first().clientMessageId();
        auto retry = PendingTask<>(device->chat().retryOutboxMessage(id));
        // The server is still silent from the helper, so the second attempt stays open long enough
        // to be seen. It raises the count and clears the old error as it starts, before any
        // outcome is known.
        QTRY_COMPARE(_attemptsOf(*device, group), 2);
        QCOMPARE(_errorOf(*device, group), QStringLiteral("-"));
        _server().clearScripts();
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_VERIFY(retry.isDone());
        QVERIFY2(retry.succeeded(), qPrintable(retry.errorText()));
        QTRY_VERIFY(_pending(*device, group).isEmpty());
        QCOMPARE(texts(_messages(*device, group)), QStringList{"later"});
        QVERIFY(_messages(*device, group).first().delivered());
        // However many frames carried the text, the server stored it once.
        QCOMPARE(_serverMessages(group), 1);
    }

    // A text or a file sent after a row that waits for the reconnect goes behind it, as does every
    // later row of that conversation in a flush: the others read the conversation in the order it
    // was written.
    void aWaitingRowKeepsItsPlaceBeforeLaterRows()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        const QString file = QDir(device->dataRoot()).filePath(QStringLiteral("notes.txt"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("notes");
        written.close();
        _sendUnanswered(*device, group, QStringLiteral("one"));
        // From here on the server would accept a text at once, so only the waiting "one" can hold
        // back the rows that follow.
        _server().clearScripts();
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("two")));
        TestAsync::run(device->chat().sendFile(group, file));
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("three")));
        // Gives the fake clock the time the device needs to reconnect and flush the waiting rows.
        _world->fake.clock.advance(std::chrono::seconds(1));
        // Four messages: three texts and the file between them.
        QTRY_COMPARE(_serverMessages(group), 4);
        QTRY_VERIFY(_pending(*device, group).isEmpty());
        const QList<LocalMessage> stored = _messages(*device, group);
        // The file message's own text is not what is tested, so it is compared with itself. The
        // check on mediaRef below then proves that the third place really belongs to the file.
        QCOMPARE(texts(stored), (QStringList{"one", "two", stored.at(2).textContent().value_or(QString()), "three"}));
        QVERIFY(stored.at(2).mediaRef());
    }

    // A text sent while an older row's attempt is under way waits for that attempt: when it leaves
    // the older row waiting for the reconnect, the text goes behind it, even though the server
    // answers again by the time the text's turn comes.
    void aTextWaitsForTheAttemptOfAnOlderRowUnderWay()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        _server().scriptSilence(RequestType::sendMessage);
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("one")));
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 1);
        // Queued while "one" is unanswered but has not failed, so at this moment no error marks
        // the older row as waiting.
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("two")));
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 2); // the queue's one repeat of "one"
        // The repeat of "one" has already been swallowed, so clearing now does not save it. It
        // only makes the server ready for "two", which would overtake if the outbox let it go.
        _server().clearScripts();
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        // The wait above ends the attempt of "one"; this further second lets the reconnect bring
        // both rows out in order.
        _world->fake.clock.advance(std::chrono::seconds(1));
        QTRY_COMPARE(_serverMessages(group), 2);
        QTRY_VERIFY(_pending(*device, group).isEmpty());
        QCOMPARE(texts(_messages(*device, group)), (QStringList{"one", "two"}));
    }

    // The typed text survives a refusal: the row keeps it with the error for Retry or Cancel.
    void aRefusedSendKeepsItsRowAndTheFlushGoesOn()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 restricted = _group(*device, QStringLiteral("Announcements"));
        const qint64 open = _group(*device, QStringLiteral("Team"));
        _restrictSending(restricted, device->uin(), true);

        TestAsync::run(device->chat().sendMessage(restricted, QStringLiteral("please")));
        QTRY_VERIFY(_errorOf(*device, restricted) != QStringLiteral("-"));
        QCOMPARE(_pending(*device, restricted).first().textContent(), QStringLiteral("please"));
        // Taken after the refusal, so the refused frame is already included and the later check
        // counts only what the flush sends.
        const int sendsBefore = _server().frameCount(RequestType::sendMessage);

        // Rows left by an earlier run, one older and one newer than the refused one.
        MessageStore &store = device->store();
        TestAsync::run(store.enqueueOutboxMessage(_leftRow(open, QStringLiteral("left:1"), QStringLiteral("older"), 1)));
        // With creation times of 1 and one minute from now, the two rows lie on either side of the
        // refused one. Delivering both shows that the flush passes over a refusal in the middle
        // instead of stopping there.
        TestAsync::run(store.enqueueOutboxMessage(
            _leftRow(open, QStringLiteral("left:2"), QStringLiteral("newer"), QDateTime::currentMSecsSinceEpoch() + 60'000)));
        // Runs to the end of the flush, so the checks that follow need no polling.
        TestAsync::run(device->chat().core().outbox->flushOutbox());
        QCOMPARE(texts(_messages(*device, open)), (QStringList{"older", "newer"}));
        QVERIFY(_pending(*device, open).isEmpty());
        QCOMPARE(_server().frameCount(RequestType::sendMessage), sendsBefore + 2); // the refused row was passed
        QCOMPARE(_pending(*device, restricted).size(), 1);

        const QString id = _pending(*device, restricted).first().clientMessageId();
        // Unlike the flush, a retry reports the refusal to its caller, and the pending task keeps
        // the error for inspection. The row must remain, so that it can be retried again.
        auto refused = PendingTask<>(device->chat().retryOutboxMessage(id));
        QTRY_VERIFY(refused.isDone());
        QCOMPARE(refused.errorCode(), std::optional<int>(12));
        QCOMPARE(_pending(*device, restricted).size(), 1);

        _restrictSending(restricted, device->uin(), false);
        // The retry returns only after the delivery, which is why the outbox can be checked right
        // away.
        TestAsync::run(device->chat().retryOutboxMessage(id));
        QVERIFY(_pending(*device, restricted).isEmpty());
        QCOMPARE(texts(_messages(*device, restricted)), QStringList{"please"});
    }

    void cancellingRemovesTheRowAndUnknownIdsDoNothing()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        _restrictSending(group, device->uin(), true);
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("never mind")));
        QTRY_VERIFY(_errorOf(*device, group) != QStringLiteral("-"));
        // The baseline shows that retrying an unknown id puts nothing on the wire.
        const int sends = _server().frameCount(RequestType::sendMessage);
        TestAsync::run(device->chat().retryOutboxMessage(QStringLiteral("no-such-id")));
        TestAsync::run(device->chat().cancelOutboxMessage(QStringLiteral("no-such-id")));
        QCOMPARE(_pending(*device, group).size(), 1);
        QCOMPARE(_server().frameCount(RequestType::sendMessage), sends);

        // Created only now so that announcements from the send and its refusal are not in the
        // list, which must hold this group exactly once after the cancel.
        ChatAnnouncements heard(device->chat());
        TestAsync::run(device->chat().cancelOutboxMessage(_pending(*device, group).first().clientMessageId()));
        QVERIFY(_pending(*device, group).isEmpty());
        QTRY_COMPARE(heard.messages, QList<qint64>{group});
        QVERIFY(_messages(*device, group).isEmpty());
    }

    // A media row's staged file and folder in the outbox of the media cache go with the row; a file
    // that a damaged entry names elsewhere stays.
    void cancellingAMediaRowDeletesOnlyItsStagedFiles()
    {
        // Cancelling works on the local store and files alone, so the device is not started.
        auto device = _world->newChatDevice();
        // Built on the device's own roots, so it resolves the same cache folder that the device
        // will clean up.
        const MediaCache cache(ProfileRoots(device->dataRoot(), device->tempRoot()));
        const QString root = TestAsync::run(cache.cacheRootDir());
        const QString staged = QDir(root).filePath(QStringLiteral("outbox/row-1"));
        QVERIFY(QDir().mkpath(staged));
        const QString file = QDir(staged).filePath(QStringLiteral("photo.jpg"));
        const QString outside = QDir(device->dataRoot()).filePath(QStringLiteral("keep.jpg"));
        for (const QString &path : {file, outside}) {
            QFile written(path);
            QVERIFY(written.open(QIODevice::WriteOnly));
            written.write("jpeg");
        }
        // Stores a media entry and the outbox row that refers to it, linked by the same mediaRef,
        // as a queued file would have them.
        const auto stage = [&](const QString &mediaRef, const QString &localPath, const QString &previewPath) {
            LocalMediaEntry::Fields entry;
            entry.mediaRef = mediaRef;
            entry.localPath = localPath;
            entry.previewPath = previewPath;
            TestAsync::run(device->store().upsertMediaEntry(LocalMediaEntry(entry)));
            // Dropping the seven characters of "outbox:" turns "outbox:row-1" into the client
            // message id "row-1". The text row from the helper then becomes a media row through
            // its content type and mediaRef.
            OutboxMessage::Fields row = _leftRow(7, mediaRef.mid(7), QStringLiteral("photo.jpg"), 1).fields();
            row.contentType = 1;
            row.mediaRef = mediaRef;
            TestAsync::run(device->store().enqueueOutboxMessage(OutboxMessage(row)));
        };
        // File and preview name the same path, so the clean-up must also cope with a file it has
        // already deleted.
        stage(QStringLiteral("outbox:row-1"), file, file);
        // This entry points into the data root, outside the staging folder, and so stands for the
        // damaged one.
        stage(QStringLiteral("outbox:row-2"), outside, outside);

        TestAsync::run(device->chat().cancelOutboxMessage(QStringLiteral("row-1")));
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QDir(staged).exists());
        QVERIFY(!TestAsync::run(device->store().getMediaEntry(QStringLiteral("outbox:row-1"))));
        // The row and its media entry still go; only the file outside the outbox folder is spared.
        TestAsync::run(device->chat().cancelOutboxMessage(QStringLiteral("row-2")));
        QVERIFY(QFile::exists(outside));
        QVERIFY(!TestAsync::run(device->store().getMediaEntry(QStringLiteral("outbox:row-2"))));
        QVERIFY(_pending(*device, 7).isEmpty());
    }

    void aFlushStartedDuringAnotherReturnsAtOnce()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        TestAsync::run(device->store().enqueueOutboxMessage(_leftRow(group, QStringLiteral("left:1"), QStringLiteral("one"), 1)));
        _server().scriptSilence(RequestType::sendMessage);
        Outbox &outbox = *device->chat().core().outbox;
        // Kept as a pending task because this flush cannot end until the server answers its row.
        auto first = PendingTask<>(outbox.flushOutbox());
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 1);
        TestAsync::run(outbox.flushOutbox()); // returns although the first still waits
        QVERIFY(!first.isDone());
        // A text sent meanwhile is delivered on its own, after the waiting one.
        TestAsync::run(device->chat().sendMessage(group, QStringLiteral("two")));
        _server().clearScripts();
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_VERIFY(first.isDone());
        QVERIFY2(first.succeeded(), qPrintable(first.errorText()));
        // Polled because the end of the first flush says nothing about "two", which is delivered
        // separately.
        QTRY_COMPARE(texts(_messages(*device, group)), (QStringList{"one", "two"}));
        QCOMPARE(_serverMessages(group), 2);
    }

    // Saved messages of an account without another device: nobody to encrypt for, so the text goes
    // in the plain form rather than being lost.
    void savedMessagesOfAOneDeviceAccountAreStored()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 saved = TestAsync::run(device->chat().startSavedMessages()).conversationId;
        TestAsync::run(device->chat().sendMessage(saved, QStringLiteral("note to self")));
        QTRY_COMPARE(texts(_messages(*device, saved)), QStringList{"note to self"});
        QVERIFY(_pending(*device, saved).isEmpty());
        // A single frame shows that one plain message was sent, not one copy for each device.
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 1);
    }

    void aPeerWithoutAnyDeviceFailsTheSendAndKeepsTheRow_data()
    {
        // The column name must match the variable in QFETCH, which looks the value up by that
        // name.
        QTest::addColumn<bool>("userHasAnotherDevice");
        QTest::newRow("alone") << false;
        QTest::newRow("with another device of the user") << true;
    }

    void aPeerWithoutAnyDeviceFailsTheSendAndKeepsTheRow()
    {
        QFETCH(bool, userHasAnotherDevice);
        const AuthenticatedClientSession mine = _world->network.createAccount(QStringLiteral("A1"));
        // Declared outside the branch so that the second device lives until the end of the test.
        std::unique_ptr<ChatTestPeer> other;
        if (userHasAnotherDevice) {
            other = _world->network.peer(_world->network.linkDevice(mine.session, QStringLiteral("A2")));
            // With its keys published, this device is one the text could be encrypted for. The
            // send must fail all the same, because what counts is that the peer has none.
            other->publishKeys();
        }
        auto device = _world->network.startedChatDevice(mine);
        // This account only exists: no device connects for it and no keys are published.
        const AuthenticatedClientSession keyless = _world->network.createAccount(QStringLiteral("B1"));
        const qint64 pm = TestAsync::run(device->chat().startPm(keyless.session.uin.toLongLong())).conversationId;
        LogCapture log;
        TestAsync::run(device->chat().sendMessage(pm, QStringLiteral("anyone there?")));
        QTRY_COMPARE(_errorOf(*device, pm), QStringLiteral("Bad state: No E2E-ready devices are available for this PM."));
        QCOMPARE(_pending(*device, pm).first().textContent(), QStringLiteral("anyone there?"));
        // The failure comes before anything is sent, so the user's own second device gets no copy
        // either.
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 0);
        QVERIFY(_messages(*device, pm).isEmpty());
        // Exactly one line, so the failure is logged once and not again by a repeated attempt.
        QTRY_COMPARE(log.linesStartingWith("talvo.chat", "outboxDelivery failed").size(), 1);
    }

    void anEncryptedTextKeepsThePreviewResolvedHere_data()
    {
        QTest::addColumn<bool>("previews");
        QTest::newRow("previews on") << true;
        QTest::newRow("previews off") << false;
    }

    void anEncryptedTextKeepsThePreviewResolvedHere()
    {
        QFETCH(bool, previews);
        // Set through the shared settings store before the device starts, and in both rows, so
        // neither depends on the default or on what the other row left.
        TestAsync::run(DataAndStorageSettingsStore::instance().update({.linkPreviewsEnabled = previews}));
        auto peer = _world->network.peer(_world->network.createAccount(QStringLiteral("B1")));
        peer->publishKeys();
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("A1")));
        const qint64 pm = TestAsync::run(device->chat().startPm(peer->uin().toLongLong())).conversationId;
        // The host is given as a number, so no name lookup is involved.
        const QString address = QStringLiteral("https://93.184.216.34/cat.png");
        TestAsync::run(device->chat().sendMessage(pm, QStringLiteral("look ") + address));
        QTRY_COMPARE(_messages(*device, pm).size(), 1);
        const std::optional<QString> url = _messages(*device, pm).first().linkPreviewUrl();
        // With previews off the field must be absent, which is different from an empty string.
        QCOMPARE(url, previews ? std::optional<QString>(address) : std::nullopt);
    }

    // The peer has two devices and the user one more: three copies under one client message id. The
    // connection drops before the third; the repeat encrypts anew, and the server keeps one message.
    void anEncryptedSendRepeatedAfterADropIsStoredOnce()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        auto a2 = _world->network.peer(accounts.a2);
        auto b1 = _world->network.peer(accounts.b1);
        auto b2 = _world->network.peer(accounts.b2);
        // All three receiving devices need published keys before the send; a device without them
        // would get no copy and the counts below would change.
        for (ChatTestPeer *peer : {a2.get(), b1.get(), b2.get()}) {
            peer->publishKeys();
        }
        auto device = _world->network.startedChatDevice(accounts.a1);
        const qint64 pm = TestAsync::run(device->chat().startPm(b1->uin().toLongLong())).conversationId;

        // Fetched after the device has started, as the connection does not exist earlier.
        devserver::ServerConnection *connection = _world->network.connectionOf(device->uin(), device->deviceId());
        int copies = 0;
        // Counts frames on this one connection only. The repeat arrives over a new connection, so
        // it never reaches the handler and is not dropped again. The script is installed as the
        // third frame arrives, which lets the first two copies through untouched.
        QObject::connect(connection, &devserver::ServerConnection::frameReceived, this, [&](quint8 type) {
            if (type == RequestType::sendMessage && ++copies == 3) {
                _server().script(RequestType::sendMessage, [this](devserver::ServerConnection &dropped, const ProtocolFrame &) {
                    // Removes this very script, so that the repeated copies after the reconnect
                    // are handled normally.
                    _server().clearScripts();
                    dropped.drop();
                });
            }
        });
        TestAsync::run(device->chat().sendMessage(pm, QStringLiteral("once")));
        QTRY_VERIFY(_pending(*device, pm).isEmpty());
        QCOMPARE(texts(_messages(*device, pm)), QStringList{"once"});
        // Three copies before the drop, the third of which was lost, and three more from the
        // repeat, since the whole send is encrypted again rather than continued at the missing
        // copy.
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 6);
        QCOMPARE(_serverMessages(pm), 1);
        const devserver::StoredMessage *stored = _server().store().messages().find(pm, _messages(*device, pm).first().messageId());
        QVERIFY(stored);
        // One copy each for the user's second device and the peer's two devices; the sending
        // device needs none. The two copies that arrived before the drop must not add to the
        // three.
        QCOMPARE(stored->copies.size(), 3);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
TALVO_TEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
