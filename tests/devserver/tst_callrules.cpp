/*
 * Checks the rules for two-party calls and for group voice rooms by calling them directly. A rule
 * takes the calling device and either returns an outcome, with a reply and pushes, or raises a
 * refusal; the tests decode the reply, look at what reaches a given device and compare refusal
 * codes. Both rule objects work on one ServerStore that init() fills with accounts, two private
 * conversations and a group. Qt Test runs init() and cleanup() around each test function and each
 * data row, so no call or room carries over.
 */
#include "devserver/RuleTesting.h"
#include "platform/Clock.h"
#include "protocol/CallEvent.h"
#include "protocol/CallMessages.h"
#include "protocol/CallSignalEvent.h"
#include "protocol/FrameType.h"
#include "protocol/GroupCallParticipantEvent.h"
#include "protocol/GroupCallStateEvent.h"
#include "protocol/TlvValue.h"
#include "server/rules/CallRules.h"
#include "server/rules/GroupCallRules.h"
#include "server/rules/GroupRules.h"
#include "server/mediaroom/MediaRoomToken.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace devserver;
using namespace RuleTesting;

// Refusals are compared by number: here 10 goes with a call or room that has ended, 18 with a user
// or group that is already in one, and 12 with a user or device that may not take the step.
class TestCallRules : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can build fresh objects for each test. The rules are
    // constructed on *_store, so the store has to outlive them.
    std::unique_ptr<ScopedFakeClock> _clock;
    std::unique_ptr<ServerStore> _store;
    std::unique_ptr<CallRules> _calls;
    std::unique_ptr<GroupCallRules> _rooms;
    qint64 _annBo = 0;
    qint64 _annCy = 0;
    qint64 _group = 0; // owner Ann, admin Bo, member Cy

    // Starts a video call, media type 2, and returns the reply as a client would decode it. Pass
    // outcome to look at the pushes as well. A refusal is not caught here, so callers can wrap
    // this in refusal().
    CallStartResult _start(const Caller &caller, qint64 conversation, RequestOutcome *outcome = nullptr)
    {
        RequestOutcome o = _calls->startCall(caller, conversation, 2);
        if (outcome) {
            *outcome = o;
        }
        return CallStartResult::fromTlv(reply(o));
    }

    // Empty when no call event reaches the device and also when more than one does, because
    // pushedTo() gives up on a second match. Comparing with a number therefore also proves that
    // there was exactly one.
    std::optional<int> _eventTypeAt(const RequestOutcome &outcome, const Caller &device)
    {
        const auto event = pushedTo<CallEvent>(outcome, device, FrameType::callEvent);
        return event ? std::optional<int>(event->eventType) : std::nullopt;
    }

private Q_SLOTS:
    void init()
    {
        _clock = std::make_unique<ScopedFakeClock>();
        _store = std::make_unique<ServerStore>();
        addAccounts(*_store);
        _calls = std::make_unique<CallRules>(*_store);
        _rooms = std::make_unique<GroupCallRules>(*_store);
        _annBo = _store->conversations().privateConversation(100, 200).id;
        _annCy = _store->conversations().privateConversation(100, 300).id;
        GroupRules groups(*_store);
        // Field 2 of the reply holds the new group's id. Di is left out of the group on purpose of
        // the tests that need an outsider.
        _group = reply(groups.createGroup(annLaptop, QStringLiteral("Team"), {200, 300})).required(2, TlvValue::readUint64);
        // Cy stays a plain member, which the refused endRoom() in the last test relies on.
        groups.setRole(annLaptop, ServerConversation::group, _group, 200, ServerMember::admin);
    }

    void cleanup()
    {
        // Rules first, then the store they work on, and the fake clock last: the reverse of the
        // order in init().
        _rooms.reset();
        _calls.reset();
        _store.reset();
        _clock.reset();
    }

    void runsACallBetweenTheTwoMediaDevices()
    {
        // Has to be set before the call starts, because the incoming event is expected to carry
        // this one server.
        _store->callSettings().iceServers = {{QStringLiteral("turn:127.0.0.1:3478"), QStringLiteral("u"), QStringLiteral("p")}};
        RequestOutcome started;
        const auto call = _start(annLaptop, _annBo, &started);
        QCOMPARE(call.peerUin, 200);
        QCOMPARE(call.mediaType, CallMediaType::video);
        // Each side sees the other as its peer: Ann's reply names 200, Bo's event names 100. Ann's
        // phone is told with event type 1, while the laptop that asked gets its answer in the
        // reply and no push.
        const auto incoming = pushedTo<CallEvent>(started, boPhone, FrameType::callEvent);
        QCOMPARE(incoming->eventType, 2);
        QCOMPARE(incoming->peerUin, 100);
        QCOMPARE(incoming->callId, call.callId);
        QCOMPARE(incoming->iceServers.size(), 1);
        QCOMPARE(_eventTypeAt(started, annPhone), std::optional<int>(1));
        QVERIFY(reaching(started, annLaptop).isEmpty());

        // Bo's phone takes the call; from then on only the laptop and the phone carry it.
        CallSignalPayload offer;
        offer.sdp = QStringLiteral("v=0 offer");
        // Bo's phone has not accepted yet, so even a well-formed signal from it is refused.
        QCOMPARE(refusal([&] { _calls->sendCallSignal(boPhone, call.callId, 2, offer); })->code(), 12);
        const RequestOutcome accepted = _calls->callAction(boPhone, CallRules::accept, call.callId);
        QCOMPARE(_eventTypeAt(accepted, annLaptop), std::optional<int>(4));
        QCOMPARE(_eventTypeAt(accepted, boLaptop), std::optional<int>(4));
        // The accepting device runs the media once the active event reaches it.
        QCOMPARE(_eventTypeAt(accepted, boPhone), std::optional<int>(4));
        // A call can be accepted once; Bo's second device comes too late.
        QCOMPARE(refusal([&] { _calls->callAction(boLaptop, CallRules::accept, call.callId); })->code(), 12);

        const RequestOutcome relayed = _calls->sendCallSignal(annLaptop, call.callId, 1, offer);
        const auto signal = pushedTo<CallSignalEvent>(relayed, boPhone, FrameType::callSignal);
        QCOMPARE(signal->sdp, offer.sdp);
        QCOMPARE(signal->actorUin, 100);
        QVERIFY(reaching(relayed, annPhone).isEmpty());
        QCOMPARE(refusal([&] { _calls->sendCallSignal(annPhone, call.callId, 1, offer); })->code(), 12);
        QCOMPARE(refusal([&] { _calls->sendCallSignal(boLaptop, call.callId, 2, offer); })->code(), 12);
        QCOMPARE(refusal([&] { _calls->sendCallSignal(boPhone, call.callId, 3, offer); })->code(), 8); // no candidate
        CallSignalPayload candidate;
        candidate.candidate = QStringLiteral("candidate:1");
        candidate.sdpMid = QStringLiteral("0");
        // Zero is a real index and must arrive as 0, not be dropped as if it were unset.
        candidate.sdpMLineIndex = 0;
        const auto relayedCandidate = pushedTo<CallSignalEvent>(_calls->sendCallSignal(boPhone, call.callId, 3, candidate),
                                                                annLaptop, FrameType::callSignal);
        QCOMPARE(relayedCandidate->sdpMLineIndex, std::optional<int>(0));

        const RequestOutcome hungUp = _calls->callAction(annLaptop, CallRules::hangUp, call.callId);
        QCOMPARE(_eventTypeAt(hungUp, boPhone), std::optional<int>(6));
        // The first hang-up removed the call, so the other side's hang-up no longer finds it.
        const auto gone = refusal([&] { _calls->callAction(boPhone, CallRules::hangUp, call.callId); });
        QCOMPARE(gone->code(), 10);
        QCOMPARE(gone->message(), QStringLiteral("Call not found."));
    }

    // While the call is still ringing, a hang-up by the callee gives the same event as a reject,
    // 5, and the caller's gives 7. Hanging up an accepted call gives 6, as the test above shows.
    void endsARingingCall_data()
    {
        QTest::addColumn<Caller>("actor");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("event");
        QTest::newRow("callee rejects") << boLaptop << int(CallRules::reject) << 5;
        QTest::newRow("callee hangs up") << boLaptop << int(CallRules::hangUp) << 5;
        QTest::newRow("caller gives up") << annLaptop << int(CallRules::hangUp) << 7;
    }

    void endsARingingCall()
    {
        QFETCH(Caller, actor);
        QFETCH(int, action);
        QFETCH(int, event);
        const auto call = _start(annLaptop, _annBo);
        const RequestOutcome ended = _calls->callAction(actor, action, call.callId);
        // The event is looked for at the other party: Bo's laptop when Ann acts, otherwise Ann's.
        QCOMPARE(_eventTypeAt(ended, actor.uin == 100 ? boLaptop : annLaptop), std::optional<int>(event));
        // Calling back at once would be refused with 18 if either side still counted as busy.
        QVERIFY(!refusal([&] { _start(boLaptop, _annBo); })); // both free again
    }

    void refusesCallsThatCannotHappen()
    {
        // This call is left ringing, so Ann and Bo stay busy for the rest of the test.
        _start(annLaptop, _annBo);
        // Being busy belongs to the user, not the device: the laptop started the call, yet Ann's
        // phone is refused too.
        const auto selfBusy = refusal([&] { _start(annPhone, _annCy); });
        QCOMPARE(selfBusy->code(), 18);
        QCOMPARE(selfBusy->message(), QStringLiteral("You are already in another call."));
        const auto peerBusy = refusal([&] { _start(cyLaptop, _annCy); });
        QCOMPARE(peerBusy->code(), 18);
        QCOMPARE(peerBusy->message(), QStringLiteral("The other user is already in another call."));
        QCOMPARE(refusal([&] { _start(cyLaptop, _group); })->code(), 12);
        QCOMPARE(refusal([&] { _start(diLaptop, _annBo); })->code(), 12);
        // Ann is still busy here, so getting 8 instead of 18 shows that the media type is checked
        // before the busy state.
        QCOMPARE(refusal([&] { _calls->startCall(cyLaptop, _annCy, 4); })->code(), 8);
        QCOMPARE(refusal([&] { _calls->callAction(cyLaptop, CallRules::hangUp, QStringLiteral("call-1")); })->code(), 10);
    }

    void runsOneGroupVoiceRoomPerConversation()
    {
        // Needed for the reply to contain media access; the next test leaves it unset and expects
        // none.
        _store->callSettings().groupCallMediaUrl = QStringLiteral("wss://127.0.0.1:7880");
        // A plain member may open a room and is in it at once, hence the participant count of 1.
        const RequestOutcome created = _rooms->createRoom(cyLaptop, _group);
        const auto room = GroupCallRoomResult::fromTlv(reply(created));
        QCOMPARE(room.participantCount, 1);
        QCOMPARE(room.title, QStringLiteral("Team"));
        QVERIFY(room.mediaAccess);
        QCOMPARE(room.mediaAccess->url, QStringLiteral("wss://127.0.0.1:7880"));
        // The media server's token admits Cy to this room under an identity and attribute that carry the UIN.
        const MediaRoomTokenCheck admitted = MediaRoomToken::verify(
            room.mediaAccess->token, _store->callSettings().groupCallMediaKey, Clock::instance().now());
        QVERIFY2(admitted.grant, qPrintable(admitted.refusal));
        QCOMPARE(admitted.grant->identity, QStringLiteral("talvo:uin:300"));
        QCOMPARE(admitted.grant->room, room.roomId);
        QCOMPARE(admitted.grant->attributes.value(QStringLiteral("uin")), QStringLiteral("300"));
        QVERIFY(admitted.grant->expires > Clock::instance().now());
        QCOMPARE(pushedTo<GroupCallStateEvent>(created, annPhone, FrameType::groupCallState)->state, 1);
        QCOMPARE(pushedTo<GroupCallParticipantEvent>(created, boLaptop, FrameType::groupCallParticipant)->participantUin, 300);
        // The group already has a live room, so a second one is refused even to its owner.
        const auto busy = refusal([&] { _rooms->createRoom(annLaptop, _group); });
        QCOMPARE(busy->code(), 18);
        QVERIFY(busy->message().contains(QStringLiteral("already active")));
        QCOMPARE(refusal([&] { _rooms->createRoom(annLaptop, _annBo); })->code(), 8);
        QCOMPARE(refusal([&] { _rooms->joinRoom(diLaptop, room.roomId); })->code(), 12);

        const auto joined = GroupCallParticipantResult::fromTlv(reply(_rooms->joinRoom(annLaptop, room.roomId)), true);
        QCOMPARE(joined.participantCount, 2);
        QVERIFY(joined.mediaAccess);
        // Each participant gets a token of their own, so Ann's must differ from Cy's.
        QVERIFY(joined.mediaAccess->token != room.mediaAccess->token);
        QVERIFY(_rooms->joinRoom(annPhone, room.roomId).pushes.isEmpty()); // already in

        // The replay of a live room goes to the asking device alone.
        const RequestOutcome synced = _rooms->syncRoom(boPhone, _group);
        // Field 3 tells whether the group has a live room: true here, false once endRoom() has
        // run.
        QCOMPARE(reply(synced).required(3, TlvValue::readFlag), true);
        QCOMPARE(reaching(synced, boPhone).size(), 3);
        QVERIFY(reaching(synced, boLaptop).isEmpty());

        QVERIFY(!refusal([&] { _rooms->endRoom(annLaptop, room.roomId); })); // the owner may
        QCOMPARE(reply(_rooms->syncRoom(boPhone, _group)).required(3, TlvValue::readFlag), false);
        QCOMPARE(refusal([&] { _rooms->joinRoom(annLaptop, room.roomId); })->code(), 10);
    }

    void endsARoomWithItsLastParticipant()
    {
        const auto room = GroupCallRoomResult::fromTlv(reply(_rooms->createRoom(annLaptop, _group)));
        QCOMPARE(room.mediaAccess, std::nullopt); // no media server configured
        _rooms->joinRoom(cyLaptop, room.roomId);
        QCOMPARE(refusal([&] { _rooms->endRoom(cyLaptop, room.roomId); })->code(), 12); // neither starter nor admin

        const RequestOutcome cyLeft = _rooms->leaveRoom(cyLaptop, room.roomId);
        QCOMPARE(GroupCallParticipantResult::fromTlv(reply(cyLeft), false).participantCount, 1);
        QCOMPARE(pushedTo<GroupCallParticipantEvent>(cyLeft, annLaptop, FrameType::groupCallParticipant)->kind, 2);
        const RequestOutcome annLeft = _rooms->leaveRoom(annLaptop, room.roomId);
        QCOMPARE(GroupCallParticipantResult::fromTlv(reply(annLeft), false).participantCount, 0);
        // Counts go from 2 to 1 to 0, and the last leave closes the room without endRoom(). Bo
        // never joined but still gets state 2 as a member of the group, and the store no longer
        // finds the room.
        QCOMPARE(pushedTo<GroupCallStateEvent>(annLeft, boLaptop, FrameType::groupCallState)->state, 2);
        QVERIFY(!_store->rooms().find(room.roomId));
    }
};

TALVO_TEST_GUILESS_MAIN(TestCallRules)
#include "tst_callrules.moc"
