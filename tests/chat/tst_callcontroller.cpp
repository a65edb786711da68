/*
 * Drives the call control of a chat device from both ends and checks what the app would show,
 * store and send. Some tests hand call events straight to one device and compare its session at
 * once; others start several devices on the development server and poll until the events have
 * travelled between them. Fake engines append their steps to a per-device list of strings, so the
 * tests can compare which steps ran and in what order. Call timeouts follow a fake clock that
 * moves when a test advances it, while network traffic needs real waiting time. Gates hold an
 * engine step open so that a race happens the same way in each run.
 */
#include "calls/VoiceCallSetupException.h"
#include "chat/ChatCore.h"
#include "platform/FormatException.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "settings/ContactCallPrivacyStore.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;

// The data tables below store values of these types in their columns, and QTest keeps and fetches
// column values through QMetaType.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(std::optional<VoiceCallErrorCode>)
Q_DECLARE_METATYPE(ContactCallPrivacy)

namespace {

// Builds an event as if the peer had caused it. In the checks below, type 2 makes a call incoming,
// 4 makes it active and 6 ends it, while 42 is a type the controller does not list.
CallEvent callEvent(const QString &callId, int type, CallMediaType media = CallMediaType::voice, qint64 peer = 777)
{
    CallEvent event;
    event.callId = callId;
    // Ties the conversation to the peer, so two peers never share one: the default peer 777 gives
    // conversation 9777, which the test of a new conversation looks up by that number.
    event.conversationId = 9000 + peer;
    event.peerUin = peer;
    event.mediaType = media;
    event.eventType = type;
    event.actorUin = peer;
    // A fixed time, so an event's own timestamp does not depend on the fake clock or on the
    // machine's clock.
    event.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    return event;
}

} // namespace

// Call control of the chat service with fake engines: the events of the server (real ones from the
// development server, or handed in directly), signals, transport reports, privacy, the history,
// remote desktop requests and the diagnostics report.
class TestCallController : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    // Declared after the world it is made from, so even without cleanup() the device would be
    // destroyed first.
    std::unique_ptr<ChatTestDevice> _device;

    ChatCore &_core(ChatTestDevice &device) { return device.chat().core(); }
    // The voice and the remote desktop engine of a device write into this same list. It is a
    // mutable reference so that a test can clear the entries of its preparation before the step it
    // wants to check.
    QStringList &_engine(ChatTestDevice &device) { return device.engines().log->entries; }
    // Bypasses the server and returns once the controller has finished with the event, so the
    // session can be compared directly afterwards. It would block on an engine gate that the test
    // itself opens later; such tests start the event as a PendingTask instead.
    void _inject(ChatTestDevice &device, CallEvent event)
    {
        TestAsync::run(_core(device).calls->handleCallEvent(event));
    }
    // Asks without a limit, so it returns 50 rows at most.
    QList<LocalCallHistoryEntry> _history(ChatTestDevice &device)
    {
        return TestAsync::run(device.chat().getCallHistory());
    }
    // An incoming call this device then accepted (without the server).
    void _acceptedHere(ChatTestDevice &device, const QString &callId, CallMediaType media = CallMediaType::voice)
    {
        // The incoming event comes first so that the call exists before it is marked. The mark
        // makes this the device that attaches its engine when event 4 arrives; a device without it
        // stays passive.
        _inject(device, callEvent(callId, 2, media));
        _core(device).callKeeper->markAccepted(callId);
    }

private Q_SLOTS:
    // QTest runs this before each test function and each data row, so clock time, gates, scripted
    // errors and history rows never carry over from one to the next.
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->newChatDevice();
        _device->initialize();
    }

    void cleanup()
    {
        // The device goes before the world that made it.
        _device.reset();
        _world.reset();
    }

    void aCallAcrossTwoDevicesOfEachAccount()
    {
        ChatTestNetwork &network = _world->network;
        // Two accounts with two logins each: a1 and a2 belong to the caller, b1 and b2 to the
        // callee. One device of each pair takes the call, and the other has to follow it
        // passively.
        const ChatTestNetwork::TwoAccounts accounts = network.twoAccounts();
        LogCapture log;
        const auto a1 = network.startedChatDevice(accounts.a1);
        const auto a2 = network.startedChatDevice(accounts.a2);
        const auto b1 = network.startedChatDevice(accounts.b1);
        const auto b2 = network.startedChatDevice(accounts.b2);
        const qint64 conversation = TestAsync::run(a1->chat().startPm(b1->uin().toLongLong())).conversationId;

        const CallStartResult started = TestAsync::run(a1->chat().startCall(conversation, CallMediaType::voice));
        QCOMPARE(a1->chat().activeCall()->callId, started.callId);
        QVERIFY(a1->chat().activeCall()->isOutgoing);
        // The callee's devices are there: the caller's devices hear it ring.
        QTRY_COMPARE(a1->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ringing);
        QTRY_COMPARE(a2->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ringing);
        // The session is empty until the event arrives, and QTRY_COMPARE evaluates this expression
        // again and again. value_or gives the early rounds a default session to read, where
        // dereferencing the empty optional would be undefined behaviour.
        QTRY_COMPARE(b1->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        QTRY_COMPARE(b2->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        QCOMPARE(b1->chat().activeCall()->peerUin, a1->uin());
        // An incoming call already warms up the voice engine, before anyone has accepted and even
        // on b2, which will not take the call.
        QTRY_VERIFY(_engine(*b2).contains(QStringLiteral("warmUp")));

        TestAsync::run(b1->chat().acceptCall(started.callId));
        // The passive devices show the call as active too; they differ from a1 and b1 in what
        // their engines do, not in the state they display.
        for (ChatTestDevice *device : {a1.get(), a2.get(), b1.get(), b2.get()}) {
            QTRY_COMPARE(device->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::active);
        }
        QTRY_VERIFY(_engine(*a1).contains(QStringLiteral("attached ") + started.callId));
        QTRY_VERIFY(_engine(*b1).contains(QStringLiteral("attached ") + started.callId));
        // Exactly one attach on each side, with opposite roles: the caller's engine initiates and
        // the callee's does not.
        QCOMPARE(a1->engines().voiceEngine->attachInitiators, QList<bool>{true});
        QCOMPARE(b1->engines().voiceEngine->attachInitiators, QList<bool>{false});
        for (ChatTestDevice *passive : {a2.get(), b2.get()}) {
            // The passive engines are told to end although they never attached. On b2 this follows
            // the warm-up it did while the call rang.
            QTRY_VERIFY(_engine(*passive).contains(QStringLiteral("endCall")));
            QVERIFY(!_engine(*passive).join(' ').contains(QStringLiteral("attachCall")));
        }
        // One line from a2 and one from b2, which makes two.
        QTRY_COMPARE(log.linesStartingWith("talvo.call", "skipAttachCall passive_device call=").size(), 2);

        // A signal reaching a passive device is dropped there.
        CallSignalEvent signal;
        signal.callId = started.callId;
        signal.sdp = QStringLiteral("v=0");
        TestAsync::run(_core(*b2).calls->handleCallSignal(signal));
        QVERIFY(b2->engines().log->remoteSignals.isEmpty());
        QCOMPARE(log.linesStartingWith("talvo.call", "ignoreCallSignal passive_device call=").size(), 1);

        const CallActionResult hungUp = TestAsync::run(a1->chat().hangupCall(started.callId));
        // Compared without polling, because the hang-up updates the caller's own session before it
        // returns. The other devices learn of the end from the server and need the QTRY checks
        // that follow.
        QCOMPARE(a1->chat().activeCall()->state, ActiveCallState::ended);
        // The session takes over the time that the hang-up result carries, so screen and result
        // agree on when the call ended.
        QCOMPARE(a1->chat().activeCall()->updatedAt, hungUp.at);
        QTRY_COMPARE(b1->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ended);
        QTRY_COMPARE(b2->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ended);
        // An ended call stays on screen for a while, and for less time where the user hung up.
        // After 1 s the caller's device has cleared it and the callee's still shows it; after 3 s
        // more, 4 s in all, the callee's has cleared it too.
        _world->fake.clock.advance(1s);
        QVERIFY(!a1->chat().activeCall());
        QVERIFY(b1->chat().activeCall());
        _world->fake.clock.advance(3s);
        QVERIFY(!b1->chat().activeCall());

        // The ringing, active and ended events of one call update a single history row, so one row
        // with the final state is left on each side.
        for (ChatTestDevice *device : {a1.get(), b1.get()}) {
            const QList<LocalCallHistoryEntry> rows = _history(*device);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().callId(), started.callId);
            QCOMPARE(rows.first().state(), int(ActiveCallState::ended));
        }
        QCOMPARE(_history(*a1).first().isOutgoing(), true);
        QCOMPARE(_history(*b1).first().isOutgoing(), false);
    }

    void aCallNobodyAnswersEndsAsMissed()
    {
        ChatTestNetwork &network = _world->network;
        // Sets how long the server lets a call ring, in fake clock time. The loop below stops at
        // 19 s, one step before the limit, and the single step after it reaches 20 s.
        network.server().store().callSettings().ringTime = 20s;
        const auto callee = network.startedChatDevice(network.createAccount(QStringLiteral("Callee")));
        const qint64 conversation = TestAsync::run(_device->chat().startPm(callee->uin().toLongLong())).conversationId;
        const CallStartResult started = TestAsync::run(_device->chat().startCall(conversation, CallMediaType::voice));
        QTRY_COMPARE(callee->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        // In steps: a jump past the reply wait would also time out whatever request is in flight.
        for (int second = 0; second < 19; ++second) {
            _world->fake.clock.advance(1s);
            // Real time between the fake seconds, in which requests and replies under way can
            // finish before the clock moves again.
            QTest::qWait(20);
        }
        QCOMPARE(callee->chat().activeCall()->state, ActiveCallState::incoming);
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(callee->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::missed);
        // The caller sees the same missed state, not ended, although nobody on its side hung up.
        QTRY_COMPARE(_device->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::missed);
        QCOMPARE(_history(*callee).first().state(), int(ActiveCallState::missed));
        QCOMPARE(_history(*callee).first().callId(), started.callId);
    }

    void theCallerHearsRingingOnceACalleeDeviceHasTheIncomingEvent()
    {
        ChatTestNetwork &network = _world->network;
        const auto callee = network.startedChatDevice(network.createAccount(QStringLiteral("Callee")));
        const qint64 conversation = TestAsync::run(_device->chat().startPm(callee->uin().toLongLong())).conversationId;
        devserver::DevServer &server = network.server();
        // The callee's device is connected but has not read anything the server wrote since.
        const QList<devserver::ServerConnection *> calleeConnections = server.connectionsOf(callee->uin().toLongLong());
        // The test holds back this one connection, so a second one would let the incoming event
        // through and spoil the check.
        QCOMPARE(calleeConnections.size(), 1);
        calleeConnections.first()->setWritesHeld(true);

        const CallStartResult started = TestAsync::run(_device->chat().startCall(conversation, CallMediaType::voice));
        devserver::ServerConnection *caller = server.connectionsOf(_device->uin().toLongLong()).first();
        // Proves that silence means no event. The ping is written after anything the server had
        // already sent to the caller, so its pong shows that the caller has read that far; the
        // short wait then leaves time to process it. If the state is still outgoing, no ringing
        // event was sent.
        const QByteArray marker = caller->sendMarkerPing();
        QTRY_VERIFY(caller->hasPong(marker));
        QTest::qWait(50);
        QCOMPARE(_device->chat().activeCall()->state, ActiveCallState::outgoing);

        // Releasing the writes is the only change here, so the ringing state that follows must
        // come from the callee's device receiving the event.
        calleeConnections.first()->setWritesHeld(false);
        QTRY_COMPARE(callee->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        QTRY_COMPARE(_device->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ringing);
        QCOMPARE(_device->chat().activeCall()->callId, started.callId);
    }

    void anEventOfAnotherCallOnlyWritesItsHistory()
    {
        _acceptedHere(*_device, QStringLiteral("c1"));
        _inject(*_device, callEvent(QStringLiteral("c1"), 4));
        // Drops the steps of attaching c1, so an entry found afterwards can only come from the
        // event of c2.
        _engine(*_device).clear();
        _inject(*_device, callEvent(QStringLiteral("c2"), 6, CallMediaType::voice, 778));
        QCOMPARE(_device->chat().activeCall()->callId, QStringLiteral("c1"));
        QCOMPARE(_device->chat().activeCall()->state, ActiveCallState::active);
        QCOMPARE(_engine(*_device), QStringList());
        // One row for c1 and one for c2: the foreign call is recorded although it never reached
        // the screen or the engine.
        QCOMPARE(_history(*_device).size(), 2);
    }

    void anEndRacingTheAttachLeavesNoMediaRunning()
    {
        _acceptedHere(*_device, QStringLiteral("c1"));
        FakeCallMediaEngine &engine = *_device->engines().voiceEngine;
        // Creates the gate that the fake engine waits on in the middle of an attach, so the end
        // event can arrive while media is starting.
        engine.attachGate.emplace();
        _engine(*_device).clear();
        // Both events are started without waiting, since the first cannot finish before the gate
        // opens further down.
        PendingTask<> active(_core(*_device).calls->handleCallEvent(callEvent(QStringLiteral("c1"), 4)));
        PendingTask<> ended(_core(*_device).calls->handleCallEvent(callEvent(QStringLiteral("c1"), 6)));
        QTRY_VERIFY(_engine(*_device).contains(QStringLiteral("attachCall c1")));
        // Gives the end event a chance to overtake the attach. It must still be waiting
        // afterwards, because an endCall that ran first would leave the media attached later with
        // nothing to stop it.
        QTest::qWait(20);
        QVERIFY(!ended.isDone());
        engine.attachGate->complete(true);
        QTRY_VERIFY(ended.isDone());
        // The order is the point of the test: the attach completes, and the end then tears down
        // what it started.
        QCOMPARE(_engine(*_device), (QStringList{"attachCall c1", "attached c1", "endCall"}));
        QCOMPARE(_device->chat().activeCall()->state, ActiveCallState::ended);
    }

    void anUnlistedTypeKeepsTheState()
    {
        // With no earlier state to keep, a new call falls back to outgoing. That is only the
        // state: isOutgoing stays false, so the two must not be derived from each other.
        _inject(*_device, callEvent(QStringLiteral("c1"), 42));
        QCOMPARE(_device->chat().activeCall()->state, ActiveCallState::outgoing);
        QCOMPARE(_device->chat().activeCall()->isOutgoing, false);
        _inject(*_device, callEvent(QStringLiteral("c1"), 2));
        // Now there is a state to keep, so the call remains incoming instead of falling back to
        // outgoing again.
        _inject(*_device, callEvent(QStringLiteral("c1"), 42));
        QCOMPARE(_device->chat().activeCall()->state, ActiveCallState::incoming);
    }

    void aTransportReportOfAnotherCallResetsTheTransport()
    {
        _acceptedHere(*_device, QStringLiteral("c1"));
        VoiceCallTransportSnapshot snapshot;
        snapshot.callId = QStringLiteral("c1");
        snapshot.state = VoiceCallTransportState::connected;
        // Sets fields away from their idle values, so the checks after the reset can tell cleared
        // fields from ones that were never filled.
        snapshot.hasRemoteAudio = true;
        snapshot.errorText = QStringLiteral("x");
        _core(*_device).calls->handleTransportSnapshot(snapshot);
        QCOMPARE(_device->chat().activeCall()->transportState, VoiceCallTransportState::connected);
        // Only the call id changes; the report still says connected, with audio and an error text.
        // The session must take none of that and return to idle, since the engine's report no
        // longer concerns the call on screen.
        snapshot.callId = QStringLiteral("other");
        _core(*_device).calls->handleTransportSnapshot(snapshot);
        const ActiveCallSession call = *_device->chat().activeCall();
        QCOMPARE(call.transportState, VoiceCallTransportState::idle);
        QCOMPARE(call.hasRemoteAudio, false);
        QCOMPARE(call.errorText, std::nullopt);
        QCOMPARE(_core(*_device).callDiagnostics->timeline().last().type, QStringLiteral("voice_transport_reset"));
    }

    void aFailedSetUpShowsItsText_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<std::optional<VoiceCallErrorCode>>("code");
        QTest::addColumn<QString>("text");
        // The three rows cover how a failure is turned into session fields. A setup exception
        // supplies both a code and its own text. A format error gives no code and a general
        // sentence in place of "bad sdp". Another standard exception gives no code and its what()
        // text.
        QTest::newRow("setup") << std::make_exception_ptr(VoiceCallSetupException::relayUnavailable())
                               << std::optional<VoiceCallErrorCode>(VoiceCallErrorCode::connectionFailed)
                               << "relay_unavailable";
        QTest::newRow("format") << std::make_exception_ptr(FormatException(QStringLiteral("bad sdp")))
                                << std::optional<VoiceCallErrorCode>() << "Connection error during call setup";
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("boom"))
                               << std::optional<VoiceCallErrorCode>() << "boom";
    }

    void aFailedSetUpShowsItsText()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(std::optional<VoiceCallErrorCode>, code);
        QFETCH(QString, text);
        _acceptedHere(*_device, QStringLiteral("c1"));
        // Must be set before event 4, because that event is what makes the engine attach and so
        // meet the failure.
        _device->engines().voiceEngine->attachFailure = failure;
        _inject(*_device, callEvent(QStringLiteral("c1"), 4));
        const ActiveCallSession call = *_device->chat().activeCall();
        // The failure lands in the transport fields of the session, from where the screen can show
        // it.
        QCOMPARE(call.transportState, VoiceCallTransportState::failed);
        QCOMPARE(call.errorCode, code);
        QCOMPARE(call.errorText, std::optional<QString>(text));
    }

    void theWakeLockFollowsARunningVideoCall()
    {
        _inject(*_device, callEvent(QStringLiteral("v1"), 1, CallMediaType::voice));
        QVERIFY(!_device->wakeLock->isOn());
        // The same call turns from voice to video here, so the lock has to follow the media type
        // of the latest event and not that of the first one. It comes on before the call is
        // active.
        _inject(*_device, callEvent(QStringLiteral("v1"), 3, CallMediaType::video));
        QVERIFY(_device->wakeLock->isOn());
        _inject(*_device, callEvent(QStringLiteral("v1"), 4, CallMediaType::video));
        QVERIFY(_device->wakeLock->isOn());
        _inject(*_device, callEvent(QStringLiteral("v1"), 6, CallMediaType::video));
        QVERIFY(!_device->wakeLock->isOn());
        _inject(*_device, callEvent(QStringLiteral("v2"), 3, CallMediaType::video));
        QVERIFY(_device->wakeLock->isOn());
        // The call v2 is still running, so disposing of the device has to release the lock itself;
        // no end event will come to do it.
        _device->dispose();
        QVERIFY(!_device->wakeLock->isOn());
    }

    void theHistoryGivesFiftyRowsUnlessAsked()
    {
        // Five rows more than the default limit of 50. The ids run from "0" to "54", so the id "3"
        // deleted below is among them.
        for (int i = 0; i < 55; ++i) {
            TestAsync::run(_device->store().upsertCallHistoryEntry(QString::number(i), 1, true, 1, QStringLiteral("P"),
                                                                   QStringLiteral("7"), 5,
                                                                   QDateTime::currentDateTime()));
        }
        QCOMPARE(_history(*_device).size(), 50);
        QCOMPARE(TestAsync::run(_device->chat().getCallHistory(55)).size(), 55);
        // Starts listening after the rows are written, so the count of 1 at the end belongs to the
        // deletion alone.
        ChatAnnouncements heard(_device->chat());
        TestAsync::run(_device->chat().deleteCallHistoryEntry(QStringLiteral("3")));
        QCOMPARE(TestAsync::run(_device->chat().getCallHistory(100)).size(), 54);
        QTRY_COMPARE(heard.callHistory, 1);
    }

    void aRenamedPeerRetitlesTheCall()
    {
        _inject(*_device, callEvent(QStringLiteral("c1"), 2));
        // Peer 778 is not in this call, so the title stays "777", the number that stands in while
        // no name is known.
        _core(*_device).calls->retitlePeer(QStringLiteral("778"), QStringLiteral("Nobody"));
        QCOMPARE(_device->chat().activeCall()->peerTitle, QStringLiteral("777"));
        _core(*_device).calls->retitlePeer(QStringLiteral("777"), QStringLiteral("Bea"));
        QCOMPARE(_device->chat().activeCall()->peerTitle, QStringLiteral("Bea"));
    }

    void aCallInANewConversationCreatesIt()
    {
        _inject(*_device, callEvent(QStringLiteral("c1"), 2));
        // 9777 is 9000 + 777, the conversation id that callEvent derives from the default peer. No
        // conversation was set up before, so the event itself must have created this one.
        const std::optional<LocalConversation> created = TestAsync::run(_device->chat().getConversation(9777));
        QVERIFY(created);
        QCOMPARE(created->title(), std::optional<QString>(QStringLiteral("777")));
        QCOMPARE(created->peerUin(), std::optional<QString>(QStringLiteral("777")));
    }

    void aHangUpOfACallTheServerForgotClosesItLocally()
    {
        // The call was only handed to the device, so the server has no record of it and cannot
        // carry out the hang-up.
        _acceptedHere(*_device, QStringLiteral("gone"));
        _world->fake.clock.advance(5s);
        const CallActionResult result = TestAsync::run(_device->chat().hangupCall(QStringLiteral("gone")));
        // With no time from the server, the result uses the local clock, which now stands 5 s
        // later than when the call came in.
        QCOMPARE(result.at, _world->fake.clock.now());
        QCOMPARE(_device->chat().activeCall()->state, ActiveCallState::ended);
        // Another error must not be treated like a forgotten call. The hang-up of c2 fails with
        // code 10 and the call stays incoming, since the server may still hold it.
        _world->network.server().scriptError(RequestType::callAction, FrameType::error, 10, QStringLiteral("Other."));
        _inject(*_device, callEvent(QStringLiteral("c2"), 2));
        PendingTask<CallActionResult> refused(_device->chat().hangupCall(QStringLiteral("c2")));
        QTRY_VERIFY(refused.isDone());
        QCOMPARE(refused.errorCode(), std::optional<int>(10));
        QCOMPARE(_device->chat().activeCall()->state, ActiveCallState::incoming);
    }

    void aHangUpClearsOnlyItsOwnCall_data()
    {
        QTest::addColumn<bool>("otherEnds");
        QTest::newRow("another call rings") << false;
        QTest::newRow("another call rang and ended") << true;
    }

    // A call that comes while a hang-up writes its history row and stops the engine stays on
    // screen, for as long as its own state says.
    void aHangUpClearsOnlyItsOwnCall()
    {
        QFETCH(bool, otherEnds);
        _acceptedHere(*_device, QStringLiteral("c1"));
        _inject(*_device, callEvent(QStringLiteral("c1"), 4));
        Completer<bool> teardown;
        // The engine gets a copy of the completer that shares its state, so completing the local
        // one below releases the engine.
        _device->engines().voiceEngine->endGate = teardown;
        _engine(*_device).clear();
        PendingTask<CallActionResult> hangUp(_device->chat().hangupCall(QStringLiteral("c1")));
        // From here the hang-up is known to be stuck inside the engine's teardown, which is the
        // moment when c2 has to arrive.
        QTRY_VERIFY(_engine(*_device).contains(QStringLiteral("endCall")));
        _inject(*_device, callEvent(QStringLiteral("c2"), 2, CallMediaType::voice, 778));
        if (otherEnds) {
            _inject(*_device, callEvent(QStringLiteral("c2"), 6, CallMediaType::voice, 778));
        }
        const ActiveCallState shown = otherEnds ? ActiveCallState::ended : ActiveCallState::incoming;
        QCOMPARE(_device->chat().activeCall()->callId, QStringLiteral("c2"));
        teardown.complete(true);
        QTRY_VERIFY(hangUp.isDone());
        QVERIFY2(hangUp.succeeded(), qPrintable(hangUp.errorText()));
        // An ordinary hang-up has left the screen after 1 s, so by 2 s the clean-up for c1 has had
        // its time. It must not have removed c2.
        _world->fake.clock.advance(2s);
        QCOMPARE(_device->chat().activeCall().value_or(ActiveCallSession{}).callId, QStringLiteral("c2"));
        QCOMPARE(_device->chat().activeCall()->state, shown);
        _world->fake.clock.advance(3s);
        // Now 5 s have passed. If c2 ended, its own display time is over and the session is empty;
        // if c2 still rings, no timeout of an ended call may touch it.
        QCOMPARE(_device->chat().activeCall().has_value(), !otherEnds);
    }

    void privacyDropsACall_data()
    {
        QTest::addColumn<ContactCallPrivacy>("privacy");
        QTest::addColumn<int>("rejects");
        // The number is how many reject actions the callee's device sends: a blocked caller is
        // turned down openly, while to an invisible contact the call just goes unanswered.
        QTest::newRow("blocked") << ContactCallPrivacy::blocked << 1;
        QTest::newRow("invisible") << ContactCallPrivacy::invisible << 0;
    }

    void privacyDropsACall()
    {
        QFETCH(ContactCallPrivacy, privacy);
        QFETCH(int, rejects);
        ChatTestNetwork &network = _world->network;
        const auto caller = network.startedChatDevice(network.createAccount(QStringLiteral("Caller")));
        const auto callee = network.startedChatDevice(network.createAccount(QStringLiteral("Callee")));
        TestAsync::run(callee->chat().setContactCallPrivacy(caller->uin(), privacy));
        const qint64 conversation = TestAsync::run(caller->chat().startPm(callee->uin().toLongLong())).conversationId;
        // Taken before the call, so the later comparison shows that dropping it did not make the
        // callee reconnect.
        const int connects = callee->connects;
        const int actionsBefore = network.server().frameCount(RequestType::callAction);
        const CallStartResult started = TestAsync::run(caller->chat().startCall(conversation, CallMediaType::voice));
        QTRY_VERIFY(TestAsync::run(callee->chat().getConversation(conversation)));
        if (rejects) {
            QTRY_COMPARE(caller->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::rejected);
        } else {
            TestAsync::run(caller->chat().hangupCall(started.callId)); // the callee then hears "missed"
        }
        QTest::qWait(50);
        // Both rows come to one action, from different sides. Blocked gives 1 + 0, the callee's
        // reject. Invisible gives 0 + 1, the caller's own hang-up, so the callee sent nothing that
        // would reveal it. The wait above leaves time for a stray action to be counted.
        QCOMPARE(network.server().frameCount(RequestType::callAction) - actionsBefore, rejects + (rejects ? 0 : 1));
        QCOMPARE(callee->connects, connects);
        QVERIFY(!callee->chat().activeCall());
        QVERIFY(_history(*callee).isEmpty());
        QCOMPARE(callee->chat().contactCallPrivacyForUin(caller->uin()), privacy);
    }

    // ---- remote desktop requests ----

    void aRemoteDesktopRequestDrivesTheEngine()
    {
        ChatTestNetwork &network = _world->network;
        const auto viewer = network.startedChatDevice(network.createAccount(QStringLiteral("Viewer")));
        const auto host = network.startedChatDevice(network.createAccount(QStringLiteral("Host")));
        const qint64 conversation = TestAsync::run(viewer->chat().startPm(host->uin().toLongLong())).conversationId;
        const CallStartResult started = TestAsync::run(viewer->chat().startRemoteDesktop(conversation));
        const QString id = started.callId;
        // The viewer's engine knows of the request as soon as the start returns, before the host
        // has answered.
        QCOMPARE(_engine(*viewer).filter(QStringLiteral("beginOutgoingRequest")),
                 QStringList{"beginOutgoingRequest " + id});
        QTRY_COMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        // Nothing may be shared before the user accepts, so no engine entry containing "Host",
        // such as acceptAsHost, may exist yet.
        QVERIFY(_engine(*host).filter(QStringLiteral("Host")).isEmpty());

        TestAsync::run(host->chat().acceptCall(id));
        QCOMPARE(_engine(*host).filter(QStringLiteral("acceptAsHost")), QStringList{"acceptAsHost " + id});
        QTRY_VERIFY(_engine(*viewer).contains(QStringLiteral("startAsViewer ") + id));
        QTRY_COMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::active);
        QVERIFY(!_engine(*host).join(' ').contains(QStringLiteral("startAsViewer")));
        // A remote desktop request goes through the same call events as a voice call but must
        // leave the voice engine alone.
        QVERIFY(!_engine(*viewer).join(' ').contains(QStringLiteral("warmUp")));

        // A second active event with the viewer already connecting starts nothing.
        RdSessionSnapshot session;
        session.callId = id;
        session.state = RdSessionState::connecting;
        // The controller reads the engine's session to see whether this call is already being set
        // up. Without that, a repeated active event would start a second viewer connection.
        viewer->engines().remoteDesktopEngine->session = session;
        CallEvent again = callEvent(id, 4, CallMediaType::remoteDesktop, host->uin().toLongLong());
        // Replaces the id made up by callEvent with the real conversation, so the repeated event
        // matches the one the server sent.
        again.conversationId = conversation;
        _inject(*viewer, again);
        QCOMPARE(_engine(*viewer).filter(QStringLiteral("startAsViewer")).size(), 1);

        // Its signals go to the remote desktop engine.
        CallSignalEvent signal;
        signal.callId = id;
        signal.sdp = QStringLiteral("v=0");
        TestAsync::run(_core(*viewer).calls->handleCallSignal(signal));
        QVERIFY(_engine(*viewer).contains(QStringLiteral("rd handleRemoteSignal")));

        TestAsync::run(viewer->chat().hangupCall(id));
        // The comparison is with the whole filtered list, so it also fails if the session is ended
        // twice.
        QCOMPARE(_engine(*viewer).filter(QStringLiteral("endSession")), QStringList{"endSession"});
        QTRY_COMPARE(_engine(*host).filter(QStringLiteral("endSession")), QStringList{"endSession"});
        QTRY_COMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ended);
    }

    // The host accepts as soon as its engine holds the call: the viewer starts building its
    // connection while the host's capture still starts (before, it waited for the whole start). A
    // start that fails once the call is accepted hangs it up, or the viewer would wait on.
    void theHostAcceptsWhileItsCaptureStarts_data()
    {
        QTest::addColumn<bool>("captureStarts");
        QTest::newRow("capture starts") << true;
        QTest::newRow("capture fails") << false;
    }

    void theHostAcceptsWhileItsCaptureStarts()
    {
        QFETCH(bool, captureStarts);
        ChatTestNetwork &network = _world->network;
        const auto viewer = network.startedChatDevice(network.createAccount(QStringLiteral("Viewer")));
        const auto host = network.startedChatDevice(network.createAccount(QStringLiteral("Host")));
        const qint64 conversation = TestAsync::run(viewer->chat().startPm(host->uin().toLongLong())).conversationId;
        const QString id = TestAsync::run(viewer->chat().startRemoteDesktop(conversation)).callId;
        QTRY_COMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        Completer<bool> captureStart;
        // Keeps the host's capture in its starting phase until the test completes it, with true
        // for a start that works and false for one that fails.
        host->engines().remoteDesktopEngine->hostStart = captureStart;

        PendingTask<CallActionResult> accepting(host->chat().acceptCall(id));
        // The viewer already connects while the host's acceptCall is still pending, which shows
        // that the server was told before the capture was ready.
        QTRY_VERIFY(_engine(*viewer).contains(QStringLiteral("startAsViewer ") + id));
        QCOMPARE(viewer->chat().activeCall()->state, ActiveCallState::active);
        QVERIFY(!accepting.isDone());
        captureStart.complete(captureStarts);
        QTRY_VERIFY(accepting.isDone());
        // A failed start is reported to whoever accepted, and the call is hung up as well: both
        // sides end up active in the first row and ended in the second.
        QCOMPARE(accepting.succeeded(), captureStarts);
        QCOMPARE(_engine(*host).contains(QStringLiteral("hosting ") + id), captureStarts);
        const ActiveCallState afterwards = captureStarts ? ActiveCallState::active : ActiveCallState::ended;
        QTRY_COMPARE(viewer->chat().activeCall().value_or(ActiveCallSession{}).state, afterwards);
        QCOMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, afterwards);
    }

    // The viewer's Disconnect: its engine ends the session and hangs up. The server tells the
    // account's other connections, a second window of the same device among them; the connection
    // that hung up ends its own call, without ending the engine again.
    void aSessionTheEngineEndedEndsItsCallOnEveryConnection()
    {
        ChatTestNetwork &network = _world->network;
        const AuthenticatedClientSession viewerLogin = network.createAccount(QStringLiteral("Viewer"));
        // The second login reuses this session, so the server sees the same device with two
        // connections and not a second device.
        const AccountSession saved = viewerLogin.session;
        const auto viewer = network.startedChatDevice(viewerLogin);
        const auto window = network.startedChatDevice(TestAsync::run(network.auth().connectAuthenticated(saved)));
        QCOMPARE(window->deviceId(), viewer->deviceId());
        const auto host = network.startedChatDevice(network.createAccount(QStringLiteral("Host")));
        const qint64 conversation = TestAsync::run(viewer->chat().startPm(host->uin().toLongLong())).conversationId;
        const QString id = TestAsync::run(viewer->chat().startRemoteDesktop(conversation)).callId;
        QTRY_COMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        TestAsync::run(host->chat().acceptCall(id));
        for (ChatTestDevice *device : {viewer.get(), window.get(), host.get()}) {
            QTRY_COMPARE(device->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::active);
        }

        // The end starts in the engine here, not in the chat service as in the tests above, and
        // must still reach the server and the other connections.
        TestAsync::run(viewer->engines().remoteDesktopEngine->hangUp(id));
        QCOMPARE(viewer->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ended);
        // The engine has already closed its session, so the controller must not send endSession
        // back to it.
        QVERIFY(_engine(*viewer).filter(QStringLiteral("endSession")).isEmpty());
        QCOMPARE(_history(*viewer).first().state(), int(ActiveCallState::ended));
        for (ChatTestDevice *other : {window.get(), host.get()}) {
            QTRY_COMPARE(other->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ended);
        }
        // The same display times as for a voice call: the connection that hung up clears after 1
        // s, and the second window, which only heard of the end, is clear after 4 s.
        _world->fake.clock.advance(1s);
        QVERIFY(!viewer->chat().activeCall());
        QVERIFY(window->chat().activeCall());
        _world->fake.clock.advance(3s);
        QVERIFY(!window->chat().activeCall());
        for (ChatTestDevice *device : {viewer.get(), window.get(), host.get()}) {
            const QList<LocalCallHistoryEntry> rows = _history(*device);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().mediaType(), int(CallMediaType::remoteDesktop));
            QCOMPARE(rows.first().state(), int(ActiveCallState::ended));
        }
    }

    // ---- diagnostics ----

    void theTimelineKeepsTheLast200()
    {
        CallDiagnostics &diagnostics = *_core(*_device).callDiagnostics;
        // Records the types "0" to "249". With the newest 200 kept, the first 50 are dropped and
        // "50" becomes the oldest entry.
        for (int i = 0; i < 250; ++i) {
            diagnostics.record(QString::number(i), std::nullopt);
        }
        QCOMPARE(diagnostics.timeline().size(), 200);
        QCOMPARE(diagnostics.timeline().first().type, QStringLiteral("50"));
    }

    void theReportKeepsItsKeyOrder()
    {
        _inject(*_device, callEvent(QStringLiteral("c1"), 2));
        _inject(*_device, callEvent(QStringLiteral("c2"), 2)); // another call's entry stays out
        CallDiagnostics &diagnostics = *_core(*_device).callDiagnostics;
        const QByteArray json =
            TestAsync::run(diagnostics.buildReport(QStringLiteral("c1"), _device->chat().activeCall())).toCompactJson();
        // The order is checked in the raw text because QJsonObject sorts its keys, so a parsed
        // report could no longer show it.
        const QString text = QString::fromUtf8(json);
        const QStringList keys{"\"schema\":\"talvo-call-diagnostics-v1\"",
                               "\"generatedAt\"",
                               "\"appVersion\":\"0.2.0+104\"",
                               "\"session\"",
                               "\"requestedCallId\":\"c1\"",
                               "\"activeCall\"",
                               "\"voiceDiagnostics\":null",
                               "\"timeline\"",
                               "\"applePushState\":null",
                               "\"androidPushState\":null"};
        // Each key must be found behind the one before it. Starting at -1 also catches a missing
        // first key: indexOf then returns -1, which is not greater, while a match at position 0
        // would pass.
        qsizetype at = -1;
        for (const QString &key : keys) {
            const qsizetype next = text.indexOf(key);
            QVERIFY2(next > at, qPrintable(key));
            at = next;
        }
        const QJsonObject report = QJsonDocument::fromJson(json).object();
        QVERIFY(report.value("generatedAt").toString().endsWith('Z'));
        // Two calls were recorded, but the report was asked for c1, so one entry is left.
        QCOMPARE(report.value("timeline").toArray().size(), 1);
        QVERIFY(report.value("timeline").toArray().first().toObject().value("timestamp").toString().endsWith('Z'));
        const QString updatedAt = report.value("activeCall").toObject().value("updatedAt").toString();
        // Unlike the two timestamps above, which are in UTC, this one is written without a zone
        // mark. Code that reads the report has to treat the two forms differently.
        QVERIFY(!updatedAt.endsWith('Z') && !updatedAt.contains('+'));
        QCOMPARE(report.value("activeCall").toObject().value("state").toString(), QStringLiteral("incoming"));
        // The key must be present with a null value. For a key that is absent, value() returns
        // Undefined, which does not equal Null.
        QCOMPARE(report.value("activeCall").toObject().value("iceRoute"), QJsonValue(QJsonValue::Null));
    }

    void anUploadReturnsTheServersReportId()
    {
        // No call is running, so this also shows that a report can be uploaded afterwards, with
        // activeCall sent as null.
        const QString reportId = TestAsync::run(_device->chat().uploadCallDiagnostics(QStringLiteral("c1")));
        QVERIFY(!reportId.isEmpty());
        const QList<QByteArray> received = _world->network.server().media().diagnosticsReports();
        QCOMPARE(received.size(), 1);
        // The upload is indented by two spaces and starts with the schema, unlike the compact form
        // above. The bytes are compared directly because parsing would lose both the layout and
        // the key order.
        QVERIFY(received.first().startsWith("{\n  \"schema\": \"talvo-call-diagnostics-v1\",\n"));
        QCOMPARE(QJsonDocument::fromJson(received.first()).object().value("activeCall"), QJsonValue(QJsonValue::Null));
    }
};

// The include below is needed because the Q_OBJECT class is defined in this source file and not in
// a header; without it the class's meta-object code would be missing at link time.
TALVO_TEST_GUILESS_MAIN(TestCallController)
#include "tst_callcontroller.moc"
