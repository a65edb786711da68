/*
 * Runs a voice call and a remote desktop session from start to hang-up, and checks what the
 * devices involved hold at each stage. The relay and the display are started once for the whole
 * run, while init() builds a new world for each test and points its server at the relay before a
 * device exists. Network and media work takes real time, but the engines' timers follow the
 * world's fake clock, so the long waits alternate qWait with clock advances. A plain QTRY wait is
 * enough only where nothing depends on that clock.
 */
#include "chat/ChatCore.h"
#include "chat/engines/VoiceCallEngine.h"
#include "remote/DesktopClipboardService.h"
#include "remote/X11ScreenSource.h"
#include "support/ChatTestWorld.h"
#include "support/InMemoryClipboard.h"
#include "support/LogCapture.h"
#include "support/RecordingHostChannel.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "support/TestXvfb.h"

#include <QTest>

using namespace std::chrono_literals;

// A call between two accounts of two devices each, with the real call media engine on the device
// that starts it and the one that accepts it, relayed through a coturn of the test's own; and a
// remote desktop request between the real remote desktop engines of two accounts, the host sharing
// a display of the test's own.
class TestCallMedia : public QObject
{
    Q_OBJECT

    TestCoturn _coturn;
    TestXvfb _xvfb;
    std::unique_ptr<ChatTestWorld> _world;

    // Test signals instead of devices, relay only.
    static std::shared_ptr<const ChatEngineFactory> _realEngines()
    {
        VoiceCallServiceOptions options;
        options.mediaSources = std::make_shared<TestMediaSourceFactory>();
        options.audioOutput = std::make_shared<CountingAudioOutput>();
        // The relay is forced so that two engines on one machine cannot connect directly; the
        // route check in the voice test depends on it.
        options.switches = [] {
            VoiceCallSwitches switches;
            switches.forceRelay = true;
            return switches;
        };
        return std::make_shared<const ChatEngineFactory>(TestTls::clientConfiguration(), options);
    }

    // Remote desktop with an in-memory clipboard; a host shares the test's display and records what
    // it is asked to inject.
    std::shared_ptr<const ChatEngineFactory> _remoteEngines(bool host)
    {
        // One clipboard object backs both the desktop service's channel and the text clipboard, so
        // the two see the same content.
        const auto clipboard = std::make_shared<InMemoryClipboard>();
        RemoteDesktopServiceOptions options;
        options.clipboard = std::make_shared<DesktopClipboardService>(clipboard->channel());
        options.textClipboard = clipboard;
        options.remoteHostChannel = RecordingHostChannel().channel();
        // A viewer's options keep the default for screens; the display has to be running before a
        // host is built, because its name is read here.
        if (host) {
            options.screens = std::make_shared<X11ScreenSource>(_xvfb.displayName());
        }
        return std::make_shared<const ChatEngineFactory>(TestTls::clientConfiguration(), VoiceCallServiceOptions{},
                                                         options);
    }

    // A missing snapshot counts as ended, so the check holds whether the engine still shows the
    // finished session or has already dropped it.
    static bool _sessionEnded(RemoteDesktopEngine &engine)
    {
        return !engine.currentSnapshot() || engine.currentSnapshot()->state == RdSessionState::ended;
    }

    // Without a call this reads the state of a default-constructed session, so it can be polled
    // before a call appears and after it is cleared.
    static VoiceCallTransportState _transport(ChatTestDevice &device)
    {
        return device.chat().activeCall().value_or(ActiveCallSession{}).transportState;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QVERIFY2 leaves the function on failure, so the display is not started when the relay
        // fails, and the helper's own output becomes the failure message.
        QVERIFY2(_coturn.start(), qPrintable(_coturn.output()));
        QVERIFY2(_xvfb.start(), qPrintable(_xvfb.output()));
    }

    void cleanupTestCase()
    {
        _xvfb.stop();
        _coturn.stop();
    }

    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        // This has to come before the devices are started in the tests, so that the calls they
        // make are offered the test's relay.
        _world->network.server().setIceServers({_coturn.turnServer()});
    }

    void cleanup() { _world.reset(); }

    void bothMediaDevicesConnectThroughTheRelay()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        // Capturing starts before the devices do, so the line counts further down cover the whole
        // call.
        LogCapture log;
        const auto a1 = _world->network.startedChatDevice(accounts.a1, _realEngines());
        // The devices given no factory of their own run recording engines, whose log is read below
        // to show that they stayed out of the media.
        const auto a2 = _world->network.startedChatDevice(accounts.a2, nullptr);
        const auto b1 = _world->network.startedChatDevice(accounts.b1, _realEngines());
        const auto b2 = _world->network.startedChatDevice(accounts.b2, nullptr);
        const qint64 conversation = TestAsync::run(a1->chat().startPm(b1->uin().toLongLong())).conversationId;

        const CallStartResult started = TestAsync::run(a1->chat().startCall(conversation, CallMediaType::voice));
        // The call shows differently by role before it is answered: both devices of the callee
        // have it as incoming, while the caller's second device has it as ringing.
        QTRY_COMPARE(b1->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        QTRY_COMPARE(b2->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        QTRY_COMPARE(a2->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ringing);
        TestAsync::run(b1->chat().acceptCall(started.callId));

        // The engines' own timers run on the test's clock: let it move while the call connects.
        for (int i = 0; i < 120
             && !(_transport(*a1) == VoiceCallTransportState::connected
                  && _transport(*b1) == VoiceCallTransportState::connected);
             ++i) {
            // Each pass gives the sockets 100 ms of real time and the engines' timers 100 ms of
            // clock; 120 passes allow about 12 s of both.
            QTest::qWait(100);
            _world->fake.clock.advance(100ms);
        }
        // The loop also ends when its passes run out, so these comparisons are what turns a
        // timeout into a failure.
        QCOMPARE(_transport(*a1), VoiceCallTransportState::connected);
        QCOMPARE(_transport(*b1), VoiceCallTransportState::connected);
        // The route is checked for presence first because the next line dereferences it.
        QVERIFY(a1->chat().activeCall()->iceRoute);
        QVERIFY(a1->chat().activeCall()->iceRoute->isRelayRoute());
        QCOMPARE(a1->chat().activeCall()->state, ActiveCallState::active);
        // The second devices follow the call's state to active, yet their transport stays idle:
        // their engines were warmed up but never handed a remote signal.
        for (ChatTestDevice *passive : {a2.get(), b2.get()}) {
            QCOMPARE(passive->chat().activeCall()->state, ActiveCallState::active);
            QCOMPARE(_transport(*passive), VoiceCallTransportState::idle);
            QVERIFY(passive->engines().log->entries.contains(QStringLiteral("warmUp")));
            QVERIFY(passive->engines().log->remoteSignals.isEmpty());
        }
        // Exactly two skipped attachments are expected for this call, matching the two passive
        // devices. The ignored signals on the next line have no fixed number, since it varies with
        // the candidates the engines exchange.
        QCOMPARE(log.linesStartingWith("talvo.call", "skipAttachCall passive_device call=" + started.callId).size(), 2);
        QVERIFY(!log.linesStartingWith("talvo.call", "ignoreCallSignal passive_device call=").isEmpty());

        const CallActionResult hungUp = TestAsync::run(a1->chat().hangupCall(started.callId));
        // No wait is needed on the caller's side: by the time the hang-up task finishes, its
        // session carries the server's time and its transport is idle. The callee learns of the
        // end over the network, hence the QTRY checks that follow.
        QCOMPARE(a1->chat().activeCall()->updatedAt, hungUp.at);
        QCOMPARE(_transport(*a1), VoiceCallTransportState::idle);
        QTRY_COMPARE(b1->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ended);
        QTRY_COMPARE(_transport(*b1), VoiceCallTransportState::idle);
        // One second of clock clears the ended call on the caller but not yet on the callee, whose
        // delay begins later.
        _world->fake.clock.advance(1s);
        QVERIFY(!a1->chat().activeCall());
        QVERIFY(b1->chat().activeCall());
        // The callee's clearing starts once its engine has ended the call, which takes real time.
        for (int i = 0; i < 100 && b1->chat().activeCall(); ++i) {
            // Up to 100 passes, about 5 s of real time against 10 s of clock, let the engine
            // finish first and the clearing delay run out after it.
            QTest::qWait(50);
            _world->fake.clock.advance(100ms);
        }
        QVERIFY(!b1->chat().activeCall());
        // The history is read on a device that never carried media, so it shows that the outcome
        // reaches passive devices too.
        QCOMPARE(TestAsync::run(b2->chat().getCallHistory()).first().state(), int(ActiveCallState::ended));
    }

    void aRemoteDesktopRequestReachesAnActiveViewer()
    {
        ChatTestNetwork &network = _world->network;
        const auto viewer = network.startedChatDevice(network.createAccount(QStringLiteral("Viewer")), _remoteEngines(false));
        const auto host = network.startedChatDevice(network.createAccount(QStringLiteral("Host")), _remoteEngines(true));
        const qint64 conversation = TestAsync::run(viewer->chat().startPm(host->uin().toLongLong())).conversationId;
        const CallStartResult started = TestAsync::run(viewer->chat().startRemoteDesktop(conversation));
        RemoteDesktopEngine &viewerEngine = viewer->chat().remoteDesktopService();
        // The viewer's session exists as soon as the start request completes, before the host has
        // answered.
        QCOMPARE(viewerEngine.currentSnapshot()->state, RdSessionState::pending);
        QTRY_COMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);

        TestAsync::run(host->chat().acceptCall(started.callId));
        RemoteDesktopEngine &hostEngine = host->chat().remoteDesktopService();
        QCOMPARE(hostEngine.currentSnapshot()->role, RdRole::host);
        // Both snapshots are tested before they are read, since an engine without a session has
        // none.
        const auto bothActive = [&] {
            return viewerEngine.currentSnapshot() && viewerEngine.currentSnapshot()->state == RdSessionState::active
                && hostEngine.currentSnapshot() && hostEngine.currentSnapshot()->state == RdSessionState::active;
        };
        for (int i = 0; i < 300 && !bothActive(); ++i) {
            // Up to 300 passes, about 30 s of real time and of clock, are allowed for the two
            // engines to connect.
            QTest::qWait(100);
            _world->fake.clock.advance(100ms);
        }
        QVERIFY(bothActive());
        QCOMPARE(viewerEngine.currentSnapshot()->callId, started.callId);
        QCOMPARE(viewer->chat().activeCall()->state, ActiveCallState::active);

        TestAsync::run(viewer->chat().hangupCall(started.callId));
        // The side that hangs up must have ended its session when the task completes; the host
        // hears of it later and is polled.
        QVERIFY(_sessionEnded(viewerEngine));
        QTRY_COMPARE(host->chat().activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::ended);
        QTRY_VERIFY(_sessionEnded(hostEngine));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included after it.
TALVO_TEST_GUILESS_MAIN(TestCallMedia)
#include "tst_callmedia.moc"
