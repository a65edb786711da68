/*
 * Takes a ChatService through its life against a development server, from construction through
 * start-up and reconnecting to dispose. Each test picks how far to start the device: left
 * untouched, attached only, or fully initialised with sync and deferred steps. Results are then
 * read from the places that record them, namely the captured log, the seams, the engines' log and
 * the server's frame counts. Timed reconnects need the world's fake clock to be advanced, and
 * other work is awaited in real time.
 */
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "platform/StateError.h"
#include "protocol/ContactRequests.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

using namespace std::chrono_literals;

// The facade's life: initialisation, the engines it owns, its connection state, and dispose.
class TestChatService : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;

    devserver::DevServer &_server() { return _world->network.server(); }
    ChatService &_chat() { return _device->chat(); }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->newChatDevice();
    }

    void cleanup()
    {
        // The device goes first, because it was made from the world and talks to the world's
        // server.
        _device.reset();
        _world.reset();
    }

    void connectionStateText()
    {
        QCOMPARE(chatConnectionStateText(ChatConnectionState::connected),
                 QStringLiteral("ChatConnectionState.connected"));
        QCOMPARE(chatConnectionStateText(ChatConnectionState::reconnecting),
                 QStringLiteral("ChatConnectionState.reconnecting"));
        QCOMPARE(chatConnectionStateText(ChatConnectionState::disconnected),
                 QStringLiteral("ChatConnectionState.disconnected"));
    }

    void nothingHappensBeforeInitialize()
    {
        // The service reports connected from the start, so this state alone does not show that a
        // connection was made; the frame count does.
        QCOMPARE(_chat().connectionState(), ChatConnectionState::connected);
        QTest::qWait(20);
        QCOMPARE(_server().frameCount(RequestType::listContacts), 0);
        QCOMPARE(_device->seams().rooms->clears, 0);
    }

    void initializeAttachesThenSyncsAndRunsTheDeferredSteps()
    {
        LogCapture log;
        _device->initialize();
        // Attaching has to be the very first thing the chat log records, ahead of any sync output.
        QCOMPARE(log.lines("talvo.chat").first(),
                 QStringLiteral("attachClient uin=%1 device=%2").arg(_device->uin(), _device->deviceId()));
        // The rooms are cleared once by initialize() itself, before the sync is awaited.
        QCOMPARE(_device->seams().rooms->clears, 1);
        QVERIFY(_device->waitForSync());
        // The deferred steps run after the sync and on their own time, so their six lines are
        // polled for.
        QTRY_COMPARE(log.linesStartingWith("talvo.bootstrap", "deferredStartup").size(), 6);
        QStringList steps;
        for (const QString &line : log.linesStartingWith("talvo.bootstrap", "deferredStartup")) {
            // Takes the second word of the line: "deferredStartup step=applePush ..." gives
            // "step=applePush".
            steps.append(line.section(QLatin1Char(' '), 1, 1));
        }
        // The order counts as well as the names, and the Apple and Android steps are logged side
        // by side in one run.
        QCOMPARE(steps,
                 (QStringList{"step=localAvatarStore", "step=privateContactNotes", "step=applePush", "step=androidPush",
                              "step=appleCallKit", "step=androidCallPush"}));
        QCOMPARE(log.linesStartingWith("talvo.chat", "backgroundBootstrap success").size(), 1);
    }

    void theDeferredStepsLoadThePrivateNotes()
    {
        // The note goes straight into the store before start-up, so the service can only learn of
        // it by loading it.
        TestAsync::run(_device->store().upsertPrivateContactNote(
            QStringLiteral("77"), QStringLiteral("met at the fair"), QDateTime::currentDateTime()));
        int announced = 0;
        const Subscription notes = _chat().onPrivateContactNotesChanged().listen([&] { ++announced; });
        _device->initialize();
        QTRY_COMPARE(announced, 1);
        // Read from the context's in-memory notes rather than the store, which shows that the load
        // filled them before announcing.
        QCOMPARE(_chat().core().context->privateNotes.value(QStringLiteral("77")).text(),
                 QStringLiteral("met at the fair"));
    }

    void enginesAreBuiltAndDisposedInTheirOrder()
    {
        _device->initialize();
        _device->dispose();
        // Disposal is not the reverse of building: group voice is built first and also goes first,
        // then remote desktop, then voice calls.
        QCOMPARE(_device->engines().log->entries,
                 (QStringList{"build groupVoice", "build voiceCalls", "build remoteDesktop", "dispose groupVoice",
                              "dispose remoteDesktop", "dispose voiceCalls"}));
    }

    void theOwnedServicesAreSetOnce()
    {
        // The service installed its own set when it was constructed, so a second installation
        // throws even with an empty set.
        QVERIFY_THROWS_EXCEPTION(StateError, _chat().core().context->installServices(ChatOwnedServices{}));
    }

    void theEnginesRequestsGoThroughTheQueue()
    {
        _device->attachOnly();
        LogCapture log;
        // Both requests are made the way an engine makes them, through the send function handed to
        // the voice engine and through the remote desktop engine's hang-up.
        auto sent = PendingTask<>(_device->engines().voiceSendSignal(
            CallSignalOutbound::description(QStringLiteral("call-1"), CallSignalType::offer, QStringLiteral("v=0"))));
        auto hungUp = PendingTask<>(_device->engines().remoteDesktopEngine->hangUp(QStringLiteral("call-2")));
        QTRY_VERIFY(sent.isDone() && hungUp.isDone());
        // Both tasks succeed although the server knows neither call: a refusal is not passed back
        // to the engine.
        QVERIFY(sent.succeeded() && hungUp.succeeded());
        QCOMPARE(_server().frameCount(RequestType::callAction), 1);
        QCOMPARE(_server().frameCount(RequestType::sendCallSignal), 1);
        // Neither call exists: the signal's refusal is logged; a hang-up of a call the server no
        // longer knows is done (as hangupCall's is). Nothing else happens.
        QTRY_COMPARE(log.linesStartingWith("talvo.call", "sendCallSignal failed").size(), 1);
        QCOMPARE(log.linesStartingWith("talvo.call", "hangUp failed").size(), 0);
        QCOMPARE(_chat().connectionState(), ChatConnectionState::connected);
    }

    // The real call media engine, built by the service's own factory, sends its offer through the queue.
    void theCallEngineSendsItsOfferThroughTheQueue()
    {
        VoiceCallServiceOptions media;
        media.mediaSources = std::make_shared<TestMediaSourceFactory>();
        media.audioOutput = std::make_shared<CountingAudioOutput>();
        auto caller = _world->network.chatDevice(
            _world->network.createAccount(QStringLiteral("Caller")),
            std::make_shared<const ChatEngineFactory>(TestTls::clientConfiguration(), media));
        caller->attachOnly();
        // The engine is taken from the service's context, so its signals use the service's own
        // wiring rather than a function supplied by the test.
        CallMediaEngine &engine = caller->chat().core().context->voiceCalls();
        auto attach = PendingTask<>(engine.attachCall(QStringLiteral("call-9"), TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        // At least one signal is asked for rather than exactly one, since candidates may follow
        // the offer. The engine works in real time, hence the limit of 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(_server().frameCount(RequestType::sendCallSignal) >= 1, 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(attach.isDone(), 20'000);
        TestAsync::run(engine.endCall());
        caller->dispose();
    }

    void theConnectionStateIsAnnouncedOnlyWhenItChanges()
    {
        _device->attachOnly();
        QList<ChatConnectionState> states;
        const Subscription following =
            _chat().onConnectionStateChanged().listen([&](const ChatConnectionState &state) { states.append(state); });
        // Dropped from the server's side, so the client has to notice the loss by itself.
        _server().connectionsOf(_device->uin().toLongLong()).last()->drop();
        QTRY_COMPARE(_chat().connectionState(), ChatConnectionState::reconnecting);
        _chat().core().supervisor->scheduleReconnect(); // reconnecting again: nothing to announce
        // The reconnect waits on the fake clock, so without this second the state would stay at
        // reconnecting.
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_chat().connectionState(), ChatConnectionState::connected);
        // Exactly two entries: the extra scheduleReconnect() above left no third one.
        QTRY_COMPARE(states,
                     (QList<ChatConnectionState>{ChatConnectionState::reconnecting, ChatConnectionState::connected}));
    }

    void disposeMayRunInsideTheSessionInvalidatedCallback()
    {
        _device->attachOnly();
        int announced = 0;
        const Subscription contacts = _chat().onContactsChanged().listen([&] { ++announced; });
        // The callback returns the service's own dispose task, so the service is torn down while
        // the sync that triggered it is still unwinding.
        _device->onInvalidated = [this] { return _chat().dispose(); };
        _server().scriptError(RequestType::listContacts, FrameType::error, 4, QStringLiteral("Refresh token invalid."));
        auto sync = PendingTask<>(_chat().syncContacts());
        QTRY_VERIFY(sync.isDone());
        // The caller still gets the server's error 4, not an error about the disposal that
        // happened in between.
        QCOMPARE(sync.errorCode(), 4);
        QCOMPARE(_device->invalidations.size(), 1);
        // Disposing after an invalidated session sends no goodbye frame.
        QCOMPARE(_server().frameCount(FrameType::goodbye), 0);
        QVERIFY(_chat().core().context->isDisposed());

        // After dispose, a request fails through its task with a StateError, and reading the store
        // fails the same way.
        auto later = PendingTask<>(_chat().syncContacts());
        QTRY_VERIFY(later.isDone());
        QCOMPARE(later.errorText(), QStringLiteral("Bad state: ChatService has been disposed."));
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(_chat().getConversations()));
        QCOMPARE(announced, 0);
    }

    void nothingIsAnnouncedAfterDispose()
    {
        int conversations = 0;
        const Subscription following = _chat().onConversationsChanged().listen([&] { ++conversations; });
        _device->initialize();
        _device->dispose(); // while the bootstrap runs
        // The sync already under way still finishes; what must not follow are announcements and an
        // outbox flush.
        QVERIFY(_device->waitForSync());
        QTest::qWait(50);
        QCOMPARE(conversations, 0);
        QCOMPARE(_device->seams().outbox->flushes, 0);
        TestAsync::run(_chat().dispose()); // a second dispose does nothing
    }

    void readAccessorsReadTheStore()
    {
        ConversationUpsert peer;
        peer.peerUin = QStringLiteral("5");
        // The rows are written directly and the device is never initialised, so the accessors have
        // to answer from the store alone.
        TestAsync::run(_device->store().upsertConversation(11, QStringLiteral("Five"), 0, peer));
        TestAsync::run(_device->store().upsertContact(QStringLiteral("5"), QStringLiteral("Five"), std::nullopt, false,
                                                      true, std::nullopt));
        QCOMPARE(TestAsync::run(_chat().getConversations()).size(), 1);
        QCOMPARE(TestAsync::run(_chat().getConversation(11))->title(), QStringLiteral("Five"));
        // An unknown id gives an empty result, not an error.
        QVERIFY(!TestAsync::run(_chat().getConversation(12)));
        QCOMPARE(TestAsync::run(_chat().getContacts()).size(), 1);
        QCOMPARE(TestAsync::run(_chat().getContact(QStringLiteral("5")))->displayName(), QStringLiteral("Five"));
    }

    void securityOfAConversationWithoutEncryption()
    {
        TestAsync::run(_device->store().upsertConversation(21, QStringLiteral("Team"), 1));
        // Plants encryption values that the refresh has to remove: both flags set and a safety
        // number present.
        TestAsync::run(_device->store().updateConversationSecurity(21, true, true, QStringLiteral("12345")));
        int announced = 0;
        const Subscription following = _chat().onConversationsChanged().listen([&] { ++announced; });
        TestAsync::run(_chat().refreshConversationSecurity(21));
        const auto stored = TestAsync::run(_chat().getConversation(21));
        QVERIFY(!stored->e2eEnabled());
        QVERIFY(!stored->e2eKeyChanged());
        QVERIFY(!stored->e2eSafetyNumber());
        // Three values are cleared but the change is announced once.
        QTRY_COMPARE(announced, 1);
    }

    void anAdoptedLoginIsTheCurrentOne()
    {
        AccountSession refreshed = _chat().session();
        // Just the two tokens are replaced; the other fields carry over, and the comparison below
        // covers the session as a whole.
        refreshed = refreshed.copyWith({.accessToken = QStringLiteral("a2"), .refreshToken = QStringLiteral("r2")});
        _chat().adoptSession(refreshed);
        QCOMPARE(_chat().session(), refreshed);
    }
};

TALVO_TEST_GUILESS_MAIN(TestChatService)
#include "tst_chatservice.moc"
