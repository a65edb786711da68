/*
 * Exercises a device's registry of group voice rooms in two ways: with events built by hand and
 * passed straight to its handlers, and with requests that go through the chat service to the
 * development server. Where a case needs a failure, the server is scripted to answer with an
 * error. The media engine is a fake: a test sets its snapshot to claim a connection and reads its
 * log to see which media calls the registry made. Each test starts from a synced device, a second
 * account and a group holding both, with the log emptied.
 */
#include "chat/ChatCore.h"
#include "protocol/CallRequests.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvValue.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// A fixed base time keeps event timestamps independent of the real clock, so a repeated event is
// identical in each field.
const QDateTime at0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

// The tests that expect a disconnect put this snapshot into the fake engine first, so that there
// is a connection to drop.
GroupCallMediaSnapshot connectedTo(const QString &roomId)
{
    GroupCallMediaSnapshot media;
    media.roomId = roomId;
    media.connectionState = GroupCallMediaConnectionState::connected;
    return media;
}

// The third field is the state, 1 for a room that has started. The starter fills two fields, and
// the default count of 1 stands for the starter alone.
GroupCallStateEvent started(const QString &roomId, qint64 conversation, qint64 starter, int count = 1)
{
    return {roomId, conversation, 1, starter, at0, QStringLiteral("Room"), count, starter};
}

// Kind 1 is a join and kind 2 a leave. The count is what the server claims after the event, which
// may disagree with the participants the registry knows. Two calls with the same arguments give
// equal events, as a repeated push needs.
GroupCallParticipantEvent participant(const QString &roomId, qint64 conversation, int kind, qint64 uin, int count,
                                      int second = 1)
{
    return {roomId, conversation, kind, uin, uin, at0.addSecs(second), count};
}

} // namespace

// The group voice rooms of the chat service with a fake media client: pushes, history, requests
// against the development server and their repair when the device's picture of a room was stale.
class TestGroupVoiceRooms : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<ChatTestPeer> _member;
    qint64 _group = 0;

    GroupVoiceRooms &_rooms() { return *_device->chat().core().groupVoiceRooms; }
    FakeGroupVoiceMediaEngine &_media() { return *_device->engines().groupVoiceEngine; }
    // Returned by reference, so clearing it empties the engine's own log and a later comparison
    // sees just the calls made since.
    QStringList &_engine() { return _device->engines().log->entries; }
    qint64 _own() const { return _device->uin().toLongLong(); }
    devserver::DevServer &_server() { return _world->network.server(); }

    // The server answers requests of the type with the error: every one, or only the first (later
    // ones as usual).
    void _refuse(quint8 requestType, std::optional<int> code, const QString &message, bool onlyFirst,
                 std::function<void()> beforeRefusing = {})
    {
        // The script outlives this call, so the flag lives on the heap and is shared with the
        // lambda instead of being a local captured by reference.
        auto refused = std::make_shared<bool>(false);
        _server().script(requestType, [this, refused, code, message, onlyFirst, beforeRefusing](
                                          devserver::ServerConnection &connection, const ProtocolFrame &frame) {
            // The exchange returns whether an earlier request was already refused. The first
            // request gets false and is refused; the second gets true and, with onlyFirst, is
            // served normally. Without onlyFirst the refusals go on.
            if (std::exchange(*refused, true) && onlyFirst) {
                _server().serveUnscripted(connection, frame);
                return;
            }
            // Runs before the error is sent, so a change to the server's state is in place when
            // the client reacts to the error.
            if (beforeRefusing) {
                beforeRefusing();
            }
            connection.sendError(FrameType::error, code, message);
        });
    }

    // The failure must not be null, so callers first check that no result came back. An exception
    // of another type passes through and fails the test, while an error without a code gives
    // nullopt.
    static std::optional<int> _failureCode(std::exception_ptr failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const TalvoProtocolException &error) {
            return error.code();
        }
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _member = _world->network.peer(_world->network.createAccount(QStringLiteral("Member")));
        _device = _world->newChatDevice();
        _device->initialize();
        QVERIFY(_device->waitForSync());
        // The other account creates the group, so the device under test is an invited member and
        // its service has to learn of the group from the server.
        _group = _member->createGroup(QStringLiteral("Choir"), {_own()});
        _engine().clear();
    }

    void cleanup()
    {
        // The device and the peer came from the world's network, so they are destroyed before it.
        _device.reset();
        _member.reset();
        _world.reset();
    }

    void aParticipantOfAnUnknownRoomBringsTheRoom()
    {
        // Conversation 4242 is not known here, so the title falls back to its number. A
        // participant event does not name the starter, which therefore stays empty.
        TestAsync::run(_rooms().handleParticipantEvent(participant("r1", 4242, 1, 77, 1)));
        const std::optional<ActiveGroupVoiceRoom> room = _rooms().roomForConversation(4242);
        QVERIFY(room);
        QCOMPARE(room->title, QStringLiteral("Group 4242"));
        QCOMPARE(room->starterUin, QString());
        QCOMPARE(room->participants.keys(), QStringList{"77"});
        // For a conversation the device knows, the same kind of event takes the group's real
        // title.
        TestAsync::run(_rooms().handleParticipantEvent(participant("r2", _group, 1, 78, 1)));
        QCOMPARE(_rooms().roomForConversation(_group)->title, QStringLiteral("Choir"));
    }

    void aPushHandledDuringAnotherOnesWaitIsKept()
    {
        // The participant push looks the conversation's title up; the room's start comes meanwhile.
        PendingTask<> joined(_rooms().handleParticipantEvent(participant("r1", 4242, 1, 78, 2)));
        // The first handler must still be suspended here, or the two events would not overlap and
        // the test would prove nothing.
        QVERIFY(!joined.isDone());
        TestAsync::run(_rooms().handleStateEvent(started("r1", 4242, 77)));
        QTRY_VERIFY(joined.isDone());
        // Title and starter come from the start event, 78 from the participant event. A handler
        // that wrote back a room copied before its wait would lose one side's changes.
        const ActiveGroupVoiceRoom room = *_rooms().roomForConversation(4242);
        QCOMPARE(room.title, QStringLiteral("Room"));
        QCOMPARE(room.starterUin, QStringLiteral("77"));
        QCOMPARE(room.participants.keys(), (QStringList{"77", "78"}));
    }

    void aRepeatedPushAddsOneHistoryEntry()
    {
        TestAsync::run(_rooms().handleStateEvent(started("r1", 5, 77)));
        TestAsync::run(_rooms().handleParticipantEvent(participant("r1", 5, 1, 78, 2)));
        TestAsync::run(_rooms().handleParticipantEvent(participant("r1", 5, 1, 78, 2)));
        // Three events give two entries: the start and one join, the identical second join being
        // dropped.
        QCOMPARE(_rooms().historyForConversation(5).size(), 2);
        TestAsync::run(_rooms().handleParticipantEvent(participant("r1", 5, 2, 78, 0, 3)));
        const ActiveGroupVoiceRoom room = *_rooms().roomForConversation(5);
        // The leave claims a count of 0, but removing 78 from 77 and 78 leaves one known
        // participant, and that number wins.
        QCOMPARE(room.participantCount, 1); // the starter is still known
        QCOMPARE(_rooms().historyForConversation(5).last().kind, int(GroupVoiceHistoryEvent::left));
    }

    void theSixtyFifthEventDropsTheOldest()
    {
        // The uins run from 100 to 164, each joining at its own second so that none is taken for a
        // repeat. The history holds 64 entries, so the 65th pushes out the join of 100 and 101
        // becomes the first.
        for (int i = 0; i < 65; ++i) {
            TestAsync::run(_rooms().handleParticipantEvent(participant("r1", 5, 1, 100 + i, i + 1, i)));
        }
        const QList<GroupVoiceHistoryEvent> history = _rooms().historyForConversation(5);
        QCOMPARE(history.size(), 64);
        QCOMPARE(history.first().participantUin, std::optional<QString>("101"));
    }

    void aNewRoomOfTheConversationReplacesTheOld()
    {
        TestAsync::run(_rooms().handleStateEvent(started("old", 5, 77)));
        // The media client is made to look connected to the old room, so replacing that room has
        // to disconnect it.
        _media().snapshot = connectedTo(QStringLiteral("old"));
        TestAsync::run(_rooms().handleStateEvent(started("new", 5, 78)));
        QCOMPARE(_rooms().roomForConversation(5)->roomId, QStringLiteral("new"));
        QCOMPARE(_engine(), QStringList{"disconnect"});
        GroupCallStateEvent other = started("new", 5, 78);
        // A state other than 1 keeps the room listed, while the last history entry is of the ended
        // kind.
        other.state = 9;
        TestAsync::run(_rooms().handleStateEvent(other));
        QVERIFY(_rooms().roomForConversation(5));
        QCOMPARE(_rooms().historyForConversation(5).last().kind, int(GroupVoiceHistoryEvent::ended));
    }

    void aNewConnectionStartsWithNoRooms()
    {
        TestAsync::run(_rooms().handleStateEvent(started("r1", 5, 77)));
        _media().snapshot = connectedTo(QStringLiteral("r1"));
        // The rooms are gone as soon as the call returns, but the media disconnect may come later,
        // so it is polled for.
        _rooms().clearRooms();
        QVERIFY(_rooms().visibleRooms().isEmpty());
        QTRY_COMPARE(_engine(), QStringList{"disconnect"});
    }

    void aServerWithoutMediaShowsTheRoomUnavailable()
    {
        // Without a media server address the create still succeeds and counts as joined; the
        // engine is told that media is unavailable instead of being asked to connect.
        _world->network.server().store().callSettings().groupCallMediaUrl.reset();
        const GroupCallRoomResult created = TestAsync::run(_device->chat().createGroupVoiceRoom(_group));
        QVERIFY(_device->chat().isJoinedToGroupVoiceRoom(*_rooms().roomForConversation(_group)));
        QCOMPARE(_engine(), QStringList{"markUnavailable " + created.roomId});
    }

    void roomsAreCreatedJoinedLeftAndEnded()
    {
        const auto other =
            _world->network.startedChatDevice(_world->network.linkDevice(_member->session(), "Member desk"));
        const GroupCallRoomResult created = TestAsync::run(_device->chat().createGroupVoiceRoom(_group));
        QCOMPARE(_rooms().roomForConversation(_group)->title, QStringLiteral("Choir"));
        QVERIFY(_device->chat().isJoinedToGroupVoiceRoom(*_rooms().roomForConversation(_group)));
        // The server hands out its media room server with the join: the client connects the room's media.
        QCOMPARE(_engine(), QStringList{"connect " + created.roomId});

        // Another device learns of the room, and later of its end, asynchronously, so its view is
        // polled. The acting device's own registry is already up to date when its request
        // finishes.
        QTRY_VERIFY(other->chat().groupVoiceRoomForConversation(_group));
        TestAsync::run(other->chat().joinGroupVoiceRoom(created.roomId));
        QTRY_COMPARE(_rooms().roomForConversation(_group)->participants.size(), 2);
        TestAsync::run(other->chat().leaveGroupVoiceRoom(created.roomId));
        QTRY_COMPARE(_rooms().roomForConversation(_group)->participants.size(), 1);

        TestAsync::run(_device->chat().endGroupVoiceRoom(created.roomId));
        QVERIFY(!_rooms().roomForConversation(_group));
        QTRY_VERIFY(!other->chat().groupVoiceRoomForConversation(_group));
    }

    void joiningARoomTheServerForgotJoinsTheLiveOne()
    {
        const GroupCallRoomResult live = TestAsync::run(CallRequests::createGroupCallRoom(_member->client(), _group));
        // This event makes the registry hold a room id unknown to the server, while the
        // conversation has a live room under another id. The join is asked for the stale id and
        // must return the live one.
        TestAsync::run(_rooms().handleStateEvent(started("stale", _group, 77)));
        const GroupCallParticipantResult joined = TestAsync::run(_device->chat().joinGroupVoiceRoom("stale"));
        QCOMPARE(joined.roomId, live.roomId);
        const ActiveGroupVoiceRoom room = *_rooms().roomForConversation(_group);
        QCOMPARE(room.roomId, live.roomId);
        QVERIFY(_device->chat().isJoinedToGroupVoiceRoom(room));
    }

    void anEndThatTimesOutCountsZeroOnceTheRoomIsGone()
    {
        TestAsync::run(_rooms().handleStateEvent(started("ghost", _group, 77)));
        // The error carries no code, so the outcome of the request is unknown to the client. The
        // server has no such room, which lets the end be treated as done: the result keeps the
        // requested id with a count of 0.
        _world->network.server().scriptError(RequestType::endGroupCallRoom, FrameType::error, std::nullopt,
                                             QStringLiteral("Request timed out"));
        const GroupCallParticipantResult ended = TestAsync::run(_device->chat().endGroupVoiceRoom("ghost"));
        QCOMPARE(ended.participantCount, 0);
        QCOMPARE(ended.roomId, QStringLiteral("ghost"));
        QVERIFY(!_rooms().roomForConversation(_group));
    }

    // The three refusals share code 18, so the message decides: it has to contain "already active"
    // in upper or lower case for the join to be recovered.
    void aJoinRefusedAsAlreadyActiveRejoinsTheLiveRoom_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("recovered");
        QTest::newRow("already active") << "A group voice room is already active in this conversation." << true;
        QTest::newRow("any case") << "Room ALREADY ACTIVE" << true;
        QTest::newRow("another conflict") << "You are already in another call." << false;
    }

    void aJoinRefusedAsAlreadyActiveRejoinsTheLiveRoom()
    {
        QFETCH(QString, message);
        QFETCH(bool, recovered);
        const GroupCallRoomResult live = TestAsync::run(CallRequests::createGroupCallRoom(_member->client(), _group));
        QTRY_VERIFY(_rooms().roomForConversation(_group));
        // With just the first join refused, the recovery's second join reaches the real server
        // logic.
        _refuse(RequestType::joinGroupCallRoom, 18, message, true);
        // The syncs are counted from here, so ones made earlier do not distort the comparison.
        const int syncs = _server().frameCount(RequestType::syncGroupCallRoom);

        std::exception_ptr failure;
        std::optional<GroupCallParticipantResult> joined;
        try {
            joined = TestAsync::run(_device->chat().joinGroupVoiceRoom(live.roomId));
        } catch (...) {
            failure = std::current_exception();
        }
        QCOMPARE(joined.has_value(), recovered);
        // A conflict that is not recovered passes its error on and leaves things alone: no sync,
        // no joined room and no media call.
        if (!recovered) {
            QCOMPARE(_failureCode(failure), std::optional<int>(18));
            QCOMPARE(_server().frameCount(RequestType::syncGroupCallRoom), syncs);
            QVERIFY(!_device->chat().isJoinedToGroupVoiceRoom(*_rooms().roomForConversation(_group)));
            QCOMPARE(_engine(), QStringList());
            return;
        }
        QCOMPARE(joined->roomId, live.roomId);
        // Recovery costs exactly one sync to find the live room and one more join, so the server
        // sees two joins with the refused one.
        QCOMPARE(_server().frameCount(RequestType::syncGroupCallRoom), syncs + 1);
        QCOMPARE(_server().frameCount(RequestType::joinGroupCallRoom), 2);
        QVERIFY(_device->chat().isJoinedToGroupVoiceRoom(*_rooms().roomForConversation(_group)));
        QCOMPARE(_engine(), QStringList{"connect " + live.roomId});
    }

    // An error without a code leaves the outcome open, so a sync decides: a room gone from the
    // server means the leave worked, one still there means it failed. A code such as 12 is a
    // definite answer and is passed on without a sync, even where the room is gone.
    void aLeaveWhoseAnswerWasLostRecoversThroughASync_data()
    {
        QTest::addColumn<int>("codeNumber"); // 0: the error carries none
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("leftOnTheServer");
        QTest::addColumn<bool>("recovered");
        QTest::newRow("timed out, left") << 0 << "Request timed out" << true << true;
        QTest::newRow("connection closed, left") << 0 << "Connection closed" << true << true;
        QTest::newRow("timed out, still in") << 0 << "Request timed out" << false << false;
        QTest::newRow("refused, left") << 12 << "Permission denied." << true << false;
    }

    void aLeaveWhoseAnswerWasLostRecoversThroughASync()
    {
        QFETCH(int, codeNumber);
        const std::optional<int> code = codeNumber ? std::optional<int>(codeNumber) : std::nullopt;
        QFETCH(QString, message);
        QFETCH(bool, leftOnTheServer);
        QFETCH(bool, recovered);
        const GroupCallRoomResult created = TestAsync::run(_device->chat().createGroupVoiceRoom(_group));
        _media().snapshot = connectedTo(created.roomId);
        _engine().clear();
        const int syncs = _server().frameCount(RequestType::syncGroupCallRoom);
        // The only participant's leave closes the room, though no answer to it ever comes back.
        _refuse(RequestType::leaveGroupCallRoom, code, message, false, [this, leftOnTheServer, roomId = created.roomId] {
            // The room is closed in the server's store directly, since the scripted handler
            // replaces the one that would carry out the leave.
            if (leftOnTheServer) {
                _server().store().rooms().close(roomId);
            }
        });

        std::exception_ptr failure;
        std::optional<GroupCallParticipantResult> left;
        try {
            left = TestAsync::run(_device->chat().leaveGroupVoiceRoom(created.roomId));
        } catch (...) {
            failure = std::current_exception();
        }
        // The media client leaves the room before the request, whatever its answer.
        QCOMPARE(_engine(), QStringList{"disconnect"});
        QCOMPARE(left.has_value(), recovered);
        // One more sync without a code, none with one. The "still in" row also syncs and
        // afterwards reports the original error, here without a code.
        QCOMPARE(_server().frameCount(RequestType::syncGroupCallRoom), syncs + (code ? 0 : 1));
        if (!recovered) {
            QCOMPARE(_failureCode(failure), code);
            return;
        }
        QCOMPARE(left->roomId, created.roomId);
        QCOMPARE(left->conversationId, _group);
        QCOMPARE(left->participantCount, 0);
        QVERIFY(!_rooms().roomForConversation(_group));
    }

    void aNewConnectionEmptiesTheRegistryUntilASync()
    {
        const GroupCallRoomResult created = TestAsync::run(_device->chat().createGroupVoiceRoom(_group));
        _media().snapshot = connectedTo(created.roomId);
        _engine().clear();
        const QList<devserver::ServerConnection *> open = _server().connectionsOf(_own());
        QCOMPARE(open.size(), 1);
        open.first()->drop();
        // The clock is moved after the drop has been noticed, because time advanced earlier would
        // not count towards the reconnect delay.
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);

        QTRY_COMPARE(_engine(), QStringList{"disconnect"});
        QVERIFY(_device->chat().visibleGroupVoiceRooms().isEmpty());
        // The server still counts the device as a participant, so one sync restores both the room
        // and the joined state, under the same room id.
        QVERIFY(TestAsync::run(_device->chat().syncGroupVoiceRoomForConversation(_group)));
        QCOMPARE(_rooms().roomForConversation(_group)->roomId, created.roomId);
        QVERIFY(_device->chat().isJoinedToGroupVoiceRoom(*_rooms().roomForConversation(_group)));
    }

    void theReplayWaitEndsBy800Milliseconds()
    {
        // The scripted reply lets the sync go on to wait for a replay that this test does not
        // send, so the time limit has to end it.
        _world->network.server().scriptReply(RequestType::syncGroupCallRoom,
                                             RequestType::replyTo(RequestType::syncGroupCallRoom),
                                             {{3, TlvValue::flag(true)}});
        PendingTask<bool> sync(_device->chat().syncGroupVoiceRoomForConversation(_group));
        // Real time lets the reply arrive and the wait begin before the fake clock moves;
        // otherwise the 799 ms would be partly lost and the limit would seem longer.
        QTest::qWait(50);
        _world->fake.clock.advance(799ms);
        // Gives the event loop a chance to finish the sync too early. At 799 ms it must still
        // wait, and one more millisecond ends it with true.
        QTest::qWait(20);
        QVERIFY(!sync.isDone());
        _world->fake.clock.advance(1ms);
        QTRY_VERIFY(sync.isDone());
        QVERIFY(sync.value());
    }
};

TALVO_TEST_GUILESS_MAIN(TestGroupVoiceRooms)
#include "tst_groupvoicerooms.moc"
